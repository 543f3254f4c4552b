#!/usr/bin/env bash
# Turns the user guide (docs/使用说明.md and the pictures it shows) into a folder that opens
# offline in any browser and travels with the program (the Windows zip and installer):
#   OUT_DIR/使用说明.html   one UTF-8 page, its style inside
#   OUT_DIR/images/*.png    the pictures the page shows, and no others
#   scripts/build-guide.sh [OUT_DIR]      (default build/使用说明)
# A picture the guide names that is missing, or a link to a heading it does not have, stops
# the script: the page would show a hole.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT=$(realpath -m "${1:-$ROOT/build/使用说明}")

# Debian's python3-markdown, read by Debian's own python (the machine's python3 may not see it).
if ! /usr/bin/python3 -c 'import markdown' 2>/dev/null; then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends python3-markdown >/dev/null
fi

/usr/bin/python3 - "$ROOT/docs/使用说明.md" "$OUT" <<'PY'
import html, pathlib, re, shutil, sys

import markdown
from markdown.extensions.toc import slugify_unicode

source, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
text = source.read_text(encoding="utf-8")
title = next((l[2:].strip() for l in text.splitlines() if l.startswith("# ")), "使用说明")

# Anchors as the repository's web view makes them, so the guide's own links work in both.
body = markdown.markdown(
    text, extensions=["extra", "sane_lists", "toc"],
    extension_configs={"toc": {"slugify": slugify_unicode}}, output_format="html")

# A link to a heading that was renamed would lead nowhere.
anchors = set(re.findall(r'\sid="([^"]+)"', body))
for target in sorted(set(re.findall(r'href="#([^"]+)"', body)) - anchors):
    sys.exit(f"build-guide: the guide links to #{target}, which is no heading of it")

pictures = sorted(set(re.findall(r'<img[^>]*\ssrc="([^"]+)"', body)))
for picture in pictures:
    if "://" in picture or picture.startswith("/") or ".." in picture.split("/"):
        sys.exit(f"build-guide: the guide must show its own pictures beside it: {picture}")
    if not (source.parent / picture).is_file():
        sys.exit(f"build-guide: {picture} is missing; run scripts/screenshots.sh")

# Made anew, so no picture the guide no longer shows is left behind.
if out.exists():
    shutil.rmtree(out)
out.mkdir(parents=True)
for picture in pictures:
    (out / picture).parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(source.parent / picture, out / picture)

style = """
body { font-family: "Microsoft YaHei", "微软雅黑", "WenQuanYi Micro Hei", sans-serif;
  font-size: 15px; line-height: 1.7; color: #222; background: #f6f1f3; margin: 0; }
main { max-width: 920px; margin: 0 auto; padding: 16px 32px 48px; background: #fff; }
h1 { color: #b5174c; border-bottom: 2px solid #d62c60; padding-bottom: 8px; }
h2 { color: #fff; background: #d62c60; padding: 4px 12px; margin-top: 36px; font-size: 19px; }
h3 { color: #b5174c; margin-top: 24px; font-size: 16px; }
img { max-width: 100%; border: 1px solid #ddd; box-shadow: 0 1px 4px rgba(0,0,0,.15); }
table { border-collapse: collapse; margin: 12px 0; width: 100%; }
th, td { border: 1px solid #e3b5c6; padding: 4px 8px; vertical-align: top; text-align: left; }
th { background: #fbe9ef; }
code { background: #fff3f7; padding: 0 3px; font-family: inherit; color: #8a1140; }
a { color: #1a62c6; }
"""
page = f"""<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{html.escape(title)}</title>
<style>{style}</style>
</head>
<body>
<main>
{body}
</main>
</body>
</html>
"""
(out / "使用说明.html").write_text(page, encoding="utf-8")
print(out / "使用说明.html")
PY
