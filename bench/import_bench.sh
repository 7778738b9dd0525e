#!/usr/bin/env bash
# The whole import side by side, in one run, into the same table of the test server:
#   ostrella session=...                 the XML (indented, one nested level) through a .xif session
#   LOAD DATA LOCAL INFILE               the same rows as CSV
#   LOAD XML LOCAL INFILE                the flat form of the XML, one record per line
#   Python iterparse + executemany       a hand-written importer, with the C client (MySQLdb) and
#                                        with the pure-Python one (PyMySQL)
# Prints wall time, rows/s, the ratio to LOAD DATA and peak memory of each.
# Usage: bench/import_bench.sh [build folder, default build-release] [records, default 1000000]
# Needs OSTRELLA_TEST_MYSQL_* of a running server (see scripts/lib/service-mariadb.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-release}
records=${2:-1000000}
ostrella=$top/$build/ostrella
data=/tmp/ostrella_import_bench
table=bench_import
: "${OSTRELLA_TEST_MYSQL_HOST:?start a server first}"

mkdir -p "$data"
if [[ "$(cat "$data/records.count" 2>/dev/null)" != "$records" ]]; then
  echo "generating $records records into $data ..."
  /usr/bin/python3 "$top/bench/import_data.py" "$records" "$data"
  echo "$records" >"$data/records.count"
fi
xml_bytes=$(stat -c %s "$data/records.xml")

client=(mariadb --no-defaults --local-infile=1 -h"$OSTRELLA_TEST_MYSQL_HOST" -P"$OSTRELLA_TEST_MYSQL_PORT"
        -u"$OSTRELLA_TEST_MYSQL_USER" -p"$OSTRELLA_TEST_MYSQL_PASSWORD" "$OSTRELLA_TEST_MYSQL_DATABASE" -N)
sql() { "${client[@]}" -e "$1"; }
fresh_table() {
  sql "DROP TABLE IF EXISTS $table;
       CREATE TABLE $table (id INT NOT NULL PRIMARY KEY, status VARCHAR(20), name VARCHAR(100), email VARCHAR(100),
         balance DECIMAL(12,2), since DATE, street VARCHAR(100), city VARCHAR(60), zip VARCHAR(10), note TEXT)
       CHARACTER SET utf8mb4;"
}

cat >"$data/bench.xif" <<XIF
[Load]
ConvertType=XmlToTable
SourceType=Xml
DestType=Table
SourceFile=records.xml
DataItem=<customers>|<customer>
Sublevel=2
RecordOn=
DestTable=$table
LoadType=0
DestFields=id*int**|status*varchar(20)**|name*varchar(100)**|email*varchar(100)**|balance*decimal(12,2)**|since*date*%Y-%m-%d*|street*varchar(100)**|city*varchar(60)**|zip*varchar(10)**|note*text**
LoadRowsType=All
ErrorsToAllow=50
XIF

load_data_sql="LOAD DATA LOCAL INFILE '$data/records.csv' INTO TABLE $table CHARACTER SET utf8mb4
  FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"' LINES TERMINATED BY '\n'
  (id, status, name, email, balance, since, street, city, zip, note)"
load_xml_sql="LOAD XML LOCAL INFILE '$data/records_flat.xml' INTO TABLE $table CHARACTER SET utf8mb4 ROWS IDENTIFIED BY '<customer>'"

declare -A wall_of rss_of
measure() {  # label command...
  local label=$1; shift
  fresh_table
  local log; log=$(mktemp)
  (cd "$data" && /usr/bin/time -v "$@") >"$log.out" 2>"$log" || { cat "$log.out" "$log" >&2; exit 1; }
  local wall rss rows
  wall=$(grep 'Elapsed (wall clock)' "$log" | awk '{print $NF}' | awk -F: '{ if (NF==3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
  rss=$(grep 'Maximum resident set size' "$log" | awk '{print $NF}')
  rows=$(sql "SELECT COUNT(*) FROM $table")
  [[ "$rows" == "$records" ]] || { echo "$label: $rows rows in the table, expected $records" >&2; cat "$log.out" >&2; exit 1; }
  wall_of[$label]=$wall
  rss_of[$label]=$rss
  rm -f "$log" "$log.out"
}

export OSTRELLA_MYSQL_PASSWORD=$OSTRELLA_TEST_MYSQL_PASSWORD
echo "records: $records, XML: $((xml_bytes / 1000000)) MB ($(stat -c %s "$data/records_flat.xml" | awk '{printf "%d", $1/1e6}') MB flat, $(stat -c %s "$data/records.csv" | awk '{printf "%d", $1/1e6}') MB CSV)"
measure "LOAD DATA (CSV)" "${client[@]}" -e "$load_data_sql"
measure "LOAD XML (flat XML)" "${client[@]}" -e "$load_xml_sql"
measure "ostrella session=" "$ostrella" session=bench.xif "logfile=$data/run.log" mysql_server="$OSTRELLA_TEST_MYSQL_HOST" \
  "mysql_port=$OSTRELLA_TEST_MYSQL_PORT" "mysql_username=$OSTRELLA_TEST_MYSQL_USER" "mysql_database=$OSTRELLA_TEST_MYSQL_DATABASE"
measure "Python, MySQLdb" /usr/bin/python3 "$top/bench/import_python.py" "$data/records.xml" "$table" mysqldb
measure "Python, PyMySQL" /usr/bin/python3 "$top/bench/import_python.py" "$data/records.xml" "$table" pymysql

base=${wall_of["LOAD DATA (CSV)"]}
for label in "LOAD DATA (CSV)" "LOAD XML (flat XML)" "ostrella session=" "Python, MySQLdb" "Python, PyMySQL"; do
  awk -v l="$label" -v w="${wall_of[$label]}" -v b="$base" -v n="$records" -v r="${rss_of[$label]}" -v x="$xml_bytes" 'BEGIN {
    printf "%-30s %7.2f s  %9.0f rows/s  %5.2fx LOAD DATA  peak %7.1f MB (%.2fx XML)\n", l, w, n / w, b / w, r / 1024, r * 1024 / x }'
done
echo "(peak memory of the LOAD statements is the mariadb client's; the server's work is in its wall time)"
