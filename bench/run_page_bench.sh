#!/usr/bin/env bash
# One saved session, the benchmark's records (bench/import_data.py) into a fresh table, run both
# ways in one run, interleaved:
#   command line   ostrella session=... logfile=...   wall time of the process
#   run page       the desktop program under Xvfb (bench/BRunPage): the session opened through
#                  "Open 1 To 1 Session" (it starts at the summary), "Next" pressed, the run on the
#                  run page until "End Convert"
# Each run must leave all records in the table. Prints every time, the means and the ratio
# run page / command line, with the load average before and after.
# Usage: bench/run_page_bench.sh [build folder, default build-release] [records, default 1000000]
#                                [rounds, default 3]
# Uses the server of OSTRELLA_TEST_MYSQL_* when set, otherwise starts a throwaway one
# (scripts/lib/services.sh). Generated files go to a folder under /tmp, deleted at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-release}
records=${2:-1000000}
rounds=${3:-3}
ostrella=$top/$build/ostrella
run_page=$top/$build/bench/BRunPage
table=bench_run_page
limit=1800  # seconds; a run that takes longer is stopped and the benchmark fails
for program in "$ostrella" "$run_page"; do
  [[ -x $program ]] || { echo "$program is missing: build the release preset (OSTRELLA_BUILD_BENCH)" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (scripts/install-deps)" >&2; exit 1; }

work=$(mktemp -d /tmp/ostrella_run_page_bench.XXXXXX)
# shellcheck source=/dev/null
source "$top/scripts/lib/services.sh"
trap 'stop_services; [[ -n ${KEEP_BENCH_FILES:-} ]] || rm -rf "$work"' EXIT
if [[ -z ${OSTRELLA_TEST_MYSQL_HOST:-} ]]; then
  start_mariadb "$work/mariadb"
fi
# Both programs with a home of their own: the same (default) settings, nothing of the user's touched.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
       XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

echo "generating $records records into $work ..."
/usr/bin/python3 "$top/bench/import_data.py" "$records" "$work" xml
xml_bytes=$(stat -c %s "$work/records.xml")

client=(mariadb --no-defaults -h"$OSTRELLA_TEST_MYSQL_HOST" -P"$OSTRELLA_TEST_MYSQL_PORT"
        -u"$OSTRELLA_TEST_MYSQL_USER" -p"$OSTRELLA_TEST_MYSQL_PASSWORD" "$OSTRELLA_TEST_MYSQL_DATABASE" -N)
sql() { "${client[@]}" -e "$1"; }
fresh_table() {
  sql "DROP TABLE IF EXISTS $table;
       CREATE TABLE $table (id INT NOT NULL PRIMARY KEY, status VARCHAR(20), name VARCHAR(100), email VARCHAR(100),
         balance DECIMAL(12,2), since DATE, street VARCHAR(100), city VARCHAR(60), zip VARCHAR(10), note TEXT)
       CHARACTER SET utf8mb4;"
}
check_rows() { # label
  local rows
  rows=$(sql "SELECT COUNT(*) FROM $table")
  [[ "$rows" == "$records" ]] || { echo "$1: $rows rows in the table, expected $records" >&2; exit 1; }
}

cat >"$work/bench.xif" <<XIF
[Load]
ConvertType=XmlToTable
SourceType=Xml
DestType=Table
SourceFile=$work/records.xml
DataItem=<customers>|<customer>
Sublevel=2
RecordOn=
DestTable=$table
LoadType=Append
DestFields=id*int**|status*varchar(20)**|name*varchar(100)**|email*varchar(100)**|balance*decimal(12,2)**|since*date*%Y-%m-%d*|street*varchar(100)**|city*varchar(60)**|zip*varchar(10)**|note*text**
LoadRowsType=All
ErrorsToAllow=50
XIF

export OSTRELLA_MYSQL_PASSWORD=$OSTRELLA_TEST_MYSQL_PASSWORD
logon=(mysql_server="$OSTRELLA_TEST_MYSQL_HOST" "mysql_port=$OSTRELLA_TEST_MYSQL_PORT"
       "mysql_username=$OSTRELLA_TEST_MYSQL_USER" "mysql_database=$OSTRELLA_TEST_MYSQL_DATABASE")
# The engine's own figure of a run: "... Elapsed: hh:mm:ss.mmm" of its log, in seconds.
engine_seconds() { # log file
  grep -o 'Elapsed: [0-9:.]*' "$1" | tail -1 | awk -F'[ :]+' '{ print $2 * 3600 + $3 * 60 + $4 }'
}

command_line_run() { # round
  fresh_table
  local log=$work/cli$1.log start end
  start=$(date +%s.%N)
  timeout "$limit" "$ostrella" session="$work/bench.xif" "logfile=$log" "${logon[@]}" >"$work/cli.out" 2>&1 ||
    { cat "$work/cli.out" "$log" >&2; exit 1; }
  end=$(date +%s.%N)
  check_rows "command line"
  cli_wall+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')")
  cli_engine+=("$(engine_seconds "$log")")
}

run_page_run() { # round
  fresh_table
  local log=$work/page$1.log
  timeout "$limit" xvfb-run -a -s "-screen 0 1600x1200x24" "$run_page" "$work/bench.xif" "$log" "${logon[@]}" >"$work/page.out" 2>&1 ||
    { cat "$work/page.out" >&2; exit 1; }
  check_rows "run page"
  page_wall+=("$(awk '/^run page:/ { print $3 }' "$work/page.out")")
  page_engine+=("$(engine_seconds "$log")")
  page_open+=("$(awk '/^opening the session:/ { print $4 }' "$work/page.out")")
}

cli_wall=() cli_engine=() page_wall=() page_engine=() page_open=()
echo "records: $records, XML: $((xml_bytes / 1000000)) MB, $rounds rounds"
echo "load average before: $(uptime | sed 's/.*load average: //')"
for ((round = 1; round <= rounds; round++)); do
  command_line_run "$round"
  run_page_run "$round"
  printf "round %d: command line %7.3f s (engine %7.3f s)   run page %7.3f s (engine %7.3f s; opening the session %.3f s before)\n" \
    "$round" "${cli_wall[-1]}" "${cli_engine[-1]}" "${page_wall[-1]}" "${page_engine[-1]}" "${page_open[-1]}"
done
echo "load average after: $(uptime | sed 's/.*load average: //')"
mean() { printf '%s\n' "$@" | awk '{ s += $1 } END { printf "%.3f", s / NR }'; }
cli_mean=$(mean "${cli_wall[@]}")
page_mean=$(mean "${page_wall[@]}")
awk -v c="$cli_mean" -v p="$page_mean" -v ce="$(mean "${cli_engine[@]}")" -v pe="$(mean "${page_engine[@]}")" -v n="$records" 'BEGIN {
  printf "command line (process wall)      %7.3f s  %8.0f rows/s\n", c, n / c
  printf "run page (Next to End Convert)   %7.3f s  %8.0f rows/s\n", p, n / p
  printf "ratio run page / command line    %7.3f    (engine elapsed: %.3f s / %.3f s = %.3f)\n", p / c, pe, ce, pe / ce }'
