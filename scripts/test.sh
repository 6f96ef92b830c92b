#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"
"$root/scripts/build.sh"
build=${LEXARO_BUILD_DIR:-$root/build}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# clang-tidy needs only the built tree, not the tests: it runs beside QML lint and the tests, at a
# lower priority so that the tests, which wait on real time, keep the processors first.
nice -n 10 "$root/scripts/check-tidy.sh" >"$logs/tidy" 2>&1 &
tidy=$!
status=0
# qmllint exits non-zero on any warning of a category that .qmllint.ini keeps at "warning"; the
# output is checked as well, so that a warning fails the run whatever the exit status.
if ! cmake --build "$build" --target all_qmllint >"$logs/lint" 2>&1 || grep -q '^Warning:' "$logs/lint"; then
  cat "$logs/lint"
  echo "QML lint failed" >&2
  status=1
fi
if [ "$status" -eq 0 ]; then
  (
    export QT_QPA_PLATFORM=offscreen TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8
    cd "$build"
    # A build directory without tests is a failure, not a pass.
    ctest --no-tests=error --output-on-failure --parallel "$(nproc)" --timeout 600
  ) || status=1
fi
tidy_status=0
wait "$tidy" || tidy_status=$?
cat "$logs/tidy"
[ "$tidy_status" -eq 0 ] || status=1
exit "$status"
