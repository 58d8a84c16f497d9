#!/usr/bin/env bash
# scripts/release-macos.sh off macOS: stand-in codesign, xcrun, ditto, hdiutil
# and spctl record their arguments, so that every step's order and arguments
# are checked against a bundle laid out as the build makes it (with Sparkle
# 2's helpers embedded, and without Sparkle). A stand-in that fails, or a
# notary verdict other than "Accepted", must stop the script at that step,
# named, with nothing after it run; --dry-run prints the same commands and
# runs none.
#   release_script_test.sh SCRIPT ENTITLEMENTS
set -euo pipefail
script=$1 entitlements=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-release-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# ---- The stand-ins -----------------------------------------------------------
# Each records its call as a shell-quoted line; it fails (status 7) when the line
# matches STANDIN_FAIL. notarytool answers with STANDIN_VERDICT (default Accepted).
mkdir -p "$work/bin"
cat >"$work/bin/standin" <<'EOF'
#!/usr/bin/env bash
tool=${0##*/}
printf -v line '%q ' "$tool" "$@"
line=${line% }
echo "$line" >>"$STANDIN_LOG"
if [[ -n ${STANDIN_FAIL:-} && $line =~ $STANDIN_FAIL ]]; then
  echo "$tool: refused" >&2
  exit 7
fi
case "$tool $1 ${2:-}" in
  "xcrun notarytool submit") echo "{\"id\":\"2b5c1d9e-0000-4000-8000-00000000beef\",\"status\":\"${STANDIN_VERDICT:-Accepted}\",\"message\":\"Processing complete\"}" ;;
  "xcrun notarytool log") echo '{"issues": [{"message": "The signature does not include a secure timestamp."}]}' ;;
  "ditto "*) [[ $1 == -c ]] || mkdir -p "${*: -1}" ;;  # a copy makes its destination
esac
EOF
chmod +x "$work/bin/standin"
for tool in codesign xcrun ditto hdiutil spctl; do ln -s standin "$work/bin/$tool"; done
export STANDIN_LOG="$work/calls.log"

# A bundle as the build writes it; with Sparkle 2 and its helpers when $1 is "sparkle".
make_app() {
  local app="$work/build/Tarnwick.app"
  rm -rf "$work/build" && mkdir -p "$app/Contents/MacOS" "$app/Contents/Resources"
  : >"$app/Contents/MacOS/Tarnwick"
  printf '<plist version="1.0">\n<dict>\n  <key>CFBundleShortVersionString</key>\n  <string>1.4.2</string>\n</dict>\n</plist>\n' \
    >"$app/Contents/Info.plist"
  if [[ $1 == sparkle ]]; then
    local b="$app/Contents/Frameworks/Sparkle.framework/Versions/B"
    mkdir -p "$b/XPCServices/Installer.xpc" "$b/XPCServices/Downloader.xpc" "$b/Updater.app"
    : >"$b/Autoupdate"
  fi
}

identity="Developer ID Application: Tarnwick Test (TEAM123456)"
profile=tarnwick-notary
app="$work/build/Tarnwick.app"
fw="$app/Contents/Frameworks/Sparkle.framework/Versions/B"
dmg="$work/build/Tarnwick-1.4.2.dmg"
zip="$work/build/Tarnwick-1.4.2-notary.zip"
staging="$work/build/Tarnwick-1.4.2"
sign=(codesign --force --sign "$identity" --options runtime --timestamp)

# The calls a release makes, in order (shell-quoted lines).
calls=()
expect_call() { local line; line=$(printf '%q ' "$@"); calls+=("${line% }"); }
expect_sparkle() {
  expect_call "${sign[@]}" "$fw/XPCServices/Installer.xpc"
  expect_call "${sign[@]}" --preserve-metadata=entitlements "$fw/XPCServices/Downloader.xpc"
  expect_call "${sign[@]}" "$fw/Autoupdate"
  expect_call "${sign[@]}" "$fw/Updater.app"
  expect_call "${sign[@]}" "$app/Contents/Frameworks/Sparkle.framework"
}
expect_release() {
  expect_call "${sign[@]}" --entitlements "$entitlements" "$app"
  expect_call codesign --verify --deep --strict --verbose=2 "$app"
  expect_call ditto -c -k --keepParent "$app" "$zip"
  expect_call xcrun notarytool submit "$zip" --keychain-profile "$profile" --wait --output-format json
  expect_call xcrun stapler staple "$app"
  expect_call ditto "$app" "$staging/Tarnwick.app"
  expect_call hdiutil create -volname Tarnwick -srcfolder "$staging" -fs HFS+ -format UDZO -ov "$dmg"
  expect_call codesign --force --sign "$identity" --timestamp "$dmg"
  expect_call xcrun notarytool submit "$dmg" --keychain-profile "$profile" --wait --output-format json
  expect_call xcrun stapler staple "$dmg"
  expect_call spctl -a -vv --type execute "$app"
  expect_call spctl -a -vv --type open --context context:primary-signature "$dmg"
}

# Runs the script on a fresh bundle; sets status, output and recorded (the calls made).
status=0 output="" recorded=()
release() {
  : >"$STANDIN_LOG"
  status=0
  output=$(PATH="$work/bin:$PATH" "$script" --identity "$identity" --profile "$profile" --app "$app" "$@" 2>&1) ||
    status=$?
  mapfile -t recorded <"$STANDIN_LOG"
}
same_calls() {
  local want=("$@")
  [[ ${#recorded[@]} == "${#want[@]}" ]] || return 1
  local i
  for i in "${!want[@]}"; do [[ ${recorded[i]} == "${want[i]}" ]] || return 1; done
}
show_calls() { printf '  made: %s\n' "${recorded[@]}"; }

# ---- A release with Sparkle: inside out, every step, in order ----------------
make_app sparkle
calls=() && expect_sparkle && expect_release
full=("${calls[@]}")
release
if [[ $status != 0 ]] || ! same_calls "${full[@]}"; then
  fail "a release with Sparkle (status $status): $output"; show_calls; printf '  wanted: %s\n' "${full[@]}"
fi
[[ -L $staging/Applications || ! -e $staging ]] || fail "the disk image's folder was left behind"
[[ $output == *"Tarnwick-1.4.2.dmg is signed, notarised and stapled"* ]] || fail "no closing line: $output"

# --dry-run: the same commands printed (as typed), none run, nothing made.
release --dry-run
printed=$(grep -E '^(codesign|xcrun|ditto|hdiutil|spctl) ' <<<"$output" || true)
mapfile -t printed_lines <<<"$printed"
[[ $status == 0 && ${#recorded[@]} == 0 ]] || fail "--dry-run ran something (status $status): ${recorded[*]}"
[[ ${#printed_lines[@]} == "${#full[@]}" ]] || fail "--dry-run printed ${#printed_lines[@]} tool commands, not ${#full[@]}: $output"
words=()
for i in "${!full[@]}"; do
  # The printed command, read back by the shell, is the recorded call.
  eval "words=(${printed_lines[i]:-})"
  line=$(printf '%q ' "${words[@]}")
  [[ ${line% } == "${full[i]}" ]] || { fail "--dry-run line $((i + 1)): ${printed_lines[i]:-}"; break; }
done
[[ $output == *"ln -s /Applications $staging/Applications"* ]] || fail "--dry-run does not show the /Applications link"
[[ ! -e $zip && ! -e $staging ]] || fail "--dry-run made files"

# ---- Without Sparkle the app is signed first ----------------------------------
make_app plain
calls=() && expect_release
release
same_calls "${calls[@]}" || { fail "a release without Sparkle"; show_calls; }

# ---- A failing step stops the script, which names it --------------------------
make_app sparkle
steps=(
  "Downloader.xpc:sign Sparkle's Downloader service"
  "Sparkle.framework\$:sign Sparkle.framework"
  "--entitlements:sign Tarnwick.app"
  "--verify:verify the signatures"
  "notarytool submit .*zip:notarise the app"
  "stapler staple .*app\$:staple the app's ticket"
  "hdiutil:build the disk image"
  "--timestamp .*dmg\$:sign the disk image"
  "notarytool submit .*dmg:notarise the disk image"
  "stapler staple .*dmg\$:staple the disk image's ticket"
  "--type execute:ask Gatekeeper about the app"
  "--type open:ask Gatekeeper about the disk image"
)
for entry in "${steps[@]}"; do
  pattern=${entry%%:*} step=${entry#*:}
  STANDIN_FAIL=$pattern release
  # The calls up to and including the failing one, and none after it.
  n=0
  for call in "${full[@]}"; do
    n=$((n + 1))
    grep -Eq -- "$pattern" <<<"$call" && break
  done
  if [[ $status != 1 || $output != *"step failed: $step ("* ]] || ! same_calls "${full[@]:0:n}"; then
    fail "a failing '$step' (status $status): $(tail -n 1 <<<"$output")"; show_calls
  fi
done

# ---- The notary service's "Invalid": its log is shown, nothing is stapled -----
STANDIN_VERDICT=Invalid release
last=$(printf '%q ' xcrun notarytool log 2b5c1d9e-0000-4000-8000-00000000beef --keychain-profile "$profile")
if [[ $status != 1 || $output != *"step failed: notarise the app (the notary service did not accept it"* ||
      $output != *"secure timestamp"* || ${recorded[-1]} != "${last% }" ]]; then
  fail "an Invalid verdict (status $status): $output"; show_calls
fi

# ---- What is refused before anything is signed -------------------------------
refusals=(
  "--identity Apple Development: Tarnwick Test (TEAM123456)|not a Developer ID Application identity"
  "--profile |--profile is missing"
  "--app $work/nowhere.app|is not a built Tarnwick.app"
)
for entry in "${refusals[@]}"; do
  option=${entry%%|*} refusal=${entry#*|}
  : >"$STANDIN_LOG"
  status=0
  output=$(PATH="$work/bin:$PATH" "$script" --identity "$identity" --profile "$profile" --app "$app" \
    "${option%% *}" "${option#* }" 2>&1) || status=$?
  [[ $status == 2 && $output == *"$refusal"* && ! -s $STANDIN_LOG ]] || fail "$option (status $status): $output"
done

((failures == 0)) || { echo "$failures release script expectation(s) failed" >&2; exit 1; }
echo "release-macos.sh: the steps, their order and arguments, failures, the notary's verdict and --dry-run as expected"
