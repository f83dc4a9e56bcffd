#!/bin/sh
# sdf-export on inputs that cost more than they are: endless streams, chunks that claim
# gigabytes, thousands of compressed texts, sizes beyond --max-pixels, and the refusals that
# depend on one row or column. Each ends with its one line and status 1, or with the same
# output as the clean input, within a memory bound where the build allows one.
# Usage: export_inputs_test.sh SDF_EXPORT MAKE_EXPORT_INPUTS
set -u
export_bin=$1 make_inputs=$2
. "$(dirname "$0")/export_test_lib.sh"
enter_work

# A bound on the address space that a run refused at its first bytes or from its header stays
# far within; a sanitized build reserves terabytes of shadow memory and cannot run under one.
limit_kib=262144
if (ulimit -v "$limit_kib" && "$export_bin" --version) >/dev/null 2>&1; then
    bounded() { (ulimit -v "$limit_kib" && exec "$@"); }
else
    echo "note: this build cannot run under a $limit_kib KiB address-space limit; unbounded"
    bounded() { "$@"; }
fi

# refused REASON ARGS...: status 1 and exactly the one line "sdf-export: NAME: REASON", the
# name being the input's; nothing written.
refused() {
    reason=$1
    shift
    bounded "$export_bin" "$@" >out.txt 2>err.txt
    status=$?
    [ "$status" -eq 1 ] || fail "sdf-export $*: status $status, not 1: $(head -c 300 err.txt)"
    [ "$(wc -l <err.txt)" -eq 1 ] || fail "sdf-export $*: not one line: $(head -c 300 err.txt)"
    case "$(cat err.txt)" in
    *": $reason") ;;
    *) fail "sdf-export $*: '$(cat err.txt)', not '$reason'" ;;
    esac
    [ ! -s out.txt ] || fail "sdf-export $*: wrote to standard output"
}

# --- endless streams: refused at the first bytes that cannot start a PNG or a BMP ----------
not_an_image='not a PNG or BMP file (only PNG and BMP are read)'
refused "$not_an_image" /dev/zero zero.png
yes | bounded "$export_bin" - yes.png 2>err.txt
status=$?
[ "$status" -eq 1 ] && grep -qx "sdf-export: -: $not_an_image" err.txt ||
    fail "yes | sdf-export - : status $status: $(head -c 300 err.txt)"
printf 'GIF89a\001\000\001\000' >tiny.gif
refused "$not_an_image" tiny.gif gif.png
: >empty
refused "$not_an_image" empty empty.png

# --- metadata chunks that claim 2^31 - 1 bytes: skipped unread, the file ends ---------------
for type in tEXt zTXt iTXt sPLT iCCP; do
    refused 'PNG: the file ends before the image does' "claims-$type.png" "claims-$type-out.png"
done

# --- 2000 compressed texts before the data: skipped, not inflated ---------------------------
# A bound of CPU seconds far above what skipping costs (milliseconds), far below what inflating
# them does (half a minute).
"$export_bin" picture.png clean.png || fail "the clean picture"
(ulimit -t 5 && exec "$export_bin" many-zTXt.png texts.png) 2>err.txt ||
    fail "2000 zTXt chunks: status $?: $(head -c 300 err.txt)"
cmp -s clean.png texts.png || fail "2000 zTXt chunks change the output"

# --- --max-pixels: refused from the header, before the fields are allocated -----------------
refused '16384x16384 pixels, more than the 1000000 that --max-pixels allows' \
    --max-pixels 1000000 largest-ihdr.png big.png
refused '97x61 pixels, more than the 5916 that --max-pixels allows' --max-pixels 5916 picture.png p.png
"$export_bin" --max-pixels 5917 picture.png at-limit.png || fail "--max-pixels at the picture's size"
cmp -s at-limit.png clean.png || fail "--max-pixels at the picture's size changed the output"
refused '97x61 pixels, more than the 5916 that --max-pixels allows' --max-pixels 5916 picture.bmp p.png
# A BMP is refused from its header too, before SDL loads it: 16383x16383 pixels of 1 bit
# (33.5 MB) would take SDL a surface of 268 MB, beyond the bound, and "Out of memory".
le() { # le VALUE BYTES: VALUE as BYTES little-endian bytes
    value=$1 count=$2
    while [ "$count" -gt 0 ]; do
        printf "\\$(printf %03o $((value & 255)))"
        value=$((value >> 8)) count=$((count - 1))
    done
}
{
    printf BM && le $((62 + 2048 * 16383)) 4 && le 0 4 && le 62 4
    le 40 4 && le 16383 4 && le 16383 4 && le 1 2 && le 1 2 && le 0 4 && le $((2048 * 16383)) 4
    le 2835 4 && le 2835 4 && le 2 4 && le 0 4 && le 0 4 && le 16777215 4
    head -c $((2048 * 16383)) /dev/zero
} >large-1bit.bmp
refused '16383x16383 pixels, more than the 1 that --max-pixels allows' --max-pixels 1 large-1bit.bmp p.png
refused '16383x16383 pixels, more than the 1 that --max-pixels allows' --max-pixels 1 - p.png <large-1bit.bmp
rm -f large-1bit.bmp

# --- the corner needs every one of 256 rows and columns ------------------------------------
refused '256x255 pixels, needs at least 256x256' --corner corner-256x255.png c.png
refused '255x256 pixels, needs at least 256x256' --corner corner-255x256.png c.png

# --- a BMP on standard input larger than one block of reading -------------------------------
"$export_bin" picture-256.bmp from-file.png || fail "the 256x256 BMP from its file"
"$export_bin" - from-stdin.png <picture-256.bmp || fail "the 256x256 BMP from standard input"
cat picture-256.bmp | "$export_bin" - from-pipe.png || fail "the 256x256 BMP from a pipe"
cmp -s from-file.png from-stdin.png || fail "the BMP from standard input differs"
cmp -s from-file.png from-pipe.png || fail "the BMP from a pipe differs"

finish export_inputs_test
