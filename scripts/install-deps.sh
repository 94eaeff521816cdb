#!/usr/bin/env bash
# Installs what building, running and testing the suite needs (Debian 12).
set -euo pipefail
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev libxml2-dev libxslt1-dev
  unixodbc-dev odbcinst libsqliteodbc sqlite3 libsqlite3-dev
  libpam0g-dev python3 curl openssl
  # the program only (no service): the real DNS server of the DNS library tests
  dnsmasq-base
  tzdata
  # mbsync, the IMAP client the FETCH tests sync a folder with
  isync
)

# The packages of the list that are not installed yet.
missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

# Installs packages that bring a system service, which must never start:
# a policy-rc.d that forbids starting is in place during the install, and
# the service is disabled and stopped afterwards in case anything started it.
#   install_without_starting SERVICE PACKAGE...
install_without_starting() {
  local service=$1
  shift
  local policy=/usr/sbin/policy-rc.d saved=""
  if [ -e "$policy" ]; then
    saved=$(mktemp)
    $SUDO cp -p "$policy" "$saved"
  fi
  restore_policy() {
    if [ -n "$saved" ]; then
      $SUDO cp -p "$saved" "$policy"
      rm -f "$saved"
    else
      $SUDO rm -f "$policy"
    fi
  }
  trap restore_policy EXIT
  printf '#!/bin/sh\n# No service may start while the build dependencies install.\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "$@"
  restore_policy
  trap - EXIT
  if [ -d /run/systemd/system ] && command -v systemctl >/dev/null; then
    $SUDO systemctl disable --now "$service.service" >/dev/null 2>&1 || true
  else
    $SUDO update-rc.d "$service" disable >/dev/null 2>&1 || true
    if [ -x "/etc/init.d/$service" ]; then
      $SUDO "/etc/init.d/$service" stop >/dev/null 2>&1 || true
    fi
  fi
}

mapfile -t missing < <(missing_of "${packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# The MariaDB server and its ODBC driver, for the database store's tests,
# which start a private server of their own (data folder and socket in the
# build folder).
mapfile -t missing < <(missing_of mariadb-server odbc-mariadb)
[ ${#missing[@]} -gt 0 ] && install_without_starting mariadb "${missing[@]}"

# The command-line virus scanner that the antivirus plug-in's tests run with
# a signature file of their own; its signature updater never runs.
mapfile -t missing < <(missing_of clamav)
[ ${#missing[@]} -gt 0 ] && install_without_starting clamav-freshclam "${missing[@]}"
exit 0
