#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the full
# build (with the desktop app, tests run offscreen) and the GUI-free build,
# then the Debian packages made from the full build.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen

bash "$here/scripts/build.sh" "$here/build/test-core" -DQUILLANE_GUI=OFF -DQUILLANE_BENCH=OFF
(cd "$here/build/test-core" && ctest --output-on-failure)

bash "$here/scripts/build.sh" "$here/build/test-full" -DQUILLANE_BENCH=ON
(cd "$here/build/test-full" && ctest --output-on-failure)

# The real app must start and quit on its own without a display.
# Its preference file goes to a throw-away folder, not the user's.
if [ -x "$here/build/test-full/quillane" ]; then
  smoke_home="$(mktemp -d)"
  XDG_CONFIG_HOME="$smoke_home/config" XDG_DATA_HOME="$smoke_home/data" \
    QUILLANE_SMOKE_QUIT_MS=1500 timeout 60 "$here/build/test-full/quillane"
  test -s "$smoke_home/config/quillane/quillane.pref"
  rm -rf "$smoke_home"
  echo "app smoke start: ok"
fi

bash "$here/scripts/check-packages.sh" "$here/build/test-full"
