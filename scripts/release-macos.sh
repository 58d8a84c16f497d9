#!/usr/bin/env bash
# Turns a built Tarnwick.app into a release a Mac user can open: signed with a
# Developer ID, notarised by Apple, the ticket stapled, inside a signed,
# notarised and stapled disk image, and both checked as Gatekeeper would.
# Runs on a Mac with Xcode's command-line tools, the Developer ID Application
# identity in the keychain and a notary profile (docs/releasing-on-macos.md).
#
#   scripts/release-macos.sh --identity "Developer ID Application: NAME (TEAM)" \
#       --profile PROFILE [--app build/ship/Tarnwick.app] [--out DIR] [--dry-run]
#
# The steps, in order; the first that fails stops the script, which names it:
#  1. sign Sparkle's helpers inside out, when the bundle embeds Sparkle: its XPC
#     services, Autoupdate, Updater.app, then the framework (each with the
#     hardened runtime and a secure timestamp; the Downloader service keeps its
#     own entitlements);
#  2. sign the app with the hardened runtime, a timestamp and
#     src/platform/macos/Tarnwick.entitlements;
#  3. verify the whole bundle (codesign --verify --deep --strict);
#  4. notarise the app (a zip of it, notarytool submit --wait), requiring the
#     verdict "Accepted", and staple the ticket to the app;
#  5. build the disk image (the app and a link to /Applications), sign it,
#     notarise it and staple it;
#  6. ask Gatekeeper about the app and the disk image (spctl -a -vv).
# --dry-run prints every command instead of running it. The disk image is
# DIR/Tarnwick-<version>.dmg (DIR: the app's folder unless --out names one).
set -euo pipefail

entitlements="$(cd "$(dirname "$0")/../src/platform/macos" && pwd)/Tarnwick.entitlements"
app=build/ship/Tarnwick.app identity="" profile="" out="" dry_run=0

usage() {
  echo "usage: $0 --identity \"Developer ID Application: NAME (TEAM)\" --profile PROFILE [--app APP] [--out DIR] [--dry-run]" >&2
  exit 2
}
refuse() {
  echo "release-macos.sh: $*" >&2
  exit 2
}

while (($#)); do
  case $1 in
    --identity) (($# >= 2)) || usage; identity=$2; shift 2 ;;
    --profile) (($# >= 2)) || usage; profile=$2; shift 2 ;;
    --app) (($# >= 2)) || usage; app=$2; shift 2 ;;
    --out) (($# >= 2)) || usage; out=$2; shift 2 ;;
    --dry-run) dry_run=1; shift ;;
    -h | --help) usage ;;
    *) echo "release-macos.sh: unknown argument '$1'" >&2; usage ;;
  esac
done

# ---- What the release needs, checked before anything is signed ---------------
[[ -n $identity ]] || refuse "--identity is missing: the Developer ID Application identity to sign with"
# The notary service accepts Developer ID signatures only; a SHA-1 hash names an identity too.
[[ $identity == "Developer ID Application: "* || $identity =~ ^[0-9A-Fa-f]{40}$ ]] ||
  refuse "\"$identity\" is not a Developer ID Application identity; the notary service would refuse it"
[[ -n $profile ]] || refuse "--profile is missing: the notary profile (xcrun notarytool store-credentials)"
app=${app%/}
[[ -f $app/Contents/Info.plist && -f $app/Contents/MacOS/Tarnwick ]] ||
  refuse "$app is not a built Tarnwick.app (build the ship preset first)"
[[ -f $entitlements ]] || refuse "the entitlements file is missing: $entitlements"
out=${out:-$(dirname "$app")}
out=${out%/}
[[ -d $out ]] || refuse "$out is not a folder"
if ((!dry_run)); then
  for tool in codesign xcrun ditto hdiutil spctl; do
    command -v "$tool" >/dev/null 2>&1 ||
      refuse "$tool not found: run this on a Mac with Xcode's command-line tools (or use --dry-run)"
  done
fi

# The version the bundle carries (Info.plist as the build writes it: one element a line).
version=$(awk '/<key>CFBundleShortVersionString<\/key>/ {getline; gsub(/^[ \t]*<string>|<\/string>[ \t]*$/, ""); print; exit}' \
  "$app/Contents/Info.plist")
[[ $version =~ ^[0-9A-Za-z.+-]+$ ]] || refuse "$app/Contents/Info.plist has no usable CFBundleShortVersionString (\"$version\")"
zip="$out/Tarnwick-$version-notary.zip"
staging="$out/Tarnwick-$version"
dmg="$out/Tarnwick-$version.dmg"

# ---- Running the steps -------------------------------------------------------
# An argument as the shell would need it typed.
quoted() {
  if [[ $1 =~ ^[A-Za-z0-9_./:=@%+,-]+$ ]]; then
    printf '%s' "$1"
  else
    printf "'%s'" "${1//\'/\'\\\'\'}"
  fi
}
print_command() {
  local first=1 arg
  for arg in "$@"; do
    ((first)) || printf ' '
    quoted "$arg"
    first=0
  done
  printf '\n'
}
failed() {
  echo "release-macos.sh: step failed: $1 ($2)" >&2
  exit 1
}

# Runs one step's command (with --dry-run, prints it): run STEP COMMAND...
run() {
  local step=$1 status=0
  shift
  if ((dry_run)); then
    print_command "$@"
    return
  fi
  echo "==> $step"
  "$@" || status=$?
  ((status == 0)) || failed "$step" "$1 exited with status $status"
}

# Submits a file to the notary service and waits for its verdict; anything but
# "Accepted" fails the step, after the service's log has been printed.
# (notarytool ends with status 0 on an "Invalid" verdict too.)
notarise() {
  local step=$1 file=$2 status=0 result id
  local submit=(xcrun notarytool submit "$file" --keychain-profile "$profile" --wait --output-format json)
  if ((dry_run)); then
    print_command "${submit[@]}"
    return
  fi
  echo "==> $step"
  result=$("${submit[@]}") || status=$?
  printf '%s\n' "$result"
  ((status == 0)) || failed "$step" "notarytool exited with status $status"
  if ! grep -Eq '"status" *: *"Accepted"' <<<"$result"; then
    id=$(sed -nE 's/.*"id" *: *"([^"]+)".*/\1/p' <<<"$result")
    [[ -z $id ]] || xcrun notarytool log "$id" --keychain-profile "$profile" || true
    failed "$step" "the notary service did not accept it; its log is above"
  fi
}

signing=(codesign --force --sign "$identity" --options runtime --timestamp)

# 1. Sparkle's helpers, innermost first, then the framework that holds them.
sparkle="$app/Contents/Frameworks/Sparkle.framework"
if [[ -d $sparkle ]]; then
  [[ -d $sparkle/Versions/B ]] || refuse "$sparkle is not Sparkle 2 (no Versions/B)"
  for service in Installer Downloader; do
    xpc="$sparkle/Versions/B/XPCServices/$service.xpc"
    [[ -d $xpc ]] || continue
    if [[ $service == Downloader ]]; then
      run "sign Sparkle's $service service" "${signing[@]}" --preserve-metadata=entitlements "$xpc"
    else
      run "sign Sparkle's $service service" "${signing[@]}" "$xpc"
    fi
  done
  [[ ! -e $sparkle/Versions/B/Autoupdate ]] ||
    run "sign Sparkle's Autoupdate" "${signing[@]}" "$sparkle/Versions/B/Autoupdate"
  [[ ! -e $sparkle/Versions/B/Updater.app ]] ||
    run "sign Sparkle's Updater.app" "${signing[@]}" "$sparkle/Versions/B/Updater.app"
  run "sign Sparkle.framework" "${signing[@]}" "$sparkle"
fi

# 2-3. The app itself, then the whole bundle checked.
run "sign Tarnwick.app" "${signing[@]}" --entitlements "$entitlements" "$app"
run "verify the signatures" codesign --verify --deep --strict --verbose=2 "$app"

# 4. The app notarised and its ticket stapled, so that it opens offline too.
run "zip the app for the notary service" ditto -c -k --keepParent "$app" "$zip"
notarise "notarise the app" "$zip"
run "staple the app's ticket" xcrun stapler staple "$app"
run "remove the zip" rm -f "$zip"

# 5. The disk image: the stapled app and a link to /Applications to drag it onto.
run "clear the disk image's folder" rm -rf "$staging"
run "copy the app into the disk image's folder" ditto "$app" "$staging/Tarnwick.app"
run "link /Applications beside it" ln -s /Applications "$staging/Applications"
run "build the disk image" hdiutil create -volname Tarnwick -srcfolder "$staging" -fs HFS+ -format UDZO -ov "$dmg"
run "remove the disk image's folder" rm -rf "$staging"
run "sign the disk image" codesign --force --sign "$identity" --timestamp "$dmg"
notarise "notarise the disk image" "$dmg"
run "staple the disk image's ticket" xcrun stapler staple "$dmg"

# 6. Gatekeeper's own verdict on what the user downloads and opens.
run "ask Gatekeeper about the app" spctl -a -vv --type execute "$app"
run "ask Gatekeeper about the disk image" spctl -a -vv --type open --context context:primary-signature "$dmg"

((dry_run)) || echo "release-macos.sh: $dmg is signed, notarised and stapled; Gatekeeper accepts it and the app"
