#!/usr/bin/env bash
# Renders the status icons from their SVG sources (assets/menu/src/<name>.svg),
# black on transparent, at the sizes each desktop draws them, so that none is
# scaled on screen:
#   assets/menu/<name>.png      22x22, <name>@2x.png 44x44   Linux tray (22 px slot)
#   assets/menu/mac/<name>.png  18x18, <name>@2x.png 36x36   macOS menu bar (18 pt, 1x and 2x)
#   assets/app/hicolor/<n>x<n>/apps/tarnwick.png   the application icon
#                               (assets/app/tarnwick.svg), 16 to 256 px
#   assets/app/Tarnwick.icns    the same icon for the Mac bundle (CFBundleIconFile),
#                               16, 32, 48, 128, 256, 512 and 1024 px in one file
# The PNGs and the .icns are committed, so builds never need this; run it after
# changing a source. Needs rsvg-convert (Debian package librsvg2-bin) and
# png2icns (icnsutils).
set -euo pipefail
cd "$(dirname "$0")/../assets/menu"

for tool in rsvg-convert:librsvg2-bin png2icns:icnsutils; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
    echo "make-icons.sh needs ${tool%%:*}: apt-get install ${tool##*:}" >&2
    exit 1
  fi
done

mkdir -p mac
for source in src/*.svg; do
  name=$(basename "$source" .svg)
  for set in ".:22" "mac:18"; do
    dir=${set%%:*} size=${set##*:}
    rsvg-convert --width "$size" --height "$size" --output "$dir/$name.png" "$source"
    rsvg-convert --width $((size * 2)) --height $((size * 2)) --output "$dir/$name@2x.png" "$source"
    echo "$dir/$name.png ($size px) $dir/$name@2x.png ($((size * 2)) px)"
  done
done

cd ../app
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --output "hicolor/${size}x${size}/apps/tarnwick.png" tarnwick.svg
done
echo "application icon: 16 22 24 32 48 64 128 256 px"

# png2icns picks each image's slot by its size: the small ones as classic
# 32-bit images with masks, 256 to 1024 px (the largest is 512 pt at 2x) as
# compressed images.
icns_sizes=(16 32 48 128 256 512 1024)
icns_work=$(mktemp -d)
trap 'rm -rf "$icns_work"' EXIT
icns_images=()
for size in "${icns_sizes[@]}"; do
  rsvg-convert --width "$size" --height "$size" --output "$icns_work/$size.png" tarnwick.svg
  icns_images+=("$icns_work/$size.png")
done
png2icns Tarnwick.icns "${icns_images[@]}" >/dev/null
echo "Tarnwick.icns: ${icns_sizes[*]} px"
