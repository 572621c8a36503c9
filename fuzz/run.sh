#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each one for a bounded
# time (FUZZ_SECONDS, 45 by default) from its seed corpus. New inputs go to a scratch folder, so
# the seeds in fuzz/corpus/ stay as committed, and the files a target writes go to a temporary
# folder of its own (TMPDIR), removed afterwards; a crash, a broken invariant or an input that runs
# longer than 10 s leaves its input in build-fuzz/artifacts/ and fails the script.
#
#   fuzz/run.sh                          every target
#   fuzz/run.sh video board              only these (names as in the list below)
#   FUZZ_SECONDS=600 fuzz/run.sh video   a longer run
# FUZZ_BUILD_DIR chooses another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-45}
build=${FUZZ_BUILD_DIR:-build-fuzz}
# name : seed corpus folder (the executable is velk_fuzz_NAME)
targets=(sd_serial:sdserial config:config images:images board:board ps2_pic:ps2pic video:video
    state:state gdb:gdb)

selected=()
for name in "$@"; do
    found=
    for entry in "${targets[@]}"; do
        [ "${entry%%:*}" = "$name" ] && selected+=("$entry") && found=1
    done
    [ -n "$found" ] || { echo "unknown fuzz target: $name" >&2; exit 2; }
done
[ ${#selected[@]} -gt 0 ] || selected=("${targets[@]}")

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELK_BUILD_FUZZ=ON -DVELK_BUILD_TESTS=OFF -DVELK_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target velk_fuzz_targets

mkdir -p "$build/artifacts"
for entry in "${selected[@]}"; do
    target=velk_fuzz_${entry%%:*}
    corpus=fuzz/corpus/${entry#*:}
    scratch=$(mktemp -d)
    work=$(mktemp -d)
    trap 'rm -rf "$scratch" "$work"' EXIT
    echo "== $target for ${seconds}s"
    TMPDIR="$work" "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
        "$scratch" "$corpus"
    rm -rf "$scratch" "$work"
    trap - EXIT
done
