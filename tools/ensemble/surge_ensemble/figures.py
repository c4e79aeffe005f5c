"""The figures of an ensemble, drawn from its ensemble.nc (headless)."""

import os

import matplotlib

matplotlib.use("Agg")

import matplotlib.dates as mdates  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import netCDF4  # noqa: E402
import numpy as np  # noqa: E402

LAND_COLOUR = "#d9cfb0"


def _map(ax, lon, lat, values, title, label, **kw):
    ax.set_facecolor(LAND_COLOUR)
    mesh = ax.pcolormesh(lon, lat, np.ma.masked_invalid(values), shading="nearest", **kw)
    ax.set_title(title)
    ax.set_xlabel("longitude (degrees east)")
    ax.set_ylabel("latitude (degrees north)")
    ax.set_aspect(1.0 / np.cos(np.radians(np.nanmean(lat))))
    plt.colorbar(mesh, ax=ax, label=label, shrink=0.8)


def draw(path, folder):
    """Writes envelope.png, exceedance.png and station_peaks.png into folder; returns their paths."""
    os.makedirs(folder, exist_ok=True)
    with netCDF4.Dataset(path) as ds:
        lon, lat = ds["lon"][:], ds["lat"][:]
        envelope = np.ma.filled(ds["zeta_envelope"][:], np.nan)
        levels = ds["level"][:]
        prob = np.ma.filled(ds["exceedance_probability"][:], np.nan)
        n = int(ds.members_reduced)
        stations = [str(s) for s in ds["station_name"][:]] if "station_name" in ds.variables else []
        if stations:
            ok = ds["member_status"][:] == 0
            peaks = np.ma.filled(ds["station_peak"][:], np.nan)[ok]
            peak_times = np.ma.filled(ds["time_of_station_peak"][:], np.nan)[ok]
            units = ds["time_of_station_peak"].units
    written = []

    fig, ax = plt.subplots(figsize=(10, 7.5))
    _map(ax, lon, lat, envelope, f"Maximum envelope of {n} members", "highest water (m)", cmap="viridis")
    written.append(os.path.join(folder, "envelope.png"))
    fig.savefig(written[-1], dpi=100)
    plt.close(fig)

    cols = min(len(levels), 2)
    rows = (len(levels) + cols - 1) // cols
    fig, axes = plt.subplots(rows, cols, figsize=(7 * cols, 5.5 * rows), squeeze=False)
    for k, level in enumerate(levels):
        _map(axes.flat[k], lon, lat, prob[k], f"P(water above {level:g} m)", "probability", cmap="magma_r",
             vmin=0.0, vmax=1.0)
    for ax in axes.flat[len(levels):]:
        ax.set_visible(False)
    fig.tight_layout()
    written.append(os.path.join(folder, "exceedance.png"))
    fig.savefig(written[-1], dpi=100)
    plt.close(fig)

    if stations:
        fig, (box, when) = plt.subplots(1, 2, figsize=(12, 1.5 + 0.6 * len(stations) + 3))
        box.boxplot([p[~np.isnan(p)] for p in peaks.T], vert=False, labels=stations)
        box.set_xlabel("peak sea level (m)")
        box.set_title(f"Station peaks of {n} members")
        for s, name in enumerate(stations):
            valid = ~np.isnan(peak_times[:, s])
            dates = netCDF4.num2date(peak_times[valid, s], units, only_use_cftime_datetimes=False,
                                     only_use_python_datetimes=True)
            when.scatter(dates, peaks[valid, s], label=name, s=18)
        when.xaxis.set_major_formatter(mdates.DateFormatter("%d %b %H:%M"))
        when.tick_params(axis="x", labelrotation=30)
        when.set_xlabel("time of the peak (UTC)")
        when.set_ylabel("peak sea level (m)")
        when.legend()
        when.set_title("Peak against its time")
        fig.tight_layout()
        written.append(os.path.join(folder, "station_peaks.png"))
        fig.savefig(written[-1], dpi=100)
        plt.close(fig)
    return written
