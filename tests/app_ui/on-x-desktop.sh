#!/usr/bin/env bash
# Runs a test program on a desktop of its own: an X server in memory (Xvfb) with one 1024 by 600
# screen and a window manager (openbox) that frames the windows with title bars.
# Without Xvfb, openbox or xprop the test is skipped (exit 77), except in CI (CI=true): there a
# missing tool fails it.
set -euo pipefail
program=$1
shift
missing=()
for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Not installed: ${missing[*]} (tools/setup/deps.sh test installs them)" >&2
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi

dir=$(mktemp -d)
server=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

# The server takes a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp 3>"$dir/display" 2>"$dir/server.log" &
server=$!
for _ in $(seq 300); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$dir/display")"

# The window manager keeps its files in the folder of this run.
XDG_CONFIG_HOME="$dir" XDG_CACHE_HOME="$dir" openbox --sm-disable >"$dir/wm.log" 2>&1 &
wm=$!
for _ in $(seq 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  kill -0 "$wm" 2>/dev/null || { cat "$dir/wm.log" >&2; exit 1; }
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || { echo "openbox did not start" >&2; exit 1; }

# This desktop has no session bus. Without an address libdbus would try to start one through the
# X server, and keeps a block from that attempt that the leak checker reports.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus"
QT_QPA_PLATFORM=xcb "$program" "$@"
