#!/usr/bin/env python3
"""The house's own check: the rooms of src/ (each folder that holds modules), the lines each holds,
the includes between modules and between rooms. Fails on an include circle (of modules or of
rooms), a room with more than a third of the source lines, a function longer than 90 lines, or a
.cpp with more than six file-scope variables (constants not counted: a module's state goes in a
record or two).

python3 tests/house/check_house.py [SRC]   prints the rooms and what fails; exit status 1 on a fault.
"""
import os
import re
import sys

MOST_SHARE = 1 / 3
MOST_FUNCTION_LINES = 90
MOST_FILE_VARIABLES = 6
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources(root):
    for directory, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith((".cpp", ".h")):
                path = os.path.join(directory, name)
                yield os.path.relpath(path, root).replace(os.sep, "/")


def module(path):
    return path.rsplit(".", 1)[0]


def room(path):
    return path.rsplit("/", 1)[0]


def strip(text):
    """The code without comments, strings and character literals (newlines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        elif c == "#":  # a preprocessor line
            j = text.find("\n", i)
            i = n if j < 0 else j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def is_constant(declaration):
    """Whether a file-scope declaration is a constant: constexpr, or const applied to the variable
    itself (const int n, T* const p), not to what it points to (const T* p is a variable)."""
    declarator = declaration.split("=")[0].split("{")[0]
    if re.search(r"\bconstexpr\b", declarator):
        return True
    after_pointer = declarator.rsplit("*", 1)[1] if "*" in declarator else declarator
    return re.search(r"\bconst\b", after_pointer) is not None


def scan(code):
    """(functions as (name, lines), file-scope variable names) of a .cpp's code."""
    functions, variables = [], []
    stack = []  # per open brace: "scope" (namespace, extern) or "body" (a function, a type, an initializer)
    statement = ""
    line = 1
    opened_at = 0
    for c in code:
        if c == "\n":
            line += 1
        at_scope = all(kind == "scope" for kind in stack)
        if c == "{":
            if at_scope:
                head = statement.strip()
                if re.match(r"^(namespace\b|extern\s*\"\")", head):
                    stack.append("scope")
                    statement = ""
                    continue
                kind = "function" if re.search(r"\)\s*(const\s*)?(noexcept\s*)?(->[^{]*)?$", head) and "=" not in head.split("(")[0] else "body"
                stack.append(kind)
                opened_at = line
                statement += " {"
                continue
            stack.append("body")
        elif c == "}":
            kind = stack.pop() if stack else "scope"
            if kind == "function" and all(k == "scope" for k in stack):
                name = re.findall(r"([A-Za-z_][\w:]*)\s*\(", statement.split("{")[0])
                functions.append((name[-1] if name else "?", line - opened_at + 1))
                statement = ""
            elif kind == "scope":
                statement = ""
            continue
        elif c == ";" and at_scope:
            head = " ".join(statement.split())
            statement = ""
            if not head or re.match(r"^(using|typedef|template|static_assert|friend|enum|struct|class|union|extern|namespace)\b", head):
                continue
            if is_constant(head):
                continue
            if "(" in head.split("=")[0].split("{")[0] and "=" not in head:
                continue  # a function's declaration
            names = re.findall(r"([A-Za-z_]\w*)\s*(?:\[[^\]]*\]\s*)*(?:=|\{|$)", head.split("=")[0].split("{")[0] + " ")
            variables.append(names[-1] if names else head[:30])
            continue
        if at_scope:
            statement += c
    return functions, variables


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")
    files = list(sources(root))
    texts = {f: open(os.path.join(root, f), encoding="utf-8").read() for f in files}
    faults = []
    lines = {}
    for f, text in texts.items():
        lines[room(f)] = lines.get(room(f), 0) + text.count("\n")
    total = sum(lines.values())
    # Each folder that holds modules is a room, the console's parts too (console/keys, ...).
    print("rooms (source lines; each at most %.0f%% of all):" % (100 * MOST_SHARE))
    for r in sorted(lines):
        share = lines[r] / total
        print("  %-24s %5d  %4.1f%%%s" % (r, lines[r], 100 * share, "  over" if share > MOST_SHARE else ""))
        if share > MOST_SHARE:
            faults.append("room %s holds %.0f%% of the lines" % (r, 100 * share))
    # The include graphs: of modules (a header and its .cpp are one) and of rooms.
    graph, rooms = {}, {}
    for f, text in texts.items():
        for included in INCLUDE.findall(text):
            if included not in texts:
                faults.append("%s includes %s, which is not in the tree" % (f, included))
                continue
            if module(included) != module(f):
                graph.setdefault(module(f), set()).add(module(included))
            if room(included) != room(f):
                rooms.setdefault(room(f), set()).add(room(included))
    for name, edges in (("modules", graph), ("rooms", rooms)):
        for circle in circles(edges):
            faults.append("include circle of %s: %s" % (name, " -> ".join(circle)))
    print("rooms' includes:")
    for r in sorted(rooms):
        print("  %-24s -> %s" % (r, ", ".join(sorted(rooms[r]))))
    print("file-scope variables (each .cpp at most %d; constants not counted):" % MOST_FILE_VARIABLES)
    counted = 0
    for f, text in sorted(texts.items()):
        if not f.endswith(".cpp"):
            continue
        functions, variables = scan(strip(text))
        for name, length in functions:
            if length > MOST_FUNCTION_LINES:
                faults.append("%s: %s is %d lines long" % (f, name, length))
        counted += len(variables)
        if variables:
            print("  %-44s %d: %s" % (f, len(variables), ", ".join(variables)))
        if len(variables) > MOST_FILE_VARIABLES:
            faults.append("%s: %d file-scope variables (%s)" % (f, len(variables), ", ".join(variables)))
    print("  in all: %d" % counted)
    for fault in faults:
        print("FAULT: " + fault)
    return 1 if faults else 0


def circles(edges):
    """Each circle once, as a list of nodes from its first back to it."""
    found, seen = [], set()
    state = {}

    def visit(node, path):
        state[node] = "open"
        path.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                circle = path[path.index(nxt):] + [nxt]
                key = frozenset(circle)
                if key not in seen:
                    seen.add(key)
                    found.append(circle)
            elif nxt not in state:
                visit(nxt, path)
        path.pop()
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node, [])
    return found


if __name__ == "__main__":
    sys.exit(main())
