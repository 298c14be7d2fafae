#!/usr/bin/env bash
# Installs what is missing, builds the desktop app and starts it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" "$here/build/app" -DQUILLANE_TESTS=OFF -DQUILLANE_BENCH=OFF
exec "$here/build/app/quillane" "$@"
