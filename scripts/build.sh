#!/usr/bin/env bash
# Configures and builds the suite. BUILD_DIR (default build) and any extra
# CMake arguments may be given: scripts/build.sh -DZV_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
# One compiler cache for every build of the suite (the run command's, the
# test command's, one by hand): paths below the checkout are hashed relative
# to it, so a clone in another folder finds what an earlier build of the
# same sources left in the cache.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/zelvane-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=true
if [ ! -f "$build_dir/build.ninja" ] || [ $# -gt 0 ]; then
  cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
fi
cmake --build "$build_dir" -j "$(nproc)"
