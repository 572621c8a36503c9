#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the tools need, when any is missing.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev z80asm libpng-dev libsdl2-dev)
# libz80ex, a Z80 emulator in C, is what velk_bench_cpu_peer measures this core against.
packages+=(libz80ex-dev)
# zstd compresses save states, xxHash identifies SD card images.
packages+=(libzstd-dev libxxhash-dev)
# Qt 6 Widgets for the desktop application; Xvfb, xdotool, a window manager and the X window
# tools (xprop, xwininfo) for its end-to-end test.
packages+=(qt6-base-dev xvfb xauth xdotool openbox x11-utils)
# XInput2 for the window's desktop-wide mouse buttons; xmessage (x11-utils) for their test.
packages+=(libxi-dev libx11-dev pkg-config)
# Python 3, whose termios is the host-side client of the serial port's pseudo-terminal test.
packages+=(python3)
# desktop-file-validate for the install test's desktop entry.
packages+=(desktop-file-utils)
# dpkg-shlibdeps (and file, which CPack uses to find the programs) for the Debian package.
packages+=(dpkg-dev file)
# sdcc compiles the software kit's C programs and examples (velk-sdcc).
packages+=(sdcc)
# clang with libFuzzer and the sanitizer runtimes, for fuzz/run.sh.
packages+=(clang libclang-rt-14-dev)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
