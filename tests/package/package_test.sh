#!/usr/bin/env bash
# Builds the Debian package as a user would (the user preset, then
# `cpack -G DEB`) and checks it: its contents (dpkg -c), its control fields,
# a stripped binary, lintian with no errors, the desktop entry and the
# AppStream metainfo as installed, and an install and a purge in a throw-away
# root that leave nothing behind.
#   package_test.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
src=$1 scratch=$2
build="$scratch/build"
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
ok() { printf 'ok: %s\n' "$*"; }

rm -rf "$scratch" && mkdir -p "$scratch"
cmake --preset user -S "$src" -B "$build" >"$scratch/configure.log" || { cat "$scratch/configure.log"; fail "configure"; }
cmake --build "$build" -j2 >"$scratch/build.log" || { tail -40 "$scratch/build.log"; fail "build"; }
(cd "$build" && cpack -G DEB >"$scratch/cpack.log") || { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$build"/tarnwick_*.deb)
version=$(tr -d '[:space:]' <"$src/docs/version.txt")
[[ $(basename "$deb") == "tarnwick_${version}_$(dpkg --print-architecture).deb" ]] || fail "package name $(basename "$deb")"
ok "built $(basename "$deb")"

dpkg -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' >"$scratch/contents"
expected=(/usr/bin/tarnwick /usr/share/applications/tarnwick.desktop
  /usr/share/metainfo/com.tarnwick.Tarnwick.metainfo.xml /usr/share/man/man1/tarnwick.1.gz
  /usr/share/doc/tarnwick/copyright /usr/share/doc/tarnwick/changelog.gz /usr/share/tarnwick/docs/version.txt
  /usr/share/icons/hicolor/scalable/apps/tarnwick.svg)
for icon in shield-outline shield-filled shield-slash; do
  expected+=("/usr/share/tarnwick/assets/menu/$icon.png" "/usr/share/tarnwick/assets/menu/$icon@2x.png")
done
for size in 16 22 24 32 48 64 128 256; do expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/tarnwick.png"); done
for path in "${expected[@]}"; do grep -qxF "$path" "$scratch/contents" || fail "the package lacks $path"; done
ok "dpkg -c lists the ${#expected[@]} files expected"
if grep -vE '^/usr(/(bin|share)(/.*)?)?$' "$scratch/contents" | grep -q .; then fail "files outside /usr/bin and /usr/share"; fi

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6dbus6 libx11-6 libxtst6 libxi6 libwayland-client0 libc6; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
ok "Depends from shlibdeps: $depends"
[[ $(dpkg-deb -f "$deb" Recommends) == *qt6-wayland* ]] || fail "Recommends lacks qt6-wayland (the shell on Wayland)"
ok "Recommends qt6-wayland"

root="$scratch/unpacked"
dpkg -x "$deb" "$root"
if readelf -S "$root/usr/bin/tarnwick" | grep -qE '\.(symtab|debug_info)'; then fail "the binary is not stripped"; fi
ok "the binary is stripped"
[[ $("$root/usr/bin/tarnwick" --version) == "tarnwick $version" ]] || fail "the unpacked program's version"
ok "the unpacked program finds its version file"

lintian --fail-on error --display-info "$deb" | tee "$scratch/lintian.txt" || fail "lintian reports errors"
ok "lintian: no errors ($(grep -c '^W:' "$scratch/lintian.txt" || true) warnings)"
desktop-file-validate "$root/usr/share/applications/tarnwick.desktop" || fail "desktop-file-validate"
# TrayIcon is a reserved category that desktop-file-validate accepts only with OnlyShowIn.
grep -qx 'Categories=Utility;' "$root/usr/share/applications/tarnwick.desktop" || fail "the Categories line"
grep -q '^Keywords=' "$root/usr/share/applications/tarnwick.desktop" || fail "no Keywords"
grep -qx 'Exec="/usr/bin/tarnwick"' "$root/usr/share/applications/tarnwick.desktop" || fail "the Exec line"
# KWin lists its fake input (the nudge on KDE Plasma's Wayland session) only to entries that name it.
grep -qx 'X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input' "$root/usr/share/applications/tarnwick.desktop" ||
  fail "the X-KDE-Wayland-Interfaces line"
ok "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.tarnwick.Tarnwick.metainfo.xml" || fail "appstreamcli validate"
ok "appstreamcli validate"

# Install and purge in a root of its own: a bare dpkg database, no maintainer scripts to run.
target="$scratch/root"
mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates"
: >"$target/var/lib/dpkg/status"
dpkg --root="$target" --force-depends --force-not-root -i "$deb" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "dpkg -i"; }
[[ -x $target/usr/bin/tarnwick ]] || fail "dpkg -i installed no program"
dpkg --root="$target" --purge tarnwick >"$scratch/purge.log" 2>&1 || { cat "$scratch/purge.log"; fail "dpkg --purge"; }
left=$(find "$target" -path "$target/var/lib/dpkg" -prune -o -mindepth 1 ! -type d -print)
[[ -z $left ]] || fail "left behind after the purge: $left"
left=$(find "$target" -path "$target/var/lib/dpkg" -prune -o -mindepth 1 -type d -print | grep -vxE "$target/var(/lib)?" || true)
[[ -z $left ]] || fail "folders left behind after the purge: $left"
ok "installed and purged in a throw-away root, nothing left"
