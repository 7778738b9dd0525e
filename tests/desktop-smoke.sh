#!/usr/bin/env bash
# Starts the desktop program with no argument on the current X display, cancels the logon with
# Esc and quits through File > Exit, all by keyboard (xdotool). Exits with the program's code;
# 124 when a window did not appear or the program did not end in time.
#   desktop-smoke.sh PROGRAM
set -uo pipefail
program=$1
"$program" &
pid=$!
fail() { echo "desktop-smoke: $*" >&2; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; exit 124; }
# Waits for a window of the title (an anchored pattern) and gives it the keyboard focus.
focus() {
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1) || fail "no window \"$1\""
  [[ -n $window ]] || fail "no window \"$1\""
  xdotool windowfocus --sync "$window" || fail "cannot focus \"$1\""
  sleep 0.3  # the window paints and takes the focus
}
focus '^Logon - Ostrella$'
xdotool key Escape
focus '^Ostrella -- Not Logged On$'
# Alt+F opens "File"; logged off, "Exit" is its only enabled item.
xdotool key alt+f
sleep 0.3
xdotool key Up Return
for _ in $(seq 1 150); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    exit $?
  fi
  sleep 0.2
done
fail "the program did not end after Exit"
