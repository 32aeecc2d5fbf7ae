#!/usr/bin/env bash
# runline-export --live artnet:// checked by the npm package dmxnet, installed
# into a folder of the build from the committed lock file (npm ci), again only
# when the lock file changes. Skipped (77) where npm is missing.
#   artnet_test.sh RUNLINE_EXPORT NODE WORK_DIR
set -euo pipefail
export_bin=$1 node=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v npm >/dev/null; then
  echo "skipped: npm is not installed"
  exit 77
fi
mkdir -p "$work"
if ! cmp -s "$here/artnet/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules/dmxnet" ]; then
  cp "$here/artnet/package.json" "$here/artnet/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec "$node" "$here/artnet/check.mjs" "$export_bin" "$work"
