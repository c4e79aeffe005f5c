#!/usr/bin/python3
"""Makes the run the export and plot tests read: the bundled example, run by
the model in WORK_DIR and exported to WORK_DIR/example.nc.

Usage: make_example_run.py SURGE SURGE_EXPORT EXAMPLE_DIR WORK_DIR START
"""

import os
import shutil
import subprocess
import sys

SURGE, SURGE_EXPORT, EXAMPLE_DIR, WORK_DIR, START = sys.argv[1:6]
INPUTS = ("Bathymetry.dat", "pressure.dat", "Uwind.dat", "Vwind.dat")
NX, NY = 62, 46


def hand_made_run():
    """Until the example is bundled: a run directory in the model's layouts."""
    def val(i, j, h, w):
        return 0.0001 * ((i * 7 + j * 3 + h * 11 + w * 5) % 2001 - 1000)
    for h in range(1, 4):
        with open(os.path.join(WORK_DIR, f"Horizontal_fields_{h:02d}.dat"), "w", newline="") as f:
            for j in range(1, NY + 1):
                for i in range(1, NX + 1):
                    f.write("%5d%5d%9.4f%9.4f%9.4f%9.4f%9.4f\r\n" % (i, j, 20 + 0.05 * i, 55 + 0.03 * j,
                            val(i, j, h, 0), val(i, j, h, 1), val(i, j, h, 2)))
    e, c = "Dornavicksby\r\n", "Dornavicksby_U Dornavicksby_V\r\n"
    for h in range(1, 4):
        e += "%10.5f\r\n" % val(26, 42, h, 2)
        c += "%10.5f %10.5f\r\n" % (val(26, 42, h, 0), val(26, 42, h, 1))
    with open(os.path.join(WORK_DIR, "Stations_Elevations.dat"), "w", newline="") as f:
        f.write(e)
    with open(os.path.join(WORK_DIR, "Stations_Currents.dat"), "w", newline="") as f:
        f.write(c)


def main():
    shutil.rmtree(WORK_DIR, ignore_errors=True)
    os.makedirs(WORK_DIR)
    if all(os.path.exists(os.path.join(EXAMPLE_DIR, n)) for n in INPUTS):
        for name in INPUTS:
            shutil.copy(os.path.join(EXAMPLE_DIR, name), WORK_DIR)
        run = subprocess.run([SURGE], cwd=WORK_DIR, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"surge failed ({run.returncode}): {run.stderr}")
    else:
        hand_made_run()
    export = subprocess.run([SURGE_EXPORT, WORK_DIR, "-o", os.path.join(WORK_DIR, "example.nc"), "--start", START],
                            capture_output=True, text=True)
    if export.returncode != 0:
        sys.exit(f"surge-export failed ({export.returncode}): {export.stderr}")
    print(f"exported {WORK_DIR} to example.nc")


if __name__ == "__main__":
    main()
