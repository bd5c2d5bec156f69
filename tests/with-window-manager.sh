#!/usr/bin/env bash
# Runs a command in a real X session with a window manager, as a desktop user has it: a virtual
# X server (Xvfb, through xvfb-run) and openbox, so maximised windows, placement and focus behave
# as on a desktop. The command gets QT_QPA_PLATFORM=xcb.
# Usage: with-window-manager.sh [-s WIDTHxHEIGHT] <command> [arguments...]
set -u
size="1366x768"
if [ "${1:-}" = "-s" ]; then size="$2"; shift 2; fi
if [ -z "${CORVANTIS_WM_INNER:-}" ]; then
  exec env CORVANTIS_WM_INNER=1 xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" "$0" "$@"
fi
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# Wait until the window manager owns the screen (it sets _NET_SUPPORTING_WM_CHECK on the root).
for _ in $(seq 1 100); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then break; fi
  sleep 0.05
done
QT_QPA_PLATFORM=xcb "$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $rc
