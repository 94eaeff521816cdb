#!/usr/bin/env bash
# Installs the dependencies, builds the suite twice (plain, and with ASan +
# UBSan) and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/zelvane-ccache}
# Paths below the checkout are hashed relative to it, so a clone in another
# folder finds what an earlier build of the same sources left in the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=true
jobs=$(nproc)

BUILD_DIR=build scripts/build.sh
(cd build && ctest --output-on-failure -j "$jobs")

if [ "${ZV_SKIP_SANITIZE:-0}" != 1 ]; then
  BUILD_DIR=build-asan scripts/build.sh -DZV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  (cd build-asan && ctest --output-on-failure -j "$jobs")
fi
