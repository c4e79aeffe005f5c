#!/usr/bin/env bash
# The cost of the outputs on the loop: a configured run of 500 by 500 cells
# (a sloping shelf open to the south under a steady low) with NetCDF output
# every 10 minutes, run RUNS times by each EXE in turn (alternating, so that
# the machine's load falls on all alike), for 3 hours and for 30 minutes.
# Prints per EXE the wall times, their medians and the time per step (the
# difference of the two medians over the difference of the steps: start-up
# left out), with the load average before each round.
#
#   bash bench/run_outputs.sh [-n RUNS] [-t] EXE...   (-t: the text files too)
set -euo pipefail

runs=3 text=false
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    -t) text=true; shift ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [-n RUNS] [-t] EXE..." >&2; exit 2; }

n=500 step=10 hours=3 short_minutes=30
work=$(mktemp -d "${TMPDIR:-/tmp}/surge-outputs-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 - "$work" $n <<'PY'
import math, sys
work, n = sys.argv[1], int(sys.argv[2])
grid, p, u, v = [], [], [], []
for j in range(1, n + 1):
    for i in range(1, n + 1):
        depth = -2.0 if j > n - 8 else 4.0 + 50.0 * (n - j) / n
        grid.append(f"{i} {j} {10 + 0.01 * i:.4f} {50 + 0.006 * j:.4f} 800 800 {depth:.3f}\n")
        x, y = i - n / 2, j - 0.6 * n
        r2 = x * x + y * y
        p.append(f"{101200 - 3000 * math.exp(-r2 / 8000):.2f}\n")
        u.append(f"{-0.002 * y * math.exp(-r2 / 20000):.3f}\n")
        v.append(f"{0.002 * x * math.exp(-r2 / 20000):.3f}\n")
for name, lines in (("Bathymetry.dat", grid), ("pressure.dat", p), ("Uwind.dat", u), ("Vwind.dat", v)):
    with open(f"{work}/{name}", "w") as f:
        f.writelines(lines)
PY
config() {
  cat <<TOML
[grid]
nx = $n
ny = $n
[time]
step_seconds = $step
hours = $1
[forcing]
wind = "files"
[output]
interval_minutes = 10
text = $text
netcdf = "run.nc"
TOML
}
config $hours >"$work/long.toml"
config "$(awk -v m=$short_minutes 'BEGIN { printf "%.10g", m / 60 }')" >"$work/short.toml"

steps=$((hours * 3600 / step)) short_steps=$((short_minutes * 60 / step))
declare -A long short
run() { # exe config -> wall seconds
  (cd "$work" && /usr/bin/time -f "%e" -o "$work/time.txt" "$1" "$2" </dev/null >/dev/null 2>&1)
  cat "$work/time.txt"
}
for ((r = 1; r <= runs; r++)); do
  echo "round $r: load $(cut -d' ' -f1-3 /proc/loadavg)"
  for exe in "$@"; do
    long[$exe]="${long[$exe]:-} $(run "$exe" long.toml)"
    short[$exe]="${short[$exe]:-} $(run "$exe" short.toml)"
  done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
for exe in "$@"; do
  awk -v e="$exe" -v l="${long[$exe]}" -v s="${short[$exe]}" -v ml="$(median "${long[$exe]}")" \
    -v ms="$(median "${short[$exe]}")" -v n=$n -v h=$hours -v steps=$steps -v ss=$short_steps -v text=$text 'BEGIN {
    printf "%s, %d x %d cells, NetCDF every 10 min, text %s\n", e, n, n, text
    printf "  %d h (%d steps), runs (s):%s, median %.2f\n", h, steps, l, ml
    printf "  %d steps, runs (s):%s, median %.2f\n", ss, s, ms
    printf "  %.2f ms per step\n", (ml - ms) / (steps - ss) * 1e3 }'
done
