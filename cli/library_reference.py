#!/usr/bin/env python3
"""Writes the library routines' reference texts, read from the library sections of the language
reference (docs/reference.md), as a C++ source file, so that the language server's hover and
completion say what the reference says.

  library_reference.py docs/reference.md OUT.cpp
"""
import re
import sys

SECTIONS = ("System", "Numeric", "String", "Form", "Printer", "Database", "Recordset")
CALL_CELL = re.compile(
    r"^`(?:(System|Numeric|String|Form|Printer|Database|Recordset)|w)\.(\w+)\(([^`]*)\)`$")


def cells(row):
    return [c.strip() for c in row.strip().strip("|").split("|")]


def plain(markdown):
    """Markdown of a cell or paragraph as plain text: no emphasis marks, links as their text."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", markdown)
    return text.replace("**", "")


def routines(reference):
    found = {}
    library = None
    lines = reference.splitlines()
    header = None
    for i, line in enumerate(lines):
        heading = re.match(r"^## The (\w+) library", line)
        if heading:
            library = heading.group(1) if heading.group(1) in SECTIONS else None
            header = None
            continue
        if line.startswith("## "):
            library = None
        if library is None:
            continue
        if line.startswith("| Call |"):
            header = cells(line)
            continue
        if header and line.startswith("|"):
            row = cells(line)
            call = CALL_CELL.match(row[0])
            if not call:
                continue
            name = "%s.%s" % (call.group(1) or library, call.group(2))
            args = call.group(3).strip()
            entry = found.setdefault(name, {"signatures": [], "facts": [], "counts": []})
            entry["signatures"].append("%s(%s)" % (name, args))
            if args.endswith("..."):
                # "value, ...": as many as the row's Arguments cell says ("1 to 101").
                bounds = re.match(r"^(\d+) to (\d+)$", dict(zip(header, row)).get("Arguments", ""))
                if not bounds:
                    sys.exit("library_reference.py: %s takes '...' without an Arguments range" % name)
                entry["counts"] += [int(bounds.group(1)), int(bounds.group(2))]
            else:
                entry["counts"].append(len(args.split(",")) if args else 0)
            for title, cell in zip(header[1:], row[1:]):
                if cell and cell != "—":
                    entry["facts"].append("%s: %s" % (title, plain(cell)))
        elif not line.startswith("|"):
            header = None
    # The paragraphs that begin with a routine's name in bold say more about it.
    for paragraph in re.split(r"\n\s*\n", reference):
        start = re.match(r"^\*\*`(\w+)\.(\w+)\(", paragraph)
        if start:
            for name in found:
                if ("`%s(" % name) in paragraph.split("**", 2)[1]:
                    found[name]["facts"].append(plain(" ".join(paragraph.split())))
    return found


def c_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")


def main():
    source, output = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        found = routines(f.read())
    if "String.mid" not in found:
        sys.exit("library_reference.py: no library tables found in " + source)
    out = ["// Written by library_reference.py from the language reference; do not edit.",
           '#include "library_reference.h"', "", "namespace tandrel::cli {", "",
           "const std::vector<RoutineReference>& libraryReference() {",
           "    static const std::vector<RoutineReference> routines = {"]
    for name, entry in found.items():
        out.append("        {%s, %s, %s, %d, %d}," % (
            c_string(name), c_string("\n".join(entry["signatures"])),
            c_string("\n\n".join(entry["facts"])), min(entry["counts"]), max(entry["counts"])))
    out += ["    };", "    return routines;", "}", "", "}  // namespace tandrel::cli", ""]
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
