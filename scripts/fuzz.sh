#!/usr/bin/env bash
# Runs the libFuzzer targets: scripts/fuzz.sh [seconds] [target ...]
# Builds the fuzz preset (clang), then runs each target (all by default) for
# the given seconds (default 60), one at a time and at the lowest priority.
# New inputs collect in build/fuzz/corpus/<target>, seeded from
# tests/fuzz/corpus/<target>; crashes, leaks and timeouts land in
# build/fuzz/findings/<target>/. Prints per target the executions, the
# coverage reached and any finding, and appends them to build/fuzz/campaign.log
# with the total executions of every run so far. FUZZ_RUNS=n ends a target
# earlier, once it has run n inputs.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
shift || true

cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j "$(nproc)" >/dev/null || { echo "fuzz: build failed" >&2; exit 1; }

bin=$root/build/fuzz/bin
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for t in "$bin"/fuzz_*; do targets+=("$(basename "$t" | sed 's/^fuzz_//')"); done
fi

# Files the code under test writes go to memory when it can.
if [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

dict_for() {
    case "$1" in
    xml_classes | svn_parsers | instxml_*) echo xml.dict ;;
    catsync_command_line) echo switches.dict ;;
    ini_profile) echo ini.dict ;;
    download_url) echo url.dict ;;
    connection_text) echo connection.dict ;;
    *) echo "" ;;
    esac
}

log=$root/build/fuzz/campaign.log
status=0
printf '%-22s %12s %9s %7s %7s %s\n' target executions exec/s cov ft findings
for t in "${targets[@]}"; do
    exe=$bin/fuzz_$t
    if [ ! -x "$exe" ]; then echo "fuzz: no target $t" >&2; status=1; continue; fi
    work=$root/build/fuzz/corpus/$t
    findings=$root/build/fuzz/findings/$t
    mkdir -p "$work" "$findings"
    opts=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix="$findings/")
    [ -n "${FUZZ_RUNS:-}" ] && opts+=(-runs="$FUZZ_RUNS")
    d=$(dict_for "$t")
    [ -n "$d" ] && opts+=(-dict="$root/tests/fuzz/dict/$d")
    out=$root/build/fuzz/$t.last.log
    before=$(find "$findings" -type f | wc -l)
    nice -n 19 "$exe" "${opts[@]}" "$work" "$root/tests/fuzz/corpus/$t" >"$out" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$out" | tail -1 | awk '{print $2}')
    ft=$(grep -o 'ft: [0-9]*' "$out" | tail -1 | awk '{print $2}')
    after=$(find "$findings" -type f | wc -l)
    found=$((after - before))
    note="none"
    if [ "$rc" -ne 0 ] || [ "$found" -gt 0 ]; then
        note="$(grep -m1 -E 'ERROR: |SUMMARY: |runtime error' "$out" || echo "exit $rc") ($found new in $findings)"
        status=1
    fi
    printf '%-22s %12s %9s %7s %7s %s\n' "$t" "${runs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "$note"
    printf '%s %s seconds=%s executions=%s exec/s=%s cov=%s ft=%s findings=%s\n' \
        "$(date -u +%FT%TZ)" "$t" "$seconds" "${runs:-0}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "$note" >>"$log"
done
echo
echo "executions so far, every run in $log:"
awk '{ split($4, e, "="); sum[$2] += e[2] } END { for (t in sum) printf "  %-22s %12d\n", t, sum[t] }' "$log" | sort
exit $status
