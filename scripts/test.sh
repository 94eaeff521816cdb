#!/usr/bin/env bash
# Installs the dependencies, builds the suite twice (plain, and with ASan +
# UBSan), each failing on a compiler warning, and runs every test in both
# builds. At the end it checks that the default installation (the one the
# run command made) is as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
phase() { printf '== %s: %d s\n' "$1" $((SECONDS - phase_start)); phase_start=$SECONDS; }
phase_start=$SECONDS

# The registry, configuration and mail of the default installation, one
# checksum a file; the tests make installations of their own and must leave
# this one alone.
default_home=${ZELVANE_HOME:-/var/lib/zelvane}
default_registry=${ZELVANE_REGISTRY:-$default_home/registry}
installation_sums() {
  local folder
  for folder in "$default_registry" "$default_home/config" "$default_home/data"; do
    # config/CLUSTER holds the running services' own role files.
    [ -d "$folder" ] && find "$folder" -path "$default_home/config/CLUSTER" -prune -o -type f -print0 |
      sort -z | xargs -0 -r sha256sum
  done
  return 0
}
before=$(mktemp)
trap 'rm -f "$before"' EXIT
installation_sums >"$before"
# The tests must not find the default installation through these.
unset ZELVANE_HOME ZELVANE_REGISTRY ZELVANE_RUN_DIR ZELVANE_EVENT_LOG

scripts/install-deps.sh
phase "dependencies"
# The dependency script has run: a test that finds a dependency of its own
# missing fails instead of skipping.
export CI=true
jobs=$(nproc)

BUILD_DIR=build scripts/build.sh -DZV_WERROR=ON
phase "build"
(cd build && ctest --output-on-failure -j "$jobs")
phase "tests"

if [ "${ZV_SKIP_SANITIZE:-0}" != 1 ]; then
  BUILD_DIR=build-asan scripts/build.sh -DZV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DZV_WERROR=ON
  phase "sanitizer build"
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  (cd build-asan && ctest --output-on-failure -j "$jobs")
  phase "sanitizer tests"
fi

if ! diff <(cat "$before") <(installation_sums) >/dev/null; then
  echo "The tests changed the default installation in $default_home:" >&2
  diff <(cat "$before") <(installation_sums) >&2 || true
  exit 1
fi
printf '== all: %d s\n' $((SECONDS - started))
