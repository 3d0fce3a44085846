#!/usr/bin/env bash
# Cross-compiles the Win32 host code for 64-bit Windows with MinGW-w64 (warnings are errors) into
# build/win32/ (or the folder given as $1):
#   penwick-win32-smoke.exe   the host program with the stand-in engine (runner/windows/smoke/); never
#                             shipped: Debian has no MinGW build of Qt, SQLite or QtKeychain, so the real
#                             engine cannot be linked here
#   host-rules-check.exe      the host rules' case tables, run under wine by the tests
#   model-trust-check.exe     the Windows walk of the model-file rule (common/live_stt/model_file_trust_win32.h)
#                             on the paths it is given
#   model-files-check.exe     this account's model files and folders on Windows (the held download's
#                             placing, the removal that never enters a reparse point, the own folder's
#                             list), run under wine by the tests
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/win32}
triple=x86_64-w64-mingw32
cxx=${TALLOWIN_MINGW_CXX:-$triple-g++}
windres=${TALLOWIN_MINGW_WINDRES:-$triple-windres}
for tool in "$cxx" "$windres" python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "build-win32: $tool not found (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tallowin-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
launcher=()
if command -v ccache >/dev/null && [[ "$(readlink -f "$(command -v "$cxx")")" != *ccache* ]]; then launcher=(ccache); fi

mkdir -p "$out/obj"
cxxflags=(-std=c++20 -O2 -Wall -Wextra -Wno-missing-field-initializers -Werror
  -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00
  -Irunner -Irunner/windows -Itests)
# Everything static: the executables run without MinGW's runtime DLLs beside them.
ldflags=(-static -static-libgcc -static-libstdc++)

object_of() { echo "$out/obj/$(echo "$1" | tr '/' '_').o"; }
compile() { "${launcher[@]}" "$cxx" "${cxxflags[@]}" -c "$1" -o "$(object_of "$1")"; }

host_sources=(runner/host_rules.cpp runner/windows/engine_project.cpp runner/windows/win32_window.cpp
  runner/windows/host_window.cpp runner/windows/plugin_registration.cpp runner/windows/host_program.cpp
  runner/windows/main.cpp)
smoke_sources=(runner/windows/smoke/stand_in_engine.cpp runner/windows/smoke/stand_in_plugins.cpp
  runner/windows/smoke/title_bar_recorder.cpp)

objects=()
for source in "${host_sources[@]}" "${smoke_sources[@]}"; do
  compile "$source"
  objects+=("$(object_of "$source")")
done

# Resources: the icon is drawn at build time; the .rc finds it through the include path.
python3 tools/make_icon.py "$out/penwick.ico"
"$windres" -I"$out" -Irunner/windows/resources runner/windows/resources/penwick.rc -O coff -o "$out/obj/penwick_res.o"

# The smoke program resolves DwmSetWindowAttribute itself (smoke/title_bar_recorder.cpp), so dwmapi's
# import library is not linked.
"$cxx" -municode -mwindows "${objects[@]}" "$out/obj/penwick_res.o" -o "$out/penwick-win32-smoke.exe" \
  "${ldflags[@]}" -luser32 -lgdi32 -lole32 -lshell32 -ladvapi32 -lshcore

compile tests/runner/windows/host_rules_check.cpp
"$cxx" "$(object_of tests/runner/windows/host_rules_check.cpp)" "$(object_of runner/host_rules.cpp)" \
  -o "$out/host-rules-check.exe" "${ldflags[@]}"
# The model-file rule's Windows walk (Qt-free, so it is compiled here with the other Win32 code).
trust_sources=(common/live_stt/model_file_rule.cpp common/live_stt/model_file_trust_win32.cpp
  common/live_stt/model_file_placement_win32.cpp common/live_stt/model_folder_win32.cpp
  tests/runner/windows/model_trust_check.cpp tests/runner/windows/model_files_check.cpp)
for source in "${trust_sources[@]}"; do
  "${launcher[@]}" "$cxx" "${cxxflags[@]}" -Icommon -c "$source" -o "$(object_of "$source")"
done
"$cxx" -municode "$(object_of common/live_stt/model_file_rule.cpp)" \
  "$(object_of common/live_stt/model_file_trust_win32.cpp)" "$(object_of tests/runner/windows/model_trust_check.cpp)" \
  -o "$out/model-trust-check.exe" "${ldflags[@]}" -ladvapi32
# NtCreateFile (ntdll) opens a folder's entries relative to the folder's handle.
"$cxx" -municode "$(object_of common/live_stt/model_file_rule.cpp)" \
  "$(object_of common/live_stt/model_file_trust_win32.cpp)" "$(object_of common/live_stt/model_file_placement_win32.cpp)" \
  "$(object_of common/live_stt/model_folder_win32.cpp)" "$(object_of tests/runner/windows/model_files_check.cpp)" \
  -o "$out/model-files-check.exe" "${ldflags[@]}" -ladvapi32 -lntdll

echo "build-win32: built $out/penwick-win32-smoke.exe, $out/host-rules-check.exe, $out/model-trust-check.exe" \
  "and $out/model-files-check.exe"
