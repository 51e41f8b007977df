#!/bin/sh
# A long fuzz campaign on the machine's cores: builds the targets as
# fuzz/run-fuzz.sh does (and makes the same seeds by running it for one
# second a target), then fuzzes every target for HOURS, each on its share of
# the cores, and prints per target the executions, the coverage at the start
# and the end, and the findings (files the campaign added to
# BUILD/fuzz-work/artifacts-TARGET/; the exit status is 1 when there are any).
# The corpora grow in BUILD/fuzz-work/corpus-TARGET/, for the next campaign
# and for fuzz/coverage.sh.
# usage: fuzz/campaign.sh HOURS   (fractions allowed: 0.25)
# Environment: VANTARO_FUZZ_BUILD, VANTARO_FUZZ_TARGETS as for run-fuzz.sh;
# VANTARO_FUZZ_CORES (default: all cores).
set -eu
[ $# -ge 1 ] || { echo "usage: fuzz/campaign.sh HOURS" >&2; exit 2; }
hours=$1
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/fuzz/common.sh"
build=${VANTARO_FUZZ_BUILD:-$root/build-fuzz}
targets=${VANTARO_FUZZ_TARGETS:-$FUZZ_TARGETS}
cores=${VANTARO_FUZZ_CORES:-$(nproc 2>/dev/null || echo 2)}
work=$build/fuzz-work

# the build and the seeds; a finding of this short run is the campaign's too
VANTARO_FUZZ_BUILD=$build VANTARO_FUZZ_TARGETS=$targets "$root/fuzz/run-fuzz.sh" 1 >/dev/null || true

# shellcheck disable=SC2086
set -- $targets
n=0
for t in "$@"; do [ -x "$build/fuzz/fuzz_$t" ] && n=$((n + 1)); done
[ "$n" -gt 0 ] || { echo "campaign: no fuzz target built" >&2; exit 2; }
total=$(awk -v h="$hours" 'BEGIN { printf "%d", h * 3600 }')
# With a core or more for every target all run the whole time, each with
# its share of the cores (libFuzzer's fork mode, which also goes on after a
# finding); with fewer cores they run
# in rounds of as many targets as there are cores, each round an equal part
# of the time.
if [ "$cores" -ge "$n" ]; then
  per=$((cores / n))
  rounds=1
  at_once=$n
else
  per=1
  at_once=$cores
  rounds=$(((n + cores - 1) / cores))
fi
secs=$((total / rounds))
[ "$secs" -ge 1 ] || secs=1
echo "campaign: $n targets, $cores cores, $rounds round(s) of $secs s, $per process(es) a target"

mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
testdata=$root/../shared/testdata

run_one() {
  t=$1
  bin=$build/fuzz/fuzz_$t
  mkdir -p "$work/corpus-$t" "$work/artifacts-$t"
  # fork mode, so that a finding is kept and the campaign goes on
  fork="-fork=$per -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1"
  # shellcheck disable=SC2086,SC2046
  "$bin" -max_total_time="$secs" $FUZZ_LIMITS -artifact_prefix="$work/artifacts-$t/" $fork \
    "$work/corpus-$t" $(seed_dirs "$t" "$work" "$testdata") >"$work/campaign-$t.log" 2>&1 || true
}

summary() {
  t=$1
  log=$work/campaign-$t.log
  # the coverage counts of libFuzzer's status lines, the first and the last
  # (fork mode counts every feature: its figures are larger than a single
  # process's)
  start=$(grep -aE '^#[0-9]+:? .*cov: ' "$log" | head -1 | sed -E 's/.*cov: ([0-9]+).*/\1/')
  end=$(grep -aE '^#[0-9]+:? .*cov: ' "$log" | tail -1 | sed -E 's/.*cov: ([0-9]+).*/\1/')
  execs=$(grep -aE 'stat::number_of_executed_units' "$log" | awk '{s += $2} END {print s + 0}')
  if [ "$execs" = 0 ]; then execs=$(grep -aE '^#[0-9]+' "$log" | tail -1 | sed -E 's/^#([0-9]+).*/\1/'); fi
  found=$(find "$work/artifacts-$t" -type f -newer "$stamp" | wc -l)
  corp=$(find "$work/corpus-$t" -type f | wc -l)
  printf '%-8s executions %10s  coverage %6s -> %-6s corpus %6s  findings %s\n' \
    "$t" "${execs:-0}" "${start:-?}" "${end:-?}" "$corp" "$found"
}

stamp=$work/campaign-start
touch "$stamp"
i=0
pids=""
for t in "$@"; do
  [ -x "$build/fuzz/fuzz_$t" ] || continue
  run_one "$t" &
  pids="$pids $!"
  i=$((i + 1))
  if [ "$i" -ge "$at_once" ]; then
    for p in $pids; do wait "$p"; done
    pids=""
    i=0
  fi
done
for p in $pids; do wait "$p"; done

rc=0
for t in "$@"; do
  [ -x "$build/fuzz/fuzz_$t" ] || continue
  summary "$t"
  [ -z "$(find "$work/artifacts-$t" -type f -newer "$stamp")" ] || rc=1
done
exit $rc
