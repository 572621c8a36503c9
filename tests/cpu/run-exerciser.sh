#!/bin/sh
# Runs a CP/M instruction exerciser under velk-cpm: run-exerciser.sh EXERCISER VELK-CPM [OPTION...]
#
# The exercisers are not part of this repository. Without the file, the test is skipped (exit 77,
# which CTest reports as skipped) with a message saying where it is looked for; when CI is set,
# a missing exerciser fails instead, so that a CI run always exercises the CPU.
set -u
exerciser=$1
shift
if [ ! -f "$exerciser" ]; then
    printf '%s\n' "no exerciser at $exerciser." \
        "The Z80 instruction exercisers (zexdoc.com, a CP/M program) are read from" \
        "../shared/testdata beside the source folder, or from the folder given to CMake with" \
        "-DVELK_TESTDATA_DIR=FOLDER."
    if [ -n "${CI:-}" ]; then
        echo "CI is set: a missing exerciser is a failure."
        exit 1
    fi
    echo "Skipped."
    exit 77
fi
exec "$@" "$exerciser"
