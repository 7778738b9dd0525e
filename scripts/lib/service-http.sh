# Throwaway HTTP and HTTPS servers on loopback for the download tests. Source scripts/lib/services.sh.
#
# start_http DIR: serves DIR/www (a small data.xml is put there) over HTTP and over HTTPS with a
# self-signed certificate made for the name localhost only (so that https://127.0.0.1:PORT tests
# the host-name check), which only the tests trust. Exports
#   OSTRELLA_TEST_HTTP_URL    http://127.0.0.1:PORT
#   OSTRELLA_TEST_HTTPS_URL   https://localhost:PORT
#   OSTRELLA_TEST_HTTPS_CA    the certificate file to trust
#   OSTRELLA_TEST_HTTP_ROOT   the served folder (tests may add files there)
# Routes besides the files: /redirect, /redirect-loop, /status/<n>, /slow, /chunked/<file>, /agent
# (see http_server.py).

start_http() {
  local dir=$1 http_port https_port
  dir=$(mkdir -p "$dir" && cd "$dir" && pwd)
  mkdir -p "$dir/www"
  cat >"$dir/www/data.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<orders>
  <order><id>1</id><item>pen</item></order>
  <order><id>2</id><item>ink</item></order>
</orders>
XML
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj /CN=localhost \
    -addext 'subjectAltName=DNS:localhost' \
    -keyout "$dir/tls.key" -out "$dir/tls.crt" >"$dir/openssl.log" 2>&1 || {
      cat "$dir/openssl.log" >&2; return 1; }
  _services_started+=("stop_http $dir")
  http_port=$(free_port)
  _http_launch "$dir" http "$http_port" || return 1
  https_port=$(free_port)
  _http_launch "$dir" https "$https_port" "$dir/tls.crt" "$dir/tls.key" || return 1
  export OSTRELLA_TEST_HTTP_URL=http://127.0.0.1:$http_port
  export OSTRELLA_TEST_HTTPS_URL=https://localhost:$https_port
  export OSTRELLA_TEST_HTTPS_CA=$dir/tls.crt
  export OSTRELLA_TEST_HTTP_ROOT=$dir/www
}

# Starts one server and waits until its port answers while its process is alive.
_http_launch() { # dir name port [cert key]
  local dir=$1 name=$2 port=$3 pid
  shift 3
  python3 "$(dirname "${BASH_SOURCE[0]}")/http_server.py" "$port" "$dir/www" "$@" \
    </dev/null >"$dir/$name.log" 2>&1 &
  pid=$!
  echo "$pid" >"$dir/$name.pid"
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || { echo "$name server did not start:" >&2; cat "$dir/$name.log" >&2; return 1; }
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      return 0
    fi
    sleep 0.05
  done
  echo "$name server did not answer on port $port within 15 s" >&2
  return 1
}

stop_http() { # dir
  _stop_pidfile "$1/https.pid" python3
  _stop_pidfile "$1/http.pid" python3
}
