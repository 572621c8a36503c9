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
