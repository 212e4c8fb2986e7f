"""Reference model of PreCompiler: the line pipeline, blocks, marking and literal-safe utilities."""

# Where the old rules cut, split or replaced inside string literals, the mended rules hold: the
# "//" and "<!--" cuts, the " then " split and the alias test look outside literals only (and
# the alias test and its kind only at the code before a "//" comment); "else", "endif" and
# "loop" are block keywords only as whole words at the start of the line before its spaces are
# removed; Replace3 replaces each whole-word occurrence where it stands. Further choices: tabs
# go before the spaces are trimmed; "<!--" at the very start of a line opens a block comment;
# an empty declaration element or a constant element without "=" refuses the line with the
# declaration-type message.

WORD_CHARACTERS = frozenset('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'
                            '1234567890_@%$')
IDENTIFIER_CHARACTERS = frozenset('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'
                                  '1234567890_.¢¤')
VARIABLE_CHARACTERS = frozenset('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'
                                '0123456789_$%@')
LIBRARY_PREFIXES = ['System.', 'String.', 'Printer.', 'Application.', 'Numeric.', 'Form.',
                    'Database.', 'Recordset.']
CRLF = '\r\n'

QUOTE_COUNT = 'Inconsistência na quantidade de aspas na linha: '
PARENTHESIS_COUNT = 'Inconsistência na quantidade de parênteses na linha: '
DECLARATION_TYPE = 'Tipo de de declaração de variável incorreto na linha: '
IF_CONDITION = 'A condição do if deve estar entre parênteses na linha: '
WHILE_CONDITION = 'A condição do while deve estar entre parênteses na linha: '
IF_BALANCE = "Inconsistência na quantidade de if's e endif's."
WHILE_BALANCE = "Inconsistência na quantidade de while's e loop's."
APPLICATION_TITLE = 'TandrelDLL'
PLAIN_STYLE = 0  # an OK button, no icon


# ---- The literal-safe utilities.

# A literal's place in the protected form. The literal form of the rule is "„†k†„", restored by
# searching for that text; the engine marks the placeholder's characters instead, so that a
# search never matches inside a placeholder and text that merely looks like one (a user's
# literal holding "„†1†„", or such a literal brought in by a constant or alias) is never
# restored over. Characters of the private use area give the same effect here: script text
# (Windows-1252) never holds them, and they hold no digit a search could match. The
# pipeline never passes a Start, so the placeholder's length does not matter.
def placeholder(k):
    return '\ue000' + chr(0xe100 + k) + '\ue001'


def protect(text):
    """The protected form and the literals' contents, by number from 1."""
    out, literals, i = [], [], 0
    while i < len(text):
        if text[i] != '"':
            out.append(text[i])
            i += 1
            continue
        end = text.find('"', i + 1)
        contents = text[i + 1:] if end < 0 else text[i + 1:end]
        literals.append(contents)
        out.append('"' + placeholder(len(literals)) + ('"' if end >= 0 else ''))
        i = len(text) if end < 0 else end + 1
    return ''.join(out), literals


def restore(text, literals):
    for k, contents in enumerate(literals, 1):
        text = text.replace(placeholder(k), contents)
    return text


def replace2(expression, find, replace_with):
    """Replace2 with Start 0 and Count 0, the only form the pipeline uses."""
    protected, literals = protect(expression)
    if find:
        protected = protected.replace(find, replace_with)
    return restore(protected, literals)


def is_word_character(c):
    return c in WORD_CHARACTERS


def replace3(expression, what, replace_with):
    if not what:
        return expression
    t, literals = protect(expression)
    s = 0  # 0-based here
    while s < len(t):
        p = t.find(what, s)
        if p < 0:
            break
        e = p + len(what)
        whole = ((p == 0 or not is_word_character(t[p - 1]))
                 and (e >= len(t) or not is_word_character(t[e])))
        if whole:
            t = t[:p] + replace_with + t[e:]
            s = p + len(replace_with)
        else:
            s = e
    return restore(t, literals)


def count_char(line, char):
    if char == '"':
        return line.count('"')
    count, i = 0, 0
    while i < len(line):
        if line[i] == '"':
            end = line.find('"', i + 1)
            i = len(line) if end < 0 else end + 1
            continue
        if line[i] == char:
            count += 1
        i += 1
    return count


def outside_literals(text):
    """For each position: whether it stands outside every string literal (quotes are inside)."""
    mask, inside = [], False
    for c in text:
        if c == '"':
            mask.append(False)
            inside = not inside
        else:
            mask.append(not inside)
    return mask


def find_outside(text, what, start=0):
    mask = outside_literals(text)
    at = text.find(what, start)
    while at >= 0 and not mask[at]:
        at = text.find(what, at + 1)
    return at


def valid_var(name):
    return (name != '' and name[0] not in '0123456789$%@'
            and all(c in VARIABLE_CHARACTERS for c in name))


# ---- Call and property marking.

def call_end(s, opening):
    depth, mask = 0, outside_literals(s)
    for i in range(opening, len(s)):
        if not mask[i]:
            continue
        if s[i] == '(':
            depth += 1
        elif s[i] == ')':
            depth -= 1
            if depth == 0:
                return i
    return len(s) - 1


def mark(s, counters):
    for prefix in LIBRARY_PREFIXES:
        start = 0
        while True:
            p = find_outside(s, prefix, start)
            if p < 0:
                break
            counters[0] += 1
            counters[1] += 1
            k = p + len(prefix)
            name_end = k
            while name_end < len(s) and s[name_end] in IDENTIFIER_CHARACTERS:
                name_end += 1
            if name_end < len(s) and s[name_end] == '(':
                end = call_end(s, name_end)
                s = s[:p] + '«' + s[p:end + 1] + '»' + s[end + 1:]
            else:
                s = s[:p] + '¶' + s[p:name_end] + 'µ' + s[name_end:]
            start = p + 2  # just inside the prefix that the bracket moved on
    out, inside = [], False
    for c in s:
        if c == '"':
            inside = not inside
        if inside or c not in '«»¶µ':
            out.append(c)
        elif c == '«':
            out.append(f'ƒ{counters[0]}£')
            counters[0] -= 1
        elif c == '»':
            counters[0] += 1
            out.append(f'ƒ{counters[0]}£')
        elif c == '¶':
            out.append(f'®{counters[1]}©')
            counters[1] -= 1
        else:
            counters[1] += 1
            out.append(f'®{counters[1]}©')
    return ''.join(out)


# ---- The pipeline.

class Refusal(Exception):
    pass


def begins_with_word(s, word):
    return s.startswith(word) and (len(s) == len(word) or not is_word_character(s[len(word)]))


class Compilation:
    def __init__(self, lines):
        self.lines = lines
        self.index = 0
        self.counter = 0
        self.names = []
        self.constants = []
        self.form_aliases = 0
        self.if_depth = 0
        self.while_depth = 0
        self.counters = [0, 0]
        self.written = []

    def refuse(self, message):
        raise Refusal(message + str(self.counter))

    def run(self):
        while self.index < len(self.lines):
            self.line(self.lines[self.index])
            self.index += 1

    def declaration(self, s):
        result = ''
        for part in s[len('declare'):].strip(' ').split(','):
            element = part.strip(' ')
            base = element[:-1]
            self.names.append((base, element))
            kind = element[-1:]
            if kind == '$':
                result = base + '="";' + result
            elif kind == '%':
                result = base + '=0;' + result
            elif kind == '@':
                result = base + '=false;' + result
            else:
                self.refuse(DECLARATION_TYPE)
        return result

    def constant(self, s):
        for part in s[len('constant'):].strip(' ').split(','):
            element = part.strip(' ')
            if '=' not in element:
                self.refuse(DECLARATION_TYPE)
            name, value = element.split('=', 1)
            self.constants.append((name, value))
        return ''

    @staticmethod
    def code_of(s):
        comment = find_outside(s, '//')
        return s if comment < 0 else s[:comment]

    def alias(self, s):
        code = self.code_of(s)
        at = find_outside(code, ' >> ')
        item, kind = code[:at].strip(' '), code[at + 4:].strip(' ')
        if kind == 'Form':
            self.form_aliases += 1
            kind = f'Form.¢{self.form_aliases}¤'
        self.names.append((item, kind))
        return ''

    def block_comment(self, s):
        at = find_outside(s, '<!--')
        if at < 0:
            return s
        while self.index + 1 < len(self.lines):
            self.index += 1
            if '-->' in self.lines[self.index]:
                break
        return s[:at]

    def line(self, line):
        self.counter += 1
        if line.strip(' ') == '':
            return
        s = line.replace('\t', '').strip(' ')
        for word, keyword in [('fimse', 'endif'), ('senão', 'else'), ('enquanto', 'while'),
                              ('se', 'if')]:
            s = replace3(s, word, keyword)
        if count_char(s, '"') % 2:
            self.refuse(QUOTE_COUNT)
        if count_char(s, '(') != count_char(s, ')'):
            self.refuse(PARENTHESIS_COUNT)
        begins_if, begins_while = s.startswith('if '), s.startswith('while ')
        if s.startswith('declare '):
            s = self.declaration(s)
        if s.startswith('constant '):
            s = self.constant(s)
        if find_outside(self.code_of(s), ' >> ') >= 0:
            s = self.alias(s)
        s = self.block_comment(s)
        comment = find_outside(s, '//')
        if comment >= 0:
            s = s[:comment]
        if s == '':
            return
        for name, replacement in self.names:
            s = replace3(s, name, replacement)
        for name, value in self.constants:
            s = replace3(s, name, value)
        then_split = False
        at = find_outside(s, ' then ')
        if at >= 0:
            s = s[:at] + CRLF + s[at + 6:] + CRLF + f'endif‹{self.if_depth + 1}›'
            then_split = True
        for find, replace_with in [('==', '[igual]'), ('!=', '[diferente]'),
                                   ('>=', '[maiorigual]'), ('<=', '[menorigual]'),
                                   (':=', ' << '), ('=', ' << '), ('[igual]', '=='),
                                   ('[diferente]', '!='), ('[maiorigual]', '>='),
                                   ('[menorigual]', '<='), (';', CRLF)]:
            s = replace2(s, find, replace_with)
        for word in ['and', 'or', 'not', 'xor']:
            s = replace3(s, word, f'.{word}.')
        begins_else, begins_endif, begins_loop = (begins_with_word(s, w)
                                                  for w in ('else', 'endif', 'loop'))
        for find, replace_with in [(' ', ''), ('.and.', ' and '), ('.or.', ' or '),
                                   ('.not.', ' not '), ('.xor.', ' xor '), ('<<', ' << '),
                                   ('&', ' & '), (',', ' æ,Ø ')]:
            s = replace2(s, find, replace_with)
        for step, plain in [('++', '+1'), ('--', '-1')]:
            at = s.find(step)
            if at >= 0 and not valid_var(s[:at]):
                s = replace2(s, step, plain)
        if begins_if and not s.startswith('if('):
            self.refuse(IF_CONDITION)
        if begins_while and not s.startswith('while('):
            self.refuse(WHILE_CONDITION)
        s = replace3(s, 'while', 'while ')
        s = replace3(s, 'if', 'if ')
        if s.startswith('if '):
            self.if_depth += 1
            s = f'if‹{self.if_depth}›' + s[2:]
        elif begins_else and s.startswith('else'):
            s = f'else‹{self.if_depth}›'
        elif begins_endif and s.startswith('endif'):
            s = f'endif‹{self.if_depth}›'
            self.if_depth -= 1
        if then_split:
            self.if_depth -= 1
        if s.startswith('while '):
            self.while_depth += 1
            s = f'while‹{self.while_depth}›' + s[5:]
        elif begins_loop and s.startswith('loop'):
            s = f'loop‹{self.while_depth}›'
            self.while_depth -= 1
        s = mark(s, self.counters)
        if s.strip(' ') != '':
            self.written.append(s + CRLF)


def joined_lines(source_lines):
    """The joined script of a source without include lines: an empty line first, then each
    line without its tabs and its leading and trailing spaces."""
    return [''] + [line.replace('\t', '').strip(' ') for line in source_lines]


def precompile(source_text):
    """The result, the compiled text and the boxes of PreCompiler on a source text (lines
    separated by CR LF)."""
    compilation = Compilation(joined_lines(source_text.split(CRLF)))
    boxes = []
    try:
        compilation.run()
        if compilation.if_depth != 0:
            raise Refusal(IF_BALANCE)
        if compilation.while_depth != 0:
            raise Refusal(WHILE_BALANCE)
        result = True
    except Refusal as refusal:
        boxes.append((APPLICATION_TITLE, str(refusal), PLAIN_STYLE))
        result = False
    return result, ''.join(compilation.written), boxes
