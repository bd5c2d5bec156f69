#!/usr/bin/env python3
"""Size and include checks of a source folder.

Usage: check_code_size.py [--max-function N] [--max-file N] [--no-circles]
                          [--presenter-base CLASS] [--report] FOLDER...

Reports every function body longer than --max-function lines (from the line its name stands on
to its closing brace), every file longer than --max-file lines, and every include circle between
the units of a folder (a unit is a header with its source files: X.h, X.cpp and X*.cpp that
include X.h count as one). With --presenter-base, a unit whose header declares a class derived
from CLASS is a presenter, and a presenter that includes another presenter's header, directly or
through other units of the folder (a service that calls a presenter, or the controller that
holds them all), is reported: presenters share state and services, never call each other.
Exits with 1 when it reports anything. --report prints the longest functions and files without
failing.

Functions are found by their braces: comments, strings and character literals are set aside,
and a brace block counts as a function body when the text before it ends like a function head
(a closing parenthesis, optionally followed by qualifiers, a trailing return type or a
constructor's initializer list). Lambdas and blocks inside a function count with the function.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".cpp", ".cc")
SCOPE_RE = re.compile(r"\b(namespace|class|struct|union|enum)\b")
QUALIFIERS_RE = re.compile(r"\)\s*(const|override|final|noexcept|mutable|volatile|&|&&|\s)*(->[^{;]*)?$")
INIT_LIST_RE = re.compile(r"\)\s*(noexcept\s*)?:\s*[A-Za-z_]")


def strip_code(text):
    """The text with comments, strings and character literals blanked (newlines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j == -1 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j == -1 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i)
            delim = text[i + 2:open_paren]
            end = text.find(")" + delim + '"', open_paren)
            end = n if end == -1 else end + len(delim) + 2
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(c)  # a digit separator (1'000)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        elif c == "#" and (i == 0 or text[i - 1] == "\n"):
            # A preprocessor line (with its continuations) holds no braces of the code.
            j = i
            while True:
                k = text.find("\n", j)
                if k == -1:
                    k = n
                    break
                if text[k - 1] != "\\":
                    break
                j = k + 1
            out.append("\n" * text.count("\n", i, k))
            i = k
        else:
            out.append(c)
            i += 1
    return "".join(out)


def looks_like_function_head(head):
    head = " ".join(head.split())
    if not head or SCOPE_RE.search(head.split("(")[0]):
        return False
    if "(" not in head:
        return False
    if head.rstrip().endswith("=") or re.search(r"=\s*\[", head) is None and re.search(r"[^=!<>]=[^=]", head.split("(")[0]):
        return False
    return bool(QUALIFIERS_RE.search(head) or INIT_LIST_RE.search(head))


def functions(text):
    """(name line, length in lines, head) of each function body of the stripped text."""
    found = []
    stack = []  # entries: (kind, start line)
    head, head_line = [], None
    line = 1
    for c in text:
        if c == "\n":
            line += 1
        if c == "{":
            inside_function = any(kind == "function" for kind, _ in stack)
            text_head = "".join(head)
            if inside_function:
                stack.append(("block", line))
            elif (stack and stack[-1][0] == "init") or (INIT_LIST_RE.search(" ".join(text_head.split()))
                                                         and re.search(r"[\w>]\s*$", text_head)):
                # A member's brace initializer in a constructor's initializer list: part of the head.
                stack.append(("init", line))
                head.append(c)
                continue
            elif looks_like_function_head(text_head):
                stack.append(("function", head_line or line))
            else:
                stack.append(("scope", line))
            head, head_line = [], None
        elif c == "}":
            if stack:
                kind, start = stack.pop()
                if kind == "init":
                    head.append(c)
                    continue
                if kind == "function" and not any(k == "function" for k, _ in stack):
                    found.append((start, line - start + 1))
            head, head_line = [], None
        elif c == ";":
            if not any(kind == "function" for kind, _ in stack):
                head, head_line = [], None
        else:
            if head_line is None and not c.isspace():
                head_line = line
            head.append(c)
            if c == ":" and "".join(head).strip() in ("public:", "protected:", "private:"):
                head, head_line = [], None
    return found


def source_files(folder):
    for dirpath, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(dirpath, name)


INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def unit_graph(folder, root):
    """The units of the folder and, for each, the units its files include ({unit: set}), the
    files of each unit ({unit: [path]}) and the units each file includes ({path: set})."""
    files = list(source_files(folder))
    headers = {os.path.relpath(f, root): f for f in files if f.endswith((".h", ".hh", ".hpp"))}

    def unit_of(path, includes):
        stem = os.path.splitext(path)[0]
        if path.endswith((".h", ".hh", ".hpp")):
            return stem
        # A source file belongs to the unit of its own header, or to the header it is a part of.
        for suffix in (".h", ".hh", ".hpp"):
            if stem + suffix in headers:
                return stem
        for inc in includes:
            if inc in headers and os.path.basename(stem).startswith(os.path.basename(os.path.splitext(inc)[0])):
                return os.path.splitext(inc)[0]
        return stem

    edges, unit_files, file_includes = {}, {}, {}
    for f in files:
        rel = os.path.relpath(f, root)
        with open(f, encoding="utf-8", errors="replace") as handle:
            includes = INCLUDE_RE.findall(handle.read())
        unit = unit_of(rel, includes)
        unit_files.setdefault(unit, []).append(f)
        file_includes[f] = {os.path.splitext(inc)[0] for inc in includes if inc in headers}
        edges.setdefault(unit, set()).update(file_includes[f] - {unit})
    return edges, unit_files, file_includes


def include_circles(folder, root):
    """The include circles between the units of the folder, each a sorted list of unit names."""
    edges, _, _ = unit_graph(folder, root)

    # Tarjan's strongly connected components.
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in edges.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                result.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(edges):
        if v not in index:
            visit(v)
    return result


def presenter_calls(folder, root, base):
    """Each presenter (a unit whose header derives a class from base) that reaches another
    presenter through the includes of the folder's units, with the way: [unit, ..., presenter].
    A source file of another name that defines members of a presenter's class
    (YarvProjectOpen.cpp for TYarvProjectPresenter) counts with that presenter."""
    edges, unit_files, file_includes = unit_graph(folder, root)
    derives = re.compile(r"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:[^{;]*\b" + re.escape(base) + r"\b")
    presenters = {}  # class name -> unit
    for unit, paths in unit_files.items():
        for path in paths:
            if path.endswith((".h", ".hh", ".hpp")):
                with open(path, encoding="utf-8", errors="replace") as handle:
                    for name in derives.findall(strip_code(handle.read())):
                        presenters[name] = unit
    if not presenters:
        return []
    member = re.compile(r"\b(" + "|".join(map(re.escape, presenters)) + r")::~?\w+\s*\(")
    edges = {unit: set(targets) for unit, targets in edges.items()}
    for unit, paths in unit_files.items():
        for path in paths:
            if unit in presenters.values() or path.endswith((".h", ".hh", ".hpp")):
                continue
            with open(path, encoding="utf-8", errors="replace") as handle:
                owners = {presenters[name] for name in member.findall(strip_code(handle.read()))}
            for owner in owners:
                edges.setdefault(owner, set()).update(file_includes[path] - {owner})
    presenter_units = set(presenters.values())
    found = []
    for start in sorted(presenter_units):
        # Breadth first, so the way reported is a shortest one.
        came_from, queue = {start: None}, [start]
        while queue:
            unit = queue.pop(0)
            for other in sorted(edges.get(unit, ())):
                if other in came_from:
                    continue
                came_from[other] = unit
                if other in presenter_units:
                    way = [other]
                    while came_from[way[-1]] is not None:
                        way.append(came_from[way[-1]])
                    found.append(list(reversed(way)))
                else:
                    queue.append(other)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folders", nargs="+")
    parser.add_argument("--root", default=None, help="the source root include paths start from")
    parser.add_argument("--max-function", type=int, default=80)
    parser.add_argument("--max-file", type=int, default=0, help="0: no file limit")
    parser.add_argument("--no-circles", action="store_true")
    parser.add_argument("--presenter-base", default=None,
                        help="the base class of presenters, which must not reach each other")
    parser.add_argument("--report", action="store_true")
    args = parser.parse_args()

    faults = []
    measured_functions, measured_files = [], []
    for folder in args.folders:
        root = args.root or os.path.dirname(os.path.abspath(folder))
        for path in source_files(folder):
            with open(path, encoding="utf-8", errors="replace") as handle:
                text = handle.read()
            rel = os.path.relpath(path, root)
            lines = text.count("\n")
            measured_files.append((lines, rel))
            if args.max_file and lines > args.max_file:
                faults.append(f"{rel}: {lines} lines (at most {args.max_file})")
            for start, length in functions(strip_code(text)):
                measured_functions.append((length, f"{rel}:{start}"))
                if length > args.max_function:
                    faults.append(f"{rel}:{start}: a function of {length} lines (at most {args.max_function})")
        if not args.no_circles:
            for circle in include_circles(os.path.abspath(folder), root):
                faults.append("include circle: " + " -> ".join(circle))
        if args.presenter_base:
            for way in presenter_calls(os.path.abspath(folder), root, args.presenter_base):
                faults.append(f"presenter {way[0]} reaches presenter {way[-1]}: " + " -> ".join(way))

    if args.report:
        print("Longest functions:")
        for length, where in sorted(measured_functions, reverse=True)[:15]:
            print(f"  {length:5} {where}")
        print("Longest files:")
        for length, where in sorted(measured_files, reverse=True)[:10]:
            print(f"  {length:5} {where}")
    for fault in faults:
        print(fault)
    if faults and not args.report:
        print(f"Code size check: {len(faults)} finding(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
