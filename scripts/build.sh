#!/usr/bin/env bash
# Configures (once) and builds the project into ./build with Ninja and ccache.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/tallowin-ccache}
# Paths under the checkout are hashed relative to it, so several checkouts share cached objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Precompiled headers change their timestamps; these settings let ccache reuse them.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
# Ninja's moc step only knows the headers it saw before: when the set of headers changes (a new file,
# a merge), drop the moc time stamps so moc scans again.
headers=$( (find app tests workers runner -name '*.h' 2>/dev/null || true) | sort | sha1sum)
if [[ -f build/.header-list && "$(cat build/.header-list)" != "$headers" ]]; then
  find build -path '*_autogen/timestamp' -delete
fi
echo "$headers" >build/.header-list
# TALLOWIN_JOBS limits parallel compile jobs (default: Ninja's own choice).
cmake --build build ${TALLOWIN_JOBS:+-j "$TALLOWIN_JOBS"}
