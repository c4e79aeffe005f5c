#!/usr/bin/python3
"""surge-tide: its constituent table and nodal formulas against the model's (SURGE_TIDE_CONSTITUENTS,
from CMake), the analysis of synthetic series of known constants, predictions against series known in
closed form, refused input, and the station file of a run of the model (SURGE_EXE)."""

import csv
import datetime as dt
import importlib.machinery
import importlib.util
import math
import os
import shutil
import subprocess
import sys
import unittest

import netCDF4
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "compare", "tests"))
import test_compare  # noqa: E402  the model's station-file layout and the temporary folder of a case
from test_compare import START as STATIONS_START, write_stations  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TIDE = os.path.join(os.path.dirname(HERE), "surge-tide")
SURGE = os.environ.get("SURGE_EXE", "surge")
MODEL_TABLE = os.environ.get("SURGE_TIDE_CONSTITUENTS", "surge-tide-constituents")
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
EPOCH = dt.datetime(1970, 1, 1, tzinfo=dt.timezone.utc)

loader = importlib.machinery.SourceFileLoader("surge_tide", TIDE)
tool = importlib.util.module_from_spec(importlib.util.spec_from_loader("surge_tide", loader))
loader.exec_module(tool)

KNOWN = {"M2": (1.0, 120.0), "S2": (0.3, 160.0), "K1": (0.15, 200.0), "O1": (0.1, 340.0), "N2": (0.2, 95.0),
         "M4": (0.05, 30.0)}


def unix(*fields):
    return (dt.datetime(*fields, tzinfo=dt.timezone.utc) - EPOCH).total_seconds()


def iso(t):
    return (EPOCH + dt.timedelta(seconds=t)).strftime("%Y-%m-%dT%H:%M:%SZ")


def angle_gap(a, b):
    return abs((a - b + 180.0) % 360.0 - 180.0)


def surge_tide(*args):
    return subprocess.run([TIDE, *args], capture_output=True, text=True, timeout=120)


def write_table(path, rows, header="constituent,amplitude_m,phase_deg"):
    with open(path, "w") as f:
        f.write(header + "\n" + "".join(",".join(str(x) for x in r) + "\n" for r in rows))
    return path


def read_table(path):
    with open(path) as f:
        return list(csv.DictReader(f))


def write_series(path, times, values, header="time,value"):
    with open(path, "w") as f:
        f.write(header + "\n" + "".join(f"{iso(t)},{v!r}\n" for t, v in zip(times, values)))
    return path


def read_series(path):
    with open(path) as f:
        rows = list(csv.DictReader(f))
    return [r["time"] for r in rows], np.array([float(r["value"]) for r in rows])


def synthetic(times, constants):
    return tool.tide([(tool.BY_NAME[n], a, g) for n, (a, g) in constants.items()], times)


CHANNEL_RUN = """[grid]
nx = 62
ny = 8
[time]
step_seconds = 30
hours = 75
start = "2021-03-14T06:00:00Z"
[physics]
bottom_friction = "none"
coriolis = false
viscosity = false
[output]
interval_minutes = 10
text = false
netcdf = "channel.nc"
stations = "stations.csv"
[tide]
boundary = "tide.csv"
"""


def write_channel(case, open_east, files):
    """A channel along x of 20 m and 2 km cells in the grid of CHANNEL_RUN, open to the west (and with
    open_east to the east), calm air, and the given files beside it."""
    nx, ny = 62, 8
    grid, calm = [], []
    for j in range(1, ny + 1):
        for i in range(1, nx + 1):
            land = j == 1 or j >= ny - 1 or i == nx or (i == nx - 1 and not open_east)
            grid.append(f"{i} {j} {10.0 + 0.018 * (i - 1):.4f} {54.0 + 0.018 * (j - 1):.4f} 2000.0 2000.0 "
                        f"{-5.0 if land else 20.0}\n")
            calm.append("0.0\n")
    files = {"Bathymetry.dat": "".join(grid), "pressure.dat": "101200.0\n" * len(calm),
             "Uwind.dat": "".join(calm), "Vwind.dat": "".join(calm), **files}
    os.makedirs(case)
    for name, text in files.items():
        with open(os.path.join(case, name), "w") as f:
            f.write(text)


class Case(test_compare.Case):
    def analyse(self, *args):
        r = surge_tide("analyse", *args, "--output", self.path("out"))
        self.assertEqual(r.returncode, 0, r.stderr)
        return r, {row["constituent"]: row for row in read_table(self.path("out/constituents.csv"))}


class ModelTable(Case):
    def test_table_speeds_and_nodal_corrections_are_the_models(self):
        moments = [unix(1995, 6, 1), unix(2006, 6, 1, 6), unix(2021, 1, 1), unix(2024, 10, 9, 12, 34, 56),
                   unix(2031, 12, 31, 23)]
        out = subprocess.run([MODEL_TABLE, *[f"{t:.0f}" for t in moments]], capture_output=True, text=True,
                             check=True).stdout
        rows = list(csv.DictReader(out.splitlines()))
        self.assertEqual(len(rows), len(moments) * len(tool.CONSTITUENTS))
        for k, row in enumerate(rows):
            c = tool.CONSTITUENTS[k % len(tool.CONSTITUENTS)]
            with self.subTest(constituent=c[0], time=row["time"]):
                self.assertEqual((row["constituent"], tuple(int(d) for d in row["doodson"].split()),
                                  int(row["phase_deg"]), row["nodal"], int(row["power"])), c)
                self.assertAlmostEqual(float(row["speed_deg_per_hour"]), tool.speed(c), delta=1e-9)
                f, u, v = tool.nodal(c, np.array([float(row["time"])]))
                self.assertAlmostEqual(float(row["f"]), f[0], delta=1e-9)
                self.assertLess(angle_gap(float(row["u_deg"]), u[0]), 1e-7)
                self.assertLess(angle_gap(float(row["v0_deg"]), v[0]), 1e-7)


class Analysis(Case):
    def test_recovers_known_constants_from_a_month_of_hourly_values(self):
        start = unix(2024, 3, 1)
        times = start + 3600.0 * np.arange(720)
        tide = synthetic(times, KNOWN) + 0.5
        noise = 0.01 * np.random.default_rng(23).standard_normal(times.size)
        for sigma, level, tol_h, tol_g in ((0.0, tide, 1e-6, 1e-4), (0.01, tide + noise, 0.002, 1.0)):
            with self.subTest(noise=sigma):
                r, got = self.analyse(write_series(self.path("series.csv"), times, level), "--side", "west")
                self.assertEqual(set(got), {"M2", "S2", "N2", "K1", "O1", "Q1", "M4", "MS4", "MN4", "M6", "2N2", "J1",
                                            "OO1", "MF", "MM"})  # one month: K1/P1, S2/K2, N2/NU2 ... not apart
                self.assertTrue(all(row["side"] == "west" for row in got.values()))
                for name, row in got.items():
                    amp, phase = KNOWN.get(name, (0.0, None))
                    self.assertLess(abs(float(row["amplitude_m"]) - amp), tol_h, name)
                    if phase is not None:
                        self.assertLess(angle_gap(float(row["phase_deg"]), phase), tol_g, name)
                self.assertIn("mean level 0.5000 m" if sigma == 0 else "residual standard deviation 0.01", r.stdout)
                if sigma:
                    # the 95 % interval of an amplitude: 1.96 sigma sqrt(2 / n) for white noise
                    m2 = next(line for line in r.stdout.splitlines() if line.startswith("M2 "))
                    self.assertAlmostEqual(float(m2.split()[3]), 1.96 * sigma * math.sqrt(2.0 / times.size),
                                           delta=0.0002)

    def test_the_record_length_chooses_the_constituents(self):
        for hours, expected in ((13, ["M2", "M4", "M6"]), (30, ["M2", "K1", "M4", "M6"]),
                                (24 * 15, ["M2", "S2", "K1", "O1", "M4", "MS4", "M6", "MF"])):
            with self.subTest(hours=hours):
                times = unix(2024, 3, 1) + 3600.0 * np.arange(hours + 1)
                _, got = self.analyse(write_series(self.path("s.csv"), times, synthetic(times, {"M2": (1.0, 0.0)})))
                self.assertEqual(list(got), expected)

    def test_a_station_of_a_station_file(self):
        start = STATIONS_START.replace(tzinfo=dt.timezone.utc).timestamp()
        hours = np.arange(0.0, 24 * 30, 0.5)
        level = synthetic(start + 3600.0 * hours, KNOWN)
        level[100:110] = np.nan  # dry
        path = write_stations(self.path("run_stations.nc"), hours, {"Pier": np.zeros_like(hours), "Bay": level})
        r, got = self.analyse(path, "--station", "Bay")
        self.assertIn(f"{hours.size - 10} values", r.stdout)
        for name, (amp, phase) in KNOWN.items():
            self.assertAlmostEqual(float(got[name]["amplitude_m"]), amp, delta=1e-6)
            self.assertLess(angle_gap(float(got[name]["phase_deg"]), phase), 1e-3)


class Prediction(Case):
    def test_reproduces_series_known_in_closed_form(self):
        # S2 is solar: V = 2T, T the hour angle of the mean sun (180 degrees at 0 h), f = 1, u = 0.
        table = write_table(self.path("s2.csv"), [("s2", 0.4, 75.0)])
        r = surge_tide("predict", table, "--start", "2024-10-09T00:00:00Z", "--hours", "24", "--step-minutes",
                       "30", "--output", self.path("s2_levels.csv"))
        self.assertEqual(r.returncode, 0, r.stderr)
        times, level = read_series(self.path("s2_levels.csv"))
        self.assertEqual((times[0], times[-1], len(times)), ("2024-10-09T00:00:00Z", "2024-10-10T00:00:00Z", 49))
        hours = 0.5 * np.arange(49)
        np.testing.assert_allclose(level, 0.4 * np.cos(np.radians(30.0 * hours - 75.0)), atol=1e-6)

        # M2 and K1 as the model's boundary will have them: f A cos(speed t + V0 + u - G) with f, u and V0
        # of the model at the start; over two days f and u barely move.
        start = unix(2024, 10, 9, 12)
        rows = list(csv.DictReader(subprocess.run([MODEL_TABLE, f"{start:.0f}"], capture_output=True, text=True,
                                                  check=True).stdout.splitlines()))
        model = {row["constituent"]: row for row in rows}
        table = write_table(self.path("side.csv"), [("east", "M2", 0.8, 250.0), ("east", "K1", 0.2, 10.0)],
                            header="side,constituent,amplitude_m,phase_deg")
        r = surge_tide("predict", table, "--start", "2024-10-09T12:00:00", "--hours", "48", "--step-minutes", "10",
                       "--output", self.path("levels.csv"))
        self.assertEqual(r.returncode, 0, r.stderr)
        _, level = read_series(self.path("levels.csv"))
        t = np.arange(level.size) / 6.0
        expected = sum(float(model[n]["f"]) * a * np.cos(np.radians(float(model[n]["speed_deg_per_hour"]) * t
                                                                     + float(model[n]["v0_deg"])
                                                                     + float(model[n]["u_deg"]) - g))
                       for n, a, g in (("M2", 0.8, 250.0), ("K1", 0.2, 10.0)))
        np.testing.assert_allclose(level, expected, atol=2e-4)


class Refusals(Case):
    def test_bad_input_is_refused_with_one_line(self):
        times = unix(2024, 3, 1) + 3600.0 * np.arange(49)
        good = write_series(self.path("good.csv"), times, synthetic(times, {"M2": (1.0, 0.0)}))
        short = write_series(self.path("short.csv"), times[:12], np.zeros(12))
        stations = write_stations(self.path("st.nc"), np.arange(49.0), {"A": np.zeros(49), "B": np.zeros(49)})
        write_table(self.path("unknown.csv"), [("M2", 1.0, 0.0), ("X9", 0.1, 0.0)])
        write_table(self.path("two_sides.csv"), [("west", "M2", 1.0, 0.0), ("east", "M2", 0.9, 3.0)],
                    header="side,constituent,amplitude_m,phase_deg")
        write_table(self.path("bad_header.csv"), [("M2", 1.0, 0.0)], header="name,amp,phase")
        with open(self.path("three.csv"), "w") as f:
            f.write("time,station,value\n2024-03-01T00:00:00Z,A,0.1\n")
        with open(self.path("bad_time.csv"), "w") as f:
            f.write("time,value\n2024-03-01T00:00:00Z,0.1\nyesterday,0.2\n")
        predict = ["--start", "2024-03-01T00:00:00Z", "--hours", "1", "--step-minutes", "10", "--output",
                   self.path("p.csv")]
        cases = [
            ("too short", ["analyse", short, "--output", self.path("o")], "resolves no constituent"),
            ("not time,value", ["analyse", self.path("three.csv"), "--output", self.path("o")],
             "the header is time,station,value, not time,value"),
            ("bad time", ["analyse", self.path("bad_time.csv"), "--output", self.path("o")], "bad_time.csv:3: time"),
            ("unknown station", ["analyse", stations, "--station", "C", "--output", self.path("o")],
             "no station C (A, B)"),
            ("station not chosen", ["analyse", stations, "--output", self.path("o")], "choose one with --station"),
            ("station of a CSV", ["analyse", good, "--station", "A", "--output", self.path("o")], "--station A"),
            ("missing file", ["analyse", self.path("none.csv"), "--output", self.path("o")], "cannot read"),
            ("unknown constituent", ["predict", self.path("unknown.csv"), *predict], "unknown.csv:3: unknown"),
            ("two sides", ["predict", self.path("two_sides.csv"), *predict],
             "two_sides.csv:3: the constants of a second side (east after west)"),
            ("table header", ["predict", self.path("bad_header.csv"), *predict], "the header is name,amp,phase"),
            ("start", ["predict", write_table(self.path("m2.csv"), [("M2", 1.0, 0.0)]), "--start", "noon", "--hours",
                       "1", "--step-minutes", "10", "--output", self.path("p.csv")], "time \"noon\""),
            ("zero step", ["predict", self.path("m2.csv"), "--start", "2024-03-01", "--hours", "1", "--step-minutes",
                           "0", "--output", self.path("p.csv")], "--step-minutes 0"),
        ]
        for name, args, words in cases:
            with self.subTest(name):
                r = surge_tide(*args)
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn(words, r.stderr)
                self.assertFalse(os.path.exists(self.path("o")) or os.path.exists(self.path("p.csv")))


class ModelRun(Case):
    def test_the_station_file_of_a_run(self):
        shutil.copytree(os.path.join(SOURCE_DIR, "examples", "storm-surge"), self.path("case"))
        run = subprocess.run([SURGE, "run.toml"], cwd=self.path("case"), capture_output=True, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        stations = self.path("case/storm_stations.nc")
        with netCDF4.Dataset(stations) as ds:
            count = ds.dimensions["time"].size
        r, got = self.analyse(stations, "--station", "Bay")
        self.assertIn(f"{count} values", r.stdout)
        self.assertEqual(list(got)[0], "M2")

    def test_the_imposed_m2_at_the_mouth_of_a_channel(self):
        # A channel 20 m deep of 2 km cells along x, frictionless, inviscid, without rotation, open at its west
        # end (the mouth, column 2) to M2 of 0.2 m at 40 degrees; closed at its east end under the clamped
        # form, which holds the mouth at the prescribed level, or open there too under the incoming form,
        # which lets the wave of the prescribed level in at the mouth and out at the east end. The mouth's
        # station series over 75 h from rest, analysed with the nodal corrections, gives back the imposed
        # amplitude and Greenwich phase lag.
        amplitude, phase = 0.2, 40.0
        for form, open_east in (("clamped", False), ("incoming", True)):
            with self.subTest(form=form):
                case = self.path(form)
                write_channel(case, open_east, {
                    "stations.csv": "name,i,j\nMouth,2,4\n",
                    "tide.csv": f"side,constituent,amplitude_m,phase_deg\nwest,M2,{amplitude},{phase}\n",
                    "run.toml": CHANNEL_RUN + f'[boundary]\nform = "{form}"\n'})
                run = subprocess.run([SURGE, "run.toml"], cwd=case, capture_output=True, text=True, timeout=300)
                self.assertEqual(run.returncode, 0, run.stderr)
                _, got = self.analyse(os.path.join(case, "channel_stations.nc"))
                m2 = got["M2"]
                print(f"{form}: M2 {float(m2['amplitude_m']):.5f} m, {float(m2['phase_deg']):.3f} degrees",
                      file=sys.stderr)
                self.assertLess(abs(float(m2["amplitude_m"]) - amplitude), 0.002)
                self.assertLess(angle_gap(float(m2["phase_deg"]), phase), 1.0)


if __name__ == "__main__":
    unittest.main()
