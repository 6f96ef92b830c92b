#!/usr/bin/env bash
# Builds the host and network tests (tests/backend/*, tests/net/*) under a sanitizer preset and runs
# them: asan (addresses, undefined behaviour and, at exit, leaks), tsan (data races), or both when
# no preset is given. Exits non-zero on any report. Builds into build-<preset> (CMakePresets.json).
# LEXARO_SANITIZER_TESTS (a regular expression) keeps only the tests whose names match it;
# LEXARO_JOBS sets the build's and ctest's parallelism (the number of processors by default).
#
# Debian's gRPC, abseil and Qt are not instrumented. For tsan, scripts/sanitizers/tsan-grpc-shim.cpp
# is preloaded so that ThreadSanitizer sees the ordering gRPC's completion queues and absl::Mutex
# give; races inside those libraries are not looked for. Known exit leaks of Qt and the system's
# libraries are in scripts/sanitizers/lsan.supp, each with its reason; scripts/sanitizers/tsan.supp
# likewise for ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${LEXARO_JOBS:-$(nproc)}
sanitizers=$root/scripts/sanitizers
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(asan tsan)

run_preset() {
  local preset=$1 build=$root/build-$1
  case $preset in asan | tsan) ;; *) echo "usage: $0 [asan|tsan]" >&2; return 2 ;; esac
  # Configured every time, so that a test added since the last run is in the list below.
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  (cd "$root" && cmake --preset "$preset" "${launcher[@]}" >/dev/null)
  # Only the tests of the two folders, and what they depend on (the host executable among them).
  local tests
  # ctest knows a test's command only once it is built, so the names come from the test files.
  tests=$(cat "$build"/tests/backend/*/CTestTestfile.cmake "$build"/tests/net/CTestTestfile.cmake |
    sed -n 's/^add_test(\[=\[\([A-Za-z0-9_]*\)\]=\].*/\1/p' | grep -E "${LEXARO_SANITIZER_TESTS:-.}" || true)
  [ -n "$tests" ] || { echo "no host or network tests in $build" >&2; return 1; }
  local targets=()
  for t in $tests; do targets+=(--target "$t"); done
  cmake --build "$build" --parallel "$jobs" "${targets[@]}"

  # Reports go to files as well as failing the test, so that those of the host processes the tests
  # start are seen too.
  local logs=$build/sanitizer-reports
  rm -rf "$logs"
  mkdir -p "$logs"
  local env=(QT_QPA_PLATFORM=offscreen TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QUICK_BACKEND=software)
  if [ "$preset" = asan ]; then
    env+=("ASAN_OPTIONS=detect_leaks=1:log_path=$logs/asan"
      "LSAN_OPTIONS=suppressions=$sanitizers/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan")
  else
    # die_after_fork=0: the store and durability tests fork children that start threads on purpose.
    c++ -std=c++20 -O2 -shared -fPIC -o "$build/tsan-grpc-shim.so" "$sanitizers/tsan-grpc-shim.cpp" -ldl
    env+=("LD_PRELOAD=$build/tsan-grpc-shim.so"
      "TSAN_OPTIONS=suppressions=$sanitizers/tsan.supp:ignore_noninstrumented_modules=1:die_after_fork=0:second_deadlock_stack=1:print_suppressions=0:log_path=$logs/tsan")
  fi
  local regex status=0
  regex="^($(echo "$tests" | paste -sd'|'))\$"
  (cd "$build" && env "${env[@]}" ctest --output-on-failure --parallel "$jobs" --timeout 1800 -R "$regex") || status=1
  if [ -n "$(ls -A "$logs")" ]; then
    cat "$logs"/*
    echo "$preset: $(ls "$logs" | wc -l) sanitizer report file(s) in $logs" >&2
    status=1
  fi
  return "$status"
}

status=0
for p in "${presets[@]}"; do
  echo "== $p"
  run_preset "$p" || status=1
done
exit "$status"
