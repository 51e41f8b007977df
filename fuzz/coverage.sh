#!/bin/sh
# Line coverage of the library and the program's rooms under the fuzz
# targets: builds the targets again with clang's source-based coverage
# (BUILD-cov), runs each once over its corpus and seeds in the fuzz work
# folder (BUILD/fuzz-work, grown by fuzz/run-fuzz.sh or fuzz/campaign.sh),
# merges the profiles and prints every source file under src/ with its line
# coverage, and the total. The full table is BUILD-cov/coverage.txt, a line
# by line view BUILD-cov/coverage-lines.txt.
# usage: fuzz/coverage.sh
# Environment: VANTARO_FUZZ_BUILD, VANTARO_FUZZ_TARGETS as for run-fuzz.sh.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/fuzz/common.sh"
build=${VANTARO_FUZZ_BUILD:-$root/build-fuzz}
cov=$build-cov
targets=${VANTARO_FUZZ_TARGETS:-$FUZZ_TARGETS}
work=$build/fuzz-work
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

tool() { command -v "$1-14" || command -v "$1" || { echo "coverage: $1 is needed (Debian: llvm-14)" >&2; exit 2; }; }
cc=$(command -v clang || command -v clang-14)
cxx=$(command -v clang++ || command -v clang++-14)
profdata=$(tool llvm-profdata)
llvmcov=$(tool llvm-cov)

CC=$cc CXX=$cxx cmake -S "$root" -B "$cov" -DVANTARO_FUZZ=ON -DVANTARO_FUZZ_COVERAGE=ON -DVANTARO_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$cov" --target fuzz_all -j "$jobs" >/dev/null

rm -rf "$cov/profiles"
mkdir -p "$cov/profiles" "$cov/tmp"
export TMPDIR="$cov/tmp"
export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
objects=""
for t in $targets; do
  bin=$cov/fuzz/fuzz_$t
  [ -x "$bin" ] || continue
  dirs=""
  [ -d "$work/corpus-$t" ] && dirs="$work/corpus-$t"
  dirs="$dirs $(seed_dirs "$t" "$work" "$root/../shared/testdata")"
  [ -n "${dirs# }" ] || dirs=""
  [ -n "$dirs" ] || { echo "coverage: no corpus for $t (run fuzz/run-fuzz.sh first)" >&2; continue; }
  # shellcheck disable=SC2086
  LLVM_PROFILE_FILE="$cov/profiles/$t-%p.profraw" "$bin" -runs=0 -max_len=65536 -timeout=30 \
    -rss_limit_mb=2048 $dirs >"$cov/run-$t.log" 2>&1 || echo "coverage: fuzz_$t stopped on an input (see $cov/run-$t.log)" >&2
  if [ -z "$objects" ]; then objects=$bin; else objects="$objects -object $bin"; fi
done
[ -n "$objects" ] || { echo "coverage: nothing ran" >&2; exit 1; }
"$profdata" merge -sparse "$cov"/profiles/*.profraw -o "$cov/fuzz.profdata"
ignore='(tests/|fuzz/|/usr/)'
# shellcheck disable=SC2086
"$llvmcov" report -instr-profile="$cov/fuzz.profdata" -ignore-filename-regex="$ignore" $objects >"$cov/coverage.txt"
# shellcheck disable=SC2086
"$llvmcov" show -instr-profile="$cov/fuzz.profdata" -ignore-filename-regex="$ignore" $objects >"$cov/coverage-lines.txt"
# The summary: every file with its lines, lines missed and line coverage
# (columns 8 to 10 of the report's table).
echo "file                                      lines  missed  line coverage"
awk -v root="$root/" 'index($1, "src/") || $1 == "TOTAL" {
  f = $1; sub(root, "", f); printf "%-40s %6s %7s  %s\n", f, $8, $9, $10 }' "$cov/coverage.txt"
# Every source file under src/ that no target holds.
for f in $(cd "$root" && find src -name '*.cpp' | sort); do
  grep -q "$f" "$cov/coverage.txt" || echo "$f: not covered (in no fuzz target, or its target had no corpus)"
done
