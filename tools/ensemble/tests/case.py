"""A small case for the ensemble tests: 12 x 8 cells of 0.1 degrees from (10 E, 54 N), land in the
top row and the north-east corner, a storm moving east along 54.3 N over five hours, two stations."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(os.path.dirname(HERE), "surge-ensemble")
STANDIN = os.path.join(HERE, "standin-surge")
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.dirname(HERE))

NX, NY = 12, 8
TRACK_HEADER = "time,lon,lat,central_pressure_hpa,max_wind_ms,rmax_km,ambient_pressure_hpa"


def wet(i, j):
    return not (j == NY or (i >= 11 and j >= 6))


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def make_case(folder, ensemble="", surge=STANDIN):
    """Writes the base run (run.toml, its grid, track and stations) and ENSEMBLE.toml holding
    [ensemble] base and surge followed by `ensemble`; returns the ensemble file."""
    os.makedirs(folder, exist_ok=True)
    cells = [f"{i} {j} {10.0 + 0.1 * (i - 1):.1f} {54.0 + 0.1 * (j - 1):.1f} 6500.0 11100.0 "
             f"{20.0 if wet(i, j) else 0.0}" for j in range(1, NY + 1) for i in range(1, NX + 1)]
    write(folder, "Bathymetry.dat", "\n".join(cells) + "\n")
    points = [f"2024-10-01T{k:02d}:00:00Z,{10.0 + 0.1 * k:.1f},54.3,960,40,20,1010"
              for k in range(6)]
    write(folder, "track.csv", "\n".join([TRACK_HEADER] + points) + "\n")
    write(folder, "stations.csv", "name,i,j\nHarbour,4,5\nPier,9,3\n")
    write(folder, "run.toml", f"""[grid]
file = "Bathymetry.dat"
nx = {NX}
ny = {NY}

[time]
step_seconds = "auto"
hours = 4.0
start = "2024-10-01T00:00:00Z"

[forcing]
source = "track"
track = "track.csv"

[output]
netcdf = "surge.nc"
stations = "stations.csv"
""")
    return write(folder, "ensemble.toml", f'[ensemble]\nbase = "run.toml"\nsurge = "{surge}"\n{ensemble}')
