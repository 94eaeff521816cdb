#!/usr/bin/env bash
# Installs what building, running and testing the suite needs (Debian 12).
set -euo pipefail
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
# shellcheck source=package_routines.sh
. "$(dirname "$0")/package_routines.sh"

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
  # the loopback SMTP server of the web-page mail object's tests
  python3-aiosmtpd
  # the headless browser and its WebDriver of the web console's browser tests
  chromium chromium-driver
)

mapfile -t missing < <(missing_of "${packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# The MariaDB server and its ODBC driver, for the database store's tests,
# which start a private server of their own (data folder and socket in the
# build folder).
mapfile -t missing < <(missing_of mariadb-server odbc-mariadb)
[ ${#missing[@]} -gt 0 ] && install_without_starting mariadb.service "${missing[@]}"

# The command-line virus scanner that the antivirus plug-in's tests run with
# a signature file of their own; its signature updater never runs.
mapfile -t missing < <(missing_of clamav)
[ ${#missing[@]} -gt 0 ] && install_without_starting clamav-freshclam.service "${missing[@]}"
exit 0
