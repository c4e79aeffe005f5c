#!/usr/bin/env bash
# A configured run on a generated N by N basin as a process: 1 km cells,
# depths from 10 to 40 m, land along the north, open to the south, a low and
# its winds driving the stress, no text output (NETCDF=1: a NetCDF output at
# the end). Runs STEPS steps of 10 s and a quarter hour (90 steps) with
# SURGE_THREADS=THREADS, and prints the wall time of each, the cell updates
# per second of the steps between them and the peak resident memory of the
# longer run, with the fields' own size beside it.
#
#   bash bench/run_big.sh [N [STEPS [THREADS [EXE]]]]   (default: 2000 360 1 build/surge)
#
# STEPS is a multiple of 90 above 90. The basin is written into a scratch
# directory under TMPDIR and removed at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-2000}
steps=${2:-360}
threads=${3:-1}
exe=$(realpath "${4:-$root/build/surge}")
if ((steps % 90 != 0 || steps <= 90)); then
  echo "run_big.sh: STEPS must be a multiple of 90 above 90" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/surge-big-XXXXXX")
trap 'rm -rf "$work"' EXIT
awk -v n=$n -v dir="$work" 'BEGIN {
  for (j = 1; j <= n; j++) for (i = 1; i <= n; i++) {
    h = 10 + 30 * (n - j) / n + 2 * sin(0.05 * i)
    if (j > n - 3) h = -3
    x = i - n / 2; y = j - n / 2; r = sqrt(x * x + y * y) + 1e-9
    w = 30 * (r / (n / 8)) * exp(1 - r / (n / 8))
    printf "%d %d %.4f %.4f 1000 1000 %.3f\n", i, j, 3 + 0.014 * (i - 1), 50 + 0.009 * (j - 1), h > dir "/Bathymetry.dat"
    printf "%.2f\n", 101200 - 4000 * exp(-r * r / (n * n / 16)) > dir "/pressure.dat"
    printf "%.3f\n", -w * y / r > dir "/Uwind.dat"
    printf "%.3f\n", w * x / r > dir "/Vwind.dat"
  } }'

run() {  # run STEPS: wall seconds and peak RSS (KiB) into $work/time.txt
  local hours
  hours=$(awk -v s="$1" 'BEGIN { printf "%.2f", s * 10 / 3600 }')
  cat >"$work/run.toml" <<TOML
[grid]
nx = $n
ny = $n
[time]
step_seconds = 10
hours = $hours
[forcing]
wind = "files"
[output]
interval_minutes = $(($1 * 10 / 60))
text = false
netcdf = "$([ "${NETCDF:-0}" = 1 ] && echo big.nc)"
TOML
  (cd "$work" && SURGE_THREADS=$threads /usr/bin/time -f "%e %M" -o "$work/time.txt" "$exe" run.toml \
    </dev/null >/dev/null)
}

run 90
read -r t0 m0 <"$work/time.txt"
run "$steps"
read -r t1 m1 <"$work/time.txt"
awk -v e="$exe" -v n=$n -v s=$steps -v th=$threads -v t0=$t0 -v t1=$t1 -v m=$m1 -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
  cells = (n - 3) * (n - 3)  # the sweep range of the sea level and the viscosity
  fields = 28 * n * n * 8 / 2^20
  printf "%s, %d x %d cells, %d threads, load %s\n", e, n, n, th, load
  printf "  90 steps %.2f s, %d steps %.2f s: %.1f M cell updates/s\n", t0, s, t1, (s - 90) * cells / (t1 - t0) / 1e6
  printf "  peak RSS %.1f MiB, %.2f of the fields (28 of %d x %d doubles, %.1f MiB)\n", m / 1024, m / 1024 / fields, n, n, fields
}'
