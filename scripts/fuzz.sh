#!/usr/bin/env bash
# Builds the fuzz targets with clang, ASan and UBSan into build-fuzz/ (or $FUZZ_BUILD_DIR) and runs
# each one for a while on its corpus.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 20 seconds each, every target
#
# Each target starts from fuzz/corpus/<target> (the seeds kept in git) and keeps what it finds in
# build-fuzz/corpus/<target>; a crash leaves its input in build-fuzz/crashes/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
build=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ scripts/configure.sh "$build" \
  -DDRAVOLK_FUZZ=ON -DDRAVOLK_GUI=OFF -DDRAVOLK_TESTS=OFF -DDRAVOLK_BENCH=OFF
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//'))
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
mkdir -p "$build/crashes"
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  log="$build/$t.log"
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -max_len=65536 -timeout=60 -rss_limit_mb=2048 \
        -artifact_prefix="$build/crashes/$t-" -print_final_stats=1 \
        "$build/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
    echo "fuzz: $t FAILED; see $log"
    tail -n 40 "$log"
    exit 1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  echo "fuzz: $t ok: $runs runs in ${seconds} s ($speed/s), corpus $(ls "$build/corpus/$t" | wc -l) inputs"
done
