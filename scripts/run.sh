#!/usr/bin/env bash
# Installs what is missing, builds and starts the Lexaro app with its local game host.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "${LEXARO_BUILD_DIR:-$root/build}/lexaro" "$@"
