#!/usr/bin/env bash
# The desktop program and its session: without a display it says so in one
# line and exits 1; ended by SIGTERM (a logout, `timeout`) it quits as its
# Quit command does: settings saved, its socket for later launches removed.
#   Usage: app-session.sh PATH_TO_quillane
set -uo pipefail
app="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
home="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null; rm -rf "$home"' EXIT
pid=""
mkdir -m 0700 "$home/run"
clean_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home"
  XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state"
  XDG_RUNTIME_DIR="$home/run")

# No display: X11 and Wayland both absent.
err="$("${clean_env[@]}" "$app" 2>&1 >/dev/null)"; rc=$?
[ "$rc" -eq 1 ] || fail "no display: exit $rc, not 1 ($err)"
[ "$err" = "quillane: no display found; quillane-cli works without one" ] ||
  fail "no display: said: $err"
# Also when a file is named: nothing is handed on or opened.
err="$("${clean_env[@]}" "$app" "$home" 2>&1 >/dev/null)"; rc=$?
[ "$rc" -eq 1 ] && [ "$(wc -l <<<"$err")" -eq 1 ] || fail "no display, with a path: $rc $err"
# --help still needs none.
"${clean_env[@]}" "$app" --help >/dev/null || fail "--help without a display"

# SIGTERM once the window is up (its socket for later launches exists).
"${clean_env[@]}" QT_QPA_PLATFORM=offscreen "$app" >"$home/log" 2>&1 &
pid=$!
for _ in $(seq 600); do
  [ -S "$home/run/quillane.socket" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the app ended by itself: $(cat "$home/log")"
  sleep 0.1
done
[ -S "$home/run/quillane.socket" ] || fail "the app did not come up in 60 s"
[ ! -e "$home/config/quillane/quillane.pref" ] ||
  fail "settings written before quitting: the check below would prove nothing"
kill -TERM "$pid"
wait "$pid"; rc=$?
pid=""
[ "$rc" -eq 0 ] || fail "after SIGTERM: exit $rc: $(cat "$home/log")"
[ -s "$home/config/quillane/quillane.pref" ] || fail "SIGTERM: no settings saved"
[ ! -e "$home/run/quillane.socket" ] || fail "SIGTERM: the socket was left behind"
echo "app session: ok"
