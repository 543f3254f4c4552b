#!/usr/bin/env python3
"""Writes GB18030 copies of the program's sources for the clang fuzz build.

gcc turns UTF-8 literals into the package's GB18030 bytes with -fexec-charset; clang only
knows UTF-8, but passes other bytes inside literals through unchanged. So the sources are
re-encoded as a whole and clang compiles the copies. A character whose GB18030 form ends in
a backslash (0x5C) would start an escape inside a literal or join lines after a comment, so
such a character, or a \\u escape (clang would write it as UTF-8), stops the build instead
of changing the program's text silently.

usage: convert_sources.py SRC_DIR OUT_DIR STAMP FOLDER_OR_FILE...
"""
import pathlib
import re
import sys


def convert(text: str, name: str) -> bytes:
    if re.search(r"\\[uU][0-9A-Fa-f]{4}", text):
        sys.exit(f"{name}: a \\u escape would be compiled as UTF-8 by clang")
    for ch in set(text):
        if ord(ch) > 127 and b"\\" in ch.encode("gb18030"):
            sys.exit(f"{name}: {ch!r} ends in a backslash byte in GB18030")
    return text.encode("gb18030")


def main() -> None:
    src, out, stamp = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    paths = []
    for name in sys.argv[4:]:
        entry = src / name
        paths += sorted(entry.iterdir()) if entry.is_dir() else [entry]
    for path in paths:
        if path.suffix not in (".cpp", ".h"):
            continue
        data = convert(path.read_text(encoding="utf-8"), str(path))
        target = out / path.relative_to(src)
        # Unchanged copies keep their time stamps, so only edited files recompile.
        if target.exists() and target.read_bytes() == data:
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
    stamp.touch()


if __name__ == "__main__":
    main()
