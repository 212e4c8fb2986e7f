"""Reference model of library-call expansion (EvalFunc), with String.length as its one routine."""

import expression  # each imports the other: a routine evaluates its argument texts
import formula
import markers
from failure import require_short
from state import ERRO_TITLE, TANDREL_ERROR_TITLE

ARGUMENT_SEPARATOR = 'æ,Ø'
LIBRARIES_WITH_ROUTINES = ('String.', 'System.', 'Numeric.', 'Form.', 'Printer.')
LENGTH_CALL = 'String.length('


def library_prefix(call_text):
    """Up to and including the first "." (empty without one)."""
    dot = call_text.find('.')
    return call_text[:dot + 1] if dot >= 0 else ''


def argument_list(text):
    """get_args: the pieces between the outer characters of the trimmed text, trimmed; a text of
    two characters or fewer has no arguments."""
    trimmed = text.strip(' ')
    if len(trimmed) <= 2:
        return []
    return [piece.strip(' ') for piece in trimmed[1:-1].split(ARGUMENT_SEPARATOR)]


def utf16_length(text):
    return len(text.encode('utf-16-le')) // 2


def run_routine(state, call_text):
    if not call_text.startswith(LENGTH_CALL):
        state.show_error(ERRO_TITLE, 'Método não existente: ' + call_text)
        return formula.ERROR_VALUE
    arguments = argument_list(call_text[len(LENGTH_CALL) - 1:])
    if len(arguments) != 1:
        state.show_error(TANDREL_ERROR_TITLE, "Argumentos inválidos: '" + call_text + "'")
        return ''
    text = expression.format_eval(state, arguments[0])
    # The length of an empty text is the empty result, not 0.
    return str(utf16_length(text)) if text else ''


def eval_func(state, line):
    """EvalFunc: each marked call is replaced by its result. A prefix without routines
    ("Database.", "Application.", ...) runs nothing and takes the result of the latest routine
    that ran in this expansion, empty before any."""
    require_short(line, 'the line of library calls')
    latest = ''

    def run_call(call_text):
        nonlocal latest
        if library_prefix(call_text) in LIBRARIES_WITH_ROUTINES:
            latest = run_routine(state, call_text)
        return latest

    return markers.expand(line, markers.CALL_MARKER, run_call)
