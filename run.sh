#!/usr/bin/env bash
# Installs what is missing, builds, and starts the toolkit. Arguments go to the toolkit.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup/deps.sh
tools/setup/build.sh
exec ./build/src/kxtoolkit "$@"
