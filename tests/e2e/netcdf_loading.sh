#!/usr/bin/env bash
# netCDF-C is opened only by a run with NetCDF files:
#   - the program does not name it among its NEEDED libraries;
#   - the run without arguments of the bundled example loads none of it, and
#     runs where it could not be loaded;
#   - a configured run with NetCDF output loads it and writes its file;
#   - where it cannot be loaded (a file of its name that is no library, first
#     on LD_LIBRARY_PATH), that run fails with one line naming it and the
#     loader's reason, status 1, and has written nothing.
#
#   bash tests/e2e/netcdf_loading.sh SURGE_EXE
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/surge-netcdf-loading-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "netcdf_loading: $*" >&2
  exit 1
}
# The libraries of netCDF-C and its HDF5, in an ldd or LD_DEBUG listing.
netcdf_libraries() { grep -Eo '(libnetcdf|libhdf5)[^] :]*' | sort -u || true; }

needed=$(readelf -d "$exe" | grep NEEDED | netcdf_libraries)
[ -z "$needed" ] || fail "the program is linked with $needed"

mkdir "$work/case" "$work/fixed" "$work/out" "$work/refused" "$work/lib"
cp "$root"/examples/coastal-low/*.dat "$work/case/"
cp "$work"/case/*.dat "$work/fixed/"
cat >"$work/case/run.toml" <<'TOML'
[time]
hours = 1.0
[output]
text = false
netcdf = "surge.nc"
TOML

(cd "$work/out" && LD_DEBUG=libs "$exe" "$work/case/run.toml" </dev/null >/dev/null 2>"$work/netcdf.log") ||
  fail "the run with NetCDF output failed: $(grep -v '^ *[0-9]*:' "$work/netcdf.log")"
[ -s "$work/out/surge.nc" ] || fail "the run with NetCDF output wrote no surge.nc"
[ -n "$(netcdf_libraries <"$work/netcdf.log")" ] ||
  fail "the run with NetCDF output loaded no libnetcdf (LD_DEBUG=libs lists none)"
# Where the build opens the library by its soname, a file of that name that
# the dynamic loader finds first and cannot load stands in for a missing one.
soname=$(grep -Eo 'find library=[^ ]*libnetcdf[^ ]*' "$work/netcdf.log" | head -1 | sed 's/^find library=//')
[ -z "$soname" ] || echo 'not a library' >"$work/lib/$soname"

(cd "$work/fixed" && LD_DEBUG=libs LD_LIBRARY_PATH="$work/lib" "$exe" </dev/null >/dev/null 2>"$work/fixed.log") ||
  fail "the run without arguments failed where netCDF-C cannot be loaded: $(grep -v '^ *[0-9]*:' "$work/fixed.log")"
loaded=$(netcdf_libraries <"$work/fixed.log")
[ -z "$loaded" ] || fail "the run without arguments loaded" $loaded

if [ -z "$soname" ]; then
  echo "netCDF-C is opened by its path: the run that cannot load it is not tried"
  exit 77
fi
status=0
(cd "$work/refused" && LD_LIBRARY_PATH="$work/lib" "$exe" "$work/case/run.toml" </dev/null >"$work/refused.out" \
  2>"$work/refused.err") || status=$?
[ "$status" -eq 1 ] || fail "the run that cannot load netCDF-C ended with status $status, not 1"
want="surge: the NetCDF library $soname could not be loaded: $work/lib/$soname: file too short"
[ "$(cat "$work/refused.err")" = "$want" ] ||
  fail "the run that cannot load netCDF-C reported \"$(cat "$work/refused.err")\", not \"$want\""
[ ! -s "$work/refused.out" ] || fail "the run that cannot load netCDF-C wrote \"$(cat "$work/refused.out")\""
[ -z "$(ls -A "$work/refused")" ] || fail "the run that cannot load netCDF-C left" $(ls -A "$work/refused")
echo "netCDF-C loaded by the NetCDF run only; refused in one line where it cannot be loaded"
