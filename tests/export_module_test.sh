#!/bin/sh
# sdf-export's BMP module: a run on a PNG (or no image at all) never loads SDL, a run on a BMP
# loads it through the module; the module is found beside the executable and where the install
# rule puts it, never in the current directory or through the environment, and without it a BMP
# ends with one line and status 1 while PNGs still work.
# Usage: export_module_test.sh SDF_EXPORT MAKE_EXPORT_INPUTS CMAKE BUILD_DIR
set -u
export_bin=$1 make_inputs=$2 cmake=$3 build=$4
. "$(dirname "$0")/export_test_lib.sh"
enter_work
"$export_bin" picture.png reference.png || exit 1

# The shared objects the dynamic loader initialised in a run of the command in $1 (a shell
# command line, for the redirections), one path a line, in libs.txt.
loaded() {
    LD_DEBUG=libs sh -c "$1" 2>debug.txt >/dev/null
    status=$?
    sed -n 's/^ *[0-9]*:[[:space:]]*calling init: //p' debug.txt >libs.txt
    [ -s libs.txt ] || fail "$1: the loader reported no library (LD_DEBUG=libs unsupported?)"
}

# Nothing of SDL is even named in the executable.
if readelf -d "$export_bin" | grep -i 'NEEDED.*sdl'; then
    fail "sdf-export links SDL"
fi

# --- what each kind of run loads -----------------------------------------------------------
for run in "\"$export_bin\" --version" "\"$export_bin\" --help" \
    "\"$export_bin\" picture.png out.png" "\"$export_bin\" - out.png <picture.png" \
    "\"$export_bin\" not-there.bmp out.png"; do
    loaded "$run"
    if grep -i 'libsdl\|sdf-export-bmp' libs.txt; then
        fail "$run: loaded SDL or the BMP module"
    fi
    grep -q 'libpng' libs.txt || fail "$run: libpng not among the loaded: $(cat libs.txt)"
done
cmp -s out.png reference.png || fail "the PNG from standard input differs"

for run in "\"$export_bin\" picture.bmp out.png" "\"$export_bin\" - out.png <picture.bmp"; do
    rm -f out.png
    loaded "$run"
    [ "$status" -eq 0 ] || fail "$run: status $status: $(grep -v '^ *[0-9]*:' debug.txt)"
    grep -q '/sdf-export-bmp\.so$' libs.txt || fail "$run: the BMP module was not loaded"
    grep -q '/libSDL-1\.2\.so' libs.txt || fail "$run: SDL 1.2 was not loaded"
    cmp -s out.png reference.png || fail "$run: not the PNG's field"
done

# --- where the module is looked for --------------------------------------------------------
# An executable without its module beside it or in ../lib/sdf-export/: a BMP is refused in one
# line, a PNG is read as ever. A module in the current directory, on LD_LIBRARY_PATH or in
# the directory that argv[0] names must not be taken for it.
mkdir -p alone/bin decoy
cp "$export_bin" alone/bin/sdf-export
cp "$(dirname "$export_bin")/sdf-export-bmp.so" decoy/
cp picture.bmp picture.png decoy/
(cd decoy && LD_LIBRARY_PATH="$work/decoy" ../alone/bin/sdf-export picture.bmp out.png) \
    >out.txt 2>err.txt
status=$?
[ "$status" -eq 1 ] || fail "no module: status $status, not 1"
[ "$(wc -l <err.txt)" -eq 1 ] || fail "no module: not one line: $(cat err.txt)"
grep -q '^sdf-export: picture.bmp: BMP support is not installed (sdf-export-bmp.so: .*sdf-export-bmp.so: cannot open shared object file: No such file or directory)$' err.txt ||
    fail "no module: '$(cat err.txt)'"
[ ! -e decoy/out.png ] || fail "no module: an output was written"
(cd decoy && ../alone/bin/sdf-export - out.png <picture.bmp) 2>err.txt &&
    fail "no module: a BMP from standard input was read"
grep -q 'BMP support is not installed' err.txt || fail "no module, standard input: $(cat err.txt)"
(cd decoy && LD_LIBRARY_PATH="$work/decoy" ../alone/bin/sdf-export picture.png out.png) ||
    fail "no module: a PNG failed"
cmp -s decoy/out.png reference.png || fail "no module: the PNG's field differs"
# A module cut short (a full disk, an interrupted copy) is refused by its own headers before it
# is loaded: one line per BMP, never a crash inside the loader, the PNGs of a batch written and
# no temporary file left by any worker.
mkdir -p cut/bin cut/out
cp "$export_bin" cut/bin/sdf-export
whole=$(wc -c <"$(dirname "$export_bin")/sdf-export-bmp.so")
# Cut in its segments, and by its last bytes only (the section header table is last); and
# without a section header table (e_shoff, e_shentsize, e_shnum and e_shstrndx of a 64-bit
# header zeroed), cut in its segments.
head -c 40 "$(dirname "$export_bin")/sdf-export-bmp.so" >no-sections.so
head -c 8 /dev/zero >>no-sections.so
tail -c +49 "$(dirname "$export_bin")/sdf-export-bmp.so" | head -c 10 >>no-sections.so
head -c 6 /dev/zero >>no-sections.so
tail -c +65 "$(dirname "$export_bin")/sdf-export-bmp.so" >>no-sections.so
for size in $((whole - 1)) 3000 sections-3000; do
    if [ "$size" = sections-3000 ]; then
        size=3000
        head -c "$size" no-sections.so >cut/bin/sdf-export-bmp.so
    else
        head -c "$size" "$(dirname "$export_bin")/sdf-export-bmp.so" >cut/bin/sdf-export-bmp.so
    fi
    cut/bin/sdf-export picture.bmp cut/out.png >out.txt 2>err.txt
    status=$?
    [ "$status" -eq 1 ] || fail "a module cut to $size bytes: status $status, not 1"
    grep -q "^sdf-export: picture.bmp: BMP support is damaged (.*sdf-export-bmp.so: $size bytes, where its headers need [0-9]*)\$" err.txt ||
        fail "a module cut to $size bytes: '$(cat err.txt)'"
done
for i in 1 2 3 4 5 6; do
    cp picture.bmp "cut/b$i.bmp" && cp picture.png "cut/p$i.png"
done
cut/bin/sdf-export --threads 4 --output-dir cut/out cut/b1.bmp cut/p1.png cut/b2.bmp cut/p2.png \
    cut/b3.bmp cut/p3.png cut/b4.bmp cut/p4.png cut/b5.bmp cut/p5.png cut/b6.bmp cut/p6.png \
    >out.txt 2>err.txt
status=$?
[ "$status" -eq 1 ] || fail "a cut module in a batch: status $status, not 1: $(cat err.txt)"
[ "$(grep -c 'BMP support is damaged' err.txt)" -eq 6 ] && [ "$(wc -l <err.txt)" -eq 6 ] ||
    fail "a cut module in a batch: not one line per BMP: $(cat err.txt)"
for i in 1 2 3 4 5 6; do
    cmp -s reference.png "cut/out/p$i.png" || fail "a cut module in a batch: p$i.png not written"
done
[ -z "$(find cut -name '.sdf-*')" ] || fail "a cut module in a batch left: $(find cut -name '.sdf-*')"
# Started through a link beside a module, argv[0] names the link's directory; the module is
# looked for beside the file that runs.
ln -s "$work/alone/bin/sdf-export" decoy/sdf-export
(cd decoy && ./sdf-export picture.bmp out.png) 2>err.txt &&
    fail "the module was found from argv[0]"

# The installed tree: the module where the install rule puts it, found from the installed
# executable.
"$cmake" --install "$build" --prefix "$work/prefix" >install.txt 2>&1 ||
    fail "cmake --install: $(cat install.txt)"
find prefix -name sdf-export-bmp.so | grep -q . || fail "the module was not installed"
rm -f out.png
"$work/prefix/bin/sdf-export" picture.bmp out.png 2>err.txt ||
    fail "installed sdf-export on a BMP: $(cat err.txt)"
cmp -s out.png reference.png || fail "installed sdf-export: not the PNG's field"

finish export_module_test
