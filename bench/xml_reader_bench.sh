#!/usr/bin/env bash
# Reads a generated 500 MB XML file through the XML reader (every row and value) and lets
# xmllint --noout parse the same file, side by side: wall time, MB/s and peak memory of each.
# Usage: bench/xml_reader_bench.sh [build folder, default build-release] [size in MB, default 500]
set -euo pipefail
build=${1:-build-release}
size=${2:-500}
file=/tmp/ostrella_bench_records.xml
bench="$build/bench/BXmlReader"
"$bench" --xml-file="$file" --xml-size-mb="$size" --generate-only
bytes=$(stat -c %s "$file")
measure() {  # label command...
  local label=$1; shift
  local log; log=$(mktemp)
  /usr/bin/time -v "$@" >"$log.out" 2>"$log"
  local wall rss cpu
  cpu=$(awk -F': ' '/User time|System time/ {t += $2} END {print t}' "$log")
  wall=$(grep 'Elapsed (wall clock)' "$log" | awk '{print $NF}')
  rss=$(grep 'Maximum resident set size' "$log" | awk '{print $NF}')
  local secs; secs=$(echo "$wall" | awk -F: '{ if (NF==3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
  awk -v l="$label" -v s="$secs" -v c="$cpu" -v r="$rss" -v b="$bytes" 'BEGIN {
    printf "%-28s wall %7.2f s (%6.1f MB/s)  cpu %7.2f s (%6.1f MB/s)  peak %8.1f MB (%.2f x file)\n",
      l, s, b/1e6/s, c, b/1e6/c, r/1024, r*1024/b }'
  cat "$log.out"
  rm -f "$log" "$log.out"
}
echo "file: $file, $((bytes / 1000000)) MB"
measure "xmllint --noout" xmllint --noout --huge "$file"
measure "TXmlReader all rows/values" "$bench" --xml-file="$file" --xml-size-mb="$size" --read-once
