#!/usr/bin/env bash
# The exact command that made the four input files of this case. Every option
# is given, so a change of the tool's defaults does not change the case.
# Run from the top of the repository after building: bash examples/coastal-low/make-case.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
build/surge-case \
  --lon0 11.0 --lat0 54.0 --dlon 0.045 --dlat 0.027 \
  --coast-depth 3 --shelf-depth 30 --shelf-width 40 \
  --deep-depth 120 --slope-width 30 --open-depth 20 \
  --centre-lon 12.26 --centre-lat 54.89 \
  --central-pressure 965 --ambient-pressure 1012 \
  --rmax 35 --holland-b 1.4 --inflow-angle 20 \
  --output-dir examples/coastal-low
