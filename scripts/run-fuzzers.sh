#!/usr/bin/env bash
# run-fuzzers.sh [--build | --run] SECONDS
#
# Builds the libFuzzer targets with clang (in their own build folder; only
# the targets and the libraries they link are built) and runs each for
# SECONDS: the targets side by side, as many at once as there are cores
# (FUZZ_JOBS), each on its kept seeds first. --build only builds, --run only
# runs what was built. Skipped when clang is not installed or when SECONDS is
# 0.
set -euo pipefail
mode=all
case "${1:-}" in
  --build) mode=build; shift ;;
  --run) mode=run; shift ;;
esac
seconds=${1:-60}
[ "$seconds" -gt 0 ] || exit 0
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not installed: fuzzers skipped"
  exit 0
fi
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-fuzz"
jobs=${FUZZ_JOBS:-$(nproc)}

if [ "$mode" != run ]; then
  # Line tables are all the debugging information a finding's stack needs
  # (each frame's file and line), at a fraction of the full information's
  # compile time.
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DZIDIVO_FUZZ=ON -DZIDIVO_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" >/dev/null
fi
targets=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. \(fuzz_[A-Za-z0-9_]*\).*/\1/p')
[ -n "$targets" ] || { echo "no fuzz targets"; exit 0; }
if [ "$mode" != run ]; then
  # One build of them all, so that the libraries they share build side by
  # side too.
  # shellcheck disable=SC2086 # one target a word
  cmake --build "$build" -j "$jobs" --target $targets >/dev/null
fi
[ "$mode" != build ] || exit 0

# Each target on its own: the kept seeds (fuzz/seeds/<target>) start its run,
# inputs as long as the longest seed (a line of 100 KiB) stay whole, and what
# it wrote goes to build-fuzz/<target>.log.
fuzz() {
  local t=$1
  mkdir -p "$build/corpus/$t"
  local seeds=()
  [ -d "$here/fuzz/seeds/$t" ] && seeds=("$here/fuzz/seeds/$t")
  "$build/bin/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=131072 -timeout=10 \
    -print_final_stats=0 "$build/corpus/$t" "${seeds[@]}" 2>"$build/$t.log"
}

echo "fuzzing $(wc -w <<<"$targets") targets for ${seconds}s each, $jobs at a time"
declare -A running=()
failed=()
# Waits for one target to end and notes it when it failed.
reap() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  if [ "$status" -ne 0 ]; then failed+=("${running[$pid]}"); fi
  unset "running[$pid]"
}
for t in $targets; do
  while [ ${#running[@]} -ge "$jobs" ]; do reap; done
  fuzz "$t" &
  running[$!]=$t
done
while [ ${#running[@]} -gt 0 ]; do reap; done
for t in "${failed[@]}"; do
  echo "== $t failed: the end of build-fuzz/$t.log"
  tail -50 "$build/$t.log"
done
[ ${#failed[@]} -eq 0 ]
