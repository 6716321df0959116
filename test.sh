#!/usr/bin/env bash
# Installs what is missing (the test tools too), builds, and runs every test.
#   ./test.sh [ctest arguments]             the Release build in build/
#   ./test.sh --sanitize [ctest arguments]  the ASan/UBSan build in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")"
mode=test
if [ "${1:-}" = "--sanitize" ]; then
  mode=sanitize
  shift
fi
tools/setup/deps.sh test
tools/setup/build.sh "$mode"
if [ "$mode" = sanitize ]; then
  cd build-sanitize
  # Any report stops the test program, so it fails its test. Leak detection stays on.
  # intercept_tls_get_addr=0: the runtime of GCC 12 may take a heap block of dynamic TLS for an old
  # glibc's header by chance and its leak checker then crashes at the program's exit.
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
else
  cd build
fi
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@"
