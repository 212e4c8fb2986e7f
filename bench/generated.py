"""Workloads written out at a chosen size: Tandrel source scripts and their python3 twins."""
from pathlib import Path


def _write_source(path, lines):
    # Source scripts are Windows-1252 text with CR LF line ends.
    Path(path).write_bytes("".join(line + "\r\n" for line in lines).encode("cp1252"))


def long_script(folder, lines):
    """A straight script of about `lines` lines: sums and remainders, each line once. (A
    compiled script has at most 32,767 lines, and a one-line if takes three of them.)"""
    rounds = max(1, lines // 3)
    tandrel = ["declare a%, b%, c%", "a = 0", "b = 0", "c = 0"]
    python = ["a = 0", "b = 0", "c = 0"]
    for k in range(1, rounds + 1):
        tandrel += [f"a = a + {k}", "b = b + (a | 7)", "c = (a - b) | 1000"]
        python += [f"a = a + {k}", "b = b + (a % 7)", "c = (a - b) % 1000"]
    tandrel.append('System.messagebox("a " & a & " b " & b & " c " & c)')
    python.append('print("a " + str(a) + " b " + str(b) + " c " + str(c))')
    return _pair(folder, "long_script", tandrel, python)


def counter(folder, passes):
    """The counter loop with `passes` passes."""
    tandrel = ["declare i%", "i = 0", f"while (i < {passes})", "\ti++", "loop",
               'System.messagebox("count " & i)']
    python = ["i = 0", f"while i < {passes}:", "    i += 1", 'print("count " + str(i))']
    return _pair(folder, "counter", tandrel, python)


def text_building(folder, length):
    """A text built by joining one character a pass up to `length` characters."""
    tandrel = ["declare i%, t$", "i = 0", 't = ""', f"while (i < {length})", "\ti++",
               '\tt = t & "x"', "loop", 'System.messagebox("length " & String.length(t))']
    python = ["i = 0", 't = ""', f"while i < {length}:", "    i += 1", '    t = t + "x"',
              'print("length " + str(len(t)))']
    return _pair(folder, "text_building", tandrel, python)


def text_reading(folder, length):
    """A text grown one character a pass while its length is read on every pass, up to
    `length` characters."""
    tandrel = ["declare t$", 't = "x"', f"while (String.length(t) < {length})", '\tt = t & "x"',
               "loop", 'System.messagebox("length " & String.length(t))']
    python = ['t = "x"', f"while len(t) < {length}:", '    t = t + "x"',
              'print("length " + str(len(t)))']
    return _pair(folder, "text_reading", tandrel, python)


def text_copy(folder, passes, length=32000):
    """A text of `length` characters copied into another variable on each of `passes` passes."""
    tandrel = ["declare i%, s$, t$", 't = "x"', f"while (String.length(t) < {length})",
               '\tt = t & "x"', "loop", "i = 0", f"while (i < {passes})", "\ti++", "\ts = t",
               "loop", 'System.messagebox("length " & String.length(s))']
    python = ['t = "x"', f"while len(t) < {length}:", '    t = t + "x"', "i = 0",
              f"while i < {passes}:", "    i += 1", "    s = t[:]", 'print("length " + str(len(s)))']
    return _pair(folder, "text_copy", tandrel, python)


def variables(folder, count, passes=50000):
    """`count` variables set one by one, then a loop of `passes` reading the first and last."""
    tandrel, python = [], []
    for k in range(1, count + 1):
        tandrel += [f"declare v{k}%", f"v{k} = {k}"]
        python.append(f"v{k} = {k}")
    tandrel += ["declare i%, s%", "i = 0", "s = 0", f"while (i < {passes})", "\ti++",
                f"\ts = v1 + v{count}", "loop", 'System.messagebox("s " & s)']
    python += ["i = 0", "s = 0", f"while i < {passes}:", "    i += 1", f"    s = v1 + v{count}",
               'print("s " + str(s))']
    return _pair(folder, "variables", tandrel, python)


def _pair(folder, name, tandrel, python):
    folder = Path(folder)
    source = folder / f"{name}.wccj"
    twin = folder / f"{name}.py"
    _write_source(source, tandrel)
    twin.write_text("\n".join(python) + "\n")
    return source, twin
