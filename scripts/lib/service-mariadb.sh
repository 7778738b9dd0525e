# Throwaway MariaDB server on loopback. Source scripts/lib/services.sh first.

# start_mariadb DIR: a fresh server in DIR with database ostrella_test and user ostrella_test.
start_mariadb() {
  local dir=$1 port pw rootpw
  # A folder left over from an earlier server holds another root password: start over.
  [[ -f "$dir/mariadbd.pid" ]] && _stop_pidfile "$dir/mariadbd.pid" mariadbd
  rm -rf "$dir/data"
  mkdir -p "$dir"
  port=$(free_port)
  pw=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
  rootpw=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
  mariadb-install-db --no-defaults --user=root --datadir="$dir/data" \
    --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve >"$dir/install.log" 2>&1 || {
      cat "$dir/install.log" >&2; return 1; }
  _services_started+=("stop_mariadb $dir")
  _mariadb_launch "$dir" "$port"
  mariadb --no-defaults -S "$dir/mysqld.sock" -uroot <<SQL
DELETE FROM mysql.global_priv WHERE User='root' AND Host<>'localhost';
DELETE FROM mysql.global_priv WHERE User='';
FLUSH PRIVILEGES;
ALTER USER 'root'@'localhost' IDENTIFIED BY '$rootpw';
CREATE USER 'root'@'127.0.0.1' IDENTIFIED BY '$rootpw';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
CREATE DATABASE ostrella_test CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE DATABASE ostrella_test2 CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER 'ostrella_test'@'127.0.0.1' IDENTIFIED BY '$pw';
CREATE USER 'ostrella_test'@'localhost' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON ostrella_test.* TO 'ostrella_test'@'127.0.0.1';
GRANT ALL PRIVILEGES ON ostrella_test2.* TO 'ostrella_test'@'127.0.0.1';
GRANT ALL PRIVILEGES ON ostrella_test.* TO 'ostrella_test'@'localhost';
GRANT ALL PRIVILEGES ON ostrella_test2.* TO 'ostrella_test'@'localhost';
GRANT FILE, PROCESS, RELOAD ON *.* TO 'ostrella_test'@'127.0.0.1';
FLUSH PRIVILEGES;
SQL
  export OSTRELLA_TEST_MYSQL_HOST=127.0.0.1
  export OSTRELLA_TEST_MYSQL_PORT=$port
  export OSTRELLA_TEST_MYSQL_USER=ostrella_test
  export OSTRELLA_TEST_MYSQL_PASSWORD=$pw
  export OSTRELLA_TEST_MYSQL_DATABASE=ostrella_test
  export OSTRELLA_TEST_MYSQL_ROOT_PASSWORD=$rootpw
  export OSTRELLA_TEST_MYSQL_SOCKET=$dir/mysqld.sock
  export OSTRELLA_TEST_MYSQL_DIR=$dir
}

# Starts mariadbd on an existing data folder and waits until it answers.
_mariadb_launch() { # dir port
  local dir=$1 port=$2 pid
  mariadbd --no-defaults --user=root --datadir="$dir/data" --bind-address=127.0.0.1 --port="$port" \
    --socket="$dir/mysqld.sock" --pid-file="$dir/mariadbd.pid" --log-error="$dir/error.log" \
    --skip-name-resolve --local-infile=1 --innodb-flush-log-at-trx-commit=2 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --max-allowed-packet=64M </dev/null >/dev/null 2>&1 &
  pid=$!
  echo "$port" >"$dir/port"
  for _ in $(seq 600); do
    if mariadb --no-defaults -S "$dir/mysqld.sock" -uroot ${OSTRELLA_TEST_MYSQL_ROOT_PASSWORD:+-p"$OSTRELLA_TEST_MYSQL_ROOT_PASSWORD"} \
         -e 'select 1' >/dev/null 2>&1 \
       || mariadb --no-defaults -S "$dir/mysqld.sock" -uroot -e 'select 1' >/dev/null 2>&1; then
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || { echo "mariadbd did not start:" >&2; tail -n 20 "$dir/error.log" >&2; return 1; }
    sleep 0.1
  done
  echo "mariadbd did not answer within 60 s" >&2
  return 1
}

# Restarts a server that start_mariadb made (same folder, same port).
restart_mariadb() { # dir
  local dir=$1
  _stop_pidfile "$dir/mariadbd.pid" mariadbd
  _mariadb_launch "$dir" "$(cat "$dir/port")"
}

stop_mariadb() { # dir
  _stop_pidfile "$1/mariadbd.pid" mariadbd
}
