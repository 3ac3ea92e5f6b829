#!/usr/bin/env bash
# What `make test` runs, stage by stage, with each stage's time printed at
# the end (also when a stage fails), so that a slow stage is seen:
#
#   deps        the Debian packages (scripts/install-deps.sh)
#   build       the main build in BUILD_DIR
#   format      clang-format's check
#   fuzz build  the libFuzzer targets, with clang, in build-fuzz/
#   fuzz run    every fuzz target for FUZZ_SECONDS, side by side
#   tests       the tests on Qt's offscreen platform
#   tests on X  the tests that drive windows, again on a private X server
#   portable    the file writer's portable path and the tests of saving
#
# Wall time is what the stage took; CPU time is what its processes used
# (user and system): on a loaded machine the first varies, the second less.
#
# The Makefile passes BUILD_DIR, JOBS, CMAKE_FLAGS, FUZZ_SECONDS and
# PORTABLE_FILES.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
CMAKE_FLAGS=${CMAKE_FLAGS:-}
FUZZ_SECONDS=${FUZZ_SECONDS:-30}
PORTABLE_FILES=${PORTABLE_FILES:-1}
export BUILD_DIR CMAKE_FLAGS

names=()
walls=()
cpus=()
outcome=()
started=$(date +%s.%N)

# CPU_NOW: the CPU time, in seconds, of every child process that has ended
# so far. `times` must run in this shell itself (a command substitution is a
# shell of its own, whose children are not these).
times_file=$(mktemp)
cpu_now() {
  times >"$times_file"
  CPU_NOW=$(awk 'NR == 2 {
    s = 0
    for (i = 1; i <= NF; i++) { split($i, p, /[ms]/); s += p[1] * 60 + p[2] }
    printf "%.1f", s }' "$times_file")
}

clock() {
  awk -v s="$1" 'BEGIN { s = int(s + 0.5); printf "%d:%02d", s / 60, s % 60 }'
}

report() {
  local status=$?
  [ ${#names[@]} -gt 0 ] || exit "$status"
  echo
  printf '%-12s %8s %8s\n' "stage" "wall" "cpu"
  local i
  for i in "${!names[@]}"; do
    printf '%-12s %8s %8s  %s\n' "${names[$i]}" "$(clock "${walls[$i]}")" "$(clock "${cpus[$i]}")" "${outcome[$i]}"
  done
  local total
  total=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  cpu_now
  printf '%-12s %8s %8s  (%s cores)\n' "total" "$(clock "$total")" "$(clock "$CPU_NOW")" "$(nproc)"
  rm -f "$times_file"
  exit "$status"
}
trap report EXIT

# stage NAME COMMAND...: runs COMMAND as one stage; a failure ends the run.
stage() {
  local name=$1
  shift
  local t0 c0 status=0
  t0=$(date +%s.%N)
  cpu_now
  c0=$CPU_NOW
  echo "== $name"
  "$@" || status=$?
  names+=("$name")
  walls+=("$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')")
  cpu_now
  cpus+=("$(awk -v a="$c0" -v b="$CPU_NOW" 'BEGIN { print b - a }')")
  if [ "$status" -ne 0 ]; then
    outcome+=("FAILED")
    exit "$status"
  fi
  outcome+=("")
}

skipped() {
  names+=("$1")
  walls+=(0)
  cpus+=(0)
  outcome+=("skipped")
}

build() {
  # shellcheck disable=SC2086 # CMAKE_FLAGS holds several flags
  cmake -S . -B "$BUILD_DIR" $CMAKE_FLAGS >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS"
}

# ctest LABEL-ARGS...: the main build's tests chosen by label.
tests() {
  (cd "$BUILD_DIR" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$JOBS" "$@")
}

stage deps bash scripts/install-deps.sh
stage build build
stage format bash scripts/check-format.sh
if [ "$FUZZ_SECONDS" -gt 0 ]; then
  stage "fuzz build" bash scripts/run-fuzzers.sh --build "$FUZZ_SECONDS"
  stage "fuzz run" bash scripts/run-fuzzers.sh --run "$FUZZ_SECONDS"
else
  skipped "fuzz build"
  skipped "fuzz run"
fi
stage tests tests -LE "xvfb|portable"
stage "tests on X" tests -L xvfb
if [ "$PORTABLE_FILES" != 0 ]; then
  stage portable bash scripts/test-portable-files.sh "$JOBS"
else
  skipped portable
fi
