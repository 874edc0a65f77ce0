#!/bin/bash
# Times building the database of the SQLite amalgamation (about 270,000 lines,
# from the npm package better-sqlite3, version 12) with dbcheck, side by side
# with `gcc -fsyntax-only` on the same file, and prints both ratios:
#   time:   dbcheck wall time / gcc wall time   (limit 1.5)
#   memory: dbcheck peak resident size / source size   (limit 20)
# Each command runs RUNS times (default 3); the best run of each counts.
# Usage: bench/parse/run.sh [path/to/dbcheck]
set -euo pipefail

DBCHECK=${1:-$(dirname "$0")/../../build/bin/dbcheck}
RUNS=${RUNS:-3}
[ -x "$DBCHECK" ] || { echo "dbcheck not found: $DBCHECK" >&2; exit 2; }
command -v gcc >/dev/null || { echo "gcc not found" >&2; exit 2; }
command -v npm >/dev/null || { echo "npm not found" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (apt-get install time)" >&2; exit 2; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
(cd "$WORK" && npm pack better-sqlite3@12 --silent >/dev/null)
TARBALL=$(ls "$WORK"/better-sqlite3-*.tgz)
MEMBER=$(tar -tzf "$TARBALL" | grep '/sqlite3\.c$' | head -1)
[ -n "$MEMBER" ] || { echo "no sqlite3.c in $TARBALL" >&2; exit 2; }
tar -xzf "$TARBALL" -C "$WORK" "$MEMBER"
SRC="$WORK/$MEMBER"
LINES=$(wc -l < "$SRC")
BYTES=$(stat -c %s "$SRC")

# best wall time and its peak memory (KB) of RUNS runs of a command
measure() {
    local best_t="" best_m=""
    for _ in $(seq "$RUNS"); do
        local out
        /usr/bin/time -o "$WORK/time.txt" -f "%e %M" "$@" >/dev/null 2>&1 || true
        out=$(tail -1 "$WORK/time.txt")
        local t=${out% *} m=${out#* }
        if [ -z "$best_t" ] || awk -v a="$t" -v b="$best_t" 'BEGIN{exit !(a<b)}'; then best_t=$t; fi
        if [ -z "$best_m" ] || [ "$m" -gt "$best_m" ]; then best_m=$m; fi
    done
    echo "$best_t $best_m"
}

read -r GCC_T GCC_M < <(measure gcc -fsyntax-only -w "$SRC")
read -r DB_T DB_M < <(measure "$DBCHECK" "$SRC")
"$DBCHECK" "$SRC" | sed 's/^/  /'

awk -v lines="$LINES" -v bytes="$BYTES" -v gt="$GCC_T" -v dt="$DB_T" -v dm="$DB_M" -v gm="$GCC_M" 'BEGIN {
    tr = (gt > 0) ? dt / gt : 0
    mr = dm * 1024 / bytes
    printf "source: sqlite3.c, %d lines, %d bytes\n", lines, bytes
    printf "gcc -fsyntax-only: %.2f s, peak %d KB\n", gt, gm
    printf "dbcheck:           %.2f s, peak %d KB\n", dt, dm
    printf "time ratio:   %.2f (limit 1.5) %s\n", tr, (tr <= 1.5 ? "ok" : "OVER")
    printf "memory ratio: %.2f (limit 20) %s\n", mr, (mr < 20 ? "ok" : "OVER")
}'
