#!/usr/bin/env bash
# The Nautilus script hands every selected item to quillane whole: names with
# a space, a line break, a leading "-" (which must not become an option) and
# a leading "--". A stand-in quillane records the arguments it gets.
#   Usage: nautilus-script.sh PATH_TO_SCRIPT
set -euo pipefail
script="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/folder"
cat >"$work/bin/quillane" <<'SH'
#!/bin/sh
for a do printf '%s\0' "$a"; done >"$RECORD"
SH
chmod +x "$work/bin/quillane"

names=("a b.txt" $'line\nbreak.txt' "-V" "--help" "-platform" "plain.txt" " lead space")
for n in "${names[@]}"; do : >"$work/folder/$n"; done

# As Nautilus runs it: in the folder shown, the names as arguments.
(cd "$work/folder" && PATH="$work/bin:$PATH" RECORD="$work/args" sh "$script" "${names[@]}")
mapfile -d '' got <"$work/args"
expected=("a b.txt" $'line\nbreak.txt' "./-V" "./--help" "./-platform" "plain.txt" " lead space")
if [ "${#got[@]}" -ne "${#expected[@]}" ]; then
  echo "FAIL: ${#got[@]} arguments, not ${#expected[@]}: ${got[*]}" >&2; exit 1
fi
for i in "${!expected[@]}"; do
  [ "${got[$i]}" = "${expected[$i]}" ] || { echo "FAIL: argument $i: '${got[$i]}'" >&2; exit 1; }
  [ -e "$work/folder/${got[$i]}" ] || { echo "FAIL: '${got[$i]}' names no item" >&2; exit 1; }
done
# Absolute paths (another folder's items) are handed on unchanged.
(cd / && PATH="$work/bin:$PATH" RECORD="$work/args" sh "$script" "$work/folder/-V")
mapfile -d '' got <"$work/args"
[ "${got[*]}" = "$work/folder/-V" ] || { echo "FAIL: absolute path: ${got[*]}" >&2; exit 1; }
echo "nautilus script: ok (${#expected[@]} names)"
