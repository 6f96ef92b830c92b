#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) on every project .cpp of the build's compile_commands.json,
# one process per core, and exits non-zero on any finding in a project source or header. Generated
# files (moc, protobuf, anything under the build directory) are not checked. Changes nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LEXARO_BUILD_DIR:-$root/build}
tidy=${CLANG_TIDY:-clang-tidy-14}

[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: build first" >&2; exit 1; }
# The largest files go first, so that no long run starts last and keeps the others waiting.
files=()
while IFS= read -r f; do
  case $f in
    "$build"/* | */*_autogen/* | *.pb.cc) continue ;;
  esac
  files+=("$f")
done < <(python3 -c 'import json, os, sys
files = {e["file"] for e in json.load(open(sys.argv[1]))}
files = [f for f in files if f.endswith(".cpp") and f.startswith(sys.argv[2] + "/")]
for f in sorted(files, key=lambda f: (-os.path.getsize(f), f)):
    print(f)' "$build/compile_commands.json" "$root")
[ ${#files[@]} -gt 0 ] || { echo "no project sources in $build/compile_commands.json" >&2; exit 1; }

# Headers count too when they are the project's own, never those generated into the build directory.
dirs=$(cd "$root" && find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -path "./$(basename "$build")" \
  -printf '%f\n' | paste -sd'|')
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export tidy build out
export filter="^$root/($dirs)/"
printf '%s\n' "${files[@]}" | nl -w1 -s' ' | xargs -P "$(nproc)" -L1 sh -c '
  "$tidy" -p "$build" --quiet --header-filter="$filter" "$1" >"$out/$0.log" 2>&1
  echo $? >"$out/$0.rc"'

# A header's finding is reported by every file that includes it: each is shown and counted once.
declare -A seen=()
findings=0 broken=0
for ((i = 1; i <= ${#files[@]}; i++)); do
  log="$out/$i.log"
  shown=0
  while IFS= read -r line; do
    if [[ $line =~ ^(/[^:]+):[0-9]+:[0-9]+:\ (warning|error): ]]; then
      if [ -n "${seen[$line]:-}" ]; then
        shown=0
        continue
      fi
      seen[$line]=1
      findings=$((findings + 1)) shown=1
    elif [[ $line =~ ^[0-9]+\ (warning|error)s?\ .*generated\.$ ]]; then
      continue
    fi
    [ "$shown" -eq 1 ] && echo "$line"
  done <"$log"
  # A run that failed without any diagnostic (a crash, a missing file) must not pass unseen.
  if [ "$(cat "$out/$i.rc")" -ne 0 ] && ! grep -qE '^/[^:]+:[0-9]+:[0-9]+: (warning|error):' "$log"; then
    cat "$log"
    broken=$((broken + 1))
  fi
done
if [ "$findings" -gt 0 ] || [ "$broken" -gt 0 ]; then
  echo "clang-tidy: $findings finding(s), $broken failed run(s) in ${#files[@]} files" >&2
  exit 1
fi
echo "clang-tidy: ${#files[@]} files clean"
