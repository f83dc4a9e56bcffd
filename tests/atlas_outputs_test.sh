#!/bin/sh
# sdf-atlas's files on real fonts: the BMFont text, XML and binary files and the CSV read back by
# the npm parsers against the JSON, a kerned line laid out by layout-bmfont-text against
# hb-shape, and pages, bounds and bleeding from the JSON alone; on one page and on several.
# Usage: atlas_outputs_test.sh SDF_ATLAS TESTS_DIR NPM_DIR
atlas_bin=$1
tests=$2
NPM_DIR=$3
export NPM_DIR
sans=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
serif=/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# outputs DIR STEM ARGS...: runs sdf-atlas with every description output into DIR/STEM.*
outputs() {
    dir=$1
    stem=$2
    shift 2
    mkdir -p "$dir"
    "$atlas_bin" "$@" --fnt "$dir/$stem.fnt" --fnt-xml "$dir/$stem.xml" \
        --fnt-binary "$dir/$stem.bin" --csv "$dir/$stem.csv" --preview "$dir/$stem.preview.png" \
        "$dir/$stem.json" || fail "sdf-atlas $* ended with $?"
}

# One page, the default y origin, a kerned line.
outputs "$work/one" sans "$sans"
node "$tests/atlas_bmfont_check.mjs" "$work/one" sans --layout "$sans" "AVATAR To Wave, Yo LT" ||
    fail "DejaVu Sans on one page"
node "$tests/atlas_pages_check.mjs" "$work/one/sans.json" 2048 || fail "DejaVu Sans's page"
[ -f "$work/one/sans.png" ] || fail "no page sans.png beside sans.json"

# Several pages of at most 256, rows counted from the top.
outputs "$work/several" serif --charset latin1 --max-page 256 --y-origin top "$serif"
node "$tests/atlas_bmfont_check.mjs" "$work/several" serif --layout "$serif" "AVATAR To Wave" ||
    fail "DejaVu Serif on several pages"
node "$tests/atlas_pages_check.mjs" "$work/several/serif.json" 256 full ||
    fail "DejaVu Serif's pages, with BMFont outputs"
[ -f "$work/several/serif-1.png" ] || fail "latin1 at 32 px on 256-pixel pages has no serif-1.png"
# Six pages of 128, the last holding few glyphs: with a BMFont output every page is the full
# 128 x 128 (BMFont holds one scaleW/scaleH for all pages, and readers such as three-bmfont-text
# divide every page's texel positions by it); with the JSON alone the last page is shrunk.
outputs "$work/full" serif --max-page 128 "$serif"
node "$tests/atlas_bmfont_check.mjs" "$work/full" serif || fail "DejaVu Serif on pages of 128"
node "$tests/atlas_pages_check.mjs" "$work/full/serif.json" 128 full ||
    fail "DejaVu Serif's pages of 128, with BMFont outputs"
mkdir -p "$work/json-only"
"$atlas_bin" --max-page 128 "$serif" "$work/json-only/serif.json" ||
    fail "sdf-atlas with the JSON alone ended with $?"
node "$tests/atlas_pages_check.mjs" "$work/json-only/serif.json" 128 shrunk ||
    fail "DejaVu Serif's pages of 128, JSON alone"

# Dozens of pages of 64: their names one length, as BMFont binary holds them.
outputs "$work/many" sans --charset latin1 --max-page 64 "$sans"
node "$tests/atlas_bmfont_check.mjs" "$work/many" sans || fail "DejaVu Sans on pages of 64"
node "$tests/atlas_pages_check.mjs" "$work/many/sans.json" 64 full || fail "DejaVu Sans's pages of 64"

# A font whose family name BMFont text cannot quote and XML must escape: a subset of DejaVu Sans
# renamed by fontTools.
quoted_name="Quote \"Q\" & <Amp> = 'eq'"
/usr/bin/python3 - "$sans" "$work/quoted.ttf" "$quoted_name" <<'PY' || fail "fontTools could not write the renamed font"
import logging
import sys
from fontTools import subset
from fontTools.ttLib import TTFont
logging.getLogger('fontTools').setLevel(logging.ERROR)
font = TTFont(sys.argv[1])
options = subset.Options()
options.layout_features = ['*']
options.name_IDs = ['*']
subsetter = subset.Subsetter(options)
subsetter.populate(text='AVTo Wea')
subsetter.subset(font)
for record in font['name'].names:
    if record.nameID in (1, 4, 16):
        record.string = sys.argv[3]
font.save(sys.argv[2])
PY
outputs "$work/quoted" quoted --chars 'AVTo Wea' "$work/quoted.ttf" 2>"$work/quoted.err"
node "$tests/atlas_bmfont_check.mjs" "$work/quoted" quoted --face "$quoted_name" \
    --layout "$work/quoted.ttf" "AVTo WeaT" || fail "the font with a quoted name"

[ "$failures" -eq 0 ]
