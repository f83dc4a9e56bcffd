#!/bin/sh
# sdf-export's warnings on inputs that export without a failure but most likely not as meant:
# an image all of one class under the rule, --channel alpha on an opaque image, --downsample
# beyond the image, a shape that reaches the border in the sub-pixel modes. Each is one line on
# standard error, once per input, with status 0 and the output written; a clean input warns of
# nothing.
# Usage: export_warnings_test.sh SDF_EXPORT MAKE_EXPORT_INPUTS
set -u
export_bin=$1 make_inputs=$2
. "$(dirname "$0")/export_test_lib.sh"
enter_work

# INPUT|OPTIONS|THE LINE AFTER "sdf-export: INPUT: warning: " (empty: no line at all)
while IFS='|' read -r input options warning; do
    rm -f out.png
    # shellcheck disable=SC2086 # the options are words
    "$export_bin" $options "$input" out.png >out.txt 2>err.txt
    status=$?
    [ "$status" -eq 0 ] || fail "$options $input: status $status: $(cat err.txt)"
    [ -s out.png ] || fail "$options $input: no output"
    if [ -z "$warning" ]; then
        [ ! -s err.txt ] || fail "$options $input: warned: $(cat err.txt)"
    else
        [ "$(cat err.txt)" = "sdf-export: $input: warning: $warning" ] ||
            fail "$options $input: '$(cat err.txt)', not '$warning'"
    fi
done <<'EOF2'
white-ink-la.png||every pixel is bright under --channel green --threshold 128; white ink on a transparent ground needs --channel alpha
black-ink-rgba.png|--threshold 100|every pixel is dark under --channel green --threshold 100; black ink on a transparent ground needs --channel alpha
black-ink-rgba.png|--channel luma --invert|every pixel is bright under --channel luma --threshold 128 --invert; white ink on a transparent ground needs --channel alpha
white-ink-la.png|--channel alpha|
white-ink-la.png|--spread 4|every pixel is bright under --channel green --threshold 128; white ink on a transparent ground needs --channel alpha
white-ink-la.png|--channel alpha --spread 4|
black-ink-rgba.png|--channel alpha --coverage|
disk60.png|--channel alpha|every pixel is bright under --channel alpha --threshold 128: the image has no transparent pixel (no alpha channel), so every alpha is 255; an opaque image needs --channel green or luma
picture.bmp|--channel alpha --invert --spread 2|every pixel is dark under --channel alpha --threshold 128 --invert: the image has no transparent pixel (no alpha channel), so every alpha is 255; an opaque image needs --channel green or luma
corner-256x255.png|--coverage|every pixel is bright under --channel green --coverage; the field is blank
corner-256x255.png|--threshold 0 --invert|every pixel is dark under --channel green --threshold 0 --invert; the field is blank
disk60.png|--spread 4|
disk60.png|--coverage --downsample 4|
disk60.png|--exact|
noise.png||
noise.png|--spread 4|the shape reaches the image's border, where its field is cut; it needs a margin of 4 input pixels around it (--spread 4 x --downsample 1) for its whole field
noise.png|--spread 2.4 --downsample 3|the shape reaches the image's border, where its field is cut; it needs a margin of 8 input pixels around it (--spread 2.4 x --downsample 3) for its whole field
touch-left.png|--spread 2|the shape reaches the image's border, where its field is cut; it needs a margin of 2 input pixels around it (--spread 2 x --downsample 1) for its whole field
touch-right.png|--coverage --spread 2|the shape reaches the image's border, where its field is cut; it needs a margin of 2 input pixels around it (--spread 2 x --downsample 1) for its whole field
touch-top.png|--spread 2 --exact|the shape reaches the image's border, where its field is cut; it needs a margin of 2 input pixels around it (--spread 2 x --downsample 1) for its whole field
touch-bottom.png|--downsample 2 --spread 2|the shape reaches the image's border, where its field is cut; it needs a margin of 4 input pixels around it (--spread 2 x --downsample 2) for its whole field
touch-none.png|--spread 8 --downsample 2|
touch-left.png|--spread 2 --invert|the shape reaches the image's border, where its field is cut; it needs a margin of 2 input pixels around it (--spread 2 x --downsample 1) for its whole field
aa-257x131.png|--coverage --scale 16 --downsample 2|the shape reaches the image's border, where its field is cut; it needs a margin of 16 input pixels around it (127.5 / --scale 16 x --downsample 2) for its whole field
odd-999x1.png|--spread 1 --downsample 2|--downsample 2 is more than a side of the image (999x1 pixels); a shape needs a margin of 2 input pixels around it (--spread 1 x --downsample 2) for its whole field
EOF2

# In a batch, each input's warning once, on its own line, the status 0.
"$export_bin" --threads 3 --output-dir batch white-ink-la.png disk60.png black-ink-rgba.png \
    >out.txt 2>err.txt || fail "a batch with warnings: status $?: $(cat err.txt)"
[ "$(wc -l <err.txt)" -eq 2 ] &&
    [ "$(grep -c '^sdf-export: white-ink-la.png: warning: every pixel is bright' err.txt)" -eq 1 ] &&
    [ "$(grep -c '^sdf-export: black-ink-rgba.png: warning: every pixel is dark' err.txt)" -eq 1 ] ||
    fail "a batch with warnings: $(cat err.txt)"
[ -s batch/white-ink-la.png ] && [ -s batch/disk60.png ] && [ -s batch/black-ink-rgba.png ] ||
    fail "a batch with warnings: not every output written"

finish export_warnings_test
