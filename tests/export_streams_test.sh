#!/bin/sh
# sdf-export's batch mode on inputs that can be read only once (a FIFO, /dev/stdin, a process
# substitution), each read once and into its own output, and SIGTERM to a batch whose workers
# are blocked: no temporary file left, the old outputs as they were.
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
tries=0
while [ "$(hidden sig | wc -l)$(hidden sig-d | wc -l)" != 44 ] && [ "$tries" -lt 600 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
[ "$(hidden sig | wc -l)$(hidden sig-d | wc -l)" = 44 ] ||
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

finish export_streams_test
