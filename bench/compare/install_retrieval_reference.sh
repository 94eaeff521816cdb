#!/usr/bin/env bash
# Installs the standalone POP3 retrieval client that the retrieval benchmark
# compares zvpopc with (fetchmail, from Debian's packages) when it is
# missing. Its system service is never started.
set -euo pipefail
if command -v fetchmail >/dev/null 2>&1; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "install_retrieval_reference: fetchmail missing; run as root to install it" >&2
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
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends fetchmail; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
if [ -d /run/systemd/system ] && command -v systemctl >/dev/null; then
  systemctl disable --now fetchmail.service >/dev/null 2>&1 || true
else
  update-rc.d fetchmail disable >/dev/null 2>&1 || true
fi
