#!/usr/bin/env bash
# Installs what building, running and testing the suite needs (Debian 12).
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev libxml2-dev libxslt1-dev
  unixodbc-dev odbcinst libsqliteodbc sqlite3 libsqlite3-dev
  libpam0g-dev python3 curl openssl
  # the program only (no service): the real DNS server of the DNS library tests
  dnsmasq-base
  tzdata
  # the loopback SMTP server of the web-page mail object's tests
  python3-aiosmtpd
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# The MariaDB server and its ODBC driver, for the database store's tests,
# which start a private server of their own (data folder and socket in the
# build folder). The system service is never started: a policy-rc.d that
# forbids starting is in place during the install, and the service is
# disabled and stopped afterwards in case anything started it anyway.
db_packages=(mariadb-server odbc-mariadb)
db_missing=()
for p in "${db_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || db_missing+=("$p")
done
if [ ${#db_missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  policy=/usr/sbin/policy-rc.d
  saved=""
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
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${db_missing[@]}"
  restore_policy
  trap - EXIT
  if [ -d /run/systemd/system ] && command -v systemctl >/dev/null; then
    $SUDO systemctl disable --now mariadb.service >/dev/null 2>&1 || true
  else
    $SUDO update-rc.d mariadb disable >/dev/null 2>&1 || true
    if [ -x /etc/init.d/mariadb ]; then
      $SUDO /etc/init.d/mariadb stop >/dev/null 2>&1 || true
    fi
  fi
fi

# The command-line virus scanner that the antivirus plug-in's tests run with
# a signature file of their own. Its signature updater is never started:
# starting is forbidden during the install, and the updater's service is
# disabled and stopped afterwards.
scanner_packages=(clamav)
scanner_missing=()
for p in "${scanner_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || scanner_missing+=("$p")
done
if [ ${#scanner_missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  policy=/usr/sbin/policy-rc.d
  saved=""
  if [ -e "$policy" ]; then
    saved=$(mktemp)
    $SUDO cp -p "$policy" "$saved"
  fi
  restore_scanner_policy() {
    if [ -n "$saved" ]; then
      $SUDO cp -p "$saved" "$policy"
      rm -f "$saved"
    else
      $SUDO rm -f "$policy"
    fi
  }
  trap restore_scanner_policy EXIT
  printf '#!/bin/sh\n# No service may start while the build dependencies install.\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${scanner_missing[@]}"
  restore_scanner_policy
  trap - EXIT
  if [ -d /run/systemd/system ] && command -v systemctl >/dev/null; then
    $SUDO systemctl disable --now clamav-freshclam.service >/dev/null 2>&1 || true
  else
    $SUDO update-rc.d clamav-freshclam disable >/dev/null 2>&1 || true
    if [ -x /etc/init.d/clamav-freshclam ]; then
      $SUDO /etc/init.d/clamav-freshclam stop >/dev/null 2>&1 || true
    fi
  fi
fi
