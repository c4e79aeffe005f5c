"""The ensemble file, its members and the folder each member runs in.

ENSEMBLE.toml (paths relative to its folder):

    [ensemble]
    base = "run.toml"          # a configured run with [forcing] source = "track"
    surge = "surge"            # the model: a path, or a name looked up on each worker's PATH
    members = "members.csv"    # optional: one member per line instead of the grid below

    [perturbations]            # every combination of these values
    cross_track_km = [-20.0, 0.0, 20.0]
    timing_hours = [0.0]
    central_pressure_hpa = [0.0]
    rmax_scale = [1.0]

    [reduction]
    levels_m = [0.5, 1.0, 2.0, 3.0]
    quantiles = [0.1, 0.5, 0.9]
"""

import csv
import hashlib
import itertools
import json
import os
import re
import tomllib
from dataclasses import dataclass

from . import EnsembleError
from .track import Perturbation, Track

KEYS = {
    "ensemble": {"base": str, "surge": str, "members": str},
    "perturbations": {f: list for f in Perturbation.FIELDS},
    "reduction": {"levels_m": list, "quantiles": list},
}
DEFAULT_LEVELS = [0.5, 1.0, 2.0, 3.0]
DEFAULT_QUANTILES = [0.1, 0.5, 0.9]
# Keys of a configured run that name input files, with the file the model reads when the key is
# absent (relative to the configuration's folder).
INPUT_KEYS = {
    ("grid", "file"): "Bathymetry.dat",
    ("forcing", "pressure"): "pressure.dat",
    ("forcing", "uwind"): "Uwind.dat",
    ("forcing", "vwind"): "Vwind.dat",
    ("forcing", "netcdf"): None,
    ("output", "stations"): None,
}
DEFAULT_NETCDF = "surge.nc"
NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]*")
RESERVED = {"inputs", "figures"}  # folders of the ensemble beside its members


def line_of(text, table, key):
    """The line of `key` in `[table]` of a TOML text, for reports (0 when not found)."""
    current = ""
    for n, line in enumerate(text.splitlines(), 1):
        s = line.strip()
        if m := re.fullmatch(r"\[\s*([^\]]+?)\s*\]\s*(#.*)?", s):
            current = m.group(1)
        elif current == table and re.match(rf"{re.escape(key)}\s*=", s):
            return n
    return 0


def load_toml(path):
    try:
        with open(path, "rb") as f:
            raw = f.read()
        return tomllib.loads(raw.decode()), raw.decode()
    except OSError as e:
        raise EnsembleError(f"{path}: cannot read ({e.strerror})") from None
    except (tomllib.TOMLDecodeError, UnicodeDecodeError) as e:
        raise EnsembleError(f"{path}: not TOML ({e})") from None


def toml_text(doc):
    """A TOML text of tables of scalars and arrays, as the configured runs hold."""

    def value(v):
        if isinstance(v, bool):
            return "true" if v else "false"
        if isinstance(v, (int, float)):
            return repr(v)
        if isinstance(v, str):
            return json.dumps(v, ensure_ascii=False)
        if isinstance(v, list):
            return "[" + ", ".join(value(x) for x in v) + "]"
        return v.isoformat()  # TOML dates and times

    lines = [f"{k} = {value(v)}" for k, v in doc.items() if not isinstance(v, dict)]
    for table, items in doc.items():
        if isinstance(items, dict):
            lines += ["", f"[{table}]"] + [f"{k} = {value(v)}" for k, v in items.items()]
    return "\n".join(lines).lstrip("\n") + "\n"


@dataclass
class Member:
    index: int
    name: str
    perturbation: Perturbation
    track_text: str = ""
    run_toml: str = ""
    key: str = ""  # digest of everything the member's run depends on

    def directory(self, out):
        return os.path.join(out, self.name)


class Ensemble:
    def __init__(self, path, surge_option=None):
        self.path = os.path.abspath(path)
        self.folder = os.path.dirname(self.path)
        doc, text = load_toml(path)
        self._check_keys(doc, text)
        ens = doc.get("ensemble", {})
        red = doc.get("reduction", {})
        self.levels = self._numbers(red, "levels_m", text, "reduction", DEFAULT_LEVELS)
        self.quantiles = self._numbers(red, "quantiles", text, "reduction", DEFAULT_QUANTILES)
        if any(not 0.0 <= q <= 1.0 for q in self.quantiles):
            self._bad(text, "reduction", "quantiles", "quantiles lie in 0..1")
        if "base" not in ens:
            raise EnsembleError(f"{path}: no key ensemble.base (the configured run whose storm is perturbed)")
        self.base_path = os.path.join(self.folder, ens["base"])
        self.base, _ = load_toml(self.base_path)
        forcing = self.base.get("forcing", {})
        if forcing.get("source") != "track" or not forcing.get("track"):
            raise EnsembleError(f'{self.base_path}: the base run needs [forcing] source = "track" and a track')
        self.base_folder = os.path.dirname(os.path.abspath(self.base_path))
        self.track = Track(os.path.join(self.base_folder, forcing["track"]))
        self.output_name = self.base.get("output", {}).get("netcdf") or DEFAULT_NETCDF

        if surge_option is not None:
            self.surge = os.path.abspath(surge_option) if "/" in surge_option else surge_option
        else:
            s = ens.get("surge", "surge")
            self.surge = os.path.join(self.folder, s) if "/" in s else s

        if "members" in ens:
            if doc.get("perturbations"):
                self._bad(text, "ensemble", "members", "give either a members CSV or [perturbations], not both")
            perturbations = self._read_members(os.path.join(self.folder, ens["members"]))
        else:
            grid = []
            for f in Perturbation.FIELDS:
                grid.append(self._numbers(doc.get("perturbations", {}), f, text, "perturbations",
                                          [getattr(Perturbation, f)]))
            perturbations = [(None, Perturbation(*v)) for v in itertools.product(*grid)]
        width = max(3, len(str(len(perturbations) - 1)))
        self.members = [Member(i, name or f"member-{i:0{width}d}", p) for i, (name, p) in enumerate(perturbations)]
        for m in self.members:
            if m.perturbation.rmax_scale <= 0.0:
                raise EnsembleError(f"{path}: {m.name}: rmax_scale must be above 0")
            try:
                m.track_text = self.track.perturbed(m.perturbation)
            except EnsembleError as e:
                raise EnsembleError(f"{m.name}: {e}") from None

    def _check_keys(self, doc, text):
        for table, items in doc.items():
            if table not in KEYS or not isinstance(items, dict):
                n = next((i for i, line in enumerate(text.splitlines(), 1)
                          if re.match(rf"\[?\s*{re.escape(table)}\b", line.strip())), 0)
                raise EnsembleError(f"{self.path}, line {n}: unknown section '{table}'")
            for key, v in items.items():
                if key not in KEYS[table]:
                    raise EnsembleError(f"{self.path}, line {line_of(text, table, key)}: unknown key {table}.{key}")
                if not isinstance(v, KEYS[table][key]):
                    self._bad(text, table, key, f"must be {'an array' if KEYS[table][key] is list else 'a string'}")

    def _bad(self, text, table, key, reason):
        raise EnsembleError(f"{self.path}, line {line_of(text, table, key)}: {table}.{key}: {reason}")

    def _numbers(self, items, key, text, table, default):
        v = items.get(key, default)
        if not v or not all(isinstance(x, (int, float)) and not isinstance(x, bool) for x in v):
            self._bad(text, table, key, "must be a non-empty array of numbers")
        return [float(x) for x in v]

    def _read_members(self, path):
        try:
            with open(path, newline="") as f:
                rows = [(n, r) for n, r in enumerate(csv.reader(f), 1) if any(c.strip() for c in r)]
        except OSError as e:
            raise EnsembleError(f"{path}: cannot read the members ({e.strerror})") from None
        if len(rows) < 2:
            raise EnsembleError(f"{path}: no members (a header line, then one line per member)")
        header = [c.strip() for c in rows[0][1]]
        for c in header:
            if c not in ("name",) + Perturbation.FIELDS:
                raise EnsembleError(f"{path}, line {rows[0][0]}: unknown column '{c}'")
        members, names = [], set()
        for n, r in rows[1:]:
            if len(r) != len(header):
                raise EnsembleError(f"{path}, line {n}: {len(r)} fields, the header has {len(header)}")
            row = {c: v.strip() for c, v in zip(header, r)}
            name = row.pop("name", None)
            if name is not None and (not NAME.fullmatch(name) or name in names or name in RESERVED):
                raise EnsembleError(f"{path}, line {n}: member name '{name}' is not a new plain folder name")
            names.add(name)
            try:
                members.append((name, Perturbation(**{c: float(v) for c, v in row.items()})))
            except ValueError:
                raise EnsembleError(f"{path}, line {n}: a perturbation is not a number") from None
        return members

    # The output folder.

    def prepare(self, out, write=True):
        """Gives each member its run.toml and digest; copies the base run's inputs into out/inputs
        (where every member's run.toml points) unless write is false."""
        config = {t: dict(v) if isinstance(v, dict) else v for t, v in self.base.items()}
        digest = hashlib.sha256(self.surge.encode())
        used = set()
        for (table, key), default in INPUT_KEYS.items():
            given = config.get(table, {}).get(key)
            source = os.path.join(self.base_folder, given or default or "")
            if not (given or (default and os.path.isfile(source))):
                continue
            name = os.path.basename(source)
            while name in used:
                name = "_" + name
            used.add(name)
            data = read_input(source)
            digest.update(name.encode() + hashlib.sha256(data).digest())
            if write:
                os.makedirs(os.path.join(out, "inputs"), exist_ok=True)
                write_if_changed(os.path.join(out, "inputs", name), data)
            config.setdefault(table, {})[key] = f"../inputs/{name}"
        config["forcing"]["track"] = "track.csv"
        out_table = config.setdefault("output", {})
        out_table["netcdf"] = self.output_name
        out_table["maxima"] = True
        out_table.setdefault("text", False)
        run_toml = toml_text(config)  # the same for every member: only the track differs
        for m in self.members:
            m.run_toml = run_toml
            d = digest.copy()
            d.update(m.run_toml.encode() + b"\0" + m.track_text.encode())
            m.key = d.hexdigest()

    def done(self, member, out):
        try:
            with open(os.path.join(member.directory(out), "done")) as f:
                return f.read().strip() == member.key
        except OSError:
            return False

    def write_member(self, member, out):
        """The member's inputs, with what an earlier run of it left removed."""
        d = member.directory(out)
        os.makedirs(d, exist_ok=True)
        stations = self.output_name.removesuffix(".nc") + "_stations.nc"
        for stale in ("done", "failed", self.output_name, stations):
            if os.path.lexists(os.path.join(d, stale)):
                os.remove(os.path.join(d, stale))
        write_text(os.path.join(d, "run.toml"), member.run_toml)
        write_text(os.path.join(d, "track.csv"), member.track_text)

    def write_members_csv(self, out):
        lines = [",".join(("name",) + Perturbation.FIELDS)]
        for m in self.members:
            lines.append(f"{m.name},{m.perturbation.csv()}")
        write_text(os.path.join(out, "members.csv"), "\n".join(lines) + "\n")


def write_text(path, text):
    """Writes under a temporary name and renames, so a reader never sees half a file."""
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)


def read_input(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        raise EnsembleError(f"{path}: cannot read an input of the base run ({e.strerror})") from None


def write_if_changed(path, data):
    if os.path.isfile(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)
