"""The Tandrel scripting language engine, driven through its C interface (libtandrel-c.so.0).

    with tandrel.Engine(message_box=lambda text, title, style: 1) as engine:
        engine.add_var("n%", "6")
        engine.eval2("n% * 7")                     # 42
        engine.eval_source("Numeric.sqr(16)")      # 4
        engine.run_source('System.messagebox("Hello")')

Every public method of the engine is here under a Python name with English parameters
(`eval2(expression)`, `run_c(file)`, `split_file(file, lines)`) and under its interface name
(`Eval2`, `RunC`, `SplitFile`). The interface's methods take compiled lines and expressions;
`compile_line`, `eval_source` and `run_source` take source text and precompile it first.

Texts are `str`; a value is None (empty), a `str` or a number; booleans are `bool`. A list
given by reference is changed in place, and methods whose only result is such a list also
return it. A run-time failure raises `Failure` with its description; using the engine wrongly
(after `close`, or from inside one of its own callbacks) raises `Misuse`. Both are `Error`s.

Threads: an engine may be used from any thread; its calls take turns (a call waits while
another thread's call on the same engine runs). Run, RunC and Exec run on a thread of the
module's own with the stack scripts need, whatever stack the calling thread has, and their
platform callbacks are called on that thread while the calling thread waits. interrupt() and
close() may be called from anywhere, callbacks included.

The library is the file named by the environment variable TANDREL_LIBRARY, else
libtandrel-c.so.0 as the system's loader finds it.
"""
from __future__ import annotations

import ctypes
import math
import os
import shutil
import tempfile
import threading
from typing import Callable, List, Optional, Union

__all__ = ["Engine", "Error", "Failure", "Misuse", "Value"]
__version__ = "0.0.1"

#: What an engine method gives for a value: None (the empty value), a text or a number.
Value = Union[None, str, int, float]


class Error(Exception):
    """Any error the engine reports."""


class Failure(Error):
    """A run-time failure of the engine: it ended the call; what it changed stays changed.
    `description` is the engine's description of it (also the exception's text)."""

    def __init__(self, description: str):
        super().__init__(description)
        self.description = description


class Misuse(Error, RuntimeError):
    """The engine was used in a way it refuses: after `close`, or from inside one of its own
    callbacks while a call is under way."""


_OK, _FAILURE, _MISUSE = 0, 1, 2
_VALUE_EMPTY, _VALUE_TEXT, _VALUE_NUMBER = 0, 1, 2


class _Value(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int), ("text", ctypes.c_char_p), ("number", ctypes.c_double)]


class _List(ctypes.Structure):
    _fields_ = [("items", ctypes.POINTER(ctypes.c_char_p)), ("count", ctypes.c_size_t)]


class _NumberFormat(ctypes.Structure):
    _fields_ = [("decimal_separator", ctypes.c_uint16),
                ("thousands_separator", ctypes.c_uint16),
                ("leading_zero", ctypes.c_int16)]


_Reply = ctypes.c_void_p
_user = ctypes.c_void_p
_text = ctypes.c_char_p
_int = ctypes.c_int

# The platform callbacks in the order of the C struct, with the C type of each. Those that end
# in a reply answer a text: the Python callable returns a str.
_CALLBACKS = [
    ("message_box", ctypes.CFUNCTYPE(_int, _user, _text, _text, _int)),
    ("input_box", ctypes.CFUNCTYPE(None, _user, _text, _text, _Reply)),
    ("create_window", ctypes.CFUNCTYPE(None, _user, _int)),
    ("show_window", ctypes.CFUNCTYPE(None, _user, _int)),
    ("hide_window", ctypes.CFUNCTYPE(None, _user, _int)),
    ("set_caption", ctypes.CFUNCTYPE(None, _user, _int, _text)),
    ("set_width", ctypes.CFUNCTYPE(None, _user, _int, ctypes.c_double)),
    ("set_height", ctypes.CFUNCTYPE(None, _user, _int, ctypes.c_double)),
    ("print_line", ctypes.CFUNCTYPE(None, _user, _int, _text)),
    ("add_text_box", ctypes.CFUNCTYPE(None, _user, _int, _text, _int, _int)),
    ("setting", ctypes.CFUNCTYPE(None, _user, _text, _text, _text, _text, _Reply)),
    ("current_date", ctypes.CFUNCTYPE(None, _user, _Reply)),
    ("current_time", ctypes.CFUNCTYPE(None, _user, _Reply)),
    ("number_format", ctypes.CFUNCTYPE(None, _user, ctypes.POINTER(_NumberFormat))),
    ("application_dir", ctypes.CFUNCTYPE(None, _user, _Reply)),
    ("executable_path", ctypes.CFUNCTYPE(None, _user, _Reply)),
    ("user_data_dir", ctypes.CFUNCTYPE(None, _user, _Reply)),
]


class _Platform(ctypes.Structure):
    _fields_ = [("user", ctypes.c_void_p)] + _CALLBACKS

# The public methods in interface order: interface name, Python name, parameters as (name,
# kind, default), result kind. Kinds: "text"; "int" (16-bit); "bool"; "list", a list by
# reference; "text_ref", a text by reference, which the engine reads (Python texts cannot be
# changed in place). A parameter with a default may be left out.
_METHODS = [
    ("add_var", "add_var", [("nome", "text"), ("valor", "text")], None),
    ("get_var", "get_var", [("nome", "text")], "value"),
    ("set_prp", "set_prp", [("nome", "text"), ("valor", "text")], None),
    ("get_prp", "get_prp", [("nome", "text")], "value"),
    ("Run", "run", [("file", "text")], None),
    ("RunC", "run_c", [("file", "text")], None),
    ("Exec", "exec", [("collinha", "list"), ("inIDE", "bool", False)], None),
    ("Eval2", "eval2", [("expr", "text")], "value"),
    ("FormatEval", "format_eval", [("expr", "text")], "text"),
    ("EvalFunc", "eval_func", [("linha", "text")], "value"),
    ("Resolve", "resolve", [("linha", "text_ref")], "value"),
    ("EvalEQ", "eval_eq", [("expr", "text")], "value"),
    ("Execute_System", "execute_system", [("funcaow", "text")], "value"),
    ("Execute_Numeric", "execute_numeric", [("funcaow", "text")], "value"),
    ("Execute_String", "execute_string", [("funcaow", "text")], "value"),
    ("Execute_Form", "execute_form", [("funcaow", "text"), ("instance", "int")], "value"),
    ("Execute_Printer", "execute_printer", [("funcaow", "text")], "value"),
    ("EvalProp", "eval_prop", [("linha", "text")], "value"),
    ("GetDir", "get_dir", [], "value"),
    ("Tipo", "tipo", [("nome", "text")], "int"),
    ("validVar", "valid_var", [("name", "text")], "bool"),
    ("SplitFile", "split_file", [("file", "text"), ("matriz", "list", None)], None),
    ("showError", "show_error", [("n", "int"), ("linha", "int")], None),
    ("get_args", "get_args", [("linha", "text"), ("cArgs", "list", None)], "int"),
    ("InStr2", "in_str2", [("String1", "text"), ("String2", "text")], "bool"),
    ("PreCompiler", "pre_compiler", [("arq_origem", "text"), ("arq_destino", "text")], "bool"),
    ("Replace2", "replace2", [("expression", "text"), ("Find", "text"), ("ReplaceWith", "text"),
                              ("Start", "int", 0), ("Count", "int", 0)], "text"),
    ("Replace3", "replace3", [("expression", "text"), ("what", "text"),
                              ("ReplaceWith", "text")], "value"),
    ("CountChar", "count_char", [("linha", "text_ref"), ("char", "text_ref")], "value"),
    ("Join", "join", [("arq_origem", "text"), ("arq_destino", "text")], None),
    ("AAdd", "a_add", [("elemento", "text"), ("matriz", "list", None)], None),
    ("AClear", "a_clear", [("matriz", "list", None)], None),
    ("DelCollection", "del_collection", [("col", "list", None)], None),
    ("GetVersion", "get_version", [], "text"),
]

_SIGNATURES = {interface_name: (params, result) for interface_name, _, params, result in _METHODS}

_ARGUMENT_TYPES = {"text": ctypes.c_char_p, "int": ctypes.c_int16, "bool": ctypes.c_int16,
                   "list": ctypes.POINTER(_List), "text_ref": ctypes.POINTER(ctypes.c_char_p)}
_RESULT_TYPES = {"value": _Value, "text": ctypes.c_char_p, "int": ctypes.c_int16,
                 "bool": ctypes.c_int16}

_library = None

# The stack a script needs at the deepest nesting the engine allows (TANDREL_SCRIPT_STACK_BYTES
# of the C interface); the methods that run scripts get a thread with that much.
_SCRIPT_STACK_BYTES = 64 * 1024 * 1024
_SCRIPT_METHODS = frozenset({"Run", "RunC", "Exec"})
# threading.stack_size() is the size of every thread made after it, so it is set and put back
# under this lock around the making of a script thread.
_stack_size_lock = threading.Lock()
# What a call gives in place of its results when a callback closed the engine meanwhile.
_CLOSED = object()


def _on_script_thread(function):
    """Starts function() on a new thread with a script's stack: the thread, and the list that
    receives the function's result."""
    outcome = []

    def body():
        outcome.append(function())

    with _stack_size_lock:
        previous = threading.stack_size(_SCRIPT_STACK_BYTES)
        try:
            thread = threading.Thread(target=body, name="tandrel script", daemon=True)
            thread.start()
        finally:
            threading.stack_size(previous)
    return thread, outcome


def _lib():
    """The C library, loaded and described on first use."""
    global _library
    if _library is None:
        lib = ctypes.CDLL(os.environ.get("TANDREL_LIBRARY") or "libtandrel-c.so.0")
        lib.tandrel_create.argtypes = [ctypes.POINTER(_Platform), ctypes.c_char_p,
                                       ctypes.POINTER(ctypes.c_void_p)]
        lib.tandrel_destroy.argtypes = [ctypes.c_void_p]
        lib.tandrel_destroy.restype = None
        lib.tandrel_failure.argtypes = [ctypes.c_void_p]
        lib.tandrel_failure.restype = ctypes.c_char_p
        lib.tandrel_reply_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        lib.tandrel_reply_text.restype = None
        lib.tandrel_interrupt.argtypes = [ctypes.c_void_p]
        lib.tandrel_interrupt.restype = ctypes.c_int16
        lib.tandrel_set_limits.argtypes = [ctypes.c_void_p, ctypes.c_uint64, ctypes.c_uint64]
        lib.tandrel_set_limits.restype = ctypes.c_int
        lib.tandrel_set_intermediate_dir.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        lib.tandrel_set_intermediate_dir.restype = ctypes.c_int
        lib.tandrel_set_database_libraries.argtypes = [ctypes.c_void_p, ctypes.c_int16,
                                                       ctypes.c_char_p]
        lib.tandrel_set_database_libraries.restype = ctypes.c_int
        for interface_name, _, params, result in _METHODS:
            function = getattr(lib, "tandrel_" + interface_name)
            function.argtypes = ([ctypes.c_void_p] + [_ARGUMENT_TYPES[p[1]] for p in params]
                                 + ([ctypes.POINTER(_RESULT_TYPES[result])] if result else []))
            function.restype = ctypes.c_int
        _library = lib
    return _library


def _encode(text):
    if not isinstance(text, str):
        raise TypeError("a text must be a str, not %s" % type(text).__name__)
    return text.encode("utf-8", "surrogatepass")


def _decode(data):
    return data.decode("utf-8", "replace") if data is not None else ""


def _int16(number, name):
    if isinstance(number, bool):
        return -1 if number else 0
    if not isinstance(number, int) or not -32768 <= number <= 32767:
        raise ValueError("%s must be a 16-bit integer" % name)
    return number


def _value(value):
    if value.kind == _VALUE_EMPTY:
        return None
    if value.kind == _VALUE_NUMBER:
        return int(value.number) if value.number.is_integer() else value.number
    return _decode(value.text)


def _python_value(result):
    """An expression's result text as Python reads it: a text literal without its quotes, a
    number as an int or a float, anything else as it stands."""
    text = "" if result is None else str(result)
    if len(text) >= 2 and text[0] == text[-1] == '"':
        return text[1:-1]
    try:
        number = float(text)
    except ValueError:
        return text
    return int(number) if number.is_integer() and "." not in text else number


def _reply_answer(function):
    """A reply callback: the Python function's str goes into the reply."""
    def answer(reply, *args):
        _lib().tandrel_reply_text(reply, _encode(function(*[_decode(a) for a in args])))
    return answer


class Engine:
    """One engine (the MainT object) on a platform of Python callables.

    Keyword arguments name the platform callbacks; each one left out is served by the headless
    backend (boxes logged as JSON lines to TANDREL_UI_LOG or standard error, answered from
    TANDREL_UI_ANSWERS):

        message_box(text, title, style) -> button code (1 OK ... 7 No)
        input_box(prompt, title) -> the typed text
        create_window(window), show_window(window), hide_window(window),
        set_caption(window, caption), set_width(window, twips), set_height(window, twips),
        print_line(window, line), add_text_box(window, name, left, top)
            (windows go to these when create_window is given)
        setting(application, section, key, fallback) -> str
        current_date() -> str, current_time() -> str
        number_format() -> (decimal separator, thousands separator or "", leading zero)
        application_dir() -> str, executable_path() -> str, user_data_dir() -> str

    `application_dir` replaces the platform's application directory. `intermediate_dir` is the
    existing folder the precompiler writes the joined script swap.wccj into; left out, each
    engine has a private temporary folder of its own, removed when it is closed, so that an
    engine never writes into the folder of the Python program that holds it. An exception
    raised by a callback ends the engine call that was under way by being raised again when it
    returns.
    """

    def __init__(self, application_dir: Optional[str] = None,
                 intermediate_dir: Optional[str] = None, **callbacks: Callable):
        unknown = set(callbacks) - {name for name, _ in _CALLBACKS}
        if unknown:
            raise TypeError("unknown platform callbacks: " + ", ".join(sorted(unknown)))
        self._handle = None
        # Calls take turns; the handle changes only under _handle_lock, which interrupt() and
        # close() take on their own; _caller is the thread inside the C call under way.
        self._turns = threading.Lock()
        self._handle_lock = threading.Lock()
        self._caller = None
        self._own_folder = None
        self._callback_errors = []
        self._platform = _Platform()
        self._c_callbacks = []
        for name, prototype in _CALLBACKS:
            if callbacks.get(name) is not None:
                c_callback = prototype(self._guarded(name, callbacks[name]))
                self._c_callbacks.append(c_callback)
                setattr(self._platform, name, c_callback)
        handle = ctypes.c_void_p()
        directory = None if application_dir is None else _encode(os.fspath(application_dir))
        if _lib().tandrel_create(ctypes.byref(self._platform), directory,
                                 ctypes.byref(handle)) != _OK:
            raise Failure(_decode(_lib().tandrel_failure(None)))
        self._handle = handle.value
        if intermediate_dir is None:
            self._own_folder = intermediate_dir = tempfile.mkdtemp(prefix="tandrel-")
        if _lib().tandrel_set_intermediate_dir(self._handle,
                                               _encode(os.fspath(intermediate_dir))) != _OK:
            message = _decode(_lib().tandrel_failure(self._handle))
            self.close()
            raise Misuse(message)

    def _guarded(self, name, function):
        """The C callback of a Python callable: texts decoded, answers encoded, and any
        exception kept for the engine call under way."""
        def number_format(format_pointer):
            decimal, thousands, leading_zero = function()
            format_pointer.contents.decimal_separator = ord(decimal)
            format_pointer.contents.thousands_separator = ord(thousands) if thousands else 0
            format_pointer.contents.leading_zero = -1 if leading_zero else 0

        def plain(*args):
            return function(*[_decode(a) if isinstance(a, bytes) else a for a in args])

        if name == "number_format":
            body = number_format
        elif name in ("input_box", "setting", "current_date", "current_time",
                      "application_dir", "executable_path", "user_data_dir"):
            answer = _reply_answer(function)
            body = lambda *args: answer(args[-1], *args[:-1])  # noqa: E731
        else:
            body = plain

        def callback(user, *args):
            try:
                result = body(*args)
                return int(result) if name == "message_box" else None
            except BaseException as error:  # raised again when the engine call returns
                self._callback_errors.append(error)
                return 1 if name == "message_box" else None
        return callback

    def close(self):
        """Releases the engine; later calls raise Misuse. Leaving a `with` block closes it.
        From another thread it first interrupts a run under way and waits for the call to
        end; from a callback of the engine's own call, the call under way ends (a run is
        interrupted) and raises Misuse."""
        if self._caller != threading.get_ident():
            self.interrupt()
            with self._turns:
                self._release()
        else:
            self._release()  # the C interface releases it when the call under way returns

    def _release(self):
        with self._handle_lock:
            handle, self._handle = self._handle, None
        if handle is not None:
            _lib().tandrel_destroy(handle)
        """Releases the engine; later calls raise Misuse. Leaving a `with` block closes it."""
        if self._handle is not None:
            _lib().tandrel_destroy(self._handle)
            self._handle = None
        if self._own_folder is not None:
            shutil.rmtree(self._own_folder, ignore_errors=True)
            self._own_folder = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        if getattr(self, "_handle", None) is not None:
            self.close()

    def interrupt(self):
        """Host control: ends the run under way (Run, RunC or Exec) with the Failure
        "interrupted" within milliseconds. Safe from another thread and from a callback;
        True when a run was under way, else False (and nothing is done)."""
        with self._handle_lock:
            if self._handle is None:
                return False
            return _lib().tandrel_interrupt(self._handle) != 0

    def set_limits(self, max_steps=None, timeout=None):
        """Host control: bounds every later run by `max_steps` executed lines and `timeout`
        seconds of wall time (None: no bound); a run that passes one raises Failure."""
        steps = 0 if max_steps is None else max(int(max_steps), 1)
        milliseconds = 0 if timeout is None else max(math.ceil(timeout * 1000), 1)
        status, failure, _ = self._invoke(_lib().tandrel_set_limits, (steps, milliseconds),
                                          False)
        if status != _OK:
            raise Misuse(failure)

    def set_database_libraries(self, enabled=True, plugin_dir=None):
        """Host control: gives the engine the drivers of the Database and Recordset libraries,
        SQLite and PostgreSQL, each loaded from its plugin (tandrel-sqlite.so,
        tandrel-postgresql.so) in the absolute folder `plugin_dir` (None: the installed tool's
        library folder) when a script first opens a database of its kind. `enabled` turns the
        libraries on; False leaves them off unless the user's setting Database=on in section
        [Libraries], asked through the setting callback, turns them on."""
        folder = None if plugin_dir is None else _encode(os.fspath(plugin_dir))
        status, failure, _ = self._invoke(_lib().tandrel_set_database_libraries,
                                          (-1 if enabled else 0, folder), False)
        if status != _OK:
            raise Misuse(failure)

    def _invoke(self, function, c_args, on_script_thread, collect=lambda: None):
        """function(handle, *c_args) as one call of this engine: in turn with the other
        threads' calls, on a script thread when asked. Gives the status, the failure's
        description unless it is _OK (read on the thread that made the call, whose own it
        is), and what collect() reads of the results after a success, in the same turn
        (_CLOSED when a callback closed the engine meanwhile)."""
        def call():
            self._caller = threading.get_ident()
            try:
                status = function(self._handle, *c_args)
                return status, None if status == _OK else _decode(
                    _lib().tandrel_failure(self._handle))
            finally:
                self._caller = None

        def collected(status, failure):
            if self._handle is None:
                return status, failure, _CLOSED
            return status, failure, collect() if status == _OK else None

        if self._caller == threading.get_ident():
            # A callback of this engine's own call: the C interface refuses it as misuse.
            return collected(*call())
        with self._turns:
            if self._handle is None:
                raise Misuse("the engine has been closed")
            if not on_script_thread:
                return collected(*call())
            thread, outcome = _on_script_thread(call)
            try:
                thread.join()
            except BaseException:
                # Ctrl-C (KeyboardInterrupt) while the script runs: it is interrupted, and the
                # engine is free again before the exception goes on.
                self.interrupt()
                thread.join()
                raise
            return collected(*outcome[0])

    # The helpers that take source text.

    def compile_line(self, source: str) -> List[str]:
        """Precompiles `source`, one or more source lines separated by LF or CR LF, as a script
        of its own, and gives the compiled lines, ready for `exec` (or, for an expression after
        " << ", for `eval2`). Marker and block numbers start at 1 on every call, so compile a
        block (if ... endif) in one call. When the precompiler refuses the source, its box is
        shown and Failure is raised."""
        lines = source.replace("\r\n", "\n").split("\n")
        with tempfile.TemporaryDirectory(prefix="tandrel-compile-") as folder:
            source_file = os.path.join(folder, "line.wccj")
            compiled_file = os.path.join(folder, "line.wj")
            try:
                data = "".join(line + "\r\n" for line in lines).encode("cp1252")
            except UnicodeEncodeError as error:
                raise ValueError("a script holds only Windows-1252 characters: %s" % error)
            with open(source_file, "wb") as f:
                f.write(data)
            if not self.pre_compiler(source_file, compiled_file):
                raise Failure("the precompiler refused the source")
            return self.split_file(compiled_file)

    def eval_source(self, expression: str) -> Union[str, int, float]:
        """Evaluates a source expression, as a script writes it after "=", and gives its
        result as Python reads it: a text without its double quotes, a number as an int or a
        float (true is -1, false 0). `eval_source('Numeric.sqr(16)')` gives 4,
        `eval_source('"a" & "b"')` gives 'ab'."""
        if "\n" in expression or "\r" in expression:
            raise ValueError("an expression is one line")
        compiled = self.compile_line("expression = " + expression)
        head = "expression << "
        if len(compiled) != 1 or not compiled[0].startswith(head):
            raise ValueError("not an expression: " + expression)
        return _python_value(self.eval2(compiled[0][len(head):]))

    def run_source(self, source: str) -> None:
        """Precompiles the source lines (as `compile_line` does) and runs them with `exec`,
        with the variables as they are: set some with `add_var` first, read them after with
        `get_var`."""
        self.exec(self.compile_line(source))

    # The interface methods, in interface order.

    def add_var(self, name: str, value: str) -> None:
        """Stores `value` (a text value with its double quotes) in the variable `name`; the
        name's last character ($ text, % number, @ boolean) decides the type check."""
        return self._call("add_var", name, value)

    def get_var(self, name: str) -> Value:
        """The variable's stored text (a text keeps its double quotes); None after the
        "Variável não encontrada: " box when there is none."""
        return self._call("get_var", name)

    def set_prp(self, name: str, value: str) -> None:
        """Stores a property; a window's Form.caption, .width or .height also changes it."""
        return self._call("set_prp", name, value)

    def get_prp(self, name: str) -> Value:
        """The stored property; None after the "Propriedade não encontrada: " box."""
        return self._call("get_prp", name)

    def run(self, file: str) -> None:
        """Precompiles the source script `file` (.wccj) beside itself, empties the variables
        and properties, and runs it."""
        return self._call("Run", file)

    def run_c(self, file: str) -> None:
        """Empties the variables and properties and runs the compiled script `file`."""
        return self._call("RunC", file)

    def exec(self, lines: List[str], in_ide: bool = False) -> List[str]:
        """Runs compiled lines with the variables as they are, and gives the list; `in_ide`
        changes nothing."""
        return self._call("Exec", lines, in_ide)

    def eval2(self, expression: str) -> Value:
        """Evaluates a compiled expression; the result is a text: a number in the engine's
        number form, or a text literal with its double quotes."""
        return self._call("Eval2", expression)

    def format_eval(self, expression: str) -> str:
        """As `eval2`, without the outermost pair of double quotes."""
        return self._call("FormatEval", expression)

    def eval_func(self, line: str) -> Value:
        """The compiled line with every marked library call replaced by its result."""
        return self._call("EvalFunc", line)

    def resolve(self, line: str) -> Value:
        """Evaluates a formula with parentheses (no variables, texts or calls)."""
        return self._call("Resolve", line)

    def eval_eq(self, expression: str) -> Value:
        """Evaluates a flat formula of numbers and operators, without parentheses."""
        return self._call("EvalEQ", expression)

    def execute_system(self, call: str) -> Value:
        """Carries out one System call text, without its markers: 'System.messagebox("hi")'."""
        return self._call("Execute_System", call)

    def execute_numeric(self, call: str) -> Value:
        """Carries out one Numeric call text, without its markers: 'Numeric.sqr(16)'."""
        return self._call("Execute_Numeric", call)

    def execute_string(self, call: str) -> Value:
        """Carries out one String call text, without its markers."""
        return self._call("Execute_String", call)

    def execute_form(self, call: str, window: int) -> Value:
        """Carries out one Form call text on window number `window`: ("Form.open()", 2)."""
        return self._call("Execute_Form", call, window)

    def execute_printer(self, call: str) -> Value:
        """Carries out one Printer call text, without its markers."""
        return self._call("Execute_Printer", call)

    def eval_prop(self, line: str) -> Value:
        """The compiled line with every marked property replaced by its stored value."""
        return self._call("EvalProp", line)

    def get_dir(self) -> Value:
        """The directory of the engine's executable, without a trailing "/"."""
        return self._call("GetDir")

    def tipo(self, name: str) -> int:
        """The type code of a name by its last character: 1 $, 2 %, 3 @, 99 otherwise."""
        return self._call("Tipo", name)

    def valid_var(self, name: str) -> bool:
        """Whether `name` is a valid variable name."""
        return self._call("validVar", name)

    def split_file(self, file: str, lines: Optional[List[str]] = None) -> List[str]:
        """Reads a compiled script into `lines` (a new list when left out), one element per
        line, and gives the list; a missing file leaves it as it was."""
        return self._call("SplitFile", file, lines)

    def show_error(self, number: int, line: int) -> None:
        """Shows the numbered error box `number` with the line number `line`."""
        return self._call("showError", number, line)

    def get_args(self, arguments: str, args: Optional[List[str]] = None) -> int:
        """Splits a parenthesised argument text, "(a æ,Ø b)", appends the arguments to
        `args` and gives their number."""
        return self._call("get_args", arguments, args)

    def in_str2(self, text: str, parts: str) -> bool:
        """Whether any comma-separated part of `parts` occurs in `text`."""
        return self._call("InStr2", text, parts)

    def pre_compiler(self, source_file: str, compiled_file: str) -> bool:
        """Translates the source script `source_file` into the compiled script
        `compiled_file`; False after a refusal box."""
        return self._call("PreCompiler", source_file, compiled_file)

    def replace2(self, expression: str, find: str, replace_with: str, start: int = 0,
                 count: int = 0) -> str:
        """Replaces `find` outside text literals; the result begins at `start` (0: 1), and at
        most `count` replacements are made (below 1: no limit)."""
        return self._call("Replace2", expression, find, replace_with, start, count)

    def replace3(self, expression: str, word: str, replace_with: str) -> Value:
        """Replaces every whole word `word` outside text literals."""
        return self._call("Replace3", expression, word, replace_with)

    def count_char(self, line: str, char: str) -> Value:
        """The number of `char` in `line` outside text literals (every double quote when
        `char` is one)."""
        return self._call("CountChar", line, char)

    def join(self, source_file: str, joined_file: str) -> None:
        """Writes the joined script: an empty first line, then the source's lines with every
        include line replaced by the lines of the files it names."""
        return self._call("Join", source_file, joined_file)

    def a_add(self, element: str, lines: Optional[List[str]] = None) -> List[str]:
        """Appends `element` to the list (an empty list is a Failure) and gives it."""
        return self._call("AAdd", element, lines)

    def a_clear(self, lines: Optional[List[str]] = None) -> List[str]:
        """Makes the list one empty line and gives it."""
        return self._call("AClear", lines)

    def del_collection(self, collection: Optional[List[str]] = None) -> List[str]:
        """Releases the collection: the list is emptied."""
        return self._call("DelCollection", collection)

    def get_version(self) -> str:
        """The engine's version, "0.0.1"."""
        return self._call("GetVersion")

    def _call(self, interface_name, *args):
        """Calls the C interface's method with the arguments in interface order."""
        params, result_kind = _SIGNATURES[interface_name]
        if self._handle is None:
            raise Misuse("the engine has been closed")
        c_args, lists, keep = [], [], []
        for (name, kind, *_), argument in zip(params, args):
            if kind == "text":
                c_args.append(_encode(argument))
            elif kind in ("int", "bool"):
                c_args.append(_int16(argument, name))
            elif kind == "text_ref":
                keep.append(ctypes.c_char_p(_encode(argument)))
                c_args.append(ctypes.byref(keep[-1]))
            else:
                items = [] if argument is None else argument
                encoded = (ctypes.c_char_p * max(len(items), 1))(*[_encode(t) for t in items])
                keep.append(encoded)
                c_list = _List(ctypes.cast(encoded, ctypes.POINTER(ctypes.c_char_p)), len(items))
                lists.append((items, c_list))
                c_args.append(ctypes.byref(c_list))
        result = _RESULT_TYPES[result_kind]() if result_kind else None
        if result is not None:
            c_args.append(ctypes.byref(result))

        def collect():
            """The results, read while they are still the engine's."""
            changed = [[_decode(c_list.items[i]) for i in range(c_list.count)]
                       for _, c_list in lists]
            if result_kind == "value":
                return changed, _value(result)
            if result_kind == "text":
                return changed, _decode(result.value)
            if result_kind == "int":
                return changed, result.value
            if result_kind == "bool":
                return changed, result.value != 0
            return changed, None

        status, failure, results = self._invoke(getattr(_lib(), "tandrel_" + interface_name),
                                                c_args, interface_name in _SCRIPT_METHODS,
                                                collect)
        if self._callback_errors:
            error = self._callback_errors[0]
            self._callback_errors = []
            raise error
        if results is _CLOSED:
            raise Misuse("the engine was closed during the call")
        if status == _FAILURE:
            raise Failure(failure)
        if status != _OK:
            raise Misuse(failure)
        changed, value = results
        for (items, _), new_items in zip(lists, changed):
            items[:] = new_items
        if result_kind:
            return value
        return lists[0][0] if lists else None


# The interface names of the methods, beside their Python names.
for _interface_name, _python_name, _params, _result in _METHODS:
    setattr(Engine, _interface_name, getattr(Engine, _python_name))
