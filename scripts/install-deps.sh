#!/usr/bin/env bash
# Installs what building, running and testing the suite needs (Debian 12).
set -euo pipefail
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
# shellcheck source=package_routines.sh
. "$(dirname "$0")/package_routines.sh"

packages=(
  build-essential cmake ninja-build ccache pkg-config
  # the linker the build uses: several times faster than the default one
  lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev libxml2-dev libxslt1-dev
  unixodbc-dev odbcinst libsqliteodbc sqlite3 libsqlite3-dev
  libpam0g-dev python3 curl openssl
  # the allocator of the session services (ZV_JEMALLOC)
  libjemalloc-dev
  # the program only (no service): the real DNS server of the DNS library tests
  dnsmasq-base
  tzdata
  # mbsync, the IMAP client the FETCH tests sync a folder with
  isync
  # the loopback SMTP server of the web-page mail object's tests
  python3-aiosmtpd
  # the headless browser and its WebDriver of the web console's browser tests
  chromium chromium-driver
  # POSIX access lists: the descriptor stand-in writes them, its tests read
  # them back with getfacl
  acl libacl1-dev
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
# a signature file of their own, and its daemon and client (clamd,
# clamdscan), which the content filter road tests and the run command start
# privately with a configuration and socket of their own; neither the
# system's daemon nor its signature updater ever runs.
mapfile -t missing < <(missing_of clamav clamav-daemon clamdscan)
[ ${#missing[@]} -gt 0 ] && install_without_starting clamav-freshclam.service,clamav-daemon.service,clamav-daemon.socket "${missing[@]}"

# Postfix, the real transfer agent of the mail-road tests, which run a
# private instance on loopback ports; its package asks what kind of mail
# system to set up: none, so it writes no configuration of its own.
mapfile -t missing < <(missing_of postfix)
if [ ${#missing[@]} -gt 0 ]; then
  echo "postfix postfix/main_mailer_type select No configuration" | $SUDO debconf-set-selections
  install_without_starting postfix.service "${missing[@]}"
fi

# Dovecot's POP3 server, an independent peer of the retrieval connector's
# tests (a private instance on a loopback port).
mapfile -t missing < <(missing_of dovecot-core dovecot-pop3d)
[ ${#missing[@]} -gt 0 ] && install_without_starting dovecot.service "${missing[@]}"

# What scripts/imaptest.sh builds the IMAP conformance tester with: its
# libraries and headers (dovecot-dev, which brings the server's service)
# and the autotools.
mapfile -t missing < <(missing_of dovecot-dev autoconf automake libtool make patch)
[ ${#missing[@]} -gt 0 ] && install_without_starting dovecot.service "${missing[@]}"
exit 0
