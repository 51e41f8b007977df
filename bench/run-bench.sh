#!/usr/bin/env bash
# run-bench.sh - times the browse on large generated files: input MB/s,
# report lines/s and MB/s, peak memory, the ratio to piping the finished
# report through cat into wc -c, time per value across field sizes, and the
# library's read loop alone, and the writer's peak memory on a million
# records. Files go to a scratch directory, never into the
# source tree. Nothing here asserts a speed; it reports.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: bench/run-bench.sh [options]

  -b DIR        build directory (default: build-bench in the source tree; configured
                and built when it has no vantaro yet; always brought up to date)
  -d DIR        scratch directory for the files (default: a new one under $TMPDIR or
                /tmp, removed at the end unless -k)
  -k            keep the scratch directory (generated files are then reused by the
                next run given the same -d)
  -n N          repetitions of every timing; the best is reported (default 3)
  -s SIZE       size of the main file of short line records (default 200M)
  -v N          total values of each field-size file (default 2000000)
  -q            quick: -s 20M -v 200000 -n 2
  -p            also profile with callgrind (a 5 MB line file and one 100 000-value
                field) and print the top functions
  -h            this help

Environment: VANTARO_BIN=PATH times that vantaro binary instead of the build's (to
compare a change with the version before it); TMPDIR is where scratch directories go.
EOF
}

SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$SRC/build-bench
SCRATCH=
KEEP=0
REPEAT=3
SIZE=200M
VALUES=2000000
PROFILE=0
while getopts "b:d:kn:s:v:qph" opt; do
    case $opt in
    b) BUILD=$OPTARG ;;
    d) SCRATCH=$OPTARG ;;
    k) KEEP=1 ;;
    n) REPEAT=$OPTARG ;;
    s) SIZE=$OPTARG ;;
    v) VALUES=$OPTARG ;;
    q) SIZE=20M; VALUES=200000; REPEAT=2 ;;
    p) PROFILE=1 ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
done

# ---- Build ----------------------------------------------------------------
mkdir -p "$BUILD"
# Programs are run from the scratch directory: the build directory is made absolute.
BUILD=$(cd "$BUILD" && pwd)
if [[ ! -f $BUILD/CMakeCache.txt ]]; then
    if ! cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTARO_TESTS=OFF >"$BUILD/bench-build.log" 2>&1; then
        tail -n 30 "$BUILD/bench-build.log" >&2; exit 1
    fi
fi
if ! cmake --build "$BUILD" -j4 --target vantaro bench_gen >"$BUILD/bench-build.log" 2>&1; then
    tail -n 30 "$BUILD/bench-build.log" >&2; exit 1
fi
cmake --build "$BUILD" -j4 --target bench_readloop >>"$BUILD/bench-build.log" 2>&1 || true
VANTARO=${VANTARO_BIN:-$BUILD/vantaro}
GEN=$BUILD/bench/gen
READLOOP=$BUILD/bench/readloop
[[ -x $READLOOP ]] || READLOOP=
BUILD_TYPE=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD/CMakeCache.txt")

if [[ -z $SCRATCH ]]; then
    SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/vantaro-bench-XXXXXX")
else
    mkdir -p "$SCRATCH"
fi
SCRATCH=$(cd "$SCRATCH" && pwd)
case $SCRATCH/ in "$SRC"/*) echo "run-bench: the scratch directory must lie outside the source tree" >&2; exit 2 ;; esac
cleanup() { [[ $KEEP == 1 ]] || rm -rf "$SCRATCH"; }
trap cleanup EXIT

# ---- Timing helpers -------------------------------------------------------
TIMEFORMAT='%3R %3U %3S'
HAVE_GNU_TIME=0
if [[ -x /usr/bin/time ]] && /usr/bin/time -f %M -o /dev/null true 2>/dev/null; then HAVE_GNU_TIME=1; fi

# Peak resident set size (kB) of a command, by polling /proc when GNU time
# is missing: VmHWM is the kernel's own high-water mark, so a late poll
# still sees the peak.
poll_rss() {
    local out=$1; shift
    "$@" &
    local pid=$! hwm=0 v
    while kill -0 "$pid" 2>/dev/null; do
        v=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$pid/status" 2>/dev/null || true)
        [[ -n $v ]] && hwm=$v
        sleep 0.02
    done
    wait "$pid"
    local rc=$?
    echo "$hwm" >"$out"
    return $rc
}

# run_timed OUTVAR cmd...: runs the command REPEAT times (the output of the
# last run is left in $SCRATCH/.out) and sets OUTVAR to "wall user sys rss_kB rc" of the fastest run.
run_timed() {
    local __var=$1; shift
    local best= i t rss rc
    for ((i = 0; i < REPEAT; i++)); do
        if [[ $HAVE_GNU_TIME == 1 ]]; then
            { time { /usr/bin/time -f %M -o "$SCRATCH/.rss" "$@" >"$SCRATCH/.out" 2>&1 && echo 0 >"$SCRATCH/.rc" ||
                echo $? >"$SCRATCH/.rc"; }; } 2>"$SCRATCH/.time"
        else
            { time { poll_rss "$SCRATCH/.rss" "$@" >"$SCRATCH/.out" 2>&1 && echo 0 >"$SCRATCH/.rc" ||
                echo $? >"$SCRATCH/.rc"; }; } 2>"$SCRATCH/.time"
        fi
        t=$(tail -n 1 "$SCRATCH/.time")
        rss=$(tail -n 1 "$SCRATCH/.rss")
        rc=$(cat "$SCRATCH/.rc")
        if [[ -z $best ]] || awk -v a="${t%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
            best="$t $rss $rc"
        fi
    done
    printf -v "$__var" '%s' "$best"
}

# time_pipe OUTVAR FILE: best wall time of cat FILE | wc -c.
time_pipe() {
    local __var=$1 f=$2 best= i t
    for ((i = 0; i < REPEAT; i++)); do
        { time cat "$f" | wc -c >/dev/null; } 2>"$SCRATCH/.time"
        t=$(tail -n 1 "$SCRATCH/.time")
        if [[ -z $best ]] || awk -v a="${t%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    done
    printf -v "$__var" '%s' "${best%% *}"
}

# check_readloop NAME: the read loop's subfield count against the generator's.
check_readloop() {
    local want got
    want=$(sed -n 's/.*subfields \([0-9]*\).*/\1/p' "$SCRATCH/$1.gen")
    got=$(sed -n 's/^subfields \([0-9]*\).*/\1/p' "$SCRATCH/.out")
    if [[ $want != "$got" ]]; then
        echo "  (readloop on $1: ${got:-no} subfields read, the generator wrote $want: $(head -c 200 "$SCRATCH/.out"))"
    fi
}

# check_report NAME LINES: a whole report has 16 lines of header and banners,
# one per subfield and one per record end but the last.
check_report() {
    local sub rec want
    sub=$(sed -n 's/.*subfields \([0-9]*\).*/\1/p' "$SCRATCH/$1.gen")
    rec=$(sed -n 's/.* bytes, \([0-9]*\) records.*/\1/p' "$SCRATCH/$1.gen")
    want=$((15 + sub + rec))
    [[ $2 == "$want" ]] || echo "  (report of $1 has $2 lines, a whole report would have $want)"
}

gen() { # gen NAME args...: generates NAME.ddf once
    local name=$1; shift
    if [[ ! -s $SCRATCH/$name.ddf || ! -f $SCRATCH/$name.args || $(cat "$SCRATCH/$name.args") != "$*" ]]; then
        "$GEN" "$@" "$SCRATCH/$name.ddf" >"$SCRATCH/$name.gen"
        echo "$*" >"$SCRATCH/$name.args"
    fi
}

mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }
# div A B [FORMAT] [SCALE]: A * SCALE / B
div() { awk -v a="$1" -v b="$2" -v f="${3:-%.1f}" -v k="${4:-1}" 'BEGIN { if (b > 0) printf f, a * k / b; else printf "-" }'; }

# ---- Does vantaro write whole reports yet? --------------------------------
gen probe --records 3 --mix line,array,raster --values 50 --dims 2x3
REPORTS=1
( cd "$SCRATCH" && "$VANTARO" probe.ddf >/dev/null 2>&1 ) || true
if ! grep -q 'END OF FILE' "$SCRATCH/probe.txt" 2>/dev/null; then
    REPORTS=0
    echo "run-bench: vantaro does not write whole reports yet (no end-of-file banner on a 3-record file);"
    echo "           only the read loop is timed."
fi
[[ -n $READLOOP ]] || echo "run-bench: readloop is not built (the library's read side is not complete yet)."

echo "VANTARO benchmark  $(date -u '+%Y-%m-%d %H:%M UTC')  build: $BUILD_TYPE  repeats: best of $REPEAT"
# The revision of the tree the build directory was configured from.
BUILD_SRC=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$BUILD/CMakeCache.txt")
REV=$(git -C "${BUILD_SRC:-$SRC}" rev-parse --short HEAD 2>/dev/null || echo "no git")
if [[ $REV != "no git" ]] && [[ -n $(git -C "${BUILD_SRC:-$SRC}" status --porcelain --untracked-files=no 2>/dev/null) ]]; then
    REV="$REV with local changes"
fi
echo "source: ${BUILD_SRC:-$SRC} ($REV)   vantaro: $VANTARO"
echo "host: $(nproc) CPUs, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)"
echo "scratch: $SCRATCH"
echo

# ---- Whole files ----------------------------------------------------------
: >"$SCRATCH/results.dat"
SIZE_BYTES=$(numfmt --from=si "$SIZE")
gen line --size "$SIZE_BYTES" --mix line
gen mixed --size $((SIZE_BYTES / 4)) --mix line=200,array=20,raster=1 --values 51000 --dims 20x10
gen reuse --size $((SIZE_BYTES / 4)) --mix line --reuse
# S-57-like chart records in a file of field control length 09.
gen chart --size $((SIZE_BYTES / 4)) --mix chart --pairs 50

browse() { # browse NAME: times vantaro and cat|wc on NAME.ddf, prints a row
    local name=$1 in=$SCRATCH/$1.ddf rep=$SCRATCH/$1.txt r w u s rss rc inb repb lines pipe rl=-
    inb=$(stat -c %s "$in")
    if [[ $REPORTS == 1 ]]; then
        run_timed r bash -c 'cd "$1" && exec "$2" "$3"' _ "$SCRATCH" "$VANTARO" "$1.ddf"
        read -r w u s rss rc <<<"$r"
        repb=$(stat -c %s "$rep")
        lines=$(wc -l <"$rep")
        check_report "$name" "$lines"
        time_pipe pipe "$rep"
        [[ $rc == 0 ]] || echo "  (vantaro exited with status $rc on $name)"
    fi
    if [[ -n $READLOOP ]]; then
        run_timed r "$READLOOP" "$in"
        rl=${r%% *}
        check_readloop "$name"
    fi
    if [[ $REPORTS == 1 ]]; then
        printf '%-8s %8s %8s %8s %9s %10s %8s %8s %8s %7s %8s\n' "$name" "$(mb "$inb")" "$w" \
            "$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.3f", u + s }')" "$(div "$inb" "$w" %.1f 1e-6)" \
            "$(div "$lines" "$w" %.0f)" "$(div "$repb" "$w" %.1f 1e-6)" "$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')" \
            "$pipe" "$(div "$w" "$pipe" %.2f)" "$rl"
        echo "$name $inb $w $u $s $rss $repb $lines $pipe $rl" >>"$SCRATCH/results.dat"
    else
        printf '%-8s %8s %8s %8s %9s %10s %8s %8s %8s %7s %8s\n' "$name" "$(mb "$inb")" - - - - - - - - "$rl"
    fi
}

echo "Whole files (wall seconds; MB = 10^6 bytes; ratio = browse wall / cat|wc wall)"
printf '%-8s %8s %8s %8s %9s %10s %8s %8s %8s %7s %8s\n' file "in MB" wall cpu "in MB/s" "lines/s" "rep MB/s" "peak MB" "cat|wc" ratio readloop
for f in line mixed reuse chart; do browse "$f"; done
if [[ $REPORTS == 1 ]]; then
    echo "  line: the whole browse should take at most 6x cat|wc (ratio <= 6)."
    awk '$1 == "line" { l = $7 / $3 } $1 == "chart" { c = $7 / $3 }
         END { if (l > 0 && c > 0) printf "  chart: report MB/s %.1f, line %.1f: line/chart %.2f (target <= 1.3)\n", c / 1e6, l / 1e6, l / c }' \
        "$SCRATCH/results.dat"
fi
echo

# ---- The JSON Lines report ------------------------------------------------
# The same files browsed with --json: the JSON report against the text
# report timed above. A whole JSON report has one line per record and its
# ddr and end lines.
if [[ $REPORTS == 1 ]]; then
    echo "JSON Lines report against the text report (wall seconds; ratio = json wall / text wall)"
    printf '%-8s %8s %8s %9s %9s %7s\n' file text json "text MB" "json MB" ratio
    while read -r name inb w u s rss repb lines pipe rl; do
        run_timed r bash -c 'cd "$1" && exec "$2" --json "$3"' _ "$SCRATCH" "$VANTARO" "$name.ddf"
        read -r jw ju js jrss jrc <<<"$r"
        jrep=$SCRATCH/$name.jsonl
        [[ $jrc == 0 ]] || echo "  (vantaro --json exited with status $jrc on $name)"
        rec=$(sed -n 's/.* bytes, \([0-9]*\) records.*/\1/p' "$SCRATCH/$name.gen")
        jl=$(wc -l <"$jrep")
        [[ $jl == $((rec + 2)) ]] || echo "  (JSON report of $name has $jl lines, a whole one would have $((rec + 2)))"
        printf '%-8s %8s %8s %9s %9s %7s\n' "$name" "$w" "$jw" "$(mb "$repb")" "$(mb "$(stat -c %s "$jrep")")" \
            "$(div "$jw" "$w" %.2f)"
        rm -f "$jrep"
    done <"$SCRATCH/results.dat"
    echo "  the JSON report should take at most 1.5x the text report (ratio <= 1.5)."
    echo
fi

# ---- Streams and the summary ---------------------------------------------
# The same files read through a pipe (cat FILE | vantaro -), gzipped (the
# .gz made once, at level 1, not timed) and summed up by --stats, against
# the plain browse timed above; peak memory beside each.
if [[ $REPORTS == 1 ]]; then
    echo "Piped, gzip and --stats runs against the plain browse (wall seconds; ratio = run wall / plain wall)"
    printf '%-8s %8s %8s %7s %8s %8s %7s %8s %7s %8s\n' file plain piped ratio "peak MB" gzip ratio "peak MB" stats ratio
    while read -r name inb w u s rss repb lines pipe rl; do
        [[ -f $SCRATCH/$name.ddf.gz ]] || gzip -1 -c "$SCRATCH/$name.ddf" >"$SCRATCH/$name.ddf.gz"
        run_timed r bash -c 'cd "$1" && cat "$3" | "$2" -o "$4" -' _ "$SCRATCH" "$VANTARO" "$name.ddf" "$name.piped.txt"
        read -r pw pu ps prss prc <<<"$r"
        cmp -s <(tail -n +7 "$SCRATCH/$name.piped.txt") <(tail -n +7 "$SCRATCH/$name.txt") ||
            echo "  (the piped report of $name differs from its file's)"
        rm -f "$SCRATCH/$name.piped.txt"
        run_timed r bash -c 'cd "$1" && exec "$2" -o "$4" "$3"' _ "$SCRATCH" "$VANTARO" "$name.ddf.gz" "$name.gz.txt"
        read -r gw gu gs grss grc <<<"$r"
        rm -f "$SCRATCH/$name.gz.txt"
        run_timed r bash -c 'cd "$1" && exec "$2" --stats -o "$4" "$3"' _ "$SCRATCH" "$VANTARO" "$name.ddf" "$name.stats.txt"
        read -r sw su ss srss src <<<"$r"
        rm -f "$SCRATCH/$name.stats.txt" "$SCRATCH/$name.ddf.gz"
        [[ $prc == 0 && $grc == 0 && $src == 0 ]] || echo "  (a run on $name exited with status $prc $grc $src)"
        printf '%-8s %8s %8s %7s %8s %8s %7s %8s %7s %8s\n' "$name" "$w" "$pw" "$(div "$pw" "$w" %.2f)" \
            "$(awk -v k="$prss" 'BEGIN { printf "%.1f", k / 1024 }')" "$gw" "$(div "$gw" "$w" %.2f)" \
            "$(awk -v k="$grss" 'BEGIN { printf "%.1f", k / 1024 }')" "$sw" "$(div "$sw" "$w" %.2f)"
    done <"$SCRATCH/results.dat"
    echo "  --stats reads the whole file and should take no longer than the browse (ratio <= 1)."
    echo
fi

# ---- The conformance check ---------------------------------------------------
# vantaro --check on the same files against the text browse timed above: the
# check reads every subfield through the library as the browse does and walks
# the file's bytes beside it, but writes no report.
if [[ $REPORTS == 1 ]]; then
    echo "Conformance check against the text browse (wall seconds; ratio = check wall / browse wall)"
    printf '%-8s %8s %8s %8s %9s %7s\n' file browse check "peak MB" findings ratio
    while read -r name inb w u s rss repb lines pipe rl; do
        run_timed r "$VANTARO" --check "$SCRATCH/$name.ddf"
        read -r cw cu cs crss crc <<<"$r"
        [[ $crc == 0 ]] || echo "  (vantaro --check exited with status $crc on $name)"
        printf '%-8s %8s %8s %8s %9s %7s\n' "$name" "$w" "$cw" "$(awk -v k="$crss" 'BEGIN { printf "%.1f", k / 1024 }')" \
            "$(wc -l <"$SCRATCH/.out")" "$(div "$cw" "$w" %.2f)"
    done <"$SCRATCH/results.dat"
    echo "  the check should take at most 1.5x the browse (ratio <= 1.5)."
    echo
fi

# ---- The writer -------------------------------------------------------------
# Peak memory of writing 1 000 000 small records, value by value and as whole
# fields: a written record's structures go when it is written, so the figure
# is that of one record (and of the process itself), whatever the count.
cmake --build "$BUILD" -j4 --target bench_writeloop >>"$BUILD/bench-build.log" 2>&1 || true
WRITELOOP=$BUILD/bench/writeloop
if [[ -x $WRITELOOP ]]; then
    echo "Writer, 1 000 000 small records (target: peak under 8 MB)"
    printf '%-10s %8s %8s %8s\n' mode "out MB" wall "peak MB"
    for mode in values whole; do
        args=(); [[ $mode == whole ]] && args=(--whole)
        run_timed r "$WRITELOOP" "${args[@]}" "$SCRATCH/written.ddf"
        read -r w u s rss rc <<<"$r"
        printf '%-10s %8s %8s %8s\n' "$mode" "$(mb "$(stat -c %s "$SCRATCH/written.ddf")")" "$w" \
            "$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')"
        [[ $rc == 0 ]] || echo "  (writeloop exited with status $rc: $(head -c 200 "$SCRATCH/.out"))"
        rm -f "$SCRATCH/written.ddf"
    done
    echo
fi

# ---- Time per value across field sizes ------------------------------------
echo "Time per value, fields of one-character A(1) values ($VALUES values per file)"
printf '%-10s %8s %8s %10s %10s %8s %10s\n' values records wall "ns/value" "peak MB" readloop "ns/value"
min=; max=; rmin=; rmax=
for n in 1000 10000 100000 1000000; do
    recs=$((VALUES / n))
    ((recs >= 1)) || recs=1
    gen "field$n" --records "$recs" --mix raster --values "$n"
    total=$((recs * n))
    w=-; nsv=-; rss=-; rl=-; rnsv=-
    if [[ $REPORTS == 1 ]]; then
        run_timed r bash -c 'cd "$1" && exec "$2" "$3"' _ "$SCRATCH" "$VANTARO" "field$n.ddf"
        read -r w u s rss rc <<<"$r"
        check_report "field$n" "$(wc -l <"$SCRATCH/field$n.txt")"
        nsv=$(div "$w" "$total" %.1f 1e9)
        rss=$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')
        [[ -z $min ]] || awk -v a="$nsv" -v b="$min" 'BEGIN { exit !(a < b) }' && min=$nsv
        [[ -z $max ]] || awk -v a="$nsv" -v b="$max" 'BEGIN { exit !(a > b) }' && max=$nsv
    fi
    if [[ -n $READLOOP ]]; then
        run_timed r "$READLOOP" "$SCRATCH/field$n.ddf"
        rl=${r%% *}
        check_readloop "field$n"
        rnsv=$(div "$rl" "$total" %.1f 1e9)
        [[ -z $rmin ]] || awk -v a="$rnsv" -v b="$rmin" 'BEGIN { exit !(a < b) }' && rmin=$rnsv
        [[ -z $rmax ]] || awk -v a="$rnsv" -v b="$rmax" 'BEGIN { exit !(a > b) }' && rmax=$rnsv
    fi
    printf '%-10s %8s %8s %10s %10s %8s %10s\n' "$n" "$recs" "$w" "$nsv" "$rss" "$rl" "$rnsv"
    rm -f "$SCRATCH/field$n.txt"
done
[[ -z $min ]] || echo "  browse: slowest/fastest ns per value = $(div "$max" "$min" %.2f) (target <= 1.3)"
[[ -z $rmin ]] || echo "  read loop: slowest/fastest ns per value = $(div "$rmax" "$rmin" %.2f)"
echo

# ---- Profile --------------------------------------------------------------
if [[ $PROFILE == 1 ]]; then
    if ! command -v valgrind >/dev/null; then
        echo "run-bench: valgrind is not installed; no profile"
    elif [[ $REPORTS == 0 ]]; then
        echo "run-bench: no profile while vantaro writes no reports"
    else
        gen prof-line --size 5M --mix line
        gen prof-field --records 1 --mix raster --values 100000
        for p in prof-line prof-field; do
            ( cd "$SCRATCH" && valgrind --tool=callgrind --callgrind-out-file="$p.cg" "$VANTARO" "$p.ddf" >/dev/null 2>&1 ) || true
            # head ends the pipe early; that is no failure.
            echo "callgrind, $p: the 25 functions of highest self cost (instructions)"
            { callgrind_annotate "$SCRATCH/$p.cg" 2>/dev/null || true; } | sed -n '/file:function/,$p' | sed -n '3,27p' |
                sed 's|\[/[^]]*/\([^/]*\)\]$|[\1]|' || true
            echo "callgrind, $p: the 25 functions of highest inclusive cost"
            { callgrind_annotate --inclusive=yes "$SCRATCH/$p.cg" 2>/dev/null || true; } | sed -n '/file:function/,$p' |
                grep -v 'below main\|ld-linux\|libc-start\|libc_start' | sed -n '3,27p' | sed 's|\[/[^]]*/\([^/]*\)\]$|[\1]|' || true
            echo
        done
        echo "callgrind files: $SCRATCH/prof-line.cg, $SCRATCH/prof-field.cg (kept with -k)"
    fi
fi

# Reports are large; keep only the generated inputs when -k is given.
rm -f "$SCRATCH"/*.txt "$SCRATCH"/*.jsonl
