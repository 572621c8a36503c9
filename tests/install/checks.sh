# Shared by the install and package tests (sourced): failures are counted, not fatal, so that a
# run reports every check that fails.
failures=0
# fail MESSAGE: reports a failed check.
fail() {
    printf 'FAIL: %s\n' "$1"
    failures=$((failures + 1))
}
# check DESCRIPTION COMMAND...: runs the command and counts a failure when it fails.
check() {
    description=$1
    shift
    "$@" || fail "$description"
}
# expected_files GUI: the files an install holds, relative to its prefix, one a line; GUI is
# "gui" when the desktop application is built.
expected_files() {
    for f in bin/velk-cpm bin/velk-headless share/doc/velk/copyright share/doc/velk/VERSION; do
        echo "$f"
    done
    for f in boot.rom monitor.eeprom card.img config.txt; do echo "share/velk/run/$f"; done
    for f in velk-asm velk-sdcc velk-new-board velk-eeprom-pack; do echo "bin/$f"; done
    for f in velk.inc velk.h velk_text.h crt0.s velk.c velk_text.c velk_font.c; do
        echo "share/velk/sdk/$f"
    done
    for f in hello.c sprites.c copper.asm sound.c sd.c; do echo "share/velk/sdk/examples/$f"; done
    if [ "$1" = gui ]; then
        for f in bin/velk bin/velk-launch share/applications/velk.desktop \
            share/icons/hicolor/scalable/apps/velk.svg; do
            echo "$f"
        done
    fi
}
