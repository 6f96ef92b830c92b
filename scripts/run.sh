#!/usr/bin/env bash
# Installs what is missing, builds the app and the network host (not the tests) and starts the app
# with its local game host.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" lexaro lexaro-host
# The launcher, and lexaro:// links in the outbox's mails, open this build with the same arguments.
"$root/scripts/register-links.sh" "${LEXARO_BUILD_DIR:-$root/build}/lexaro" "$@" || echo "lexaro: could not register the launcher and lexaro:// links" >&2
exec "${LEXARO_BUILD_DIR:-$root/build}/lexaro" "$@"
