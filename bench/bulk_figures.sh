#!/usr/bin/env bash
# The bulk operations of the console and the tools at several sizes, one
# benchmark run per operation and size, each printing its own figures:
#   bench/bulk_figures.sh [BUILD_DIR] [SIZES...]   (build, 1000 10000)
# ONLY=name,name limits the rows (names as in the case list below).
# The create and import rows run over SQLite as well, to set beside the tab
# ones (SQLITE=0 leaves them out). MARIADB_SOCKET=PATH adds the database rows
# over that MariaDB server: the database batch, and the create and import
# rows (providers/odbc/tests/mariadb_server.sh start FOLDER starts a private
# one).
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
  run quota "$n" "$bench/console_pages_bench" --messages 10 --maps 10 --repeats 1 --quota-mailboxes "$n" --postoffices 1
  run domain "$n" "$bench/console_domain_pages_bench" --mailboxes "$n" --lines "$n" --addresses 10 --repeats 1
  run lists "$n" "$bench/list_server_extension_bench" --members "$n" --lists 10 --repeats 1
  run dirmgr "$n" "$bench/dirmgr_bench" --entries "$n" --maps "$n" --repeats 1
  run websites "$n" "$bench/web_sites_bench" --sites "$n" --runs 1
  run database "$n" "$bench/database_batch_bench" --mailboxes "$n" --row-by-row-limit 1000
  if [ "${SQLITE:-1}" != 0 ]; then
    run create-sqlite "$n" "$bench/console_operations_bench" --records "$n" --creations "$n" --only create --database
    run import-sqlite "$n" "$bench/console_operations_bench" --records "$n" --only import --database
  fi
  if [ -n "${MARIADB_SOCKET:-}" ]; then
    run mariadb "$n" "$bench/database_batch_bench" --mailboxes "$n" --row-by-row-limit 1000 --socket "$MARIADB_SOCKET"
    run create-mariadb "$n" "$bench/console_operations_bench" --records "$n" --creations "$n" --only create \
      --socket "$MARIADB_SOCKET"
    run import-mariadb "$n" "$bench/console_operations_bench" --records "$n" --only import --socket "$MARIADB_SOCKET"
  fi
done
