#!/bin/sh
# sdf-export on a full disk and on a read-only file system: status 1, one line, the existing
# output untouched and no temporary file left. Mounts two small tmpfs in a private mount
# namespace; where that is not allowed, the test is skipped (status 77).
# Usage: export_disk_test.sh SDF_EXPORT MAKE_EXPORT_INPUTS
set -u
if [ "${EXPORT_DISK_TEST_INSIDE:-}" != 1 ]; then
    EXPORT_DISK_TEST_INSIDE=1 unshare --mount --propagation private sh "$0" "$@" 2>unshare.err
    status=$?
    if [ "$status" -ne 0 ] && grep -q '^unshare:' unshare.err; then
        echo "SKIP: no private mount namespace here: $(cat unshare.err)"
        rm -f unshare.err
        exit 77
    fi
    cat unshare.err >&2
    rm -f unshare.err
    exit "$status"
fi
export_bin=$1 make_inputs=$2
work=$(mktemp -d)
trap 'umount "$work/full" "$work/ro" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
"$make_inputs" . || exit 1
mkdir full ro
if ! mount -t tmpfs -o size=64k tmpfs full 2>mount.err; then
    echo "SKIP: cannot mount a tmpfs: $(cat mount.err)"
    exit 77
fi
printf 'precious' >full/out.png
printf 'precious' >ro/out.png
mount -t tmpfs -o ro,size=1m tmpfs ro 2>mount.err || { echo "SKIP: $(cat mount.err)"; exit 77; }
failures=0

# check NAME DIR ARGS...: status 1, one line naming NAME with REASON, DIR/out.png untouched.
check() {
    name=$1 dir=$2 reason=$3
    shift 3
    "$export_bin" "$@" 2>err.txt
    status=$?
    [ "$status" -eq 1 ] || { echo "FAIL: sdf-export $* ended with $status"; failures=$((failures + 1)); }
    [ "$(wc -l <err.txt)" -eq 1 ] && grep -q "^sdf-export: $name: .*$reason" err.txt ||
        { echo "FAIL: sdf-export $*: $(cat err.txt)"; failures=$((failures + 1)); }
    if [ -e "$dir/out.png" ] && [ "$(cat "$dir/out.png")" != precious ]; then
        echo "FAIL: sdf-export $*: $dir/out.png changed"
        failures=$((failures + 1))
    fi
    [ -z "$(find "$dir" -mindepth 1 -name '.*')" ] ||
        { echo "FAIL: sdf-export $*: temporary files left in $dir"; failures=$((failures + 1)); }
}

# The field of 1024x1024 noise takes far more than 64 KiB as PNG.
check full/out.png full "No space left on device" noise.png full/out.png
check full/d.pfm full "No space left on device" --distances full/d.pfm noise.png elsewhere.png
[ ! -e elsewhere.png ] || { echo "FAIL: the PNG was renamed into place though its PFM failed"; failures=$((failures + 1)); }
# The map of the same noise (RGB) does not fit either, and stops the PNG.
check full/map.png full "No space left on device" --errors full/map.png noise.png elsewhere.png
[ ! -e elsewhere.png ] || { echo "FAIL: the PNG was renamed into place though its map failed"; failures=$((failures + 1)); }
# The PNG fits, the PFM of 97x61 floats (23 KiB) does not once the disk is nearly full.
head -c 50000 /dev/zero >full/filler
check full/d.pfm full "No space left on device" --distances full/d.pfm picture.png full/out.png
rm -f full/filler
check ro/out.png ro "Read-only file system" picture.png ro/out.png
# Room enough, the same run succeeds: the failures above were the disk's.
"$export_bin" picture.png full/out.png || { echo "FAIL: picture.png to full/out.png"; failures=$((failures + 1)); }
[ "$(head -c 4 full/out.png | tail -c 3)" = PNG ] || { echo "FAIL: full/out.png not replaced"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "export_disk_test: all passed"
[ "$failures" -eq 0 ]
