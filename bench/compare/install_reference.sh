#!/usr/bin/env bash
# Installs the reference IMAP/POP3 server from Debian's packages when it is
# missing. Its system service is never started: a policy-rc.d that forbids
# starting is in place during the install, and afterwards the service is
# disabled and stopped in case anything started it anyway.
set -euo pipefail

packages=(dovecot-core dovecot-imapd dovecot-pop3d dovecot-lmtpd)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ] && [ -x /usr/sbin/dovecot ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "install_reference: ${missing[*]} missing; run as root to install them" >&2
  exit 1
fi

echo "installing ${missing[*]} (service kept stopped)..." >&2
# shellcheck source=../../scripts/package_routines.sh
. "$(dirname "$0")/../../scripts/package_routines.sh"
# Never run the system instance: it would take the standard ports.
install_without_starting dovecot.service,dovecot.socket "${packages[@]}"
