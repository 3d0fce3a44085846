#!/usr/bin/env bash
# Builds and runs every benchmark (never part of CI's pass/fail). Extra arguments go to each benchmark.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh -DTALLOWIN_BUILD_TESTS=ON
cmake -S . -B build -DTALLOWIN_BUILD_BENCH=ON >/dev/null
cmake --build build
shopt -s nullglob
for bench in build/bench/*_bench; do
  echo "== $(basename "$bench")"
  case "$bench" in
    # The screens are measured on the test environment's private X server.
    *screens_at_scale_bench) ./scripts/with-test-env.sh "$bench" "$@" ;;
    *) "$bench" "$@" ;;
  esac
done
