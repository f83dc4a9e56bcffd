#!/bin/sh
# The description writers on a made-up atlas (make_atlas_fixture), both row origins, read back
# by the npm BMFont parsers and compared with the same description as JSON.
# Usage: atlas_descriptions_test.sh MAKE_FIXTURE CHECK_SCRIPT NPM_DIR
make_fixture=$1
check=$2
NPM_DIR=$3
export NPM_DIR
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
for origin in bottom top; do
    mkdir "$work/$origin"
    if ! "$make_fixture" "$work/$origin" "$origin"; then
        echo "FAIL: make_atlas_fixture $origin"
        failures=$((failures + 1))
        continue
    fi
    node "$check" "$work/$origin" fixture --face "Quote \"Q\" & <Amp> = 'eq'" ||
        failures=$((failures + 1))
done
[ "$failures" -eq 0 ]
