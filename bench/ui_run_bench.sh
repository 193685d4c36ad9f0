#!/bin/sh
# The window's campaign against the command line's, over the same configuration and relay,
# alternated: bench_ui_run (offscreen) and `zelvo_tq_cli run restart`, both pinned to core 0
# (the relay should run on core 1). Usage: bench/ui_run_bench.sh BUILD CONFIG [PAIRS]
set -eu
build=$1
config=$2
pairs=${3:-3}
results=$(mktemp)
trap 'rm -f "$results"' EXIT
i=0
while [ "$i" -lt "$pairs" ]; do
    QT_QPA_PLATFORM=offscreen taskset -c 0 "$build/bench/bench_ui_run" "$config" 2>/dev/null | grep '^window:'
    start=$(date +%s.%N)
    taskset -c 0 "$build/cli/zelvo_tq_cli" run restart "$config" --results "$results" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    devices=$(grep -c ',succeeded' "$results" || true)
    echo "$start $end $devices" | awk '{ printf "command line: %d devices succeeded in %.2f s: %.0f devices/s\n", $3, $2 - $1, $3 / ($2 - $1) }'
    i=$((i + 1))
done
