#!/usr/bin/env bash
# The page in headless Chromium against runline-export's pictures. The page
# is brought up to date first, so the test never looks at a page older than
# the core, unless scripts/test has just built it (RUNLINE_PAGE_BUILT=1).
# Usage: browser_test.sh EXPORT_BIN NODE [TEST.mjs]   (browser_test.mjs unless named)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export_bin=$1
node=$2
test=${3:-browser_test.mjs}
for tool in emcc emcmake; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/setup installs emscripten)" >&2
    exit 77
  fi
done
if ! command -v chromium >/dev/null; then
  echo "skipped: chromium is not installed (scripts/setup installs it)" >&2
  exit 77
fi
[ "${RUNLINE_PAGE_BUILT:-}" = 1 ] || "$root/scripts/build-web"
exec "$node" "$root/tests/web/$test" "$root/build-web/runline.html" "$export_bin"
