# Throwaway OpenSSH server on loopback for the SSH tunnel tests. Source scripts/lib/services.sh first.
# Password logon only, one test user whose shell allows no commands (forwarding only).

_sshd_user=ostrella_ssh
_sshd_password=ostrella-ssh-test

# start_sshd DIR: sshd on a free loopback port with its own host key and a known_hosts file
# that holds that key. Exports OSTRELLA_TEST_SSH_HOST/PORT/USER/PASSWORD/KNOWN_HOSTS.
start_sshd() {
  local dir=$1 port
  [[ -x /usr/sbin/sshd ]] || { echo "sshd is not installed (scripts/install-deps)" >&2; return 1; }
  if [[ $EUID -ne 0 ]]; then
    # The test user and its password need root; without them the SSH tests skip (or fail under CI).
    echo "start_sshd: not root, no test SSH server" >&2
    return 0
  fi
  dir=$(mkdir -p "$dir" && cd "$dir" && pwd)   # sshd re-executes itself and needs absolute paths
  mkdir -p -m0755 /run/sshd
  if ! id "$_sshd_user" >/dev/null 2>&1; then
    useradd -M -d "$dir" -s /usr/sbin/nologin "$_sshd_user"
  fi
  echo "$_sshd_user:$_sshd_password" | chpasswd
  rm -f "$dir/hostkey" "$dir/hostkey.pub"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/hostkey"
  port=$(free_port)
  echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$dir/hostkey.pub")" >"$dir/known_hosts"
  cat >"$dir/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/hostkey
PidFile $dir/sshd.pid
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
PermitRootLogin no
AllowUsers $_sshd_user
AllowTcpForwarding local
PermitOpen any
X11Forwarding no
PermitTTY no
MaxStartups 50:30:100
MaxSessions 50
CONF
  /usr/sbin/sshd -t -f "$dir/sshd_config" || return 1
  _services_started+=("stop_sshd $dir")
  /usr/sbin/sshd -D -f "$dir/sshd_config" -E "$dir/sshd.log" </dev/null >/dev/null 2>&1 &
  for _ in $(seq 200); do
    [[ -s $dir/sshd.pid ]] && break   # written after the bind
    sleep 0.05
  done
  [[ -s $dir/sshd.pid ]] || { echo "sshd did not start:" >&2; tail -n 20 "$dir/sshd.log" >&2; return 1; }
  export OSTRELLA_TEST_SSH_HOST=127.0.0.1
  export OSTRELLA_TEST_SSH_PORT=$port
  export OSTRELLA_TEST_SSH_USER=$_sshd_user
  export OSTRELLA_TEST_SSH_PASSWORD=$_sshd_password
  export OSTRELLA_TEST_SSH_KNOWN_HOSTS=$dir/known_hosts
}

stop_sshd() { # dir
  _stop_pidfile "$1/sshd.pid" sshd
}
