#!/usr/bin/env bash
# Runs a test program many times under contention: several copies at once, all pinned to two cores
# beside two busy loops on those cores, so that timing faults show which a quiet run hides.
#
#   tools/contend.sh TEST-BINARY [FILTER]
#
# FILTER is a GoogleTest filter (--gtest_filter). Prints, for each failed run, its first few
# failure messages and its last lines, and exits 1 if any run failed. Settings (environment):
#   CONTEND_RUNS    runs in all (200)
#   CONTEND_COPIES  runs at once (6)
#   CONTEND_CORES   the cores everything is pinned to (0,1)
#   CONTEND_TAIL    last lines shown of each failed run (20)
#   CONTEND_KEEP    a folder to keep every run's output in (default: a temporary one, removed)
set -u

if [[ $# -lt 1 || $# -gt 2 || "$1" == -h || "$1" == --help ]]; then
    sed -n '2,14s/^# \{0,1\}//p' "$0"
    exit 2
fi
program=$1
filter=${2:-}
runs=${CONTEND_RUNS:-200}
copies=${CONTEND_COPIES:-6}
cores=${CONTEND_CORES:-0,1}
tail_lines=${CONTEND_TAIL:-20}

if [[ ! -x "$program" ]]; then
    echo "contend: not an executable: $program" >&2
    exit 2
fi
for n in "$runs" "$copies" "$tail_lines"; do
    if ! [[ "$n" =~ ^[1-9][0-9]*$ ]]; then
        echo "contend: CONTEND_RUNS, CONTEND_COPIES and CONTEND_TAIL are positive numbers" >&2
        exit 2
    fi
done
command -v taskset >/dev/null || { echo "contend: taskset (util-linux) is missing" >&2; exit 2; }

if [[ -n "${CONTEND_KEEP:-}" ]]; then
    out=$CONTEND_KEEP
    mkdir -p "$out"
else
    out=$(mktemp -d "${TMPDIR:-/tmp}/contend.XXXXXX")
fi

busy=()
cleanup() {
    local pid f
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null; done
    # Runs still going when the script is stopped go with it.
    for f in "$out"/*.pid; do
        [[ -e "$f" && ! -e "${f%.pid}.rc" ]] && kill "$(cat "$f")" 2>/dev/null
    done
    wait 2>/dev/null
    if [[ -z "${CONTEND_KEEP:-}" ]]; then rm -rf "$out"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Two loops that never yield, one per core in the set.
for _ in 1 2; do
    taskset -c "$cores" bash -c 'while :; do :; done' &
    busy+=($!)
done

args=()
[[ -n "$filter" ]] && args+=("--gtest_filter=$filter")
# As CTest runs the tests: no window, no real serial port probed, one locale (unless set here).
export QT_QPA_PLATFORM=offscreen
export KX_SERIAL_PORTS=${KX_SERIAL_PORTS-}
export LC_ALL=${LC_ALL:-C.UTF-8}

# One run: its output and exit code kept under its number.
run_one() {
    local i=$1
    taskset -c "$cores" "$program" "${args[@]}" >"$out/$i.log" 2>&1 &
    echo $! >"$out/$i.pid"
    wait $!
    echo $? >"$out/$i.rc"
}

echo "contend: $runs runs of $(basename "$program")${filter:+ ($filter)}, $copies at once on cores $cores beside 2 busy loops"
start=$SECONDS
running=0
for ((i = 1; i <= runs; ++i)); do
    run_one "$i" &
    if ((++running >= copies)); then
        wait -n
        ((--running))
    fi
done
while ((running > 0)); do
    wait -n
    ((--running))
done

failed=()
for ((i = 1; i <= runs; ++i)); do
    rc=$(cat "$out/$i.rc" 2>/dev/null || echo missing)
    [[ "$rc" == 0 ]] || failed+=("$i:$rc")
done
for f in "${failed[@]}"; do
    i=${f%%:*}
    echo "---- run $i failed (exit ${f#*:})"
    # GoogleTest's failure messages ("file:line: Failure" and what follows), the first few of them.
    grep -A8 -m5 ': Failure$' "$out/$i.log"
    echo "---- run $i, its last $tail_lines lines:"
    tail -n "$tail_lines" "$out/$i.log"
done
echo "contend: ${#failed[@]} of $runs runs failed ($((SECONDS - start)) s)"
((${#failed[@]} == 0))
