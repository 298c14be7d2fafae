#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test and gate:
# formatting, the length of the front ends' functions, the GUI-free build
# under AddressSanitizer + UBSan and under ThreadSanitizer, the full build (with the desktop app and Debian's hardening
# flags, tests run offscreen), the app's start and quit on hostile preference
# files, the Debian packages made from the full build and checked
# (scripts/package.sh), the clang build and a short fuzzing run. Warnings are
# errors; no tree is built twice.
#   QUILLANE_FUZZ_SECONDS   seconds per fuzz target (default 90; 0 skips)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen

bash "$here/scripts/check-format.sh"
# The front ends stay readable: no function of theirs longer than 80 lines.
python3 "$here/scripts/check-function-length.py" "$here/src/cli" "$here/src/windows" "$here/src/app"

# The GUI-free tree and its tests under the sanitizers; the same tests run
# unsanitized in the full build below.
bash "$here/scripts/build.sh" "$here/build/test-asan" -DQUILLANE_GUI=OFF -DQUILLANE_BENCH=OFF \
  -DQUILLANE_SANITIZE=ON -DQUILLANE_WERROR=ON
(cd "$here/build/test-asan" &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure)

# The same tests again under ThreadSanitizer: the simulation runs on several
# threads (-j), and the CLI tests run the program with them.
bash "$here/scripts/build.sh" "$here/build/test-tsan" -DQUILLANE_GUI=OFF -DQUILLANE_BENCH=OFF \
  -DQUILLANE_SANITIZE=thread -DQUILLANE_WERROR=ON
(cd "$here/build/test-tsan" &&
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --output-on-failure)

# Built with Debian's flags, so that the packages are made from this tree.
mapfile -t debian_flags < <(bash "$here/scripts/debian-flags.sh")
bash "$here/scripts/build.sh" "$here/build/test-full" -DQUILLANE_BENCH=ON -DQUILLANE_WERROR=ON \
  -DQUILLANE_WEBENGINE=OFF "${debian_flags[@]}"
(cd "$here/build/test-full" && ctest --output-on-failure)

# The real app must start and quit on its own without a display, also when
# its preference file is hostile. Its preference file goes to a throw-away
# folder, not the user's (nor is a preference file of the user's moved).
app="$here/build/test-full/quillane"
if [ -x "$app" ]; then
  smoke() {  # $1: what; the preference folder is prepared by the caller
    XDG_CONFIG_HOME="$smoke_home" XDG_DATA_HOME="$smoke_home/data" \
      XDG_STATE_HOME="$smoke_home/state" QUILLANE_SMOKE_QUIT_MS=1500 timeout 60 "$app" ||
      { echo "app smoke ($1): failed" >&2; exit 1; }
  }
  pref() { echo "$smoke_home/quillane/quillane.pref"; }

  smoke_home="$(mktemp -d)"
  smoke "first start"
  test -s "$(pref)"
  rm -rf "$smoke_home"

  smoke_home="$(mktemp -d)"; mkdir -p "$smoke_home/quillane"
  python3 -c 'import sys; d=100000; sys.stdout.write("{\"X\":" + "["*d + "]"*d + "}")' >"$(pref)"
  smoke "nested 100,000 deep"
  python3 -c 'import json,sys; json.load(open(sys.argv[1]))["PrefsVer"]' "$(pref)"
  rm -rf "$smoke_home"

  smoke_home="$(mktemp -d)"; mkdir -p "$smoke_home/quillane"
  mkfifo "$(pref)"
  smoke "a FIFO"
  test -p "$(pref)"
  rm -rf "$smoke_home"

  smoke_home="$(mktemp -d)"; mkdir -p "$smoke_home/quillane"
  printf '{"PrefsVer": 1}\n' >"$(pref)"; chmod 0444 "$(pref)"
  smoke "read-only"
  test "$(cat "$(pref)")" = '{"PrefsVer": 1}'
  rm -rf "$smoke_home"
  echo "app smoke start: ok"
fi

bash "$here/scripts/package.sh" "$here/build/test-full/packages-checked" "$here/build/test-full"

# The clang build (the fuzz tree, with the CLI): its thread-safety analysis
# is an error, also when no fuzzing runs.
QUILLANE_WERROR=1 bash "$here/scripts/fuzz.sh" build

seconds="${QUILLANE_FUZZ_SECONDS:-90}"
if [ "$seconds" -gt 0 ]; then
  QUILLANE_WERROR=1 bash "$here/scripts/fuzz.sh" all "$seconds"
fi
