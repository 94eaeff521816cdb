#!/usr/bin/env bash
# Runs the imaptest conformance and stress tester against a private
# installation of ours on free loopback ports.
#
#   scripts/imaptest.sh [--scripted] [--stress SECS] [--clients N]
#                       [--messages N] [--tests NAME,...] [--build-only] [--keep]
#
# --scripted runs the scripted tests (each test file on its own; imaptest
# skips a file that needs a capability we do not announce) and prints one
# line per file; --stress SECS runs the stress tester with --clients clients
# (default 10) for SECS seconds over an inbox of --messages messages (default
# 1000). With neither, both run (stress 20 s). --tests limits the scripted
# run to the named files. It fails on any failed file, stress error or
# protocol violation.
#
# imaptest is built from ../shared/tools (beside the repository, beside the
# one it was cloned from, or beside the main checkout of either's worktree) into
# $BUILD_DIR/imaptest, once per source; BUILD_DIR (default build) also names
# the build whose programs are run. The installation lives in a temporary
# folder, removed at the end unless --keep is given. A missing build
# dependency (scripts/install-deps.sh installs them) fails under CI=true and
# skips (exit 77) elsewhere.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
# The tools beside this checkout, else beside the checkout it was cloned
# from (a clean clone made elsewhere, as CI makes one); for a worktree, of
# either, beside the checkout it belongs to.
main_checkout() {
  local common
  common=$(git -C "$1" rev-parse --path-format=absolute --git-common-dir 2>/dev/null) || return 0
  [ "$(basename "$common")" = .git ] && dirname "$common"
  return 0
}
tools=$repo/../shared/tools
if [ ! -d "$tools" ]; then
  origin=$(git -C "$repo" config --get remote.origin.url 2>/dev/null || true)
  origin=${origin#file://}
  candidates=("$(main_checkout "$repo")")
  case "$origin" in
    /*) candidates+=("$origin" "$(main_checkout "$origin")") ;;
  esac
  for candidate in "${candidates[@]}"; do
    if [ -n "$candidate" ] && [ -d "$candidate/../shared/tools" ]; then
      tools=$(cd "$candidate/../shared/tools" && pwd)
      break
    fi
  done
fi

scripted=0 stress=0 stress_secs=20 clients=10 messages=1000 keep=0 build_only=0 only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --scripted) scripted=1 ;;
    --stress) [ $# -ge 2 ] || { echo "imaptest.sh: --stress needs seconds" >&2; exit 2; }
      stress=1 stress_secs=$2; shift ;;
    --clients) [ $# -ge 2 ] || { echo "imaptest.sh: --clients needs a value" >&2; exit 2; }
      clients=$2; shift ;;
    --messages) [ $# -ge 2 ] || { echo "imaptest.sh: --messages needs a value" >&2; exit 2; }
      messages=$2; shift ;;
    --tests) [ $# -ge 2 ] || { echo "imaptest.sh: --tests needs names" >&2; exit 2; }
      only=$2; scripted=1; shift ;;
    --build-only) build_only=1 ;;
    --keep) keep=1 ;;
    -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
    *) echo "imaptest.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
if [ $scripted -eq 0 ] && [ $stress -eq 0 ]; then
  scripted=1 stress=1
fi

missing() {
  "$repo/testsupport/missing_dependency.sh" "$*"
  exit $?
}

# --- imaptest itself -------------------------------------------------------
tarball=$tools/imaptest-release-2.3.tar.gz
patchfile=$tools/imaptest-debian12.patch
[ -f "$tarball" ] && [ -f "$patchfile" ] || missing "the imaptest source ($tarball)"
for program in autoreconf libtoolize make patch pkg-config cc; do
  command -v "$program" >/dev/null || missing "$program (packages autoconf, automake, libtool, make, patch, pkg-config)"
done
[ -f /usr/lib/dovecot/dovecot-config ] || missing "the dovecot-dev headers and libraries (package dovecot-dev)"

tool_dir=$build/imaptest
imaptest=$tool_dir/imaptest-release-2.3/src/imaptest
stamp=$(cat "$tarball" "$patchfile" | sha256sum | cut -d' ' -f1)
mkdir -p "$tool_dir"
(
  # One build at a time per build folder; a finished one is kept.
  flock 9
  if [ -x "$imaptest" ] && [ "$(cat "$tool_dir/stamp" 2>/dev/null)" = "$stamp" ]; then
    exit 0
  fi
  echo "building imaptest in $tool_dir..." >&2
  rm -rf "$tool_dir/imaptest-release-2.3" "$tool_dir/stamp"
  tar -xzf "$tarball" -C "$tool_dir"
  cd "$tool_dir/imaptest-release-2.3"
  {
    patch -p1 <"$patchfile" &&
      libtoolize && autoreconf -i &&
      # libdovecot lives outside the linker's path: found through the run path.
      ./configure --with-dovecot=/usr/lib/dovecot LDFLAGS=-Wl,-rpath,/usr/lib/dovecot &&
      make -j"$(nproc)"
  } >"$tool_dir/build.log" 2>&1 || { tail -30 "$tool_dir/build.log" >&2; exit 1; }
  echo "$stamp" >"$tool_dir/stamp"
) 9>"$tool_dir/lock"
tests_dir=$tool_dir/imaptest-release-2.3/src/tests
[ $build_only -eq 1 ] && { echo "$imaptest"; exit 0; }

# --- a private installation of ours ----------------------------------------
for program in zvimaps zvsetup zvreg; do
  [ -x "$build/bin/$program" ] || { echo "imaptest.sh: $build/bin/$program is missing; build the suite first" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zvimaptest.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    for _ in $(seq 100); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$server_pid" 2>/dev/null || true
  fi
  if [ $keep -eq 1 ]; then
    echo "kept $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

home=$work/home
mkdir -p "$home"
# Only the private installation: nothing may lead to the default one.
unset ZELVANE_REGISTRY ZELVANE_RUN_DIR ZELVANE_EVENT_LOG
export ZELVANE_HOME=$home ZELVANE_SERVICE_MANAGER=pidfile
"$build/bin/zvsetup" --home "$home" --app-dir "$build/bin" >"$work/setup.log" 2>&1 ||
  { cat "$work/setup.log" >&2; exit 1; }
read -r port alt_port < <(python3 - <<'EOF'
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in socks])
EOF
)
key='HKLM\SOFTWARE\Zelvane\Zelvane\Services\IMAP'
"$build/bin/zvreg" set "$key" "Listen Port" "$port" --type dword >/dev/null
"$build/bin/zvreg" set "$key" "Alternate Port" "$alt_port" --type dword >/dev/null
user=$(sed -n 's/^LOGIN=//p' "$home/initial-login.txt")
pass=$(sed -n 's/^PASSWORD=//p' "$home/initial-login.txt")

"$build/bin/zvimaps" -debug >"$work/zvimaps.out" 2>&1 </dev/null &
server_pid=$!
python3 - "$port" <<'EOF' || { echo "imaptest.sh: our IMAP service does not accept on port $port" >&2; tail -20 "$work/zvimaps.out" >&2; exit 1; }
import socket, sys, time
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    try:
        socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=1).close()
        sys.exit(0)
    except OSError:
        time.sleep(0.05)
sys.exit(1)
EOF

connect=(host=127.0.0.1 port="$port" user="$user" pass="$pass")
failed=0

# --- scripted tests ----------------------------------------------------------
if [ $scripted -eq 1 ]; then
  passed=0 failures=0 skipped=0
  names=()
  if [ -n "$only" ]; then
    IFS=, read -r -a names <<<"$only"
  else
    for file in "$tests_dir"/*; do
      [ -f "$file" ] && [ "${file%.mbox}" = "$file" ] && names+=("$(basename "$file")")
    done
  fi
  # What we announce once logged in: a file that needs anything else is
  # skipped here (imaptest itself checks only files that start logged in).
  announced=$(python3 - "$port" "$user" "$pass" <<'EOF'
import imaplib, sys
m = imaplib.IMAP4("127.0.0.1", int(sys.argv[1]))
m.login(sys.argv[2], sys.argv[3])
typ, data = m.capability()
print(" ".join(data[0].decode().upper().split()))
m.logout()
EOF
)
  for name in "${names[@]}"; do
    log=$work/test-$name.log
    needed=$(sed -n 's/^capabilities:[[:space:]]*//Ip' "$tests_dir/$name" 2>/dev/null | head -1 | tr '[:lower:]' '[:upper:]')
    missing_capability=""
    for capability in $needed; do
      [[ " $announced " == *" $capability "* ]] || missing_capability=$capability
    done
    if [ -n "$missing_capability" ]; then
      echo "skipped $name (needs $missing_capability, which we do not announce)"
      skipped=$((skipped + 1))
      continue
    fi
    # A run that hangs counts as failed; the limit is far above any file's need.
    timeout 120 "$imaptest" "${connect[@]}" test="$tests_dir/$name" >"$log" 2>&1 || true
    summary=$(grep -E '^[0-9]+ test groups: ' "$log" || true)
    ran=$(grep -E '^(base protocol|extensions): ' "$log" | grep -vc ' 0/0 ' || true)
    errors=$(grep -cE '^(Error|Panic|Fatal): ' "$log" || true)
    if [[ $summary =~ ^1\ test\ groups:\ 0\ failed ]] && [ "$ran" -eq 0 ] && [ "$errors" -eq 0 ]; then
      # Nothing was sent: the file needs a capability we do not announce.
      echo "skipped $name (a capability we do not announce)"
      skipped=$((skipped + 1))
    elif [[ $summary =~ ^1\ test\ groups:\ 0\ failed ]] && [ "$errors" -eq 0 ]; then
      echo "passed  $name"
      passed=$((passed + 1))
    else
      echo "FAILED  $name"
      grep -vE '^(base protocol|extensions): ' "$log" | head -60 | sed 's/^/    /' || true
      failures=$((failures + 1))
    fi
  done
  echo "scripted: $passed passed, $failures failed, $skipped skipped"
  [ $failures -eq 0 ] || failed=1
fi

# --- stress --------------------------------------------------------------------
if [ $stress -eq 1 ]; then
  mbox=$work/stress.mbox
  # Messages of a few shapes and sizes, the same on every run; the inbox is
  # filled with them before the stress starts.
  python3 - "$mbox" "$messages" "$port" "$user" "$pass" <<'EOF'
import imaplib, random, sys, time
path, count, port, user, password = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
rng = random.Random(1)
words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu".split()
def body(lines):
    return "".join(" ".join(rng.choice(words) for _ in range(rng.randint(3, 12))) + "\n" for _ in range(lines))
msgs = []
for i in range(count):
    head = ("From: Sender %d <sender%d@example.test>\nTo: rcpt%d@example.test\n"
            "Subject: message %d %s\nDate: Mon, 3 Mar 2025 10:%02d:%02d +0000\nMessage-ID: <%d@example.test>\n"
            % (i % 37, i % 37, i % 11, i, rng.choice(words), i // 60 % 60, i % 60, i))
    if i % 5 == 0:
        text = (head + "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b%d\"\n\n"
                "--b%d\nContent-Type: text/plain\n\n%s--b%d\nContent-Type: application/octet-stream\n"
                "Content-Transfer-Encoding: base64\n\nAAECAwQFBgcICQ==\n--b%d--\n" % (i, i, body(4), i, i))
    else:
        text = head + "\n" + body(rng.randint(1, 40))
    msgs.append(text)
with open(path, "w") as f:
    for text in msgs:
        f.write("From sender@example.test  Mon Mar  3 10:00:00 2025\n" + text + "\n")
m = imaplib.IMAP4("127.0.0.1", port)
m.login(user, password)
# imaptest keeps the blank line before the next "From " line as part of the
# message and holds a message's size by its Message-ID: the inbox gets the
# same bytes as its own APPENDs of these messages.
for text in msgs:
    m.append("INBOX", None, None, (text + "\n").replace("\n", "\r\n").encode())
m.logout()
EOF
  log=$work/stress.log
  timeout $((stress_secs + 120)) "$imaptest" "${connect[@]}" mbox="$mbox" clients="$clients" \
    msgs="$messages" secs="$stress_secs" >"$log" 2>&1 || true
  errors=$(grep -cE 'Error: |Panic: |Fatal: ' "$log" || true)
  tail -8 "$log"
  if [ "$errors" -ne 0 ]; then
    echo "stress: $errors errors:"
    grep -E 'Error: |Panic: |Fatal: ' "$log" | head -40 | sed 's/^/    /' || true
    failed=1
  elif ! grep -q '^Totals:' "$log" && ! grep -qE '^[0-9]+ +[0-9]+' "$log"; then
    echo "stress: imaptest printed no figures"
    failed=1
  else
    echo "stress: no errors ($clients clients, $stress_secs s, $messages messages)"
  fi
fi

exit $failed
