#!/usr/bin/env bash
# Starts the emulator on the default firmware: installs what is missing, builds the emulator and
# the firmware into build/ (only what changed), and opens the desktop window in the run folder
# build/run. Without a display (no DISPLAY or WAYLAND_DISPLAY) it runs the board without a
# window for a few seconds instead and writes a screenshot there.
# VELK_BUILD_DIR chooses another build folder, VELK_RUN_SECONDS the length of a windowless run.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

build=${VELK_BUILD_DIR:-build}
seconds=${VELK_RUN_SECONDS:-5}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)" --target velk velk-headless velk_firmware

run="$build/run"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Opening the emulator in $run"
    app="$(cd "$build" && pwd)/velk"
    cd "$run"
    exec "$app"
fi
echo "No display: running the board without a window for $seconds seconds in $run"
"$build/velk-headless" --dir "$run" --seconds "$seconds" --realtime --screenshot "$run/screen.png"
echo "Screenshot: $(cd "$run" && pwd)/screen.png"
