#!/usr/bin/env bash
# Checks that the C++ sources keep the layers: a folder includes only folders below it, so that
# app/ stays the composition root, the shared model stays below the live game and the screens, and
# no screen reaches the game host. Every quoted include names its folder ("live/LexaroVM.h"), so
# that the per-folder include paths of the QML module cannot hide a dependency. Changes nothing;
# lists each include that breaks a rule and exits non-zero when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# folder: the folders (or single headers) it may include besides itself; system headers in <> are
# not checked. A file belongs to the deepest folder listed here that holds it, and an entry names that
# folder alone, not the folders inside it. Only the composition root and the platform's adapters see
# the game host; inside the host, each part sees only the parts below it, and backend/ itself (the
# host and its data directory) sees them all. The table itself may hold no cycle.
host="backend/base backend/store backend/calls backend/accounts backend/game backend/results backend/functions backend"
declare -A allowed=(
  [docmodel]=""
  [backend/base]="docmodel"
  [backend/store]="docmodel backend/base"
  [backend/calls]="docmodel"
  [backend/accounts]="docmodel backend/base backend/store backend/calls"
  [backend/game]="docmodel backend/base backend/store backend/calls"
  [backend/results]="docmodel backend/base backend/store backend/game"
  [backend/functions]="docmodel backend/base backend/store backend/calls backend/accounts backend/game backend/results"
  [backend]="docmodel backend/base backend/store backend/calls backend/accounts backend/game backend/results backend/functions"
  [net/proto]=""
  [net]="docmodel $host net/proto"
  [platform]="docmodel backend/accounts/Accounts.h"
  [platform/local]="docmodel platform $host"
  [platform/net]="docmodel platform net net/proto backend/base/Worker.h backend/accounts/Accounts.h"
  [platform/wiring]="docmodel platform platform/local platform/net backend/Host.h"
  [platform/ui]="docmodel platform"
  [model]="docmodel platform"
  [live]="docmodel platform model"
  [game]="docmodel platform model live"
  [postgame]="docmodel platform model"
  [stats]="docmodel platform platform/ui model"
  [account]="docmodel platform model"
  [app]="docmodel platform platform/local platform/net platform/wiring platform/ui model live game postgame stats account $host"
)

# The deepest folder of the table that holds `dir`.
owner() {
  local d=$1
  while [ -n "$d" ]; do
    [ -n "${allowed[$d]+set}" ] && { echo "$d"; return; }
    [[ "$d" == */* ]] || break
    d=${d%/*}
  done
}

failed=0

# A cycle in the table: each folder is followed through the folders it may include; one met again
# on the way is a cycle.
declare -A state=()
visit() {
  local folder=$1 path=$2 a next
  state[$folder]=open
  for a in ${allowed[$folder]}; do
    next=$a
    [ -n "${allowed[$a]+set}" ] || next=$(owner "${a%/*}")
    if [ "${state[$next]:-}" = open ]; then
      local around=" -> $path -> $next"
      echo "scripts/check-layers.sh: the layers hold a cycle: $next -> ${around#* -> "$next" -> }"
      failed=1
    elif [ -z "${state[$next]:-}" ]; then
      visit "$next" "$path -> $next"
    fi
  done
  state[$folder]=done
}
for folder in "${!allowed[@]}"; do
  [ -n "${state[$folder]:-}" ] || visit "$folder" "$folder"
done

while IFS= read -r -d '' file; do
  folder=$(owner "$(dirname "$file")")
  while IFS=: read -r line include; do
    target=${include#*\"}
    target=${target%%\"*}
    if [[ "$target" != */* ]]; then
      echo "$file:$line: \"$target\" does not name its folder"
      failed=1
      continue
    fi
    other=$(owner "${target%/*}")
    [ "$other" = "$folder" ] && continue
    ok=0
    for a in ${allowed[$folder]}; do
      if [ "$target" = "$a" ] || [ "$other" = "$a" ]; then
        ok=1
      fi
    done
    if [ "$ok" = 0 ]; then
      echo "$file:$line: $folder/ may not include $target"
      failed=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find docmodel backend net platform model live game postgame stats account app \
           \( -name '*.cpp' -o -name '*.h' \) -print0)
exit "$failed"
