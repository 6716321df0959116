#!/usr/bin/env bash
# Times what a user waits for, each step a fresh process timed from outside, beside the cost of
# reading the file: medians of RUNS runs after one warm-up run.
#
#   bench/whole-process.sh [--runs N] FILE...   (FILE: locator data files, e.g. from
#                                                 `build/bench/export/export_bench --make FILE N`)
#
# Prints one markdown table row per file: cat to /dev/null, reading into fresh memory, opening
# the data view (whole process), the slowest first and later header click over every column (as
# the view reports them), the CSV and KML exports (whole process, written beside the file), and
# gpsbabel turning the same positions into KML when it is installed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD:-$here/build}
runs=5
if [ "${1:-}" = "--runs" ]; then runs=$2; shift 2; fi
[ $# -ge 1 ] || { sed -n 2,12p "$0"; exit 2; }
views=$build/bench/views/views_bench
export_bench=$build/bench/export/export_bench
export QT_QPA_PLATFORM=offscreen

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Wall seconds of a command, median of the runs after one warm-up.
wall() {
    "$@" >/dev/null 2>&1
    for _ in $(seq "$runs"); do
        /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1
    done | median
}

# The slowest column's median first click and later click, in milliseconds.
clicks() {
    local file=$1 worst_first=0 worst_later=0
    for column in 0 1 2 3 4 5 6 7 8 9 10; do
        local firsts="" laters=""
        for _ in $(seq "$runs"); do
            out=$("$views" --open "$file" --sort "$column" --clicks 3 2>/dev/null)
            firsts+="$(echo "$out" | awk '/^click_ms/ { print $2; exit }')"$'\n'
            laters+="$(echo "$out" | awk '/^click_ms/ { n++; if (n > 1) print $2 }')"$'\n'
        done
        f=$(echo -n "$firsts" | median)
        l=$(echo -n "$laters" | median)
        worst_first=$(awk -v a="$worst_first" -v b="$f" 'BEGIN { print (b > a ? b : a) }')
        worst_later=$(awk -v a="$worst_later" -v b="$l" 'BEGIN { print (b > a ? b : a) }')
    done
    echo "$worst_first ms / $worst_later ms"
}

echo "| file | cat | read into fresh memory | open and show | slowest click, first / later | CSV | KML | gpsbabel KML |"
echo "|---|---|---|---|---|---|---|---|"
for file in "$@"; do
    size=$(( $(stat -c %s "$file") / 1000000 ))
    cat_s=$(wall sh -c "cat '$file' > /dev/null")
    read_s=$(wall "$views" --read "$file")
    open_s=$(wall "$views" --open "$file")
    click=$(clicks "$file")
    csv_s=$(wall "$export_bench" --csv "$file" "$file.csv")
    kml_s=$(wall "$export_bench" --kml "$file" "$file.kml")
    babel="-"
    if command -v gpsbabel >/dev/null; then
        "$export_bench" --positions "$file" "$file.positions.csv"
        babel="$(wall gpsbabel -i unicsv -f "$file.positions.csv" -o kml -F "$file.babel.kml") s"
        rm -f "$file.positions.csv" "$file.babel.kml"
    fi
    rm -f "$file.csv" "$file.kml"
    echo "| $(basename "$file") ($size MB) | $cat_s s | $read_s s | $open_s s | $click | $csv_s s | $kml_s s | $babel |"
done
