#!/bin/sh
# sdf-export on a full disk and on a read-only file system: status 1, one line, the existing
# output untouched and no temporary file left. Mounts two small tmpfs in a private mount
# namespace; where that is not allowed, the test is skipped (status 77).
# Usage: export_disk_test.sh SDF_EXPORT MAKE_EXPORT_INPUTS
set -u
. "$(dirname "$0")/export_test_lib.sh"
if [ "${EXPORT_DISK_TEST_INSIDE:-}" != 1 ]; then
    in_private_mount_namespace EXPORT_DISK_TEST_INSIDE "$@"
fi
export_bin=$1 make_inputs=$2
enter_work
trap 'umount "$work/full" "$work/ro" 2>/dev/null; remove_work' EXIT
mkdir full ro
if ! mount -t tmpfs -o size=64k tmpfs full 2>mount.err; then
    echo "SKIP: cannot mount a tmpfs: $(cat mount.err)"
    exit 77
fi
printf 'precious' >full/out.png
printf 'precious' >ro/out.png
mount -t tmpfs -o ro,size=1m tmpfs ro 2>mount.err || { echo "SKIP: $(cat mount.err)"; exit 77; }

# check NAME DIR ARGS...: status 1, one line naming NAME with REASON, DIR/out.png untouched.
check() {
    name=$1 dir=$2 reason=$3
    shift 3
    "$export_bin" "$@" 2>err.txt
    status=$?
    [ "$status" -eq 1 ] || fail "sdf-export $* ended with $status"
    [ "$(wc -l <err.txt)" -eq 1 ] && grep -q "^sdf-export: $name: .*$reason" err.txt ||
        fail "sdf-export $*: $(cat err.txt)"
    still_precious "$dir/out.png" "sdf-export $*"
    [ -z "$(find "$dir" -mindepth 1 -name '.*')" ] || fail "sdf-export $*: temporary files left in $dir"
}

# The field of 1024x1024 noise takes far more than 64 KiB as PNG.
check full/out.png full "No space left on device" noise.png full/out.png
check full/d.pfm full "No space left on device" --distances full/d.pfm noise.png elsewhere.png
[ ! -e elsewhere.png ] || fail "the PNG was renamed into place though its PFM failed"
# The map of the same noise (RGB) does not fit either, and stops the PNG.
check full/map.png full "No space left on device" --errors full/map.png noise.png elsewhere.png
[ ! -e elsewhere.png ] || fail "the PNG was renamed into place though its map failed"
# The PNG fits, the PFM of 97x61 floats (23 KiB) does not once the disk is nearly full.
head -c 50000 /dev/zero >full/filler
check full/d.pfm full "No space left on device" --distances full/d.pfm picture.png full/out.png
rm -f full/filler
check ro/out.png ro "Read-only file system" picture.png ro/out.png
# A batch that fills the disk: the inputs written before it filled keep their outputs, whatever
# the later inputs' failures remove (the error map not asked for is no file of anyone's), and
# each later input is reported once for the disk.
"$export_bin" --distances alone.pfm picture.png alone.png || fail "picture.png alone"
mkdir full/b full/bd
copies=""
for i in 1 2 3 4 5 6 7 8; do
    cp picture.png "p$i.png"
    copies="$copies p$i.png"
done
# shellcheck disable=SC2086 # the copies are words
"$export_bin" --threads 1 --output-dir full/b --distances full/bd $copies 2>err.txt
status=$?
[ "$status" -eq 1 ] || fail "a batch filling the disk ended with $status: $(cat err.txt)"
written=0
for i in 1 2 3 4 5 6 7 8; do
    if grep -q "^sdf-export: full/bd/p$i.pfm: No space left on device$" err.txt; then
        [ ! -e "full/b/p$i.png" ] && [ ! -e "full/bd/p$i.pfm" ] ||
            fail "p$i.png failed for the disk but left an output"
    else
        cmp -s alone.png "full/b/p$i.png" && cmp -s alone.pfm "full/bd/p$i.pfm" ||
            fail "p$i.png was not reported, yet its outputs are not its own: $(cat err.txt)"
        written=$((written + 1))
    fi
done
[ "$written" -ge 1 ] && [ "$written" -lt 8 ] || fail "a batch filling the disk wrote $written of 8"
[ "$(wc -l <err.txt)" -eq $((8 - written)) ] || fail "a batch filling the disk: $(cat err.txt)"
[ -z "$(find full -mindepth 1 -name '.*')" ] || fail "a batch filling the disk left temporary files"
rm -rf full/b full/bd
# Room enough, the same run succeeds: the failures above were the disk's.
"$export_bin" picture.png full/out.png || fail "picture.png to full/out.png"
[ "$(head -c 4 full/out.png | tail -c 3)" = PNG ] || fail "full/out.png not replaced"

finish export_disk_test
