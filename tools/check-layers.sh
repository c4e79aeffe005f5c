#!/usr/bin/env bash
# Usage: tools/check-layers.sh
# Checks the quoted includes of every tracked C++ source against the layers:
#   core  <-  loader  <-  input, forcing, dynamics, output  <-  app, tools
# A folder may include its own files and those of the folders it builds on;
# tests/ and bench/ (and a tool's tests/) may include anything. Fails naming
# each include that points the wrong way or that it cannot place.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [core]="core"
  [loader]="core loader"
  [input]="core loader input"
  [forcing]="core loader forcing"
  [dynamics]="core loader dynamics"
  [output]="core loader output"
  [app]="core loader input forcing dynamics output app"
  [tools]="core loader input forcing dynamics output tools"
)

# The layer of a path inside the repository: its first folder, or tests for
# anything inside a tests/ folder.
layer_of() {
  case "/$1" in
    */tests/* | /bench/*) echo tests ;;
    *) echo "${1%%/*}" ;;
  esac
}

status=0
while IFS= read -r -d '' file; do
  from=$(layer_of "$file")
  [ "$from" = tests ] && continue
  [ -n "${allowed[$from]+set}" ] || continue
  while IFS=: read -r line target; do
    # An include names a file from the root, or beside the including file.
    if [ -e "$target" ]; then
      path=$target
    elif [ -e "$(dirname "$file")/$target" ]; then
      path=$(realpath --relative-to=. "$(dirname "$file")/$target")
    else
      echo "$file:$line: cannot place #include \"$target\"" >&2
      status=1
      continue
    fi
    to=$(layer_of "$path")
    if [[ " ${allowed[$from]} " != *" $to "* ]]; then
      echo "$file:$line: $from/ may not include \"$target\" ($to/)" >&2
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(git ls-files -z -- '*.cpp' '*.hpp' '*.ipp' '*.h')

[ "$status" -eq 0 ] && echo "every include follows the layers"
exit "$status"
