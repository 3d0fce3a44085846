#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs one of them (never part of CI).
#   ./scripts/fuzz.sh [target] [libFuzzer options...]
# There is one target for each reader of outside input (fuzz/CMakeLists.txt lists them; `--list` prints
# their names). The target defaults to llm_json_fuzz; without options it runs for 60 seconds. New corpus entries go to
# build-fuzz/corpus/<target>, crashing inputs to build-fuzz/artifacts; the committed seeds in
# fuzz/seeds/<name> are read as well.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed; the fuzz targets need clang with libFuzzer" >&2
  exit 1
fi

if [[ ${1:-} == --list ]]; then
  sed -n 's/^fuzz_target(\([a-z_0-9]*\).*/\1/p' fuzz/CMakeLists.txt
  exit 0
fi

target=${1:-llm_json_fuzz}
shift || true
options=("$@")
if ((${#options[@]} == 0)); then options=(-max_total_time=60); fi

cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target "$target" ${TALLOWIN_JOBS:+-j "$TALLOWIN_JOBS"}

corpus=build-fuzz/corpus/$target
seeds=fuzz/seeds/${target%_fuzz}
mkdir -p "$corpus" build-fuzz/artifacts
options+=("-artifact_prefix=build-fuzz/artifacts/$target-")
inputs=("$corpus")
[[ -d "$seeds" ]] && inputs+=("$seeds")
exec "build-fuzz/$target" "${options[@]}" "${inputs[@]}"
