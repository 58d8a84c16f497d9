#!/bin/sh
# The Mac application icon as the bundle carries it: the file Info.plist names
# (CFBundleIconFile) is the one the bundle copies into Resources, and it holds
# every size Finder, System Settings and the banners draw, 16 to 1024 px, as
# libicns reads them.
#   app_icon_test.sh ICNS INFO_PLIST_TEMPLATE
set -eu
icns=$1 template=$2

named=$(sed -n '/<key>CFBundleIconFile<\/key>/{n;s/.*<string>\(.*\)<\/string>.*/\1/p;}' "$template")
if [ "$named" != "$(basename "$icns")" ]; then
  echo "Info.plist names the icon \"$named\"; the bundle carries $(basename "$icns")"
  exit 1
fi

listing=$(icns2png -l "$icns" 2>&1) || { echo "$listing"; exit 1; }
missing=""
for size in 16 32 48 128 256 512 1024; do
  echo "$listing" | grep -q "' ${size}x${size} 32-bit icon" || missing="$missing $size"
done
if [ -n "$missing" ]; then
  echo "$listing"
  echo "$icns lacks the sizes:$missing px"
  exit 1
fi
echo "$(basename "$icns"): 16 32 48 128 256 512 1024 px"
