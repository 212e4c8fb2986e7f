"""The engine state the reference models share: variable and property stores, boxes, stop flag."""

from number_texts import leading_number

ERROR_STYLE = 16  # the error icon and only an OK button
TANDREL_ERROR_TITLE = 'Tandrel Error'
ERRO_TITLE = 'Erro'

TEXT_TYPE, NUMBER_TYPE, BOOLEAN_TYPE, NO_TYPE = 1, 2, 3, 99
TYPE_OF_LAST_CHARACTER = {'$': TEXT_TYPE, '%': NUMBER_TYPE, '@': BOOLEAN_TYPE}


def type_code(name):
    """Tipo: the type given by the last character of a name, NO_TYPE without a type character."""
    return TYPE_OF_LAST_CHARACTER.get(name[-1:], NO_TYPE)


class ModelState:
    """Values are texts; None stands for the empty value (a missing variable or property)."""

    def __init__(self):
        self.boxes = []
        self.stopped = False
        self.reset_stores()

    def reset_stores(self):
        # Each store starts with a placeholder entry of empty name and empty value.
        self.variables = {'': None}
        self.properties = {'': None}

    def start_run(self):
        """RunC of a script without statements: empty stores, the stop flag cleared."""
        self.reset_stores()
        self.stopped = False

    def copy(self):
        duplicate = ModelState()
        duplicate.variables = dict(self.variables)
        duplicate.properties = dict(self.properties)
        duplicate.boxes = list(self.boxes)
        duplicate.stopped = self.stopped
        return duplicate

    def show_error(self, title, text):
        self.boxes.append((title, text, ERROR_STYLE))

    def add_var(self, name, value):
        """Stores `value` unless its quotes contradict the type of `name` (a box then)."""
        starts_quoted, ends_quoted = value.startswith('"'), value.endswith('"')
        kind = type_code(name)
        # A text value needs a quote at one end at least; a number or boolean must not be
        # quoted at both ends.
        if (kind == TEXT_TYPE and not starts_quoted and not ends_quoted) or \
                (kind in (NUMBER_TYPE, BOOLEAN_TYPE) and starts_quoted and ends_quoted):
            self.show_error(TANDREL_ERROR_TITLE,
                            'Conversão implícita de tipos!\r\n' + name + ' << ' + value)
            return None
        if kind == BOOLEAN_TYPE:
            # Only whether the leading number is zero is kept: "-1" and "7x" are true, while
            # "0", letters and the word true itself read as 0 and are false.
            value = 'true' if leading_number(value, ignoring_blanks=True) != 0 else 'false'
        self.variables[name] = value
        return None

    def get_var(self, name):
        if name in self.variables:
            return self.variables[name]
        self.show_error(TANDREL_ERROR_TITLE, "Variável não encontrada: '" + name + "'")
        return None

    def set_prp(self, name, value):
        self.properties[name] = value

    def get_prp(self, name):
        if name in self.properties:
            return self.properties[name]
        self.show_error(TANDREL_ERROR_TITLE, "Propriedade não encontrada: '" + name + "'")
        return None
