#!/usr/bin/env bash
# with-a11y-bus.sh COMMAND [ARG...]
#
# Runs COMMAND on a desktop's accessibility bus, as a screen reader's user has
# it: a private session bus, the accessibility bus with its registry
# (at-spi-bus-launcher), and the session's "screen reader on" switch set, as a
# screen reader sets it when it starts. A Qt program started by COMMAND on an
# X server then turns its accessibility bridge on (QAccessible::isActive())
# and sends its events to the bus, where a test hears what a screen reader
# hears (tests/support/AccessibleEvents.h). Qt's bridge works on X only: run this
# inside scripts/with-xvfb.sh, whose "no session bus" this replaces.
#
# ZIDIVO_A11Y_BUS=1 tells the tests that a bus is there, so that a test that
# cannot hear it fails instead of passing over its checks.
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi
launcher=/usr/libexec/at-spi-bus-launcher
if ! command -v dbus-daemon >/dev/null || ! command -v dbus-send >/dev/null || [ ! -x "$launcher" ]; then
  echo "$0: dbus-daemon, dbus-send and $launcher are needed (Debian packages dbus-x11, at-spi2-core;" \
    "scripts/install-deps.sh installs them)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/a11y-bus.XXXXXX") || exit 1
session_pid=""
launcher_pid=""
child_pid=""

cleanup() {
  # In this order: the launcher takes the accessibility bus down with it,
  # and the registry leaves with its bus.
  for pid in $child_pid $launcher_pid $session_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits (at most 10 seconds) until the command succeeds.
await() {
  for _ in $(seq 1 100); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# The buses, and what they start on their own, keep their sockets and
# settings in the private folder, never in the user's home.
mkdir -m 700 "$work/home" "$work/runtime" || exit 1
private=(env HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
  XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share" GSETTINGS_BACKEND=memory)

# A session bus that starts no service on its own when asked for one: the
# accessibility bus is the launcher's below, and a question sent before that
# is up fails instead of starting another launcher.
cat >"$work/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

unset AT_SPI_BUS_ADDRESS
"${private[@]}" dbus-daemon --config-file="$work/session.conf" --nofork --nopidfile --print-address=3 \
  3>"$work/address" >/dev/null 2>"$work/session.log" </dev/null &
session_pid=$!
if ! await test -s "$work/address"; then
  echo "$0: the session bus did not start:" >&2
  cat "$work/session.log" >&2
  exit 1
fi
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/address")
export DBUS_SESSION_BUS_ADDRESS

"${private[@]}" "$launcher" --launch-immediately >/dev/null 2>"$work/launcher.log" </dev/null &
launcher_pid=$!
bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "$@"; }
if ! await bus org.a11y.Bus.GetAddress; then
  echo "$0: the accessibility bus did not start:" >&2
  cat "$work/launcher.log" >&2
  exit 1
fi
bus org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:ScreenReaderEnabled variant:boolean:true \
  >/dev/null || exit 1
export ZIDIVO_A11Y_BUS=1

# In the background, so that a signal to this script is handled at once.
"$@" &
child_pid=$!
wait "$child_pid"
status=$?
child_pid=""
exit "$status"
