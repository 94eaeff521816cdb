#!/bin/sh
# Stands in for tests whose dependency is missing at configure time: in CI
# (CI=true) it fails, since the dependency script installs what they need;
# elsewhere it exits 77, which ctest shows as skipped, naming what is missing.
if [ "${CI:-}" = true ]; then
  echo "$* is missing; the dependency script (scripts/install-deps.sh) installs it" >&2
  exit 1
fi
echo "skipped: $* is not installed (scripts/install-deps.sh installs it)"
exit 77
