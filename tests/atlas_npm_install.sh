#!/bin/sh
# Installs the npm BMFont parsers the atlas tests read with into NPM_DIR/node_modules, exactly
# as its lock file pins them, unless that install is already there and newer than the lock.
# Usage: atlas_npm_install.sh NPM_DIR
dir=$1
if [ -f "$dir/node_modules/.package-lock.json" ] &&
    [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ]; then
    exit 0
fi
command -v npm >/dev/null || {
    echo "npm is missing: scripts/install-deps test installs nodejs and npm"
    exit 1
}
npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error
