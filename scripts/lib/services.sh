# Throwaway test services on loopback, for scripts/test, scripts/demo and benchmarks.
# Source this file: it loads every scripts/lib/service-*.sh. Each start_NAME function exports
# the variables the tests read and registers its stop for stop_services.

_services_started=()

free_port() {
  python3 - <<'PY'
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

# Kills the process in a pid file when it is still the program we started.
_stop_pidfile() { # pidfile expected-comm
  local pidfile=$1 comm=$2 pid
  [[ -s $pidfile ]] || return 0
  pid=$(cat "$pidfile")
  if [[ -r /proc/$pid/comm ]] && [[ $(cat /proc/$pid/comm) == "$comm"* ]]; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
      [[ -d /proc/$pid ]] || break
      [[ $(awk '{print $3}' /proc/$pid/stat 2>/dev/null) == Z ]] && break
      sleep 0.05
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile"
}

# Stops every service started through these files, newest first.
stop_services() {
  local i
  for ((i=${#_services_started[@]}-1; i>=0; i--)); do
    ${_services_started[$i]} || true
  done
  _services_started=()
}

for _service_file in "$(dirname "${BASH_SOURCE[0]}")"/service-*.sh; do
  # shellcheck source=/dev/null
  source "$_service_file"
done
unset _service_file
