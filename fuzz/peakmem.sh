#!/bin/sh
# Peak memory of the browse utility on files with pathological directories
# (huge counts and lengths), beside the bundled sample for comparison. The
# lengths a file states must be checked before anything is allocated from
# them, so every figure should stay near the sample's.
# usage: fuzz/peakmem.sh VANTARO_BINARY   (needs GNU time, /usr/bin/time)
set -eu
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vantaro-peakmem-XXXXXX")
trap 'rm -rf "$work"' EXIT
FT=$(printf '\036')

cp "$root/samples/TR01LE01.DDF" "$work/sample.ddf"
# DDR directory entries of 9-digit lengths and positions
{ printf '002002L   0600069   9904'; printf '0001999999999000000000LE01999999999999999999%s' "$FT"
  printf '0100;&DDF RECORD IDENTIFIER%s' "$FT"; } >"$work/ddr-huge-len.ddf"
# a DDR leader claiming a base address of 99999 (a 99974-byte directory) in a short file
{ printf '999992L   0699999   9904'; printf '0001999999999000000000%s' "$FT"; } >"$work/ddr-huge-base.ddf"
# a valid DDR followed by a data record with huge lengths, base and record length
head -c "$(head -c 5 "$root/samples/TR01LE01.DDF" | sed 's/^0*//')" "$root/samples/TR01LE01.DDF" >"$work/dr-huge.ddf"
{ printf '99999 D     99999   9904'; printf '0001999999999000000000LE01999999999999999999%s' "$FT"
  printf '1%s' "$FT"; } >>"$work/dr-huge.ddf"
# a data record whose field carries its own dimensions, 99999 by 99999
{ printf '000902L   0600041   2204'; printf '00012800MATX2128%s' "$FT"
  printf '0100;&DDF RECORD IDENTIFIER%s' "$FT"; printf '2600;&MATRIX\037\037(I(1))%s' "$FT"; } >"$work/dims.ddf"
{ printf '00057 D     00039   2104'; printf '0001020MATX162%s' "$FT"
  printf '1%s2\03799999\03799999\0371%s' "$FT" "$FT"; } >>"$work/dims.ddf"

printf '%-20s %10s %s\n' file max-rss-kB exit
for f in "$work"/*.ddf; do
  out=$(cd "$work" && /usr/bin/time -v "$bin" "$(basename "$f")" 2>&1 >/dev/null) && st=0 || st=$?
  rss=$(printf '%s\n' "$out" | sed -n 's/.*Maximum resident set size (kbytes): //p')
  printf '%-20s %10s %s\n' "$(basename "$f")" "$rss" "$st"
done
