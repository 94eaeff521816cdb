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
# shellcheck source=../../scripts/package_routines.sh
. "$(dirname "$0")/../../scripts/package_routines.sh"
install_without_starting fetchmail.service fetchmail
