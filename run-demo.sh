#!/usr/bin/env bash
# Installs what is missing, builds the program, creates the demo site in ./demo when it is
# not there yet (printing the demo log-in), and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")"
./bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kelvo kelvo-admin kelvo-scale-sim
if [ ! -f demo/KELVO.INI ]; then
  build/tools/kelvo-admin demo demo
  echo "(kelvo-admin passwd demo ADMIN sets a new password if you lose this one)"
fi
cd demo
exec ../build/app/kelvo KELVO.INI
