#!/usr/bin/env bash
# Installs the dependencies, builds the suite, creates (or keeps) the default
# configuration under ZELVANE_HOME and starts what exists of the suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=build scripts/build.sh
export ZELVANE_HOME=${ZELVANE_HOME:-/var/lib/zelvane}
status=0
# Run as root, the services bind their ports and then serve as the system
# user zelvane, which the setup creates and gives the installation.
service_user=()
if [ "$(id -u)" = 0 ]; then service_user=(--service-user "${ZELVANE_SERVICE_USER:-zelvane}"); fi
build/bin/zvsetup --home "$ZELVANE_HOME" --app-dir "$PWD/build/bin" "${service_user[@]}" --run || status=$?
cat <<EOF

The administration console (a web page on this machine's loopback address):
  ZELVANE_HOME=$ZELVANE_HOME build/bin/zelvane-admin serve [--port 8090]
It prints the address to open in a browser, http://127.0.0.1:PORT/?token=...;
the README says how to reach it from another machine.
EOF
exit $status
