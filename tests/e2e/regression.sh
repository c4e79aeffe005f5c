#!/usr/bin/env bash
# Bit-for-bit regression of the bundled example: runs surge on
# examples/coastal-low in a fresh directory and compares the SHA-256 of every
# file the run writes with the sums stored in examples/coastal-low/outputs.sha256.
#
#   bash tests/e2e/regression.sh [SURGE_EXE]           check (run by ctest)
#   bash tests/e2e/regression.sh --update [SURGE_EXE]  store the sums of this run
#
# SURGE_EXE defaults to build/surge. Updating the sums is a deliberate act:
# commit the new outputs.sha256 with the reason the numbers changed.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
case_dir=$root/examples/coastal-low
sums=$case_dir/outputs.sha256

update=0
if [ "${1:-}" = --update ]; then
  update=1
  shift
fi
exe=$(realpath "${1:-$root/build/surge}")

sha256() {
  if command -v sha256sum >/dev/null; then sha256sum "$@"; else shasum -a 256 "$@"; fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/surge-regression-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"
cp "$case_dir"/{Bathymetry,pressure,Uwind,Vwind}.dat "$work/run/"

status=0
(cd "$work/run" && "$exe" </dev/null >"$work/console.txt" 2>"$work/errors.txt") || status=$?
if [ "$status" -eq 77 ]; then
  cat "$work/errors.txt" >&2
  exit 77  # the program cannot run here (a kernel path the processor lacks): skipped
fi
if [ "$status" -ne 0 ]; then
  echo "surge ended with status $status:" >&2
  cat "$work/errors.txt" >&2
  exit 1
fi

# Every file of the run directory except the four inputs, in name order.
(
  cd "$work/run"
  LC_ALL=C ls | grep -v -x -e Bathymetry.dat -e pressure.dat -e Uwind.dat -e Vwind.dat |
    while read -r f; do sha256 "$f"; done
) >"$work/outputs.sha256"

if [ "$update" -eq 1 ]; then
  cp "$work/outputs.sha256" "$sums"
  echo "stored $(wc -l <"$sums") sums in ${sums#"$root"/}; commit them with the reason the numbers changed"
  exit 0
fi

if ! diff -u "$sums" "$work/outputs.sha256"; then
  echo "The outputs of the bundled example differ from the stored sums (lines marked - and +)." >&2
  echo "If the change is intended: bash tests/e2e/regression.sh --update build/surge" >&2
  exit 1
fi
echo "all $(wc -l <"$sums") output files of the bundled example match the stored sums"
