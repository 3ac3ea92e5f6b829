#!/usr/bin/env bash
# with-bindfs.sh COMMAND [ARG...]
#
# Runs COMMAND with a private folder that is also reached through a FUSE
# mount of itself (bindfs, by default without lock forwarding, as most FUSE
# file systems are): ZIDIVO_BINDFS_SOURCE names the folder, ZIDIVO_BINDFS_MOUNT
# the same folder through the mount. The system's lock taken through a FUSE
# mount is not seen on the folder itself, so the tests of saving run here too.
# The mount is taken away on every path out.
#
# ZIDIVO_BINDFS_OPTIONS adds options to bindfs (--enable-lock-forwarding, say).
# BINDFS_TEST_TIMEOUT (seconds, default 540) bounds COMMAND, below the test's
# own CTest time-out, so that this script, not CTest, ends a hung test and can
# still unmount.
#
# Where FUSE cannot be mounted (no bindfs, no /dev/fuse, a container without
# the right), it says why and exits 77, which CTest reports as skipped.
set -uo pipefail

skipped=77
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi
skip() {
  echo "$0: skipped, FUSE cannot be mounted here: $*" >&2
  exit "$skipped"
}
command -v bindfs >/dev/null || skip "bindfs is not installed (Debian packages bindfs and fuse3; scripts/install-deps.sh installs them)"
[ -c /dev/fuse ] || skip "there is no /dev/fuse"
unmounter=""
for u in fusermount3 fusermount; do
  if command -v "$u" >/dev/null; then
    unmounter=$u
    break
  fi
done
[ -n "$unmounter" ] || [ "$(id -u)" -eq 0 ] || skip "neither fusermount3 nor fusermount is installed (Debian package fuse3)"

base=$(mktemp -d "${TMPDIR:-/tmp}/zidivo-bindfs.XXXXXX") || exit 1
# Other users the tests act as (when run as root) reach the folder through it.
chmod 0711 "$base"
mkdir -m 0755 "$base/folder" "$base/mount" || exit 1
mounted=""
child_pid=""
watchdog_pid=""

unmount() {
  [ -n "$mounted" ] || return 0
  local tries
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    if [ -n "$unmounter" ]; then "$unmounter" -u "$base/mount" 2>/dev/null && break; fi
    if [ "$(id -u)" -eq 0 ]; then umount "$base/mount" 2>/dev/null && break; fi
    sleep 0.5
  done
  if mountpoint -q "$base/mount"; then
    # Still busy: detached now, gone once its last user is.
    if [ -n "$unmounter" ]; then "$unmounter" -u -z "$base/mount" 2>/dev/null; fi
    if [ "$(id -u)" -eq 0 ]; then umount -l "$base/mount" 2>/dev/null; fi
  fi
  if mountpoint -q "$base/mount"; then
    echo "$0: $base/mount could not be unmounted" >&2
    return 1
  fi
  mounted=""
}

cleanup() {
  if [ -n "$child_pid" ]; then
    kill "$child_pid" 2>/dev/null
    wait "$child_pid" 2>/dev/null
  fi
  # The folder is removed only once nothing is mounted on it.
  unmount && rm -rf "$base"
  if [ -n "$watchdog_pid" ]; then
    kill "$watchdog_pid" 2>/dev/null
    wait "$watchdog_pid" 2>/dev/null
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# allow_other: the tests act as other users where they run as root; a user
# may ask for it only where /etc/fuse.conf allows it, and runs without it.
# ${ZIDIVO_BINDFS_OPTIONS:-} is split into words on purpose.
# shellcheck disable=SC2086
if ! bindfs -o allow_other ${ZIDIVO_BINDFS_OPTIONS:-} "$base/folder" "$base/mount" 2>"$base/bindfs.log"; then
  if [ "$(id -u)" -eq 0 ] ||
    ! bindfs ${ZIDIVO_BINDFS_OPTIONS:-} "$base/folder" "$base/mount" 2>"$base/bindfs.log"; then
    skip "bindfs failed: $(tr '\n' ' ' <"$base/bindfs.log")"
  fi
fi
mounted=1
mountpoint -q "$base/mount" || skip "bindfs ran, but nothing is mounted on $base/mount"

# Should this script be killed outright, the mount must not outlive it.
(
  while kill -0 $$ 2>/dev/null; do sleep 1; done
  if [ -n "$unmounter" ]; then "$unmounter" -u -z "$base/mount" 2>/dev/null; fi
  if [ "$(id -u)" -eq 0 ]; then umount -l "$base/mount" 2>/dev/null; fi
  mountpoint -q "$base/mount" || rm -rf "$base"
) >/dev/null 2>&1 </dev/null &
watchdog_pid=$!

export ZIDIVO_BINDFS_SOURCE="$base/folder"
export ZIDIVO_BINDFS_MOUNT="$base/mount"
# In the background, so that a signal to this script is handled at once.
timeout --kill-after=10 "${BINDFS_TEST_TIMEOUT:-540}" "$@" &
child_pid=$!
wait "$child_pid"
status=$?
child_pid=""
if [ "$status" -eq 124 ]; then
  echo "$0: $1 did not end within ${BINDFS_TEST_TIMEOUT:-540} seconds" >&2
fi
# Only this script reports a skip: a command that ends with 77 failed.
if [ "$status" -eq "$skipped" ]; then status=1; fi
exit "$status"
