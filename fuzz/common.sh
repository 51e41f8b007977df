# shellcheck shell=sh
# Sourced by run-fuzz.sh and campaign.sh: what every fuzzing run of a target
# shares.

# Every target, in the order the runs take them.
# shellcheck disable=SC2034
FUZZ_TARGETS="browse fields format write check report conv ddrec s57 values select stream cli updates"

# The limits of every run: a hang, a memory blow-up or an input longer than
# any the seeds need is a finding or cut.
# shellcheck disable=SC2034
FUZZ_LIMITS="-timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=128 -max_len=65536 -print_final_stats=1"

# seed_dirs TARGET WORK TESTDATA: the seed folders of a target (the report
# target takes the browse seeds; the targets of file bytes also the real
# files).
seed_dirs() {
  case $1 in
    report | select | stream) s="$2/seeds/browse" ;;
    *) s="$2/seeds/$1" ;;
  esac
  [ -d "$s" ] || s=""
  case $1 in
    format | conv | ddrec | s57 | values | cli | updates) ;;
    *) if [ -d "$3" ]; then s="$s $3"; fi ;;
  esac
  echo "$s"
}
