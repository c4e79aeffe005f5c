#!/usr/bin/env bash
# The whole 90000-step run of the bundled example as a process: runs each
# given executable in a scratch copy of examples/coastal-low, alternating
# between them, and prints every wall time, the median per executable, the
# time per step, the cell updates per second and the peak resident memory.
#
#   bash bench/run_example.sh [-n RUNS] [EXE[@CONFIG]...]     (default: 5 runs of build/surge)
#
# EXE@CONFIG runs EXE with the configuration file CONFIG (copied into every
# run's directory, so that all directories hold the same files), for example
# build/surge@examples/coastal-low/defaults.toml beside build/surge.
# Each run's outputs are compared with the first executable's, so a faster
# build that changes a byte is reported at once.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
if [ "${1:-}" = -n ]; then
  runs=$2
  shift 2
fi
[ $# -gt 0 ] || set -- "$root/build/surge"
exes=()
configs=()
for e in "$@"; do
  config=""
  if [[ "$e" == *@* ]]; then
    config=$(realpath "${e#*@}")
    e=${e%@*}
  fi
  exes+=("$(realpath "$e")")
  configs+=("$config")
done

work=$(mktemp -d "${TMPDIR:-/tmp}/surge-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
steps=90000
cells=$((59 * 43))  # the sweep range of the sea level and the viscosity

run_once() {  # exe dir [config] -> "seconds max_rss_kb"
  rm -rf "$2" && mkdir -p "$2"
  cp "$root"/examples/coastal-low/{Bathymetry,pressure,Uwind,Vwind}.dat "$2/"
  for c in "${configs[@]}"; do [ -z "$c" ] || cp "$c" "$2/"; done
  local args=()
  [ -z "${3:-}" ] || args=("$(basename "$3")")
  (cd "$2" && /usr/bin/time -f "%e %M" -o "$2.time" "$1" "${args[@]}" </dev/null >"$2/console.txt")
  cat "$2.time"
}

declare -A times rss
for ((r = 1; r <= runs; r++)); do
  for k in "${!exes[@]}"; do
    read -r t m < <(run_once "${exes[$k]}" "$work/run$k" "${configs[$k]}")
    times[$k]="${times[$k]:-} $t"
    rss[$k]=$m
    if [ "$k" -gt 0 ] && ! diff -rq "$work/run0" "$work/run$k" >/dev/null; then
      echo "outputs of ${exes[$k]} differ from those of ${exes[0]}" >&2
      exit 1
    fi
  done
done

for k in "${!exes[@]}"; do
  median=$(tr ' ' '\n' <<<"${times[$k]}" | grep . | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}')
  label=${exes[$k]}
  [ -z "${configs[$k]}" ] || label="$label $(basename "${configs[$k]}")"
  awk -v e="$label" -v ts="${times[$k]}" -v m="$median" -v s=$steps -v c=$cells -v r="${rss[$k]}" 'BEGIN {
    printf "%s\n  runs (s):%s\n  median %.2f s, %.1f us per step, %.1f M cell updates/s, peak RSS %.1f MB\n",
      e, ts, m, m / s * 1e6, s * c / m / 1e6, r / 1024 }'
done
