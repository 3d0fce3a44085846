#!/usr/bin/env bash
# Configures (once) and builds the project into ./build with Ninja and ccache.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/tallowin-ccache}
# Paths under the checkout are hashed relative to it, and the working folder is left out of the hash
# (ccache adds it by default when debug information is made), so several checkouts share cached objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}
# Configured once; arguments (cache settings such as -DTALLOWIN_BUILD_TESTS=ON) configure it again.
if [[ ! -f build/build.ninja || $# -gt 0 ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
# TALLOWIN_JOBS limits parallel compile jobs (default: Ninja's own choice); TALLOWIN_TARGETS names the
# targets to build (default: all).
read -r -a targets <<<"${TALLOWIN_TARGETS:-}"
cmake --build build ${TALLOWIN_JOBS:+-j "$TALLOWIN_JOBS"} ${targets[@]+--target "${targets[@]}"}
