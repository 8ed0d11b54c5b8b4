#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings on, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --no-tests=error -j "$(nproc)" --output-on-failure --timeout 600
