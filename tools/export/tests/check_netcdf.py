#!/usr/bin/python3
"""Opens the export of the example run with the netCDF library (xarray and netCDF4) and
compares it with the run's text files.

Usage: check_netcdf.py RUN_DIR FILE.nc START   (START: the --start of the export)
"""

import glob
import os
import sys
import unittest

import netCDF4
import numpy as np
import xarray as xr

RUN_DIR, NC_FILE, START = sys.argv[1:4]
NX, NY, ISTA, JSTA = 62, 46, 26, 42


def records(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data.endswith(b"\r\n"), path
    return data.decode("ascii").split("\r\n")[:-1]


def snapshot(path):
    """Columns I, J, LON, LAT, U, V, ETA of a snapshot file, as (NY, NX) arrays."""
    rows = [(int(r[0:5]), int(r[5:10])) + tuple(float(r[c:c + 9]) for c in range(10, 55, 9))
            for r in records(path)]
    a = np.array(rows).reshape(NY, NX, 7)
    return {name: a[:, :, k] for k, name in enumerate(("I", "J", "LON", "LAT", "U", "V", "ETA"))}


def bathymetry(path):
    """LON, LAT, H of a grid file written one statement per line, as (NY, NX) arrays."""
    out = {k: np.zeros((NY, NX)) for k in ("LON", "LAT", "H")}
    with open(path) as f:
        for line in f:
            t = line.replace(",", " ").split()
            if len(t) < 7:
                continue
            i, j = int(t[0]), int(t[1])
            if 1 <= i <= NX and 1 <= j <= NY:
                out["LON"][j - 1, i - 1], out["LAT"][j - 1, i - 1], out["H"][j - 1, i - 1] = (
                    float(t[2]), float(t[3]), float(t[6]))
    return out


class ExportedRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = sorted(glob.glob(os.path.join(RUN_DIR, "Horizontal_fields_[0-9][0-9].dat")))
        cls.hours = [int(f[-6:-4]) for f in cls.files]
        cls.snaps = [snapshot(f) for f in cls.files]
        cls.ds = xr.open_dataset(NC_FILE)
        cls.st = xr.open_dataset(NC_FILE, group="station")
        cls.has_grid = os.path.exists(os.path.join(RUN_DIR, "Bathymetry.dat"))

    @classmethod
    def tearDownClass(cls):
        cls.ds.close()
        cls.st.close()

    def test_dimensions_and_conventions(self):
        ds = self.ds
        self.assertEqual(self.hours, list(range(1, 26)), "a complete run: hours 01 to 25")
        self.assertEqual(self.st.sizes["time"], 25)
        self.assertEqual(dict(ds.sizes), {"time": len(self.files), "xi_center": NX, "eta_center": NY,
                                          "xi_u": NX, "eta_u": NY, "xi_v": NX, "eta_v": NY})
        self.assertEqual(ds.zeta.dims, ("time", "eta_center", "xi_center"))
        self.assertEqual(ds.u.dims, ("time", "eta_u", "xi_u"))
        self.assertEqual(ds.v.dims, ("time", "eta_v", "xi_v"))
        self.assertEqual(ds.attrs["Conventions"], "CF-1.8 SGRID-0.3")
        self.assertIn("surge-export", ds.attrs["history"])
        self.assertEqual(ds.grid.attrs["cf_role"], "grid_topology")
        self.assertEqual([ds[v].attrs["location"] for v in ("zeta", "u", "v")], ["face", "edge1", "edge2"])
        self.assertEqual(ds.zeta.attrs["standard_name"], "sea_surface_height_above_geoid")
        self.assertEqual(ds.lon.attrs["units"], "degrees_east")
        self.assertEqual(ds.lat.attrs["standard_name"], "latitude")
        self.assertEqual(self.st.attrs["featureType"], "timeSeries")
        # The netCDF library itself sees a NetCDF-4 file with the station group.
        with netCDF4.Dataset(NC_FILE) as nc:
            self.assertEqual(nc.data_model, "NETCDF4")
            self.assertEqual(list(nc.groups), ["station"])

    def test_decoded_time(self):
        start = np.datetime64(START)
        self.assertEqual(self.ds.time.dtype, np.dtype("datetime64[ns]"))
        expected = [start + np.timedelta64(h, "h") for h in self.hours]
        np.testing.assert_array_equal(self.ds.time.values, np.array(expected, dtype="datetime64[ns]"))
        n = self.st.sizes["time"]
        np.testing.assert_array_equal(
            self.st.time.values, np.array([start + np.timedelta64(h, "h") for h in range(1, n + 1)],
                                          dtype="datetime64[ns]"))

    def test_coordinates(self):
        ds = self.ds
        np.testing.assert_array_equal(ds.xi_center.values, np.arange(1, NX + 1))
        np.testing.assert_array_equal(ds.eta_center.values, np.arange(1, NY + 1))
        first = self.snaps[0]
        np.testing.assert_array_equal(first["I"], np.tile(np.arange(1, NX + 1), (NY, 1)))
        if self.has_grid:
            grid = bathymetry(os.path.join(RUN_DIR, "Bathymetry.dat"))
            np.testing.assert_array_equal(ds.lon.values, grid["LON"])
            np.testing.assert_array_equal(ds.lat.values, grid["LAT"])
            np.testing.assert_array_equal(ds.h.values, grid["H"])
            np.testing.assert_array_equal(ds.mask.values, (grid["H"] > 1.0).astype(np.int8))
            # The snapshot positions are the same, to the 4 decimals of F9.4.
            np.testing.assert_allclose(ds.lon.values, first["LON"], rtol=0, atol=0.5e-4 + 1e-9)
            np.testing.assert_allclose(ds.lat.values, first["LAT"], rtol=0, atol=0.5e-4 + 1e-9)
        else:
            np.testing.assert_array_equal(ds.lon.values, first["LON"])
            np.testing.assert_array_equal(ds.lat.values, first["LAT"])
        # A west face lies halfway between the centres of its two cells.
        np.testing.assert_allclose(ds.lon_u.values[:, 1:], 0.5 * (ds.lon.values[:, :-1] + ds.lon.values[:, 1:]))
        np.testing.assert_allclose(ds.lat_v.values[1:, :], 0.5 * (ds.lat.values[:-1, :] + ds.lat.values[1:, :]))

    def test_fields_equal_the_snapshot_text(self):
        self.assertGreater(float(abs(self.ds.zeta).max()), 0.01, "the run has a surge to compare")
        for t, (hour, snap) in enumerate(zip(self.hours, self.snaps)):
            with self.subTest(hour=hour):
                np.testing.assert_array_equal(self.ds.zeta.isel(time=t).values, snap["ETA"])
                np.testing.assert_array_equal(self.ds.u.isel(time=t).values, snap["U"])
                np.testing.assert_array_equal(self.ds.v.isel(time=t).values, snap["V"])
        # By index, as a modeller would look up a cell.
        last = self.snaps[-1]
        for i, j in ((1, 1), (NX, 1), (ISTA, JSTA), (NX, NY)):
            self.assertEqual(float(self.ds.zeta.isel(time=-1).sel(xi_center=i, eta_center=j)),
                             last["ETA"][j - 1, i - 1])

    def test_station_series_equal_the_station_files(self):
        elev = records(os.path.join(RUN_DIR, "Stations_Elevations.dat"))
        curr = records(os.path.join(RUN_DIR, "Stations_Currents.dat"))
        st = self.st
        self.assertEqual(str(st.station_name.values[0]), elev[0])
        self.assertEqual((int(st.station_i[0]), int(st.station_j[0])), (ISTA, JSTA))
        self.assertEqual(float(st.lon[0]), float(self.ds.lon[JSTA - 1, ISTA - 1]))
        self.assertEqual(float(st.lat[0]), float(self.ds.lat[JSTA - 1, ISTA - 1]))
        np.testing.assert_array_equal(st.zeta.values[0], [float(r) for r in elev[1:]])
        np.testing.assert_array_equal(st.u.values[0], [float(r[:10]) for r in curr[1:]])
        np.testing.assert_array_equal(st.v.values[0], [float(r[11:]) for r in curr[1:]])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
