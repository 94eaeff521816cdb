#!/usr/bin/env bash
# The bulk operations of the console and the tools at several sizes, one
# benchmark run per operation and size, each printing its own figures:
#   bench/bulk_figures.sh [BUILD_DIR] [SIZES...]   (build, 1000 10000)
# ONLY=name,name limits the rows (names as in the case list below).
# MARIADB_SOCKET=PATH adds the database rows over that MariaDB server: the
# database batch, and every row the database backends keep (all but select
# and websites) as NAME-mariadb beside the tab one; SQLITE=1 adds the same
# over SQLite as NAME-sqlite
# (providers/odbc/tests/mariadb_server.sh start FOLDER starts a private one).
set -uo pipefail
build=${1:-build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000)
bench=$build/bench
only=${ONLY:-}

run() {
  local name=$1 size=$2
  shift 2
  if [ -n "$only" ] && [[ ",$only," != *",$name,"* ]]; then return; fi
  echo "### $name n=$size: $*"
  local start end
  start=$(date +%s.%N)
  "$@" 2>&1 | sed 's/^/    /'
  end=$(date +%s.%N)
  printf '    (whole run %.1f s)\n' "$(echo "$end - $start" | bc)"
}

for n in "${sizes[@]}"; do
  run select "$n" "$bench/console_tree_bench" --mailboxes "$n" --quarantined 10 --repeats 1
  run create "$n" "$bench/console_operations_bench" --records "$n" --creations "$n" --only create
  run import "$n" "$bench/console_operations_bench" --records "$n" --only import
  run encrypt "$n" "$bench/console_server_pages_bench" --logins "$n" --repeats 1
  run rename "$n" "$bench/console_operations_bench" --records "$n" --only rename
  run move "$n" "$bench/console_operations_bench" --records "$n" --only move
  run delete "$n" "$bench/console_operations_bench" --records "$n" --only delete
  run export "$n" "$bench/console_operations_bench" --records "$n" --only export
  run quota "$n" "$bench/console_pages_bench" --messages 10 --maps 10 --repeats 1 --quota-mailboxes "$n" --postoffices 1
  run domain "$n" "$bench/console_domain_pages_bench" --mailboxes "$n" --lines "$n" --addresses 10 --repeats 1
  run lists "$n" "$bench/list_server_extension_bench" --members "$n" --lists 10 --repeats 1
  run dirmgr "$n" "$bench/dirmgr_bench" --entries "$n" --maps "$n" --repeats 1
  run websites "$n" "$bench/web_sites_bench" --sites "$n" --runs 1
  run database "$n" "$bench/database_batch_bench" --mailboxes "$n" --row-by-row-limit 1000
  backends=()
  [ -n "${MARIADB_SOCKET:-}" ] && backends+=("mariadb --socket $MARIADB_SOCKET")
  [ -n "${SQLITE:-}" ] && backends+=("sqlite --database")
  if [ -n "${MARIADB_SOCKET:-}" ]; then
    run mariadb "$n" "$bench/database_batch_bench" --mailboxes "$n" --row-by-row-limit 1000 --socket "$MARIADB_SOCKET"
  fi
  for backend in "${backends[@]}"; do
    # The option and its argument, split on purpose where they are used.
    read -r suffix option <<<"$backend"
    run create-$suffix "$n" "$bench/console_operations_bench" --records "$n" --creations "$n" --only create $option
    run import-$suffix "$n" "$bench/console_operations_bench" --records "$n" --only import $option
    run encrypt-$suffix "$n" "$bench/console_server_pages_bench" --logins "$n" --repeats 1 $option
    run delete-$suffix "$n" "$bench/console_operations_bench" --records "$n" --only delete $option
    run rename-$suffix "$n" "$bench/console_operations_bench" --records "$n" --only rename $option
    run move-$suffix "$n" "$bench/console_operations_bench" --records "$n" --only move $option
    run export-$suffix "$n" "$bench/console_operations_bench" --records "$n" --only export $option
    run quota-$suffix "$n" "$bench/console_pages_bench" --messages 10 --maps 10 --repeats 1 --quota-mailboxes "$n" \
      --postoffices 1 $option
    run domain-$suffix "$n" "$bench/console_domain_pages_bench" --mailboxes "$n" --lines "$n" --addresses 10 \
      --repeats 1 $option
    run lists-$suffix "$n" "$bench/list_server_extension_bench" --members "$n" --lists 10 --repeats 1 $option
    run dirmgr-$suffix "$n" "$bench/dirmgr_bench" --entries "$n" --maps "$n" --repeats 1 $option
  done
done
