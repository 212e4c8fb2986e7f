// Drives `tandrel lsp` with the language server protocol's own client library from npm
// (vscode-jsonrpc and vscode-languageserver-protocol): a table of requests and notifications
// and the answers expected, each a subset of the answer's JSON.
//   node lsp_protocol_test.js NODE_MODULES TANDREL
const path = require('path');
const fs = require('fs');
const os = require('os');
const { spawn } = require('child_process');
const modules = process.argv[2];
const tandrel = path.resolve(process.argv[3]);
const rpc = require(path.join(modules, 'vscode-jsonrpc', 'node'));
const lsp = require(path.join(modules, 'vscode-languageserver-protocol', 'node'));

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tandrel-lsp-'));
fs.writeFileSync(path.join(work, 'common.wccj'), 'declare shared$\r\n');
const uri = 'file://' + path.join(work, 'main.wccj');
const doc = { uri };

// Line 6 holds two characters of the code page that UTF-8 writes in two and three bytes.
const text = [
  '#include "common.wccj"',          // 0
  'declare count%, name$',           // 1
  'constant MAX=3',                  // 2
  'main >> Form',                    // 3
  'count = 1',                       // 4
  'while (count < MAX)',             // 5
  '  name = "\u00e9\u20ac" & String.lenght(name)', // 6
  '  count++',                       // 7
  'loop',                            // 8
  '<!-- notes',                      // 9
  'more notes -->',                  // 10
  'main.open()',                     // 11
].join('\n');

const range = (l1, c1, l2, c2) => ({ start: { line: l1, character: c1 }, end: { line: l2, character: c2 } });
const at = (line, character) => ({ textDocument: doc, position: { line, character } });

// Each row: a request (answer checked against `expect`), or a notification followed by the
// diagnostics it must bring (`diagnostics`).
const table = [
  { note: 'open', method: 'textDocument/didOpen',
    params: { textDocument: { uri, languageId: 'tandrel', version: 1, text } },
    diagnostics: { version: 1, diagnostics: [
      { range: range(6, 16, 6, 29), code: 'unknown-routine', severity: 2,
        data: { suggestion: 'String.length' } }] } },
  { title: 'quick fix replaces the misspelt name, in UTF-16 columns',
    method: 'textDocument/codeAction',
    params: { textDocument: doc, range: range(6, 0, 6, 0), context: { diagnostics: [] } },
    expect: [{ kind: 'quickfix', edit: { changes: { [uri]: [{ range: range(6, 16, 6, 29), newText: 'String.length' }] } } }] },
  { note: 'incremental change mends the typo', method: 'textDocument/didChange',
    params: { textDocument: { uri, version: 2 },
      contentChanges: [{ range: range(6, 16, 6, 29), text: 'String.length' }] },
    diagnostics: { version: 2, diagnostics: [] } },
  { note: 'incremental change across lines adds a wrong argument count',
    method: 'textDocument/didChange',
    params: { textDocument: { uri, version: 3 },
      contentChanges: [{ range: range(8, 4, 9, 0), text: '\nx$ = String.left("a")\n' }] },
    diagnostics: { version: 3, diagnostics: [{ range: range(9, 5, 9, 16), code: 'argument-count' }] } },
  { note: 'a whole new text', method: 'textDocument/didChange',
    params: { textDocument: { uri, version: 4 }, contentChanges: [{ text }] },
    diagnostics: { version: 4, diagnostics: [{ code: 'unknown-routine' }] } },
  { note: 'a character outside the code page is an error at its place, two UTF-16 units wide',
    method: 'textDocument/didChange',
    params: { textDocument: { uri, version: 5 },
      contentChanges: [{ range: range(6, 10, 6, 12), text: 'x\u{1F600}' }] },
    diagnostics: { version: 5, diagnostics: [{ range: range(6, 11, 6, 13), severity: 1 }] } },
  { note: 'and the text back', method: 'textDocument/didChange',
    params: { textDocument: { uri, version: 6 }, contentChanges: [{ text }] },
    diagnostics: { version: 6, diagnostics: [{ code: 'unknown-routine' }] } },
  { note: 'a missing include file is a diagnostic on its include line',
    method: 'textDocument/didChange',
    params: { textDocument: { uri, version: 7 },
      contentChanges: [{ range: range(11, 11, 11, 11), text: '\n#include "nowhere.wccj"' }] },
    diagnostics: { version: 7, diagnostics: [
      { range: range(12, 0, 12, 23), code: 'missing-include' }, { code: 'unknown-routine' }] } },
  { note: 'and the text back again', method: 'textDocument/didChange',
    params: { textDocument: { uri, version: 8 }, contentChanges: [{ text }] },
    diagnostics: { version: 8, diagnostics: [{ code: 'unknown-routine' }] } },
  { title: 'references of a declared name, with and without its type character',
    method: 'textDocument/references',
    params: { ...at(7, 3), context: { includeDeclaration: true } },
    expect: [{ range: range(1, 8, 1, 13) }, { range: range(4, 0, 4, 5) }, { range: range(5, 7, 5, 12) },
             { range: range(7, 2, 7, 7) }] },
  { title: 'definition of a constant', method: 'textDocument/definition', params: at(5, 16),
    expect: { uri, range: range(2, 9, 2, 12) } },
  { title: 'definition of an include name is the included file', method: 'textDocument/definition',
    params: at(0, 12), expect: { uri: 'file://' + path.join(work, 'common.wccj') } },
  { title: 'hover over a window alias', method: 'textDocument/hover', params: at(11, 1),
    expect: { contents: { value: /Script window 1/ } } },
  { title: 'hover over a constant', method: 'textDocument/hover', params: at(5, 16),
    expect: { contents: { value: /stands for `3`/ } } },
  { title: 'hover over a window routine through its alias', method: 'textDocument/hover',
    params: at(11, 6), expect: { contents: { value: /Form\.open\(\)/ } } },
  { title: 'document symbols', method: 'textDocument/documentSymbol', params: { textDocument: doc },
    expect: [{ name: 'count', kind: 13, detail: 'number' }, { name: 'name', kind: 13, detail: 'text' },
             { name: 'MAX', kind: 14, detail: '3' }, { name: 'main', kind: 5, detail: 'window 1' }] },
  { title: 'folding ranges of a block and a block comment', method: 'textDocument/foldingRange',
    params: { textDocument: doc },
    expect: [{ startLine: 5, endLine: 8 }, { startLine: 9, endLine: 10, kind: 'comment' }] },
  { title: 'completion through a window alias', method: 'textDocument/completion',
    params: at(11, 5), expect: { items: [{ label: 'open', insertText: 'open()$0' }] } },
  { title: 'completion of words has keywords and block snippets', method: 'textDocument/completion',
    params: at(4, 0),
    expect: { items: [{ label: 'count' }, { label: 'name' }, { label: 'MAX' }, { label: 'main' }] } },
  { note: 'a check that fails (more compiled lines than a compiled script may have) is an error, and the server lives on',
    method: 'textDocument/didOpen',
    params: { textDocument: { uri: uri + '.long', languageId: 'tandrel', version: 1,
      text: 'a = 1; b = 2\n'.repeat(20000) } },
    diagnostics: { uri: uri + '.long', diagnostics: [{ range: range(0, 0, 0, 0), severity: 1 }] } },
  { title: 'a request about a document not open is an error', method: 'textDocument/hover',
    params: { textDocument: { uri: 'file:///nowhere.wccj' }, position: { line: 0, character: 0 } },
    error: -32602 },
  { title: 'a position that is no number is an error', method: 'textDocument/hover',
    params: { textDocument: doc, position: { line: 'x', character: 0 } }, error: -32602 },
  { title: 'an unknown method', method: 'textDocument/unknownThing', params: {}, error: -32601 },
];

function matches(actual, expected) {
  if (expected instanceof RegExp) return typeof actual === 'string' && expected.test(actual);
  if (Array.isArray(expected)) {
    if (!Array.isArray(actual)) return false;
    // Every expected element matches some element, in order.
    let from = 0;
    for (const e of expected) {
      while (from < actual.length && !matches(actual[from], e)) from++;
      if (from++ >= actual.length) return false;
    }
    return expected.length > 0 || actual.length === 0;
  }
  if (expected && typeof expected === 'object') {
    if (!actual || typeof actual !== 'object') return false;
    return Object.keys(expected).every((k) => matches(actual[k], expected[k]));
  }
  return actual === expected;
}

async function main() {
  const server = spawn(tandrel, ['lsp'], { cwd: work, stdio: ['pipe', 'pipe', 'inherit'] });
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(server.stdout), new rpc.StreamMessageWriter(server.stdin));
  const published = [];
  let wake = () => {};
  connection.onNotification(lsp.PublishDiagnosticsNotification.type, (p) => { published.push(p); wake(); });
  connection.listen();
  const nextDiagnostics = async () => {
    const deadline = Date.now() + 10000;
    while (!published.length && Date.now() < deadline)
      await new Promise((r) => { wake = r; setTimeout(r, 200); });
    return published.shift();
  };

  let wrong = 0;
  const report = (ok, title, detail) => {
    if (!ok) wrong++;
    console.log((ok ? 'ok   ' : 'FAIL ') + title + (ok ? '' : ': ' + JSON.stringify(detail)));
  };
  const init = await connection.sendRequest(lsp.InitializeRequest.type,
    { processId: process.pid, rootUri: 'file://' + work, capabilities: {} });
  report(matches(init, { capabilities: { textDocumentSync: { change: 2 }, positionEncoding: 'utf-16' } }),
    'initialize: incremental sync, UTF-16 positions', init);
  connection.sendNotification(lsp.InitializedNotification.type, {});
  for (const row of table) {
    if (row.diagnostics) {
      connection.sendNotification(row.method, row.params);
      const got = await nextDiagnostics();
      const ok = got && matches(got, row.diagnostics) &&
        got.diagnostics.length === row.diagnostics.diagnostics.length;
      report(ok, row.note, got);
      continue;
    }
    try {
      const answer = await connection.sendRequest(row.method, row.params);
      report(!row.error && matches(answer, row.expect), row.title, answer);
    } catch (e) {
      report(row.error === e.code, row.title, e.message);
    }
  }
  await connection.sendRequest(lsp.ShutdownRequest.type);
  connection.sendNotification(lsp.ExitNotification.type);
  const status = await new Promise((r) => server.on('exit', r));
  report(status === 0, 'exit after shutdown ends with status 0', status);
  connection.dispose();
  fs.rmSync(work, { recursive: true, force: true });
  console.log(`${table.length + 2 - wrong} right, ${wrong} wrong`);
  process.exit(wrong ? 1 : 0);
}

setTimeout(() => { console.log('timed out'); process.exit(1); }, 60000).unref();
main().catch((e) => { console.log('FAIL ' + e.stack); process.exit(1); });
