#!/usr/bin/python3
"""Checks the two rules documents against the Markdown subset the rules screen reads.

Run after editing assets/rules/rules_en.md or rules_ru.md:
    /usr/bin/python3 tools/assetgen/check_rules.py
Prints one line per problem and exits with status 1 when there is any.

The documents are parsed the way the rules screen parses them (comments removed, "# " sections,
"### " subheadings, "|" table rows, "- " or "* " list items, paragraphs; the first row of every
table dropped as its header), and then:
- every line must be one the screen understands as intended: no "##" headings other than "# " and
  "### ", no numbered lists (they would run together into one paragraph), no table row with other
  than two cells, no unpaired asterisks;
- the English and Russian documents must have the same sections, blocks and table sizes, and the
  same numbers in their tables, so that a translation never drifts from the rules.
"""

import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DOCS = {lang: os.path.join(ROOT, "assets", "rules", f"rules_{lang}.md") for lang in ("en", "ru")}
MARKER = re.compile(r"^:?-+:?$")
INLINE = re.compile(r"\*\*(.+?)\*\*|\*([^*]+?)\*")

problems = []


def problem(text):
    problems.append(text)
    print("PROBLEM:", text)


def parse(text):
    """Sections as (title, blocks); a block is (kind, payload)."""
    text = re.sub(r"<!--.*?-->", "", text, flags=re.S)
    sections, blocks, title = [], [], None
    para, items, rows = [], [], []

    def flush(which="plt"):
        if "p" in which and para:
            blocks.append(("paragraph", " ".join(para)))
            para.clear()
        if "l" in which and items:
            blocks.append(("list", list(items)))
            items.clear()
        if "t" in which and rows:
            blocks.append(("table", list(rows)))
            rows.clear()

    for line in text.split("\n"):
        line = line.rstrip()
        if line.startswith("# "):
            flush()
            if title is not None:
                sections.append((title, blocks))
            blocks, title = [], line[2:]
        elif line.startswith("### "):
            flush()
            blocks.append(("subheading", line[4:]))
        elif line.startswith("|"):
            flush("pl")
            cells = [c.strip() for c in line.split("|") if c.strip()]
            for i, cell in enumerate(cells):
                if MARKER.match(cell):
                    continue
                if len(cells) >= 2:
                    rows.append((cells[0], cells[1]))
                break
        elif line.startswith("- ") or line.startswith("* "):
            flush("pt")
            items.append(line[2:])
        elif line:
            flush("lt")
            para.append(line.strip())
        else:
            flush()
    flush()
    if title is not None:
        sections.append((title, blocks))
    return [(t, [(k, p[1:] if k == "table" else p) for k, p in b]) for t, b in sections]


def lint(lang, text):
    body = re.sub(r"<!--.*?-->", "", text, flags=re.S)
    for n, line in enumerate(body.split("\n"), 1):
        where = f"rules_{lang}.md line {n} (after comments)"
        if line.startswith("#") and not (line.startswith("# ") or line.startswith("### ")):
            problem(f"{where}: heading level the screen does not know: {line[:30]!r}")
        if re.match(r"^\d+[.)] ", line):
            problem(f"{where}: numbered list item, shown as plain text: {line[:30]!r}")
        if line.startswith("|"):
            cells = [c.strip() for c in line.split("|") if c.strip()]
            if len(cells) != 2:
                problem(f"{where}: table row with {len(cells)} cells")
        if line != line.rstrip() or line.startswith(" "):
            problem(f"{where}: leading or trailing blanks")
        if INLINE.sub("", line).count("*"):
            problem(f"{where}: unpaired asterisk")


def numbers(text):
    return re.findall(r"\d+", text)


def compare(en, ru):
    if len(en) != len(ru):
        problem(f"section count differs: en {len(en)}, ru {len(ru)}")
        return
    for (en_title, en_blocks), (ru_title, ru_blocks) in zip(en, ru):
        kinds_en = [k for k, _ in en_blocks]
        kinds_ru = [k for k, _ in ru_blocks]
        if kinds_en != kinds_ru:
            problem(f"section {en_title!r} / {ru_title!r}: blocks differ: {kinds_en} vs {kinds_ru}")
            continue
        for (kind, a), (_, b) in zip(en_blocks, ru_blocks):
            if kind == "list" and len(a) != len(b):
                problem(f"section {en_title!r}: list lengths differ ({len(a)} vs {len(b)})")
            if kind == "table":
                if len(a) != len(b):
                    problem(f"section {en_title!r}: table lengths differ ({len(a)} vs {len(b)})")
                for ra, rb in zip(a, b):
                    if numbers(" ".join(ra)) != numbers(" ".join(rb)):
                        problem(f"section {en_title!r}: table row {ra} does not match {rb}")


def main():
    parsed = {}
    for lang, path in DOCS.items():
        with open(path, encoding="utf-8") as f:
            text = f.read()
        lint(lang, text)
        parsed[lang] = parse(text)
        if not parsed[lang]:
            problem(f"rules_{lang}.md: no sections")
    compare(parsed["en"], parsed["ru"])
    for lang, sections in parsed.items():
        tables = sum(1 for _, blocks in sections for k, _ in blocks if k == "table")
        print(f"rules_{lang}.md: {len(sections)} sections, {tables} tables")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
