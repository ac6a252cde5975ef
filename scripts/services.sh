# Shell library: starts and stops the local stack (MariaDB, the reference file server, the SMTP
# server) on free loopback ports, all state under one run folder. Sourced by scripts/test and
# scripts/demo.
#
#   services_start RUN_DIR [SQL_FILE...]   start everything, load schema.sql and the given files,
#                                          write RUN_DIR/env with the VARDEX_* settings
#   services_stop RUN_DIR                  stop whatever was started, whatever state it is in

VARDEX_ROOT=${VARDEX_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
SOREV_DB_PASSWORD_LOCAL="sorev-local-pw"   # the local server's account password, nothing else
SMTP_USER_LOCAL="arm@vetlan.test"
SMTP_PASSWORD_LOCAL="smtp-local-pw"

# A free port below the range the system hands out for outgoing connections: a port from that
# range can be taken by a client's connection before a restarted server binds it again.
free_port() {
  python3 -c '
import random, socket
low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
while True:
    port = random.randrange(10000, low)
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
    except OSError:
        continue
    finally:
        s.close()
    print(port)
    break
'
}

wait_for_port() {  # port, seconds
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "service on port $1 did not come up" >&2
  return 1
}

start_db() {  # run_dir port
  local run=$1 port=$2 data=$1/db
  mkdir -p "$data"
  mariadb-install-db --no-defaults --datadir="$data" --user="$(id -un)" \
    --auth-root-authentication-method=normal --skip-test-db >"$run/db-install.log" 2>&1 || {
    cat "$run/db-install.log" >&2; return 1; }
  # The server's start as a script of its own: the tests run it again after stopping the
  # server, to see the workstation through a lost connection. Durable as a centre's server must
  # be (each commit on disk: a server killed mid-day keeps every save it confirmed), with room for
  # the region day's experts (a workstation holds one connection, its copy sender one more).
  # The doublewrite buffer guards against a machine's crash, which the tests do not make.
  # VARDEX_DB_STOCK=1: every setting at MariaDB's default (151 connections), as a centre may run it.
  local tuned="--innodb-doublewrite=0 --max-connections=500 --innodb-buffer-pool-size=64M --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci"
  [ "${VARDEX_DB_STOCK:-0}" = 1 ] && tuned=""
  cat >"$run/db-start" <<START
#!/usr/bin/env bash
mariadbd --no-defaults --datadir="$data" --user="$(id -un)" \\
  --port="$port" --bind-address=127.0.0.1,127.0.0.2 --socket="$run/db.sock" --pid-file="$run/db.pid" \\
  --innodb-flush-log-at-trx-commit=1 $tuned \\
  --log-error="$run/db.err" >>"$run/db.out" 2>&1 </dev/null &
echo \$! >"$run/db.proc"
START
  # Stopping and starting again, for the tests of a server gone away mid-work.
  cat >"$run/db-stop" <<STOP
#!/usr/bin/env bash
pid=\$(cat "$run/db.proc")
kill "\$pid"
for ((i = 0; i < 300; i++)); do kill -0 "\$pid" 2>/dev/null || break; sleep 0.1; done
STOP
  cat >"$run/db-up" <<UP
#!/usr/bin/env bash
source "$VARDEX_ROOT/scripts/services.sh"
bash "$run/db-start"
wait_for_port "$port" 60
UP
  cat >"$run/db-restart" <<RESTART
#!/usr/bin/env bash
bash "$run/db-stop" && bash "$run/db-up"
RESTART
  bash "$run/db-start"
  wait_for_port "$port" 60 || { cat "$run/db.err" >&2; return 1; }
  mariadb --no-defaults -uroot --socket="$run/db.sock" <<SQL
DELETE FROM mysql.global_priv WHERE User='';
FLUSH PRIVILEGES;
CREATE DATABASE sorev CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER 'sorev'@'localhost' IDENTIFIED BY '$SOREV_DB_PASSWORD_LOCAL';
CREATE USER 'sorev'@'%' IDENTIFIED BY '$SOREV_DB_PASSWORD_LOCAL';
GRANT ALL ON sorev.* TO 'sorev'@'localhost';
GRANT ALL ON sorev.* TO 'sorev'@'%';
SQL
}

load_sql() {  # run_dir file
  mariadb --no-defaults -uroot --socket="$1/db.sock" --default-character-set=utf8mb4 sorev <"$2"
}

start_files() {  # run_dir port
  local run=$1 root=$1/files
  rm -rf "$root"; mkdir -p "$root"
  cp -r "$VARDEX_ROOT"/services/files/root/. "$root/"
  mkdir -p "$root/testedwork"
  /usr/bin/python3 "$VARDEX_ROOT/services/files/make_documents.py" "$root" || return 1
  # Warnings go to the log, never into an answer: a printed warning would send the headers
  # early and turn a refusal (413) into a 200.
  cat >"$run/files-start" <<START
#!/usr/bin/env bash
PHP_CLI_SERVER_WORKERS=4 php -n -d upload_max_filesize=50M -d post_max_size=60M \\
  -d memory_limit=128M -d upload_tmp_dir="$run" -d display_errors=0 -d log_errors=1 \\
  -S "127.0.0.1:$2" -t "$root" "$VARDEX_ROOT/services/files/router.php" >>"$run/files.log" 2>&1 </dev/null &
echo \$! >"$run/files.proc"
START
  # Stopping and starting again, for the tests of a file server gone away mid-work.
  cat >"$run/files-stop" <<STOP
#!/usr/bin/env bash
pid=\$(cat "$run/files.proc")
pkill -P "\$pid" 2>/dev/null
kill "\$pid" 2>/dev/null
for ((i = 0; i < 100; i++)); do kill -0 "\$pid" 2>/dev/null || break; sleep 0.1; done
STOP
  cat >"$run/files-up" <<UP
#!/usr/bin/env bash
source "$VARDEX_ROOT/scripts/services.sh"
bash "$run/files-start"
wait_for_port "$2" 20
UP
  bash "$run/files-start"
  wait_for_port "$2" 20
}

# The same scripts as a centre may serve them: Apache httpd with mod_php and PHP's stock limits
# (Debian's php.ini: uploads up to 2 MB, posts up to 8 MB), files sent by Apache itself. Its
# workers run as www-data when started by root, so its folder is theirs.
start_apache() {  # run_dir port
  local run=$1 root=$1/apache/files
  mkdir -p "$run/apache/runtime"
  cp -r "$VARDEX_ROOT"/services/files/root/. "$root/"
  mkdir -p "$root/testedwork" "$root/untestedwork"
  local user=""
  if [ "$(id -u)" -eq 0 ]; then
    user=$'User www-data\nGroup www-data'
    chmod 711 "$run"
    chown -R www-data:www-data "$run/apache"
  fi
  local modules=/usr/lib/apache2/modules
  cat >"$run/apache/httpd.conf" <<CONF
ServerName localhost
Listen 127.0.0.1:$2
PidFile $run/apache/httpd.pid
DefaultRuntimeDir $run/apache/runtime
ErrorLog $run/apache/error.log
LogFormat "%h %t \"%r\" %>s %b" common
CustomLog $run/apache/access.log common
$user
LoadModule mpm_prefork_module $modules/mod_mpm_prefork.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule mime_module $modules/mod_mime.so
LoadModule php_module $modules/libphp8.2.so
StartServers 2
MinSpareServers 2
MaxSpareServers 4
MaxRequestWorkers 16
TypesConfig /etc/mime.types
DocumentRoot $root
<Directory />
  Require all denied
  AllowOverride None
</Directory>
<Directory $root>
  Require all granted
  Options None
</Directory>
<Directory $root/lib>
  Require all denied
</Directory>
<Files "*.php">
  SetHandler application/x-httpd-php
</Files>
<Directory $root/testedwork>
  SetHandler none
  php_admin_flag engine off
</Directory>
<Directory $root/untestedwork>
  SetHandler none
  php_admin_flag engine off
</Directory>
CONF
  [ -n "$user" ] && chown www-data:www-data "$run/apache/httpd.conf"
  # in a session of its own: stopping, Apache's parent signals its whole process group, which
  # would otherwise be the caller's (the tests, the CI run)
  setsid /usr/sbin/apache2 -f "$run/apache/httpd.conf" -DFOREGROUND >>"$run/apache/out.log" 2>&1 </dev/null &
  wait_for_port "$2" 20 || { cat "$run/apache/error.log" "$run/apache/out.log" >&2; return 1; }
  local i
  for ((i = 0; i < 50; i++)); do [ -s "$run/apache/httpd.pid" ] && break; sleep 0.1; done
  cp "$run/apache/httpd.pid" "$run/apache.proc"
}

start_mail() {  # run_dir port
  local run=$1 dir=$1/mail
  mkdir -p "$dir/letters"
  # A private CA and a server certificate for localhost signed by it, made anew at every start.
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vardex local CA" \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" >/dev/null 2>&1
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
    -keyout "$dir/server.key" -out "$dir/server.csr" >/dev/null 2>&1
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >"$dir/san.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$dir/san.ext" -out "$dir/server.pem" >/dev/null 2>&1
  /usr/bin/python3 "$VARDEX_ROOT/services/mail/smtpd.py" --port "$2" --cert "$dir/server.pem" \
    --key "$dir/server.key" --user "$SMTP_USER_LOCAL" --password "$SMTP_PASSWORD_LOCAL" \
    --letters "$dir/letters" >"$run/mail.log" 2>&1 &
  echo $! >"$run/mail.proc"
  wait_for_port "$2" 20
}

services_start() {
  local run=$1; shift
  mkdir -p "$run"
  local db_port files_port smtp_port apache_port
  db_port=$(free_port); files_port=$(free_port); smtp_port=$(free_port); apache_port=$(free_port)
  start_db "$run" "$db_port" || return 1
  load_sql "$run" "$VARDEX_ROOT/services/db/schema.sql" || return 1
  local f
  for f in "$@"; do load_sql "$run" "$f" || return 1; done
  start_files "$run" "$files_port" || return 1
  start_mail "$run" "$smtp_port" || return 1
  start_apache "$run" "$apache_port" || return 1
  cat >"$run/env" <<ENV
export VARDEX_DB_HOST=127.0.0.1
export VARDEX_DB_PORT=$db_port
export VARDEX_DB_INTRANET_HOST=127.0.0.2
export VARDEX_DB_INTRANET_PORT=$db_port
export VARDEX_DB_PASSWORD='$SOREV_DB_PASSWORD_LOCAL'
export VARDEX_FILES_URL=http://127.0.0.1:$files_port/
export VARDEX_SMTP_HOST=localhost
export VARDEX_SMTP_PORT=$smtp_port
export VARDEX_SMTP_USER='$SMTP_USER_LOCAL'
export VARDEX_SMTP_PASSWORD='$SMTP_PASSWORD_LOCAL'
export VARDEX_SMTP_CA=$run/mail/ca.pem
export VARDEX_SITE_URL=https://vetlan.test/
export VARDEX_TEST_DB_SOCKET=$run/db.sock
export VARDEX_TEST_DB_RESTART=$run/db-restart
export VARDEX_TEST_DB_STOP=$run/db-stop
export VARDEX_TEST_DB_UP=$run/db-up
export VARDEX_TEST_FILES_ROOT=$run/files
export VARDEX_TEST_FILES_STOP=$run/files-stop
export VARDEX_TEST_FILES_UP=$run/files-up
export VARDEX_TEST_LETTERS=$run/mail/letters
export VARDEX_TEST_APACHE_URL=http://127.0.0.1:$apache_port/
export VARDEX_TEST_APACHE_ROOT=$run/apache/files
ENV
}

services_stop() {
  local run=$1 p
  for p in haproxy apache mail files db; do
    [ -f "$run/$p.proc" ] || continue
    # the PHP server's workers are children of the recorded process: stop them too
    pkill -P "$(cat "$run/$p.proc")" 2>/dev/null
    kill "$(cat "$run/$p.proc")" 2>/dev/null
  done
  for p in haproxy apache mail files db; do
    [ -f "$run/$p.proc" ] || continue
    local pid i; pid=$(cat "$run/$p.proc")
    for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    rm -f "$run/$p.proc"
  done
  return 0
}

# A three-node Galera cluster on loopback, as a centre that must not stop would run its
# database: the workstations' main network reaches node 1, the reserve network node 2; node 3
# is the donor no workstation uses, and the one the checks read through. Nodes run as the
# packaged server's unprivileged account when started by root (state transfer by rsync).
#
#   cluster_start RUN_DIR [SQL_FILE...]   like services_start, with RUN_DIR/node{1,2,3}-{start,stop,up};
#                                         the tests' environment on node 3 (the workstation's two
#                                         networks and the checks), the region day's on nodes 1 and 2
#   cluster_stop RUN_DIR
node_user() { if [ "$(id -u)" -eq 0 ]; then echo mysql; else id -un; fi; }

start_node() {  # run_dir node bootstrap(0|1)
  local run=$1 n=$2 user; user=$(node_user)
  local data=$run/node$n own=$run/node$n-run port gport ist sst
  read -r port gport ist sst <"$run/node$n.ports"
  # the socket, pid and log where the node's account may write
  mkdir -p "$own"; chown "$user" "$own"; chmod 755 "$own"
  if [ ! -d "$data/mysql" ]; then
    mkdir -p "$data"; chown "$user" "$data"
    mariadb-install-db --no-defaults --datadir="$data" --user="$user" \
      --auth-root-authentication-method=normal --skip-test-db >"$run/node$n-install.log" 2>&1 || {
      cat "$run/node$n-install.log" >&2; return 1; }
  fi
  local peers; peers=$(cat "$run/cluster.peers")
  cat >"$run/node$n-start" <<START
#!/usr/bin/env bash
# with --wsrep-new-cluster as the first argument: this node starts the cluster
mariadbd --no-defaults --datadir="$data" --user="$user" \\
  --port="$port" --bind-address=127.0.0.1 --socket="$own/sock" --pid-file="$own/pid" \\
  --skip-log-bin --binlog-format=ROW --innodb-autoinc-lock-mode=2 --default-storage-engine=InnoDB \\
  --innodb-flush-log-at-trx-commit=1 --innodb-doublewrite=0 --max-connections=500 \\
  --innodb-buffer-pool-size=64M --character-set-server=utf8mb4 \\
  --collation-server=utf8mb4_unicode_ci --log-error="$own/log.err" \\
  --wsrep-on=ON --wsrep-provider=/usr/lib/galera/libgalera_smm.so --wsrep-cluster-name=vardex \\
  --wsrep-cluster-address="gcomm://$peers" --wsrep-node-name=node$n --wsrep-node-address=127.0.0.1:$gport \\
  --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$gport;ist.recv_addr=127.0.0.1:$ist;gcache.size=64M" \\
  --wsrep-sst-method=rsync --wsrep-sst-receive-address=127.0.0.1:$sst --wsrep-sst-donor=node3, \\
  "\$@" >>"$run/node$n.out" 2>&1 </dev/null &
echo \$! >"$run/node$n.proc"
START
  cat >"$run/node$n-stop" <<STOP
#!/usr/bin/env bash
# SIGKILL with -9 as the first argument: the node dies as a machine would
pid=\$(cat "$run/node$n.proc")
kill \${1:-} "\$pid"
for ((i = 0; i < 600; i++)); do kill -0 "\$pid" 2>/dev/null || break; sleep 0.1; done
STOP
  cat >"$run/node$n-up" <<UP
#!/usr/bin/env bash
# started and synced with the others (a killed node rejoins by state transfer)
source "$VARDEX_ROOT/scripts/services.sh"
bash "$run/node$n-start" "\$@"
node_synced "$run" $n 180
UP
  bash "$run/node$n-up" $([ "$3" = 1 ] && echo --wsrep-new-cluster) || { tail -n 30 "$own/log.err" >&2; return 1; }
}

node_synced() {  # run_dir node seconds: the node answers and is Synced
  local i state
  for ((i = 0; i < $3 * 5; i++)); do
    kill -0 "$(cat "$1/node$2.proc")" 2>/dev/null || { echo "cluster node $2 stopped" >&2; return 1; }
    state=$(mariadb --no-defaults -uroot --socket="$1/node$2-run/sock" -N \
      -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f2)
    [ "$state" = Synced ] && return 0
    sleep 0.2
  done
  echo "cluster node $2 did not become Synced (state '$state')" >&2
  return 1
}

cluster_start() {
  local run=$1; shift
  mkdir -p "$run"; chmod 711 "$run"   # the nodes' account passes through to its own folders
  local n peers=""
  for n in 1 2 3; do
    local p=(); p=("$(free_port)" "$(free_port)" "$(free_port)" "$(free_port)")
    echo "${p[*]}" >"$run/node$n.ports"
    peers+="${peers:+,}127.0.0.1:${p[1]}"
  done
  echo "$peers" >"$run/cluster.peers"
  start_node "$run" 1 1 || return 1
  mariadb --no-defaults -uroot --socket="$run/node1-run/sock" <<SQL || return 1
DELETE FROM mysql.global_priv WHERE User='';
FLUSH PRIVILEGES;
CREATE DATABASE sorev CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER 'sorev'@'localhost' IDENTIFIED BY '$SOREV_DB_PASSWORD_LOCAL';
CREATE USER 'sorev'@'%' IDENTIFIED BY '$SOREV_DB_PASSWORD_LOCAL';
GRANT ALL ON sorev.* TO 'sorev'@'localhost';
GRANT ALL ON sorev.* TO 'sorev'@'%';
SQL
  start_node "$run" 2 0 || return 1
  start_node "$run" 3 0 || return 1
  ln -sf "$run/node1-run/sock" "$run/db.sock"   # what load_sql and the fixture's root reach
  load_sql "$run" "$VARDEX_ROOT/services/db/schema.sql" || return 1
  local f
  for f in "$@"; do load_sql "$run" "$f" || return 1; done
  local files_port smtp_port
  files_port=$(free_port); smtp_port=$(free_port)
  start_files "$run" "$files_port" || return 1
  start_mail "$run" "$smtp_port" || return 1
  local p1 p2 p3 rest
  read -r p1 rest <"$run/node1.ports"; read -r p2 rest <"$run/node2.ports"; read -r p3 rest <"$run/node3.ports"
  # the tests' server gone away and back: node 3 leaves the cluster and rejoins
  printf '#!/usr/bin/env bash\nbash "%s/node3-stop" && bash "%s/node3-up"\n' "$run" "$run" >"$run/node3-restart"
  # the fixture (and so the checks) reads through node 3; the workstations are given nodes 1 and 2
  cat >"$run/env" <<ENV
export VARDEX_DB_HOST=127.0.0.1
export VARDEX_DB_PORT=$p3
export VARDEX_DB_INTRANET_HOST=127.0.0.1
export VARDEX_DB_INTRANET_PORT=$p3
export VARDEX_DB_PASSWORD='$SOREV_DB_PASSWORD_LOCAL'
export VARDEX_CLUSTER_PORTS='$p1 $p2 $p3'
export VARDEX_CLUSTER_RUN=$run
export VARDEX_FILES_URL=http://127.0.0.1:$files_port/
export VARDEX_SMTP_HOST=localhost
export VARDEX_SMTP_PORT=$smtp_port
export VARDEX_SMTP_USER='$SMTP_USER_LOCAL'
export VARDEX_SMTP_PASSWORD='$SMTP_PASSWORD_LOCAL'
export VARDEX_SMTP_CA=$run/mail/ca.pem
export VARDEX_SITE_URL=https://vetlan.test/
export VARDEX_TEST_DB_SOCKET=$run/node3-run/sock
export VARDEX_TEST_DB_RESTART=$run/node3-restart
export VARDEX_TEST_DB_STOP=$run/node3-stop
export VARDEX_TEST_DB_UP=$run/node3-up
export VARDEX_TEST_FILES_ROOT=$run/files
export VARDEX_TEST_FILES_STOP=$run/files-stop
export VARDEX_TEST_FILES_UP=$run/files-up
export VARDEX_TEST_LETTERS=$run/mail/letters
ENV
}

# HAProxy in front of the cluster, as a centre gives its workstations one address: node 1 takes
# every connection, nodes 2 and 3 stand by; a node that is not Synced (cut off, killed, joining)
# is marked down within two seconds and its sessions closed, and the next connection goes to the
# next node. The workstations' environment (VARDEX_CLUSTER_PROXY_PORT) reaches it.
#   cluster_proxy_start RUN_DIR   after cluster_start
cluster_proxy_start() {
  local run=$1 port p1 p2 p3 rest
  port=$(free_port)
  read -r p1 rest <"$run/node1.ports"; read -r p2 rest <"$run/node2.ports"; read -r p3 rest <"$run/node3.ports"
  # the check a Galera node needs behind a proxy: not "does it answer" but "is it Synced"
  cat >"$run/haproxy-check" <<CHECK
#!/bin/sh
# haproxy's external check: PROXY_ADDRESS PROXY_PORT SERVER_ADDRESS SERVER_PORT
case "\$4" in $p1) n=1 ;; $p2) n=2 ;; $p3) n=3 ;; *) exit 1 ;; esac
state=\$(mariadb --no-defaults -uroot --socket="$run/node\$n-run/sock" --connect-timeout=2 -N \
  -e "SHOW STATUS LIKE 'wsrep_local_state'" 2>/dev/null | cut -f2)
[ "\$state" = 4 ]
CHECK
  chmod 755 "$run/haproxy-check"
  cat >"$run/haproxy.cfg" <<CFG
global
  maxconn 4000
  external-check
  insecure-fork-wanted
defaults
  mode tcp
  timeout connect 3s
  timeout client 8h
  timeout server 8h
  timeout check 3s
listen galera
  bind 127.0.0.1:$port
  option external-check
  external-check path "/usr/bin:/bin"
  external-check command $run/haproxy-check
  default-server inter 1s fall 2 rise 2 on-marked-down shutdown-sessions
  server node1 127.0.0.1:$p1 check
  server node2 127.0.0.1:$p2 check backup
  server node3 127.0.0.1:$p3 check backup
CFG
  # in a session of its own, as Apache; in the foreground (-db) it writes no pid file: $! is it
  # (setsid forks only when its caller leads a process group, which a script's job does not)
  setsid haproxy -f "$run/haproxy.cfg" -db >>"$run/haproxy.log" 2>&1 </dev/null &
  echo $! >"$run/haproxy.proc"
  wait_for_port "$port" 20 || { cat "$run/haproxy.log" >&2; return 1; }
  echo "export VARDEX_CLUSTER_PROXY_PORT=$port" >>"$run/env"
}

cluster_stop() {
  local run=$1 n
  services_stop "$run"
  for n in 1 2 3; do
    [ -f "$run/node$n.proc" ] && kill -0 "$(cat "$run/node$n.proc")" 2>/dev/null && bash "$run/node$n-stop"
  done
  return 0
}
