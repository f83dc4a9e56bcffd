#!/bin/sh
# sdf-export as a command: its output read back by ImageMagick, standard input and output,
# permissions, usage errors, and failures that must leave an existing output as it was.
# Usage: export_cli_test.sh SDF_EXPORT MAKE_EXPORT_INPUTS VERSION SAMPLE_BMP VIEWER_PNG
set -u
# No display and no video driver: the BMP path must not need one.
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export_bin=$1 make_inputs=$2 version=$3 sample=$4 viewer_png=$5
. "$(dirname "$0")/export_test_lib.sh"
enter_work

# refused NAME OUTPUT ARGS...: the run ends with status 1 and one line naming NAME, and OUTPUT,
# which held other bytes before, holds them still, with no temporary file left next to it.
refused() {
    name=$1 output=$2
    shift 2
    mkdir -p "$(dirname "$output")" 2>/dev/null
    { printf 'precious' >"$output"; } 2>/dev/null
    run 1 "$@"
    lines=$(wc -l <err.txt)
    [ "$lines" -eq 1 ] || fail "sdf-export $*: $lines lines on standard error: $(cat err.txt)"
    case "$(cat err.txt)" in
    "sdf-export: $name: "?*) ;;
    *) fail "sdf-export $*: '$(cat err.txt)' does not name $name" ;;
    esac
    still_precious "$output" "sdf-export $*"
    leftovers=$(hidden "$(dirname "$output")")
    [ -z "$leftovers" ] || fail "sdf-export $*: temporary files left: $leftovers"
}

# usage ARGS...: status 2, the problem on one line, then the usage line.
usage() {
    run 2 "$@"
    [ "$(wc -l <err.txt)" -eq 2 ] || fail "sdf-export $*: not two lines: $(cat err.txt)"
    head -n 1 err.txt | grep -q '^sdf-export: ' || fail "sdf-export $*: first line $(head -n 1 err.txt)"
    tail -n 1 err.txt | grep -q '^usage: sdf-export ' || fail "sdf-export $*: no usage line"
    [ ! -s out.txt ] || fail "sdf-export $*: wrote to standard output"
}

# --- output, read back by ImageMagick -------------------------------------------------------
run 0 picture.png from-png.png
[ "$(identify -format '%w %h %[channels] %z %[interlace]' from-png.png)" = "97 61 gray 8 None" ] ||
    fail "identify: $(identify -format '%w %h %[channels] %z %[interlace]' from-png.png)"
run 0 picture.bmp from-bmp.png
convert from-png.png gray:from-png.raw && convert from-bmp.png gray:from-bmp.raw
cmp -s from-png.raw from-bmp.raw || fail "the PNG and the BMP of one picture give different fields"
# Every grey level is 0, 255 or 128 + 3k with k not 0; both sides of the border occur.
levels=$(convert from-png.png -format '%c' histogram:info:- | sed -n 's/.*gray(\([0-9]*\)).*/\1/p')
for level in $levels; do
    [ "$level" -eq 0 ] || [ "$level" -eq 255 ] || { [ $(((level - 128) % 3)) -eq 0 ] &&
        [ "$level" -ne 128 ]; } || fail "grey level $level cannot occur"
done
echo "$levels" | grep -qx 131 || fail "no 131 on the bright side of a border"
echo "$levels" | grep -qx 125 || fail "no 125 on the dark side of a border"

# --corner on the sample is what the viewer's window showed (docs/viewer.png, its screenshot).
run 0 --corner "$sample" corner.png
convert corner.png gray:corner.raw && convert "$viewer_png" -colorspace gray gray:viewer.raw
cmp -s corner.raw viewer.raw || fail "--corner on the sample differs from the viewer's window"
[ "$(identify -format '%w %h' corner.png)" = "256 256" ] || fail "--corner is not 256x256"

# --- --errors and --exact ----------------------------------------------------------------------
summary='^sdf-export: inexact cells: [0-9]+ toward dark, [0-9]+ toward bright \([0-9]+ marked\); largest excess [0-9]+\.[0-9]{4} px; [0-9]+ output pixels differ from the exact output, by at most [0-9]+ grey levels$'
run 0 --errors map.png picture.png with-map.png
cmp -s with-map.png from-png.png || fail "--errors changed the output"
[ "$(identify -format '%w %h %[channels] %z' map.png)" = "97 61 srgb 8" ] ||
    fail "the map is $(identify -format '%w %h %[channels] %z' map.png)"
[ "$(wc -l <out.txt)" -eq 1 ] && grep -Eq "$summary" out.txt || fail "summary: $(cat out.txt)"
[ ! -s err.txt ] || fail "--errors wrote to standard error: $(cat err.txt)"
# Standard output carrying an output, the line goes to standard error.
"$export_bin" --errors map-a.png picture.png - >stdout-map.png 2>err.txt || fail "--errors with OUTPUT -"
cmp -s stdout-map.png from-png.png || fail "--errors with OUTPUT - changed the PNG"
grep -Eq "$summary" err.txt || fail "summary with OUTPUT -: $(cat err.txt)"
"$export_bin" --errors - picture.png o.png >stdout-map.png 2>err.txt || fail "--errors -"
cmp -s stdout-map.png map.png || fail "the map on standard output differs"
grep -Eq "$summary" err.txt || fail "summary with --errors -: $(cat err.txt)"
"$export_bin" --errors map-b.png --distances - picture.png o.png >stdout.pfm 2>err.txt || fail "--distances -"
[ "$(head -c 2 stdout.pfm)" = Pf ] && grep -Eq "$summary" err.txt || fail "summary with --distances -: $(cat err.txt)"
# The viewer's disk: 32 cells inexact toward dark, 14 toward bright, 46 magenta pixels.
run 0 --corner --errors disk-map.png disk60.png disk-out.png
grep -q '^sdf-export: inexact cells: 32 toward dark, 14 toward bright (46 marked); ' out.txt ||
    fail "disk summary: $(cat out.txt)"
magenta=$(convert disk-map.png -format '%c' histogram:info:- | sed -n 's/^ *\([0-9]*\):.*#FF00FF.*/\1/p')
[ "$magenta" = 46 ] || fail "the disk's map has '$magenta' magenta pixels"
# A one-class image has nothing to be inexact: its map is its white image.
convert -size 5x4 xc:white white.png
run 0 --errors white-map.png white.png white-out.png
grep -q '^sdf-export: inexact cells: 0 toward dark, 0 toward bright (0 marked); largest excess 0.0000 px; 0 output' out.txt ||
    fail "one class: $(cat out.txt)"
[ "$(convert white-map.png -format '%c' histogram:info:- | sed -n 's/^ *\([0-9]*\):.*#FFFFFF.*/\1/p')" = 20 ] ||
    fail "the white image's map is not white"
run 0 --exact --distances exact.pfm picture.png exact.png
[ "$(identify -format '%w %h %[channels] %z' exact.png)" = "97 61 gray 8" ] || fail "--exact PNG"
[ "$(wc -c <exact.pfm)" -eq $((14 + 97 * 61 * 4)) ] || fail "--exact PFM size"

# --- standard input and output --------------------------------------------------------------
"$export_bin" - stdin.png <picture.png || fail "PNG from standard input"
cmp -s stdin.png from-png.png || fail "PNG from standard input differs"
"$export_bin" - - <picture.bmp >stdout.png || fail "BMP from standard input to standard output"
cmp -s stdout.png from-bmp.png || fail "BMP through standard input and output differs"
# A pipe by name: the BMP loader cannot seek in it, so it is read into memory first.
mkfifo in-fifo
timeout 20 sh -c 'cat picture.bmp >in-fifo' &
timeout 20 "$export_bin" in-fifo from-fifo-bmp.png || fail "a BMP from a named pipe failed"
wait
cmp -s from-fifo-bmp.png from-bmp.png || fail "a BMP read from a named pipe differs"
"$export_bin" --distances - picture.png pfm-out.png >stdout.pfm || fail "PFM to standard output"
[ "$(head -c 10 stdout.pfm)" = "$(printf 'Pf\n97 61\n-')" ] || fail "PFM header on standard output"
[ "$(wc -c <stdout.pfm)" -eq $((14 + 97 * 61 * 4)) ] || fail "PFM size on standard output"

# An existing device or FIFO is written into, never replaced by a regular file (as root that
# would turn /dev/null into one). The devices are made here, so that a fault hurts no real one.
mkfifo fifo
timeout 20 cat fifo >from-fifo.png &
run 0 picture.png fifo
wait
cmp -s from-fifo.png from-png.png || fail "the PNG written into a FIFO differs"
[ -p fifo ] || fail "the FIFO was replaced"
if mknod null-device c 1 3 2>/dev/null && mknod full-device c 1 7 2>/dev/null; then
    run 0 picture.png null-device
    [ -c null-device ] || fail "a null device as output was replaced"
    run 1 picture.png full-device
    grep -q '^sdf-export: full-device: No space left on device$' err.txt ||
        fail "full device: $(cat err.txt)"
    [ -c full-device ] || fail "a full device as output was replaced"
else
    echo "SKIP: devices as output (mknod not allowed)"
fi

# --- permissions: those of a new file under the umask ---------------------------------------
(umask 022 && "$export_bin" picture.png mode022.png) && (umask 077 && "$export_bin" picture.png mode077.png)
[ "$(stat -c %a mode022.png)" = 644 ] || fail "umask 022 gave mode $(stat -c %a mode022.png)"
[ "$(stat -c %a mode077.png)" = 600 ] || fail "umask 077 gave mode $(stat -c %a mode077.png)"

# --- failures leave the output untouched ----------------------------------------------------
refused missing.png out.png missing.png out.png
mkdir adir
refused adir out.png adir out.png
head -c 300 picture.png >truncated.png
refused truncated.png out.png truncated.png out.png
# Large enough that its planes are backed with pages on a thread of their own while it is read.
convert -size 1024x1024 xc:black -fill white -draw 'circle 512,512 512,100' +noise Random \
    -colorspace Gray large.png && head -c $(($(stat -c %s large.png) / 2)) large.png >cut.png
refused cut.png out.png --threads 2 cut.png out.png
head -c 2000 picture.bmp >truncated.bmp
refused truncated.bmp out.png truncated.bmp out.png
{ head -c 33 picture.png && head -c 500 noise.png | tail -c 400; } >garbage.png
refused garbage.png out.png garbage.png out.png
cp picture.png badcrc.png && printf '\377' | dd of=badcrc.png bs=1 seek=30 conv=notrunc 2>/dev/null
refused badcrc.png out.png badcrc.png out.png
refused huge-ihdr.png out.png huge-ihdr.png out.png
grep -q 'huge-ihdr.png: 20000x10 pixels, at most 16384x16384 are accepted' err.txt ||
    fail "huge IHDR: $(cat err.txt)"
printf 'neither' >neither.txt
refused neither.txt out.png neither.txt out.png
refused picture.png out.png --corner picture.png out.png
grep -q 'picture.png: 97x61 pixels, needs at least 256x256' err.txt || fail "corner: $(cat err.txt)"
refused picture.bmp out.png --corner picture.bmp out.png
grep -q 'picture.bmp: 97x61 pixels, needs at least 256x256' err.txt || fail "corner: $(cat err.txt)"
# Under a regular file there is no directory to write to.
refused picture.bmp/out.png picture.bmp/out.png picture.png picture.bmp/out.png
# The output is the input: by its path, by another path, by a hard link.
cp picture.png self.png
run 1 self.png self.png
cmp -s self.png picture.png || fail "self.png was replaced by its own field"
run 1 self.png ./self.png
ln self.png linked.png
run 1 self.png linked.png
cmp -s self.png picture.png || fail "self.png was replaced through a hard link"
run 1 --distances self.png self.png out.png
cmp -s self.png picture.png || fail "self.png was replaced by the PFM"
# A failing PFM stops the PNG too.
refused picture.bmp/d.pfm out.png --distances picture.bmp/d.pfm picture.png out.png
# A failing map stops the PNG and the PFM, and a failing PFM the map: nothing is replaced.
untouched() {
    for f in "$@"; do
        [ "$(cat "$f")" = precious ] || fail "$f was replaced by a failed run"
        leftovers=$(hidden "$(dirname "$f")")
        [ -z "$leftovers" ] || fail "temporary files left: $leftovers"
    done
}
printf precious >out.png && printf precious >d.pfm && printf precious >map.png
run 1 --errors picture.bmp/map.png --distances d.pfm picture.png out.png
grep -q '^sdf-export: picture.bmp/map.png: ' err.txt || fail "map failure: $(cat err.txt)"
untouched out.png d.pfm
run 1 --errors map.png --distances picture.bmp/d.pfm picture.png out.png
untouched out.png d.pfm map.png
# A directory the run may not write to: as root that needs another user.
mkdir locked open && chmod 777 open && cp picture.png open/in.png && chmod 644 open/in.png
printf precious >open/out.png && printf precious >open/d.pfm && chmod 666 open/out.png open/d.pfm
as_other=""
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null && as_other="setpriv --reuid=65534 --regid=65534 --clear-groups"
else
    chmod 555 locked
fi
if [ "$(id -u)" -ne 0 ] || [ -n "$as_other" ]; then
    chmod 755 "$work"
    $as_other "$export_bin" --errors locked/map.png --distances open/d.pfm open/in.png open/out.png 2>err.txt
    [ $? -eq 1 ] && grep -q '^sdf-export: locked/map.png: .*Permission denied$' err.txt ||
        fail "unwritable map directory: $(cat err.txt)"
    untouched open/out.png open/d.pfm
    [ -z "$(ls -A locked)" ] || fail "something was left in the locked directory"
    chmod 700 "$work"
else
    echo "SKIP: unwritable directory (root without setpriv)"
fi
chmod 755 locked
# The map is never the input, the output or the PFM.
run 1 --errors self.png self.png out.png
cmp -s self.png picture.png || fail "self.png was replaced by the map"
grep -q '^sdf-export: self.png: is the input file' err.txt || fail "map as input: $(cat err.txt)"
run 1 --errors linked.png picture.png self.png
cmp -s self.png picture.png || fail "self.png was replaced through the map's hard link"
grep -q '^sdf-export: linked.png: is the same file as the output' err.txt || fail "map as output: $(cat err.txt)"
printf precious >d.pfm && ln d.pfm d-link.pfm
run 1 --errors d-link.pfm --distances d.pfm picture.png out.png
grep -q '^sdf-export: d-link.pfm: is the same file as the distances' err.txt || fail "map as PFM: $(cat err.txt)"
untouched d.pfm
# One file named twice alike is refused as two names of it are (see export_outputs_test.sh).
refused - out.png --distances - picture.png -
grep -q '^sdf-export: -: is the same file as the output$' err.txt || fail "- twice: $(cat err.txt)"
refused out.png out.png --errors out.png picture.png out.png
grep -q '^sdf-export: out.png: is the same file as the output$' err.txt || fail "map as OUTPUT: $(cat err.txt)"
refused x.png out.png --errors x.png --distances x.png picture.png out.png
grep -q '^sdf-export: x.png: is the same file as the distances$' err.txt || fail "map as PFM: $(cat err.txt)"
# A full standard output.
"$export_bin" picture.png - >/dev/full 2>err.txt
[ $? -eq 1 ] && grep -q '^sdf-export: -: No space left on device$' err.txt ||
    fail "/dev/full: $(cat err.txt)"
"$export_bin" --distances - picture.png out.png >/dev/full 2>err.txt
[ $? -eq 1 ] || fail "a PFM to /dev/full did not fail"
# Unreadable input: as root every file is readable, so the run drops to nobody.
if command -v setpriv >/dev/null && [ "$(id -u)" -eq 0 ]; then
    mkdir shared && chmod 777 shared && cp picture.png shared/secret.png && chmod 000 shared/secret.png
    printf 'precious' >shared/out.png && chmod 666 shared/out.png
    setpriv --reuid=65534 --regid=65534 --clear-groups "$export_bin" shared/secret.png shared/out.png 2>err.txt
    [ $? -eq 1 ] && grep -q '^sdf-export: shared/secret.png: Permission denied$' err.txt ||
        fail "unreadable input: $(cat err.txt)"
    [ "$(cat shared/out.png)" = precious ] || fail "unreadable input changed the output"
else
    echo "SKIP: unreadable input (needs root and setpriv)"
fi

# --- usage errors, --help, --version ---------------------------------------------------------
usage
usage picture.png
usage picture.png out.png extra.png
usage --bogus picture.png out.png
usage --threshold 256 picture.png out.png
usage --threshold -1 picture.png out.png
usage --threshold 12x picture.png out.png
usage --scale 0 picture.png out.png
usage --scale 256 picture.png out.png
usage --channel red picture.png out.png
usage --channel=blue picture.png out.png
usage picture.png out.png --scale
usage --corner=1 picture.png out.png
usage picture.png out.png --errors
usage --exact=yes picture.png out.png
run 0 --help
head -n 1 out.txt | grep -q '^usage: sdf-export ' || fail "--help does not start with the usage"
grep -q '16384x16384' out.txt || fail "--help does not state the size limit"
grep -q 'white everywhere' out.txt || fail "--help does not say what a one-class image gives"
grep -q 'magenta (255, 0, 255)' out.txt || fail "--help does not name the map's colour"
grep -q 'error when any output is' out.txt || fail "--help does not say where the summary goes"
[ ! -s err.txt ] || fail "--help wrote to standard error"
run 0 --version
[ "$(cat out.txt)" = "sdf-export $version" ] || fail "--version printed $(cat out.txt)"
# Options after the operands and in --name=value form work as well.
run 0 picture.png late.png --scale=5 --threshold 100 --channel luma
run 0 --scale 5 --threshold=100 --channel=luma picture.png early.png
cmp -s late.png early.png || fail "option order or spelling changed the output"
cmp -s late.png from-png.png && fail "--scale 5 gave the same output as the default"

finish export_cli_test
