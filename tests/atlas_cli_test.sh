#!/bin/sh
# sdf-atlas's command line from the outside: the help (every option, its units, the exit
# statuses), usage errors (status 2, one line and the usage), fonts, charsets and glyphs it
# refuses (status 1, one line "sdf-atlas: NAME: WHY", nothing written and nothing replaced),
# output names that are one file, code points no font has, the fallback fonts, and the same
# bytes for any number of threads.
# Usage: atlas_cli_test.sh SDF_ATLAS
atlas_bin=$1
sans=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
cjk=/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf
work=$(mktemp -d) || exit 1
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect STATUS LINE ARGS...: sdf-atlas ARGS ends with STATUS and its standard error starts
# with the line LINE (a grep pattern, whole line).
expect() {
    want=$1
    line=$2
    shift 2
    "$atlas_bin" "$@" >out.txt 2>err.txt
    status=$?
    [ "$status" -eq "$want" ] || fail "$*: status $status, not $want: $(cat err.txt)"
    head -n 1 err.txt | grep -qx -- "$line" || fail "$*: said '$(head -n 1 err.txt)', not '$line'"
    if [ "$want" -eq 2 ]; then
        [ "$(wc -l <err.txt)" -eq 2 ] && sed -n 2p err.txt | grep -q '^usage: sdf-atlas' ||
            fail "$*: no usage line after the problem"
    elif [ "$want" -eq 1 ]; then
        [ "$(wc -l <err.txt)" -eq 1 ] || fail "$*: more than one line: $(cat err.txt)"
    fi
}

# Usage errors.
while IFS='|' read -r line args; do
    # shellcheck disable=SC2086 # the arguments are words
    expect 2 "sdf-atlas: $line" $args
done <<'TABLE'
missing FONT and OUTPUT.json|
missing OUTPUT.json|font.ttf
unexpected argument 'c.json'|font.ttf b.json c.json
OUTPUT out.png: not a .json name; the pages are named after it|font.ttf out.png
OUTPUT json: not a .json name; the pages are named after it|font.ttf json
unknown option '--sizes'|--sizes 3 font.ttf a.json
--size needs a value|font.ttf a.json --size
--size: '0' is not an integer from 1 to 2048|--size 0 font.ttf a.json
--size: '12px' is not an integer from 1 to 2048|--size=12px font.ttf a.json
--spread: '-1' is not a number above 0, at most 256|--spread -1 font.ttf a.json
--spread: 'nan' is not a number above 0, at most 256|--spread nan font.ttf a.json
--max-page: '1000' is not a power of two|--max-page 1000 font.ttf a.json
--max-page: '8' is not an integer from 16 to 16384|--max-page 8 font.ttf a.json
--oversample: '17' is not an integer from 1 to 16|--oversample 17 font.ttf a.json
--threads: '0' is not an integer from 1 to 1024|--threads 0 font.ttf a.json
--y-origin: 'up' is not bottom or top|--y-origin up font.ttf a.json
--face: '-1' is not an integer from 0 to 65535|--face -1 font.ttf a.json
--size is given twice|--size 20 --size=20 font.ttf a.json
--no-kerning is given twice|--no-kerning --no-kerning font.ttf a.json
--no-kerning takes no value|--no-kerning=1 font.ttf a.json
--preview-text goes with --preview FILE.png|--preview-text hi font.ttf a.json
TABLE
expect 2 "sdf-atlas: --fallback: at most 16 fallback fonts" \
    $(i=0; while [ $i -lt 17 ]; do printf -- '--fallback f '; i=$((i + 1)); done) font.ttf a.json
# "--" ends the options: a font named like an option is read as a font.
expect 1 "sdf-atlas: --size: No such file or directory" -- --size a.json
for spelling in -h --help; do
    "$atlas_bin" "$spelling" --size 0 >help.txt 2>&1 || fail "$spelling: status $?"
    grep -q '^usage: sdf-atlas' help.txt && grep -q -- '--fallback FONT2' help.txt ||
        fail "$spelling: not the help text"
done

# The help on standard output alone: every option as the help shows it, what its entry must say
# of its unit or values, and a value the program accepts (so the help names options that exist).
"$atlas_bin" --help >help.txt 2>help.err || fail "--help: status $?"
[ -s help.err ] && fail "--help wrote to standard error: $(cat help.err)"
"$atlas_bin" -h >h.txt 2>/dev/null
cmp -s help.txt h.txt || fail "-h and --help print different texts"
# entry OPTION: the help's entry of OPTION, its first line and the lines indented under it.
entry() {
    awk -v opt="$1" '
        index($0, "  " opt " ") == 1 || $0 == "  " opt { on = 1; print; next }
        on && /^                    / { print; next }
        { on = 0 }' help.txt
}
help_table='--charset SET|ascii (default|latin1
--chars TEXT|UTF-8|A
--fallback FONT2|scaled to FONT.s em|f.ttf
--face N|face of a collection (default 0)|1
--size PX|pixels per em in the atlas, 1 to 2048 (default 32)|40
--spread PX|distance in atlas pixels|3.5
--max-page PX|page side, a power of two from 16 to 16384 (default 2048)|512
--oversample N|raster pixels per atlas pixel each way, 1 to 16 (default 5)|3
--y-origin O|bottom (default) or top|top
--no-kerning|every pair of the charset HarfBuzz adjusts|
--fnt FILE|BMFont text|a.fnt
--fnt-xml FILE|BMFont XML|a.xml
--fnt-binary FILE|BMFont binary (version 3)|a.bin
--csv FILE|CSV|a.csv
--preview FILE.png|drawn from the pages as a shader would|p.png
--preview-text T|UTF-8; default a pangram|hi
--threads N|worker threads, 1 to 1024|2
-h, --help|this text|
--version|the version|
'
printf '%s' "$help_table" >table.txt
while IFS='|' read -r shown says value; do
    option=${shown%% *}
    entry "$shown" >entry.txt
    [ -s entry.txt ] || { fail "--help has no entry '  $shown'"; continue; }
    tr '\n' ' ' <entry.txt | tr -s ' ' | grep -q -- "$says" ||
        fail "--help: the entry of $shown does not say '$says': $(cat entry.txt)"
    case $option in -h, | --version) continue ;; esac
    # shellcheck disable=SC2086 # an empty value is no argument
    "$atlas_bin" "$option" $value >out.txt 2>err.txt
    head -n 1 err.txt | grep -q "unknown option\|needs a value\|is not" &&
        fail "$shown $value: $(head -n 1 err.txt)"
done <table.txt
# Every entry of the help is one of those, so that a new option gets a row above.
cut -d '|' -f 1 table.txt >shown.txt
grep -E '^  -' help.txt | while IFS= read -r line; do
    known=0
    while IFS= read -r shown; do
        case $line in "  $shown" | "  $shown "*) known=1 ;; esac
    done <shown.txt
    [ "$known" -eq 1 ] || echo "$line"
done >unknown.txt
[ -s unknown.txt ] && fail "--help has entries this test does not check: $(cat unknown.txt)"
# The units of what the files hold, and the exit statuses.
tr '\n' ' ' <help.txt | tr -s ' ' >flat.txt
for says in "plane bounds (from the pen position on the baseline), metrics and kerning are in em" \
    "atlas bounds are in page pixels on the texel centres" "distanceRange is 2 x SPREAD pixels" \
    "BMFont files hold whole pixels" "d the signed distance to the outline in atlas pixels" \
    "Exit status: 0 done, 1 a font, charset or output failed" "2 a usage error"; do
    grep -qF -- "$says" flat.txt || fail "--help does not say '$says'"
done
"$atlas_bin" --version >version.txt || fail "--version: status $?"
grep -qx 'sdf-atlas [0-9.]*' version.txt || fail "--version said $(cat version.txt)"

# Fonts FreeType refuses, and names that are no font: one line, status 1, nothing written.
: >empty.ttf
head -c 3000 "$sans" >truncated.ttf
head -c 20000 /dev/urandom >random.ttf
# The table directory of a TrueType font with nothing behind it.
printf '\000\001\000\000\000\001\000\000\000\000\000\000glyf\000\000\000\000\000\000\377\377\000\001\000\000' >tables.ttf
mkdir dir.ttf
while IFS='|' read -r font why; do
    expect 1 "sdf-atlas: $font: $why" "$font" out.json
    [ ! -e out.json ] && [ ! -e out.png ] || fail "$font: wrote an output"
done <<'TABLE'
empty.ttf|is empty, not a font
random.ttf|not a font FreeType reads (TrueType, OpenType, a collection)
dir.ttf|is a directory
absent.ttf|No such file or directory
TABLE
for font in truncated.ttf tables.ttf; do
    expect 1 "sdf-atlas: $font: .*" "$font" out.json
    [ ! -e out.json ] && [ ! -e out.png ] || fail "$font: wrote an output"
done
expect 1 "sdf-atlas: $sans: has 1 face: no face 2" --face 2 "$sans" out.json
expect 1 "sdf-atlas: random.ttf: not a font FreeType reads (TrueType, OpenType, a collection)" \
    --fallback "$cjk" --fallback random.ttf "$sans" out.json
[ ! -e out.json ] && [ ! -e out.png ] || fail "a refused fallback wrote an output"

# Charsets: a file's mistake by line and column, an empty one, one no font has anything of.
printf '0x41, 0x42\n  [0x43 0x44]\n' >bad.txt
expect 1 "sdf-atlas: bad.txt: line 2, column 9: expected , between the range's ends: \[A, B\]" \
    --charset bad.txt "$sans" out.json
printf '\n, \n' >empty.txt
expect 1 "sdf-atlas: empty.txt: empty: no code point asked for" --charset empty.txt "$sans" out.json
expect 1 "sdf-atlas: nofile.txt: No such file or directory" --charset nofile.txt "$sans" out.json
expect 1 "sdf-atlas: --chars: not UTF-8 at byte 2" --chars "$(printf 'a\377')" "$sans" out.json
printf '[0xE000, 0xE0FF]' >private.txt
expect 1 "sdf-atlas: $sans: has none of the charset's 256 code points: nothing to build" \
    --charset private.txt "$sans" out.json
[ ! -e out.json ] && [ ! -e out.png ] || fail "failed charsets wrote an output"

# A glyph larger than the page.
expect 1 "sdf-atlas: $sans: U+0057 (glyph 58) is [0-9]* x [0-9]* pixels with the spread, larger than the page (--max-page 64)" \
    --chars W --size 80 --max-page 64 "$sans" out.json
[ ! -e out.json ] && [ ! -e out.png ] || fail "a glyph too large wrote an output"

# A hostile font made here with fontTools: B's box is 32 em a side, C and D are composites
# that use each other. C is refused with FreeType's reason; B is refused where it exceeds the
# page and built, with fewer raster pixels per texel, where it fits.
/usr/bin/python3 - hostile.ttf <<'PY' || fail "fontTools could not write the hostile font"
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent
names = [".notdef", "A", "B", "C", "D"]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x41: "A", 0x42: "B", 0x43: "C", 0x44: "D"})
def box(x0, y0, x1, y1):
    p = TTGlyphPen(None)
    p.moveTo((x0, y0)); p.lineTo((x0, y1)); p.lineTo((x1, y1)); p.lineTo((x1, y0))
    p.closePath()
    return p.glyph()
square = box(100, 0, 600, 700)
fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": square,
              "B": box(-16000, -16000, 16000, 16000), "C": square, "D": square})
fb.setupHorizontalMetrics({g: (700, 100) for g in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Hostile", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()
for name, other in (("C", "D"), ("D", "C")):
    g = Glyph()
    g.numberOfContours = -1
    c = GlyphComponent()
    c.glyphName, c.x, c.y, c.flags = other, 10, 0, 0x0003
    g.components = [c]
    g.xMin = g.yMin = 0
    g.xMax = g.yMax = 500
    fb.font["glyf"].glyphs[name] = g
fb.font.recalcBBoxes = False
fb.font.save(sys.argv[1])
PY
expect 1 "sdf-atlas: hostile.ttf: U+0043: glyph 3: a broken composite glyph" --chars AC \
    hostile.ttf out.json
expect 1 "sdf-atlas: hostile.ttf: U+0042 (glyph 2) is 2568 x 2568 pixels with the spread, larger than the page (--max-page 2048)" \
    --chars AB --size 80 hostile.ttf out.json
[ ! -e out.json ] && [ ! -e out.png ] || fail "the hostile font wrote an output"
"$atlas_bin" --chars AB hostile.ttf big.json 2>err.txt || fail "B at 32 px: $(cat err.txt)"
# Its box from y = -16 em to 16 em, out to the spread: -516 to 516 texels, bounds inset by 1/2.
grep -q '"unicode":66,"advance":0.7,"planeBounds":{"left":[-0-9.]*,"bottom":-16.109375,"right":[0-9.]*,"top":16.109375}' big.json ||
    fail "B at 32 px: $(grep -o '"unicode":66[^}]*' big.json)"

# Kerning from a `kern` table alone (no GPOS), in a font made here: exactly its pairs among the
# charset, in em, and none of a pair whose glyph is not asked for.
/usr/bin/python3 - kerned.ttf <<'PY' || fail "fontTools could not write the kerned font"
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0
names = [".notdef", "A", "V", "T", "o", "x"]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({ord(n): n for n in names[1:]})
def square():
    p = TTGlyphPen(None)
    p.moveTo((100, 0)); p.lineTo((100, 700)); p.lineTo((600, 700)); p.lineTo((600, 0))
    p.closePath()
    return p.glyph()
fb.setupGlyf({n: square() if n != ".notdef" else TTGlyphPen(None).glyph() for n in names})
fb.setupHorizontalMetrics({n: (700, 100) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Kerned", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()
kern = newTable("kern")
kern.version = 0
table = KernTable_format_0()
table.version, table.format, table.coverage, table.tupleIndex = 0, 0, 1, 0
table.kernTable = {("A", "V"): -80, ("V", "A"): -60, ("T", "o"): -120, ("o", "x"): 24}
kern.kernTables = [table]
fb.font["kern"] = kern
fb.font.save(sys.argv[1])
PY
"$atlas_bin" --chars AVTo kerned.ttf kerned.json 2>err.txt || fail "kern table: $(cat err.txt)"
grep -q '"kerning":\[{"unicode1":65,"unicode2":86,"advance":-0.08},{"unicode1":84,"unicode2":111,"advance":-0.12},{"unicode1":86,"unicode2":65,"advance":-0.06}\]}$' kerned.json ||
    fail "kern table pairs: $(grep -o '"kerning".*' kerned.json)"
"$atlas_bin" --no-kerning --chars AVTo kerned.ttf kerned.json 2>err.txt || fail "--no-kerning"
grep -q '"kerning":\[\]}$' kerned.json || fail "--no-kerning: $(grep -o '"kerning".*' kerned.json)"

# A collection of the two fonts above: --face picks one, a face beyond them is refused.
/usr/bin/python3 - <<'PY' || fail "fontTools could not write the collection"
from fontTools.ttLib import TTCollection, TTFont
collection = TTCollection()
collection.fonts = [TTFont("kerned.ttf"), TTFont("hostile.ttf")]
collection.save("both.ttc")
PY
"$atlas_bin" --face 1 --chars B both.ttc face.json 2>err.txt || fail "--face 1: $(cat err.txt)"
grep -q '"unicode":66,"advance":0.7,"planeBounds":{"left":[-0-9.]*,"bottom":-16.109375' face.json ||
    fail "--face 1 is not the second: $(cat face.json)"
"$atlas_bin" --chars AV both.ttc face.json 2>err.txt || fail "--face 0: $(cat err.txt)"
grep -q '"unicode1":65,"unicode2":86,"advance":-0.08' face.json || fail "--face 0 is not the first"
expect 1 "sdf-atlas: both.ttc: has 2 faces: no face 2" --face 2 both.ttc out.json

# Code points no font has: one warning, the rest built.
"$atlas_bin" --chars "AB$(printf '\356\200\200\356\200\201')" "$sans" warn.json 2>err.txt ||
    fail "a missing code point failed the run: $(cat err.txt)"
grep -qx "sdf-atlas: warning: $sans lacks 2 code points (U+E000 U+E001): left out" err.txt ||
    fail "missing code points: $(cat err.txt)"
grep -q '"unicode":65' warn.json && grep -q '"unicode":66' warn.json ||
    fail "the code points it has were not built"

# Outputs that are one file, or a font, are refused before anything is written.
expect 1 "sdf-atlas: a.png: is the same file as a.png" --preview a.png "$sans" a.json
expect 1 "sdf-atlas: ./x.fnt: is the same file as x.fnt" --fnt x.fnt --csv ./x.fnt "$sans" a.json
cp "$sans" copy.ttf
expect 1 "sdf-atlas: copy.ttf: is the font copy.ttf; refusing to replace it" --fnt copy.ttf \
    copy.ttf a.json
cmp -s "$sans" copy.ttf || fail "the font was replaced"
[ ! -e a.json ] && [ ! -e a.png ] && [ ! -e x.fnt ] || fail "a refused run wrote an output"

# A failure on the way leaves the existing outputs as they were: the preview's directory is
# not there, so nothing is renamed into place.
echo old >keep.json
echo old >keep.png
expect 1 "sdf-atlas: nodir/p.png: its directory does not exist" --preview nodir/p.png "$sans" keep.json
[ "$(cat keep.json)" = old ] && [ "$(cat keep.png)" = old ] || fail "a failed run replaced outputs"
ls -A | grep -q '^\.sdf-' && fail "temporary files left: $(ls -A | grep '^\.sdf-')"

# Fallbacks: code points the main font lacks come from them, in order, at the main font's em.
"$atlas_bin" --chars "A$(printf '\344\270\200')" --fallback "$cjk" "$sans" fb.json 2>err.txt ||
    fail "--fallback: $(cat err.txt)"
[ -s err.txt ] && fail "--fallback warned: $(cat err.txt)"
/usr/bin/python3 - fb.json <<'PY' || fail "--fallback: the fallback's glyph is not at its em"
import json, sys
d = json.load(open(sys.argv[1]))
g = {x["unicode"]: x for x in d["glyphs"]}
# U+4E00 from Droid Sans Fallback: a wide stroke about an em across, advance 1 em.
one = g[0x4E00]
assert abs(one["advance"] - 1.0) < 1e-9, one
assert 0.8 < one["planeBounds"]["right"] - one["planeBounds"]["left"] < 1.1, one
assert abs(g[65]["advance"] - 1401 / 2048) < 1e-9, g[65]
PY

"$atlas_bin" --chars "A$(printf '\356\200\200')" --fallback "$cjk" "$sans" fb2.json 2>err.txt ||
    fail "--fallback with a code point none has: $(cat err.txt)"
grep -qx "sdf-atlas: warning: $sans and its fallbacks lack 1 code point (U+E000): left out" err.txt ||
    fail "missing from every font: $(cat err.txt)"

# The same bytes for any number of threads, every output, on several pages.
for t in 1 3 default; do
    mkdir "t$t"
    threads=""
    [ "$t" = default ] || threads="--threads $t"
    # shellcheck disable=SC2086 # threads is two words or none
    "$atlas_bin" $threads --charset latin1 --max-page 256 --fnt "t$t/a.fnt" --fnt-xml "t$t/a.xml" \
        --fnt-binary "t$t/a.bin" --csv "t$t/a.csv" --preview "t$t/p.png" "$sans" "t$t/a.json" ||
        fail "--threads $t: status $?"
done
ls t1/a-1.png >/dev/null || fail "latin1 on 256 pages is not several pages"
for t in 3 default; do
    for f in t1/*; do
        cmp -s "$f" "t$t/${f#t1/}" || fail "--threads $t: ${f#t1/} differs from --threads 1"
    done
    [ "$(ls "t$t" | wc -l)" -eq "$(ls t1 | wc -l)" ] || fail "--threads $t: other files"
done

# --y-origin: the same boxes, rows counted from the top or from the bottom of each glyph's page;
# the pen position a texel corner: plane bounds at the size are whole plus 1/2.
"$atlas_bin" --charset latin1 --max-page 128 "$sans" bottom.json || fail "--y-origin bottom"
"$atlas_bin" --charset latin1 --max-page 128 --y-origin top "$sans" top.json || fail "--y-origin top"
/usr/bin/python3 - bottom.json top.json <<'PY' || fail "--y-origin: bounds do not agree"
import json, sys
bottom, top = (json.load(open(name)) for name in sys.argv[1:3])
assert bottom["atlas"]["yOrigin"] == "bottom" and top["atlas"]["yOrigin"] == "top"
pages = bottom["atlas"]["pages"]
assert len(pages) > 1 and pages[-1]["height"] < pages[0]["height"], pages
size = bottom["atlas"]["size"]
checked = 0
for b, t in zip(bottom["glyphs"], top["glyphs"]):
    assert b["unicode"] == t["unicode"] and ("atlasBounds" in b) == ("atlasBounds" in t)
    if "atlasBounds" not in b:
        continue
    height = pages[b["page"]]["height"]
    ab, at = b["atlasBounds"], t["atlasBounds"]
    assert ab["left"] == at["left"] and ab["right"] == at["right"], (ab, at)
    assert ab["bottom"] == height - at["bottom"] and ab["top"] == height - at["top"], (ab, at)
    assert at["top"] < at["bottom"] and ab["bottom"] < ab["top"], (ab, at)
    for edge in b["planeBounds"].values():
        assert (edge * size - 0.5) == round(edge * size - 0.5), b
    checked += 1
assert checked > 150, checked
PY

# Eleven pages or more are numbered with two digits from -00, so that the names have one length.
"$atlas_bin" --charset latin1 --max-page 64 "$sans" many.json --fnt-binary many.bin 2>err.txt ||
    fail "eleven pages: $(cat err.txt)"
[ -e many-00.png ] && [ -e many-10.png ] && [ ! -e many-0.png ] && [ ! -e many-1.png ] ||
    fail "eleven pages or more: $(ls many*)"

[ "$failures" -eq 0 ] || exit 1
echo "all sdf-atlas command-line checks passed"
