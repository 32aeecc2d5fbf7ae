#!/usr/bin/env bash
# runline-export --live checked by the npm package sacn, installed into a
# folder of the build from the committed lock file (npm ci), again only when
# the lock file changes. Skipped (77) where npm is missing.
#   sacn_test.sh RUNLINE_EXPORT NODE WORK_DIR
set -euo pipefail
export_bin=$1 node=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v npm >/dev/null; then
  echo "skipped: npm is not installed"
  exit 77
fi
mkdir -p "$work"
if ! cmp -s "$here/sacn/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules/sacn" ]; then
  cp "$here/sacn/package.json" "$here/sacn/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec "$node" "$here/sacn/check.mjs" "$export_bin" "$work"
