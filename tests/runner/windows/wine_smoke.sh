#!/usr/bin/env bash
# Checks of the Win32 host, cross-compiled with MinGW-w64 and run under wine in a fresh prefix on the
# test environment's private X server. Evidence of wine's Win32, not of Windows.
#
#   wine_smoke.sh <mode> <source dir> <output dir>
#     prepare    cross-builds (scripts/build-win32.sh) and makes a fresh wine prefix with LogPixels = 144
#                and AppsUseLightTheme = 0
#     rules      the host rules' case tables and 2,000 texts against WideCharToMultiByte
#     window     the smoke program started with: a é "b c"; after its first frame it reports the window,
#                the arguments and the plug-ins, resizes the window and sends it a DPI change, a
#                colourisation change and a font change, then closes it when this script has seen it
#     fail       the smoke program with a stand-in engine that has no view
#     resources  the executable's version block, manifest and icon group (wrestool)
#     placement  model-files-check.exe: a downloaded model file held for its check takes its name (or is
#                removed) through its handle, and the former sequence (reader open, move by path) fails
#     folders    model-files-check.exe: removal by handle (with Unix symbolic links made here, since wine
#                makes no Windows ones), the own folder's list and the rule's walk of it
#                Each on a drive of its own (P:, M:), so that the rule's walk from the drive's top sees
#                only folders this script made (and the two may run at once).
#
# Ends with 77 (skipped) when MinGW, wine, icoutils or the X server is missing. Wine never reaches the
# network: its Mono and Gecko installers (and its desktop-menu writer) are switched off, and where the
# kernel allows it (and the X server is reachable from it) every wine process runs in a network
# namespace of its own with only loopback.
set -euo pipefail

mode=$1
source_dir=$2
out=$(realpath -m "$3")  # wine takes only an absolute prefix path
wine=${TALLOWIN_WINE:-/usr/lib/wine/wine64}  # Debian's wine64 keeps its loader off the PATH
smoke="$out/penwick-win32-smoke.exe"

echo "win32 ($mode): evidence of wine's Win32, not of Windows"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

needs_mingw() { command -v x86_64-w64-mingw32-g++ >/dev/null || skip "no MinGW-w64 (g++-mingw-w64-x86-64-posix)"; }
needs_wine() {
  [[ -x "$wine" ]] || skip "no wine ($wine)"
  [[ -n "${DISPLAY:-}" ]] || skip "no X server (run through ./test.sh)"
}

export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# A network namespace of its own where the kernel allows it and the X server stays reachable from it:
# an X server that offers only its abstract socket (no /tmp/.X11-unix entry, seen on some machines)
# cannot be reached from another network namespace, and wine then ends its windowed programs with
# code 1 before they print anything. There the checks run without the namespace; the switched-off
# installers above still keep wine off the network.
reaches_x() { [[ -z "${DISPLAY:-}" ]] || "$@" xwininfo -root >/dev/null 2>&1; }
isolate=()
for candidate in "unshare -n" "unshare -rn"; do
  read -ra command <<<"$candidate"
  if "${command[@]}" true 2>/dev/null && reaches_x "${command[@]}"; then
    isolate=("${command[@]}")
    break
  fi
done
[[ ${#isolate[@]} -gt 0 ]] || echo "note: wine runs without a network namespace of its own (none reaches the X server)"
# A program that hangs is stopped after two minutes.
run_wine() { timeout 120 "${isolate[@]}" "$wine" "$@"; }

case "$mode" in
  prepare)
    needs_mingw
    "$source_dir/scripts/build-win32.sh" "$out"
    [[ -x "$wine" ]] || skip "no wine ($wine); built only"
    [[ -n "${DISPLAY:-}" ]] || skip "no X server; built only"
    rm -rf "$WINEPREFIX"
    run_wine wineboot -i >/dev/null 2>&1
    run_wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
    run_wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' \
      /v AppsUseLightTheme /t REG_DWORD /d 0 /f >/dev/null 2>&1
    echo "prefix ready: $WINEPREFIX"
    ;;

  rules)
    needs_mingw
    needs_wine
    run_wine "$out/host-rules-check.exe" | tr -d '\r'
    ;;

  window)
    needs_mingw
    needs_wine
    log="$out/window.log"
    close_file="$out/window.close"
    rm -f "$log" "$close_file"
    # The smoke program closes its window once this file exists, so the window can be looked at first.
    TALLOWIN_SMOKE_CLOSE_FILE="Z:$(echo "$close_file" | tr '/' '\\')" \
      run_wine "$smoke" a é "b c" >"$log" 2>&1 &
    pid=$!
    found=""
    for _ in $(seq 300); do
      found=$(xwininfo -root -children 2>/dev/null | grep -F '"Tallowin": ("penwick-win32-smoke.exe"' || true)
      [[ -n "$found" ]] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    touch "$close_file"
    code=0
    wait "$pid" || code=$?
    tr -d '\r' <"$log" >"$log.txt"
    cat "$log.txt"
    [[ -n "$found" ]] || fail "xwininfo found no window titled Tallowin"
    echo "xwininfo: $found"
    [[ $code -eq 0 ]] || fail "exit code $code after WM_CLOSE, expected 0"
    expected=$(cat <<'LINES'
title bar dark: 1
plugin: secure_store secure_store
plugin: text_to_speech text_to_speech
plugin: audio_playback audio_playback
plugin: permissions permissions
plugin: audio_recorder audio_recorder
plugin: share share
plugin: speech_recognition speech_recognition
plugin: sqlite sqlite
plugin: url_launcher url_launcher
first frame: visible before 0, after 1
window: 15 15 1920 1080
view fills client: 1
project: data\assets data\icudtl.dat data\app.so
arguments: 3
argument: a
argument: é
argument: b c
view has focus: 1
after resize view fills client: 1
after dpi change: 100 50 1600 900
title bar dark: 1
fonts reloaded, offered to the engine first: 1
host window class registered: 1
engine released
host window class registered at exit: 0
LINES
)
    diff <(echo "$expected") "$log.txt" || fail "the smoke program's report differs from the expected one (above)"
    ;;

  fail)
    needs_mingw
    needs_wine
    code=0
    output=$(TALLOWIN_SMOKE_FAIL_VIEW=1 run_wine "$smoke" 2>&1 | tr -d '\r') || code=$?
    echo "$output"
    [[ $code -eq 1 ]] || fail "exit code $code, expected 1"
    grep -q '^first frame' <<<"$output" && fail "a window without an engine view was shown"
    grep -qx 'engine released' <<<"$output" || fail "the failed engine was not released"
    ;;

  resources)
    needs_mingw
    command -v wrestool >/dev/null || skip "no wrestool (icoutils)"
    listing=$(wrestool -l "$smoke")
    echo "$listing"
    grep -q -- '--type=16 --name=1 ' <<<"$listing" || fail "no version block"
    grep -q -- '--type=24 --name=1 ' <<<"$listing" || fail "no manifest"
    grep -q -- '--type=14 --name=101 ' <<<"$listing" || fail "no icon group 101"
    group="$out/group101.ico"
    wrestool -x --type=14 --name=101 "$smoke" >"$group"
    sizes=$(icotool -l "$group" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=32 .*/\1x\2/p' |
      tr '\n' ' ')
    [[ "$sizes" == "16x16 20x20 24x24 32x32 40x40 48x48 64x64 128x128 256x256 " ]] ||
      fail "icon group 101 holds '$sizes', expected nine 32-bit images of 16 to 256 pixels"
    manifest=$(wrestool -x --raw --type=24 --name=1 "$smoke")
    grep -q 'PerMonitorV2' <<<"$manifest" || fail "the manifest lacks PerMonitorV2"
    grep -q 'level="asInvoker"' <<<"$manifest" || fail "the manifest lacks asInvoker"
    grep -q '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' <<<"$manifest" || fail "the manifest does not name Windows 10"
    version=$(wrestool -x --raw --type=16 --name=1 "$smoke" | iconv -f UTF-16LE -t UTF-8 2>/dev/null |
      tr -d '\0' || true)
    # The text pairs of the block, key then value (the zero padding between them is dropped above).
    for pair in FileDescriptionTallowin ProductNameTallowin FileVersion1.0.3+13 ProductVersion1.0.3+13 \
      InternalNamepenwick OriginalFilenamepenwick.exe; do
      grep -qF "$pair" <<<"$version" || fail "the version block lacks $pair"
    done
    ;;

  placement | folders)
    needs_mingw
    needs_wine
    drive="$out/model-files-$mode"
    letter=$([[ $mode == placement ]] && echo P || echo M)
    rm -rf "$drive"
    mkdir -m 0755 -p "$drive/work"
    ln -sfn "$drive" "$WINEPREFIX/dosdevices/${letter,}:"
    links=()
    if [[ $mode == folders ]]; then
      mkdir -p "$drive/victim/inner" "$drive/work/tree"
      printf kept >"$drive/victim/kept.txt"
      printf plain >"$drive/work/tree/plain.txt"
      ln -s "$drive/victim" "$drive/work/tree/link"
      ln -s "$drive/victim" "$drive/work/link"
      links=("$letter:\work\tree" "$letter:\work\link" "$letter:\victim")
    fi
    code=0
    output=$(run_wine "$out/model-files-check.exe" "$mode" "$letter:\work" "${links[@]}" 2>&1 | tr -d '\r') || code=$?
    echo "$output"
    if [[ $mode == folders ]]; then
      [[ "$(cat "$drive/victim/kept.txt" 2>/dev/null)" == kept && -d "$drive/victim/inner" ]] ||
        fail "what the links lead to was removed"
    fi
    [[ $code -eq 0 ]] || fail "exit code $code (a case above failed)"
    ;;

  *)
    fail "unknown mode $mode"
    ;;
esac
echo "PASSED: win32 $mode"
