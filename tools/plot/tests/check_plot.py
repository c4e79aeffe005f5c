#!/usr/bin/python3
"""Runs surge-plot headless on an exported run and checks its figures.

Usage: check_plot.py SURGE_PLOT FILE.nc
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

import matplotlib

matplotlib.use("Agg")
import matplotlib.image  # noqa: E402
import netCDF4  # noqa: E402
import numpy as np  # noqa: E402

SURGE_PLOT, NC_FILE = sys.argv[1:3]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def headless_env():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "MPLBACKEND"):
        env.pop(name, None)
    return env


def plot(*args):
    return subprocess.run([SURGE_PLOT, *args], capture_output=True, text=True, env=headless_env(), timeout=120)


def png_size(path):
    """Width and height from the IHDR chunk, after checking the signature."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != PNG_SIGNATURE or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


class Figures(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        with netCDF4.Dataset(NC_FILE) as nc:
            self.last_hour = int(round(float(nc["time"][-1])))
            self.first_hour = int(round(float(nc["time"][0])))

    def tearDown(self):
        self.tmp.cleanup()

    def check_figures(self, folder, hour, size):
        names = [f"elevation_hour{hour:02d}.png", "max_elevation.png", "station_series.png"]
        self.assertEqual(sorted(os.listdir(folder)), sorted(names))
        for name in names:
            path = os.path.join(folder, name)
            with self.subTest(figure=name):
                self.assertEqual(png_size(path), size)
                pixels = matplotlib.image.imread(path)  # decodes the whole image
                self.assertEqual(pixels.shape[:2], (size[1], size[0]))
                self.assertGreater(float(np.std(pixels[..., :3])), 0.05, "the figure is not blank")
        return [os.path.join(folder, n) for n in names]

    def test_default_figures(self):
        out = os.path.join(self.tmp.name, "figs")
        r = plot(NC_FILE, "-o", out)
        self.assertEqual(r.returncode, 0, r.stderr)
        paths = self.check_figures(out, self.last_hour, (1000, 750))
        self.assertEqual(r.stdout.split(), paths)

    def test_chosen_hour_and_resolution(self):
        out = os.path.join(self.tmp.name, "figs")
        r = plot(NC_FILE, "-o", out, "--hour", str(self.first_hour), "--dpi", "60")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.check_figures(out, self.first_hour, (600, 450))

    def test_refusals(self):
        cases = [
            ((NC_FILE, "-o", self.tmp.name, "--hour", "999"), 1, "--hour 999"),
            ((os.path.join(self.tmp.name, "none.nc"), "-o", self.tmp.name), 1, "cannot be opened"),
            ((NC_FILE, "--dpi", "0"), 2, "--dpi"),
        ]
        for args, status, text in cases:
            with self.subTest(args=args):
                r = plot(*args)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(text, r.stderr)
        self.assertEqual(os.listdir(self.tmp.name), [])

    def test_help(self):
        r = plot("--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn("usage: surge-plot", r.stdout)
        self.assertIn("1000 x 750 pixels", r.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
