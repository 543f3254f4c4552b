# Throwaway servers for the database and FTP tests: a MariaDB server on 127.0.0.1:4684 and
# three pyftpdlib servers (two update servers with one account and their own passwords, one
# anonymous). Sourced by scripts/test.sh:  start_services ... run tests ... stop_services
# Everything lives under one temporary folder that stop_services removes. The accounts are
# generated per run; nothing here is a real credential.

_cenlu_wait_tcp() {  # host port seconds
  local host=$1 port=$2 limit=$(( $3 * 10 )) i=0
  while ((i < limit)); do
    if (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; then return 0; fi
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

_cenlu_random_secret() {
  head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n'
}

start_services() {
  local base db_port=${CENLU_TEST_DB_PORT:-4684}
  local ftp1_port=${CENLU_TEST_FTP1_PORT:-4691} ftp2_port=${CENLU_TEST_FTP2_PORT:-4692}
  local anon_port=${CENLU_TEST_FTP_ANON_PORT:-4693}
  local port
  for port in "$db_port" "$ftp1_port" "$ftp2_port" "$anon_port"; do
    # Another server on a port would answer in place of ours and fail the tests obscurely.
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "services: port $port on 127.0.0.1 is already in use (an earlier run still going?)" >&2
      return 1
    fi
  done
  base=$(mktemp -d "${TMPDIR:-/tmp}/cenlu-services.XXXXXX") || return 1
  export CENLU_SERVICES_DIR=$base

  # --- MariaDB -------------------------------------------------------------------------
  local data=$base/db as_user=()
  if [[ $(id -u) -eq 0 ]]; then as_user=(--user=root); fi
  if ! mariadb-install-db --no-defaults "${as_user[@]}" --datadir="$data" \
      --auth-root-authentication-method=normal --skip-test-db >"$base/db-install.log" 2>&1; then
    echo "services: mariadb-install-db failed, see $base/db-install.log" >&2
    return 1
  fi
  mariadbd --no-defaults "${as_user[@]}" --datadir="$data" --socket="$data/s.sock" \
    --port="$db_port" --bind-address=127.0.0.1 --skip-name-resolve \
    --pid-file="$data/mariadbd.pid" --log-error="$base/mariadbd.log" >/dev/null 2>&1 &
  echo $! >"$base/mariadbd.pid"

  # mariadb-admin ping answers even when access is denied: wait for a real query instead.
  local i=0 db_pid
  db_pid=$(cat "$base/mariadbd.pid")
  until mariadb --no-defaults --socket="$data/s.sock" -uroot -e 'select 1' >/dev/null 2>&1; do
    i=$((i + 1))
    if ! kill -0 "$db_pid" 2>/dev/null; then
      echo "services: mariadbd ended at start, see $base/mariadbd.log" >&2
      return 1
    fi
    if ((i > 300)); then
      echo "services: MariaDB did not answer within 30 s, see $base/mariadbd.log" >&2
      return 1
    fi
    sleep 0.1
  done

  local db_user=cenlu_test db_password
  db_password=$(_cenlu_random_secret)
  # Tests make their own databases next to toup, so the account may create any.
  mariadb --no-defaults --socket="$data/s.sock" -uroot <<SQL || return 1
CREATE DATABASE IF NOT EXISTS toup CHARACTER SET utf8mb4;
CREATE USER 'cenlu_test'@'%' IDENTIFIED BY '$db_password';
GRANT ALL PRIVILEGES ON *.* TO 'cenlu_test'@'%';
FLUSH PRIVILEGES;
SQL
  export CENLU_TEST_DB_HOST=127.0.0.1 CENLU_TEST_DB_PORT=$db_port CENLU_TEST_DB_NAME=toup
  export CENLU_TEST_DB_USER=$db_user CENLU_TEST_DB_PASSWORD=$db_password

  # --- FTP -----------------------------------------------------------------------------
  local ftp_user=cenlu_update ftp1_password ftp2_password
  ftp1_password=$(_cenlu_random_secret)
  ftp2_password=$(_cenlu_random_secret)
  mkdir -p "$base/ftp1" "$base/ftp2" "$base/ftp-anon"
  # Debian's python3 sees python3-pyftpdlib; another python3 on PATH may not.
  /usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p "$ftp1_port" -d "$base/ftp1" \
    -u "$ftp_user" -P "$ftp1_password" -r 30000-30009 -w >"$base/ftp1.log" 2>&1 &
  echo $! >"$base/ftp1.pid"
  /usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p "$ftp2_port" -d "$base/ftp2" \
    -u "$ftp_user" -P "$ftp2_password" -r 30010-30019 -w >"$base/ftp2.log" 2>&1 &
  echo $! >"$base/ftp2.pid"
  /usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p "$anon_port" -d "$base/ftp-anon" \
    -r 30020-30029 >"$base/ftp-anon.log" 2>&1 &
  echo $! >"$base/ftp-anon.pid"
  for port in "$ftp1_port" "$ftp2_port" "$anon_port"; do
    if ! _cenlu_wait_tcp 127.0.0.1 "$port" 15; then
      echo "services: FTP server on port $port did not start, see $base/ftp*.log" >&2
      return 1
    fi
  done
  export CENLU_TEST_FTP_HOST=127.0.0.1 CENLU_TEST_FTP_USER=$ftp_user
  export CENLU_TEST_FTP1_PORT=$ftp1_port CENLU_TEST_FTP1_PASSWORD=$ftp1_password
  export CENLU_TEST_FTP1_DIR=$base/ftp1
  export CENLU_TEST_FTP2_PORT=$ftp2_port CENLU_TEST_FTP2_PASSWORD=$ftp2_password
  export CENLU_TEST_FTP2_DIR=$base/ftp2
  export CENLU_TEST_FTP_ANON_PORT=$anon_port CENLU_TEST_FTP_ANON_DIR=$base/ftp-anon
  echo "services: MariaDB on 127.0.0.1:$db_port, FTP on $ftp1_port, $ftp2_port, $anon_port" >&2
}

stop_services() {
  local base=${CENLU_SERVICES_DIR:-}
  [[ -n "$base" && -d "$base" ]] || return 0
  local f pid
  for f in "$base"/ftp1.pid "$base"/ftp2.pid "$base"/ftp-anon.pid "$base"/mariadbd.pid; do
    [[ -f "$f" ]] || continue
    pid=$(cat "$f")
    kill "$pid" 2>/dev/null || true
  done
  for f in "$base"/ftp1.pid "$base"/ftp2.pid "$base"/ftp-anon.pid "$base"/mariadbd.pid; do
    [[ -f "$f" ]] || continue
    pid=$(cat "$f")
    local i=0
    while kill -0 "$pid" 2>/dev/null && ((i < 100)); do sleep 0.1; i=$((i + 1)); done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$base"
  unset CENLU_SERVICES_DIR CENLU_TEST_DB_HOST CENLU_TEST_DB_PORT CENLU_TEST_DB_NAME
  unset CENLU_TEST_DB_USER CENLU_TEST_DB_PASSWORD CENLU_TEST_FTP_HOST CENLU_TEST_FTP_USER
  unset CENLU_TEST_FTP1_PORT CENLU_TEST_FTP1_PASSWORD CENLU_TEST_FTP1_DIR
  unset CENLU_TEST_FTP2_PORT CENLU_TEST_FTP2_PASSWORD CENLU_TEST_FTP2_DIR
  unset CENLU_TEST_FTP_ANON_PORT CENLU_TEST_FTP_ANON_DIR
}
