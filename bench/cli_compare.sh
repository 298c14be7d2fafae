#!/usr/bin/env bash
# quillane-cli beside detox and convmv on the same generated tree, in one run.
#
#   bash bench/cli_compare.sh            # builds build/bench-cli/quillane-cli from this tree
#   QUILLANE_CLI=/path/to/quillane-cli RUNS=10 bash bench/cli_compare.sh
#
# 1. Dry run over the flat 100,000-name tree: quillane-cli -r, detox -n -r and
#    convmv -f utf8 -t utf8 --nfc -r (convmv's default is a dry run), medians
#    by hyperfine; targets: at least 3x faster than detox, 30x than convmv.
# 2. --apply on fresh copies of the 10,000-name subset: the time beyond the dry
#    run of the same copy, per renamed file; target: at most 15 us.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
gen="$repo/bench/gen_names.py"
runs="${RUNS:-10}"
convmv_runs="${CONVMV_RUNS:-3}"
apply_reps="${APPLY_REPS:-5}"

# The two peers and the timer come from Debian's packages.
missing=()
for tool in detox convmv hyperfine; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "installing ${missing[*]} ..."
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Without QUILLANE_CLI, build (or bring up to date) a release-like binary of
# the current tree, so that a stale binary is never measured.
cli="${QUILLANE_CLI:-}"
if [ -z "$cli" ]; then
  cli_build="$repo/build/bench-cli"
  cmake -S "$repo" -B "$cli_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLANE_GUI=OFF -DQUILLANE_TESTS=OFF -DQUILLANE_BENCH=OFF >/dev/null
  cmake --build "$cli_build" --target quillane-cli -j "$(nproc)" >/dev/null
  cli="$cli_build/quillane-cli"
fi
[ -f "$gen" ] || { echo "corpus generator not found: $gen" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/quillane-cli-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "generating the corpus in $work ..."
python3 "$gen" --seed 20240613 --count 100000 --out-dir "$work" \
  --mkdir "$work/corpus100k" --mkdir-subset "$work/corpus10k" >/dev/null
tree="$work/corpus100k"

echo
echo "== machine"
echo "cpus: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "file system of the tree: $(stat -f -c %T "$tree")"
"$cli" --version
detox -V 2>&1 | head -n1 || true
echo "convmv $(dpkg-query -W -f='${Version}' convmv 2>/dev/null || echo '?')"
hyperfine --version

echo
echo "== the three see the same input"
echo "names in the tree: $(find "$tree" -mindepth 1 | wc -l)"
echo "quillane-cli proposals: $("$cli" -r "$tree" | wc -l)"
echo "detox -n changes: $(detox -n -r "$tree" 2>/dev/null | wc -l)"
echo "convmv --nfc changes: $(convmv -f utf8 -t utf8 --nfc -r "$tree" 2>&1 | grep -c '^mv ' || true)"
# The simulation is shared out between threads; the output must not depend on it.
if cmp -s <("$cli" -r --json -j 1 "$tree") <("$cli" -r --json "$tree"); then
  echo "quillane-cli -j 1 and default threads: identical output"
else
  echo "quillane-cli -j 1 and default threads: OUTPUTS DIFFER" >&2
  exit 1
fi

echo
echo "== dry run over 100,000 names (hyperfine, median)"
hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$work/fast.json" \
  -n quillane-cli "$cli -r $tree" \
  -n detox "detox -n -r $tree"
hyperfine -N -i --warmup 1 --runs "$convmv_runs" --export-json "$work/convmv.json" \
  -n convmv "convmv -f utf8 -t utf8 --nfc -r $tree"

echo
echo "== --apply on fresh copies of the 10,000-name subset"
python3 - "$cli" "$work" "$apply_reps" <<'EOF'
import os, shutil, statistics, subprocess, sys, time
cli, work, reps = sys.argv[1], sys.argv[2], int(sys.argv[3])
src = os.path.join(work, "corpus10k")

def timed(args):
    start = time.perf_counter()
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, p

per_file, dry_s, apply_s, renamed_n = [], [], [], []
for i in range(reps):
    tree = os.path.join(work, "apply%d" % i)
    shutil.copytree(src, tree, symlinks=True)
    # The dry run of this very copy (median of three), then the real run.
    dry = statistics.median(timed([cli, "-r", tree])[0] for _ in range(3))
    t, p = timed([cli, "-r", "--apply", tree])
    renamed = p.stdout.count(b"\n")  # one line per renamed entry
    per_file.append((t - dry) / max(renamed, 1) * 1e6)
    dry_s.append(dry); apply_s.append(t); renamed_n.append(renamed)
    print("copy %d: dry run %.1f ms, apply %.1f ms (exit %d), renamed %d, %.2f us/renamed file"
          % (i + 1, dry * 1e3, t * 1e3, p.returncode, renamed, per_file[-1]))
    shutil.rmtree(tree)
with open(os.path.join(work, "apply.txt"), "w") as f:
    f.write("%f\n" % statistics.median(per_file))
EOF

echo
echo "== result"
python3 - "$work" <<'EOF'
import json, os, sys
work = sys.argv[1]
med, cpu = {}, {}
for name in ("fast.json", "convmv.json"):
    for r in json.load(open(os.path.join(work, name)))["results"]:
        med[r["command"]] = r["median"]
        cpu[r["command"]] = r["user"] + r["system"]  # means over the runs
apply_us = float(open(os.path.join(work, "apply.txt")).read())
q, d, c = med["quillane-cli"], med["detox"], med["convmv"]
def row(label, value, target, ok):
    print("%-44s %10s   target %-8s %s" % (label, value, target, "met" if ok else "NOT MET"))
print("median dry run: quillane-cli %.1f ms, detox -n %.1f ms, convmv --nfc %.1f ms"
      % (q * 1e3, d * 1e3, c * 1e3))
row("speed-up over detox -n -r", "%.2fx" % (d / q), ">= 3x", d / q >= 3)
row("speed-up over convmv --nfc -r", "%.1fx" % (c / q), ">= 30x", c / q >= 30)
row("--apply beyond the dry run, per renamed file", "%.2f us" % apply_us, "<= 15 us", apply_us <= 15)
# On a busy machine wall-clock ratios drift; processor time is steadier (but
# does not credit quillane-cli's second thread).
print("processor time (user+sys, mean): quillane-cli %.0f ms, detox %.0f ms, convmv %.0f ms; "
      "ratios %.2fx and %.1fx"
      % (cpu["quillane-cli"] * 1e3, cpu["detox"] * 1e3, cpu["convmv"] * 1e3,
         cpu["detox"] / cpu["quillane-cli"], cpu["convmv"] / cpu["quillane-cli"]))
print("load average at the end: " + " ".join(open("/proc/loadavg").read().split()[:3]))
EOF
