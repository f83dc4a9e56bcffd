#!/bin/sh
# sdf-export's batch mode on inputs that can be read only once (a FIFO, /dev/stdin, a process
# substitution), each read once and into its own output; SIGTERM to a batch whose workers
# are blocked: no temporary file left, the old outputs as they were; and outputs that cannot be
# replaced any more once the batch renames them.
# Usage: export_streams_test.sh SDF_EXPORT MAKE_EXPORT_INPUTS
set -u
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export_bin=$1 make_inputs=$2
. "$(dirname "$0")/export_test_lib.sh"
enter_work

# --- batch: inputs that can be read once ------------------------------------------------------
# Three different pictures through three kinds of stream, so that an input read from another's
# stream shows as the wrong output, and a regular file beside them.
mkdir single streams
for f in picture.png disk60.png odd-257x131.png odd-999x1.png; do
    run 0 "$f" "single/$f"
done
mkfifo once
timeout 60 sh -c 'cat picture.png >once' &
feeder=$!
# /dev/stdin is a pipe, as in `cat a.png | sdf-export ...`, not the file itself. A process
# substitution is bash's; it names the pipe /dev/fd/N, so its output is N.png.
# shellcheck disable=SC2002,SC2016 # the pipe is the point; bash expands the arguments
cat disk60.png | timeout 60 bash -c \
    '"$1" --threads 3 --output-dir streams once /dev/stdin <(cat "$2") "$3"' \
    streams "$export_bin" odd-257x131.png odd-999x1.png >out.txt 2>err.txt
status=$?
kill "$feeder" 2>/dev/null
wait
[ "$status" -eq 0 ] || fail "a batch of streams ended with $status: $(cat err.txt)"
[ ! -s err.txt ] || fail "a batch of streams reported: $(cat err.txt)"
cmp -s single/picture.png streams/once.png || fail "the FIFO's output is not the picture's"
cmp -s single/disk60.png streams/stdin.png || fail "/dev/stdin's output is not the disk's"
cmp -s single/odd-999x1.png streams/odd-999x1.png || fail "the file beside the streams differs"
substituted=$(find streams -type f ! -name once.png ! -name stdin.png ! -name odd-999x1.png)
[ "$(echo "$substituted" | wc -w)" -eq 1 ] ||
    fail "not one output for the process substitution: $(find streams -type f | tr '\n' ' ')"
cmp -s single/odd-257x131.png "$substituted" ||
    fail "the process substitution's output ($substituted) is not its picture's"
[ -z "$(hidden streams)" ] || fail "a batch of streams left: $(hidden streams)"

# --- SIGTERM to a batch whose workers are blocked ---------------------------------------------
# Six inputs on six workers: two are FIFOs nobody writes, so their workers wait to open them;
# the other four have their error maps going to FIFOs nobody reads, so their workers wait there
# with the temporary files of their image and distances begun: eight at once, more than one
# input ever has. The old outputs of all six hold "precious".
mkdir sig sig-d sig-e
blocked='noise disk60 picture odd-257x131'
mkfifo quiet-a.png quiet-b.png
for f in $blocked; do
    mkfifo "sig-e/$f-errors.png"
done
for f in $blocked quiet-a quiet-b; do
    printf precious >"sig/$f.png"
    printf precious >"sig-d/$f.pfm"
done
env --default-signal "$export_bin" --threads 6 --output-dir sig --distances sig-d \
    --errors sig-e noise.png disk60.png picture.png odd-257x131.png quiet-a.png quiet-b.png \
    >out.txt 2>err.txt &
batch=$!
wait_until '[ "$(hidden sig | wc -l)$(hidden sig-d | wc -l)" = 44 ]' ||
    fail "the blocked batch did not begin its eight files: $(hidden sig) $(hidden sig-d)"
kill -s TERM "$batch"
wait "$batch" 2>/dev/null
status=$?
[ "$status" -eq 143 ] || fail "SIGTERM to a blocked batch: status $status: $(cat err.txt)"
left="$(hidden sig)$(hidden sig-d)$(hidden sig-e)$(hidden .)"
[ -z "$left" ] || fail "SIGTERM to a blocked batch left: $left"
for f in $blocked quiet-a quiet-b; do
    [ "$(cat "sig/$f.png")" = precious ] && [ "$(cat "sig-d/$f.pfm")" = precious ] ||
        fail "SIGTERM to a blocked batch changed the old outputs of $f"
done
for f in $blocked; do
    [ -p "sig-e/$f-errors.png" ] || fail "the FIFO output sig-e/$f-errors.png was replaced"
done
[ -z "$(find sig-e -type f)" ] || fail "an error map appeared: $(find sig-e -type f)"

# --- batch: outputs that cannot be replaced any more when their inputs are renamed ------------
# The last input's distances go to a FIFO, read only once every other input is done and waits
# to be renamed and some of their outputs have been made directories: each input with such an
# output is reported once and keeps all its old outputs, its temporary files removed; every
# other output is replaced, whether one thread renames them or many.
mkdir late-single
late_inputs='picture disk60 odd-257x131 odd-999x1 aa-257x131 odd-1x999'
for f in $late_inputs; do
    run 0 --distances "late-single/$f.pfm" "$f.png" "late-single/$f.png"
done
cp picture.png last.png
# THREADS|THE OUTPUTS MADE DIRECTORIES
while IFS='|' read -r threads victims; do
    rm -rf late late-d && mkdir late late-d
    for f in $late_inputs last; do
        printf precious >"late/$f.png"
        printf precious >"late-d/$f.pfm"
    done
    rm late-d/last.pfm && mkfifo late-d/last.pfm
    "$export_bin" --threads "$threads" --output-dir late --distances late-d picture.png \
        disk60.png odd-257x131.png odd-999x1.png aa-257x131.png odd-1x999.png last.png \
        >out.txt 2>err.txt &
    batch=$!
    wait_until '[ "$(hidden late | wc -l)$(hidden late-d | wc -l)" = 76 ]' ||
        fail "$threads threads: the inputs before the FIFO are not all waiting: $(hidden late) $(hidden late-d)"
    expected=""
    for v in $victims; do
        rm "$v" && mkdir "$v"
        expected="$expected
sdf-export: $v: cannot replace it: Is a directory"
    done
    timeout 60 cat late-d/last.pfm >/dev/null
    wait "$batch"
    status=$?
    [ "$status" -eq 1 ] || fail "$threads threads, $victims made directories: status $status"
    [ "$(sort err.txt)" = "$(echo "$expected" | sed 1d | sort)" ] ||
        fail "$threads threads, $victims made directories: $(cat err.txt)"
    for f in $late_inputs; do
        case " $victims " in
        *" late/$f.png "* | *" late-d/$f.pfm "*)
            for made in "late/$f.png" "late-d/$f.pfm"; do
                [ -d "$made" ] || [ "$(cat "$made")" = precious ] ||
                    fail "$threads threads: $made was replaced, though another output of $f.png could not be"
            done
            ;;
        *)
            cmp -s "late-single/$f.png" "late/$f.png" && cmp -s "late-single/$f.pfm" "late-d/$f.pfm" ||
                fail "$threads threads, $victims made directories: $f.png's outputs not replaced"
            ;;
        esac
    done
    cmp -s late-single/picture.png late/last.png || fail "$threads threads: the last input's image not replaced"
    [ -z "$(hidden late)$(hidden late-d)" ] ||
        fail "$threads threads, $victims made directories: left $(hidden late) $(hidden late-d)"
done <<'EOF'
1|late/disk60.png
3|late/picture.png late-d/odd-999x1.pfm
15|late/picture.png late/odd-257x131.png late-d/aa-257x131.pfm late-d/odd-1x999.pfm
EOF

finish export_streams_test
