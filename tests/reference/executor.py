"""Reference model of the statement executor (Exec): the line tests and the if and while blocks."""

import re

import expression
from failure import RuntimeFailure
from number_texts import fixed2_form, general_form, read_locale_number, read_truth_value

# The step limit every run of the executor suites has, in the engine (`serve --max-steps`) and
# here: a run fails before the line that would be one more, and a while line counts again for
# every test of its condition after the first. So every random case ends, a loop that would not
# with this failure. Nearly all cases that end by themselves take under 25 lines, a few some
# hundreds; 200 lets a loop go round dozens of times while the model stays quick.
STEP_LIMIT = 200

BLOCK_OPEN, BLOCK_CLOSE = '‹', '›'
_WORD_CHARACTER = re.compile(r'[A-Za-z0-9_$%@]')


class Run:
    """One top-level Exec call: the engine state and the count of executed lines."""

    def __init__(self, state):
        self.state = state
        self.steps = 0

    def count_line(self):
        self.steps += 1
        if self.steps > STEP_LIMIT:
            raise RuntimeFailure(f'step limit: the run executed more than {STEP_LIMIT} lines')


def position_outside_literals(line, pattern):
    """The 1-based position of `pattern` outside literals, 0 when there is none."""
    in_literal = False
    for i, c in enumerate(line):
        if c == '"':
            in_literal = not in_literal
            continue
        if not in_literal and line.startswith(pattern, i):
            return i + 1
    return 0


def split_at(line, operator):
    """The trimmed target and expression of an assignment, or None without the operator."""
    at = position_outside_literals(line, operator)
    if not at:
        return None
    return line[:at - 1].strip(' '), line[at - 1 + len(operator):].strip(' ')


def assign_fixed2(run, target, expr):
    """"~": the value with exactly two decimals; an empty value is 0."""
    value = expression.eval2(run.state, expr)
    run.state.add_var(target, fixed2_form(0.0 if value == '' else read_locale_number(value)))


def assign_text(run, target, expr):
    """" << ": the text of the value, quotes and all."""
    run.state.add_var(target, expression.eval2(run.state, expr))


def step_operator(line, decrement_at, increment_at):
    if not increment_at:
        return '--'
    if not decrement_at:
        return '++'
    # With both present the two positions are combined bitwise, and the two characters there
    # decide; anything but "++" or "--" there stores the variable back unchanged.
    combined = decrement_at | increment_at
    return line[combined - 1:combined + 1]


def step(run, line, decrement_at, increment_at):
    """The variable is the line without its last two characters; it is read and stored back."""
    name = line[:-2]
    value = run.state.get_var(name) or ''
    operator = step_operator(line, decrement_at, increment_at)
    if operator == '++':
        value = general_form(read_locale_number(value) + 1)
    elif operator == '--':
        value = general_form(read_locale_number(value) - 1)
    run.state.add_var(name, value)


def block_header(line, prefix):
    """The block number and the trimmed condition of "if‹N› cond" or "while‹N› cond"."""
    close = line.find(BLOCK_CLOSE)
    if close < 0:
        raise RuntimeFailure(f'block line without {BLOCK_CLOSE}: {line!r}')
    number = round(read_locale_number(line[len(prefix):close]))
    return number, line[close + 1:].strip(' ')


def block_line(keyword, number):
    return f'{keyword}{BLOCK_OPEN}{number}{BLOCK_CLOSE}'


# The work lists of blocks begin with one empty line.
BLOCK_PADDING = 1


def collect_until(lines, start, *ends):
    """The lines from `start` up to the first that begins with one of `ends`, copied into a
    work list, and that line's index. Every work list starts with an empty line, so an empty
    block still has a line to run. Running past the last line fails."""
    block = ['']
    j = start
    while True:
        if j >= len(lines):
            raise RuntimeFailure(f'no {" or ".join(ends)} line')
        if lines[j].startswith(ends):
            return block, j
        block.append(lines[j])
        j += 1


def run_if(run, lines, i):
    """Both branches are collected before the condition is evaluated (a missing endif fails
    first). Returns the endif line, which is not visited."""
    number, condition = block_header(lines[i], 'if' + BLOCK_OPEN)
    endif, otherwise = block_line('endif', number), block_line('else', number)
    then_lines, stop = collect_until(lines, i + 1, endif, otherwise)
    else_lines = ['']
    if lines[stop].startswith(otherwise):
        else_lines, stop = collect_until(lines, stop + 1, endif)
    if read_truth_value(expression.eval2(run.state, condition)):
        execute_lines(run, then_lines, BLOCK_PADDING)
    else:
        execute_lines(run, else_lines, BLOCK_PADDING)
    return stop


def run_while(run, lines, i):
    """The condition is tested before the stop flag, so after an exit in the body it is
    evaluated once more; leaving the loop clears the flag either way. Returns the line before
    the loop line: the loop line comes up next and goes through the tests like any other."""
    number, condition = block_header(lines[i], 'while' + BLOCK_OPEN)
    body, loop_line = collect_until(lines, i + 1, block_line('loop', number))
    while read_truth_value(expression.eval2(run.state, condition)) and not run.state.stopped:
        execute_lines(run, body, BLOCK_PADDING)
        run.count_line()
    run.state.stopped = False
    return loop_line - 1


def is_exit_line(line):
    """"exit" alone or before a character that cannot go on a word (exitCount% is no exit)."""
    return line.startswith('exit') and (len(line) == 4 or not _WORD_CHARACTER.match(line[4]))


def run_line(run, lines, i):
    """Every test that matches the line is carried out, in this order, so one line can be an
    assignment and a step at once. Returns the index of the last line consumed."""
    line = lines[i]
    last = i
    fixed2 = split_at(line, '~')
    if fixed2:
        assign_fixed2(run, *fixed2)
    text = split_at(line, ' << ')
    if text:
        assign_text(run, *text)
    decrement_at = position_outside_literals(line, '--')
    increment_at = position_outside_literals(line, '++')
    if decrement_at or increment_at:
        step(run, line, decrement_at, increment_at)
    if line.startswith('if' + BLOCK_OPEN):
        last = run_if(run, lines, i)
    if line.startswith('while' + BLOCK_OPEN):
        last = run_while(run, lines, i)
    if is_exit_line(line):
        run.state.stopped = True
    return last


def execute_lines(run, lines, padding=0):
    """Runs `lines`; the first `padding` of them are the empty line a work list starts with,
    which is not one of the script's lines and does not count as an executed line."""
    if not lines:
        raise RuntimeFailure('Exec of a list without elements')
    i = 0
    while i < len(lines):
        # After an exit every later line of every running level is skipped.
        if not run.state.stopped:
            if i >= padding:
                run.count_line()
            i = run_line(run, lines, i)
        i += 1


def execute(state, lines):
    """Exec, within the step limit."""
    execute_lines(Run(state), lines)
