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
# A build folder that a moved checkout brought along names the old place:
# it is configured afresh (the compiler cache keeps the build short).
cache=$build_dir/CMakeCache.txt
if [ -f "$cache" ]; then
  recorded=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$cache")
  if [ "$recorded" != "$(cd "$build_dir" && pwd)" ] && [ "$recorded" != "$(cd "$build_dir" && pwd -P)" ]; then
    rm -rf "$cache" "$build_dir/CMakeFiles" "$build_dir/build.ninja"
  fi
fi
if [ ! -f "$build_dir/build.ninja" ] || [ $# -gt 0 ]; then
  cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
fi
cmake --build "$build_dir" -j "$(nproc)"
