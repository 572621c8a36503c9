#!/bin/sh
# Installs the build with `cmake --install` into a temporary prefix whose path has a space, and
# checks one side of the result:
#   files     the installed files, exactly: the programs, the run folder template (equal to the
#             build's run folder), the licence, the version file (the version the installed
#             velk-headless prints), the software kit (whose commands make a program's run
#             folder), the desktop entry and the icon; without the GUI, no velk,
#             launcher, desktop entry or icon
#   launcher  velk-launch's per-user run folder, with the installed velk replaced by a stub that
#             records the folder and the arguments it was started with
# usage: install_test.sh CMAKE BUILD_DIR gui|nogui files|launcher [DESKTOP_FILE_VALIDATE]
set -u
cmake=$1
build=$2
gui=$3
side=$4
validate=${5:-}

. "$(dirname "$0")/checks.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/velk install.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/the prefix"
if ! "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    echo "FAIL: cmake --install $build"
    exit 1
fi
template=$prefix/share/velk/run
run_files="boot.rom monitor.eeprom card.img config.txt"
entry=$prefix/share/applications/velk.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/velk.svg
doc=$prefix/share/doc/velk

has_line() { grep -qxF -- "$2" "$1"; }

check_files() {
    expected_files "$gui" | sort >"$tmp/expected"
    (cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) >"$tmp/installed"
    check "the installed files are not the expected ones" diff "$tmp/expected" "$tmp/installed"

    for program in velk-headless velk-cpm velk velk-launch velk-asm velk-sdcc velk-new-board \
        velk-eeprom-pack; do
        [ -e "$prefix/bin/$program" ] || continue
        check "bin/$program is not executable" test -x "$prefix/bin/$program"
    done
    check "the installed velk-headless does not run" "$prefix/bin/velk-headless" --help >/dev/null
    version=$(cat "$doc/VERSION")
    check "the installed VERSION is empty" test -n "$version"
    for program in velk-headless velk-cpm; do
        printed=$("$prefix/bin/$program" --version)
        check "$program --version prints $printed, the install $version" \
            test "$printed" = "$program $version"
    done
    # The kit's commands find the kit, the packer and the template from their own folder.
    printf '\tinclude "velk.inc"\n\tout (sys_low_page), a\n' >"$tmp/a program.asm"
    check "the installed velk-asm fails" \
        "$prefix/bin/velk-asm" "$tmp/a program.asm" -o "$tmp/a program.eeprom"
    check "the installed velk-new-board fails" \
        "$prefix/bin/velk-new-board" "$tmp/a board" "$tmp/a program.eeprom" >/dev/null
    printf '#include <velk.h>\nvoid main(void) { sys_low_page = 0; }\n' >"$tmp/a program.c"
    check "the installed velk-sdcc fails" \
        "$prefix/bin/velk-sdcc" "$tmp/a program.c" -o "$tmp/a C program.eeprom"
    check "velk-new-board's folder lacks the program" \
        cmp "$tmp/a program.eeprom" "$tmp/a board/program.eeprom"
    check "velk-new-board's folder lacks the boot ROM" cmp "$template/boot.rom" "$tmp/a board/boot.rom"
    check "the installed copyright is not the MIT licence" grep -qx 'MIT License' "$doc/copyright"
    for f in $run_files; do
        check "the template's $f differs from the build's run folder" cmp "$build/run/$f" "$template/$f"
    done
    [ "$gui" = gui ] || return 0

    case $prefix in
        *' '*) exec_line="Exec=\"$prefix/bin/velk-launch\"" ;;
        *) exec_line="Exec=$prefix/bin/velk-launch" ;;
    esac
    for line in '[Desktop Entry]' 'Type=Application' 'Name=VELK Z80 Board Emulator' \
        "$exec_line" 'Icon=velk' 'Terminal=false' 'Categories=Development;Emulator;'; do
        check "the desktop entry has no line $line" has_line "$entry" "$line"
    done
    if [ -n "$validate" ]; then
        check "desktop-file-validate rejects the desktop entry" "$validate" "$entry"
    else
        echo "desktop-file-validate not found: the desktop entry's syntax is not validated"
    fi
    check "the icon is not an SVG image" grep -q '<svg ' "$icon"
}

# The stub velk writes its working folder and argument count to $VELK_STUB_RECORD and exits
# with $VELK_STUB_STATUS.
stub_velk() {
    cat >"$prefix/bin/velk" <<'EOF'
#!/bin/sh
{ pwd; echo "$#"; } >"$VELK_STUB_RECORD"
exit "${VELK_STUB_STATUS:-0}"
EOF
    chmod +x "$prefix/bin/velk"
}

# launch LAUNCHER HOME XDG_DATA_HOME(empty: unset) STATUS: runs the launcher as a desktop session
# would, with no arguments; its output goes to $tmp/launch.out.
launch() {
    rm -f "$tmp/record"
    (
        cd "$tmp" || exit 1
        unset XDG_DATA_HOME
        if [ -n "$3" ]; then
            XDG_DATA_HOME=$3
            export XDG_DATA_HOME
        fi
        HOME=$2
        VELK_STUB_RECORD=$tmp/record
        VELK_STUB_STATUS=$4
        export HOME VELK_STUB_RECORD VELK_STUB_STATUS
        exec "$1"
    ) >"$tmp/launch.out" 2>&1
}

# expect_started STATUS RUN_FOLDER VELK_STATUS CASE: the launcher returned velk's status, and
# velk ran in the folder without arguments.
expect_started() {
    check "$4: the launcher returned $1, velk $3 ($(cat "$tmp/launch.out"))" test "$1" = "$3"
    printf '%s\n0\n' "$2" >"$tmp/expected_record"
    check "$4: velk did not start in $2 without arguments" cmp -s "$tmp/expected_record" "$tmp/record"
}

# expect_template_copy RUN_FOLDER CASE [FILE...]: the folder has the template's files, FILEs
# excepted, each writable by its owner, and no partial copy.
expect_template_copy() {
    folder=$1
    case_name=$2
    shift 2
    for f in $run_files; do
        case " $* " in *" $f "*) continue ;; esac
        check "$case_name: $f is not the template's" cmp -s "$template/$f" "$folder/$f"
        check "$case_name: $f is not writable" test -n "$(find "$folder/$f" -perm -u=w)"
    done
    check "$case_name: a partial copy is left" test -z "$(find "$folder" -name '.*.partial')"
}

check_launcher() {
    stub_velk
    launcher=$prefix/bin/velk-launch
    # The installed template may be read-only; the user's copies must still be writable.
    chmod a-w "$template"/*

    home="$tmp/home dir"
    mkdir -p "$home"
    run="$home/.local/share/velk/run"
    launch "$launcher" "$home" "" 0
    expect_started $? "$run" 0 "first start"
    expect_template_copy "$run" "first start"

    # The user's own config.txt stays; a file they removed comes back from the template.
    echo "bootrom boot.rom  # the user's own" >"$run/config.txt"
    cp "$run/config.txt" "$tmp/user-config"
    rm "$run/card.img"
    launch "$launcher" "$home" "" 7
    expect_started $? "$run" 7 "second start"
    check "second start: the user's config.txt was replaced" cmp -s "$tmp/user-config" "$run/config.txt"
    expect_template_copy "$run" "second start" config.txt

    xdg="$tmp/xdg data"
    launch "$launcher" "$home" "$xdg" 0
    expect_started $? "$xdg/velk/run" 0 "XDG_DATA_HOME"
    expect_template_copy "$xdg/velk/run" "XDG_DATA_HOME"
    # A relative XDG_DATA_HOME is not taken.
    launch "$launcher" "$home" "relative data" 0
    expect_started $? "$run" 0 "relative XDG_DATA_HOME"

    mkdir "$tmp/link dir"
    ln -s "$launcher" "$tmp/link dir/velk-launch"
    launch "$tmp/link dir/velk-launch" "$tmp/link home" "" 0
    expect_started $? "$tmp/link home/.local/share/velk/run" 0 "through a link"

    mv "$template" "$tmp/moved template"
    launch "$launcher" "$tmp/new home" "" 0
    status=$?
    check "no template: the launcher exited 0" test "$status" -ne 0
    check "no template: velk was started" test ! -e "$tmp/record"
    check "no template: the message does not name the template" grep -q "template $template is missing" "$tmp/launch.out"
    check "no template: a run folder was made" test ! -e "$tmp/new home/.local/share/velk"
    mv "$tmp/moved template" "$template"
}

case $side in
    files) check_files ;;
    launcher) check_launcher ;;
    *)
        echo "unknown side: $side"
        exit 2
        ;;
esac
if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "install $side: all checks passed"
