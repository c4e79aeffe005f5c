#!/usr/bin/python3
"""surge-grid on synthetic GEBCO-style files of a known bathymetry; the run.toml it writes run by the
model (SURGE_EXE, from CMake)."""

import contextlib
import importlib.machinery
import importlib.util
import io
import math
import os
import re
import subprocess
import tempfile
import tomllib
import unittest

import netCDF4
import numpy as np

GRID_TOOL = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "surge-grid")
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(GRID_TOOL)))
SURGE = os.environ.get("SURGE_EXE", "surge")
R = 6371000.0  # the sphere of the cell sizes (m)
RAD = math.pi / 180.0
ROUNDING = 0.0005 + 1e-9  # Bathymetry.dat holds H, DX and DY to the millimetre

# The source: nodes every 0.01 degrees at the centres of their own cells over 10..16 E, 54..56 N.
SPACING = 0.01
SRC_LON = 10.0 + SPACING * (np.arange(600) + 0.5)
SRC_LAT = 54.0 + SPACING * (np.arange(200) + 0.5)
# The grid asked for: 20 x 24 cells of 0.1 x 0.05 degrees, each holding 10 x 5 nodes.
BOX = ["--lon", "10.2", "12.2", "--lat", "54.3", "55.5"]
RES = ["--dlon", "0.1", "--dlat", "0.05"]


def model_cell_limits():
    """The fewest and most cells a side the model's configuration accepts, from its own header."""
    with open(os.path.join(SOURCE_DIR, "core", "run_config.hpp")) as f:
        text = f.read()
    return tuple(int(re.search(rf"CONFIG_{end}_CELLS = ([0-9]+);", text).group(1)) for end in ("MIN", "MAX"))


def plane(lon, lat):
    """Depth (m, positive down): 30 m at 10.2 E, 54.3 N, 40 m shallower per degree north, 3 m deeper per
    degree east; land (negative) north of about 55.1 N."""
    return 30.0 - 40.0 * (lat - 54.3) + 3.0 * (lon - 10.2)


def paraboloid(lon, lat):
    return 40.0 - 60.0 * ((lon - 11.2) ** 2 + (lat - 54.9) ** 2)


def paraboloid_cell_mean(lon0, lon1, lat0, lat1):
    """The mean of paraboloid over a cell: the integral of (x - c)^2 over [a, b] is ((b-c)^3 - (a-c)^3) / 3."""
    def mean_square(a, b, c):
        return ((b - c) ** 3 - (a - c) ** 3) / (3.0 * (b - a))
    return 40.0 - 60.0 * (mean_square(lon0, lon1, 11.2) + mean_square(lat0, lat1, 54.9))


def write_source(path, depth, name="elevation", attrs=None, sign=-1.0, scale=1.0, lat_descending=False,
                 lon_first=False, lon_offset=0.0):
    """A GEBCO-style file: `name`(lat, lon) = sign * depth / scale with attrs (default: GEBCO's height
    above mean sea level in metres), its longitudes lon_offset east of the depths' own."""
    lat = SRC_LAT[::-1] if lat_descending else SRC_LAT
    with netCDF4.Dataset(path, "w") as ds:
        ds.createDimension("lat", lat.size)
        ds.createDimension("lon", SRC_LON.size)
        for dim, values, units in (("lat", lat, "degrees_north"), ("lon", SRC_LON + lon_offset, "degrees_east")):
            v = ds.createVariable(dim, "f8", (dim,))
            v.units = units
            v[:] = values
        dims = ("lon", "lat") if lon_first else ("lat", "lon")
        v = ds.createVariable(name, "f4" if scale == 1.0 else "f8", dims)
        for key, value in (attrs if attrs is not None else
                           {"standard_name": "height_above_mean_sea_level", "units": "m"}).items():
            v.setncattr(key, value)
        lon2, lat2 = np.meshgrid(SRC_LON, lat)
        values = sign * depth(lon2, lat2) / scale
        v[:] = values.T if lon_first else values
    return path


def read_bathymetry(path):
    rows = np.loadtxt(path)
    nx, ny = int(rows[:, 0].max()), int(rows[:, 1].max())
    return nx, ny, {name: rows[:, k].reshape(ny, nx) for k, name in enumerate(("i", "j", "lon", "lat", "dx",
                                                                                "dy", "h"))}


def run_grid(*args):
    return subprocess.run([GRID_TOOL, *args], capture_output=True, text=True, timeout=120)


class Case(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def make(self, source, *args, out="grid"):
        r = run_grid(source, *args, "--output", self.path(out))
        self.assertEqual(r.returncode, 0, r.stderr)
        return read_bathymetry(self.path(out, "Bathymetry.dat"))


class Grids(Case):
    def test_plane_depths_centres_and_sizes_for_every_sign_and_unit_convention(self):
        # Every cell holds 10 x 5 nodes symmetric about its centre, so the mean of a plane is the plane at
        # the centre: equal within the file's millimetre rounding.
        cases = [
            ("GEBCO height above mean sea level", {}, ROUNDING),
            ("depth, positive down, in km", dict(name="depth", attrs={"positive": "down", "units": "km"},
                                                 sign=1.0, scale=1000.0), ROUNDING),
            ("elevation in ft, latitudes descending, (lon, lat)",
             dict(name="z", attrs={"positive": "up", "units": "ft"}, scale=0.3048, lat_descending=True,
                  lon_first=True), ROUNDING),
            ("sea floor depth by standard name", dict(name="b", attrs={"standard_name":
                                                                       "sea_floor_depth_below_geoid",
                                                                       "units": "metres"}, sign=1.0), ROUNDING),
        ]
        for name, kw, tol in cases:
            with self.subTest(name):
                src = write_source(self.path(f"{len(name)}.nc"), plane, **kw)
                nx, ny, g = self.make(src, *BOX, *RES, out=name)
                self.assertEqual((nx, ny), (20, 24))
                lon_c = 10.2 + 0.1 * (np.arange(nx) + 0.5)
                lat_c = 54.3 + 0.05 * (np.arange(ny) + 0.5)
                np.testing.assert_allclose(g["lon"], np.broadcast_to(lon_c, (ny, nx)), atol=1e-6)
                np.testing.assert_allclose(g["lat"], np.broadcast_to(lat_c[:, None], (ny, nx)), atol=1e-6)
                np.testing.assert_allclose(g["h"], plane(g["lon"], g["lat"]), rtol=0, atol=tol)
                self.assertLess(g["h"].min(), -15.0)  # land kept as its (negative) height
                dx = R * np.cos(lat_c * RAD) * 0.1 * RAD  # the parallel's arc at each row
                np.testing.assert_allclose(g["dx"], np.broadcast_to(dx[:, None], (ny, nx)), atol=ROUNDING)
                np.testing.assert_allclose(g["dy"], R * 0.05 * RAD, atol=ROUNDING)
                np.testing.assert_array_equal(g["i"], np.broadcast_to(np.arange(1, nx + 1), (ny, nx)))

    def test_paraboloid_is_averaged_over_each_cell_not_sampled_at_its_centre(self):
        # The nodes' mean of a quadratic differs from its integral mean over the cell by the curvature
        # times the spacing squared over 12: 60 * (0.01^2 + 0.01^2) / 12 = 1 mm. The centre value differs
        # by 60 * (0.1^2 + 0.05^2) / 12 = 62 mm, which the tolerance excludes.
        src = write_source(self.path("bowl.nc"), paraboloid,
                           attrs={"standard_name": "height_above_mean_sea_level", "units": "m"}, scale=1.0)
        nx, ny, g = self.make(src, *BOX, *RES)
        lon0 = 10.2 + 0.1 * np.arange(nx)
        lat0 = 54.3 + 0.05 * np.arange(ny)[:, None]
        expected = paraboloid_cell_mean(lon0, lon0 + 0.1, lat0, lat0 + 0.05)
        tol = 60.0 * 2 * SPACING ** 2 / 12.0 + 2e-3
        np.testing.assert_allclose(g["h"], expected, rtol=0, atol=tol)
        self.assertGreater(np.abs(g["h"] - paraboloid(g["lon"], g["lat"])).max(), 0.05)

    def test_a_box_west_of_greenwich_from_a_source_in_0_to_360(self):
        src = write_source(self.path("east.nc"), plane, lon_offset=340.0)  # nodes at 350..356 E
        nx, ny, g = self.make(src, "--lon", "-9.8", "-7.8", "--lat", "54.3", "55.5", *RES)
        self.assertEqual((nx, ny), (20, 24))
        np.testing.assert_allclose(g["lon"][0], -9.75 + 0.1 * np.arange(nx), atol=1e-6)
        np.testing.assert_allclose(g["h"], plane(g["lon"] + 20.0, g["lat"]), rtol=0, atol=ROUNDING)

    def test_reading_the_source_a_row_at_a_time_gives_the_same_grid(self):
        loader = importlib.machinery.SourceFileLoader("surge_grid", GRID_TOOL)
        tool = importlib.util.module_from_spec(importlib.util.spec_from_loader("surge_grid", loader))
        loader.exec_module(tool)
        src = write_source(self.path("bowl.nc"), paraboloid, lat_descending=True)
        grids = []
        for nodes in (tool.NODES_PER_READ, 7):
            tool.NODES_PER_READ = nodes
            out = self.path(f"strips{nodes}")
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(tool.main([src, *BOX, *RES, "--output", out]), 0)
            with open(os.path.join(out, "Bathymetry.dat")) as f:
                grids.append(f.read())
        self.assertEqual(grids[0], grids[1])

    def test_metres_divide_the_box_into_the_nearest_whole_number_of_cells(self):
        src = write_source(self.path("plane.nc"), plane)
        nx, ny, g = self.make(src, *BOX, "--dx", "6000", "--dy", "5000")
        mid = math.cos(54.9 * RAD)
        self.assertEqual((nx, ny), (round(2.0 * RAD * R * mid / 6000), round(1.2 * RAD * R / 5000)))
        np.testing.assert_allclose(g["dy"], 1.2 / ny * RAD * R, atol=ROUNDING)
        np.testing.assert_allclose(g["dx"][:, 0], R * np.cos(g["lat"][:, 0] * RAD) * 2.0 / nx * RAD,
                                   atol=ROUNDING)

    def test_run_toml_runs_with_the_model_at_rest_and_a_stable_step(self):
        src = write_source(self.path("plane.nc"), plane)
        nx, ny, g = self.make(src, *BOX, *RES)
        out = self.path("grid")
        with open(self.path("grid", "run.toml"), "rb") as f:
            config = tomllib.load(f)
        step = config["time"]["step_seconds"]
        wet = (g["h"] > 1.0)
        wet[[0, -2, -1], :] = wet[:, [0, -2, -1]] = False
        courant = step * np.sqrt(9.81 * np.where(wet, g["h"], 0.0)) * np.sqrt(1 / g["dx"] ** 2 + 1 / g["dy"] ** 2)
        self.assertLessEqual(courant.max(), 0.9)
        self.assertEqual(3600 % step, 0)
        self.assertTrue(os.path.isfile(os.path.join(out, "grid.png")))
        run = subprocess.run([SURGE, "run.toml"], cwd=out, capture_output=True, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr)
        with netCDF4.Dataset(os.path.join(out, "surge_stations.nc")) as ds:
            self.assertEqual(list(ds["station"][:]), ["Centre"])
            self.assertEqual(np.abs(ds["zeta"][:]).max(), 0.0)  # calm forcing: the sea stays at rest


class Refusals(Case):
    def test_refused_with_one_line_and_nothing_written(self):
        plain = write_source(self.path("plain.nc"), plane)
        unsigned = write_source(self.path("unsigned.nc"), plane, attrs={"units": "m"})
        furlongs = write_source(self.path("furlongs.nc"), plane, attrs={"positive": "up", "units": "furlong"})
        land = write_source(self.path("land.nc"), lambda lon, lat: -5.0 + 0 * lon)
        fewest, most = model_cell_limits()
        # The size is checked before the box and the resolution: the model's most cells pass on to be
        # refused as finer than the source, one more is refused as too many.
        wide = ["--lon", "10", "16", "--lat", "54.3", "55.5", "--dlat", "0.05", "--dlon"]
        cases = [
            ("box west of the source", plain, ["--lon", "9.5", "11", "--lat", "54.3", "55.5", *RES],
             "is outside"),
            ("box north of the source", plain, ["--lon", "10.2", "12.2", "--lat", "55", "56.5", *RES],
             "is outside"),
            ("finer than the source", plain, [*BOX, "--dlon", "0.005", "--dlat", "0.05"], "finer than"),
            ("at the size limit", plain, [*wide, repr(6.0 / most)], "finer than"),
            ("above the size limit", plain, [*wide, repr(6.0 / (most + 1))],
             f"a grid of {most + 1} x 24 cells is above the model's limit of {most} x {most}"),
            ("below five cells", plain, [*BOX, "--dlon", "0.5", "--dlat", "0.05"],
             f"below the model's {fewest} x {fewest}"),
            ("not whole cells", plain, [*BOX, "--dlon", "0.3", "--dlat", "0.05"], "not a whole number"),
            ("no sea", land, [*BOX, *RES], "no cell deeper than 1 m"),
            ("no sign", unsigned, [*BOX, *RES], "--positive up|down"),
            ("unknown unit", furlongs, [*BOX, *RES], "--units m|km|ft"),
            ("not NetCDF", self.path("grid"), [*BOX, *RES], "cannot open"),
        ]
        os.makedirs(self.path("grid"))
        for name, src, args, words in cases:
            with self.subTest(name):
                r = run_grid(src, *args, "--output", self.path("out"))
                self.assertEqual(r.returncode, 1)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertTrue(r.stderr.startswith("surge-grid: "), r.stderr)
                self.assertIn(words, r.stderr)
                self.assertFalse(os.path.exists(self.path("out")))
        self.assertEqual(run_grid(unsigned, *BOX, *RES, "--positive", "up", "--output",
                                  self.path("out")).returncode, 0)


if __name__ == "__main__":
    unittest.main()
