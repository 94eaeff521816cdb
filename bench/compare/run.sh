#!/usr/bin/env bash
# Side-by-side benchmark of our IMAP and POP3 services against a reference
# server, on loopback only; prints one table.
#
#   bench/compare/run.sh [--messages N] [--clients N] [--seed N] [--seconds S]
#                        [--rounds N] [--client-processes N] [--retr-seconds S]
#                        [--reference-reuse N] [--only fig1,fig2] [--keep]
#                        [--our-logs] [--cold]
#
# Defaults: 10000 messages, 50 clients, seed 1, 5 s per timed loop, 3 rounds.
# --only takes figure function names of compare.py (pop_sessions, ...);
# --our-logs turns our activity and W3C logs on (files, default levels);
# --cold adds the cold-cache SELECT and FETCH (drops the kernel's page cache:
# run it on a quiet machine only);
# --serve S sets both servers up, prints their ports and keeps them up S
# seconds for profiling by hand.
# BUILD_DIR (default build) names the build to measure; it is built when its
# programs are missing, and imaptest (the stress figure's) beside them.
# Everything runs in a temporary folder (TMPDIR) that is removed at the end
# unless --keep is given. Run it as root: the reference
# server is installed from Debian's packages when missing and runs its mail
# processes as nobody.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$repo/$build" ;; esac

keep=0
pass=()
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) keep=1 ;;
    --our-logs|--cold) pass+=("$1") ;;
    --messages|--clients|--seed|--seconds|--only|--client-processes|--retr-seconds|--reference-reuse|--rounds|--serve)
      [ $# -ge 2 ] || { echo "run.sh: $1 needs a value" >&2; exit 2; }
      pass+=("$1" "$2"); shift ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

for program in zvimaps zvpops zvpopc zvpoc zvsetup zvreg; do
  if [ ! -x "$build/bin/$program" ]; then
    echo "building the suite in $build..." >&2
    (cd "$repo" && BUILD_DIR="$build" scripts/build.sh >/dev/null)
    break
  fi
done

# The stress figure's imaptest, built beside the build's programs; without
# it that one row reads "failed" and the rest of the table is measured.
if [ ! -x "$build/imaptest/imaptest-release-2.3/src/imaptest" ]; then
  echo "building imaptest in $build..." >&2
  BUILD_DIR="$build" "$repo/scripts/imaptest.sh" --build-only >/dev/null ||
    echo "run.sh: imaptest could not be built; its row will read failed" >&2
fi

"$here/install_reference.sh"
# The standalone retrieval client of the POP retrieval figure.
"$here/install_retrieval_reference.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/zvcompare.XXXXXX")
# The reference's mail processes run as nobody and must reach their folders.
chmod 755 "$work"
pids="$work/pids"
: >"$pids"

cleanup() {
  local pid
  # Servers still running (an interrupted run): TERM, then KILL.
  while read -r pid; do
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true
  done <"$pids"
  for _ in $(seq 50); do
    local alive=0
    while read -r pid; do
      [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && alive=1
    done <"$pids"
    [ $alive -eq 0 ] && break
    sleep 0.1
  done
  while read -r pid; do
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  done <"$pids"
  if [ $keep -eq 1 ]; then
    echo "kept $work" >&2
  else
    # A process that is still ending may write one more file: try again.
    for _ in 1 2 3 4 5; do
      rm -rf "$work" 2>/dev/null && break
      sleep 0.5
    done
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

python3 "$here/compare.py" --work "$work" --app-dir "$build/bin" --pids-file "$pids" "${pass[@]}"
