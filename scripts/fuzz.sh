#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, then runs each target for the
# given time (default 60 s), at most half the cores at once, starting from the
# seed corpus in fuzz/corpus/<target>/. Prints runs, coverage and findings per
# target; inputs that found a fault are kept in build-fuzz/findings/<target>/.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build-fuzz

./scripts/deps.sh
# clang's fuzzer runtime, when it is missing.
clang_version="$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n1)"
if [ -z "$clang_version" ]; then
  echo "clang is needed to build the fuzz targets" >&2
  exit 1
fi
if ! ls "$(clang -print-resource-dir)"/lib/linux/libclang_rt.fuzzer-*.a >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "libclang-rt-${clang_version}-dev"
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DMESSENGER_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
jobs=$(( $(nproc) / 2 ))
[ "$jobs" -lt 1 ] && jobs=1
cmake --build "$build" -j "$jobs" --target fuzz_targets

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
targets=()
for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done

run_one() {
  local name="$1" work="$build/fuzz-runs/$1"
  rm -rf "$work" "$build/findings/$1"
  mkdir -p "$work/corpus" "$build/findings/$name"
  # New inputs go to a scratch corpus; the seeds in the tree stay as they are.
  "$build/bin/fuzz_$name" "$work/corpus" "fuzz/corpus/$name" \
    -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=131072 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name/" >"$work/log" 2>&1 || true
}
export -f run_one
export build seconds
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {}

status=0
printf '%-18s %12s %8s %8s %s\n' target runs cov features findings
for name in "${targets[@]}"; do
  log="$build/fuzz-runs/$name/log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n1 | awk '{print $2}')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n1 | awk '{print $2}')
  found=$(find "$build/findings/$name" -type f | wc -l)
  printf '%-18s %12s %8s %8s %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$found"
  if [ "$found" -gt 0 ] || grep -q 'ERROR: \|property failed\|runtime error' "$log"; then
    status=1
    find "$build/findings/$name" -type f | sed 's/^/    /'
    grep -m3 'ERROR: \|property failed\|runtime error' "$log" | sed 's/^/    /'
  fi
done
exit "$status"
