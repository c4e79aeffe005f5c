#!/usr/bin/env bash
# Members per minute of surge-ensemble on a local cluster of 1, 2, 4 and 8 workers: the same
# MEMBERS members of examples/ensemble (timing perturbations) for every worker count, the wall
# time of the whole command (cluster start, runs, reduction; no figures), best of REPEAT.
#
#   bash tools/ensemble/bench/scaling.sh [-n MEMBERS] [-r REPEAT] [-w "1 2 4 8"] [SURGE]
#
# SURGE (default build/surge) runs each member's configured run. With --fixed, each member instead
# runs SURGE with no arguments on examples/coastal-low (the fixed 25-hour run) and then the tests'
# stand-in writes the member's NetCDF: the model's own cost per member, for builds without
# configured runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
members=32 repeat=1 workers="1 2 4 8" fixed=0
while [ $# -gt 0 ]; do
  case "$1" in
    -n) members=$2; shift 2 ;;
    -r) repeat=$2; shift 2 ;;
    -w) workers=$2; shift 2 ;;
    --fixed) fixed=1; shift ;;
    *) break ;;
  esac
done
surge=$(realpath "${1:-$root/build/surge}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

{
  echo "name,timing_hours"
  for ((k = 0; k < members; k++)); do echo "m$k,$(awk -v k="$k" -v n="$members" 'BEGIN { printf "%.3f", -2 + 4 * k / n }')"; done
} >"$tmp/members.csv"
model=$surge
if [ "$fixed" = 1 ]; then
  model=$tmp/fixed-surge
  cat >"$model" <<SH
#!/bin/sh
set -e
cp "$root"/examples/coastal-low/*.dat .
"$surge" </dev/null >fixed.log
exec "$root/tools/ensemble/tests/standin-surge" "\$@"
SH
  chmod +x "$model"
fi
cat >"$tmp/ensemble.toml" <<TOML
[ensemble]
base = "$root/examples/ensemble/run.toml"
surge = "$model"
members = "members.csv"
TOML

echo "$members members, $(nproc) cores, model: $surge$([ "$fixed" = 1 ] && echo ' (fixed 25-hour run)')"
printf "%8s %12s %16s\n" workers "wall (s)" "members/minute"
for w in $workers; do
  best=
  for ((r = 0; r < repeat; r++)); do
    rm -rf "$tmp/out"
    start=$(date +%s.%N)
    "$root/tools/ensemble/surge-ensemble" "$tmp/ensemble.toml" --output "$tmp/out" --workers "$w" --no-figures 2>/dev/null
    t=$(echo "$(date +%s.%N) - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf "%8d %12.1f %16.1f\n" "$w" "$best" "$(echo "$members * 60 / $best" | bc -l)"
done
