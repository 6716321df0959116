#!/usr/bin/env bash
# Installs what building and running needs when it is missing, builds, and starts the toolkit.
# Arguments go to the toolkit.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup/deps.sh run
tools/setup/build.sh run
exec ./build/src/kxtoolkit "$@"
