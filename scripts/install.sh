#!/usr/bin/env bash
# Installs the built suite (BUILD_DIR, default build) into an application
# directory, by default $ZELVANE_APP_DIR, else /opt/zelvane/bin for root and
# ~/.local/lib/zelvane/bin for other users:
#   scripts/install.sh [APP_DIR]              stage and switch in one go
#   scripts/install.sh stage [APP_DIR]        prints the new copy's folder, or
#                                             nothing when the installed one is the same
#   scripts/install.sh switch APP_DIR FOLDER  makes FOLDER the installed copy
#   scripts/install.sh where                  prints the default APP_DIR
# APP_DIR is a link to a complete copy beside it (APP_DIR-<time>-<random>).
# Each install is copied into a new folder and the link is switched by one
# rename, so a program that loads a library never sees half of a copy; the
# copies the link no longer names are removed. The folders belong to whoever
# installs (root), and nobody else may write them or the folders above them.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}

default_app_dir() {
  if [ -n "${ZELVANE_APP_DIR:-}" ]; then
    echo "$ZELVANE_APP_DIR"
  elif [ "$(id -u)" = 0 ]; then
    echo /opt/zelvane/bin
  else
    echo "$HOME/.local/lib/zelvane/bin"
  fi
}

fail() {
  echo "install: $*" >&2
  exit 1
}

# Refuses a folder (and every folder above it) that another user owns or
# may write: whoever could change it could change the programs root runs.
# Root's /tmp-like folders (sticky) may be written by others. A link in the
# way counts as the folder it leads to.
check_owned() {
  local folder=$1 me owner mode
  me=$(id -u)
  while :; do
    read -r owner mode < <(stat -L -c '%u %a' "$folder")
    if [ "$owner" != 0 ] && [ "$owner" != "$me" ]; then
      fail "$folder belongs to another user (uid $owner): choose an application directory of your own (ZELVANE_APP_DIR)"
    fi
    if (( (8#$mode & 8#022) != 0 && (8#$mode & 8#1000) == 0 )); then
      fail "$folder may be written by other users (mode $mode): choose another application directory (ZELVANE_APP_DIR)"
    fi
    [ "$folder" = / ] && break
    folder=$(dirname "$folder")
  done
}

# The copies of APP_DIR that this script made.
is_copy_name() {
  local name
  name=$(basename "$2")
  [[ $1 =~ ^"$name"-[0-9]{8}-[0-9]{6}-[A-Za-z0-9]{6}$ ]]
}

prepare() {
  app_dir=$1
  case "$app_dir" in
    /*) ;;
    *) fail "the application directory must be an absolute path: $app_dir" ;;
  esac
  app_dir=${app_dir%/}
  parent=$(dirname "$app_dir")
  name=$(basename "$app_dir")
  # Every user may enter the folders above the programs.
  (umask 022 && mkdir -p "$parent")
  check_owned "$parent"
  check_owned "$(readlink -f "$parent")"
  # Only a link this script made is replaced: a folder there may hold
  # anything (cmake --install into it, or another program's files).
  if [ -e "$app_dir" ] && [ ! -L "$app_dir" ]; then
    fail "$app_dir is not a link to an installed copy: move it away or choose another application directory (ZELVANE_APP_DIR)"
  fi
}

stage() {
  [ -f "$build_dir/cmake_install.cmake" ] || fail "$build_dir holds no build (scripts/build.sh makes it)"
  local folder current
  folder=$(mktemp -d "$parent/$name-$(date +%Y%m%d-%H%M%S)-XXXXXX")
  cmake --install "$build_dir" --prefix "$folder" >/dev/null || {
    rm -rf "$folder"
    fail "cmake --install into $folder failed"
  }
  chmod 0755 "$folder"
  current=$(readlink -f "$app_dir" 2>/dev/null || true)
  if [ -n "$current" ] && [ -d "$current" ] && diff -rq --no-dereference "$folder" "$current" >/dev/null 2>&1; then
    rm -rf "$folder"
    return 0
  fi
  echo "$folder"
}

switch() {
  local folder=$1 link entry
  folder=${folder%/}
  [ "$(dirname "$folder")" = "$parent" ] && is_copy_name "$(basename "$folder")" "$app_dir" && [ -d "$folder" ] ||
    fail "$folder is not a copy staged for $app_dir"
  link="$parent/.$name.link.$$"
  ln -sfn "$(basename "$folder")" "$link"
  mv -T "$link" "$app_dir"
  for entry in "$parent/$name"-*; do
    [ -d "$entry" ] && [ ! -L "$entry" ] && [ "$entry" != "$folder" ] && is_copy_name "$(basename "$entry")" "$app_dir" &&
      rm -rf "$entry"
  done
  return 0
}

lock() {
  exec 9>"$parent/.$name.lock"
  flock 9
}

case "${1:-}" in
  where)
    default_app_dir
    ;;
  stage)
    prepare "${2:-$(default_app_dir)}"
    lock
    stage
    ;;
  switch)
    [ $# -eq 3 ] || fail "usage: scripts/install.sh switch APP_DIR FOLDER"
    prepare "$2"
    lock
    switch "$3"
    ;;
  *)
    prepare "${1:-$(default_app_dir)}"
    lock
    folder=$(stage)
    [ -n "$folder" ] && switch "$folder"
    echo "$app_dir"
    ;;
esac
