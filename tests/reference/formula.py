"""Reference model of the formula evaluator (EvalEQ) and of parenthesis resolution (Resolve)."""

import math
import re

from failure import MAX_TEXT, RuntimeFailure, require_short
from number_texts import leading_number, number_form
from state import ERRO_TITLE

ERROR_VALUE = '"#ERROR#"'
FORMULA_ERROR_PREFIX = 'Erro na fórmula: '

NUMBER_CHARACTERS = '0123456789.'
_NUMERIC_TOKEN = re.compile(r'-?([0-9]+\.?[0-9]*|\.[0-9]+)')

INT16_RANGE = (-2**15, 2**15 - 1)
INT32_RANGE = (-2**31, 2**31 - 1)

# A keyword is recognised by its first letter alone: the letter and this many tokens after it,
# whatever they are, become the keyword ("nxy" is "not", "abc" is "and").
KEYWORD_INITIALS = {'n': ('not', 2), 'o': ('or', 1), 'a': ('and', 2),
                    'x': ('xor', 2), 'e': ('eqv', 2), 'i': ('imp', 2)}


class FormulaFailure(Exception):
    """Anything that goes wrong inside one formula: EvalEQ reports it and returns ERROR_VALUE."""


def tokenise(formula):
    """A run of digits and points is one token ("1.2.3", "."); every other character but the
    space is a token of its own, the tab included; spaces only separate."""
    tokens = []
    i = 0
    while i < len(formula):
        if formula[i] == ' ':
            i += 1
            continue
        end = i + 1
        if formula[i] in NUMBER_CHARACTERS:
            while end < len(formula) and formula[end] in NUMBER_CHARACTERS:
                end += 1
        tokens.append(formula[i:end])
        i = end
    return tokens


def is_numeric_token(token):
    return _NUMERIC_TOKEN.fullmatch(token) is not None


def join_tokens(tokens):
    """One pass from the left putting signs, keywords and two-character comparisons together."""
    p = 0
    while p < len(tokens):
        # A "-" that follows no number is a sign and takes the next token, whatever it is.
        if tokens[p] == '-' and (p == 0 or not is_numeric_token(tokens[p - 1])):
            if p + 1 >= len(tokens):
                raise FormulaFailure
            tokens[p:p + 2] = ['-' + tokens[p + 1]]
        if tokens[p] in KEYWORD_INITIALS:
            keyword, swallowed = KEYWORD_INITIALS[tokens[p]]
            if len(tokens) - 1 - p < swallowed:
                raise FormulaFailure
            tokens[p:p + 1 + swallowed] = [keyword]
        join_comparison(tokens, p)
        p += 1


def join_comparison(tokens, p):
    if p != len(tokens) - 1 and tokens[p] == '!':
        if tokens[p + 1] == '=':
            tokens[p:p + 2] = ['!=']
    # "<=", ">=" and "==" are joined only in a list of more than three tokens ("==5" stays
    # three tokens and gives "="); a last "<", ">" or "=" of such a list looks past the end.
    elif len(tokens) > 3 and tokens[p] in ('<', '>', '='):
        if p + 1 >= len(tokens):
            raise FormulaFailure
        if tokens[p + 1] == '=':
            tokens[p:p + 2] = [tokens[p] + '=']


def read_operand(token):
    value = leading_number(token)
    if math.isinf(value):
        raise FormulaFailure
    return value


def to_integer(value, limits):
    """Rounded half to even (2.5 is 2), and it must fit `limits`."""
    rounded = round(value)
    if not limits[0] <= rounded <= limits[1]:
        raise FormulaFailure
    return rounded


def wrap32(value):
    """The 32-bit two's complement reading of the low 32 bits."""
    value &= 0xFFFFFFFF
    return value - 2**32 if value >= 2**31 else value


def truth(holds):
    return -1.0 if holds else 0.0


def factorial(operand):
    n = to_integer(operand, INT16_RANGE)
    if n < 1:
        raise FormulaFailure
    product = 1.0
    for factor in range(n, 1, -1):
        product *= factor
        if math.isinf(product):
            raise FormulaFailure
    return product


def power(base, exponent):
    try:
        return math.pow(base, exponent)
    except (ValueError, OverflowError):
        raise FormulaFailure from None


def quotient(left, right):
    if right == 0:
        raise FormulaFailure
    return left / right


def integer_quotient(left, right):
    """Truncated toward zero; -2147483648 \\ -1 does not fit and fails."""
    divisor = to_integer(right, INT32_RANGE)
    if divisor == 0:
        raise FormulaFailure
    dividend = to_integer(left, INT32_RANGE)
    magnitude = abs(dividend) // abs(divisor)
    result = -magnitude if (dividend < 0) != (divisor < 0) else magnitude
    if result > INT32_RANGE[1]:
        raise FormulaFailure
    return float(result)


def remainder(left, right):
    """The remainder of the truncating division: it has the sign of the left operand."""
    divisor = to_integer(right, INT32_RANGE)
    if divisor == 0:
        raise FormulaFailure
    dividend = to_integer(left, INT32_RANGE)
    magnitude = abs(dividend) % abs(divisor)
    return float(-magnitude if dividend < 0 else magnitude)


def bitwise(operation):
    """A logical operator: bitwise on 32-bit integers, so -1 and 0 act as true and false."""
    return lambda left, right: float(wrap32(operation(to_integer(left, INT32_RANGE),
                                                      to_integer(right, INT32_RANGE))))


POSTFIX, BINARY, PREFIX = 'postfix', 'binary', 'prefix'

# One sweep per operator, in this order: the order is the precedence, and it is not the usual
# one ("*" before "/", "-" before "+": "8/2*2" is 2).
ARITHMETIC_SWEEPS = [
    ('!', POSTFIX, factorial),
    ('^', BINARY, power),
    ('*', BINARY, lambda a, b: a * b),
    ('/', BINARY, quotient),
    ('\\', BINARY, integer_quotient),
    ('|', BINARY, remainder),
    ('-', BINARY, lambda a, b: a - b),
    ('+', BINARY, lambda a, b: a + b),
]
COMPARISON_AND_LOGICAL_SWEEPS = [
    ('==', BINARY, lambda a, b: truth(a == b)),
    ('!=', BINARY, lambda a, b: truth(a != b)),
    ('<', BINARY, lambda a, b: truth(a < b)),
    ('>', BINARY, lambda a, b: truth(a > b)),
    ('<=', BINARY, lambda a, b: truth(a <= b)),
    ('>=', BINARY, lambda a, b: truth(a >= b)),
    ('not', PREFIX, bitwise(lambda _, b: ~b)),
    ('and', BINARY, bitwise(lambda a, b: a & b)),
    ('or', BINARY, bitwise(lambda a, b: a | b)),
    ('xor', BINARY, bitwise(lambda a, b: a ^ b)),
    ('eqv', BINARY, bitwise(lambda a, b: ~(a ^ b))),
    ('imp', BINARY, bitwise(lambda a, b: ~a | b)),
]


def result_text(value):
    if math.isinf(value) or math.isnan(value):
        raise FormulaFailure
    return number_form(value)


def sweep(tokens, symbol, shape, operation, includes_last_token):
    """Replaces each `symbol` from the left, with its operands, by the result text; scanning goes
    on after the result, so a chain of one operator runs left to right ("10-2-3" is 5)."""
    p = 0
    while p < len(tokens) - (0 if includes_last_token else 1):
        if tokens[p] != symbol:
            p += 1
            continue
        if shape == POSTFIX:
            if p == 0:
                raise FormulaFailure
            tokens[p - 1:p + 1] = [result_text(operation(read_operand(tokens[p - 1])))]
        elif shape == BINARY:
            if p == 0 or p + 1 >= len(tokens):
                raise FormulaFailure
            value = operation(read_operand(tokens[p - 1]), read_operand(tokens[p + 1]))
            tokens[p - 1:p + 2] = [result_text(value)]
        else:
            # "not" puts its result where it stood, so its left neighbour keeps its place.
            if p + 1 >= len(tokens):
                raise FormulaFailure
            tokens[p:p + 2] = [result_text(operation(0, read_operand(tokens[p + 1])))]
            p += 1


def evaluate_formula(formula):
    """The value text of a flat formula; tokens after the first that are left are ignored."""
    if len(formula) >= MAX_TEXT:
        raise FormulaFailure
    tokens = tokenise(formula)
    join_tokens(tokens)
    for symbol, shape, operation in ARITHMETIC_SWEEPS:
        sweep(tokens, symbol, shape, operation, includes_last_token=True)
    # These never look at the last token: "5<" gives "5", and "<" alone gives "<".
    for symbol, shape, operation in COMPARISON_AND_LOGICAL_SWEEPS:
        sweep(tokens, symbol, shape, operation, includes_last_token=False)
    if not tokens:
        raise FormulaFailure
    return tokens[0]


def eval_eq(state, formula):
    """EvalEQ: a failure shows the formula box and gives ERROR_VALUE; it never fails."""
    try:
        return evaluate_formula(formula)
    except FormulaFailure:
        state.show_error(ERRO_TITLE, FORMULA_ERROR_PREFIX + formula)
        return ERROR_VALUE


def depth_marker(depth):
    return '{%d}' % depth


def mark_groups(line):
    """Each "(" and ")" becomes the marker of its group's depth, the whole line is wrapped in the
    depth-0 marker. A surplus ")" gives markers of depth 0 and below."""
    marked = [depth_marker(0)]
    depth = highest = 0
    for c in line:
        if c == '(':
            depth += 1
            highest = max(highest, depth)
            marked.append(depth_marker(depth))
        elif c == ')':
            marked.append(depth_marker(depth))
            depth -= 1
        else:
            marked.append(c)
    marked.append(depth_marker(0))
    return ''.join(marked), highest


def resolve(state, line):
    """Resolve: groups from the deepest depth to 0, each evaluated by EvalEQ and its value put
    back as text. Markers of negative depth are never resolved and stay in the result."""
    require_short(line, 'the line')
    marked, highest = mark_groups(line)
    for depth in range(highest, -1, -1):
        marker = depth_marker(depth)
        first = marked.find(marker)
        while first >= 0:
            second = marked.find(marker, first + 1)
            if second < 0:
                raise RuntimeFailure("a '(' without its ')'")
            content = marked[first + len(marker):second]
            # Every copy of the group at this depth takes the value of the first, evaluated once.
            marked = marked.replace(marker + content + marker, eval_eq(state, content))
            first = marked.find(marker)
    return marked
