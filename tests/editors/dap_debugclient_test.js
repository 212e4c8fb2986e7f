// Drives `tandrel dap` with the debug adapter protocol's own test client from npm
// (@vscode/debugadapter-testsupport's DebugClient): breakpoints in a loop, a conditional
// breakpoint, stepping through blocks, the stack and variables at a stop, evaluation, pausing
// an endless loop, and the end of a script with its exit status.
//   node dap_debugclient_test.js NODE_MODULES TANDREL
const path = require('path');
const fs = require('fs');
const os = require('os');
const { DebugClient } = require(path.join(process.argv[2], '@vscode', 'debugadapter-testsupport'));
const tandrel = path.resolve(process.argv[3]);

const work = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'tandrel-dap-')));
function script(name, lines) {
  const file = path.join(work, name);
  fs.writeFileSync(file, lines.join('\r\n') + '\r\n');
  return file;
}
const loop = script('loop.wccj', [
  'declare count%, total%',         // 1
  'count = 0',                      // 2
  'total = 0',                      // 3
  'while (count < 3)',              // 4
  '  count++',                      // 5
  '  total = total + count',        // 6
  '  if (count == 2)',              // 7
  '    total = total + 10',         // 8
  '  endif',                        // 9
  'loop',                           // 10
  '',                               // 11
  'System.messagebox(total)',       // 12
]);
const endless = script('endless.wccj', ['declare n%', 'while (1 == 1)', '  n++', 'loop']);
const failing = script('failing.wccj', ['declare a%', 'a = 1', 'x% = Numeric.sqr(-1)']);

let wrong = 0;
let checks = 0;
function check(title, ok, detail) {
  checks++;
  if (!ok) wrong++;
  console.log((ok ? 'ok   ' : 'FAIL ') + title + (ok ? '' : ': ' + JSON.stringify(detail)));
}

async function client() {
  const dc = new DebugClient(tandrel, 'dap', 'tandrel', { cwd: work });
  dc.defaultTimeout = 10000;
  await dc.start();
  return dc;
}

// The stop that `request` (sent by the call) leads to; the wait begins before the request
// goes, as the stop may come in the same read as the response.
async function stopAfter(dc, request) {
  const waiting = dc.waitForEvent('stopped');
  if (request) await request();
  const stopped = await waiting;
  const trace = await dc.stackTraceRequest({ threadId: stopped.body.threadId });
  return { reason: stopped.body.reason, frames: trace.body.stackFrames };
}

async function variable(dc, name) {
  const scopes = await dc.scopesRequest({ frameId: 0 });
  const vars = await dc.variablesRequest({ variablesReference: scopes.body.scopes[0].variablesReference });
  const found = vars.body.variables.find((v) => v.name === name);
  return found && { value: found.value, type: found.type };
}

async function launchWith(dc, program, breakpoints, stops = true) {
  const initialized = dc.waitForEvent('initialized');
  await dc.launch({ program });
  await initialized;
  const set = await dc.setBreakpointsRequest({ source: { path: program }, breakpoints });
  const stop = stops ? stopAfter(dc, () => dc.configurationDoneRequest())
                     : dc.configurationDoneRequest();
  return { placed: set.body.breakpoints, stop: await stop };
}

async function breakpointInALoop() {
  const dc = await client();
  let { placed, stop } = await launchWith(dc, loop, [{ line: 6 }, { line: 11 }]);
  check('a breakpoint on a line that runs is verified there',
    placed[0].verified && placed[0].line === 6, placed[0]);
  check('a breakpoint on a blank line moves to the next line that runs',
    placed[1].verified && placed[1].line === 12, placed[1]);
  const counts = [];
  for (let pass = 0; pass < 3; pass++) {
    counts.push([stop.reason, stop.frames[0].line, (await variable(dc, 'count%')).value]);
    stop = await stopAfter(dc, () => dc.continueRequest({ threadId: 1 }));
  }
  check('the loop\'s breakpoint is hit on each pass',
    JSON.stringify(counts) === JSON.stringify([['breakpoint', 6, '1'], ['breakpoint', 6, '2'],
      ['breakpoint', 6, '3']]), counts);
  check('then the moved breakpoint', stop.frames[0].line === 12, stop.frames[0]);
  const evaluated = await dc.evaluateRequest({ expression: 'total * 2 + count', context: 'repl' });
  check('evaluate an expression with the script\'s declared names',
    evaluated.body.result === '35', evaluated.body);
  const exited = dc.waitForEvent('exited');
  const terminated = dc.waitForEvent('terminated');
  await dc.continueRequest({ threadId: 1 });
  check('the script ends with exit status 0', (await exited).body.exitCode === 0);
  await terminated;
  await dc.stop();
}

async function conditionalBreakpoint() {
  const dc = await client();
  const { stop } = await launchWith(dc, loop, [{ line: 6, condition: 'count == 2' }]);
  check('a conditional breakpoint stops only where its condition holds',
    stop.reason === 'breakpoint' && (await variable(dc, 'count%')).value === '2', stop);
  const assigned = await dc.evaluateRequest({ expression: 'total = 100', context: 'repl' });
  check('evaluate an assignment', assigned.body.result === '100', assigned.body);
  const terminated = dc.waitForEvent('terminated');
  const output = [];
  dc.on('output', (e) => output.push(e.body.output));
  await dc.continueRequest({ threadId: 1 });
  await terminated;
  check('the assignment holds for the rest of the run (the box shows 100+2+10+3)',
    output.join('') === 'box [TandrelDLL] 115\n', output);
  await dc.stop();
}

async function stepping() {
  const dc = await client();
  let { stop } = await launchWith(dc, loop, [{ line: 8 }]);
  check('the stack is the nesting of blocks',
    JSON.stringify(stop.frames.map((f) => [f.line, f.name])) === JSON.stringify(
      [[8, 'total = total + 10'], [7, 'if (count == 2)'], [4, 'while (count < 3)']]), stop.frames);
  const variables = await variable(dc, 'total%');
  check('variables with their types', variables && variables.type === 'number' &&
    variables.value === '3', variables);
  const steps = [];
  for (const [request, name] of [['stepOutRequest', 'out'], ['stepInRequest', 'in'],
    ['nextRequest', 'over'], ['nextRequest', 'over'], ['stepOutRequest', 'out']]) {
    stop = await stopAfter(dc, () => dc[request]({ threadId: 1 }));
    steps.push(name + ' ' + stop.frames[0].line);
  }
  // Out of the if block to the loop's next test (endif and loop lines are not stops), into
  // the loop's body, over its lines, and out of the body to the test that ends the loop.
  check('step out, into and over blocks', JSON.stringify(steps) === JSON.stringify(
    ['out 4', 'in 5', 'over 6', 'over 7', 'out 4']), steps);
  stop = await stopAfter(dc, () => dc.nextRequest({ threadId: 1 }));
  // The executor leaves a loop through its loop line, which is announced then.
  check('step over the loop\'s last test to where the run leaves it', stop.frames[0].line === 10,
    stop.frames);
  const terminated = dc.waitForEvent('terminated');
  await dc.continueRequest({ threadId: 1 });
  await terminated;
  await dc.stop();
}

async function pauseAnEndlessLoop() {
  const dc = await client();
  await launchWith(dc, endless, [], false);
  await new Promise((r) => setTimeout(r, 200));
  let stop = await stopAfter(dc, () => dc.pauseRequest({ threadId: 1 }));
  const first = Number((await variable(dc, 'n%')).value);
  check('pause stops an endless loop', stop.reason === 'pause' && first > 0, [stop.reason, first]);
  await dc.continueRequest({ threadId: 1 });
  await new Promise((r) => setTimeout(r, 100));
  stop = await stopAfter(dc, () => dc.pauseRequest({ threadId: 1 }));
  const second = Number((await variable(dc, 'n%')).value);
  check('and it goes on after a continue', stop.reason === 'pause' && second > first, [first, second]);
  const terminated = dc.waitForEvent('terminated');
  await dc.terminateRequest({});
  await terminated;
  await dc.stop();
}

async function failureAndLimits() {
  let dc = await client();
  const output = [];
  dc.on('output', (e) => output.push(e.body.output));
  const exited = dc.waitForEvent('exited');
  await launchWith(dc, failing, [], false);
  check('a run-time failure ends the run with exit status 3', (await exited).body.exitCode === 3);
  check('and is an output event with its FILE:LINE', output.join('').includes(failing + ':3: '),
    output);
  await dc.stop();

  dc = await client();
  const compiled = script('compiled.wj', ['n% << 1', 'n% << n%+1', 'System.messagebox(n%)']);
  let { placed, stop } = await launchWith(dc, compiled, [{ line: 2 }]);
  check('a compiled script is debugged by its own lines',
    placed[0].line === 2 && stop.frames[0].line === 2 && (await variable(dc, 'n%')).value === '1',
    [placed, stop.frames]);
  const ended = dc.waitForEvent('exited');
  await dc.continueRequest({ threadId: 1 });
  check('and ends with its exit status', (await ended).body.exitCode === 0);
  await dc.stop();

  dc = await client();
  const limited = dc.waitForEvent('exited');
  await dc.launch({ program: endless, maxSteps: 50 });
  await dc.configurationDoneRequest();
  check('the step limit is kept', (await limited).body.exitCode === 3);
  await dc.stop();
}

async function main() {
  for (const scenario of [breakpointInALoop, conditionalBreakpoint, stepping, pauseAnEndlessLoop,
    failureAndLimits]) {
    try {
      await scenario();
    } catch (e) {
      check(scenario.name, false, e.message);
    }
  }
  fs.rmSync(work, { recursive: true, force: true });
  console.log(`${checks - wrong} right, ${wrong} wrong`);
  process.exit(wrong ? 1 : 0);
}

setTimeout(() => { console.log('timed out'); process.exit(1); }, 120000).unref();
main();
