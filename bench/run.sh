#!/usr/bin/env bash
# KALO against the peer solvers and against the walk's own limit.
#
#   bench/run.sh [BUILD_DIR]            (what `make bench` runs; BUILD_DIR: build-bench)
#   bench/run.sh --threads [BUILD_DIR]  (`make bench-threads`: only the section
#                                        on every core against one thread)
#   bench/run.sh --scaling [BUILD_DIR]  (`make bench-scaling`: only the input-scaling
#                                        table, spliced into bench/RESULTS.md)
#   bench/run.sh --field [BUILD_DIR]    (`make bench-field`: only the field collection's
#                                        section, spliced into bench/RESULTS.md)
#
# Installs what is missing from Debian's packages, builds KALO, the limit
# programs and the micro benchmarks in BUILD_DIR, checks that every program
# finds as many solutions of every puzzle as KALO (and fails loudly if not),
# then times whole processes with hyperfine and writes bench/RESULTS.md.
#
# Settings, from the environment:
#   BENCH_PEER_LIMIT  seconds one peer run may take (default 30; 0: no limit).
#                     A peer that takes longer on a puzzle is stopped and
#                     shown as slower than the limit, neither checked nor timed.
#   BENCH_BUDGET      seconds of timed runs aimed at per peer and puzzle (default 3)
#   BENCH_RUNS        the fewest timed runs of KALO and the limit programs (default 10;
#                     hyperfine goes on to about 3 s of runs)
#   BENCH_MAX_RUNS    the most timed runs of any one command (default 300)
#   BENCH_STARTUP_ROUNDS  rounds of BENCH_MAX_RUNS runs each of the start-up
#                     puzzle and of `true`, alternated (default 10)
#   BENCH_THREAD_RUNS timed runs of the ninety-nine-line puzzle (default 3; one takes
#                     some 18 s on one thread)
#   BENCH_RESULTS     where the table goes (default bench/RESULTS.md)
#   BENCH_SCALING_RUNS  runs per input of the scaling table (default 3)
#   BENCH_BASELINE    a commit of KALO to run beside this one in the scaling
#                     table (built from `git archive` in BUILD_DIR/baseline)
#   BENCH_FIELD_BASE  the commit that the field collection's section runs beside
#                     this one (default c42b88c, the code before the field's
#                     work; built from `git archive` in BUILD_DIR/field/base)
#   BENCH_FIELD_COUNT puzzles of the field collection (default 40000; fewer: its
#                     first ones, a sample whose digest is not checked)
#   BENCH_FIELD_RUNS  rounds of the whole collection in process, each build's
#                     in turn (default 3; a puzzle's time is its median)
#   BENCH_FIELD_PROCESS_RUNS  rounds of one process per puzzle (default 1)
#   BENCH_FIELD_JOBS  processes that make the collection (default: the CPUs, at most 8)
#   BENCH_FIELD_IR    the first puzzles whose instructions callgrind counts
#                     (default 400; 0: none)
set -euo pipefail

scaling_only=no
if [[ ${1:-} == --scaling ]]; then
    scaling_only=yes
    shift
fi
field_only=no
if [[ ${1:-} == --field ]]; then
    field_only=yes
    shift
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
threads_mode=0
if [[ ${1:-} == --threads ]]; then
    threads_mode=1
    shift
fi
build=$(realpath -m "${1:-$root/build-bench}")
peer_limit=${BENCH_PEER_LIMIT:-30}
budget=${BENCH_BUDGET:-3}
runs=${BENCH_RUNS:-10}
results_md=${BENCH_RESULTS:-$root/bench/RESULTS.md}
max_runs=${BENCH_MAX_RUNS:-300}
out=$build/results
python=/usr/bin/python3

say() { printf 'bench: %s\n' "$*" >&2; }
die() {
    printf '\nbench: FAILED: %s\n\n' "$*" >&2
    exit 1
}

# ---- Tools -------------------------------------------------------------------

install_missing() {
    local missing=()
    command -v hyperfine >/dev/null || missing+=(hyperfine)
    command -v minizinc >/dev/null || missing+=(minizinc)
    command -v fzn-gecode >/dev/null || missing+=(flatzinc)
    command -v swipl >/dev/null || missing+=(swi-prolog-nox)
    command -v gplc >/dev/null || missing+=(gprolog)
    [[ -x $python ]] || missing+=(python3)
    [[ -x /usr/bin/time ]] || missing+=(time)
    command -v valgrind >/dev/null || missing+=(valgrind)
    command -v git >/dev/null || missing+=(git)
    command -v cmake >/dev/null || missing+=(cmake)
    command -v g++ >/dev/null || missing+=(g++)
    command -v pkg-config >/dev/null || missing+=(pkg-config)
    dpkg -s libbenchmark-dev >/dev/null 2>&1 || missing+=(libbenchmark-dev)
    dpkg -s nettle-dev >/dev/null 2>&1 || missing+=(nettle-dev)
    if ((${#missing[@]})); then
        say "installing ${missing[*]}"
        command -v apt-get >/dev/null || die "apt-get is needed to install ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q >&2 || die "apt-get update failed"
        apt-get install -y -q --no-install-recommends "${missing[@]}" >&2 ||
            die "could not install ${missing[*]}"
    fi
    minizinc --solvers 2>/dev/null | grep -q 'org.gecode.gecode' ||
        die "MiniZinc has no Gecode backend (Debian package flatzinc)"
}

configure() {
    say "building in $build"
    mkdir -p "$build"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKALO_TESTS=OFF -DKALO_BENCH=ON \
        >"$build/bench-cmake.log" 2>&1 || { cat "$build/bench-cmake.log" >&2; die "cmake failed"; }
}

build_kalo() {
    configure
    cmake --build "$build" -j "$(nproc)" --target kalo kalo_stage >"$build/bench-build.log" 2>&1 ||
        { tail -40 "$build/bench-build.log" >&2; die "build failed"; }
}

build_all() {
    configure
    # the default target: KALO with its integrity manifest, and the bench programs
    cmake --build "$build" -j "$(nproc)" >"$build/bench-build.log" 2>&1 ||
        { tail -40 "$build/bench-build.log" >&2; die "build failed"; }
    mkdir -p "$build/bench/peers"
    (cd "$build/bench/peers" && gplc -o fd "$root/bench/peers/fd.pl") >&2 || die "gplc failed"
}

# A plain release build of KALO in BUILD_DIR (no bench programs): the program,
# its staged files and TARGETS.
build_release() {
    say "building in $build"
    mkdir -p "$build"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKALO_TESTS=OFF \
        >"$build/bench-cmake.log" 2>&1 || { cat "$build/bench-cmake.log" >&2; die "cmake failed"; }
    cmake --build "$build" -j "$(nproc)" --target kalo kalo_stage "$@" >"$build/bench-build.log" 2>&1 ||
        { tail -40 "$build/bench-build.log" >&2; die "build failed"; }
}

# build_commit COMMIT DIR: that commit's release build, its sources from
# `git archive` in DIR/src, built in DIR/build (the program, its staged
# files and the library).
build_commit() {
    local commit=$1 dir=$2
    rm -rf "$dir/src"
    mkdir -p "$dir/src"
    git -C "$root" archive "$commit" | tar -x -C "$dir/src" || die "no commit $commit"
    cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DKALO_TESTS=OFF \
        >"$dir/cmake.log" 2>&1 || { cat "$dir/cmake.log" >&2; die "cmake failed on $commit"; }
    cmake --build "$dir/build" -j "$(nproc)" >"$dir/build.log" 2>&1 ||
        { tail -40 "$dir/build.log" >&2; die "the build of $commit failed"; }
}

# ---- The suite ---------------------------------------------------------------

# name and the number of solutions KALO must find
suite=(
    send_more_money:25
    send_more_money_leading:1
    halves_99999:1920
    identity_ten:3628800
    halves_negative:0
    ten_digits_negative:1571520
    planets:1
    two_squared:3
    chain:1
    quotient_remainder:282
)
peers=(minizinc swi gprolog python)

kalo=$build/bin/kalo
limit=$build/bench/limit

puzzle_file() { printf '%s/bench/puzzles/%s.txt' "$root" "$1"; }

# The command that prints every solution, one word list for hyperfine -N.
print_command() {
    case $1 in
    kalo) printf '%s %s' "$kalo" "$(puzzle_file "$2")" ;;
    minizinc) printf 'minizinc --solver gecode -a %s/bench/peers/minizinc/%s.mzn' "$root" "$2" ;;
    swi) printf 'swipl %s/bench/peers/clpfd.pl print %s' "$root" "$2" ;;
    gprolog) printf '%s/bench/peers/fd print %s' "$build" "$2" ;;
    python) printf '%s %s/bench/peers/brute.py print %s' "$python" "$root" "$2" ;;
    esac
}

# The command of a peer's counting mode, one word list.
count_command() {
    case $1 in
    minizinc) printf 'minizinc --solver gecode -a -s %s/bench/peers/minizinc/%s.mzn' "$root" "$2" ;;
    *) print_command "$1" "$2" | sed 's/ print / count /' ;;
    esac
}

now() { printf '%s' "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# ---- Checks ------------------------------------------------------------------

declare -A expected peer_seconds peer_state

check_kalo() {
    local entry name want got status report_heading
    report_heading=$("$python" "$root/tests/support/reports.py" text report_heading)  # a report's first line begins so
    for entry in "${suite[@]}"; do
        name=${entry%%:*}
        want=${entry#*:}
        set +e
        got=$("$kalo" "$(puzzle_file "$name")" 2>/dev/null | awk -v h="$report_heading" 'index($0, h) == 1 { n++ } END { print n + 0 }')
        status=${PIPESTATUS[0]}
        set -e
        ((status == 0)) || die "KALO ends $name with status $status"
        [[ $got == "$want" ]] || die "KALO finds $got solutions of $name, the suite says $want"
        expected[$name]=$got
    done
    say "KALO: every puzzle has its known number of solutions"
}

check_limits() {
    local nodes
    nodes=$("$limit/bare_walk")
    [[ $nodes == "9864101 nodes" ]] || die "the bare walk visits '$nodes', not 9864101 nodes"
    cmp -s <("$limit/leaf_test") <("$kalo" "$(puzzle_file halves_negative)" 2>/dev/null) ||
        die "leaf_test does not write what KALO writes for halves_negative"
    cmp <("$limit/reports") <("$kalo" "$(puzzle_file identity_ten)" 2>/dev/null) >&2 ||
        die "the reports program does not write KALO's output of identity_ten byte for byte"
    say "limits: 9864101 nodes; leaf_test and reports write KALO's bytes exactly"
}

# Runs `command` under the time limit; leaves the summary that `filter`
# (an awk program) makes of its output in `result`, and the run's status
# (124: stopped at the limit) in `status`.
run_filtered() {
    local filter=$1 command=$2 words
    read -ra words <<<"$command"
    set +e
    result=$(timeout "$peer_limit" "${words[@]}" 2>/dev/null | awk "$filter")
    status=${PIPESTATUS[0]}
    set -e
}

# Counting mode: the number; print mode: the solution lines ("X=d ...")
# and the last line, which is the count (MiniZinc: its closing marker).
# shellcheck disable=SC2016  # awk programs
count_filter='/^%%%mzn-stat: solutions=/ { sub(/.*=/, ""); n = $0 } /^[0-9]+$/ { n = $0 } END { print n }'
# shellcheck disable=SC2016
print_filter='/^[A-Za-z]=/ { n++ } { last = $0 } END { print n + 0, last }'

check_peer() {
    local peer=$1 name=$2 want=${expected[$2]} result status t0 t1 closing
    run_filtered "$count_filter" "$(count_command "$peer" "$name")"
    if ((status == 124)); then
        peer_state[$peer/$name]=over
        say "$peer: $name: stopped at the ${peer_limit} s limit in counting mode; not timed"
        return
    fi
    ((status == 0)) || die "$peer fails on $name in counting mode (status $status)"
    [[ $result == "$want" ]] ||
        die "$peer finds '$result' solutions of $name in counting mode, KALO finds $want"
    t0=$(now)
    run_filtered "$print_filter" "$(print_command "$peer" "$name")"
    t1=$(now)
    if ((status == 124)); then
        peer_state[$peer/$name]=over
        say "$peer: $name: stopped at the ${peer_limit} s limit printing; not timed"
        return
    fi
    ((status == 0)) || die "$peer fails on $name printing (status $status)"
    closing=$want
    if [[ $peer == minizinc ]]; then
        closing='=========='
        ((want == 0)) && closing='=====UNSATISFIABLE====='
    fi
    [[ $result == "$want $closing" ]] ||
        die "$peer prints '$result' (solutions, last line) for $name, KALO finds $want"
    peer_state[$peer/$name]=ok
    peer_seconds[$peer/$name]=$(elapsed "$t0" "$t1")
    say "$peer: $name: $want solutions in both modes (${peer_seconds[$peer/$name]} s)"
}

# ---- Timing ------------------------------------------------------------------

# time_command LABEL RUNS WARMUP COMMAND: median of at least RUNS
# whole-process runs; hyperfine goes on to about 3 s of them, at most
# max_runs, so a short run is timed often enough to outlast the machine's
# moments of load.
time_command() {
    local label=$1 n=$2 warmup=$3 command=$4
    hyperfine -N --style basic --min-runs "$n" --max-runs "$((n > max_runs ? n : max_runs))" \
        --warmup "$warmup" \
        --export-json "$out/json/$label.json" --command-name "$label" "$command" >&2 ||
        die "hyperfine failed on $label"
}

# Runs for a peer: as many as fit the budget, at least one, at most max_runs.
peer_runs() {
    awk -v t="$1" -v b="$budget" -v m="$max_runs" \
        'BEGIN { n = int(b / (t > 0.001 ? t : 0.001)); if (n < 1) n = 1; if (n > m) n = m; print n }'
}

time_all() {
    local entry name peer n kalo_runs
    for entry in "${suite[@]}"; do
        name=${entry%%:*}
        kalo_runs=$runs
        [[ $name == identity_ten ]] && kalo_runs=$(((runs + 1) / 2))
        time_command "kalo--$name" "$kalo_runs" 2 "$(print_command kalo "$name")"
        for peer in "${peers[@]}"; do
            [[ ${peer_state[$peer/$name]:-} == ok ]] || continue
            n=$(peer_runs "${peer_seconds[$peer/$name]}")
            time_command "$peer--$name" "$n" "$((n > 2 ? 1 : 0))" "$(print_command "$peer" "$name")"
        done
    done
    time_command limit--bare_walk "$runs" 2 "$limit/bare_walk"
    time_command limit--leaf_test "$runs" 2 "$limit/leaf_test"
    time_command limit--reports "$(((runs + 1) / 2))" 2 "$limit/reports"
    time_startup
}

# Start-up: a one-condition puzzle against a program that does nothing, in
# rounds that alternate the two (the machine's load drifts from second to
# second, and a difference of a tenth of a millisecond is what is read);
# the median of all the runs of each.
startup_rounds=${BENCH_STARTUP_ROUNDS:-10}
time_startup() {
    local round
    mkdir -p "$out/startup"
    for round in $(seq 1 "$startup_rounds"); do
        hyperfine -N --style none --runs "$max_runs" --warmup 5 \
            --export-json "$out/startup/$round.json" \
            "$kalo $root/bench/limit/one_condition.txt" true >&2 ||
            die "hyperfine failed on start-up"
    done
    "$python" - "$out" <<'PY' || die "could not merge the start-up rounds"
import json, pathlib, statistics, sys
out = pathlib.Path(sys.argv[1])
times = {'kalo': [], 'true': []}
for path in (out / 'startup').glob('*.json'):
    kalo, true = json.loads(path.read_text())['results']
    times['kalo'] += kalo['times']
    times['true'] += true['times']
for name, t in times.items():
    result = {'results': [{'median': statistics.median(t), 'times': t}]}
    (out / 'json' / f'startup--{name}.json').write_text(json.dumps(result))
PY
}

# ---- Every core ----------------------------------------------------------------
#
# The parallel walk against KALO_THREADS=1, whole processes side by side: the
# ninety-nine-line puzzle (bound by its tests), the two output-bound puzzles
# to /dev/null and to a file, every other suite puzzle and start-up; then how
# the speed-up grows with the thread count.  Each puzzle's output is first
# checked to be the same bytes on one thread and on all.

threads_all=$(nproc)
threads_runs=${BENCH_THREAD_RUNS:-3}  # runs of the ninety-nine-line puzzle
threads_file=$build/threads-output.txt

threads_puzzle() {
    case $1 in
    ninety_nine) printf '%s/bench/threads/ninety_nine.txt' "$root" ;;
    startup) printf '%s/bench/limit/one_condition.txt' "$root" ;;
    *) puzzle_file "$1" ;;
    esac
}

# time_threads LABEL THREADS RUNS WHERE PUZZLE: WHERE is null or file.
time_threads() {
    local label=$1 threads=$2 n=$3 where=$4 puzzle=$5
    if [[ $where == file ]]; then
        KALO_THREADS=$threads hyperfine --style basic --runs "$n" --warmup 1 \
            --prepare "rm -f $threads_file" --export-json "$out/json/$label.json" \
            --command-name "$label" "$kalo $puzzle > $threads_file" >&2 ||
            die "hyperfine failed on $label"
    else
        local warmup=2
        [[ $puzzle == */ninety_nine.txt ]] && warmup=0  # some 18 s a run on one thread
        KALO_THREADS=$threads time_command "$label" "$n" "$warmup" "$kalo $puzzle"
    fi
}

check_threads() {
    local name puzzle
    for name in ninety_nine "${suite[@]%%:*}" startup; do
        puzzle=$(threads_puzzle "$name")
        cmp <(KALO_THREADS=1 "$kalo" "$puzzle" 2>&1) <(KALO_THREADS=$threads_all "$kalo" "$puzzle" 2>&1) >&2 ||
            die "$name: $threads_all threads do not write the bytes of one thread"
    done
    say "threads: every puzzle gives the same bytes on 1 and on $threads_all threads"
}

time_threads_all() {
    local name puzzle n where threads
    for name in ninety_nine "${suite[@]%%:*}" startup; do
        puzzle=$(threads_puzzle "$name")
        n=$runs
        [[ $name == ninety_nine ]] && n=$threads_runs
        for where in null file; do
            [[ $where == file && $name != identity_ten && $name != ten_digits_negative ]] && continue
            time_threads "threads--$name--$where--1" 1 "$n" "$where" "$puzzle"
            time_threads "threads--$name--$where--all" "$threads_all" "$n" "$where" "$puzzle"
        done
    done
    for name in ninety_nine identity_ten; do
        puzzle=$(threads_puzzle "$name")
        n=$runs
        [[ $name == ninety_nine ]] && n=$threads_runs
        for threads in 2 4 8; do
            ((threads < threads_all)) || continue
            time_threads "scaling--$name--$threads" "$threads" "$n" null "$puzzle"
        done
    done
    rm -f "$threads_file"
    printf 'threads_load_end\t%s\n' "$(cut -d' ' -f1-3 /proc/loadavg)" >>"$out/env.tsv"
}

# Only the parallel section: builds KALO, times it, and puts the section into
# the existing results file in place of the old one.
threads_only() {
    command -v hyperfine >/dev/null || die "hyperfine is needed (apt-get install hyperfine)"
    build_kalo
    out=$build/results-threads
    rm -rf "$out"
    mkdir -p "$out/json"
    record_environment
    check_threads
    time_threads_all
    "$python" "$root/bench/format.py" --threads "$out" "$results_md" >"$results_md.new" ||
        die "formatting failed"
    mv "$results_md.new" "$results_md"
    sed -n '/^## Every core/,/^## [^E]/p' "$results_md" | sed '$d'
    say "written to $results_md"
}

# ---- Input scaling -------------------------------------------------------------

# KALO on large generated puzzles (bench/scaling): MB/s and peak memory per
# input byte, beside BENCH_BASELINE's build when that is set.
scaling() {
    local baseline=()
    if [[ -n ${BENCH_BASELINE:-} ]]; then
        say "building the baseline ${BENCH_BASELINE} in $build/baseline"
        build_commit "$BENCH_BASELINE" "$build/baseline"
        baseline=("$build/baseline/build/bin/kalo")
        printf 'baseline\t%s\n' "$(git -C "$root" rev-parse --short "$BENCH_BASELINE")" >>"$out/env.tsv"
    fi
    say "input scaling (inputs in $build/scaling)"
    "$python" "$root/bench/scaling/measure.py" "$kalo" "$build/scaling" "$out/scaling.tsv" \
        "${baseline[@]}" || die "the input-scaling runs failed"
}

# ---- The field collection -------------------------------------------------------

# About 40,000 generated puzzles like the field's (bench/field), each with
# one exact solution: every answer of this build and of BENCH_FIELD_BASE's
# checked against the exact solver's, then both timed side by side in one
# process through the library and one process per puzzle.
field_dir=$build/field
field_base=${BENCH_FIELD_BASE:-c42b88c}
field_count=${BENCH_FIELD_COUNT:-40000}
field_runs=${BENCH_FIELD_RUNS:-3}
field_process_runs=${BENCH_FIELD_PROCESS_RUNS:-1}
field_jobs=${BENCH_FIELD_JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}
field_ir=${BENCH_FIELD_IR:-400}

# The collection, made again only when the generator or its arguments
# change; the whole one must have the digest recorded beside the generator.
field_collection() {
    local collection=$field_dir/collection key recorded digest
    key=$(cat "$root"/bench/field/{generate,exact,language}.py | sha256sum | cut -c1-64)
    key="$key $field_count"
    if [[ ! -s $collection/puzzles.tsv || $(cat "$collection/key" 2>/dev/null) != "$key" ]]; then
        say "field: making $field_count puzzles on $field_jobs processes (bench/field/generate.py)"
        rm -rf "$collection"
        "$python" "$root/bench/field/generate.py" "$collection" --count "$field_count" \
            --jobs "$field_jobs" >/dev/null || die "the field generator failed"
        printf '%s\n' "$key" >"$collection/key"
    fi
    digest=$(sha256sum <"$collection/puzzles.tsv" | cut -c1-64)
    if ((field_count == 40000)); then
        recorded=$(cut -c1-64 "$root/bench/field/collection.sha256")
        [[ $digest == "$recorded" ]] ||
            die "the field collection's SHA-256 is $digest, bench/field/collection.sha256 says $recorded"
    fi
    printf 'field_digest\t%s\n' "$digest" >>"$out/env.tsv"
}

# BENCH_FIELD_BASE's program and library, built once in a folder of their own.
field_build_base() {
    local commit
    commit=$(git -C "$root" rev-parse --verify "$field_base^{commit}") || die "no commit $field_base"
    if [[ $(cat "$field_dir/base/commit" 2>/dev/null) != "$commit" ]]; then
        say "field: building $field_base in $field_dir/base"
        rm -rf "$field_dir/base"
        build_commit "$commit" "$field_dir/base"
        printf '%s\n' "$commit" >"$field_dir/base/commit"
    fi
    printf 'field_base\t%s\n' "$(git -C "$root" rev-parse --short "$commit")" >>"$out/env.tsv"
}

# The in-process driver against each build's library, and the runner of
# one process per puzzle.
field_programs() {
    local name lib
    for name in base head; do
        lib=$build/lib
        [[ $name == base ]] && lib=$field_dir/base/build/lib
        cc -std=c99 -O2 -Wall -Wextra -Wpedantic -Werror -I"$root/include" \
            -o "$field_dir/driver-$name" "$root/bench/field/driver.c" \
            -L"$lib" -lkalo -Wl,-rpath,"$lib" || die "the field driver does not build against $lib"
    done
    cc -std=c99 -O2 -Wall -Wextra -Wpedantic -Werror -o "$field_dir/each" "$root/bench/field/each.c" ||
        die "the field's process runner does not build"
}

# On one core where taskset is there: the first one this process may use.
field_pinned() {
    if command -v taskset >/dev/null; then
        taskset -c "$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')" "$@"
    else
        "$@"
    fi
}

# The base's answers are kept beside its build while the collection stays.
field_check() {
    local name digest cached=$field_dir/base/answers.tsv
    digest=$(sha256sum <"$field_dir/collection/puzzles.tsv" | cut -c1-64)
    for name in base head; do
        say "field: checking $name's answers"
        if [[ $name == base && -s $cached && $(cat "$cached.key" 2>/dev/null) == "$digest" ]]; then
            cp "$cached" "$out/field/check-base.tsv"
        else
            "$field_dir/driver-$name" check "$field_dir/collection/puzzles.tsv" "$out/field/check-$name.tsv" \
                2>/dev/null || die "the field driver failed on $name"
        fi
        "$python" "$root/bench/field/check.py" "$field_dir/collection/puzzles.tsv" \
            "$out/field/check-$name.tsv" "$name" || die "$name's answers on the field collection are wrong"
        if [[ $name == base ]]; then
            cp "$out/field/check-base.tsv" "$cached"
            printf '%s\n' "$digest" >"$cached.key"
        fi
    done
}

# Instructions inside kalo_solve (callgrind), which the load leaves alone:
# the first BENCH_FIELD_IR puzzles, and the long-word and short-word sums of
# the first 20 pairs.
field_instructions() {
    local sample name ir
    if ! command -v valgrind >/dev/null || ((field_ir == 0)); then
        say "field: no instruction counts (valgrind missing, or BENCH_FIELD_IR=0)"
        return
    fi
    head -n "$field_ir" "$field_dir/collection/puzzles.tsv" >"$field_dir/sample-first.tsv"
    awk -F'\t' '$2 == "pair_long" && $3 <= 20' "$field_dir/collection/puzzles.tsv" >"$field_dir/sample-long.tsv"
    awk -F'\t' '$2 == "pair_short" && $3 <= 20' "$field_dir/collection/puzzles.tsv" >"$field_dir/sample-short.tsv"
    : >"$out/field/instructions.tsv"
    for sample in first long short; do
        for name in base head; do
            say "field: instructions of $name on the sample '$sample' (callgrind)"
            valgrind --tool=callgrind --toggle-collect=kalo_solve \
                --callgrind-out-file="$field_dir/callgrind-$name-$sample.out" \
                "$field_dir/driver-$name" time "$field_dir/sample-$sample.tsv" /dev/null >/dev/null 2>&1 ||
                die "callgrind failed on $name"
            ir=$(sed -n 's/^summary: //p' "$field_dir/callgrind-$name-$sample.out")
            printf '%s\t%s\t%s\t%s\n' "$sample" "$name" "$(wc -l <"$field_dir/sample-$sample.tsv")" "$ir" \
                >>"$out/field/instructions.tsv"
        done
    done
}

field_time() {
    local round name programs
    for ((round = 1; round <= field_runs; round++)); do
        programs=(base head)
        ((round % 2 == 0)) && programs=(head base)
        for name in "${programs[@]}"; do
            say "field: in process, $name, round $round of $field_runs"
            field_pinned "$field_dir/driver-$name" time "$field_dir/collection/puzzles.tsv" \
                "$out/field/inprocess-$name-$round.tsv" 2>/dev/null || die "the field driver failed on $name"
        done
    done
    mkdir -p "$field_dir/files"
    for ((round = 1; round <= field_process_runs; round++)); do
        say "field: one process per puzzle, both builds in turn, round $round of $field_process_runs"
        KALO_THREADS=1 field_pinned "$field_dir/each" "$field_dir/collection/puzzles.tsv" "$field_dir/files" \
            "$out/field/process-$round.tsv" "$field_dir/base/build/bin/kalo" "$kalo" ||
            die "the field's process runs failed"
    done
    printf 'field_runs\t%s\nfield_process_runs\t%s\nfield_load_end\t%s\n' "$field_runs" \
        "$field_process_runs" "$(cut -d' ' -f1-3 /proc/loadavg)" >>"$out/env.tsv"
}

field() {
    mkdir -p "$field_dir" "$out/field"
    field_collection
    field_build_base
    field_programs
    field_check
    field_time
    field_instructions
    cp "$field_dir/collection/puzzles.tsv" "$out/field/puzzles.tsv"
}

# Only the field section: builds this KALO, makes the collection, checks and
# times both builds, and puts the section in place of the old one.
main_field() {
    bash "$root/tools/install-deps.sh" bench-field || die "tools/install-deps.sh bench-field failed"
    build_release kalo_shared
    out=$build/results-field
    rm -rf "$out"
    mkdir -p "$out"
    record_environment
    field
    "$python" "$root/bench/format.py" --splice-field "$out" "$results_md" || die "formatting failed"
    awk '/^## / { on = $0 == "## The field collection" } on' "$results_md"
    say "field section written to $results_md"
}

# ---- Environment ---------------------------------------------------------------

first_line() { "$@" 2>&1 | sed -n '/./{p;q}'; }

record_environment() {
    local commit
    commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
    git -C "$root" diff --quiet HEAD -- src 2>/dev/null || commit="$commit (src/ modified)"
    {
        printf 'date\t%s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')"
        printf 'cores\t%s\n' "$(nproc)"
        printf 'cpu\t%s\n' "$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)"
        printf 'memory\t%s\n' "$(free -h 2>/dev/null | awk '/^Mem:/ { print $2 }')"
        printf 'kernel\t%s\n' "$(uname -sr)"
        printf 'load\t%s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
        printf 'kalo\t%s\n' "$commit"
        printf 'compiler\t%s\n' "$(first_line g++ --version)"
        printf 'minizinc\t%s\n' "$(minizinc --version 2>/dev/null | sed -n 's/.*version \([^,]*\).*/\1/p' | head -n 1), $(minizinc --solvers 2>/dev/null | grep -o 'Gecode [0-9.]*' | head -n 1)"
        printf 'swi\t%s\n' "$(first_line swipl --version)"
        printf 'gprolog\t%s\n' "$(first_line gplc --version)"
        printf 'python\t%s\n' "$(first_line "$python" --version)"
        printf 'hyperfine\t%s\n' "$(first_line hyperfine --version)"
        printf 'benchmark\t%s\n' "$(dpkg-query -W -f '${Version}' libbenchmark-dev 2>/dev/null)"
        printf 'peer_limit\t%s\n' "$peer_limit"
        printf 'budget\t%s\n' "$budget"
        printf 'runs\t%s\n' "$runs"
        printf 'max_runs\t%s\n' "$max_runs"
    } >"$out/env.tsv"
}

write_states() {
    local entry name peer
    : >"$out/peers.tsv"
    for entry in "${suite[@]}"; do
        name=${entry%%:*}
        for peer in "${peers[@]}"; do
            printf '%s\t%s\t%s\t%s\n' "$peer" "$name" "${peer_state[$peer/$name]:-none}" \
                "${expected[$name]}" >>"$out/peers.tsv"
        done
    done
}

# ---- The run ---------------------------------------------------------------------

# Only the scaling table: needs no peer, and replaces that section of
# RESULTS.md (or adds it) without touching the rest.
main_scaling() {
    command -v cmake >/dev/null && command -v g++ >/dev/null && [[ -x $python ]] && [[ -x /usr/bin/time ]] ||
        die "the scaling table needs cmake, g++, python3 and GNU time"
    build_release
    rm -rf "$out"
    mkdir -p "$out"
    record_environment
    scaling
    "$python" "$root/bench/format.py" --splice-scaling "$out" "$results_md" || die "formatting failed"
    say "scaling table written to $results_md"
}

main() {
    if [[ $threads_mode == 1 ]]; then
        threads_only
        return
    fi
    install_missing
    build_all
    rm -rf "$out"
    mkdir -p "$out/json"
    record_environment

    check_kalo
    check_limits
    local entry peer
    for peer in "${peers[@]}"; do
        for entry in "${suite[@]}"; do
            check_peer "$peer" "${entry%%:*}"
        done
    done
    write_states
    say "every peer that finished finds as many solutions as KALO; timing"

    time_all
    say "every core against one thread"
    check_threads
    time_threads_all
    scaling
    say "the field collection"
    field
    say "micro benchmarks"
    "$build/bench/kalo_micro" --benchmark_min_time=0.2 --benchmark_out_format=json \
        --benchmark_out="$out/micro.json" >&2 || die "the micro benchmarks failed"
    say "the library: unique.c against the program"
    bash "$root/bench/api/unique.sh" "$build" >"$out/unique.txt" || die "the library's benchmark failed"

    "$python" "$root/bench/format.py" "$out" >"$results_md.new" || die "formatting failed"
    local files=() entry
    for entry in "${suite[@]}"; do
        files+=("$(puzzle_file "${entry%%:*}")")
    done
    files+=("$root"/bench/classic/*.txt)
    "$build/bench/kalo_nodes" "${files[@]}" >>"$results_md.new" || die "the node counts failed"
    mv "$results_md.new" "$results_md"
    cat "$results_md"
    say "written to $results_md"
}

if [[ $scaling_only == yes ]]; then
    main_scaling
elif [[ $field_only == yes ]]; then
    main_field
else
    main
fi
