#!/usr/bin/env bash
# Builds the file writer's portable path (standard C++ and Qt alone, the
# path every system but Linux takes) in its own build folder, and runs the
# tests of saving against it: the writers' table, the foundation's file
# tests and the saves' stress test. Only those targets are built.
set -euo pipefail
jobs=${1:-$(nproc)}
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-portable"
cmake -S "$here" -B "$build" -DZIDIVO_PORTABLE_FILES=ON ${CMAKE_FLAGS:-} >/dev/null
wanted="tst_writers tst_foundation tst_save_stress"
known=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. \(tst_[A-Za-z0-9_]*\).*/\1/p')
targets=()
for t in $wanted; do
  if grep -qx "$t" <<<"$known"; then targets+=("$t"); fi
done
[ ${#targets[@]} -gt 0 ] || { echo "no tests of saving to build"; exit 1; }
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
names=$(IFS='|'; echo "${targets[*]}")
cd "$build" && QT_QPA_PLATFORM=offscreen ctest -R "^(${names})\$" --output-on-failure -j "$jobs"
