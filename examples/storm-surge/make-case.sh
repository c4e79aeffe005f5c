#!/usr/bin/env bash
# The exact commands that made this case: the four input files and run.toml
# by surge-case (every option given, so a change of the tool's defaults does
# not change the case), then the outputs of the run appended to run.toml.
# Run from the top of the repository after building: bash examples/storm-surge/make-case.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
build/surge-case \
  --lon0 11.0 --lat0 54.0 --dlon 0.045 --dlat 0.027 \
  --coast-depth 3 --shelf-depth 20 --shelf-width 50 \
  --deep-depth 60 --slope-width 30 --open-depth 15 \
  --centre-lon 11.75 --centre-lat 54.95 \
  --central-pressure 975 --ambient-pressure 1012 \
  --rmax 40 --holland-b 1.4 --inflow-angle 20 \
  --ramp-hours 6 --start 2024-10-09T12:00:00Z \
  --output-dir examples/storm-surge
cat >>examples/storm-surge/run.toml <<'TOML'

[output]
interval_minutes = 30
stations = "stations.csv"
netcdf = "storm.nc"
TOML
