#!/usr/bin/python3
"""Makes the run the export and plot tests read: the bundled example, run by
the model in WORK_DIR and exported to WORK_DIR/example.nc (and WORK_DIR/surge_stations.nc).

Usage: make_example_run.py SURGE SURGE_EXPORT EXAMPLE_DIR WORK_DIR START
"""

import os
import shutil
import subprocess
import sys

SURGE, SURGE_EXPORT, EXAMPLE_DIR, WORK_DIR, START = sys.argv[1:6]
INPUTS = ("Bathymetry.dat", "pressure.dat", "Uwind.dat", "Vwind.dat")


def main():
    shutil.rmtree(WORK_DIR, ignore_errors=True)
    os.makedirs(WORK_DIR)
    for name in INPUTS:
        shutil.copy(os.path.join(EXAMPLE_DIR, name), WORK_DIR)
    run = subprocess.run([SURGE], cwd=WORK_DIR, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"surge failed ({run.returncode}): {run.stderr}")
    export = subprocess.run([SURGE_EXPORT, WORK_DIR, "-o", os.path.join(WORK_DIR, "example.nc"), "--start", START],
                            capture_output=True, text=True)
    if export.returncode != 0:
        sys.exit(f"surge-export failed ({export.returncode}): {export.stderr}")
    print(f"exported {WORK_DIR} to example.nc")


if __name__ == "__main__":
    main()
