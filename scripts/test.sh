#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"
"$root/scripts/build.sh"
build=${LEXARO_BUILD_DIR:-$root/build}
"$root/scripts/check-tidy.sh"
# qmllint exits non-zero on any warning of a category that .qmllint.ini keeps at "warning"; the
# output is checked as well, so that a warning fails the run whatever the exit status.
lint_log=$(mktemp)
trap 'rm -f "$lint_log"' EXIT
if ! cmake --build "$build" --target all_qmllint >"$lint_log" 2>&1 || grep -q '^Warning:' "$lint_log"; then
  cat "$lint_log"
  echo "QML lint failed" >&2
  exit 1
fi
export QT_QPA_PLATFORM=offscreen TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
