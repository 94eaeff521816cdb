# Package routines that the dependency script and the benchmark's reference
# installers share (sourced, not run). SUDO may hold "sudo".
SUDO=${SUDO:-}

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
#   install_without_starting SERVICE[,SERVICE...] PACKAGE...
install_without_starting() {
  local services=$1 service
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
  for service in ${services//,/ }; do
    if [ -d /run/systemd/system ] && command -v systemctl >/dev/null; then
      $SUDO systemctl disable --now "$service" >/dev/null 2>&1 || true
    else
      $SUDO update-rc.d "${service%.*}" disable >/dev/null 2>&1 || true
      if [ -x "/etc/init.d/${service%.*}" ]; then
        $SUDO "/etc/init.d/${service%.*}" stop >/dev/null 2>&1 || true
      fi
    fi
  done
}
