#!/bin/sh
# Builds the Python package as a wheel offline, with Debian's packages only
# (python3-build, python3-setuptools, python3-wheel, python3-dev), from a copy
# of the tree in a scratch folder, and walks the sample with the module
# unpacked from the wheel. Skips (status 0, with a note) where the build
# module is missing. Run once by CI.
#   usage: python/tests/wheel.sh
set -eu
cd "$(dirname "$0")/../.."
src=$(pwd)
py=/usr/bin/python3
[ -x "$py" ] || py=python3
if ! "$py" -c 'import build, setuptools, wheel' 2>/dev/null; then
  echo "SKIPPED: python3-build, python3-setuptools or python3-wheel is not installed"
  exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/vantaro-wheel.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/tree" "$work/dist" "$work/unpacked"
git ls-files -z --cached --others --exclude-standard | (cd "$src" && xargs -0 tar cf - --) | (cd "$work/tree" && tar xf -)
"$py" -m build --wheel --no-isolation --outdir "$work/dist" "$work/tree/python" >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log" >&2
  echo "wheel: the build failed" >&2
  exit 1
}
set -- "$work"/dist/vantaro-*.whl
[ -f "$1" ] || { echo "wheel: no wheel was made" >&2; exit 1; }
"$py" -m zipfile -e "$1" "$work/unpacked"
(cd "$work" && PYTHONPATH="$work/unpacked" "$py" -c '
import sys, vantaro
assert vantaro.__file__.startswith(sys.argv[1]), vantaro.__file__
with vantaro.open(sys.argv[2]) as r:
    n = sum(len(f.values) for rec in r for f in rec)
assert n == 34, n
' "$work/unpacked" "$src/samples/TR01LE01.DDF")
echo "wheel built offline and walked the sample: $(basename "$1")"
