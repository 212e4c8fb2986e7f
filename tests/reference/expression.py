"""Reference model of the expression front end: Eval2 and FormatEval."""

import call_expansion
import formula
import properties
from failure import RuntimeFailure, require_short
from state import NO_TYPE, type_code

QUOTE = '"'
JOIN = '&'
WORD_ENDS = '$%@ '

# Replaced in this order in every stretch outside literals, exactly and everywhere, also inside
# longer words: a decimal comma reads as a point (thousands separators stay), and "5--3" is
# the formula "5-13".
STRETCH_REPLACEMENTS = [(',', '.'), ('++', '+1'), ('--', '-1'), ('true', '-1'), ('false', '0')]


def literal_end(text, start):
    """The end of the literal opened at `start`: after the next quote, or the end of the text
    when the literal is not closed."""
    close = text.find(QUOTE, start + 1)
    return len(text) if close < 0 else close + 1


def is_word_start(c):
    return 'A' <= c <= 'Z' or 'a' <= c <= 'z' or c == '_'


def starts_piece(c):
    """What ends a run of other characters: a literal, "&" or a word."""
    return c in (QUOTE, JOIN) or is_word_start(c)


def word_end(text, start):
    """A word runs up to and including the first type character or space, whatever stands
    between: in "x%+1" the word is x%, in "ab+c$" it is all of ab+c$."""
    end = start
    while end < len(text) and text[end] not in WORD_ENDS:
        end += 1
    return min(end + 1, len(text))


def substitute_variables(state, text):
    """Literals and "&" stay; a word with a type character is replaced by the variable's value,
    other words stand trimmed between two spaces; other runs are trimmed of spaces."""
    working = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == QUOTE:
            end = literal_end(text, i)
            working.append(text[i:end])
        elif c == JOIN:
            end = i + 1
            working.append(JOIN)
        elif is_word_start(c):
            end = word_end(text, i)
            word = text[i:end]
            if type_code(word) == NO_TYPE:
                working.append(' ' + word.strip(' ') + ' ')
            else:
                working.append(state.get_var(word) or '')
        else:
            end = i + 1
            while end < len(text) and not starts_piece(text[end]):
                end += 1
            working.append(text[i:end].strip(' '))
        i = end
    return ''.join(working)


def stretch_formula(stretch):
    for old, new in STRETCH_REPLACEMENTS:
        stretch = stretch.replace(old, new)
    return stretch.strip(' ')


def evaluate_pieces(state, working):
    """Literals, "&" and the value of every non-blank stretch between them, in order."""
    pieces = []
    i = 0
    while i < len(working):
        if working[i] == QUOTE:
            end = literal_end(working, i)
            pieces.append(working[i:end])
        elif working[i] == JOIN:
            end = i + 1
            pieces.append(JOIN)
        else:
            end = i
            while end < len(working) and working[end] not in (QUOTE, JOIN):
                end += 1
            flat = stretch_formula(working[i:end])
            if flat:
                pieces.append(formula.resolve(state, flat))
        i = end
    return pieces


def join_pieces(pieces):
    """Pieces side by side are put together as they are ('"a""b"'); "&" makes one literal of the
    result so far and the piece after it ('5 & 5' gives '"55"')."""
    result = ''
    i = 0
    while i < len(pieces):
        if pieces[i] != JOIN:
            result += pieces[i]
            i += 1
            continue
        if i + 1 == len(pieces):
            raise RuntimeFailure('"&" at the end of the expression')
        right = pieces[i + 1]
        result = result[:-1] if result.endswith(QUOTE) else QUOTE + result
        result += right[1:] if right.startswith(QUOTE) else right + QUOTE
        i += 2
    return result


def eval2(state, expr):
    """Eval2: library calls, then property references, then variables, then the stretches."""
    expanded = properties.eval_prop(state, call_expansion.eval_func(state, expr))
    require_short(expanded, 'the expanded expression')
    working = require_short(substitute_variables(state, expanded), 'the working text')
    return join_pieces(evaluate_pieces(state, working))


def format_eval(state, expr):
    """FormatEval: Eval2 without the outermost pair of quotes; a lone quote has no text between
    its quotes and fails."""
    result = eval2(state, expr)
    if not (result.startswith(QUOTE) and result.endswith(QUOTE)):
        return result
    if len(result) == 1:
        raise RuntimeFailure('the result is a lone double quote')
    return result[1:-1]
