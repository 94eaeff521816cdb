#!/usr/bin/env bash
# Installs the dependencies, builds the suite, creates (or keeps) the default
# configuration under ZELVANE_HOME and starts what exists of the suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=build scripts/build.sh
export ZELVANE_HOME=${ZELVANE_HOME:-/var/lib/zelvane}
exec build/bin/zvsetup --home "$ZELVANE_HOME" --app-dir "$PWD/build/bin" --run
