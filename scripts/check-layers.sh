#!/usr/bin/env bash
# Checks that the C++ sources keep the layers: a folder includes only folders below it, so that
# app/ stays the composition root, the shared model stays below the live game and the screens, and
# no screen reaches the game host. Every quoted include names its folder ("live/LexaroVM.h"), so
# that the per-folder include paths of the QML module cannot hide a dependency. Changes nothing;
# lists each include that breaks a rule and exits non-zero when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# folder: the folders it may include besides itself (system headers in <> are not checked). Only
# the composition root and the platform's adapters see the game host.
declare -A allowed=(
  [docmodel]=""
  [backend]="docmodel"
  [net]="docmodel backend net/proto"
  [platform]="docmodel backend net"
  [model]="docmodel platform"
  [live]="docmodel platform model"
  [game]="docmodel platform model live"
  [postgame]="docmodel platform model"
  [stats]="docmodel platform model"
  [account]="docmodel platform model"
  [app]="docmodel platform model live game postgame stats account backend"
)
failed=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r -d '' file; do
    while IFS=: read -r line include; do
      target=${include#*\"}
      target=${target%%\"*}
      if [[ "$target" != */* ]]; then
        echo "$file:$line: \"$target\" does not name its folder"
        failed=1
        continue
      fi
      dir=${target%/*}
      top=${target%%/*}
      [ "$top" = "${folder%%/*}" ] && continue
      ok=0
      for a in ${allowed[$folder]}; do
        if [ "$dir" = "$a" ] || [ "$top" = "$a" ]; then
          ok=1
        fi
      done
      if [ "$ok" = 0 ]; then
        echo "$file:$line: $folder/ may not include $target"
        failed=1
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done < <(find "$folder" -name '*.cpp' -print0 -o -name '*.h' -print0)
done
exit "$failed"
