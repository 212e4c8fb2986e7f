#!/usr/bin/env python3
"""Random compiled programs run with prepared execution on and with the text path alone.

The programs come from three sources: the statement and block cases of the reference models'
generator (differential_test.py), its source scripts compiled by the precompiler model, and a
wider vocabulary of the kinds the prepared layer
covers and their edges: numbers near 10^15, negative values and negative zero, fractions and
the 15-digit rounding, texts near 32,766 characters, joins onto themselves and copies, the
String and Numeric routines with literal and variable arguments, calls inside conditions,
message and input boxes, property assignments, exit lines and nested blocks. Each program
has its own answers for its boxes and one of three number formats (the C format, a decimal
comma with grouping, a decimal comma without the leading zero).

The programs are written into a file as JSON lines and run by the prepared_programs driver,
which runs each on fresh engines both ways (traced and untraced, once and twice on one engine,
and stopped by several step limits) and compares every box, both stores, the failure and
where it happened, and what the observer saw.

Usage: prepared_programs.py --driver PATH [--seed N] [--programs N] [--keep FILE]
"""

import argparse
import json
import os
import random
import subprocess
import sys
import tempfile

import differential_test
import precompiler

DEFAULT_PROGRAMS = 2000
# The step limit of every run that sets none of its own, so that a loop that never ends is
# compared too (as the reference models' executor suites do).
STEP_LIMIT = 3000

NUMERIC_VARIABLES = ['a%', 'b%', 'f%']
TEXT_VARIABLES = ['t$', 's$']
# `n` has no type character (it fails the store's type check); `c@` is a truth value.
VARIABLES = NUMERIC_VARIABLES + TEXT_VARIABLES + ['c@', 'n']
NEVER_STORED = 'q%'
# The share of lines and conditions drawn from those that mostly end a run with a failure.
RARE_SHARE = 0.1

NUMBERS = ['0', '1', '-1', '2', '3', '7', '-0', '0.5', '.5', '-.5', '2.5', '-2.5', '0.1',
           '1.25', '999999999999999', '-999999999999999', '1000000000000000', '99999999999999.9',
           '123456789012345', '0.000001', '32767', '-32768', '1e3', '2147483647', '2147483648',
           '-2147483649', '4294967296', '9007199254740993', '1e308', '1e309', '9' * 320]
TEXTS = ['"12"', '"abc"', '"1,5"', '"-0"', '""', '"x y"', '"2.5"', '"a++"', '"x~y"',
         '"abcdefghijklmnopqrstuvwxyz0123456789ABCD"']
NEGATIVE_ZEROS = ['-0', '0-0', '-0*1', '-(0)', '0*-1', '-(0)/1']
ROUNDINGS = ['1/3', '2/3', '0.1+0.2', '123456789012.345+0.001', '1/7*7', '999999999999999/7',
             '999999999999999+1', '999999999999999*10', '0.1*3', '-1/3', '1/3*3']


def number(rng):
    return rng.choice(NUMBERS + NEGATIVE_ZEROS + ROUNDINGS)


def numeric_operand(rng):
    return rng.choice(NUMERIC_VARIABLES * 4 + [number(rng), number(rng), NEVER_STORED, 'n'])


# The numbers a condition reads without a failure: an exponent reads as a keyword and fails,
# and so does a number past the range of a double.
CONDITION_NUMBERS = [n for n in NUMBERS + NEGATIVE_ZEROS + ROUNDINGS if 'e' not in n and len(n) < 40]


def condition_operand(rng):
    """An operand of a comparison: the numbers and variables that fail (a variable never
    stored or without a type character, the numbers above) only at the rare share, so that
    most conditions give a truth and most loops run on."""
    if rng.random() < RARE_SHARE:
        return numeric_operand(rng)
    return rng.choice(NUMERIC_VARIABLES * 4 + [rng.choice(CONDITION_NUMBERS)])


def text_operand(rng):
    return rng.choice(TEXT_VARIABLES * 3 + TEXTS + ['"abcdefghij"'])


def text_argument(rng):
    # A String routine's text argument is now and then a number variable or a number.
    return numeric_operand(rng) if rng.random() < 0.25 else text_operand(rng)


def call(rng, number_of_marker=1):
    """A marked call of a String, Numeric or System routine with literal or variable
    arguments, now and then with a wrong count or an unknown name."""
    n = number_of_marker
    t = text_argument
    # Positions and counts: numbers, variables, and lengths that grow with a counter from a
    # few characters to thousands (short and long results).
    k = lambda: rng.choice([numeric_operand(rng), '(a%|5)+1', 'a%+1', 'b%-1', '1', '3', '0',
                            'a%*3', 'a%*1000'])
    routines = [
        lambda: f'String.length({t(rng)})', lambda: f'String.mid({t(rng)} æ,Ø {k()} æ,Ø {k()})',
        lambda: f'String.left({t(rng)} æ,Ø {k()})', lambda: f'String.right({t(rng)} æ,Ø {k()})',
        lambda: f'String.find({t(rng)} æ,Ø {t(rng)})', lambda: f'String.asc({t(rng)})',
        lambda: f'String.chr({k()}+64)', lambda: f'String.compare({t(rng)} æ,Ø {t(rng)})',
        lambda: f'String.isEmpty({t(rng)})', lambda: f'String.toNumeric({t(rng)})',
        lambda: f'Numeric.sqr({k()})', lambda: f'Numeric.toString({k()})',
        lambda: 'Numeric.rnd(0)', lambda: 'Numeric.rnd(-3)', lambda: 'Numeric.rnd()',
        lambda: f'String.left({t(rng)})',
        lambda: f'String.nope({k()})', lambda: f'String.length({t(rng)} æ,Ø 1)',
    ]
    inner = rng.choice(routines)()
    if n > 1 and rng.random() < 0.2:
        # A call holding a call: the inner one has the smaller marker number.
        inner = f'String.length(ƒ{n - 1}£{rng.choice(routines)()}ƒ{n - 1}£)'
    return f'ƒ{n}£{inner}ƒ{n}£'


# Formulas of about this many numbers, around the most a compiled formula program follows.
LONG_FORMULA_NUMBERS = [62, 63, 64, 65, 66, 130]


def long_formula(rng):
    count = rng.choice(LONG_FORMULA_NUMBERS)
    text = numeric_operand(rng)
    for _ in range(count - 1):
        text += rng.choice(['+', '-', '*', '|', '-', '+', '==', '<']) + numeric_operand(rng)
    return text


def expression(rng):
    if rng.random() < 0.03:
        return long_formula(rng)
    a, b = numeric_operand(rng), numeric_operand(rng)
    forms = [
        a, number(rng), f'{a}+{b}', f'{a}-{b}', f'{a}*{number(rng)}', f'{a}/{number(rng)}',
        f'{a}|{rng.choice(["3", "5", "7", "-2"])}', f'({a}-{number(rng)})*{b}', f'-({a})',
        f'0-{a}', f'{a}^2', f'{a}\\2', f'{a}=={b}', f'{a}<{b}', f'not {a}', f'{a} and {b}',
        f'{a}|{b}', f'{a}\\{b}', f'{a}|2.5', f'{a}*1.5', f'({a}*{b})|{number(rng)}',
        f'"t" & {a}', f'{a} & {b}', f'{text_operand(rng)} & {a}', text_operand(rng),
        call(rng, 2), f'{call(rng, 2)}+{a}', f'{call(rng, 1)} & "-" & {a}', rng.choice(ROUNDINGS),
        f'{a}+{rng.choice(ROUNDINGS)}', '®1©p®1©', '®1©p®1© & "x"', '®1©p®1©+1', '®1©r®1©',
    ]
    return rng.choice(forms)


COMPARISONS = ['==', '<', '>', '<=', '>=', '!=']
LOGICAL_OPERATORS = [' and ', ' or ', ' xor ', ' eqv ', ' imp ']
DIVISORS = ['3', '5', '2', '7', '-2', '0.5']
# The edges of the 32-bit operands of `|`, `\` and the logical operators, and halves that
# round to the even neighbour on either side of them.
THIRTY_TWO_BIT_EDGES = ['2147483647', '2147483648', '-2147483648', '-2147483649', '2147483646.5',
                        '2147483647.5', '-2147483648.5', '-2147483649.5', '4294967296']
# Conditions whose formula leaves a token it never computes: a number with its zeros, the
# first of two numbers, a number before an operator in last place, an operator alone.
FIXED_TEXT_CONDITIONS = ['0.0', '007', '-0', '.0', '1.', '0,0', '-0.0', '0.50', 'a% 0', 'a%<',
                         'b%-1 0', '==5', '1..2', '0 1']


def comparison(rng):
    """One comparison: a remainder against what it may leave (with the spaces a user may
    keep), a value against another, a call's result against a number or a text."""
    a = rng.choice(NUMERIC_VARIABLES * 3 + [condition_operand(rng)])
    gap = rng.choice(['', '', ' '])
    return rng.choice([
        f'{a}<{rng.choice(["3", "5", "8", "0.5", "-1"])}', f'({a}|3)==0', 'c@', f'{a}',
        f'{a}{gap}|{gap}{rng.choice(DIVISORS)}{gap}{rng.choice(COMPARISONS)}{gap}'
        f'{rng.choice(["0", "1", "2", "-1", "0.5"])}',
        f'{call(rng, 1)}<{rng.choice(["3", "20", "40"])}', f'{a}!={condition_operand(rng)}',
        f'{a}{rng.choice(COMPARISONS)}{condition_operand(rng)}',
        # A counter against a bound it reaches: each comparison below, at and above it.
        f'{rng.choice(["a%", "b%"])}{rng.choice(COMPARISONS)}{rng.randint(-1, 12)}',
        f'ƒ1£String.length(t$)ƒ1£>{a}', f'ƒ1£String.compare(t$ æ,Ø s$)ƒ1£', '1', '0',
        # The 32-bit edges of the integer operators, crossed by counters started near them.
        f'({a}+{rng.choice(THIRTY_TWO_BIT_EDGES)}){rng.choice(["|", chr(92)])}'
        f'{rng.choice(DIVISORS)}{rng.choice(COMPARISONS)}{rng.choice(["0", "1", "-1"])}',
        f'{a}{rng.choice(["|", chr(92)])}{rng.choice(DIVISORS)}{rng.choice(COMPARISONS)}{a}',
        # Arithmetic on variables: a negative value after a minus makes "--", which reads as
        # "-1".
        f'{a}{rng.choice(["-", "+", "*", " - ", "-"])}{rng.choice(NUMERIC_VARIABLES)}'
        f'{rng.choice(COMPARISONS)}{condition_operand(rng)}',
        f'0-{rng.choice(NUMERIC_VARIABLES)}-{rng.choice(NUMERIC_VARIABLES)}{rng.choice(COMPARISONS)}{a}',
        # Calls inside arithmetic and logical operations of a condition.
        f'{call(rng, 1)}{rng.choice([" + ", "|", "*"])}{a}{rng.choice(COMPARISONS)}'
        f'{condition_operand(rng)}',
        f'{call(rng, 1)}{rng.choice(LOGICAL_OPERATORS)}{a}{rng.choice(COMPARISONS)}'
        f'{rng.choice(LOOP_BOUNDS)}',
    ])


def condition(rng):
    # A variable never stored or without a type character is no truth value: those come
    # with the rare conditions.
    if rng.random() < RARE_SHARE:
        # Conditions that end most runs with a failure: texts and properties as truth values.
        # A comparison of texts gives a text.
        return rng.choice(['t$=="abc"', 's$', '®1©p®1©', 'not c@', f'{call(rng, 1)}',
                           numeric_operand(rng), NEVER_STORED, 'n', 'ƒ1£String.mid(t$ æ,Ø a% æ,Ø 1)ƒ1£=="b"',
                           f'{rng.choice(TEXT_VARIABLES)}=={text_operand(rng)}'])
    if rng.random() < 0.05:
        return rng.choice(FIXED_TEXT_CONDITIONS)
    # Comparisons joined by logical operators, now and then grouped or negated.
    text = comparison(rng)
    for _ in range(rng.choice([0, 0, 1, 2])):
        other = comparison(rng)
        text += rng.choice(LOGICAL_OPERATORS) + (f'({other})' if rng.random() < 0.5 else other)
    return f'not ({text})' if rng.random() < 0.1 else text


# Targets first stored in the middle of a program: the store's order depends on which line
# stores them first.
NEW_TARGETS = ['z%', 'w$']


def plain_line(rng):
    var = rng.choice(VARIABLES + NEW_TARGETS)
    numeric = rng.choice(NUMERIC_VARIABLES)
    text = rng.choice(TEXT_VARIABLES)
    lines = [
        lambda: f'{var} << {expression(rng)}', lambda: f'{var} << {expression(rng)}',
        lambda: f'{var}~{expression(rng)}', lambda: f'{var} ~ {expression(rng)}',
        lambda: f'{numeric}++', lambda: f'{numeric}--',
        lambda: f'{text} << {text} & {expression(rng)}', lambda: f'{text} << {text} & {text}',
        lambda: f'{text} << {text} & "ab"', lambda: f'{text} << {text} & {numeric}',
        lambda: 's$ << t$', lambda: 't$ << s$', lambda: f'{numeric} << {rng.choice(VARIABLES)}',
        lambda: f'ƒ1£System.messagebox({expression(rng)})ƒ1£',
        lambda: f'ƒ1£System.messagebox({text_operand(rng)} æ,Ø "T" æ,Ø {rng.choice(["4+32", "3", "1", "0"])})ƒ1£',
        lambda: f'{numeric} << ƒ1£System.messagebox("ask" æ,Ø "Q" æ,Ø 4)ƒ1£',
        lambda: f'{var} << ƒ1£System.inputbox("p" æ,Ø "T")ƒ1£',
        lambda: f'{call(rng, 1)}', lambda: f'®1©p®1© << {expression(rng)}',
        lambda: f'®1©p®1©~{expression(rng)}', lambda: 'exit',
        lambda: f'{numeric} << {numeric} + {call(rng, 1)}',
        lambda: f'{text} << {call(rng, 1)} & "-" & {numeric}',
        lambda: f'{text} << {call(rng, 1)} & {call(rng, 2)}',
        lambda: f'{text} << {text} & {call(rng, 1)}',
        lambda: f'{numeric} << {numeric}{rng.choice(["+", "-", "*", "|"])}{number(rng)}',
        lambda: f'{numeric} ~ {numeric}/{rng.choice(DIVISORS)}',
    ]
    # Lines that end a run or show a box, in the middle of a loop body too: steps of a text
    # and of a variable never stored, a two-decimal assignment of a text, a division by zero,
    # square roots of a negative number and of a text.
    rare = [lambda: f'®2©Form.caption®2© << {expression(rng)}', lambda: '', lambda: 'junk',
            lambda: 'exitx% << 5', lambda: f'{text}++', lambda: f'{NEVER_STORED}++',
            lambda: f'{numeric}~{text}', lambda: f'{numeric} << {numeric}/0',
            lambda: f'ƒ1£Numeric.sqr(0-1-{numeric})ƒ1£', lambda: f'ƒ1£Numeric.sqr({text})ƒ1£']
    return rng.choice(rare if rng.random() < RARE_SHARE else lines)()


def block_condition(rng, condition):
    """The rest of a block line after its number: the condition in parentheses, or now and
    then a line that is a text assignment too (" << " between calls), whose condition is the
    whole rest and whose target is the block line's beginning."""
    if rng.random() < 0.05:
        return f' {call(rng, 1)} << {call(rng, 2)}'
    return f' ({condition})'


def if_block(rng, if_depth, while_depth):
    """An if block, with an else branch now and then; the else branch may hold the next if
    of a chain (an `else if` of the source)."""
    number = if_depth + 1
    lines = [f'if‹{number}›{block_condition(rng, condition(rng))}']
    lines += blocks(rng, number, while_depth, rng.randint(0, 3))
    if rng.random() < 0.5:
        lines.append(f'else‹{number}›')
        if rng.random() < 0.4 and if_depth + while_depth < differential_test.MAX_NESTED_BLOCKS:
            lines += if_block(rng, number, while_depth)
        else:
            lines += blocks(rng, number, while_depth, rng.randint(0, 3))
    lines.append(f'endif‹{number}›')
    return lines


# Where counted loops stop: small bounds, fractions, and either side of 10^15 (a counter that
# starts just below it), where whole numbers stop being written with all their digits.
LOOP_BOUNDS = ['3', '7', '12', '30', '0.5', '-1', '2.5', '1/3', 'b%+2', '1000000000000002']


def while_block(rng, if_depth, while_depth):
    """A while block that mostly steps a counter towards its bound, up or down, its step
    first or last in the body, now and then left by an exit under a condition."""
    number = while_depth + 1
    counter = rng.choice(['a%', 'b%'])
    down = rng.random() < 0.25
    step = f'{counter}{"--" if down else "++"}'
    bound = f'{counter}{">" if down else "<"}{rng.choice(LOOP_BOUNDS + [str(rng.randint(1, 30))])}'
    if down and rng.random() < 0.5:
        # Down through zero: the counter changes its sign while the conditions read it.
        bound = f'{counter}>{rng.choice(["-3", "-5", "-1"])}'
    test = rng.choice([bound, bound, f'{bound}{rng.choice(LOGICAL_OPERATORS)}{comparison(rng)}',
                       condition(rng)])
    lines = [f'while‹{number}›{block_condition(rng, test)}']
    if down and rng.random() < 0.5:
        lines.insert(0, f'{counter} << {rng.choice(["3", "5", "2"])}')
    if rng.random() < 0.2 and counter == 'b%':
        # The counter starts just below 10^15 or the 32-bit edges and passes them.
        lines.insert(0, f'b% << {rng.choice(["999999999999997", "-999999999999999", "99999999999998.5", "2147483645", "-2147483646"])}')
    step_last = rng.random() < 0.3
    if not step_last:
        lines.append(step)
    lines += blocks(rng, if_depth, number, rng.randint(0, 3))
    if rng.random() < 0.3:
        # A condition reading the counter after a minus, with or without spaces: once the
        # counter is negative, "--" reads as "-1" on the text path.
        minus = rng.choice(['-', '-', ' - '])
        other = rng.choice(NUMERIC_VARIABLES + ['0', '5', '-2'])
        if_number = if_depth + 1
        lines += [f'if‹{if_number}› ({other}{minus}{counter}{rng.choice(COMPARISONS)}'
                  f'{rng.choice(["0", "3", "6", "-1"])})', 'f%++', f'endif‹{if_number}›']
    if rng.random() < 0.2:
        exit_number = if_depth + 1
        lines += [f'if‹{exit_number}› ({comparison(rng)})', rng.choice(['exit', 'exitx% << a%']),
                  f'endif‹{exit_number}›']
    if step_last:
        lines.append(step)
    lines.append(f'loop‹{number}›')
    return lines


def blocks(rng, if_depth, while_depth, count):
    """`count` statements of the wider vocabulary: plain lines and nested if and while blocks
    numbered by their depth."""
    lines = []
    for _ in range(count):
        kind = rng.random()
        if kind < 0.6 or if_depth + while_depth > differential_test.MAX_NESTED_BLOCKS:
            lines.append(plain_line(rng))
        elif kind < 0.8:
            lines += if_block(rng, if_depth, while_depth)
        else:
            lines += while_block(rng, if_depth, while_depth)
    return lines


def starting_lines(rng):
    """Values the program starts from: numbers, texts, sometimes a text near the 32,766
    characters a text may hold, and a restarted random sequence (the sequence is shared by
    the whole process, so a program may only rely on one it restarted itself)."""
    lines = ['ƒ1£Numeric.rnd(-1)ƒ1£', 'a% << 0', f'b% << {rng.choice(NUMBERS)}',
             f'f% << {rng.choice(NUMBERS + ROUNDINGS)}', f'n << {rng.choice(NUMBERS)}',
             f's$ << {rng.choice(TEXTS)}', 'c@ << a%<1', f'®1©p®1© << {rng.choice(NUMBERS + TEXTS)}']
    long_text = rng.random()
    if long_text < 0.1:
        # Joined onto itself: an expression of 32,765 characters after substitution is one
        # below the limit, 32,767 one past it; a few joins more pass it in any case.
        lines.append('t$ << "' + 'x' * rng.choice([16379, 16380, 16381]) + '"')
        lines.append('t$ << t$ & t$')
    else:
        lines.append(f't$ << {rng.choice(TEXTS)}')
    return lines


# The deepest level of blocks a run allows (the executor's limit), and the share of programs
# that end in an else-if chain reaching it: a thousand if lines cost the text path about a
# million line comparisons a pass.
MAX_BLOCK_DEPTH = 1000
DEEP_CHAIN_SHARE = 0.01


def deep_chain(rng):
    """An else-if chain at the top level whose innermost branches run at the deepest level
    blocks may reach, one above it or one past it; level k is taken when k is at least what
    the program picks (near the chain's depth, or any number); the innermost level holds any
    line and now and then an else."""
    levels = MAX_BLOCK_DEPTH - 1 + rng.randint(0, 2)
    pick = rng.choice([f'{levels - rng.randint(0, 2)}-a%', str(levels), numeric_operand(rng)])
    lines = []
    for k in range(1, levels + 1):
        lines += [f'if‹{k}› ({k}>={pick})', f'z% << {k}' if k < levels else plain_line(rng)]
        if k < levels:
            lines.append(f'else‹{k}›')
        elif rng.random() < 0.5:
            lines += [f'else‹{k}›', plain_line(rng)]
    return lines + [f'endif‹{k}›' for k in range(levels, 0, -1)]


def wide_program(rng):
    return starting_lines(rng) + blocks(rng, 0, 0, rng.randint(1, 8))


def reference_program(rng):
    """A case of the reference models' statement or block suite, with its starting values."""
    if rng.random() < 0.5:
        body = [rng.choice(differential_test.STATEMENT_LINES) for _ in range(rng.randint(1, 12))]
    else:
        body = differential_test.nested_blocks(rng, 0, 0, rng.randint(1, 4))
    return ['x% << 0', 'y% << 0'] + body


def compiled_source_program(rng):
    """A source script of the reference models' precompiler suite, compiled by the model
    (declarations, constants, one-line ifs, library calls and properties as a user writes
    them); another draw when the model refuses it."""
    while True:
        result, compiled, _ = precompiler.precompile(differential_test.source_script(rng))
        if result:
            return compiled.split('\r\n')


NUMBER_FORMATS = [{}, {'decimal': ',', 'thousands': '.'}, {'decimal': ',', 'leadingZero': False}]


def program(rng):
    draw = rng.random()
    if draw < 0.2:
        lines = reference_program(rng)
    elif draw < 0.3:
        lines = compiled_source_program(rng)
    else:
        lines = wide_program(rng)
    steps = STEP_LIMIT
    if rng.random() < DEEP_CHAIN_SHARE:
        lines += deep_chain(rng)
        steps += 2 * MAX_BLOCK_DEPTH
    entry = {'lines': lines, 'maxSteps': steps,
             'buttons': [rng.choice([1, 2, 6, 7]) for _ in range(rng.randint(0, 3))],
             'inputs': [rng.choice(['', 'abc', '12', '1,5', '-0', '"q"', '2.5'])
                        for _ in range(rng.randint(0, 3))]}
    entry.update(rng.choice(NUMBER_FORMATS))
    return entry


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n', 1)[0])
    parser.add_argument('--driver', required=True, help='the prepared_programs executable')
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--programs', type=int, default=DEFAULT_PROGRAMS)
    parser.add_argument('--keep', help='also write the programs into this file')
    args = parser.parse_args()
    rng = random.Random(f'prepared:{args.seed}')
    with tempfile.TemporaryDirectory(prefix='tandrel-prepared-') as folder:
        path = args.keep or os.path.join(folder, 'programs.jsonl')
        with open(path, 'w', encoding='utf-8') as f:
            for _ in range(args.programs):
                f.write(json.dumps(program(rng), ensure_ascii=False) + '\n')
        print(f'prepared execution against the text path: seed {args.seed}, '
              f'{args.programs} programs', flush=True)
        return subprocess.run([args.driver, path], cwd=folder).returncode


if __name__ == '__main__':
    sys.exit(main())
