#!/usr/bin/env python3
"""The user guide quotes the program's messages word for word (docs/使用说明.md: the first
column of every table headed 提示, and the numbered lines of a completion notice). Each quoted
text must still be one the program shows: its parts between the varying pieces 〈…〉 must be
string literals of src/ (adjacent literals joined, Qt's %1 arguments counting as varying
pieces), or a text made of the end of one literal and the start of another.

    guide_texts.py SOURCE_DIR [GUIDE]
"""
import pathlib
import re
import sys

CJK = re.compile(r"[\u4e00-\u9fff]")
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0"}


def literals(code):
    """The string literals of a C++ source, comments left out, adjacent ones joined."""
    out, i, n = [], 0, len(code)
    current, last_end = None, -1
    while i < n:
        c = code[i]
        if code.startswith("//", i):
            i = code.find("\n", i)
            i = n if i < 0 else i
        elif code.startswith("/*", i):
            i = code.find("*/", i + 2)
            i = n if i < 0 else i + 2
        elif c == "'":
            j = i + 1
            while j < n and code[j] != "'":
                j += 2 if code[j] == "\\" else 1
            i = j + 1
        elif c == '"' or code.startswith('R"', i):
            start = i
            if c == "R":
                open_end = code.index("(", i)
                delimiter = ")" + code[i + 2:open_end] + '"'
                close = code.index(delimiter, open_end)
                text, i = code[open_end + 1:close], close + len(delimiter)
            else:
                j, text = i + 1, []
                while code[j] != '"':
                    if code[j] == "\\":
                        text.append(ESCAPES.get(code[j + 1], code[j + 1]))
                        j += 2
                    else:
                        text.append(code[j])
                        j += 1
                text, i = "".join(text), j + 1
            # Only white space between two literals: one text.
            if current is not None and code[last_end:start].strip() == "":
                current += text
            else:
                if current is not None:
                    out.append(current)
                current = text
            last_end = i
        else:
            i += 1
    if current is not None:
        out.append(current)
    return out


def quoted_texts(guide):
    """(line number, text) of every program text the guide quotes."""
    found, header = [], None
    for number, line in enumerate(guide.splitlines(), 1):
        if line.startswith("|"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if header is None:
                header = cells[0]
            elif header == "提示" and not set(cells[0]) <= set("-: "):
                found += [(number, t) for t in re.findall(r"`([^`]+)`", cells[0])]
            continue
        header = None
        notice = re.match(r"\s*\d+\. `(\d、[^`]+)`", line)
        if notice:
            found.append((number, notice.group(1)))
    return found


def main():
    root = pathlib.Path(sys.argv[1])
    guide_path = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else root / "docs" / "使用说明.md"
    pieces = set()
    for path in sorted((root / "src").rglob("*")):
        if path.suffix in (".cpp", ".h"):
            for text in literals(path.read_text(encoding="utf-8")):
                pieces.update(re.split(r"%\d", text))
    corpus = "\n".join(pieces)

    def shown(part):
        if part in corpus:
            return True
        return any(
            any(p.endswith(part[:k]) for p in pieces) and any(p.startswith(part[k:]) for p in pieces)
            for k in range(1, len(part)))

    texts = quoted_texts(guide_path.read_text(encoding="utf-8"))
    missing = [(number, text, part)
               for number, text in texts
               for part in re.split(r"〈[^〉]*〉", text)
               if CJK.search(part) and not shown(part)]
    for number, text, part in missing:
        print(f"{guide_path.name}:{number}: the program shows no text with «{part}» (in «{text}»)")
    if not texts:
        print(f"{guide_path.name}: no quoted program text found")
        return 1
    print(f"{len(texts)} quoted texts checked, {len(missing)} not in the program")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
