#!/usr/bin/env bash
# Installs what is missing, builds Release into build/ and a sanitizer build into build-asan/,
# runs the tests of both, and then the fuzz targets for 45 seconds each (FUZZ_SECONDS).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

jobs=$(nproc)
werror=()
[ -n "${CI:-}" ] && werror=(-DVELK_WERROR=ON)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${werror[@]}"
cmake --build build -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_SANITIZE=ON \
    -DVELK_BUILD_BENCH=OFF "${werror[@]}"
cmake --build build-asan -j "$jobs"

ctest --test-dir build --output-on-failure -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The fuzz targets, built with clang, each for a short bounded time.
fuzz/run.sh
