#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs one of them, or
# all, for SECONDS seconds each, starting from the seed corpus in fuzz/corpus
# and the inputs that once failed in fuzz/regressions; "build" only builds.
# The tree is the GUI-free one with the CLI, so it is also the clang build
# whose thread-safety analysis checks the locking (see CMakeLists.txt).
#   scripts/fuzz.sh rules|simulation|prefs|all|build [SECONDS]     (default 60)
# New inputs collect in build/fuzz/corpus/TARGET; a failing input is written
# to build/fuzz/artifacts/ and, once fixed, belongs in fuzz/regressions/TARGET/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
usage="usage: scripts/fuzz.sh rules|simulation|prefs|all|build [SECONDS]"
target="${1:?$usage}"
seconds="${2:-60}"
build="${QUILLANE_FUZZ_BUILD:-$here/build/fuzz}"
case "$target" in
  all) targets=(rules simulation prefs) ;;
  build) targets=() ;;
  rules|simulation|prefs) targets=("$target") ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

werror=()
if [ -n "${QUILLANE_WERROR:-}" ]; then werror=(-DQUILLANE_WERROR=ON); fi
CC=clang CXX=clang++ bash "$here/scripts/build.sh" "$build" -DQUILLANE_FUZZ=ON \
  -DQUILLANE_GUI=OFF -DQUILLANE_TESTS=OFF -DQUILLANE_BENCH=OFF "${werror[@]}"

mkdir -p "$build/artifacts"
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  mkdir -p "$work"
  dirs=("$work" "$here/fuzz/corpus/$t")
  if [ -d "$here/fuzz/regressions/$t" ]; then dirs+=("$here/fuzz/regressions/$t"); fi
  echo "fuzz_$t: ${seconds} s"
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
      "${dirs[@]}" >"$build/$t.log" 2>&1; then
    tail -n 40 "$build/$t.log"
    echo "fuzz_$t FAILED; the input is in $build/artifacts/" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$t.log" || true
done
