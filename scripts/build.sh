#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/: every
# target, or only the targets named on the command line. JOBS limits the
# parallel build jobs (every core by default).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs="${JOBS:-$(nproc)}"
launcher=()
if command -v ccache >/dev/null; then
  # Paths below the source folder are hashed relative to it, so several
  # checkouts of the tree share one cache.
  export CCACHE_BASEDIR="$PWD"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j "$jobs" "${targets[@]}"
