"""The Python module driving engines: methods under both names, values, lists by reference,
failures, callbacks for boxes and windows, the headless default, and pip installation."""
import inspect
import os
import pydoc
import shutil
import subprocess
import sys
import threading
import time
import venv

import pytest

import tandrel

CALL = "\u0192"    # call marker
END = "\u00a3"     # end of a call marker
SEP = " \u00e6,\u00d8 "  # argument separator of compiled lines


def call(number, text):
    return "%s%d%s%s%s%d%s" % (CALL, number, END, text, CALL, number, END)


class Recorder:
    """Platform callables that note what the engine asked and answer from a script."""

    def __init__(self, button=1, typed=""):
        self.boxes, self.windows = [], []
        self.button, self.typed = button, typed

    def callbacks(self):
        return dict(message_box=self.message_box, input_box=self.input_box,
                    create_window=lambda n: self.windows.append((n, "create")),
                    print_line=lambda n, line: self.windows.append((n, line)))

    def message_box(self, text, title, style):
        self.boxes.append((text, title, style))
        return self.button

    def input_box(self, prompt, title):
        self.boxes.append((prompt, title))
        return self.typed


@pytest.fixture
def recorder():
    return Recorder(button=7, typed="Zo\u00eb")


@pytest.fixture
def engine(recorder, tmp_path):
    with tandrel.Engine(application_dir=str(tmp_path), **recorder.callbacks()) as e:
        yield e


def test_variables_lines_and_expressions(engine, recorder):
    engine.add_var("name$", '"world"')
    lines = ['greeting$ << "Hello, " & name$ & "!"',
             "answer% << " + call(1, "System.messagebox(greeting$%s\"Greeting\"%s4)" % (SEP, SEP)),
             "who$ << " + call(2, 'System.inputbox("Name?")')]
    assert engine.Exec(lines) is lines
    assert recorder.boxes == [("Hello, world!", "Greeting", 4), ("Name?", "TandrelDLL")]
    assert engine.get_var("answer%") == "7"
    assert engine.get_var("who$") == '"Zo\u00eb"'
    assert engine.Eval2("2+3*4") == engine.eval2("2+3*4") == "14"
    assert engine.FormatEval('"a" & "b"') == "ab"
    assert engine.get_version() == engine.GetVersion() == "0.0.1"


@pytest.mark.parametrize("method, args, expected", [
    ("tipo", ["a@"], 3),
    ("valid_var", ["ok$"], True),
    ("validVar", ["1x"], False),
    ("in_str2", ["a,b", "x,b"], True),
    ("replace3", ["se x se", "se", "if"], "if x if"),
    ("Replace2", ["a.a", ".", "-"], "a-a"),
    ("resolve", ["(1+2)*3"], "9"),
    ("count_char", ['a"b"', '"'], 2),
    ("get_var", [""], None),
])
def test_method_results(engine, method, args, expected):
    assert getattr(engine, method)(*args) == expected


def test_lists_by_reference(engine, tmp_path):
    args = []
    assert engine.get_args("(a%sb)" % SEP, args) == 2
    assert args == ["a", "b"]
    matriz = engine.a_clear()
    assert matriz == [""]
    engine.AAdd("next", matriz)
    assert matriz == ["", "next"]
    script = tmp_path / "two.wj"
    script.write_bytes(b"x% << 1\r\ny% << 2\r\n")
    assert engine.split_file(str(script))[:2] == ["x% << 1", "y% << 2"]


def test_windows_go_to_the_callbacks(engine, recorder):
    engine.execute_form("Form.open()", 1)
    engine.execute_form('Form.print("hi")', 1)
    assert recorder.windows == [(1, "create"), (1, "hi")]


def test_failures_raise_and_the_engine_lives_on(engine):
    with pytest.raises(tandrel.Failure) as failure:
        engine.AAdd("x", [])
    assert str(failure.value)
    with pytest.raises(tandrel.Failure):
        engine.execute_numeric("Numeric.sqr(-1)")
    assert engine.eval2("1+1") == "2"


def test_wrong_arguments_are_python_errors(engine):
    with pytest.raises(TypeError):
        engine.add_var("x$")
    with pytest.raises(TypeError):
        engine.add_var("x$", 1)
    with pytest.raises(ValueError):
        engine.show_error(40000, 1)
    with pytest.raises(TypeError):
        tandrel.Engine(message_boxes=print)


def test_a_callback_exception_ends_the_call(tmp_path):
    def broken(text, title, style):
        raise KeyError("no person here")
    with tandrel.Engine(application_dir=str(tmp_path), message_box=broken) as e:
        with pytest.raises(KeyError):
            e.execute_system('System.messagebox("hi")')
        assert e.get_version() == "0.0.1"


def test_a_callback_may_not_call_the_engine(tmp_path):
    inner = {}

    def reentrant(text, title, style):
        with pytest.raises(RuntimeError) as refused:
            e.get_version()
        inner["refused"] = str(refused.value)
        return 1
    with tandrel.Engine(application_dir=str(tmp_path), message_box=reentrant) as e:
        e.execute_system('System.messagebox("hi")')
    assert "busy" in inner["refused"]


def test_the_number_format_callback(tmp_path):
    with tandrel.Engine(application_dir=str(tmp_path),
                        number_format=lambda: (",", "", True)) as e:
        assert e.execute_numeric('Numeric.sqr("2,25")') == "1,5"


ENDLESS = ["while\u20391\u203a (-1)", "loop\u20391\u203a"]


def test_limits_and_interrupt(engine):
    engine.set_limits(max_steps=100)
    with pytest.raises(tandrel.Failure, match="step limit"):
        engine.Exec(list(ENDLESS))
    engine.set_limits(timeout=60)  # ends the loop should the interrupt go astray
    assert engine.interrupt() is False

    def interrupt_once_running():
        while not engine.interrupt():
            time.sleep(0.01)
    interrupter = threading.Thread(target=interrupt_once_running)
    interrupter.start()
    with pytest.raises(tandrel.Failure, match="^interrupted$"):
        engine.Exec(list(ENDLESS))
    interrupter.join()
    assert engine.eval2("1+1") == "2"


def test_headless_by_default(tmp_path, monkeypatch):
    log = tmp_path / "ui.log"
    monkeypatch.setenv("TANDREL_UI_LOG", str(log))
    with tandrel.Engine(application_dir=str(tmp_path)) as e:
        assert e.execute_system('System.messagebox("logged")') == 1
    assert '"text":"logged"' in log.read_text()


def test_source_helpers(engine, recorder):
    assert engine.eval_source("Numeric.sqr(16)") == 4
    assert engine.eval_source('"a" & String.left("xyz", 2)') == "axy"
    assert engine.eval_source("2 > 1") == -1
    assert engine.eval_source("1 / 4") == 0.25
    assert engine.compile_line('x$ = String.left(name$, 3) & "!"') == [
        'x$ << ' + call(1, "String.left(name$" + SEP + "3)") + ' & "!"']
    engine.add_var("name$", '"Tandrel"')
    engine.run_source('declare n%\nn = 2\nif (n > 1) then x$ = String.left(name$, 3)\n'
                      'System.messagebox(x$)')
    assert engine.get_var("x$") == '"Tan"'
    assert recorder.boxes[-1][0] == "Tan"
    with pytest.raises(tandrel.Failure):
        engine.compile_line("if n > 1")
    with pytest.raises(ValueError):
        engine.eval_source("1\n2")


# The folder of the build's plugins, the database drivers' among them.
PLUGIN_DIR = os.environ.get("TANDREL_TEST_PLUGIN_DIR")


@pytest.mark.skipif(PLUGIN_DIR is None, reason="needs TANDREL_TEST_PLUGIN_DIR")
def test_database_libraries_once_the_host_gives_their_drivers(tmp_path):
    # What a Database.open of an SQLite file gives, its error box, and whether it made the
    # file, for each way the host sets the libraries up and the user's setting. Off, the call
    # runs nothing and gives what an engine never set up gives.
    empty = tmp_path / "empty"
    empty.mkdir()
    missing = ("Database error: the SQLite driver is not installed (tandrel-sqlite.so was not "
               "found in %s)" % empty)
    book = tmp_path / "book.db"
    opening = '0 + Database.open("sqlite:%s")' % book

    def opened(setup, setting):
        recorder = Recorder()
        with tandrel.Engine(application_dir=str(tmp_path), setting=lambda *a: setting,
                            **recorder.callbacks()) as e:
            if setup is not None:
                e.set_database_libraries(*setup)
            return e.eval_source(opening), [b[0] for b in recorder.boxes]

    off = opened(None, "on")  # never set up: the setting is not asked
    assert not book.exists()
    cases = [
        ((True, PLUGIN_DIR), "", (-1, []), True),
        ((False, PLUGIN_DIR), "", off, False),
        ((False, PLUGIN_DIR), "on", (-1, []), True),
        ((True, str(empty)), "", (0, [missing]), False),
    ]
    for setup, setting, result, made in cases:
        if book.exists():
            book.unlink()
        assert opened(setup, setting) == result, (setup, setting)
        assert book.exists() == made, (setup, setting)


def test_database_libraries_need_an_absolute_folder(engine, tmp_path):
    for folder in ("plugins", str(tmp_path / "missing")):
        with pytest.raises(tandrel.Misuse, match="not an absolute path of a folder: "):
            engine.set_database_libraries(True, folder)


def test_the_joined_script_stays_out_of_the_program_folder(tmp_path):
    """The precompiler's joined script goes to the engine's own temporary folder, removed on
    close, or to the folder the host names; never into the application directory."""
    program, chosen = tmp_path / "program", tmp_path / "chosen"
    program.mkdir()
    chosen.mkdir()
    with tandrel.Engine(application_dir=str(program)) as e:
        assert e.eval_source("1 + 1") == 2
        own = e._own_folder
        assert os.listdir(own) == ["swap.wccj"]
    assert not os.path.exists(own)
    with tandrel.Engine(application_dir=str(program), intermediate_dir=str(chosen)) as e:
        e.compile_line("x = 1")
    assert os.listdir(chosen) == ["swap.wccj"]
    assert os.listdir(program) == []
    with pytest.raises(tandrel.Misuse):
        tandrel.Engine(intermediate_dir=str(tmp_path / "missing"))


def test_errors_form_a_hierarchy(engine):
    with pytest.raises(tandrel.Failure) as failure:
        engine.execute_numeric("Numeric.sqr(-1)")
    assert isinstance(failure.value, tandrel.Error)
    assert failure.value.description == str(failure.value) != ""
    engine.close()
    with pytest.raises(tandrel.Misuse):
        engine.get_version()
    assert issubclass(tandrel.Misuse, tandrel.Error)


def test_signatures_speak_python(engine):
    """English parameter names with type hints, docstrings, and the interface names as
    aliases of the same methods."""
    signature = inspect.signature(tandrel.Engine.replace2)
    assert list(signature.parameters) == ["self", "expression", "find", "replace_with", "start",
                                          "count"]
    assert signature.parameters["start"].default == 0
    assert tandrel.Engine.Eval2 is tandrel.Engine.eval2
    assert "expression" in pydoc.render_doc(tandrel.Engine.eval2)
    assert engine.eval2(expression="1+1") == "2"
    assert engine.exec(lines=["x% << 5"]) == ["x% << 5"]
    undocumented = [name for name in dir(tandrel.Engine)
                    if not name.startswith("_") and not getattr(tandrel.Engine, name).__doc__]
    assert undocumented == []
    package = os.path.dirname(tandrel.__file__)
    assert os.path.exists(os.path.join(package, "py.typed"))


def test_pip_installs_the_module_offline(tmp_path):
    """pip in a fresh virtual environment installs the module from the tree without an index
    and without flags (the module builds with its own backend); it then finds the library."""
    environment = tmp_path / "venv"
    venv.create(environment, with_pip=True)
    python = str(environment / "bin" / "python")
    # A copy, since a build may write beside its sources.
    source = str(tmp_path / "source")
    shutil.copytree(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), source,
                    ignore=shutil.ignore_patterns("tests", "__pycache__"))
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PIP_NO_INDEX")}
    subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-index", source],
                   check=True, env=env, cwd=str(tmp_path))
    script = ("import tandrel; e = tandrel.Engine(application_dir=%r); "
              "print(e.eval_source('Numeric.sqr(16)'), tandrel.__file__)" % str(tmp_path))
    shown = subprocess.run([python, "-c", script], cwd=str(tmp_path), env=env, check=True,
                           capture_output=True, text=True).stdout
    assert shown.startswith("4 " + str(environment))


@pytest.mark.parametrize("threads", [2, 4])
def test_threads_take_turns_on_one_engine(tmp_path, threads):
    loop = ["i% << 0", "while\u20391\u203a (i%<20)", "i%++", "loop\u20391\u203a"]
    wrong = []

    def calls(k):
        for i in range(300):
            try:
                if i % 2:
                    lines = list(loop)
                    if e.exec(lines) is not lines or lines != loop:
                        wrong.append((k, i, lines))
                elif e.format_eval("%d+%d" % (k * 100000, i)) != str(k * 100000 + i):
                    wrong.append((k, i))
            except Exception as error:  # a call refused or mixed up: the fault under test
                wrong.append((k, i, error))
    with tandrel.Engine(application_dir=str(tmp_path)) as e:
        workers = [threading.Thread(target=calls, args=(k,)) for k in range(threads)]
        for w in workers:
            w.start()
        for w in workers:
            w.join()
    assert wrong == []


BOX_THEN_ENDLESS = [call(1, 'System.messagebox("go")')] + ENDLESS


def test_close_in_a_callback_ends_the_call(tmp_path):
    def close_now(text, title, style):
        e.close()
        return 1
    e = tandrel.Engine(application_dir=str(tmp_path), message_box=close_now)
    for method, argument in (("exec", list(BOX_THEN_ENDLESS)), ("eval2", BOX_THEN_ENDLESS[0])):
        with pytest.raises(tandrel.Misuse, match="closed during the call"):
            getattr(e, method)(argument)
        with pytest.raises(tandrel.Misuse, match="has been closed"):
            e.eval2("1")
        e = tandrel.Engine(application_dir=str(tmp_path), message_box=close_now)


def test_close_from_another_thread_interrupts_the_run(tmp_path):
    begun = threading.Event()
    outcome = []

    def run():
        try:
            e.exec(list(BOX_THEN_ENDLESS))
        except tandrel.Failure as failure:
            outcome.append(str(failure))
    e = tandrel.Engine(application_dir=str(tmp_path),
                       message_box=lambda text, title, style: begun.set() or 1)
    runner = threading.Thread(target=run)
    runner.start()
    assert begun.wait(timeout=20)
    e.close()
    runner.join()
    assert outcome == ["interrupted"]
    with pytest.raises(tandrel.Misuse):
        e.eval2("1")


def test_scripts_run_with_the_stack_they_need_on_a_small_thread(tmp_path):
    depth = 1000
    lines = ["if\u2039%d\u203a (-1)" % k for k in range(1, depth + 1)] + ["x% << 7"]
    lines += ["endif\u2039%d\u203a" % k for k in range(depth, 0, -1)]
    seen = []

    def run():
        with tandrel.Engine(application_dir=str(tmp_path)) as e:
            e.exec(lines)
            seen.append(e.get_var("x%"))
    previous = threading.stack_size(512 * 1024)
    try:
        small = threading.Thread(target=run)
        small.start()
    finally:
        threading.stack_size(previous)
    small.join()
    assert seen == ["7"]
