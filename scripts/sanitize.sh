#!/usr/bin/env bash
# The sanitizer tier: the whole test suite built with ASan and UBSan (build-asan/), and every test
# program but the pages' built with TSan (build-tsan/). Any report fails the run. The contract suite
# runs in node alone, so it is left to the plain run.
#
#   scripts/sanitize.sh [asan|tsan]...      default: both
set -euo pipefail
cd "$(dirname "$0")/.."
tiers=("$@")
[ ${#tiers[@]} -gt 0 ] || tiers=(asan tsan)
export QT_QPA_PLATFORM=offscreen
configure() {  # dir sanitizers
  # -O1 and line tables only: half the compile time of the release flags, and reports still name
  # the file and line.
  scripts/configure.sh "$1" -DDRAVOLK_SANITIZE="$2" -DDRAVOLK_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1"
}
for tier in "${tiers[@]}"; do
  case "$tier" in
    asan)
      configure build-asan address,undefined
      cmake --build build-asan -j "$(nproc)"
      ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-asan --output-on-failure --timeout 900 -j "$(nproc)" -E '^devnet_contracts$'
      ;;
    tsan)
      configure build-tsan thread
      # Every test program but the pages': the vanity search, the receipt watcher, the logger, the
      # UI-thread bridge, the worker pool, the scheduler and every controller's background work,
      # on their own and against the devnet.
      cmake --build build-tsan -j "$(nproc)" --target \
        eth_tests net_tests chain_tests app_tests features_tests devnet_tests features_devnet_tests
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest --test-dir build-tsan --output-on-failure --timeout 900 -j "$(nproc)" \
        -E '^(ui_.*|peer_cli|devnet_contracts|version_window|macos_bundle_files)$'
      ;;
    *) echo "sanitize: unknown tier $tier (asan, tsan)" >&2; exit 2 ;;
  esac
done
