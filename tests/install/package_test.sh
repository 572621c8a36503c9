#!/bin/sh
# Builds the Debian package with `cpack -G DEB` from the build folder into a temporary folder and
# checks it: its name and version; its files, exactly those that `cmake --install` installs,
# under /usr; the desktop entry naming /usr/bin/velk-launch; the licence and the version file;
# and the libraries dpkg-shlibdeps found, in its Depends: Qt 6 and SDL2 with the GUI, libpng,
# zstd and xxHash always.
# Exits 77 (skipped) when the Debian packaging tools are missing and CI is not set.
# usage: package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION gui|nogui sdl|nosdl
set -u
cpack=$1
build=$2
source=$3
version=$4
gui=$5
sdl=$6

for tool in dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null 2>&1 && continue
    if [ -n "${CI:-}" ]; then
        echo "FAIL: $tool is missing (scripts/install-deps.sh installs dpkg-dev)"
        exit 1
    fi
    echo "SKIP: $tool is missing (scripts/install-deps.sh installs dpkg-dev)"
    exit 77
done

. "$(dirname "$0")/checks.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/velk package.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
fi
set -- "$tmp"/out/*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    cat "$tmp/cpack.log"
    echo "FAIL: cpack made no single .deb file: $*"
    exit 1
fi
deb=$1
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
check "the package is not called velk: $(field Package)" test "$(field Package)" = velk
check "the package's version $(field Version) is not $version" test "$(field Version)" = "$version"
for name in Maintainer Section Description Architecture; do
    check "the package has no $name" test -n "$(field "$name")"
done

# The files, exactly: the install test's list under /usr.
expected_files "$gui" | sed 's|^|/usr/|' | sort >"$tmp/expected"
dpkg-deb -c "$deb" >"$tmp/contents" || fail "dpkg-deb -c cannot list the package"
# Lines as "-rwxr-xr-x root/root 12345 2026-12-14 04:00 ./usr/bin/velk"; folders end in "/".
awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' "$tmp/contents" | sort >"$tmp/packed"
check "the package's files are not the expected ones" diff "$tmp/expected" "$tmp/packed"
for program in velk-headless velk-cpm velk velk-launch; do
    grep -q " \./usr/bin/$program\$" "$tmp/contents" || continue
    check "/usr/bin/$program is not executable" grep -q "^-rwxr-xr-x .* \./usr/bin/$program\$" \
        "$tmp/contents"
done

root=$tmp/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x cannot unpack the package"
check "the packed copyright is not LICENSE" cmp -s "$source/LICENSE" "$root/usr/share/doc/velk/copyright"
check "the packed VERSION does not hold $version" test "$(cat "$root/usr/share/doc/velk/VERSION")" = "$version"
if [ "$gui" = gui ]; then
    check "the desktop entry does not start /usr/bin/velk-launch" \
        grep -qxF 'Exec=/usr/bin/velk-launch' "$root/usr/share/applications/velk.desktop"
fi

check "the package does not suggest sdcc and z80asm for the kit: $(field Suggests)" \
    test "$(field Suggests)" = "sdcc, z80asm"

# Depends, one package a line without its version: "libc6 (>= 2.34), libpng16-16 (>= 1.6.2)".
field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep . >"$tmp/depends"
echo "Depends: $(field Depends)"
# depends_on NAME_PATTERN: some dependency's name matches the pattern (grep -E, whole name).
depends_on() { grep -qxE "$1" "$tmp/depends"; }
needed="libc6 libstdc\+\+6 libpng16-16(t64)? libzstd1 libxxhash0"
if [ "$gui" = gui ]; then
    needed="$needed libqt6core6(t64)? libqt6gui6(t64)? libqt6widgets6(t64)?"
else
    check "without the GUI the package depends on Qt" test -z "$(grep '^libqt6' "$tmp/depends")"
fi
if [ "$gui" = gui ] && [ "$sdl" = sdl ]; then
    needed="$needed libsdl2-2\.0-0"
else
    check "without SDL2 the package depends on it" test -z "$(grep '^libsdl2' "$tmp/depends")"
fi
set -f # the patterns are not file names
for pattern in $needed; do
    check "the package does not depend on $pattern" depends_on "$pattern"
done
set +f

if [ "$failures" -ne 0 ]; then
    echo "--- dpkg-deb -c"
    cat "$tmp/contents"
    echo "$failures check(s) failed"
    exit 1
fi
echo "package: all checks passed"
