#!/usr/bin/env python3
"""Doxygen input filter: reads a header and writes it with its plain `//` comments marked as
documentation, line for line (so warnings point at the real lines):
  - the opening paragraph becomes the file's own page, its indented example lines code;
  - a comment block directly above a declaration documents that declaration;
  - a comment after a member on its line documents that member.
Comments that stand apart (section rules, notes followed by a blank line) stay plain."""
import re
import sys

COMMENT = re.compile(r"^(\s*)//(?!/)(.*)$")
TRAILING = re.compile(r"^(?P<code>[^\"']*?[;,{]\s*)//(?!/)\s?(?P<text>.*)$")
NOT_A_DECLARATION = re.compile(r"^\s*($|#|}|public:|private:|protected:|//)")


SPECIAL = re.compile(r"([\\@<>#])")
NAMESPACE_OPEN = re.compile(r"^namespace ([\w:]+) \{")
NAMESPACE_CLOSE = re.compile(r"^\}  // namespace ")


def doc(text):
    """Comment text as documentation: outside `code spans`, characters doxygen would read as
    commands, tags or links stand for themselves."""
    parts = text.split("`")
    for k in range(0, len(parts), 2):
        parts[k] = SPECIAL.sub(r"\\\1", parts[k])
    return "`".join(parts)


def main_class(lines, opener):
    """The qualified name of the class the opening paragraph introduces ("`Vec<T>`: ..."), when
    this file defines it."""
    m = re.match(r"^// `(\w+)[<`]", opener)
    if not m:
        return None
    name = m.group(1)
    stack = []
    for line in lines:
        ns = NAMESPACE_OPEN.match(line)
        if ns:
            stack.append(ns.group(1))
        elif NAMESPACE_CLOSE.match(line) and stack:
            stack.pop()
        elif re.match(r"^(class|struct) %s\b(?!.*;\s*$)" % name, line):
            return "::".join(stack + [name])
    return None


ONE_LINE_DECLARATION = re.compile(r"^(\s*)[^\s/#}].*(;|\})\s*$")


def one_line_run(lines, i):
    """The end of the run of declarations, one line each and at one indentation, from line i."""
    first = ONE_LINE_DECLARATION.match(lines[i])
    if not first or "//" in lines[i] or lines[i].count("{") != lines[i].count("}"):
        return i
    end = i
    while end < len(lines):
        m = ONE_LINE_DECLARATION.match(lines[end])
        if not m or m.group(1) != first.group(1) or "//" in lines[end] \
                or lines[end].count("{") != lines[end].count("}") \
                or re.match(r"^\s*(template|public|private|protected)\b", lines[end]):
            break
        end += 1
    return end


def filter_lines(lines):
    out = list(lines)
    n = len(lines)
    i = 0
    # The opening paragraph, up to the first line that is not a comment.
    while i < n and COMMENT.match(lines[i]):
        i += 1
    if i > 0:
        code_lines = set()
        for k in range(i):
            m = COMMENT.match(lines[k])
            out[k] = "///" + m.group(2)
        # The mark that makes it the page of the class it introduces, or else the file's page,
        # takes the place of the `#pragma once` under it (which means nothing to doxygen), so
        # no line moves.
        if i < n and lines[i].strip() == "#pragma once":
            cls = main_class(lines, lines[0])
            out[i] = "/// \\class " + cls if cls else "/// \\file"
        # Runs of example lines (indented by three spaces or more) between empty comment lines.
        k = 1
        while k < i:
            if re.match(r"^//   ", lines[k]) and lines[k - 1].strip() == "//":
                end = k
                while end < i and re.match(r"^//   ", lines[end]):
                    end += 1
                if end < i and lines[end].strip() == "//":
                    out[k - 1] = "/// \\code"
                    out[end] = "/// \\endcode"
                    code_lines.update(range(k, end))
                k = end
            k += 1
        for k in range(i):
            if k not in code_lines and out[k] not in ("/// \\code", "/// \\endcode"):
                out[k] = "///" + doc(out[k][3:])
    # Blocks directly above a declaration.
    while i < n:
        if COMMENT.match(lines[i]):
            start = i
            while i < n and COMMENT.match(lines[i]):
                i += 1
            if i < n and not NOT_A_DECLARATION.match(lines[i]):
                for k in range(start, i):
                    m = COMMENT.match(lines[k])
                    out[k] = m.group(1) + "///" + doc(m.group(2))
                # One comment over a run of one-line declarations documents them all: the run
                # becomes a member group, which shares the comment.
                end = one_line_run(lines, i)
                if end - i >= 2:
                    out[i] = re.sub(r"^(\s*)", r"\1/**@{*/ ", lines[i], count=1)
                    out[end - 1] = lines[end - 1] + " /**@}*/"
                    i = end
            continue
        m = TRAILING.match(lines[i])
        if m and m.group("code").strip() and not m.group("code").lstrip().startswith(("return", "if", "for", "while")):
            out[i] = m.group("code") + "///< " + doc(m.group("text"))
        i += 1
    return out


def main():
    with open(sys.argv[1], encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().split("\n")
    sys.stdout.write("\n".join(filter_lines(lines)))


if __name__ == "__main__":
    main()
