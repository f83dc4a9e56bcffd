#!/bin/sh
# sdf-export on several threads: every output byte for byte what one thread writes, in every
# mode and on odd sizes; the batch mode with good and bad inputs, many different inputs over
# old outputs, name collisions, and its distances and error maps; --threads values refused.
# Usage: export_threads_test.sh SDF_EXPORT MAKE_EXPORT_INPUTS
set -u
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export_bin=$1 make_inputs=$2
. "$(dirname "$0")/export_test_lib.sh"
enter_work

# --- one input: 1 thread and 7 write the same bytes -------------------------------------------
# Each mode as NAME:OPTIONS; @D and @E stand for the run's distances and error map files.
for input in odd-257x131.png odd-1x999.png odd-999x1.png aa-257x131.png noise.png; do
    while IFS=: read -r mode options <&3; do
        for threads in 1 7; do
            # shellcheck disable=SC2086 # the options are words
            set -- $(echo "$options" | sed "s/@D/d-$threads.pfm/; s/@E/e-$threads.png/")
            run 0 --threads "$threads" "$@" "$input" "o-$threads.png"
            mv out.txt "stdout-$threads.txt"
        done
        cmp -s o-1.png o-7.png || fail "$input, $mode: the PNG differs between 1 and 7 threads"
        case $options in
        *@D*) cmp -s d-1.pfm d-7.pfm || fail "$input, $mode: the PFM differs between 1 and 7 threads" ;;
        esac
        case $options in
        *@E*)
            cmp -s e-1.png e-7.png || fail "$input, $mode: the map differs between 1 and 7 threads"
            [ -s stdout-1.txt ] || fail "$input, $mode: no summary line"
            ;;
        esac
        cmp -s stdout-1.txt stdout-7.txt ||
            fail "$input, $mode: the summary differs: $(cat stdout-1.txt stdout-7.txt)"
        rm -f o-1.png o-7.png d-1.pfm d-7.pfm e-1.png e-7.png
    done 3<<MODES
default:
exact:--exact
distances:--distances @D
errors:--errors @E --distances @D
exact-errors:--exact --errors @E --distances @D
scale-1:--scale 1 --errors @E
luma:--channel luma --threshold 200 --scale 255
coverage:--coverage --distances @D
coverage-exact:--coverage --exact --distances @D
downsample:--downsample 3 --distances @D
spread:--spread 4 --downsample 2 --exact
compression-standard:--compression standard --errors @E
compression-small:--compression small --coverage
MODES
done

# --- one input read while its fields are propagated ---------------------------------------
# From 3 threads on, each field's first pass follows the reader a strip of rows at a time: inputs
# of many strips (and of one, the 1-pixel width), of both classes, of one class, the corner, the
# channels and the modes that propagate or not, each byte for byte what one thread writes (its
# warnings too), on 2, 3, 4 and 15 threads.
convert -seed 7 -size 2049x700 xc:gray50 +noise Random -colorspace Gray -threshold 50% \
    -define png:color-type=0 follow-noise.png
convert -size 1500x1201 xc:black -fill white -draw 'circle 750,600 750,80' \
    -draw 'rectangle 0,1190 1499,1200' -draw 'line 0,0 1499,3' follow-strokes.png
convert -size 3000x1 xc:black -fill white -draw 'point 1777,0' follow-row.png
convert -size 1024x900 xc:white follow-white.png
convert -size 1024x900 xc:black follow-black.png
# The inks on a transparent ground: under the green channel every pixel is of one class, and the
# warning names the alpha, which the threads that seed the fields gather.
for input in follow-noise.png follow-strokes.png follow-row.png odd-1x999.png follow-white.png \
    follow-black.png white-ink-la.png black-ink-rgba.png; do
    for options in '' '--errors @E --distances @D' '--exact' '--exact --errors @E' '--corner' \
        '--corner --errors @E' '--scale 1 --distances @D' '--channel alpha' \
        '--channel luma --threshold 90 --invert'; do
        # The corner needs 256x256 pixels at least.
        case $input:$options in follow-row.png:--corner* | odd-1x999.png:--corner* | *-ink-*:--corner*) continue ;; esac
        for threads in 1 2 3 4 15; do
            # shellcheck disable=SC2086 # the options are words
            set -- $(echo "$options" | sed "s/@D/d-$threads.pfm/; s/@E/e-$threads.png/")
            run 0 --threads "$threads" "$@" "$input" "o-$threads.png"
            mv out.txt "stdout-$threads.txt"
            mv err.txt "stderr-$threads.txt"
            [ "$threads" -eq 1 ] && continue
            for file in o stdout stderr d e; do
                for one in "$file-1".*; do
                    [ -e "$one" ] || continue
                    cmp -s "$one" "$file-$threads.${one##*.}" ||
                        fail "$input, '$options': $file-$threads.${one##*.} differs from 1 thread"
                done
            done
        done
        rm -f o-*.png d-*.pfm e-*.png stdout-*.txt stderr-*.txt
    done
done

# A PNG cut short or corrupted in the middle of its rows: the followers are stopped and joined,
# one line names the input, no output is left, whatever the threads (an abort would be status
# 134).
for cut in half corrupt; do
    size=$(stat -c %s follow-noise.png)
    case $cut in
    half) head -c $((size / 2)) follow-noise.png >broken.png ;;
    corrupt)
        { head -c $((size / 2)) follow-noise.png && head -c 64 /dev/zero &&
            tail -c $((size - size / 2 - 64)) follow-noise.png; } >broken.png
        ;;
    esac
    for threads in 1 3 15; do
        for options in '' '--errors e.png'; do
            # shellcheck disable=SC2086 # the options are words
            run 1 --threads "$threads" $options broken.png b.png
            [ "$(wc -l <err.txt)" -eq 1 ] && grep -q '^sdf-export: broken.png: .' err.txt ||
                fail "$cut PNG on $threads threads, '$options': not one line: $(cat err.txt)"
            [ ! -e b.png ] && [ ! -e e.png ] && [ -z "$(hidden .)" ] ||
                fail "$cut PNG on $threads threads, '$options': an output or a temporary file left"
        done
    done
    # A batch with the broken one among its inputs, on 1 thread (one worker keeps its fields
    # from input to input) and on 15 (5 threads an input: the fields follow the reader).
    for threads in 1 15; do
        rm -rf broken-out && mkdir broken-out
        run 1 --threads "$threads" --output-dir broken-out follow-noise.png broken.png follow-strokes.png
        [ "$(wc -l <err.txt)" -eq 1 ] || fail "$cut PNG in a batch on $threads: not one line: $(cat err.txt)"
        for f in follow-noise follow-strokes; do
            run 0 --threads 1 "$f.png" alone.png
            cmp -s alone.png "broken-out/$f.png" ||
                fail "$cut PNG in a batch on $threads: $f.png is not what it writes alone"
        done
        [ ! -e broken-out/broken.png ] || fail "$cut PNG in a batch on $threads: broken.png written"
    done
done

# --- --threads values -----------------------------------------------------------------------
for value in 0 -1 1025 x 2x '' 1.5; do
    run 2 --threads "$value" picture.png t.png
    [ "$(wc -l <err.txt)" -eq 2 ] || fail "--threads '$value': not two lines: $(cat err.txt)"
    grep -q "^sdf-export: --threads: '$value' is not an integer from 1 to 1024\$" err.txt ||
        fail "--threads '$value': $(head -n 1 err.txt)"
    [ ! -e t.png ] || fail "--threads '$value' wrote its output"
done
for value in 1 2 1024; do
    run 0 --threads "$value" picture.png "t-$value.png"
    cmp -s t-1.png "t-$value.png" || fail "--threads $value differs from --threads 1"
done

# --- batch: good inputs written, one line per bad one, status 1 -------------------------------
printf 'not an image' >garbage.png
printf '' >empty.png
mkdir single
good='odd-257x131.png picture.png disk60.png aa-257x131.png odd-1x999.png'
bad='missing.png garbage.png huge-ihdr.png empty.png'
for f in $good; do
    run 0 "$f" "single/${f%.png}.png"
done
for threads in 1 3 7; do
    rm -rf "out-$threads"
    mkdir "out-$threads"
    # shellcheck disable=SC2086 # the inputs are words
    run 1 --threads "$threads" --output-dir "out-$threads" missing.png $good garbage.png huge-ihdr.png empty.png
    for f in $good; do
        cmp -s "single/${f%.png}.png" "out-$threads/${f%.png}.png" ||
            fail "batch on $threads threads: ${f%.png}.png is not what one input writes"
    done
    lines=$(wc -l <err.txt)
    [ "$lines" -eq 4 ] || fail "batch on $threads threads: $lines lines for 4 bad inputs: $(cat err.txt)"
    for f in $bad; do
        [ "$(grep -c "^sdf-export: $f: ." err.txt)" -eq 1 ] ||
            fail "batch on $threads threads: not one line naming $f: $(cat err.txt)"
        [ ! -e "out-$threads/${f%.png}.png" ] || fail "batch on $threads threads: $f has an output"
    done
    [ -z "$(find "out-$threads" -name '.*' -type f)" ] || fail "batch on $threads threads: temporary files left"
    [ "$(find "out-$threads" -type f | wc -l)" -eq 5 ] || fail "batch on $threads threads: not 5 outputs"
done
# All good: status 0, nothing on standard error.
# shellcheck disable=SC2086
run 0 --threads 4 --output-dir out-3 $good
[ ! -s err.txt ] || fail "a batch of good inputs reported: $(cat err.txt)"
# More inputs than threads, each its own output.
mkdir many many-out
i=0
while [ "$i" -lt 23 ]; do
    cp odd-257x131.png "many/m$i.png"
    i=$((i + 1))
done
run 0 --threads 3 --output-dir many-out many/*.png
[ "$(find many-out -type f | wc -l)" -eq 23 ] || fail "23 inputs on 3 threads: not 23 outputs"
for f in many-out/*.png; do
    cmp -s single/odd-257x131.png "$f" || fail "23 inputs on 3 threads: $f differs"
done

# BMPs, read by SDL, in a batch on several threads: each what one input writes.
mkdir bmps bmps-out
run 0 picture.bmp single/picture-bmp.png
run 0 picture-256.bmp single/picture-256.png
for i in 0 1 2 3 4 5; do
    cp picture.bmp "bmps/p$i.bmp"
    cp picture-256.bmp "bmps/q$i.bmp"
done
run 0 --threads 6 --output-dir bmps-out bmps/*.bmp odd-257x131.png
for i in 0 1 2 3 4 5; do
    cmp -s single/picture-bmp.png "bmps-out/p$i.png" || fail "BMP batch: p$i.png differs"
    cmp -s single/picture-256.png "bmps-out/q$i.png" || fail "BMP batch: q$i.png differs"
done

# --- batch: one worker's inputs of every size and form, in every mode ------------------------
# One thread takes the inputs in turn and keeps its fields from one to the next: larger, smaller,
# wider than the packed form holds, and back, each what it writes alone.
mkdir turns
convert -size 1100x1000 xc:black -fill white -draw 'circle 550,500 550,80' turns/big.png
convert -size 10923x3 xc:black -fill white -draw 'rectangle 40,0 9000,1' turns/wide.png
convert -size 900x1300 xc:white -fill black -draw 'circle 450,650 450,90' turns/tall.png
cp odd-257x131.png turns/small.png
cp aa-257x131.png turns/last.png
convert -size 300x200 xc:black turns/blank.png
cp noise.png turns/noise.png
order='turns/big.png turns/small.png turns/wide.png turns/noise.png turns/blank.png turns/tall.png turns/last.png'
for options in '' '--exact' '--errors turns-err' '--exact --errors turns-err --distances turns-pfm'; do
    rm -rf turns-out turns-err turns-pfm turns-single
    mkdir turns-out turns-err turns-pfm turns-single
    for f in big small wide noise blank tall last; do
        # shellcheck disable=SC2086 # the options are words
        set -- $(echo "$options" | sed "s|turns-err|turns-single/$f-errors.png|; s|turns-pfm|turns-single/$f.pfm|")
        run 0 "$@" "turns/$f.png" "turns-single/$f.png"
    done
    # shellcheck disable=SC2086
    run 0 --threads 1 $options --output-dir turns-out $order
    # The blank image is known as one class after the others, and only it.
    [ "$(grep -c 'the field is blank' err.txt)" -eq 1 ] && grep -q '^sdf-export: turns/blank.png: ' err.txt ||
        fail "one worker's inputs in turn, options '$options': not one blank warning: $(cat err.txt)"
    for f in big small wide noise blank tall last; do
        for kind in .png -errors.png .pfm; do
            [ -e "turns-single/$f$kind" ] || continue
            case $kind in -errors.png) made=turns-err/$f$kind ;; .pfm) made=turns-pfm/$f$kind ;; *) made=turns-out/$f$kind ;; esac
            cmp -s "turns-single/$f$kind" "$made" ||
                fail "one worker's inputs in turn, options '$options': $made is not what $f.png writes alone"
        done
    done
done

# --- batch: many different inputs replacing the outputs of the run before ---------------------
# Forty small pictures, no two alike, each with its distances, on 1, 4 and 15 threads, over old
# files: every output is its own input's, whichever thread wrote, synced and renamed it, and
# nothing is left beside them.
mkdir glyphs glyphs-single
i=0
while [ "$i" -lt 40 ]; do
    convert -size 48x40 xc:black -fill white \
        -draw "circle $((8 + i % 30)),20 $((8 + i % 30)),$((23 + i / 4))" "glyphs/g$i.png"
    run 0 --distances "glyphs-single/g$i.pfm" "glyphs/g$i.png" "glyphs-single/g$i.png"
    i=$((i + 1))
done
[ "$(md5sum glyphs-single/*.png | cut -d' ' -f1 | sort -u | wc -l)" -eq 40 ] ||
    fail "the forty pictures do not give forty different outputs"
for threads in 1 4 15; do
    rm -rf glyphs-out glyphs-pfm && mkdir glyphs-out glyphs-pfm
    for f in glyphs-single/*.png; do
        name=${f##*/}
        printf precious >"glyphs-out/$name"
        printf precious >"glyphs-pfm/${name%.png}.pfm"
    done
    run 0 --threads "$threads" --output-dir glyphs-out --distances glyphs-pfm glyphs/*.png
    for f in glyphs-single/*; do
        case $f in *.pfm) made=glyphs-pfm/${f##*/} ;; *) made=glyphs-out/${f##*/} ;; esac
        cmp -s "$f" "$made" || fail "forty inputs on $threads threads: $made is not its input's"
    done
    [ -z "$(hidden glyphs-out)$(hidden glyphs-pfm)" ] ||
        fail "forty inputs on $threads threads left: $(hidden glyphs-out) $(hidden glyphs-pfm)"
done

# --- batch: two inputs of one name in different directories ----------------------------------
mkdir first second collide
cp picture.png first/same.png
cp disk60.png second/same.png
run 1 --threads 4 --output-dir collide first/same.png second/same.png odd-999x1.png
[ "$(wc -l <err.txt)" -eq 1 ] || fail "collision: not one line: $(cat err.txt)"
grep -q '^sdf-export: second/same.png: its output collide/same.png is also the output of first/same.png$' err.txt ||
    fail "collision: $(cat err.txt)"
cmp -s single/picture.png collide/same.png || fail "collision: the first input's output is not written"
[ -s collide/odd-999x1.png ] || fail "collision: the other input is not written"

# --- batch: --distances DIR and --errors DIR ------------------------------------------------
mkdir maps-out pfm-out err-out
# The larger input first: it finishes last.
run 0 --errors one-errors.png --distances one.pfm noise.png one.png
mv out.txt noise-summary.txt
run 0 --errors two-errors.png --distances two.pfm disk60.png two.png
cat noise-summary.txt out.txt >summaries.txt
run 0 --threads 5 --output-dir maps-out --distances pfm-out --errors err-out noise.png disk60.png
for pair in one.png:maps-out/noise.png two.png:maps-out/disk60.png one.pfm:pfm-out/noise.pfm \
    two.pfm:pfm-out/disk60.pfm one-errors.png:err-out/noise-errors.png \
    two-errors.png:err-out/disk60-errors.png; do
    cmp -s "${pair%%:*}" "${pair#*:}" || fail "batch with --distances and --errors: ${pair#*:} differs"
done
# One summary line per input, in the inputs' order whichever finishes first.
cmp -s summaries.txt out.txt || fail "--errors batch: summaries $(cat out.txt) instead of $(cat summaries.txt)"

# --- batch: outputs of different kinds that are one file, inputs that are outputs ------------
# Every output of every input is checked against every other output and every input, whatever
# its kind, before any input is read: the later input of two with one output is refused, and an
# input that an output would replace is refused with the input whose output it is (one line).
mkdir x y errs
cp picture.png y/b-errors.png
cp picture.png x/a.png
cp disk60.png x/a-errors.png
cp picture.png x/b.png
cp disk60.png errs/b-errors.png
ln -s ../errs/b-errors.png x/linked.png
ln -s ../errs/new-errors.png x/dangling.png
ln -s kinds kinds-link
cp picture.png x/new.png
run 0 --errors single/a-errors.png picture.png single/a.png
# CASE|REFUSED INPUT|ITS LINE AFTER "sdf-export: INPUT: "|WRITTEN (output:reference ...)|NOT WRITTEN|ARGUMENTS
while IFS='|' read -r case refused why written absent arguments; do
    rm -rf kinds && mkdir kinds
    cp disk60.png errs/b-errors.png
    # shellcheck disable=SC2086 # the arguments are words
    run 1 $arguments
    [ "$(cat err.txt)" = "sdf-export: $refused: $why" ] || fail "$case: '$(cat err.txt)'"
    for pair in $written; do
        cmp -s "${pair%%:*}" "${pair#*:}" || fail "$case: ${pair%%:*} is not ${pair#*:}"
    done
    for f in $absent; do
        [ ! -e "$f" ] || fail "$case: $f was written"
    done
    cmp -s disk60.png errs/b-errors.png || fail "$case: the input errs/b-errors.png was replaced"
    [ -z "$(find kinds errs -name '.*' -type f)" ] || fail "$case: temporary files left"
done <<'EOF2'
an image and an error map|x/a-errors.png|its output kinds/a-errors.png is also the error map of x/a.png|kinds/a.png:single/a.png kinds/a-errors.png:single/a-errors.png||--threads 1 --output-dir kinds --errors kinds x/a.png x/a-errors.png
the directory by other names|x/a-errors.png|its output kinds/a-errors.png is also the error map of x/a.png|kinds/a.png:single/a.png kinds/a-errors.png:single/a-errors.png||--threads 2 --output-dir kinds --errors ./kinds/../kinds x/a.png x/a-errors.png
the directory through a link|x/a-errors.png|its output kinds/a-errors.png is also the error map of x/a.png|kinds/a.png:single/a.png kinds/a-errors.png:single/a-errors.png||--threads 2 --output-dir kinds --errors kinds-link x/a.png x/a-errors.png
the same, the other way round|x/a.png|its error map kinds/a-errors.png is also the output of x/a-errors.png|||--threads 1 --output-dir kinds --errors kinds x/a-errors.png x/a.png
an error map that is an input|errs/b-errors.png|is also the error map errs/b-errors.png of x/b.png; refusing to replace an input, neither is exported||kinds/b.png kinds/b-errors.png|--threads 1 --output-dir kinds --errors errs x/b.png errs/b-errors.png
the same on four threads|errs/b-errors.png|is also the error map errs/b-errors.png of x/b.png; refusing to replace an input, neither is exported||kinds/b.png kinds/b-errors.png|--threads 4 --output-dir kinds --errors errs x/b.png errs/b-errors.png
a link to an output|x/linked.png|is also the error map errs/b-errors.png of x/b.png; refusing to replace an input, neither is exported||kinds/b.png kinds/linked.png|--output-dir kinds --errors errs x/linked.png x/b.png
a link to an output still to come|x/dangling.png|is also the error map errs/new-errors.png of x/new.png; refusing to replace an input, neither is exported||kinds/new.png kinds/dangling.png errs/new-errors.png|--output-dir kinds --errors errs x/dangling.png x/new.png
an image through a link|x/linked.png|is also the output errs/b-errors.png of y/b-errors.png; refusing to replace an input, neither is exported|||--output-dir errs x/linked.png y/b-errors.png
EOF2

# --- batch: a missing output directory is made, as mkdir -p would ---------------------------
for mask in 002 077; do
    rm -rf made
    (umask "$mask" && "$export_bin" --output-dir made/deep/er picture.png >out.txt 2>err.txt) ||
        fail "--output-dir made/deep/er, umask $mask: $(cat err.txt)"
    cmp -s single/picture.png made/deep/er/picture.png || fail "--output-dir made/deep/er: not written"
    expected=$(printf '%o' $((0777 & ~0$mask)))
    for d in made made/deep made/deep/er; do
        [ "$(stat -c %a "$d")" = "$expected" ] || fail "umask $mask: $d made with mode $(stat -c %a "$d")"
    done
done
run 0 --output-dir made/deep/er/ picture.png
# An input named .a is written as .a.png.
cp picture.png x/.a
run 0 --output-dir made x/.a
cmp -s single/picture.png made/.a.png || fail "the input .a did not give made/.a.png: $(ls -A made)"

# --- batch: a directory for the outputs that is not one: one line, nothing read ---------------
for place in picture.png/sub:Not picture.png:not; do
    run 1 --output-dir "${place%%:*}" picture.png disk60.png
    [ "$(wc -l <err.txt)" -eq 1 ] || fail "--output-dir ${place%%:*}: not one line: $(cat err.txt)"
    grep -q "^sdf-export: ${place%%:*}: ${place#*:}" err.txt || fail "--output-dir ${place%%:*}: $(cat err.txt)"
done
run 1 --output-dir maps-out --distances missing-pfm-dir picture.png
grep -q '^sdf-export: missing-pfm-dir: No such file or directory$' err.txt ||
    fail "--distances DIR missing: $(cat err.txt)"
[ ! -e maps-out/picture.png ] || fail "--distances DIR missing: the image was written all the same"

finish export_threads_test
