#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# as many at once as there are cores (at most 8), then replays the regression
# corpus (tests/regress) through every target.
# usage: fuzz/run-fuzz.sh [SECONDS_PER_TARGET]   (default 60)
# Environment: VANTARO_FUZZ_BUILD (build directory, default build-fuzz),
# VANTARO_FUZZ_TARGETS (default: every target, those that exist),
# VANTARO_FUZZ_PARALLEL (targets run at once, default the cores).
# Findings go to BUILD/fuzz-work/artifacts-TARGET/; the exit status is 1
# when any target found something or any regression input fails.
set -eu
secs=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/fuzz/common.sh"
build=${VANTARO_FUZZ_BUILD:-$root/build-fuzz}
targets=${VANTARO_FUZZ_TARGETS:-$FUZZ_TARGETS}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
parallel=${VANTARO_FUZZ_PARALLEL:-$jobs}

cc=$(command -v clang || command -v clang-14 || true)
cxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "run-fuzz: clang is needed (Debian: clang-14 libclang-rt-14-dev)" >&2
  exit 2
fi
CC=$cc CXX=$cxx cmake -S "$root" -B "$build" -DVANTARO_FUZZ=ON -DVANTARO_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_all -j "$jobs" >/dev/null

work=$build/fuzz-work
rm -rf "$work/seeds"
mkdir -p "$work/seeds"
testdata=$root/../shared/testdata
# with the real files, also the S-57 target's pairs of cell and update
if [ -d "$testdata/s57" ]; then
  "$build/fuzz/fuzz_mkseeds" "$work/seeds" "$testdata"
else
  "$build/fuzz/fuzz_mkseeds" "$work/seeds"
fi
# Scratch files of the targets stay in the work folder.
mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

rc=0
# Waits for the targets started so far and says how each ended.
wait_all() {
for p in $pids; do
  pid=${p%%:*}
  t=${p#*:}
  if wait "$pid"; then
    res=ok
  else
    res=FINDING
    rc=1
  fi
  line=$(grep -E '^#[0-9]+' "$work/log-$t" | tail -1)
  echo "fuzz_$t: $res; $line"
  [ "$res" = ok ] || tail -40 "$work/log-$t"
done
pids=""
running=0
}

pids=""
running=0
for t in $targets; do
  bin=$build/fuzz/fuzz_$t
  [ -x "$bin" ] || continue
  mkdir -p "$work/corpus-$t" "$work/artifacts-$t"
  # shellcheck disable=SC2086,SC2046
  "$bin" -max_total_time="$secs" $FUZZ_LIMITS -artifact_prefix="$work/artifacts-$t/" \
    "$work/corpus-$t" $(seed_dirs "$t" "$work" "$testdata") >"$work/log-$t" 2>&1 &
  pids="$pids $!:$t"
  running=$((running + 1))
  [ "$running" -lt "$parallel" ] || wait_all
done
wait_all

# The regression corpus, through every target.
regress=""
for f in "$root"/tests/regress/*; do
  case $f in *.md) continue ;; esac
  [ -f "$f" ] && regress="$regress $f"
done
if [ -n "$regress" ]; then
  for t in $targets; do
    bin=$build/fuzz/fuzz_$t
    [ -x "$bin" ] || continue
    # shellcheck disable=SC2086
    if "$bin" -runs=1 $regress >"$work/replay-$t" 2>&1; then
      echo "fuzz_$t: regression corpus replayed ($(echo $regress | wc -w) files)"
    else
      echo "fuzz_$t: regression corpus FAILED"
      tail -40 "$work/replay-$t"
      rc=1
    fi
  done
fi
exit $rc
