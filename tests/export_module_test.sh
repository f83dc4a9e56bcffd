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
