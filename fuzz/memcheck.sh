#!/bin/sh
# Runs the browse utility under valgrind memcheck on a handful of files: the
# bundled sample, every input of the regression corpus, a file with a
# pathological directory and, when present, the smallest file of each folder
# of the real-file corpus; each for the text report and for the JSON report.
# Zero errors and zero leaks are required.
# usage: fuzz/memcheck.sh [VANTARO_BINARY]
# Without an argument it builds its own binary in build-memcheck, without
# sanitizers and with the allocator's free lists off (MEM123_POOL=0), so
# that memcheck sees every block's own allocation and release.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ge 1 ]; then
  bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
else
  jobs=$(nproc 2>/dev/null || echo 2)
  [ "$jobs" -gt 8 ] && jobs=8
  cmake -S "$root" -B "$root/build-memcheck" -DVANTARO_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS=-DMEM123_POOL=0 >/dev/null
  cmake --build "$root/build-memcheck" --target vantaro -j "$jobs" >/dev/null
  bin=$root/build-memcheck/vantaro
fi
command -v valgrind >/dev/null 2>&1 || { echo "memcheck: valgrind is needed (Debian: valgrind)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vantaro-memcheck-XXXXXX")
trap 'rm -rf "$work"' EXIT

files="$root/samples/TR01LE01.DDF"
for f in "$root"/tests/regress/*; do
  case $f in *.md) continue ;; esac
  [ -f "$f" ] && files="$files $f"
done
testdata=$root/../shared/testdata
if [ -d "$testdata" ]; then
  for d in "$testdata"/*/; do
    f=$(find "$d" -type f ! -name '*.md' ! -name '*.txt' -size -200k -printf '%s %p\n' 2>/dev/null | sort -n | head -1 | cut -d' ' -f2-)
    [ -n "$f" ] && files="$files $f"
  done
fi
# A directory of huge counts and lengths: 9-digit lengths and positions
# pointing far past the end of a 200-byte file.
printf '002002L   0600069   9904' >"$work/huge-dir.src"
printf '0001999999999000000000LE01999999999999999999\036' >>"$work/huge-dir.src"
printf '0100;&DDF RECORD IDENTIFIER\036' >>"$work/huge-dir.src"
files="$files $work/huge-dir.src"

n=0
fail=0
for f in $files; do
  n=$((n + 1))
  d=$work/run$n
  mkdir "$d"
  cp "$f" "$d/in.ddf"
  for mode in --text --json; do
    set -- in.ddf
    [ "$mode" = --json ] && set -- --json in.ddf
    if (cd "$d" && valgrind -q --tool=memcheck --error-exitcode=99 --leak-check=full \
          --errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible \
          "$bin" "$@" >out 2>err); then
      st=0
    else
      st=$?
    fi
    if [ "$st" -ne 0 ] && [ "$st" -ne 1 ]; then
      echo "memcheck: $(basename "$f") ($mode): exit $st"
      cat "$d/err"
      fail=1
    fi
  done
done
if [ "$fail" -ne 0 ]; then exit 1; fi
echo "memcheck: $n files (text and JSON reports), no errors, no leaks"
