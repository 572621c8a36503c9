#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each one for a bounded
# time (FUZZ_SECONDS, 30 by default) from its seed corpus. New inputs go to a scratch folder, so
# the seeds in fuzz/corpus/ stay as committed; a crash leaves its input in build-fuzz/artifacts/
# and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELK_BUILD_FUZZ=ON -DVELK_BUILD_TESTS=OFF -DVELK_BUILD_BENCH=OFF
cmake --build build-fuzz -j "$(nproc)" --target velk_fuzz_targets

mkdir -p build-fuzz/artifacts
# target name : seed corpus folder
for entry in velk_fuzz_sd_serial:sdserial; do
    target=${entry%%:*}
    corpus=fuzz/corpus/${entry#*:}
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    echo "== $target for ${seconds}s"
    "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/ "$scratch" "$corpus"
    rm -rf "$scratch"
    trap - EXIT
done
