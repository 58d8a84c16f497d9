#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tarnwick needs, when
# any is missing: as root directly, through sudo where it exists, otherwise it
# names the packages and stops.
set -euo pipefail

packages=(
  # build and unit tests
  cmake ninja-build g++ libgtest-dev libgmock-dev
  # type-checking the macOS backend (Objective-C++) off macOS; the fuzz targets
  # (libFuzzer comes with the runtime of Debian's default clang)
  clang libclang-rt-dev
  # Linux desktop backend: Qt 6 Widgets and D-Bus with its X11 platform plugin,
  # and a font for its tests' windows
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core
  # X11 pointer, keyboard tap and trust; their tests on a virtual display
  libx11-dev libxtst-dev libxi-dev xvfb xauth xdotool
  # end-to-end tests, run and bench scripts: tray host, session bus,
  # notification daemon, window tools, screenshots, X idle time
  trayer dbus dunst x11-utils imagemagick xprintidle
  # bench: counts the X requests of the programs it measures
  xtrace
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "Tarnwick needs these Debian packages: ${missing[*]}" >&2
  echo "Install them as root (apt-get install ${missing[*]}) and run this again." >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
