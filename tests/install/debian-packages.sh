#!/bin/sh
# Builds the Debian packages of the tree (dpkg-buildpackage -us -uc -b on a
# copy of it in a scratch folder), checks them with lintian (no error
# allowed), checks that the source package leaves build trees out, unpacks the three .deb files into a scratch root (dpkg -x) and
# runs from there the program, a C example built against the unpacked
# library, and the Python module. Skips (status 0, with a note) where
# dpkg-buildpackage is not installed. Run once by CI, not by the builds of
# scripts/test-all: the build of the packages takes minutes.
#   usage: tests/install/debian-packages.sh
# With VANTARO_DEB_OUT set to a folder, the packages are also copied there.
set -eu
cd "$(dirname "$0")/../.."
src=$(pwd)
if ! command -v dpkg-buildpackage >/dev/null 2>&1; then
  echo "SKIPPED: dpkg-buildpackage is not installed (dpkg-dev, debhelper)"
  exit 0
fi
if ! dpkg-checkbuilddeps debian/control 2>/dev/null; then
  dpkg-checkbuilddeps debian/control || true
  echo "debian-packages: build dependencies missing (above)" >&2
  exit 1
fi

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
work=$(mktemp -d "${TMPDIR:-/tmp}/vantaro-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
tree="$work/vantaro-$version"
mkdir "$tree"
# The tree as the source package would hold it: what git tracks and what
# is new beside it, without ignored files (build trees among them).
git ls-files -z --cached --others --exclude-standard | (cd "$src" && xargs -0 tar cf - --) | (cd "$tree" && tar xf -)

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) || {
  tail -n 60 "$work/build.log" >&2
  echo "debian-packages: dpkg-buildpackage failed" >&2
  exit 1
}
arch=$(dpkg --print-architecture)
changes="$work/vantaro_${version}_${arch}.changes"
for p in vantaro libvantaro-dev python3-vantaro; do
  [ -f "$work/${p}_${version}_${arch}.deb" ] || { echo "debian-packages: no ${p} package" >&2; exit 1; }
done

if [ -n "${VANTARO_DEB_OUT:-}" ]; then
  cp "$work"/*.deb "$work"/*.buildinfo "$changes" "$VANTARO_DEB_OUT"/
fi

if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error --display-info "$changes" >"$work/lintian.log" 2>&1 || {
    cat "$work/lintian.log" >&2
    echo "debian-packages: lintian reports errors" >&2
    exit 1
  }
  sed 's/^/lintian: /' "$work/lintian.log"
else
  echo "debian-packages: lintian is not installed: its check skipped"
fi

# The source package leaves a working copy's build trees out.
mkdir -p "$tree/build-decoy" "$tree/obj-decoy"
touch "$tree/build-decoy/CMakeCache.txt" "$tree/obj-decoy/x.o"
(cd "$work" && dpkg-source -b "vantaro-$version" >"$work/source.log" 2>&1) || {
  cat "$work/source.log" >&2
  echo "debian-packages: dpkg-source failed" >&2
  exit 1
}
if tar tf "$work/vantaro_$version.tar.xz" | grep -E '/(build-decoy|obj-decoy)/' >&2; then
  echo "debian-packages: build trees went into the source package" >&2
  exit 1
fi

root="$work/root"
for p in vantaro libvantaro-dev python3-vantaro; do
  dpkg -x "$work/${p}_${version}_${arch}.deb" "$root"
done
sample="$src/samples/TR01LE01.DDF"

# The program and its manual page.
"$root/usr/bin/vantaro" -q -o "$work/report.txt" "$sample"
grep -q 'END OF FILE' "$work/report.txt"
[ -f "$root/usr/share/man/man1/vantaro.1.gz" ] && [ -f "$root/usr/share/man/man3/f123.3.gz" ]

# The C example against the unpacked library, through its pkg-config file.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
pc="$root/usr/lib/$multiarch/pkgconfig"
example="$root/usr/share/doc/libvantaro-dev/examples/ddfwalk.c"
[ -f "$example" ] || example="$example.gz"
case "$example" in *.gz) gzip -dc "$example" >"$work/ddfwalk.c" ;; *) cp "$example" "$work/ddfwalk.c" ;; esac
if command -v pkg-config >/dev/null 2>&1; then
  flags=$(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs vantaro)
else
  flags="-I$root/usr/include/vantaro $root/usr/lib/$multiarch/libf123.a -lstdc++ -lm"
fi
# shellcheck disable=SC2086
cc -std=c99 "$work/ddfwalk.c" -o "$work/ddfwalk" $flags
"$work/ddfwalk" "$sample" >"$work/walk.txt"
grep -q -- '-- end of file' "$work/walk.txt"

# The Python module, imported from the unpacked package alone.
(cd "$work" && PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 -c '
import sys, vantaro
assert vantaro.__file__.startswith(sys.argv[1]), vantaro.__file__
with vantaro.open(sys.argv[2]) as r:
    recs = list(r)
assert [x.number for x in recs] == [1, 2, 3]
assert recs[0]["SADR"].rows[0][0].int == -1520000
print("python3-vantaro: walked %d records from %s" % (len(recs), vantaro.__file__))
' "$root" "$sample")
for p in vantaro libvantaro-dev python3-vantaro; do dpkg -c "$work/${p}_${version}_${arch}.deb" | awk -v p="$p" '{print p": "$6}'; done
echo "debian packages built, checked by lintian and run from $root: vantaro, libvantaro-dev, python3-vantaro"
