#!/usr/bin/env python3
"""Differential test: random cases run through `tandrel serve` and through the reference models.

The models in this folder (standard library only) are written from the rules' literal steps,
without the engine's shortcuts: formula.py (EvalEQ, Resolve), expression.py (Eval2,
FormatEval), executor.py (Exec), call_expansion.py (EvalFunc), properties.py (EvalProp), with
markers.py (the numbered marker passes both expansions share), state.py (variable and property
stores, boxes, stop flag), number_texts.py (number forms and readings) and precompiler.py
(PreCompiler with its literal-safe utilities).

Each suite draws random cases from a fixed vocabulary, sends the requests of each batch of
cases to one `tandrel serve` process, and compares for every request: the result (the "return" of a
by-reference result), whether the call failed (the failure's message is not compared), and the
message boxes it showed, in order (title, text, style); for PreCompiler also the bytes of the
compiled file (the precompiler suite writes each random source script as a Windows-1252 CR LF
file into the run's temporary folder). Other UI events (windows) are not compared. The
executor suites start every case with RunC of a blank script, which empties the stores and
clears the stop flag, so that cases do not see each other's variables. The engine runs with
the step limit of executor.py (`serve --max-steps`), which the model counts too, so a loop
that never ends is compared as well: both fail at the same line with the same boxes before it.

What the models cover:
- formula: tokens, the joining pass, every operator sweep, the number form, the formula box;
- parentheses: depth markers, surplus and missing parentheses, groups replaced by their value;
- expression: variable substitution, stretches and their replacements, "&", FormatEval's quotes;
- statements and blocks: "~", " << ", steps, if/else/endif, while/loop, exit and the stop flag,
  the variable store's conversion box and boolean rule, the step limit;
- calls: the marker passes, identical calls run once, prefixes without routines taking the
  latest result, String.length with its argument list, unknown methods;
- properties: the marker passes with the property store;
- precompiler: the line steps, declarations, constants, aliases, block and line comments, the
  Portuguese keywords, the one-line if split, condition checks, block numbering and balance,
  call and property marking, every message of a line and of the balance check.

What they deliberately leave out: include lines (the sources have none), the missing source
file, the compiled name that would overwrite the source, lone CR characters in a source, the
joined script swap.wccj itself, and Replace2 with a Start or Count (the pipeline never passes
one); the libraries' own routines other than String.length (System, Numeric, the other String
routines, Form, Printer, windows); property targets and call lines in Exec; the 16-bit limits
of marker numbers and block numbers and the expanded-length limits (the cases stay short);
locale number formats: the engine runs in the C locale, where the user's format is the point
and no grouping.

Usage: differential_test.py --tandrel PATH [--seed N] [--cases N] [--suite NAME ...]
--cases is the number of cases per suite; without it TANDREL_REFERENCE_CASES, else
DEFAULT_CASES. --suite runs only the named suites. Exit status 1 when any case differs or the
engine misbehaves. CTest runs seed 1 with DEFAULT_CASES; a larger campaign is a run by hand with
other seeds and more cases, e.g. --seed 7 --cases 70000 (some minutes).
"""

import argparse
import collections
import concurrent.futures
import itertools
import json
import os
import random
import subprocess
import sys
import tempfile

import call_expansion
import executor
import expression
import formula
import precompiler
import properties
from failure import RuntimeFailure
from state import ERROR_STYLE, ModelState

DEFAULT_CASES = 7000
# Requests sent to one engine process; the batch's output is read when the process ends.
REQUESTS_PER_BATCH = 5000
# A batch that takes longer is taken for an engine that does not stop.
BATCH_TIMEOUT_SECONDS = 300
MISMATCHES_SHOWN = 5
# Engine processes running at once, beside the model.
ENGINE_PROCESSES = 2

Observation = collections.namedtuple('Observation', 'result failed boxes')


def request(method, *params):
    return (method, list(params))


# ---- The cases: random texts over the vocabularies that each suite draws from.

FORMULA_ALPHABET = list('0123456789.') * 3 + list('+-*/\\|^!=<>') * 2 + list(' naoxeiEtr#"\t')
PARENTHESES_ALPHABET = FORMULA_ALPHABET + ['(', ')'] * 3


def random_text(rng, alphabet, longest):
    return ''.join(rng.choice(alphabet) for _ in range(rng.randint(1, longest)))


# The edges of the 32-bit operands of "\\", "|" and the logical operators, halves that round to
# the even neighbour on either side of them, 10^15 and -0, which random digits seldom meet.
EDGE_NUMBERS = ['2147483647', '2147483648', '-2147483648', '-2147483649', '2147483646.5',
                '2147483647.5', '-2147483648.5', '-2147483649.5', '4294967296', '0.5', '1.5',
                '-0', '999999999999999', '1000000000000000', '3', '-7', '0']
EDGE_OPERATORS = ['|', '\\', ' and ', ' or ', ' xor ', ' eqv ', ' imp ', '==', '<', '>=', '+',
                  '-', '*']
EDGE_SHARE = 0.3


def edge_formula(rng):
    text = rng.choice(['', '', 'not ']) + rng.choice(EDGE_NUMBERS)
    for _ in range(rng.randint(1, 3)):
        text += rng.choice(EDGE_OPERATORS) + rng.choice(EDGE_NUMBERS)
    return text


def formula_case(rng):
    if rng.random() < EDGE_SHARE:
        return [request('EvalEQ', edge_formula(rng))]
    return [request('EvalEQ', random_text(rng, FORMULA_ALPHABET, 12))]


def parentheses_case(rng):
    return [request('Resolve', random_text(rng, PARENTHESES_ALPHABET, 12))]


# The expression cases read these variables; b@ is given "-1", which stores true.
EXPRESSION_VARIABLES = [('x%', '2'), ('a$', '"x"'), ('b@', '-1'), ('n$', '"1,5"')]
EXPRESSION_ALPHABET = (list('0123456789.,') * 2 + list('+-*/^!=<>()&')
                       + ['"', '"', ' ', ' ', 'x%', 'a$', 'b@', 'n$', 'y%', 'true', 'false',
                          'and', 'not', '++', '--', 'ab', '_q ', 't'])


def expression_case(rng):
    text = random_text(rng, EXPRESSION_ALPHABET, 10)
    return [request('Eval2', text), request('FormatEval', text)]


STATEMENT_LINES = [
    'x% << x%+1', 'x% << x%-1', 'y% << 0', 'x%++', 'y%--', 'y%++', 'z$ << "a" & x%',
    'c@ << x%>2', 'if‹1› (x%<3)', 'if‹1› (y%==0)', 'else‹1›', 'endif‹1›', 'if‹2› (x%>1)',
    'else‹2›', 'endif‹2›', 'while‹1› (x%<6)', 'loop‹1›', 'while‹2› (y%<2)', 'loop‹2›', 'exit',
    'exitx% << 5', 'w$ << "a++"', 'n% ~ x%/3', '', 'junk', 'if‹1› (c@)', 'while‹1› (y%<3)',
    'loop‹1› x%++', 'endif‹1›', 'endif‹2›', 'exit x%++', 'while‹01› (x%<4)', 'if‹1› ("a")',
    'z$ << "x~y"', 'k% << q%', 'y% << "s"'] + [
    # Texts that extend their own target, also when it holds more than one literal, is not
    # stored, is no text variable or the join has nothing after it.
    'z$ << z$ & "b"', 'z$ << z$ & x%', 'z$ << z$ & z$', 'w$ << w$ & x% & "!"', 'z$ << z$ &',
    'z$ << z$ & (1/0)', 'z$ << z$ &"q" "r"', 'z$ << "a" "b"', 'q$ << q$ & "x"', 'z$ << z$ & 1 & 2',
    'x% << x% & 1', 'z$ << z$ & "u', 'z$ << z$&x%++', 'z$ << z$ & "x" & q%', 'z$ << z$ & (1/0) & "w"'] + [
    # Whole-number expressions, also of negative values and values that stop being whole.
    'y% << (x%-3)*(2-y%)', 'y% << 0-y%', 'x% << x%-y%', 'y% << -(x%)', 'n% ~ (x%|3)*y%',
    'x% << x%/2', 'y% << y%^2', 'if‹1› ((x%|3)==1)', 'y% << 5-(y%)', 'x% << (x%)(y%)']
STATEMENT_VARIABLES = ['x%', 'y%', 'z$', 'c@', 'w$', 'n%', 'exitx%', 'k%', 'q$']

BLOCK_BODY_LINES = ['x%++', 'y%++', 'x% << x%+1', 'y% << y%-1', 'exit', 'z$ << "a" & x%',
                    'y% << (y%-x%)*2', 'x% << x%-(y%)', 'y% << 0-y%',
                    'c@ << x%>y%', 'k% << q%', '', 'x%--', 'z$ << z$ & x%', 'z$ << z$ & "-"']
# Every comparison also meets its bound at equal operands: the counters reach 1 to 5.
# A variable after a minus that turns negative makes "--", read as "-1"; the logical operators
# are bitwise on 32-bit numbers.
IF_CONDITIONS = ['x%<3', 'y%>1', 'x%==y%', 'c@', '0', '1', '(x%|2)==0', 'y%<-(x%)', 'x%<=3',
                 'x%>=2', 'x%!=2', 'y%<=x%', 'y%>=x%', '(x%|3)!=1', 'x%-y%>2', '1-y%<=x%',
                 'x%>1 eqv y%<0', 'x%<2 imp y%>0', 'x% xor y%', 'not x%>2 and y%\\2==0']
WHILE_CONDITIONS = ['x%<5', 'y%<4', 'x%+y%<6', '1', '(x%-y%)<(6)', 'x%<=4', 'y%!=3',
                    'x%+y%<=5']
MAX_NESTED_BLOCKS = 4
CLOSING_LINE_KEPT = 0.97  # the rest of the blocks lack their endif or loop line


def nested_blocks(rng, if_depth, while_depth, count):
    """`count` statements: plain lines, if blocks (with an else half the time) and while
    blocks, numbered by their depth as compiled scripts number them."""
    lines = []
    for _ in range(count):
        kind = rng.random()
        if kind < 0.55 or if_depth + while_depth > MAX_NESTED_BLOCKS:
            lines.append(rng.choice(BLOCK_BODY_LINES))
        elif kind < 0.8:
            number = if_depth + 1
            lines.append(f'if‹{number}› ({rng.choice(IF_CONDITIONS)})')
            lines += nested_blocks(rng, number, while_depth, rng.randint(0, 3))
            if rng.random() < 0.5:
                lines.append(f'else‹{number}›')
                lines += nested_blocks(rng, number, while_depth, rng.randint(0, 3))
            if rng.random() < CLOSING_LINE_KEPT:
                lines.append(f'endif‹{number}›')
        else:
            number = while_depth + 1
            lines.append(f'while‹{number}› ({rng.choice(WHILE_CONDITIONS)})')
            lines += nested_blocks(rng, if_depth, number, rng.randint(0, 3))
            if rng.random() < CLOSING_LINE_KEPT:
                lines.append(f'loop‹{number}›')
    return lines


def executor_case(lines, blank_script):
    return ([request('RunC', blank_script), request('add_var', 'x%', '0'),
             request('add_var', 'y%', '0'), request('Exec', lines, 0)]
            + [request('get_var', name) for name in STATEMENT_VARIABLES])


CALL_ARGUMENTS = ['"abc"', '"a,b"', '12', '""', '"x"&"yz"']
CALLS_WITHOUT_ROUTINE = ['Database.x()', 'Application.y()', 'String.nope()', 'Recordset.z()']
CALL_SEPARATORS = ['+', '&', ' ', '*2+', 'x']


def marked_call(rng, depth):
    """A marked call and its marker number; String.length calls may hold calls, marked with a
    larger number so that the inner one is expanded first."""
    argument = rng.choice(CALL_ARGUMENTS) if depth > 2 or rng.random() < 0.3 else None
    if rng.random() < 0.6:
        if argument is None:
            argument, inner_number = marked_call(rng, depth + 1)
            number = inner_number + rng.randint(1, 2)
        else:
            number = rng.randint(1, 3)
        return f'ƒ{number}£String.length({argument})ƒ{number}£', number
    number = rng.randint(1, 3)
    return f'ƒ{number}£{rng.choice(CALLS_WITHOUT_ROUTINE)}ƒ{number}£', number


def call_case(rng):
    parts = []
    for _ in range(rng.randint(1, 4)):
        parts += [marked_call(rng, 0)[0], rng.choice(CALL_SEPARATORS)]
    return [request('EvalFunc', ''.join(parts))]


PROPERTIES = [('a', '"x"'), ('Form.¢1¤.w', '12'), ('b', '7'), ('', '')]
PROPERTY_NAMES = [name for name, _ in PROPERTIES] + ['zz', 'q']
PROPERTY_SEPARATORS = ['+', ')', '&', ' ', '1', '']


def property_case(rng):
    parts = []
    for _ in range(rng.randint(1, 5)):
        number = rng.randint(1, 4)
        name = rng.choice(PROPERTY_NAMES)
        parts += [f'®{number}©{name}®{number}©', rng.choice(PROPERTY_SEPARATORS)]
    return [request('EvalProp', ''.join(parts))]


# Source script lines of the precompiler cases: declarations, constants, aliases, statements
# with every operator, blocks in both spellings, comments, and literals holding the texts the
# pipeline looks for.
SOURCE_LINES = [
    'declare nome$, total%, ok@', 'declare a$', 'declare  b@ , c$', 'declare loops%, elsewhere$',
    'declare a$ // b$', 'constant MAXIMO=3', 'constant SEP=" - "', 'constant A = 1, B=2',
    'constant N=1, M="x y"', 'constant T=" then "', 'janela >> Form', 'w2 >> Form',
    'db >> Database', 'rs >> Recordset // c', 'x = 1 // a >> b', 'm$ = "a >> b"',
    'j >> Form // k >> Database', '"q >> r" >> Form', 'nome = "sol, mar"', 'total := total + 1',
    'x$ << a$ & SEP & b$ & SEP & c$', 'x% = y%++', 'a = b == c', 'c@ = x% != 2 and not ok',
    'ok = a xor b or c', 'x$ = "http://site" // c', 'x = 1; y = 2', 'x = 1;', 'total++',
    'total--', 'x% = y%--', 'n% = MAXIMO - 1', 'x$ = "if (a) then b"', 'x% = N + N1',
    'q@ = x% >= 1 and x% <= 3', 'x$ = "a"&"b"', 'if (a = 1) then exit', 'else x% = 1',
    'loops% = 1', 'elsewhere$ = "x"', 'endifs@ = true', 'loop x%++', 'If (x)', 'SE (x)', 'exit',
    'if (a@) then x% = 1', 'se (total == 2) then System.messagebox("dois")',
    'if (a@) then if (b@) then x% = 1', 'System.messagebox("see then now")',
    'System.messagebox("a // b >> c")', '// exemplo', 'x = 1 // c', 'y = 2 <!-- start',
    '<!-- start', 'z -->', 'w = "<!--"', 'v = "-->" & v', 'x = 1 // c <!-- d', '"<!--" <!-- x',
    'x$ = "«x» and »y«"', 'x$ = "String.left(x)"', 'x$ = "a, b", c',
    'y$ = String.left(nome, 3) & String.right(nome, 5)',
    'System.messagebox(String.left(a$, 1)) & Form.caption', 'Form.caption = "t"',
    'janela.open()', 'janela.caption = "Fim: " & nome', 'MySystem.x = 1', 'System.',
    'Numeric.abs(Numeric.int(x%))', 'Printer.print(")")', 'w2.width = Form.height + 1',
    'Database.open("a", Recordset.x)', 'x = String.len("a") + Application.path',
    'x$ = "se" & "fimse"', 'x$ = "tab\there"', 'SEP = SEP', 'if ("then" == x$) then exit',
    'x = T & T', '', '   ', '\t', 'x++ ++', 'a-- = b', 'x = "a";"b"', 'notx = not x',
    'ok >> Database', 'constant total=9', 'constant B=A', 'x$ = "a" then y$ = "b"',
    'x$ = "a;b"; y = 1', 'constant Q2=a"b"c', 'x$ = "a++"', 'x%++ // c', '++x', 'x%--;y%++',
    'IF (x)', 'while (a) then x = 1', 'senãox = 1', 'se(x) then y = 1',
    'janela.caption = janela.width', 'w2.open(janela.title)', 'x = String.left("(", 1)',
    'x = String.left(String.right(a$, 2), 1)', 'System.x(Form.y(1), Form.z) & Form.w()',
    'x$ = "¢1¤" & "„†1†„"', 'a >> b >> c', 'x = 1 >> 2',
]
# Lines that end a precompilation with a message, drawn less often so that most scripts run on.
FAULTY_LINES = [
    'declare n%,', 'declare x', 'declare a$ // texto', 'constant Q="a,b"', 'constant N',
    'constant ,', 'x$ = "odd', 'x = (1', 'x = 1)', 'if x% > 1', 'while i% < 10',
    'x% = 1 then y% = 2', 'else', 'endif', 'loop', 'senão', 'fimse', 'x = ")"(',
]
BLOCK_OPENERS = [('if (total == 2)', ['else', 'senão'], ['endif', 'fimse']),
                 ('if (ok == false and total >= 3)', ['else'], ['endif']),
                 ('if(x% > 1)', ['else'], ['endif']),
                 ('se (total < MAXIMO)', ['senão'], ['fimse']),
                 ('if (a = 1)', ['else x% = 2'], ['endif // e']),
                 ('enquanto (total < MAXIMO)', [], ['loop']), ('while (i% < 10)', [], ['loop']),
                 ('while(String.left(a$, 1) != "x")', [], ['loop <!-- l'])]
SOURCE_INDENTS = ['', '', '', '  ', '\t', '\t  ', ' \t']
FAULTY_LINE_SHARE = 0.03
BLOCK_SHARE = 0.15


def source_lines(rng, count, depth):
    lines = []
    for _ in range(count):
        kind = rng.random()
        if kind < FAULTY_LINE_SHARE:
            lines.append(rng.choice(FAULTY_LINES))
        elif kind < FAULTY_LINE_SHARE + BLOCK_SHARE and depth < 3:
            opener, middles, closers = rng.choice(BLOCK_OPENERS)
            lines.append(opener)
            lines += source_lines(rng, rng.randint(0, 3), depth + 1)
            if middles and rng.random() < 0.5:
                lines.append(rng.choice(middles))
                lines += source_lines(rng, rng.randint(0, 3), depth + 1)
            lines.append(rng.choice(closers))
        else:
            line = rng.choice(SOURCE_LINES)
            if rng.random() < 0.1:
                line += '; ' + rng.choice(SOURCE_LINES)
            lines.append(line)
    return lines


def source_script(rng):
    lines = [rng.choice(SOURCE_INDENTS) + line + rng.choice(['', '', ' ', '\t'])
             for line in source_lines(rng, rng.randint(1, 10), 0)]
    return '\r\n'.join(lines) + rng.choice(['', '\r\n'])


Suite = collections.namedtuple('Suite', 'name setup make_case')


def make_suites(blank_script):
    def statements_case(rng):
        lines = [rng.choice(STATEMENT_LINES) for _ in range(rng.randint(1, 12))]
        return executor_case(lines, blank_script)

    def blocks_case(rng):
        return executor_case(nested_blocks(rng, 0, 0, rng.randint(1, 4)), blank_script)

    folder = os.path.dirname(blank_script)
    scripts = itertools.count(1)

    def precompiler_case(rng):
        number = next(scripts)
        source = os.path.join(folder, f'source{number}.wccj')
        with open(source, 'wb') as f:
            f.write(source_script(rng).encode('cp1252'))
        return [request('PreCompiler', source, os.path.join(folder, f'compiled{number}.wj'))]

    return [
        Suite('formula', [], formula_case),
        Suite('parentheses', [], parentheses_case),
        Suite('expression', [request('add_var', *v) for v in EXPRESSION_VARIABLES],
              expression_case),
        Suite('statements', [], statements_case),
        Suite('blocks', [], blocks_case),
        Suite('calls', [], call_case),
        Suite('properties', [request('set_prp', *p) for p in PROPERTIES], property_case),
        Suite('precompiler', [], precompiler_case),
    ]


# ---- The model side.

MODEL_METHODS = {
    'EvalEQ': formula.eval_eq,
    'Resolve': formula.resolve,
    'Eval2': expression.eval2,
    'FormatEval': expression.format_eval,
    'EvalFunc': call_expansion.eval_func,
    'EvalProp': properties.eval_prop,
    'Exec': lambda state, lines, _in_ide: executor.execute(state, lines),
    'add_var': ModelState.add_var,
    'get_var': ModelState.get_var,
    'set_prp': ModelState.set_prp,
    # Only ever given the blank script, so a run is its start alone.
    'RunC': lambda state, _blank_script: state.start_run(),
    'PreCompiler': lambda state, source, _target: precompile_model(state, source),
}


def precompile_model(state, source):
    """The result and the compiled file's bytes (None when none is written)."""
    with open(source, 'rb') as f:
        result, compiled, boxes = precompiler.precompile(f.read().decode('cp1252'))
    state.boxes += boxes
    return result, compiled.encode('cp1252')


def with_compiled_file(method, params, result):
    """A PreCompiler result on the engine side, paired with the bytes of the compiled file."""
    if method != 'PreCompiler':
        return result
    try:
        with open(params[1], 'rb') as f:
            compiled = f.read()
    except FileNotFoundError:
        compiled = None
    return bool(result), compiled


def model_observation(state, method, params):
    state.boxes = []
    try:
        return Observation(MODEL_METHODS[method](state, *params), False, tuple(state.boxes))
    except RuntimeFailure:
        return Observation(None, True, tuple(state.boxes))


def model_observations(state, requests):
    """The observations of the requests of a case and the state after them."""
    after = state.copy()
    return [model_observation(after, method, params) for method, params in requests], after


# ---- The engine side.

def engine_environment(home):
    env = {k: v for k, v in os.environ.items()
           if not (k.startswith(('TANDREL_', 'LC_')) or k in ('LANG', 'LANGUAGE'))}
    env.update(TANDREL_UI='headless', TANDREL_UI_LOG='/dev/stdout', LC_ALL='C', HOME=home)
    return env


def run_engine(tandrel, env, requests):
    """The observations of `requests` in one `tandrel serve` process, and a complaint (None when
    the process ended normally)."""
    lines = [json.dumps({'jsonrpc': '2.0', 'id': i, 'method': method, 'params': params})
             for i, (method, params) in enumerate(requests)]
    try:
        done = subprocess.run([tandrel, 'serve', '--max-steps', str(executor.STEP_LIMIT)],
                              input='\n'.join(lines) + '\n',
                              capture_output=True, text=True, encoding='utf-8', env=env,
                              cwd=env['HOME'], timeout=BATCH_TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return [], f'the engine did not finish a batch within {BATCH_TIMEOUT_SECONDS} s'
    observations, boxes = {}, []
    for line in done.stdout.splitlines():
        message = json.loads(line)
        if 'event' in message:
            # The UI log shares standard output, so a request's boxes come before its reply.
            if message['event'] == 'msgbox':
                boxes.append((message['title'], message['text'], message['style']))
            continue
        result = message.get('result')
        if isinstance(result, dict):
            result = result['return']
        method, params = requests[message['id']]
        result = with_compiled_file(method, params, result)
        observations[message['id']] = Observation(result, 'error' in message, tuple(boxes))
        boxes = []
    complaint = None
    if done.returncode != 0 or len(observations) != len(requests):
        complaint = (f'the engine exited with {done.returncode} after {len(observations)} of '
                     f'{len(requests)} replies: {done.stderr[-2000:]}')
    return [observations.get(i) for i in range(len(requests))], complaint


# ---- Running the suites.

Mismatch = collections.namedtuple('Mismatch', 'suite requests engine model')
Tally = collections.namedtuple('Tally', 'compared mismatches')


def batches(suite, rng, cases):
    """Lists of cases, each a list of requests, of about REQUESTS_PER_BATCH requests."""
    batch, size = [], len(suite.setup)
    for _ in range(cases):
        case = suite.make_case(rng)
        batch.append(case)
        size += len(case)
        if size >= REQUESTS_PER_BATCH:
            yield batch
            batch, size = [], len(suite.setup)
    if batch:
        yield batch


def model_batch(suite, batch):
    """The model's observations of the set-up requests, and the cases with theirs."""
    setup, state = model_observations(ModelState(), suite.setup)
    kept = []
    for case in batch:
        observations, state = model_observations(state, case)
        kept.append((case, observations))
    return setup, kept


def compare_batch(suite, setup, kept, got, mismatches, complaints):
    """Adds the cases whose engine observations differ from the model's; returns their count."""
    at = len(setup)
    if got[:at] != setup:
        complaints.append(f'{suite.name}: the set-up requests differ: '
                          f'engine {got[:at]}, model {setup}')
    differing = 0
    for case, observations in kept:
        engine = got[at:at + len(case)]
        at += len(case)
        if engine != observations:
            differing += 1
            mismatches.append(Mismatch(suite.name, case, engine, observations))
    return differing


def run_suite(suite, seed, cases, tandrel, env, pool, mismatches, complaints):
    """Each batch goes to the engine as soon as the model has its observations, so the engines
    run while the model works on the next batches."""
    rng = random.Random(f'{seed}:{suite.name}')
    pending = []
    for batch in batches(suite, rng, cases):
        setup, kept = model_batch(suite, batch)
        requests = suite.setup + [r for case, _ in kept for r in case]
        pending.append((setup, kept, pool.submit(run_engine, tandrel, env, requests)))
    compared = differing = 0
    for setup, kept, engine_run in pending:
        got, complaint = engine_run.result()
        if complaint:
            complaints.append(f'{suite.name}: {complaint}')
        compared += len(kept)
        differing += compare_batch(suite, setup, kept, got, mismatches, complaints)
    return Tally(compared, differing)


def describe(observation):
    if observation is None:
        return 'no reply'
    outcome = 'failure' if observation.failed else f'result {observation.result!r}'
    boxes = ''.join(f'\n          box {title!r}: {text!r}'
                    + ('' if style == ERROR_STYLE else f' style {style}')
                    for title, text, style in observation.boxes)
    return outcome + boxes


def report_mismatch(mismatch):
    print(f'  [{mismatch.suite}]')
    for (method, params), engine, model in zip(mismatch.requests, mismatch.engine, mismatch.model):
        shown = ', '.join(json.dumps(p, ensure_ascii=False) for p in params)
        marker = '  ' if engine == model else '* '
        print(f'    {marker}{method}({shown})')
        if engine != model:
            print(f'        engine: {describe(engine)}')
            print(f'        model:  {describe(model)}')


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n', 1)[0])
    parser.add_argument('--tandrel', required=True, help='the tandrel executable')
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--cases', type=int,
                        default=int(os.environ.get('TANDREL_REFERENCE_CASES', DEFAULT_CASES)),
                        help='cases per suite')
    parser.add_argument('--suite', action='append', help='run only this suite (repeatable)')
    args = parser.parse_args()
    tandrel = os.path.abspath(args.tandrel)  # the engine runs in a directory of its own

    mismatches, complaints = [], []
    with tempfile.TemporaryDirectory(prefix='tandrel-reference-') as home, \
            concurrent.futures.ThreadPoolExecutor(max_workers=ENGINE_PROCESSES) as pool:
        blank_script = os.path.join(home, 'blank.wj')
        with open(blank_script, 'wb') as f:
            f.write(b'\r\n')
        suites = [s for s in make_suites(blank_script) if not args.suite or s.name in args.suite]
        env = engine_environment(home)
        print(f'reference models against {args.tandrel}: seed {args.seed}, '
              f'{args.cases} cases per suite')
        total = Tally(0, 0)
        for suite in suites:
            tally = run_suite(suite, args.seed, args.cases, tandrel, env, pool, mismatches,
                              complaints)
            total = Tally(*(a + b for a, b in zip(total, tally)))
            print(f'  {suite.name:12} {tally.compared:6} compared, {tally.mismatches} mismatches')

    for complaint in complaints:
        print('ENGINE: ' + complaint)
    if mismatches:
        print(f'first mismatches (of {len(mismatches)}):')
        for mismatch in mismatches[:MISMATCHES_SHOWN]:
            report_mismatch(mismatch)
    print(f'{total.compared - total.mismatches} passed, {total.mismatches} failed')
    return 1 if mismatches or complaints else 0


if __name__ == '__main__':
    sys.exit(main())
