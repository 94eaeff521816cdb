#!/usr/bin/env bash
# Installs the reference IMAP/POP3 server from Debian's packages when it is
# missing. Its system service is never started: a policy-rc.d that forbids
# starting is in place during the install, and afterwards the service is
# disabled and stopped in case anything started it anyway.
set -euo pipefail

packages=(dovecot-core dovecot-imapd dovecot-pop3d)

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

policy=/usr/sbin/policy-rc.d
saved=""
if [ -e "$policy" ]; then
  saved=$(mktemp)
  cp -p "$policy" "$saved"
fi
restore_policy() {
  if [ -n "$saved" ]; then
    cp -p "$saved" "$policy"
    rm -f "$saved"
  else
    rm -f "$policy"
  fi
}
trap restore_policy EXIT
printf '#!/bin/sh\n# No service may start while the benchmark installs packages.\nexit 101\n' >"$policy"
chmod 755 "$policy"

echo "installing ${missing[*]} (service kept stopped)..." >&2
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${packages[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"

# Never run the system instance: it would take the standard ports.
if [ -d /run/systemd/system ] && command -v systemctl >/dev/null; then
  systemctl disable --now dovecot.service dovecot.socket >/dev/null 2>&1 || true
else
  update-rc.d dovecot disable >/dev/null 2>&1 || true
  if [ -x /etc/init.d/dovecot ]; then
    /etc/init.d/dovecot stop >/dev/null 2>&1 || true
  fi
fi
