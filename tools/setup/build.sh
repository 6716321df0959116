#!/usr/bin/env bash
# Configures and builds a build folder.
#   build.sh run       build/ for the program: a new folder is configured without the tests and
#                      benchmarks (GoogleTest need not be installed); a folder test.sh has set up
#                      keeps its settings, so neither script makes the other rebuild.
#   build.sh test      build/ with the tests and benchmarks.
#   build.sh sanitize  build-sanitize/ with ASan and UBSan, tests on, benchmarks off.
set -euo pipefail
cd "$(dirname "$0")/../.."
mode=${1:-test}
jobs=$(nproc)
case "$mode" in
  run)
    dir=build
    if [ -f "$dir/CMakeCache.txt" ]; then
      cmake -S . -B "$dir" >/dev/null
    else
      cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF >/dev/null
    fi ;;
  test)
    dir=build
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=ON -DKX_BUILD_BENCH=ON >/dev/null ;;
  sanitize)
    dir=build-sanitize
    # -O1 keeps the instrumented build and its run short while the reports stay readable.
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
      -DKX_SANITIZE=ON -DKX_BUILD_TESTS=ON -DKX_BUILD_BENCH=OFF >/dev/null ;;
  *) echo "usage: $0 [run|test|sanitize]" >&2; exit 2 ;;
esac
cmake --build "$dir" --parallel "$jobs"
