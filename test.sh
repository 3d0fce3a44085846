#!/usr/bin/env bash
# Installs what a fresh machine lacks, builds, and runs every test inside a private X server, D-Bus
# session with keyring and PulseAudio. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh -DTALLOWIN_BUILD_TESTS=ON
# Includes point only down the layers (docs/architecture.md, docs/decisions/layers-and-naming.md), and qmllint finds nothing in our QML.
python3 tools/check_layers.py
# No co_await operand builds a lambda or calls a member of a temporary (docs/toolchain-notes.md).
python3 tools/check_awaits.py
# The screens take their colours and font sizes from the theme (app/core/app_theme.h).
python3 tools/check_theme.py
# Every popup declares the closing guard (app/shared/widgets/closing_guard.h).
python3 tools/check_popups.py
# No file of a unity-built target passes a using-directive or a file-local function's name on to the
# files after it in its unit (docs/decisions/build-and-toolchain.md).
python3 tools/check_unity.py
cmake --build build --target app_qmllint
mkdir -p build/test-artifacts build/screenshots
exec ./scripts/with-test-env.sh ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
