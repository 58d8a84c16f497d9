#!/usr/bin/env bash
# Renders the status icons from their SVG sources: assets/menu/src/<name>.svg
# becomes assets/menu/<name>.png (22x22) and <name>@2x.png (44x44), black on
# transparent. The PNGs are committed, so builds never need this; run it after
# changing a source. Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../assets/menu"

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "make-icons.sh needs rsvg-convert: apt-get install librsvg2-bin" >&2
  exit 1
fi

for source in src/*.svg; do
  name=$(basename "$source" .svg)
  rsvg-convert --width 22 --height 22 --output "$name.png" "$source"
  rsvg-convert --width 44 --height 44 --output "$name@2x.png" "$source"
  echo "$name.png $name@2x.png"
done
