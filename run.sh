#!/usr/bin/env bash
# Installs what the application needs on a fresh machine, builds it, and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh --app
# Only the application: the host, its library, the speech worker and the assets (./test.sh builds the rest).
TALLOWIN_TARGETS="penwick live-stt-worker speech_runtime" ./scripts/build.sh
exec ./build/penwick "$@"
