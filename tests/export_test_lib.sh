# What the export_*_test.sh scripts share, sourced by each of them as
# . "$(dirname "$0")/export_test_lib.sh"
# The script sets export_bin (the sdf-export under test) and make_inputs (make_export_inputs)
# before it calls these. POSIX sh.
# shellcheck shell=sh disable=SC2154 # export_bin and make_inputs are the sourcing script's

failures=0

# fail MESSAGE...: reports one failed check; the run goes on, finish counts them.
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# in_private_mount_namespace VARIABLE ARGS...: runs this script again with ARGS in a private
# mount namespace, VARIABLE=1 telling the second run that it is inside, and ends with its
# status; with 77 (skipped) where unshare cannot make the namespace.
in_private_mount_namespace() {
    variable=$1
    shift
    env "$variable=1" unshare --mount --propagation private sh "$0" "$@" 2>unshare.err
    status=$?
    if [ "$status" -ne 0 ] && grep -q '^unshare:' unshare.err; then
        echo "SKIP: no private mount namespace here: $(cat unshare.err)"
        rm -f unshare.err
        exit 77
    fi
    cat unshare.err >&2
    rm -f unshare.err
    exit "$status"
}

# remove_work: removes the work directory, modes taken away by a check included.
remove_work() {
    chmod -R u+rwx "$work" 2>/dev/null
    rm -rf "$work"
}

# enter_work: makes a fresh work directory the current one, removed on exit, and writes the
# test inputs into it; a failure there ends the script.
enter_work() {
    work=$(mktemp -d) || exit 1
    trap remove_work EXIT
    cd "$work" || exit 1
    "$make_inputs" . || exit 1
}

# run EXPECTED-STATUS ARGS...: runs sdf-export, keeping its output and error in out.txt/err.txt.
run() {
    expected=$1
    shift
    "$export_bin" "$@" >out.txt 2>err.txt
    status=$?
    [ "$status" -eq "$expected" ] || fail "sdf-export $* ended with $status, not $expected: $(cat err.txt)"
}

# hidden DIR: the hidden files in DIR, where a temporary file would be left.
hidden() {
    find "$1" -mindepth 1 -maxdepth 1 -name '.*'
}

# wait_until CONDITION: evaluates the shell condition CONDITION every 0.1 s, for at most a
# minute, until it holds; true if it did.
wait_until() {
    tries=0
    until eval "$1"; do
        [ "$tries" -lt 600 ] || return 1
        sleep 0.1
        tries=$((tries + 1))
    done
}

# still_precious FILE WHAT: FILE, which held "precious" before WHAT ran, is absent or holds it
# still.
still_precious() {
    if [ -e "$1" ] && [ "$(cat "$1")" != precious ]; then
        fail "$2: $1 was changed"
    fi
}

# finish NAME: ends the script, with status 1 and the count where a check failed.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$1: $failures failure(s)"
        exit 1
    fi
    echo "$1: all passed"
    exit 0
}
