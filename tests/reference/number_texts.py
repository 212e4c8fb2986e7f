"""Number texts as the engine reads and writes them, in the C locale."""

import math
import re

from failure import RuntimeFailure

SIGNIFICANT_DIGITS = 15
# Magnitudes from 1E+15 on and below 1E-5 are written in exponent form.
FIRST_EXPONENT_FORM_POWER = 15
LAST_PLAIN_NEGATIVE_POWER = -5

_LEADING_NUMBER = re.compile(r'[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?')
_WHOLE_NUMBER = re.compile(_LEADING_NUMBER.pattern)


def number_form(value):
    """The engine's number form: the shortest text of at most 15 significant digits, no leading
    zero before the point (".5", "-.25"), exponent form with a sign and at least two digits
    ("1E+20", "1.5E-07")."""
    if value == 0:
        return '0'
    sign = '-' if value < 0 else ''
    mantissa, exponent_text = f'{abs(value):.{SIGNIFICANT_DIGITS - 1}E}'.split('E')
    exponent = int(exponent_text)
    digits = mantissa.replace('.', '').rstrip('0')
    if exponent < LAST_PLAIN_NEGATIVE_POWER or exponent >= FIRST_EXPONENT_FORM_POWER:
        fraction = '.' + digits[1:] if len(digits) > 1 else ''
        return f'{sign}{digits[0]}{fraction}E{"-" if exponent < 0 else "+"}{abs(exponent):02d}'
    if exponent < 0:
        return sign + '.' + '0' * (-exponent - 1) + digits
    whole_digits = exponent + 1
    if len(digits) <= whole_digits:
        return sign + digits + '0' * (whole_digits - len(digits))
    return sign + digits[:whole_digits] + '.' + digits[whole_digits:]


def general_form(value):
    """The general form of the user's number format (C locale): the number form with a zero
    before a leading point ("0.5", "-0.5")."""
    text = number_form(value)
    if text.startswith('.'):
        return '0' + text
    if text.startswith('-.'):
        return '-0' + text[1:]
    return text


def fixed2_form(value):
    """Exactly two decimals; a negative value that rounds to zero loses its sign."""
    text = f'{value:.2f}'
    return '0.00' if text == '-0.00' else text


def leading_number(text, ignoring_blanks=False):
    """The longest number at the start of `text` (sign, digits with at most one point, an
    exponent), 0 when there is none; the point is the separator whatever the locale. With
    `ignoring_blanks`, spaces, tabs and line feeds anywhere in the text are removed first. A
    number too large for a double is infinite."""
    if ignoring_blanks:
        text = ''.join(c for c in text if c not in ' \t\n')
    match = _LEADING_NUMBER.match(text)
    return float(match.group(0)) if match else 0.0


def read_locale_number(text):
    """The whole text as a number of the user's format (C locale), blanks around it allowed.
    Anything else, or a number too large for a double, fails."""
    trimmed = text.strip(' \t\xa0')
    if not _WHOLE_NUMBER.fullmatch(trimmed):
        raise RuntimeFailure(f'not a number: {text!r}')
    value = float(trimmed)
    if math.isinf(value):
        raise RuntimeFailure(f'number out of range: {text!r}')
    return value


def read_truth_value(text):
    """A number is true when it is not 0; otherwise the words true and false in any case."""
    try:
        return read_locale_number(text) != 0
    except RuntimeFailure:
        pass
    word = text.strip(' ').lower()
    if word in ('true', 'false'):
        return word == 'true'
    raise RuntimeFailure(f'not a truth value: {text!r}')
