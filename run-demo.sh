#!/usr/bin/env bash
# Installs what is missing, builds the program, creates the demo site in ./demo when it is
# not there yet (printing the demo log-in), starts the simulated weight indicator on the
# demo's COM1 (a truck arriving, standing still and leaving, loaded and then empty) and
# starts the program on it.
set -euo pipefail
cd "$(dirname "$0")"
./bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kelvo kelvo-admin kelvo-scale-sim
if [ ! -f demo/KELVO.INI ]; then
  build/tools/kelvo-admin demo demo
  echo "(kelvo-admin passwd demo ADMIN sets a new password if you lose this one)"
fi
# The truck drives on, stands still loaded (weigh it in), drives off; later it comes back
# empty (weigh it out). The simulator ends with the program.
build/tools/scale_sim/kelvo-scale-sim --link "$PWD/demo/scale-com1" --quiet --loop \
  --profile "hold:0:4;ramp:0:14520:3;hold:14520:25;ramp:14520:0:3;hold:0:6;ramp:0:5230:3;hold:5230:25;ramp:5230:0:3;hold:0:6" &
SIM=$!
trap 'kill "$SIM" 2>/dev/null || true' EXIT
cd demo
../build/app/kelvo KELVO.INI
