#!/usr/bin/env bash
# Starts the emulator on the default firmware: installs what is missing, builds the emulator and
# the firmware into build/ (only what changed), and runs the board without a window for a few
# seconds in the run folder build/run, writing a screenshot of the screen there.
# VELK_BUILD_DIR chooses another build folder, VELK_RUN_SECONDS another run length.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

build=${VELK_BUILD_DIR:-build}
seconds=${VELK_RUN_SECONDS:-5}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target velk-headless velk_firmware

run="$build/run"
echo "Running the board for $seconds seconds in $run"
"$build/velk-headless" --dir "$run" --seconds "$seconds" --realtime --screenshot "$run/screen.png"
echo "Screenshot: $(cd "$run" && pwd)/screen.png"
