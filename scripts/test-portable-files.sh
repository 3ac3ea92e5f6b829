#!/usr/bin/env bash
# test-portable-files.sh [JOBS]
#
# Runs the tests of saving (cmake/PortableTests.cmake names them) against the
# file writer's portable path (standard C++ and Qt alone, the path every
# system but Linux takes), in the main build folder (BUILD_DIR, default
# build): the portable library and those tests are built there beside the
# rest, as <name>_portable, so nothing else is compiled twice.
set -euo pipefail
jobs=${1:-$(nproc)}
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=${BUILD_DIR:-build}
# shellcheck disable=SC2086 # CMAKE_FLAGS holds several flags
cmake -S . -B "$build" ${CMAKE_FLAGS:-} >/dev/null
targets=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. \(tst_[A-Za-z0-9_]*_portable\)$/\1/p')
if [ -z "$targets" ]; then
  echo "no tests of saving against the portable path in $build (configure it with -DZIDIVO_PORTABLE_TESTS=ON)"
  exit 1
fi
# shellcheck disable=SC2086 # one target a word
cmake --build "$build" -j "$jobs" --target $targets
cd "$build" && QT_QPA_PLATFORM=offscreen ctest -L portable --output-on-failure -j "$jobs"
