#!/usr/bin/env bash
# Huge and packed XML files, side by side in one run:
#   reader alone   every row and value of the nested and the flat shape (bench/BXmlStream), in memory
#                  and as a stream, plain, .gz and .zst: rows/s and peak memory of each
#   whole import   into one table of the test server (ostrella session=, through [Xml]
#                  StreamAboveMB in a config.ini of its own): the nested records in memory, as a
#                  stream, from .zst and from .gz, against LOAD DATA LOCAL INFILE of the same rows as
#                  CSV; the flat rows as a stream, from .zst and from .bz2, against LOAD XML LOCAL
#                  INFILE ... ROWS IDENTIFIED BY '<row>'
#   big file       a flat file of the given size imported as a stream: peak memory of the process
# Usage: bench/huge_bench.sh [build folder, default build-release] [records, default 1000000]
#                            [big file in MB, default 2048; 0 skips it]
# Needs OSTRELLA_TEST_MYSQL_* of a running server (see scripts/lib/service-mariadb.sh). Generated
# files go to /tmp/ostrella_huge_bench and are deleted at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-release}
records=${2:-1000000}
big_mb=${3:-2048}
ostrella=$top/$build/ostrella
stream_bench=$top/$build/bench/BXmlStream
data=/tmp/ostrella_huge_bench
: "${OSTRELLA_TEST_MYSQL_HOST:?start a server first}"
trap 'rm -rf "$data"' EXIT

mkdir -p "$data/config/Ostrella"
echo "generating $records records of each shape into $data ..."
/usr/bin/python3 "$top/bench/import_data.py" "$records" "$data" >/dev/null
"$stream_bench" generate nested "$data/nested.xml" --records="$records" --pack=zstd >/dev/null
"$stream_bench" generate nested "$data/nested.xml" --records="$records" --pack=gzip >/dev/null
"$stream_bench" generate flat "$data/posts.xml" --records="$records"
(cd "$data" && zstd -q -f records.xml -o records.xml.zst && gzip -k -f records.xml)
(cd "$data" && zstd -q -f posts.xml -o posts.xml.zst && bzip2 -k -f posts.xml)

echo
echo "== reader alone: every row and value (one process per reading) =="
for shape_file in "nested nested.xml" "flat posts.xml"; do
  set -- $shape_file
  "$stream_bench" read "$1" "$data/$2" memory
  "$stream_bench" read "$1" "$data/$2" stream
done
"$stream_bench" read nested "$data/nested.xml.zst" stream
"$stream_bench" read nested "$data/nested.xml.gz" stream

client=(mariadb --no-defaults --local-infile=1 -h"$OSTRELLA_TEST_MYSQL_HOST" -P"$OSTRELLA_TEST_MYSQL_PORT"
        -u"$OSTRELLA_TEST_MYSQL_USER" -p"$OSTRELLA_TEST_MYSQL_PASSWORD" "$OSTRELLA_TEST_MYSQL_DATABASE" -N)
sql() { "${client[@]}" -e "$1"; }
fresh_customers() {
  sql "DROP TABLE IF EXISTS bench_huge;
       CREATE TABLE bench_huge (id INT NOT NULL PRIMARY KEY, status VARCHAR(20), name VARCHAR(100), email VARCHAR(100),
         balance DECIMAL(12,2), since DATE, street VARCHAR(100), city VARCHAR(60), zip VARCHAR(10), note TEXT)
       CHARACTER SET utf8mb4;"
}
fresh_posts() {
  sql "DROP TABLE IF EXISTS bench_huge;
       CREATE TABLE bench_huge (Id INT NOT NULL PRIMARY KEY, PostTypeId INT, CreationDate VARCHAR(30), Score INT, Body TEXT)
       CHARACTER SET utf8mb4;"
}
session() {  # file source dataitem sublevel fields
  cat >"$1" <<XIF
[Load]
ConvertType=XmlToTable
SourceType=Xml
DestType=Table
SourceFile=$2
DataItem=$3
Sublevel=$4
RecordOn=
DestTable=bench_huge
LoadType=0
DestFields=$5
LoadRowsType=All
ErrorsToAllow=50
XIF
}
customer_fields='id*int**|status*varchar(20)**|name*varchar(100)**|email*varchar(100)**|balance*decimal(12,2)**|since*date*%Y-%m-%d*|street*varchar(100)**|city*varchar(60)**|zip*varchar(10)**|note*text**'
post_fields='Id*int**|PostTypeId*int**|CreationDate*varchar(30)**|Score*int**|Body*text**'
session "$data/nested.xif" records.xml '<customers>|<customer>' 2 "$customer_fields"
session "$data/nested_zst.xif" records.xml.zst '<customers>|<customer>' 2 "$customer_fields"
session "$data/nested_gz.xif" records.xml.gz '<customers>|<customer>' 2 "$customer_fields"
session "$data/posts.xif" posts.xml '<posts>|<row>' 1 "$post_fields"
session "$data/posts_zst.xif" posts.xml.zst '<posts>|<row>' 1 "$post_fields"
session "$data/posts_bz2.xif" posts.xml.bz2 '<posts>|<row>' 1 "$post_fields"
session "$data/big.xif" big.xml '<posts>|<row>' 1 "$post_fields"

declare -A wall_of rss_of rows_of
measure() {  # label expected-rows fresh-table stream-above command...
  local label=$1 expected=$2 fresh=$3 above=$4; shift 4
  $fresh
  printf '[Xml]\nStreamAboveMB=%s\n' "$above" >"$data/config/Ostrella/config.ini"
  local log; log=$(mktemp)
  (cd "$data" && XDG_CONFIG_HOME="$data/config" /usr/bin/time -v "$@") >"$log.out" 2>"$log" || { cat "$log.out" "$log" >&2; exit 1; }
  local wall rss rows
  wall=$(grep 'Elapsed (wall clock)' "$log" | awk '{print $NF}' | awk -F: '{ if (NF==3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
  rss=$(grep 'Maximum resident set size' "$log" | awk '{print $NF}')
  rows=$(sql "SELECT COUNT(*) FROM bench_huge")
  [[ "$rows" == "$expected" ]] || { echo "$label: $rows rows in the table, expected $expected" >&2; cat "$log.out" "$data/run.log" >&2; exit 1; }
  wall_of[$label]=$wall
  rss_of[$label]=$rss
  rows_of[$label]=$rows
  rm -f "$log" "$log.out"
}
export OSTRELLA_MYSQL_PASSWORD=$OSTRELLA_TEST_MYSQL_PASSWORD
logon=(mysql_server="$OSTRELLA_TEST_MYSQL_HOST" "mysql_port=$OSTRELLA_TEST_MYSQL_PORT" "mysql_username=$OSTRELLA_TEST_MYSQL_USER"
       "mysql_database=$OSTRELLA_TEST_MYSQL_DATABASE")
load_data="LOAD DATA LOCAL INFILE '$data/records.csv' INTO TABLE bench_huge CHARACTER SET utf8mb4
  FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"' LINES TERMINATED BY '\n'
  (id, status, name, email, balance, since, street, city, zip, note)"
load_xml="LOAD XML LOCAL INFILE '$data/posts.xml' INTO TABLE bench_huge CHARACTER SET utf8mb4 ROWS IDENTIFIED BY '<row>'"

echo
echo "== whole import into MariaDB =="
labels=()
run() { labels+=("$1"); measure "$@"; }
run "nested: LOAD DATA (CSV)" "$records" fresh_customers 1024 "${client[@]}" -e "$load_data"
run "nested: ostrella in memory" "$records" fresh_customers 100000000 "$ostrella" session=nested.xif "logfile=$data/run.log" "${logon[@]}"
run "nested: ostrella stream" "$records" fresh_customers 0 "$ostrella" session=nested.xif "logfile=$data/run.log" "${logon[@]}"
run "nested: ostrella .zst" "$records" fresh_customers 1024 "$ostrella" session=nested_zst.xif "logfile=$data/run.log" "${logon[@]}"
run "nested: ostrella .gz" "$records" fresh_customers 1024 "$ostrella" session=nested_gz.xif "logfile=$data/run.log" "${logon[@]}"
run "flat: LOAD XML ROWS IDENTIFIED BY" "$records" fresh_posts 1024 "${client[@]}" -e "$load_xml"
run "flat: ostrella in memory" "$records" fresh_posts 100000000 "$ostrella" session=posts.xif "logfile=$data/run.log" "${logon[@]}"
run "flat: ostrella stream" "$records" fresh_posts 0 "$ostrella" session=posts.xif "logfile=$data/run.log" "${logon[@]}"
run "flat: ostrella .zst" "$records" fresh_posts 1024 "$ostrella" session=posts_zst.xif "logfile=$data/run.log" "${logon[@]}"
run "flat: ostrella .bz2" "$records" fresh_posts 1024 "$ostrella" session=posts_bz2.xif "logfile=$data/run.log" "${logon[@]}"
if [[ "$big_mb" -gt 0 ]]; then
  big_records=$("$stream_bench" generate flat "$data/big.xml" --size-mb="$big_mb" | sed -n 's/.*: \([0-9]*\) records.*/\1/p')
  rm -f "$data/records.csv" "$data/posts.xml" "$data"/*.zst "$data"/*.gz "$data"/*.bz2 "$data/nested.xml"
  run "big flat $(($(stat -c %s "$data/big.xml") / 1000000)) MB: ostrella stream" "$big_records" fresh_posts 1024 \
    "$ostrella" session=big.xif "logfile=$data/run.log" "${logon[@]}"
fi

base=${wall_of["nested: LOAD DATA (CSV)"]}
for label in "${labels[@]}"; do
  awk -v l="$label" -v w="${wall_of[$label]}" -v b="$base" -v n="${rows_of[$label]}" -v r="${rss_of[$label]}" 'BEGIN {
    printf "%-40s %8.2f s  %9.0f rows/s  %5.2fx LOAD DATA time  peak %7.1f MiB\n", l, w, n / w, w / b, r / 1024 }'
done
echo "(peak memory of the LOAD statements is the mariadb client's; the server's work is in its wall time)"
