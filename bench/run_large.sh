#!/usr/bin/env bash
# A configured run on a grid of 300 by 200 cells as a process: writes a
# basin (1 km cells, depths from 5 to 60 m, land along the north, open to
# the south, a low and its winds driving the stress) into a scratch
# directory, runs it RUNS times with EXE and prints every wall time, the
# median, the time per step and the cell updates per second.
#
#   bash bench/run_large.sh [-n RUNS] [EXE]     (default: 3 runs of build/surge)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=3
if [ "${1:-}" = -n ]; then
  runs=$2
  shift 2
fi
exe=$(realpath "${1:-$root/build/surge}")

nx=300 ny=200 step=10 hours=10
work=$(mktemp -d "${TMPDIR:-/tmp}/surge-large-XXXXXX")
trap 'rm -rf "$work"' EXIT
awk -v nx=$nx -v ny=$ny -v dir="$work" 'BEGIN {
  for (j = 1; j <= ny; j++) for (i = 1; i <= nx; i++) {
    h = 5 + 55 * (ny - j) / ny + 4 * sin(0.05 * i)
    if (j > ny - 12 && (i < 120 || i > 160)) h = -3
    x = i - 140; y = j - 90; r = sqrt(x * x + y * y) + 1e-9
    w = 30 * (r / 25) * exp(1 - r / 25)
    printf "%d %d %.4f %.4f 1000 1000 %.3f\n", i, j, 3 + 0.014 * (i - 1), 50 + 0.009 * (j - 1), h > dir "/Bathymetry.dat"
    printf "%.2f\n", 101200 - 4000 * exp(-r * r / 900) > dir "/pressure.dat"
    printf "%.3f\n", -w * y / r > dir "/Uwind.dat"
    printf "%.3f\n", w * x / r > dir "/Vwind.dat"
  } }'
cat >"$work/run.toml" <<TOML
[grid]
nx = $nx
ny = $ny
[time]
step_seconds = $step
hours = $hours
ramp_hours = 2
[forcing]
wind = "files"
[output]
interval_minutes = 60
TOML

steps=$((hours * 3600 / step))
cells=$(((nx - 3) * (ny - 3)))  # the sweep range of the sea level and the viscosity
times=""
for ((r = 1; r <= runs; r++)); do
  (cd "$work" && /usr/bin/time -f "%e %M" -o "$work/time.txt" "$exe" run.toml </dev/null >/dev/null)
  read -r t m <"$work/time.txt"
  times="$times $t"
done
median=$(tr ' ' '\n' <<<"$times" | grep . | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}')
awk -v e="$exe" -v ts="$times" -v m="$median" -v s=$steps -v c=$cells -v r="$m" 'BEGIN {
  printf "%s, %d x %d cells, %d steps\n  runs (s):%s\n  median %.2f s, %.1f us per step, %.1f M cell updates/s, peak RSS %.1f MB\n",
    e, 300, 200, s, ts, m, m / s * 1e6, s * c / m / 1e6, r / 1024 }'
