#!/bin/sh
# sdf-export's outputs: two names of one file (existing or not), standard output by another
# name, links to devices and to standard output, the mode and owner of a replaced file,
# temporary files on signals, closed standard descriptors, long names, fsync before rename and
# a failed summary line.
# Usage: export_outputs_test.sh plain|privileged SDF_EXPORT MAKE_EXPORT_INPUTS
# "privileged" runs what needs root and a private mount namespace (a tmpfs over /dev, files of
# another user) and ends with status 77 where it cannot.
set -u
. "$(dirname "$0")/export_test_lib.sh"
part=$1
if [ "$part" = privileged ] && [ "${EXPORT_OUTPUTS_TEST_INSIDE:-}" != 1 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "SKIP: needs root"
        exit 77
    fi
    in_private_mount_namespace EXPORT_OUTPUTS_TEST_INSIDE "$@"
fi
export_bin=$2 make_inputs=$3
enter_work
"$export_bin" picture.png reference.png || exit 1

# refused NAME REASON ARGS...: status 1 and the one line "sdf-export: NAME: REASON".
refused() {
    name=$1 reason=$2
    shift 2
    "$export_bin" "$@" >out.bin 2>err.txt
    status=$?
    [ "$status" -eq 1 ] || fail "sdf-export $* ended with $status, not 1"
    [ "$(cat err.txt)" = "sdf-export: $name: $reason" ] ||
        fail "sdf-export $*: '$(cat err.txt)', not '$name: $reason'"
}

if [ "$part" = plain ]; then
    # --- two names of one file are refused before anything is written --------------------
    # /dev/stdout is named only in the privileged part, in a private /dev: a run that renamed a
    # temporary file over it here would replace the machine's.
    # Each case runs in an empty directory with sub/ and its link linked/; afterwards the
    # directory holds just those (nothing written, nothing left behind).
    # REFUSED|REASON|ARGUMENTS (INPUT is ../picture.png)
    while IFS='|' read -r name reason arguments; do
        rm -rf case && mkdir case && mkdir case/sub && ln -s sub case/linked
        # shellcheck disable=SC2086
        (cd case && "$export_bin" $arguments >../out.bin 2>../err.txt)
        status=$?
        [ "$status" -eq 1 ] || fail "sdf-export $arguments ended with $status, not 1"
        [ "$(cat err.txt)" = "sdf-export: $name: $reason" ] ||
            fail "sdf-export $arguments: '$(cat err.txt)', not '$name: $reason'"
        [ "$(cd case && ls -A | tr '\n' ' ')" = "linked sub " ] && [ -z "$(ls -A case/sub)" ] ||
            fail "sdf-export $arguments left: $(cd case && find . -mindepth 1 | tr '\n' ' ')"
        [ ! -s out.bin ] || fail "sdf-export $arguments wrote to standard output"
    done <<'EOF'
./new.png|is the same file as the output|--distances ./new.png ../picture.png new.png
new.png|is the same file as the output|--distances new.png ../picture.png ./new.png
sub/../x.png|is the same file as the output|--distances sub/../x.png ../picture.png x.png
./m.png|is the same file as the output|--errors ./m.png ../picture.png m.png
linked/m.png|is the same file as the output|--errors linked/m.png ../picture.png sub/m.png
m.png|is the same file as the distances|--errors m.png --distances sub/../m.png ../picture.png o.png
x.png|is the same file as the output|--distances x.png ../picture.png x.png
x.png|is the same file as the output|--errors x.png ../picture.png x.png
x.png|is the same file as the distances|--errors x.png --distances x.png ../picture.png o.png
-|is the same file as the output|--distances - ../picture.png -
-|is the same file as the output|--errors - ../picture.png -
-|is the same file as the distances|--errors - --distances - ../picture.png o.png
/dev/fd/1|is the same file as the output|--errors /dev/fd/1 ../picture.png -
/proc/self/fd/1|is the same file as the output|--distances /proc/self/fd/1 ../picture.png -
/dev/fd/1|is the same file as the output|--distances /dev/fd/1 ../picture.png /proc/self/fd/1
-|is the same file as the distances|--errors - --distances /dev/fd/1 ../picture.png o.png
../out.bin|is the same file as the output|--distances ../out.bin ../picture.png -
EOF

    # --- standard output by another name is written as standard output --------------------
    # Never a temporary file next to the link and a rename over it: the link stays, the file
    # standard output goes to receives the PNG.
    mkdir links && ln -s /proc/self/fd/1 links/stdout
    for name in links/stdout /dev/fd/1 /proc/self/fd/1; do
        rm -f redirected.png
        "$export_bin" picture.png "$name" >redirected.png 2>err.txt ||
            fail "OUTPUT $name ended with $?: $(cat err.txt)"
        cmp -s redirected.png reference.png || fail "OUTPUT $name: standard output did not get the PNG"
    done
    [ -L links/stdout ] || fail "the link links/stdout was replaced"
    [ -z "$(hidden links)" ] || fail "left in links/: $(hidden links)"
    # Another name of standard output takes the summary line to standard error, as '-' does.
    "$export_bin" --errors map.png picture.png links/stdout >redirected.png 2>err.txt ||
        fail "--errors with OUTPUT links/stdout: $(cat err.txt)"
    cmp -s redirected.png reference.png || fail "--errors with OUTPUT links/stdout: not the PNG"
    grep -q '^sdf-export: inexact cells: ' err.txt || fail "summary with links/stdout: $(cat err.txt)"
    # Links to a FIFO and to a device are written through, and stay links.
    mkfifo fifo && ln -s ../fifo links/fifo
    timeout 20 cat fifo >from-fifo.png &
    "$export_bin" picture.png links/fifo 2>err.txt || fail "OUTPUT links/fifo: $(cat err.txt)"
    wait
    cmp -s from-fifo.png reference.png || fail "the PNG through a link to a FIFO differs"
    ln -s /dev/null links/null
    "$export_bin" picture.png links/null 2>err.txt || fail "OUTPUT links/null: $(cat err.txt)"
    [ -L links/fifo ] && [ -L links/null ] || fail "a link to a FIFO or a device was replaced"
    [ -z "$(hidden links)" ] || fail "left in links/: $(hidden links)"

    # --- the mode of a replaced file is kept; a new file's is 0666 & ~umask ----------------
    # UMASK|MODE BEFORE (none: a new file)|MODE AFTER, for each of the three outputs.
    while IFS='|' read -r mask before after; do
        for option in "" --distances --errors; do
            rm -f kept.png
            [ "$before" = none ] || { printf precious >kept.png && chmod "$before" kept.png; }
            if [ -z "$option" ]; then
                (umask "$mask" && "$export_bin" picture.png kept.png 2>err.txt)
            else
                (umask "$mask" && "$export_bin" "$option" kept.png picture.png other.png >/dev/null 2>err.txt)
            fi
            [ $? -eq 0 ] || fail "umask $mask, mode $before, ${option:-OUTPUT}: $(cat err.txt)"
            [ "$(stat -c %a kept.png)" = "$after" ] ||
                fail "umask $mask, mode $before, ${option:-OUTPUT}: mode $(stat -c %a kept.png), not $after"
            [ "$(cat kept.png)" != precious ] || fail "umask $mask, mode $before: not replaced"
        done
    done <<'EOF'
022|600|600
022|640|640
022|604|604
077|666|666
022|none|644
027|none|640
EOF
    # A file its owner made read-only is not replaced, as writing it would not be; root may
    # write it, and it stays read-only.
    printf precious >readonly.png && chmod 444 readonly.png
    if [ "$(id -u)" -eq 0 ]; then
        "$export_bin" picture.png readonly.png 2>err.txt || fail "root, 0444: $(cat err.txt)"
        cmp -s readonly.png reference.png || fail "root, 0444: not replaced"
        [ "$(stat -c %a readonly.png)" = 444 ] || fail "root, 0444: mode $(stat -c %a readonly.png)"
    else
        refused readonly.png "Permission denied" picture.png readonly.png
        [ "$(cat readonly.png)" = precious ] || fail "a 0444 file was replaced"
    fi
    [ -z "$(hidden .)" ] || fail "left behind: $(hidden .)"

    # --- a signal during the writing removes the temporary files ---------------------------
    # The PFM (4 MiB) goes to a FIFO that is opened but never read, so the run stops there
    # with the PNG written to its temporary file and the map's begun; the old files stay.
    mkfifo blocked
    while read -r signal number; do
        rm -rf sig && mkdir sig && printf precious >sig/o.png && printf precious >sig/m.png
        # The reader holds the FIFO open and never reads it.
        # shellcheck disable=SC2217
        sleep 300 <blocked &
        reader=$!
        env --default-signal "$export_bin" --distances - --errors sig/m.png noise.png sig/o.png \
            >blocked 2>err.txt &
        writer=$!
        wait_until '[ "$(hidden sig | wc -l)" -eq 2 ]' ||
            fail "SIG$signal: the run did not begin its files"
        kill -s "$signal" "$writer"
        wait "$writer" 2>/dev/null
        status=$?
        kill "$reader" 2>/dev/null
        wait "$reader" 2>/dev/null
        [ "$status" -eq $((128 + number)) ] || fail "SIG$signal: status $status: $(cat err.txt)"
        [ -z "$(hidden sig)" ] || fail "SIG$signal left: $(hidden sig)"
        [ "$(cat sig/o.png)" = precious ] && [ "$(cat sig/m.png)" = precious ] ||
            fail "SIG$signal changed an old output"
    done <<'EOF'
INT 2
TERM 15
HUP 1
EOF
    # SIGPIPE: the reader takes a few bytes and goes.
    rm -rf sig && mkdir sig && printf precious >sig/o.png && printf precious >sig/m.png
    head -c 100 <blocked >/dev/null &
    env --default-signal "$export_bin" --distances - --errors sig/m.png noise.png sig/o.png \
        >blocked 2>err.txt
    status=$?
    wait
    [ "$status" -eq 141 ] || fail "SIGPIPE: status $status: $(cat err.txt)"
    [ -z "$(hidden sig)" ] || fail "SIGPIPE left: $(hidden sig)"
    [ "$(cat sig/o.png)" = precious ] && [ "$(cat sig/m.png)" = precious ] ||
        fail "SIGPIPE changed an old output"

    # A signal ignored when the run starts (nohup) stays ignored: the run goes on and ends well.
    rm -rf sig && mkdir sig && printf precious >sig/o.png
    env --ignore-signal=HUP "$export_bin" --distances - --errors sig/m.png noise.png sig/o.png \
        >blocked 2>err.txt &
    writer=$!
    # The FIFO's reader: opened at once, read only once the signal has been sent.
    exec 3<blocked
    wait_until '[ "$(hidden sig | wc -l)" -ge 2 ]'
    kill -s HUP "$writer"
    sleep 0.2
    cat <&3 >ignored.pfm
    exec 3<&-
    wait "$writer"
    status=$?
    [ "$status" -eq 0 ] || fail "an ignored SIGHUP: status $status: $(cat err.txt)"
    [ "$(cat sig/o.png)" != precious ] && [ -s sig/m.png ] ||
        fail "an ignored SIGHUP: the outputs were not written"
    [ -s ignored.pfm ] || fail "an ignored SIGHUP: the distances were not written"

    # --- an output that cannot be replaced when the others are done leaves them all ----------
    # The input is a FIFO, so that the run waits for it after its checks of the names; the
    # output is made a directory meanwhile, and the run finds it before its first rename.
    mkfifo slow-input
    rm -rf late && mkdir late && printf precious >late/d.pfm && printf precious >late/e.png
    "$export_bin" --distances late/d.pfm --errors late/e.png slow-input late/out.png \
        >/dev/null 2>err.txt &
    writer=$!
    exec 3>slow-input
    mkdir late/out.png
    cat picture.png >&3
    exec 3>&-
    wait "$writer"
    status=$?
    [ "$status" -eq 1 ] && [ "$(cat err.txt)" = "sdf-export: late/out.png: cannot replace it: Is a directory" ] ||
        fail "an output made a directory during the run: status $status: $(cat err.txt)"
    [ "$(cat late/d.pfm)" = precious ] && [ "$(cat late/e.png)" = precious ] ||
        fail "an output made a directory during the run: the other outputs were replaced"
    [ -z "$(hidden late)" ] || fail "left in late/: $(hidden late)"
    # The output's directory removed while the run waits: said to be missing, not as a failed
    # temporary file.
    mkdir gone
    "$export_bin" slow-input gone/o.png >/dev/null 2>err.txt &
    writer=$!
    exec 3>slow-input
    rmdir gone
    cat picture.png >&3
    exec 3>&-
    wait "$writer"
    status=$?
    [ "$status" -eq 1 ] && [ "$(cat err.txt)" = "sdf-export: gone/o.png: its directory does not exist" ] ||
        fail "the output's directory removed during the run: status $status: $(cat err.txt)"

    # --- outputs refused before the input is read ----------------------------------------------
    # An existing directory as OUTPUT is a usage error; as another output, a refused name; a
    # directory that does not exist is said to be missing. The input, a FIFO nobody writes, is
    # never opened.
    mkdir -p dir.png
    timeout 10 "$export_bin" slow-input dir.png >out.txt 2>err.txt
    status=$?
    [ "$status" -eq 2 ] && grep -q '^sdf-export: OUTPUT dir.png: a directory' err.txt ||
        fail "an existing directory as OUTPUT: status $status: $(cat err.txt)"
    # REFUSED|REASON|ARGUMENTS
    while IFS='|' read -r name reason arguments; do
        # shellcheck disable=SC2086
        timeout 10 "$export_bin" $arguments >out.txt 2>err.txt
        status=$?
        [ "$status" -eq 1 ] && [ "$(cat err.txt)" = "sdf-export: $name: $reason" ] ||
            fail "sdf-export $arguments: status $status: '$(cat err.txt)', not '$name: $reason'"
    done <<'EOF2'
dir.png|is a directory; refusing to replace it|--distances dir.png slow-input o.png
dir.png|is a directory; refusing to replace it|--errors dir.png slow-input o.png
missing/o.png|its directory does not exist|slow-input missing/o.png
missing/d.pfm|its directory does not exist|--distances missing/d.pfm slow-input o.png
EOF2
    # A name in capitals is a PNG name; two new outputs of one last name in two directories are
    # two files.
    rm -rf two && mkdir two two/sub
    "$export_bin" --errors two/sub/o.png picture.png two/o.png >/dev/null 2>err.txt ||
        fail "two outputs named o.png in two directories: $(cat err.txt)"
    cmp -s two/o.png reference.png && [ -s two/sub/o.png ] && ! cmp -s two/o.png two/sub/o.png ||
        fail "two outputs named o.png in two directories: not both written"
    "$export_bin" picture.png two/OUT.PNG 2>err.txt || fail "OUTPUT OUT.PNG: $(cat err.txt)"
    cmp -s two/OUT.PNG reference.png || fail "OUTPUT OUT.PNG: not the PNG"

    # --- a signal in a batch removes the finished inputs' files that wait to be renamed -----
    # a.png is done, its outputs closed and waiting for the batch's sync; b.png's distances go
    # to a FIFO that is opened but never read, so the run stops there.
    waiting() {
        hidden sigb/out
        hidden sigb/pfm
    }
    for signal in INT TERM HUP; do
        rm -rf sigb && mkdir -p sigb/in sigb/out sigb/pfm
        cp picture.png sigb/in/a.png && cp noise.png sigb/in/b.png
        printf precious >sigb/out/a.png && printf precious >sigb/pfm/a.pfm
        mkfifo sigb/pfm/b.pfm
        # shellcheck disable=SC2217
        sleep 300 <sigb/pfm/b.pfm &
        reader=$!
        env --default-signal "$export_bin" --threads 1 --output-dir sigb/out \
            --distances sigb/pfm sigb/in/a.png sigb/in/b.png 2>err.txt &
        writer=$!
        wait_until '[ "$(waiting | wc -l)" -eq 3 ]' ||
            fail "batch, SIG$signal: not a.png's two files and b.png's image under way"
        kill -s "$signal" "$writer"
        wait "$writer" 2>/dev/null
        status=$?
        kill "$reader" 2>/dev/null
        wait "$reader" 2>/dev/null
        [ "$status" -gt 128 ] || fail "batch, SIG$signal: status $status: $(cat err.txt)"
        [ -z "$(waiting)" ] || fail "batch, SIG$signal left: $(waiting)"
        [ "$(cat sigb/out/a.png)" = precious ] && [ "$(cat sigb/pfm/a.pfm)" = precious ] ||
            fail "batch, SIG$signal: a.png's old outputs were replaced"
        [ -p sigb/pfm/b.pfm ] && [ ! -e sigb/out/b.png ] || fail "batch, SIG$signal: b.png's outputs"
    done

    # --- closed standard descriptors are still the ones that fail --------------------------
    printf precious >c.pfm
    # Every name of standard output fails as "-" does (/dev/stdout in the privileged part).
    for name in - /dev/fd/1 /proc/self/fd/1; do
        "$export_bin" --distances c.pfm picture.png "$name" >&- 2>err.txt
        [ $? -eq 1 ] && [ "$(cat err.txt)" = "sdf-export: $name: Bad file descriptor" ] ||
            fail "closed standard output as $name: $(cat err.txt)"
        [ "$(cat c.pfm)" = precious ] || fail "closed standard output as $name: c.pfm was replaced"
    done
    "$export_bin" --errors c-map.png picture.png c.png >&- 2>err.txt
    [ $? -eq 1 ] && [ "$(cat err.txt)" = "sdf-export: -: Bad file descriptor" ] ||
        fail "summary on a closed standard output: $(cat err.txt)"
    cmp -s c.png reference.png || fail "closed standard output: the PNG of the summary run differs"
    "$export_bin" --help >&- 2>err.txt
    [ $? -eq 1 ] && [ "$(cat err.txt)" = "sdf-export: -: Bad file descriptor" ] ||
        fail "--help on a closed standard output: $(cat err.txt)"
    "$export_bin" - c.png <&- 2>err.txt
    [ $? -eq 1 ] && [ "$(cat err.txt)" = "sdf-export: -: Bad file descriptor" ] ||
        fail "closed standard input: $(cat err.txt)"
    "$export_bin" --distances e.pfm picture.png e.png 2>&- || fail "closed standard error: status $?"
    cmp -s e.png reference.png || fail "closed standard error: the PNG differs"
    [ -z "$(hidden .)" ] || fail "left behind: $(hidden .)"

    # --- a name of 254 characters works for every output ------------------------------------
    long=$(printf '%0250d' 0)
    "$export_bin" --distances "$long.pfm" --errors "$long.map" picture.png "$long.png" >/dev/null 2>err.txt ||
        fail "254-character names: $(cat err.txt)"
    cmp -s "$long.png" reference.png || fail "254-character name: the PNG differs"
    [ -s "$long.pfm" ] && [ -s "$long.map" ] || fail "254-character names: the PFM or the map missing"

    # --- a failed summary line is a failed run ------------------------------------------------
    "$export_bin" --errors full-map.png picture.png full.png >/dev/full 2>err.txt
    [ $? -eq 1 ] && [ "$(cat err.txt)" = "sdf-export: -: No space left on device" ] ||
        fail "the summary line to /dev/full: $(cat err.txt)"

    # --- every temporary file is synced before it is renamed into place ----------------------
    if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
        # LeakSanitizer, in a sanitized build, cannot run under a tracer.
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
            strace -f -y -o trace.txt -e trace=fsync,fdatasync,rename,renameat,renameat2 \
            "$export_bin" --distances t.pfm --errors t-map.png picture.png t.png >/dev/null ||
            fail "the traced run failed"
        # Each rename's source must be a file synced before; three renames.
        verdict=$(awk '
            /fsync\(|fdatasync\(/ { if (match($0, /<[^>]*>/)) { p = substr($0, RSTART + 1, RLENGTH - 2); sub(/.*\//, "", p); synced[p] = 1 } }
            /rename/ { if (match($0, /"[^"]*"/)) { p = substr($0, RSTART + 1, RLENGTH - 2); sub(/.*\//, "", p); renames++; if (!(p in synced)) bad = bad " " p } }
            END { print renames "" bad }' trace.txt)
        [ "$verdict" = 3 ] || fail "renamed without an fsync before (renames, unsynced): $verdict"
        # A batch syncs its outputs' file systems in one step: each rename's source must have
        # been fsynced, or a syncfs must have come, after its last write; the outputs existing
        # before (a second run) are replaced only so.
        mkdir -p batch-in batch-out batch-pfm batch-map
        for i in 1 2 3 4 5 6 7; do cp picture.png "batch-in/p$i.png"; done
        for run in 1 2; do
            ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
                strace -f -y -o trace.txt \
                -e trace=write,writev,pwrite64,fsync,fdatasync,syncfs,sync,rename,renameat,renameat2 \
                "$export_bin" --threads 3 --output-dir batch-out --distances batch-pfm \
                --errors batch-map batch-in/*.png >/dev/null || fail "the traced batch failed"
            verdict=$(awk '
                function path() { if (match($0, /<[^>]*>/)) { p = substr($0, RSTART + 1, RLENGTH - 2); sub(/.*\//, "", p); return p } return "" }
                /write\(|writev\(|pwrite64\(/ { p = path(); if (p != "") written[p] = NR }
                /fsync\(|fdatasync\(/ { p = path(); if (p != "") synced[p] = NR }
                / syncfs\(| sync\(/ { everything = NR }
                /rename/ { if (match($0, /"[^"]*"/)) { p = substr($0, RSTART + 1, RLENGTH - 2); sub(/.*\//, "", p); renames++; if (!(p in written) || (synced[p] < written[p] && everything < written[p])) bad = bad " " p } }
                END { print renames "" bad }' trace.txt)
            [ "$verdict" = 21 ] || fail "batch run $run: renamed unsynced (renames, unsynced): $verdict"
        done
        cmp -s batch-out/p7.png reference.png || fail "the traced batch: p7.png is not the PNG"
    else
        echo "SKIP: fsync before rename (no strace, or it cannot trace here)"
    fi
else
    # --- privileged: a private /dev, where a rename over /dev/stdout would do no harm --------
    # The real /dev is never bound into the work directory, whose removal would reach it.
    if ! mount -t tmpfs tmpfs /dev 2>mount.err; then
        echo "SKIP: cannot mount a tmpfs over /dev: $(cat mount.err)"
        exit 77
    fi
    if [ -e /dev/full ]; then
        echo "FAIL: /dev is still the machine's"
        exit 1
    fi
    mknod /dev/null c 1 3 2>/dev/null || rm -f /dev/null
    ln -s /proc/self/fd/1 /dev/stdout
    refused /dev/stdout "is the same file as the output" --distances /dev/stdout picture.png -
    [ ! -s out.bin ] || fail "--distances /dev/stdout with OUTPUT -: standard output written"
    [ -L /dev/stdout ] || fail "/dev/stdout was replaced by the PFM"
    ln -sfn /proc/self/fd/1 /dev/stdout
    "$export_bin" picture.png /dev/stdout >redirected.png 2>err.txt || fail "OUTPUT /dev/stdout: $(cat err.txt)"
    cmp -s redirected.png reference.png || fail "OUTPUT /dev/stdout: standard output did not get the PNG"
    [ -L /dev/stdout ] || fail "/dev/stdout was replaced"
    "$export_bin" picture.png /dev/stdout >&- 2>err.txt
    [ $? -eq 1 ] && [ "$(cat err.txt)" = "sdf-export: /dev/stdout: Bad file descriptor" ] ||
        fail "OUTPUT /dev/stdout, closed: $(cat err.txt)"
    [ -L /dev/stdout ] || fail "/dev/stdout was replaced while closed"
    [ -z "$(hidden /dev)" ] || fail "left in /dev: $(hidden /dev)"

    # --- the owner of a replaced file is kept; another user's read-only file is refused -----
    printf precious >owned.png && chown 65534:65534 owned.png && chmod 640 owned.png
    "$export_bin" picture.png owned.png 2>err.txt || fail "replacing another's file: $(cat err.txt)"
    cmp -s owned.png reference.png || fail "another's file was not replaced"
    [ "$(stat -c '%u:%g %a' owned.png)" = "65534:65534 640" ] ||
        fail "another's file came back as $(stat -c '%u:%g %a' owned.png)"
    if command -v setpriv >/dev/null; then
        chmod 755 "$work" && mkdir shared && chmod 777 shared && cp picture.png shared/in.png
        printf precious >shared/ro.png && chmod 444 shared/ro.png && chown 65534:65534 shared/ro.png
        setpriv --reuid=65534 --regid=65534 --clear-groups "$export_bin" shared/in.png shared/ro.png 2>err.txt
        [ $? -eq 1 ] && [ "$(cat err.txt)" = "sdf-export: shared/ro.png: Permission denied" ] ||
            fail "a read-only file of the user: $(cat err.txt)"
        [ "$(cat shared/ro.png)" = precious ] || fail "a read-only file of the user was replaced"
        [ -z "$(hidden shared)" ] || fail "left in shared/: $(hidden shared)"
        # Made read-only while the run writes its distances to a FIFO read only afterwards,
        # its temporary files begun: found before the first rename, every output kept.
        # A directory made read-only keeps the temporary files begun in it: removing them needs
        # the write permission just taken away. WHAT|NAME IN THE LINE|LEFT|THE COMMAND
        mkfifo shared/blocked
        while IFS='|' read -r what name left change; do
            rm -rf shared/late && mkdir shared/late
            printf precious >shared/late/o.png && printf precious >shared/late/m.png
            chown -R 65534:65534 shared/late
            setpriv --reuid=65534 --regid=65534 --clear-groups "$export_bin" --distances - \
                --errors shared/late/m.png noise.png shared/late/o.png >shared/blocked 2>err.txt &
            writer=$!
            exec 3<shared/blocked
            wait_until '[ "$(hidden shared/late | wc -l)" -ge 2 ]'
            $change
            cat <&3 >/dev/null
            exec 3<&-
            wait "$writer"
            status=$?
            [ "$status" -eq 1 ] &&
                [ "$(cat err.txt)" = "sdf-export: $name: cannot replace it: Permission denied" ] ||
                fail "$what during the run: status $status: $(cat err.txt)"
            [ "$(cat shared/late/m.png)" = precious ] && [ "$(cat shared/late/o.png)" = precious ] ||
                fail "$what during the run: an output was replaced"
            chmod 777 shared/late
            [ "$(hidden shared/late | wc -l)" -eq "$left" ] ||
                fail "$what during the run left: $(hidden shared/late)"
        done <<'EOF2'
the image made read-only|shared/late/o.png|0|chmod 444 shared/late/o.png
the map made read-only|shared/late/m.png|0|chmod 444 shared/late/m.png
the directory made read-only|shared/late/o.png|2|chmod 555 shared/late
EOF2
    else
        echo "SKIP: a read-only file of another user (no setpriv)"
    fi
fi

finish "export_outputs_test $part"
