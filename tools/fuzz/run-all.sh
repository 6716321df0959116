#!/usr/bin/env bash
# Runs every fuzz target of a KX_FUZZ=ON build (or those named) on copies of their corpora, for a
# count of executions or a time each, a few at a time, and prints one line per target: executions,
# executions per second, time, result. A crash, leak, timeout or failed check leaves its input and
# the log in the output folder. The exit status is 1 when any target failed. The files the
# targets write go to a memory-backed folder (/dev/shm) where there is one. A target's dictionary
# (tests/fuzz/TARGET.dict) and its own settings (target_options below) are passed along.
#
#   tools/fuzz/run-all.sh [-n RUNS | -t SECONDS] [-p PARALLEL] [-b BUILD_DIR] [-o OUT_DIR] [TARGET...]
#   tools/fuzz/run-all.sh -n 5000000 -p 4            # five million executions each, four at once
#   tools/fuzz/run-all.sh -t 600 -p 2 export update  # ten minutes each of two targets
#   tools/fuzz/run-all.sh -t 600 -p 4                # ten minutes each of every target
#
# Build first: see tests/fuzz/README.md (CC=clang CXX=clang++, -DKX_FUZZ=ON, build-fuzz/).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs="" seconds="" parallel=2 build="$root/build-fuzz" out=""
while getopts "n:t:p:b:o:h" opt; do
  case "$opt" in
    n) runs=$OPTARG ;;
    t) seconds=$OPTARG ;;
    p) parallel=$OPTARG ;;
    b) build=$(cd "$OPTARG" && pwd) ;;
    o) out=$OPTARG ;;
    *) sed -n '2,15p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ -z "$runs" ] && [ -z "$seconds" ]; then runs=100000; fi
out=${out:-$(mktemp -d "${TMPDIR:-/tmp}/kx-fuzz.XXXXXX")}
mkdir -p "$out"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in "$root"/tests/fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi
for t in "${targets[@]}"; do
  [ -x "$build/tests/fuzz/fuzz_$t" ] || { echo "missing $build/tests/fuzz/fuzz_$t: build it first" >&2; exit 2; }
done

limit=()
[ -n "$runs" ] && limit+=(-runs="$runs")
[ -n "$seconds" ] && limit+=(-max_total_time="$seconds")

shm=""
if [ -d /dev/shm ] && [ -w /dev/shm ]; then shm=$(mktemp -d /dev/shm/kx-fuzz.XXXXXX); fi
trap 'rm -rf ${shm:+"$shm"}' EXIT

# A target's own settings. The change page may be as large as the 1 MiB the program takes: its
# inputs may grow to that from the start rather than creeping up from the seeds' size, and a page
# that takes more than two seconds fails as a timeout.
target_options() {
  case $1 in
    changepage) echo "-max_len=1048576 -len_control=0 -timeout=2" ;;
  esac
}

run_one() {
  local t=$1 corpus="$out/$1.corpus" log="$out/$1.log" tmp start end rc execs rate result opts
  # A target's dictionary of tokens, when it has one.
  read -r -a opts <<<"$(target_options "$t")"
  if [ -f "$root/tests/fuzz/$t.dict" ]; then opts+=(-dict="$root/tests/fuzz/$t.dict"); fi
  rm -rf "$corpus" && mkdir -p "$corpus"
  cp "$root"/tests/fuzz/corpus/"$t"/* "$corpus"/
  tmp=${shm:+$shm/$t}
  tmp=${tmp:-$out/$t.tmp}
  mkdir -p "$tmp"
  start=$(date +%s)
  set +e
  TMPDIR=$tmp "$build/tests/fuzz/fuzz_$t" "$corpus" "${limit[@]}" ${opts[@]+"${opts[@]}"} -print_final_stats=1 \
    -artifact_prefix="$out/$t-" >"$log" 2>&1
  rc=$?
  set -e
  end=$(date +%s)
  rm -rf "$tmp"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ -z "$execs" ]; then execs=$(grep -o '#[0-9]*' "$log" | tail -1 | tr -d '#'); fi
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    result=ok
  else
    result=$(grep -m1 -oE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer): [a-z-]+|runtime error|check failed: .*|SUMMARY: .*' "$log" || true)
    result="FAILED (${result:-exit $rc}), log $log"
  fi
  printf '%-12s %12s %9s %6ss  %s\n' "$t" "${execs:-?}" "${rate:-?}" "$((end - start))" "$result" >"$out/$t.result"
  [ $rc -eq 0 ]
}

echo "fuzzing ${targets[*]} (${limit[*]}, $parallel at a time); output in $out"
failed=0
running=0
for t in "${targets[@]}"; do
  if [ $running -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
printf '%-12s %12s %9s %7s  %s\n' target executions 'execs/s' time result
for t in "${targets[@]}"; do cat "$out/$t.result"; done
exit $failed
