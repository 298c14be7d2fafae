#!/usr/bin/env bash
# Runs two quillane-cli binaries over the same trees and compares every
# output, for a change that must not change any (a reshaping of the code):
#
#   bash bench/compare_outputs.sh OLD_CLI NEW_CLI WORKDIR
#
# Dry runs (text, JSON, one thread), --apply on fresh copies and the trees it
# leaves, the journals (plan in order, progress as a set), --history, --undo
# (twice, and of an unknown run), --apply --json and --undo --json, --names,
# and --apply with a journal folder that cannot be written, with and without
# --no-undo. Paths of WORKDIR, run ids and times are normalized. WORKDIR must
# not exist, or be one that this script made (it is emptied first).
set -uo pipefail
old="$1"; new="$2"; work="$3"
repo="$(cd "$(dirname "$0")/.." && pwd)"
if [ -e "$work" ] && [ ! -e "$work/.compare-outputs" ]; then
  echo "$work exists and was not made by this script; give a new folder" >&2
  exit 2
fi
chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"; mkdir -p "$work/src"; touch "$work/.compare-outputs"
# Trees: the bench corpus (10,000 names, one folder), a nested tree, a deep
# Japanese chain, and a small hand-made tree with conflicts and legacy names.
python3 "$repo/bench/gen_names.py" --seed 20240613 --count 10000 --out-dir "$work/gen" --mkdir "$work/src/corpus" >/dev/null
python3 "$repo/bench/make_tree.py" nested "$work/src/nested" --seed 20240614 --folders 60 --files 80 >/dev/null
python3 "$repo/bench/make_tree.py" deep "$work/src/deep" --seed 20240616 --levels 30 --files 3 >/dev/null
m="$work/src/mixed"; mkdir -p "$m/Ｆｏｌｄｅｒ　１/ｓｕｂ　Ａ" "$m/plain"
touch "$m/Ｒｅｐｏｒｔ.PDF" "$m/Report.pdf"                 # proposal exists
touch "$m/ａｂｃ.txt" "$m/ａｂｃ .txt" "$m/abc .txt"         # duplicates
touch "$m/Ｆｏｌｄｅｒ　１/ｓｕｂ　Ａ/①　memo.TXT" "$m/Ｆｏｌｄｅｒ　１/ｆｉｌｅ　２.JPG"
touch "$m/$(printf 'caf\x65\xcc\x81 ｘ.txt')"                # decomposed accent
touch "$m/$(printf '\x83\x65\x83\x58\x83\x67\x81\x40\x82\x50.txt')"  # Shift_JIS bytes
touch "$m/$(printf '\xa5\xc6\xa5\xb9\xa5\xc8\xa1\xa1\xa3\xb1.txt')"  # EUC-JP bytes
touch "$m/$(printf '\xff\xfe odd.txt')"                      # bytes of a Western/Cyrillic code page
touch "$m/.hidden　ｘ" "$m/plain/ok.txt"
long=$(python3 -c 'print("Ａ"*80 + ".txt")'); touch "$m/$long"   # 244 bytes, full width
long2=$(python3 -c 'print("a"*250 + "①")'); touch "$m/$long2"    # 253 bytes
touch "$m/plain/ｒｏ　ｘ"; chmod 555 "$m/plain"                   # a read-only folder (root renames anyway)

norm() { sed -e "s#$work/[a-z-]*/#W/#g" -e 's/[0-9]\{8\}-[0-9]\{6\}-[0-9]\{6\}/RUNID/g' \
  -e 's/[0-9]\{4\}-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]/TIME/g'; }
fails=0; checks=0
check() {  # name
  checks=$((checks+1))
  for s in out err rc; do
    if ! cmp -s <(norm <"$work/old.$1.$s") <(norm <"$work/new.$1.$s"); then
      echo "DIFFER: $1.$s"; fails=$((fails+1)); diff <(norm <"$work/old.$1.$s") <(norm <"$work/new.$1.$s") | head -5
    fi
  done
}
run() {  # side name args...
  local side=$1 name=$2; shift 2
  local cli; [ "$side" = old ] && cli=$old || cli=$new
  (cd "$work/$side" && XDG_STATE_HOME="$work/state-$side" "$cli" "$@" >"$work/$side.$name.out" 2>"$work/$side.$name.err"; echo $? >"$work/$side.$name.rc")
}
both() { run old "$@"; run new "$@"; check "$1"; }
tree() { (cd "$work/$1/$2" && find . -printf '%y %p\n' | LC_ALL=C sort) >"$work/$1.tree-$3.out"; : >"$work/$1.tree-$3.err"; echo 0 >"$work/$1.tree-$3.rc"; }
for t in corpus nested deep mixed; do
  for side in old new; do rm -rf "$work/$side"; mkdir -p "$work/$side"; cp -a "$work/src/$t" "$work/$side/$t"; done
  both "$t-dry" -r "$t"
  both "$t-dryjson" -r --json "$t"
  both "$t-dry1" -r -j 1 "$t"
  both "$t-apply" -r --apply "$t"
  for side in old new; do tree $side "$t" "$t-applied"; done; check "tree-$t-applied"
  for side in old new; do find "$work/state-$side" -name '*.journal' -newer "$work/$side.$t-dry.rc" -exec cat {} + | awk -F'\t' -v OFS='\t' '$1=="F"{print $1,$2,$5;next} $1=="S"{print;next} $1=="D"||$1=="A"||$1=="M"{print $1,$2,$3;next} {print $1}' | sed -E 's/[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}/UUID/g' >"$work/$side.journal-$t.raw"; { grep -av '^[DAM]' "$work/$side.journal-$t.raw"; grep -a '^[DAM]' "$work/$side.journal-$t.raw" | LC_ALL=C sort; } >"$work/$side.journal-$t.out"; : >"$work/$side.journal-$t.err"; echo 0 >"$work/$side.journal-$t.rc"; done
  check "journal-$t"
  both "$t-after" -r --json "$t"
  both "$t-history" --history
  both "$t-historyjson" --history --json
  both "$t-undo" --undo
  for side in old new; do tree $side "$t" "$t-undone"; done; check "tree-$t-undone"
  both "$t-undo-again" --undo
  both "$t-applyjson" -r --json --apply "$t"
  both "$t-undojson" --undo --json
  both "$t-undo-norun" --undo NOSUCHRUN
done
tr '\0' '\n' <"$work/gen/names10k.nul" >"$work/gen/names10k.txt"
run old names-text --names <"$work/gen/names10k.txt"; run new names-text --names <"$work/gen/names10k.txt"; check names-text
run old names0 --names -0 <"$work/gen/names10k.nul"; run new names0 --names -0 <"$work/gen/names10k.nul"; check names0
run old namesj --names -0 --json <"$work/gen/names10k.nul"; run new namesj --names -0 --json <"$work/gen/names10k.nul"; check namesj
# How progress records fall between plan records depends on how the walk's
# threads cut a folder into blocks, in one build as in the other: the plan
# (F, S) is compared in order, the progress (D, A, M) as a sorted set.
# A journal folder that cannot be written: refused without --no-undo, warned with it.
for side in old new; do rm -rf "$work/$side"; mkdir -p "$work/$side"; cp -a "$work/src/mixed" "$work/$side/mixed"; done
for side in old new; do cli=$old; [ $side = new ] && cli=$new; (cd "$work/$side" && XDG_STATE_HOME=/proc/nope "$cli" -r --apply mixed >"$work/$side.nojournal.out" 2>"$work/$side.nojournal.err"; echo $? >"$work/$side.nojournal.rc"); done; check nojournal
for side in old new; do cli=$old; [ $side = new ] && cli=$new; (cd "$work/$side" && XDG_STATE_HOME=/proc/nope "$cli" -r --apply --no-undo mixed >"$work/$side.noundo.out" 2>"$work/$side.noundo.err"; echo $? >"$work/$side.noundo.rc"); done; check noundo
for side in old new; do tree $side mixed noundo; done; check tree-noundo
echo "compared $checks outputs (stdout, stderr, exit status each): $fails differences"
for f in corpus-dry corpus-apply mixed-dry mixed-apply mixed-undo mixed-history nojournal noundo; do printf '%s: %s lines out, %s lines err, exit %s\n' "$f" "$(wc -l <"$work/new.$f.out")" "$(wc -l <"$work/new.$f.err")" "$(cat "$work/new.$f.rc")"; done
