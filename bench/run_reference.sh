#!/usr/bin/env bash
# The no-argument run of build/surge against the serial reference of
# bench/reference (the yardstick), side by side: each round runs the
# reference once and surge once per thread count, in turn, every run in a
# fresh copy of examples/coastal-low. Prints every wall time, the medians,
# surge's median over the reference's, the load average before and after,
# and checks that every run's files and console are the reference's bytes.
#
#   bash bench/run_reference.sh [-n RUNS] [-t "THREADS..."] [SURGE [REFERENCE...]]
#
# Defaults: 5 rounds, threads "1 default" (SURGE_THREADS=1 and the program's
# own choice), build/surge, build/bench/reference/surge_reference. Further
# references (for example surge_reference_unchecked, without the index
# checks) run in the same rounds; the ratios are taken against the first.
# Pin the whole script to the processors to measure on with taskset.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
threads=(1 default)
while [ $# -gt 0 ]; do
  case $1 in
    -n) runs=$2 && shift 2 ;;
    -t) read -r -a threads <<<"$2" && shift 2 ;;
    *) break ;;
  esac
done
surge=$(realpath "${1:-$root/build/surge}")
[ $# -gt 0 ] && shift
refs=("$@")
[ ${#refs[@]} -gt 0 ] || refs=("$root/build/bench/reference/surge_reference")
for e in "$surge" "${refs[@]}"; do
  if [ ! -x "$e" ]; then
    echo "run_reference.sh: $e is not an executable (the reference builds where CMake finds gfortran)" >&2
    exit 1
  fi
done

# Runs: the references first (run 0 is the bytes every other run must give).
exes=() counts=() labels=()
for r in "${refs[@]}"; do
  exes+=("$(realpath "$r")") counts+=(inherit) labels+=("$(basename "$r")")
done
for t in "${threads[@]}"; do
  exes+=("$surge") counts+=("$t") labels+=("surge, SURGE_THREADS=$t")
done

work=$(mktemp -d "${TMPDIR:-/tmp}/surge-ref-XXXXXX")
trap 'rm -rf "$work"' EXIT

run_once() {  # exe dir threads -> seconds
  rm -rf "$2" && mkdir -p "$2"
  cp "$root"/examples/coastal-low/{Bathymetry,pressure,Uwind,Vwind}.dat "$2/"
  local env=()
  case $3 in
    inherit) ;;
    default) env=(env -u SURGE_THREADS) ;;
    *) env=(env "SURGE_THREADS=$3") ;;
  esac
  (cd "$2" && /usr/bin/time -f "%e" -o "$2.time" "${env[@]}" "$1" </dev/null >"$2/console.txt")
  cat "$2.time"
}

echo "processors: $(taskset -pc $$ | sed 's/.*: //'); before: $(uptime | sed 's/.*load/load/')"
declare -A times
for ((r = 1; r <= runs; r++)); do
  for k in "${!exes[@]}"; do
    t=$(run_once "${exes[$k]}" "$work/run$k" "${counts[$k]}")
    times[$k]="${times[$k]:-} $t"
    if [ "$k" -gt 0 ] && ! diff -rq "$work/run0" "$work/run$k" >/dev/null; then
      echo "outputs of ${labels[$k]} differ from those of ${labels[0]}:" >&2
      diff -rq "$work/run0" "$work/run$k" >&2 || true
      exit 1
    fi
  done
done
echo "after: $(uptime | sed 's/.*load/load/'); all outputs identical (32 files and the console)"

median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
ref_median=$(median "${times[0]}")
for k in "${!exes[@]}"; do
  m=$(median "${times[$k]}")
  awk -v e="${labels[$k]}" -v ts="${times[$k]}" -v m="$m" -v r="$ref_median" 'BEGIN {
    printf "%s\n  runs (s):%s\n  median %.2f s, %.3f of the reference\n", e, ts, m, m / r }'
done
