#!/usr/bin/env bash
# quillane-cli beside detox and convmv on the same generated tree, in one run.
#
#   bash bench/cli_compare.sh            # builds build/bench-cli/quillane-cli from this tree
#   QUILLANE_CLI=/path/to/quillane-cli RUNS=10 bash bench/cli_compare.sh
#
# 1. Dry run over the flat 100,000-name tree: quillane-cli -r, detox -n -r and
#    convmv -f utf8 -t utf8 --nfc -r (convmv's default is a dry run), medians
#    by hyperfine; targets: at least 6x faster than detox, 30x than convmv.
#    quillane-cli and detox are also timed in turns, run after run.
# 2. --apply on fresh copies of the 10,000-name subset: the time beyond the dry
#    run of the same copy, per renamed file; target: at most 15 us.
# 3. Dry run over a nested tree, 1,000 folders x 400 files: at least 8x faster
#    than detox -n -r, peak memory at most 30 MB.
# 4. The same shape with 250 folders: 4x the names take 4x the time (+-15 %);
#    and with 4,000 folders (1.6 million names) against 1,000, where the
#    start-up of the process no longer weighs (LARGE=0 skips this pair).
# 5. A chain of 100 folders with Japanese names, deeper than PATH_MAX, renamed
#    with --apply down to the bottom.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
gen="${GEN_NAMES:-$repo/bench/gen_names.py}"
# The nested and deep trees (sections 3-5).
make_tree="$repo/bench/make_tree.py"
runs="${RUNS:-10}"
convmv_runs="${CONVMV_RUNS:-3}"
apply_reps="${APPLY_REPS:-5}"
detox_nested_runs="${DETOX_NESTED_RUNS:-3}"
large="${LARGE:-1}"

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
# Written out before anything is timed: the kernel writing back 110,000 new
# files meanwhile would slow whichever program runs first.
sync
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
# hyperfine times all runs of one program, then all of the other; a virtual
# machine whose speed drifts from minute to minute favours one of them. The
# same two, run in turns, see the same minutes.
python3 - "$cli" "$tree" "$runs" "$work/alternating.txt" <<'EOF'
import statistics, subprocess, sys, time
cli, tree, runs, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
times = {"quillane-cli": [], "detox": []}
commands = {"quillane-cli": [cli, "-r", tree], "detox": ["detox", "-n", "-r", tree]}
for _ in range(runs):
    for name, command in commands.items():
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times[name].append(time.perf_counter() - start)
q, d = statistics.median(times["quillane-cli"]), statistics.median(times["detox"])
print("in turns, %d runs each: quillane-cli %.1f ms, detox -n %.1f ms (medians)" % (runs, q * 1e3, d * 1e3))
with open(out, "w") as f:
    f.write("%f %f\n" % (q, d))
EOF

echo
echo "== --apply on fresh copies of the 10,000-name subset"
python3 - "$cli" "$work" "$apply_reps" <<'EOF'
import ctypes, json, os, shutil, statistics, subprocess, sys, time
cli, work, reps = sys.argv[1], sys.argv[2], int(sys.argv[3])
src = os.path.join(work, "corpus10k")
libc = ctypes.CDLL(None, use_errno=True)
RENAME_NOREPLACE = 1

def bare_renames(tree):
    # The same renames as bare renameat2 calls, in the same order, on a fresh
    # copy: what the kernel alone takes on this machine at this moment.
    lines = subprocess.run([cli, "-r", "--json", tree], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL).stdout.splitlines()
    steps = []
    for line in lines:
        o = json.loads(line)
        if o.get("proposal") and "path" in o:
            steps.append((os.fsencode(os.path.dirname(o["path"])), os.fsencode(o["name"]),
                          os.fsencode(o["proposal"])))
    fds, done = {}, 0
    start = time.perf_counter()
    for folder, name, proposal in steps:
        fd = fds.get(folder)
        if fd is None:
            fd = fds[folder] = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        done += libc.renameat2(fd, name, fd, proposal, RENAME_NOREPLACE) == 0
    elapsed = time.perf_counter() - start
    for fd in fds.values():
        os.close(fd)
    return elapsed / max(done, 1) * 1e6

def timed(args):
    start = time.perf_counter()
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, p

per_file, dry_s, apply_s, renamed_n, bare = [], [], [], [], []
for i in range(reps):
    tree = os.path.join(work, "apply%d" % i)
    shutil.copytree(src, tree, symlinks=True)
    # The dry run of this very copy (median of three), then the real run.
    dry = statistics.median(timed([cli, "-r", tree])[0] for _ in range(3))
    t, p = timed([cli, "-r", "--apply", tree])
    renamed = p.stdout.count(b"\n")  # one line per renamed entry
    per_file.append((t - dry) / max(renamed, 1) * 1e6)
    dry_s.append(dry); apply_s.append(t); renamed_n.append(renamed)
    shutil.rmtree(tree)
    shutil.copytree(src, tree, symlinks=True)
    bare.append(bare_renames(tree))
    print("copy %d: dry run %.1f ms, apply %.1f ms (exit %d), renamed %d, %.2f us/renamed file;"
          " the bare renameat2 calls: %.2f us/file"
          % (i + 1, dry * 1e3, t * 1e3, p.returncode, renamed, per_file[-1], bare[-1]))
    shutil.rmtree(tree)
with open(os.path.join(work, "apply.txt"), "w") as f:
    f.write("%f %f\n" % (statistics.median(per_file), statistics.median(bare)))
EOF

echo
echo "== nested trees (generating 1,000 x 400 and 250 x 400 ...)"
nested="$work/nested400k"
nested_small="$work/nested100k"
python3 "$make_tree" nested "$nested" --seed 20240614 --folders 1000 --files 400 >/dev/null
python3 "$make_tree" nested "$nested_small" --seed 20240615 --folders 250 --files 400 >/dev/null
sync
echo "names: $(find "$nested" -mindepth 1 | wc -l) and $(find "$nested_small" -mindepth 1 | wc -l)"
echo "quillane-cli proposals: $("$cli" -r "$nested" | wc -l)"
echo "detox -n changes: $(detox -n -r "$nested" 2>/dev/null | wc -l)"
hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$work/nested.json" \
  -n quillane-cli-400k "$cli -r $nested" \
  -n quillane-cli-100k "$cli -r $nested_small"
hyperfine -N -i --warmup 1 --runs "$detox_nested_runs" --export-json "$work/nested_detox.json" \
  -n detox-400k "detox -n -r $nested"
# Peak resident memory (the largest of three runs), output to /dev/null.
for i in 1 2 3; do
  python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$cli" -r "$nested"
done | sort -n | tail -n1 >"$work/rss.txt"
echo "peak memory, dry run over 401,000 names: $(cat "$work/rss.txt") KB"

if [ "$large" = 1 ]; then
  echo
  echo "== nested 4,000 x 400 (generating ...)"
  nested_large="$work/nested1600k"
  python3 "$make_tree" nested "$nested_large" --seed 20240617 --folders 4000 --files 400 >/dev/null
  sync
  echo "names: $(find "$nested_large" -mindepth 1 | wc -l)"
  hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$work/nested_large.json" \
    -n quillane-cli-1600k "$cli -r $nested_large" \
    -n quillane-cli-400k "$cli -r $nested"
  rm -rf "$nested_large"
fi

echo
echo "== a tree deeper than PATH_MAX: 100 levels of Japanese folder names, --apply"
deep="$work/deep"
python3 "$make_tree" deep "$deep" --seed 20240616 --levels 100 --files 3 >/dev/null
# The path part of the longest line, in bytes.
longest=$("$cli" -r "$deep" |
  LC_ALL=C awk '{ n = index($0, " \342\206\222 ") - 1; if (n > m) m = n } END { print m }')
proposals=$("$cli" -r "$deep" | wc -l)
set +e
"$cli" -r --apply "$deep" >"$work/deep.out" 2>"$work/deep.err"
deep_exit=$?
set -e
renamed=$(wc -l <"$work/deep.out")
left=$("$cli" -r "$deep" | wc -l)
# Down to the bottom through handles: every folder name renamed (no
# ideographic space left), 100 levels.
levels=$(python3 - "$deep" <<'PY'
import os, sys
fd, levels = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY), 0
while True:
    subdirs = [e.name for e in os.scandir(fd) if e.is_dir(follow_symlinks=False)]
    if len(subdirs) != 1 or "\u3000" in subdirs[0]:
        break
    child = os.open(subdirs[0], os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd, levels = child, levels + 1
print(levels)
PY
)
echo "longest path in the dry run: $longest bytes (PATH_MAX 4096); proposals: $proposals"
echo "--apply: exit $deep_exit, $renamed renamed, $(wc -l <"$work/deep.err") lines on stderr;" \
  "left after it: $left; renamed folder levels: $levels"
echo "$deep_exit $proposals $renamed $left $levels" >"$work/deep.txt"

echo
echo "== result"
python3 - "$work" <<'EOF'
import json, os, sys
work = sys.argv[1]
med, cpu = {}, {}
for name in ("fast.json", "convmv.json", "nested.json", "nested_detox.json", "nested_large.json"):
    if not os.path.exists(os.path.join(work, name)):
        continue
    for r in json.load(open(os.path.join(work, name)))["results"]:
        # The 400k tree is timed twice: next to the 100k and next to the 1.6M one.
        key = r["command"] + (" (large pair)" if name == "nested_large.json" else "")
        med[key] = r["median"]
        cpu[key] = r["user"] + r["system"]  # means over the runs
apply_us, bare_us = map(float, open(os.path.join(work, "apply.txt")).read().split())
q, d, c = med["quillane-cli"], med["detox"], med["convmv"]
def row(label, value, target, ok):
    print("%-44s %10s   target %-8s %s" % (label, value, target, "met" if ok else "NOT MET"))
print("median dry run: quillane-cli %.1f ms, detox -n %.1f ms, convmv --nfc %.1f ms"
      % (q * 1e3, d * 1e3, c * 1e3))
row("speed-up over detox -n -r", "%.2fx" % (d / q), ">= 6x", d / q >= 6)
tq, td = map(float, open(os.path.join(work, "alternating.txt")).read().split())
row("  the same, the two run in turns", "%.2fx" % (td / tq), ">= 6x", td / tq >= 6)
row("speed-up over convmv --nfc -r", "%.1fx" % (c / q), ">= 30x", c / q >= 30)
row("--apply beyond the dry run, per renamed file", "%.2f us" % apply_us, "<= 15 us", apply_us <= 15)
print("  of which the kernel's renameat2 alone (the same renames from a script): %.2f us" % bare_us)
# On a busy machine wall-clock ratios drift; processor time is steadier (but
# does not credit quillane-cli's second thread).
print("processor time (user+sys, mean): quillane-cli %.0f ms, detox %.0f ms, convmv %.0f ms; "
      "ratios %.2fx and %.1fx"
      % (cpu["quillane-cli"] * 1e3, cpu["detox"] * 1e3, cpu["convmv"] * 1e3,
         cpu["detox"] / cpu["quillane-cli"], cpu["convmv"] / cpu["quillane-cli"]))
nq, nd, ns = med["quillane-cli-400k"], med["detox-400k"], med["quillane-cli-100k"]
rss = int(open(os.path.join(work, "rss.txt")).read())
print("nested 1,000 x 400: quillane-cli %.1f ms, detox -n %.1f ms; 250 x 400: quillane-cli %.1f ms"
      % (nq * 1e3, nd * 1e3, ns * 1e3))
row("nested: speed-up over detox -n -r", "%.2fx" % (nd / nq), ">= 8x", nd / nq >= 8)
row("nested: peak memory", "%.1f MB" % (rss / 1024), "<= 30 MB", rss <= 30 * 1024)
row("nested: 4x the names, time ratio", "%.2fx" % (nq / ns), "4x+-15%", 3.4 <= nq / ns <= 4.6)
print("nested processor time (user+sys, mean): quillane-cli 400k %.0f ms, 100k %.0f ms, detox %.0f ms"
      % (cpu["quillane-cli-400k"] * 1e3, cpu["quillane-cli-100k"] * 1e3, cpu["detox-400k"] * 1e3))
if "quillane-cli-1600k (large pair)" in med:
    lq, lb = med["quillane-cli-1600k (large pair)"], med["quillane-cli-400k (large pair)"]
    print("nested 4,000 x 400: quillane-cli %.1f ms; 1,000 x 400 beside it: %.1f ms" % (lq * 1e3, lb * 1e3))
    row("nested: 4x the names again (1.6M / 400k)", "%.2fx" % (lq / lb), "4x+-15%",
        3.4 <= lq / lb <= 4.6)
code, proposals, renamed, left, levels = map(int, open(os.path.join(work, "deep.txt")).read().split())
row("deep tree: --apply renamed to the bottom", "%d/%d, %d levels" % (renamed, proposals, levels),
    "all, 100", code == 0 and renamed == proposals and left == 0 and levels == 100)
print("load average at the end: " + " ".join(open("/proc/loadavg").read().split()[:3]))
EOF
