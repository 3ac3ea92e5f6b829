#!/usr/bin/env bash
# with-openbox.sh COMMAND [ARG...]
#
# Runs COMMAND under a real window manager on the X display named by DISPLAY
# (as scripts/with-xvfb.sh sets it up): starts openbox, waits until it
# manages the screen, runs COMMAND and stops openbox on every path out. A
# window manager activates windows and moves the keyboard focus between them
# in its own time, as users' desktops do; a bare X server leaves that to the
# program.
#
# Openbox reads and writes its settings and caches under the home and XDG
# folders: it gets private ones, so that a test run never touches the user's.
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi
if ! command -v openbox >/dev/null; then
  echo "$0: openbox is needed (Debian package openbox; scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "$0: no X display (DISPLAY is not set); run it inside scripts/with-xvfb.sh" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/openbox.XXXXXX") || exit 1
wm_pid=""
child_pid=""

cleanup() {
  if [ -n "$child_pid" ]; then
    kill "$child_pid" 2>/dev/null
    wait "$child_pid" 2>/dev/null
  fi
  if [ -n "$wm_pid" ]; then
    kill "$wm_pid" 2>/dev/null
    wait "$wm_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$work/home" "$work/config" "$work/cache" "$work/data" "$work/runtime" || exit 1
chmod 700 "$work/runtime"
# Openbox runs its start-up command once it has taken the screen over and
# manages windows: that is the sign to go on.
HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" \
  XDG_RUNTIME_DIR="$work/runtime" \
  openbox --sm-disable --startup "touch $work/managing" >"$work/openbox.log" 2>&1 </dev/null &
wm_pid=$!

for _ in $(seq 1 100); do
  [ -e "$work/managing" ] && break
  if ! kill -0 "$wm_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ ! -e "$work/managing" ]; then
  echo "$0: openbox did not start managing the display $DISPLAY:" >&2
  cat "$work/openbox.log" >&2
  exit 1
fi

# In the background, so that a signal to this script is handled at once.
"$@" &
child_pid=$!
wait "$child_pid"
status=$?
child_pid=""
exit "$status"
