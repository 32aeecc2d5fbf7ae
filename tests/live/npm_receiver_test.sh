#!/usr/bin/env bash
# runline-export --live checked by an independent receiver from npm (sacn for
# E1.31, dmxnet for Art-Net): its folder under tests/live holds package.json,
# the committed lock file and check.mjs. The package is installed into a
# folder of the build (npm ci), again only when the lock file changes.
# Skipped (77) where npm is missing.
#   npm_receiver_test.sh FOLDER PACKAGE RUNLINE_EXPORT NODE WORK_DIR
set -euo pipefail
folder=$1 package=$2 export_bin=$3 node=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)/$folder
if ! command -v npm >/dev/null; then
  echo "skipped: npm is not installed"
  exit 77
fi
mkdir -p "$work"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules/$package" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec "$node" "$here/check.mjs" "$export_bin" "$work"
