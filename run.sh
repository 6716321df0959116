#!/usr/bin/env bash
# Installs what building and running needs when it is missing, builds, and starts the toolkit.
# Arguments go to the toolkit. The working folder stays the caller's, so a relative file name on
# the command line means what it means to the caller.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/tools/setup/deps.sh" run
"$here/tools/setup/build.sh" run
exec "$here/build/src/kxtoolkit" "$@"
