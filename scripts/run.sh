#!/usr/bin/env bash
# Installs the dependencies, builds the suite, installs its programs and
# libraries into the application directory (ZELVANE_APP_DIR, by default
# /opt/zelvane/bin for root), creates (or keeps) the default configuration
# under ZELVANE_HOME and starts what exists of the suite from the installed
# copy: the services never load anything from the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=build scripts/build.sh
export ZELVANE_HOME=${ZELVANE_HOME:-/var/lib/zelvane}
app_dir=$(scripts/install.sh where)
app_dir=${app_dir%/}

# A new copy replaces the installed one whole; the services of this
# installation that run the old one are stopped first and started again
# below from the new one.
copy=$(BUILD_DIR=build scripts/install.sh stage "$app_dir")
if [ -n "$copy" ]; then
  if [ -x "$app_dir/zvsetup" ] && [ -d "$ZELVANE_HOME/registry" ]; then
    "$app_dir/zvsetup" --home "$ZELVANE_HOME" --stop || true
  fi
  BUILD_DIR=build scripts/install.sh switch "$app_dir" "$copy"
  echo "installed the suite into $app_dir ($(readlink "$app_dir"))"
else
  echo "the suite in $app_dir is up to date"
fi

status=0
# Run as root, the services bind their ports and then serve as the system
# user zelvane, which the setup creates and gives the installation.
service_user=()
if [ "$(id -u)" = 0 ]; then service_user=(--service-user "${ZELVANE_SERVICE_USER:-zelvane}"); fi
"$app_dir/zvsetup" --home "$ZELVANE_HOME" --app-dir "$app_dir" "${service_user[@]}" --run || status=$?

# The virus scanner daemon that the antivirus preset "ClamAV" (zvclamdscan)
# talks to: a clamd of this installation, its configuration, socket and log
# under the home, run as the services' user. The system's clamd and
# freshclam services are never used; the signatures are those freshclam
# keeps in /var/lib/clamav.
start_clamd() {
  local conf=$ZELVANE_HOME/clamav/clamd.conf pidfile=$ZELVANE_HOME/run/clamd.pid
  local as=()
  if ! command -v clamd >/dev/null; then
    echo "clamd: not installed (package clamav-daemon); the ClamAV presets cannot scan"
    return
  fi
  if [ ! -e "$conf" ]; then
    mkdir -p "$ZELVANE_HOME/clamav"
    cat >"$conf" <<CONF
# The clamd of this installation (scripts/run.sh starts it).
LocalSocket $ZELVANE_HOME/run/clamd.sock
LocalSocketMode 600
PidFile $pidfile
LogFile $ZELVANE_HOME/logs/clamd.log
DatabaseDirectory /var/lib/clamav
CONF
    chmod 644 "$conf"
  fi
  if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
    echo "clamd: running"
    return
  fi
  if ! ls /var/lib/clamav/*.cvd /var/lib/clamav/*.cld >/dev/null 2>&1; then
    echo "clamd: no signatures in /var/lib/clamav yet (run freshclam, then this command again)"
    return
  fi
  if [ "$(id -u)" = 0 ]; then as=(runuser -u "${ZELVANE_SERVICE_USER:-zelvane}" --); fi
  if "${as[@]}" clamd --config-file="$conf"; then echo "clamd: started"; else echo "clamd: failed: see $ZELVANE_HOME/logs/clamd.log"; fi
}
start_clamd
cat <<EOF

The administration console (a web page on this machine's loopback address):
  ZELVANE_HOME=$ZELVANE_HOME $app_dir/zelvane-admin serve [--port 8090]
It prints the address to open in a browser, http://127.0.0.1:PORT/?token=...;
the README says how to reach it from another machine.
Stop the services with:
  $app_dir/zvsetup --home $ZELVANE_HOME --stop
EOF
exit $status
