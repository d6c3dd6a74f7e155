#!/usr/bin/env bash
# The sanitizer tier: the whole test suite built with ASan and UBSan (build-asan/), and the tests of
# the threading pieces built with TSan (build-tsan/). Any report fails the run.
#
#   scripts/sanitize.sh [asan|tsan]...      default: both
set -euo pipefail
cd "$(dirname "$0")/.."
tiers=("$@")
[ ${#tiers[@]} -gt 0 ] || tiers=(asan tsan)
export QT_QPA_PLATFORM=offscreen
configure() {  # dir sanitizers
  scripts/configure.sh "$1" -DDRAVOLK_SANITIZE="$2" -DDRAVOLK_BENCH=OFF
}
for tier in "${tiers[@]}"; do
  case "$tier" in
    asan)
      configure build-asan address,undefined
      cmake --build build-asan -j "$(nproc)"
      ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-asan --output-on-failure --timeout 900 -j "$(nproc)"
      ;;
    tsan)
      configure build-tsan thread
      cmake --build build-tsan -j "$(nproc)" --target app_tests features_tests
      # The logger, the UI-thread bridge, the worker pool, the scheduler and the home controller's
      # background work.
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest --test-dir build-tsan --output-on-failure --timeout 900 -j "$(nproc)" \
        -R '^(LogWriter|UiThread|ProcessLogger|WorkerPool|Scheduler|Background|Home)'
      ;;
    *) echo "sanitize: unknown tier $tier (asan, tsan)" >&2; exit 2 ;;
  esac
done
