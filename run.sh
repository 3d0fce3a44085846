#!/usr/bin/env bash
# Installs what a fresh machine lacks, builds, and starts the application.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
exec ./build/penwick "$@"
