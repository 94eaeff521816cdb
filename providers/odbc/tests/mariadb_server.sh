#!/usr/bin/env bash
# A private MariaDB server for the database store's tests: its own data
# folder and unix socket below the folder given, no TCP port, no grant
# tables (only this user's socket reaches it), never the system service.
# A commit is written to the server's log at once and flushed to disk once a
# second, not each time: a throw-away server keeps nothing worth a flush per
# commit, and the tab-delimited tables the benchmarks set beside it are not
# flushed per change either.
#   mariadb_server.sh start FOLDER   makes the data folder, starts the server
#                                    and waits until it answers
#   mariadb_server.sh stop FOLDER    stops it and removes the folder
set -euo pipefail
action=${1:?start or stop}
folder=${2:?folder}
socket=$folder/mysqld.sock
pidfile=$folder/mysqld.pid

find_program() {
  for name in "$@"; do
    for dir in /usr/sbin /usr/bin /usr/local/sbin /usr/local/bin; do
      if [ -x "$dir/$name" ]; then
        echo "$dir/$name"
        return 0
      fi
    done
  done
  echo "mariadb_server: none of $* is installed (scripts/install-deps.sh installs mariadb-server)" >&2
  return 1
}

stop_server() {
  if [ -f "$pidfile" ]; then
    pid=$(cat "$pidfile")
    if kill "$pid" 2>/dev/null; then
      # Ends within a minute, or is killed.
      for _ in $(seq 600); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -9 "$pid" 2>/dev/null || true
    fi
  fi
}

user_option=()
[ "$(id -u)" -eq 0 ] && user_option=(--user=root)

case "$action" in
start)
  server=$(find_program mariadbd mysqld)
  install_db=$(find_program mariadb-install-db mysql_install_db)
  admin=$(find_program mariadb-admin mysqladmin)
  stop_server
  rm -rf "$folder"
  # A temporary folder of its own: servers set up side by side in one /tmp
  # have been seen to trip over each other's temporary tables.
  mkdir -p "$folder/data" "$folder/tmp"
  if ! "$install_db" --no-defaults --datadir="$folder/data" --tmpdir="$folder/tmp" "${user_option[@]}" --skip-test-db \
      --auth-root-authentication-method=normal >"$folder/install.log" 2>&1; then
    cat "$folder/install.log" >&2
    exit 1
  fi
  "$server" --no-defaults --datadir="$folder/data" --tmpdir="$folder/tmp" --socket="$socket" --pid-file="$pidfile" \
    --skip-networking --skip-grant-tables "${user_option[@]}" --log-error="$folder/error.log" \
    --innodb-buffer-pool-size=32M --skip-log-bin --innodb-flush-log-at-trx-commit=2 >/dev/null 2>&1 &
  server_pid=$!
  # Ready when it answers on its socket; a server that ended is a failure.
  for _ in $(seq 1200); do
    if "$admin" --no-defaults --socket="$socket" ping >/dev/null 2>&1; then
      [ -f "$pidfile" ] || echo "$server_pid" >"$pidfile"
      exit 0
    fi
    if ! kill -0 "$server_pid" 2>/dev/null; then
      echo "mariadb_server: the server ended" >&2
      cat "$folder/error.log" >&2 || true
      exit 1
    fi
    sleep 0.1
  done
  echo "mariadb_server: no answer within two minutes" >&2
  kill -9 "$server_pid" 2>/dev/null || true
  cat "$folder/error.log" >&2 || true
  exit 1
  ;;
stop)
  stop_server
  rm -rf "$folder"
  ;;
*)
  echo "mariadb_server: start or stop" >&2
  exit 2
  ;;
esac
