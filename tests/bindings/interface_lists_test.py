#!/usr/bin/env python3
"""Checks the Python module's method list against the one description of the engine's interface
methods (include/tandrel/interface_methods.h): the same methods in the same order, each under
its interface name and the snake-case Python name, with the same parameters, kinds, by-reference
passing and optional parameters (those with a default), and the same result kind; and that each
Python method's real signature has one named parameter for each described one, with a default
exactly where the description says optional, a docstring, and the interface name as an alias.
"""
import argparse
import inspect
import re
import sys

KINDS = {("text", "byValue"): "text", ("text", "byReference"): "text_ref",
         ("int16", "byValue"): "int", ("boolean", "byValue"): "bool", ("list", "byReference"): "list"}
RESULTS = {"none": None, "value": "value", "text": "text", "int16": "int", "boolean": "bool"}


def described(header):
    """[(name, result, [(param, kind, passing, presence)])] in interface order."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    methods = []
    for m in re.finditer(r"^\s*METHOD\((\w+), (\w+),(.*)\)\s*\\?$", text, re.M):
        params = re.findall(r'PARAM\("([^"]+)", (\w+), (\w+), (\w+)\)', m.group(3))
        methods.append((m.group(1), m.group(2), params))
    return methods


def python_name(name):
    """add_var, RunC -> run_c, EvalEQ -> eval_eq, AAdd -> a_add, InStr2 -> in_str2."""
    out = ""
    for i, c in enumerate(name):
        before = name[i - 1] if i else ""
        after = name[i + 1] if i + 1 < len(name) else ""
        if c.isupper() and i and (before.islower() or before.isdigit()
                                  or (before.isupper() and after.islower())):
            out += "_"
        out += c.lower()
    return out


def ascii_name(name):
    return name.replace("ç", "c").replace("ã", "a")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--header", required=True)
    parser.add_argument("--python", required=True, help="the folder holding the tandrel package")
    args = parser.parse_args()
    sys.path.insert(0, args.python)
    import tandrel

    expected = []
    for name, result, params in described(args.header):
        py_params = []
        for param, kind, passing, presence in params:
            entry = (ascii_name(param), KINDS[(kind, passing)])
            py_params.append((entry, presence == "optional"))
        expected.append((name, python_name(name), py_params, RESULTS[result]))
    problems = []
    if len(expected) != 34:
        problems.append("the description lists %d methods, not 34" % len(expected))
    actual = [(name, py_name, [((p[0], p[1]), len(p) > 2) for p in params], result)
              for name, py_name, params, result in tandrel._METHODS]
    for want, got in zip(expected, actual):
        if want != got:
            problems.append("the module has %s, the description %s" % (got, want))
    for name, py_name, params, _ in expected:
        method = getattr(tandrel.Engine, py_name, None)
        if method is None or getattr(tandrel.Engine, name, None) is not method:
            problems.append("%s is not the Python method %s under another name" % (name, py_name))
            continue
        signature = list(inspect.signature(method).parameters.values())[1:]
        optional = [p.default is not inspect.Parameter.empty for p in signature]
        if optional != [is_optional for _, is_optional in params]:
            problems.append("%s's parameters %s do not match the description"
                            % (py_name, [p.name for p in signature]))
        if not method.__doc__:
            problems.append("%s has no docstring" % py_name)
    if len(expected) != len(actual):
        problems.append("the module lists %d methods, the description %d"
                        % (len(actual), len(expected)))
    for p in problems:
        print(p)
    print("%d methods compared, %d problems" % (len(expected), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
