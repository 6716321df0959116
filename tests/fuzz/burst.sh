#!/usr/bin/env bash
# CTest's run of one libFuzzer target in the fuzz build: every saved input once, then a short
# fuzzing burst (a fixed seed, so a failure repeats) on a copy of the corpus, so that a target
# that cannot fuzz for long fails here and not only in a long run.
#   burst.sh TARGET CORPUS_DIR [RUNS [OPTION...]]   (options go to the fuzzing burst)
set -euo pipefail
target=$1 corpus=$2 runs=${3:-10000}
shift $(($# < 3 ? $# : 3))
work=$(mktemp -d)
# The files a target writes go to a memory-backed folder where there is one: disk writes and
# fsync would otherwise take most of the time.
shm=""
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  shm=$(mktemp -d /dev/shm/kx-fuzz.XXXXXX)
  export TMPDIR=$shm
fi
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
shopt -s nullglob
files=("$corpus"/*)
[ ${#files[@]} -gt 0 ] || { echo "no inputs in $corpus" >&2; exit 2; }
"$target" "${files[@]}"
cp "${files[@]}" "$work"/
# The target's dictionary of tokens (TARGET.dict beside this script), when it has one.
dict=()
if [ -f "$(dirname "$0")/$(basename "$corpus").dict" ]; then dict=(-dict="$(dirname "$0")/$(basename "$corpus").dict"); fi
"$target" "$work" -runs="$runs" -seed=1 ${dict[@]+"${dict[@]}"} "$@" -print_final_stats=1
