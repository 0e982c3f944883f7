#!/usr/bin/env python3
"""Writes the examples of the public header's comments as C macros, each named after the function whose
comment holds it (QUVELLE_EXAMPLE_Quvelle_InitWithOptions), and their number as QUVELLE_HEADER_EXAMPLE_COUNT:
  extract_header_examples.py HEADER OUTPUT
An example follows a comment line whose last sentence starts with "Example" and ends in a colon: the lines
indented by at least three blanks after the " *" that come next, blank comment lines before them skipped."""
import re
import sys

PREFIX = " *   "


def examples(lines):
    i = 0
    while i < len(lines):
        if not re.search(r"\bExample\b[^.]*:$", lines[i].rstrip()):
            i += 1
            continue
        i += 1
        while i < len(lines) and lines[i].rstrip() == " *":
            i += 1
        body = []
        while i < len(lines) and lines[i].startswith(PREFIX):
            body.append(lines[i][len(PREFIX):].rstrip())
            i += 1
        declared = (re.match(r"ViStatus (Quvelle_\w+)\(", line) for line in lines[i:])
        name = next((match.group(1) for match in declared if match), None)
        if not body or name is None:
            sys.exit(f"{sys.argv[1]}:{i}: an example needs its lines and a function declared after it")
        yield name, body


def main():
    with open(sys.argv[1], encoding="utf-8") as header:
        found = list(examples(header.read().splitlines()))
    names = [name for name, _ in found]
    if len(set(names)) != len(names):
        sys.exit(f"{sys.argv[1]}: one function's comment holds two examples")
    out = ["/* Generated from the public header by extract_header_examples.py. */",
           f"#define QUVELLE_HEADER_EXAMPLE_COUNT {len(found)}"]
    for name, body in found:
        out.append(f"#define QUVELLE_EXAMPLE_{name} \\")
        out.extend(f"  {line} \\" for line in body[:-1])
        out.append(f"  {body[-1]}")
    with open(sys.argv[2], "w", encoding="utf-8") as generated:
        generated.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
