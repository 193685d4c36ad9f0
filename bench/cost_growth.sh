#!/bin/sh
# How the cost of a run grows with the work (bench/README.md, "How cost grows with the work").
#   LIMIT_DIR=DIR bench/cost_growth.sh [BUILD_DIR]
# Runs `zelvo_tq_cli run restart` as a user does (configuration read, results written) and the
# reference client DIR/limitclient against the same DIR/fastrelay, one after the other, each
# pinned to core 0 with the relay on core 1, measuring CPU (user + system) and peak resident
# memory. Prints a row per case (CPU per device, then its user part):
#   devices connections cli_us/device cli_user_us cli_peak_KiB limit_us/device limit_user_us
#   limit_peak_KiB ratio succeeded
# DEVICE_COUNTS and CONNECTION_COUNTS change the cases; ROUNDS repeats each (default 1).
# COMPARE_BUILD=DIR runs that build's zelvo_tq_cli too, in the same way, and adds its
# figures at the end of the row (before/after in one run):
#   ... compare_us/device compare_user_us compare_peak_KiB compare_ratio
# BUILD_DIR (default build-rel) must hold cli/zelvo_tq_cli.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-rel}
limit=${LIMIT_DIR:?set LIMIT_DIR to the folder of fastrelay and limitclient}
device_counts=${DEVICE_COUNTS-1000 10000 100000 999999}
connection_counts=${CONNECTION_COUNTS-100 1000 10000 65535}
rounds=${ROUNDS:-1}
tmp=$(mktemp -d)
relay_pid=
cleanup() {
    [ -n "${KEEP:-}" ] && cp -r "$tmp" /tmp/cg-keep
    [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

taskset -c 1 "$limit/fastrelay" 0 > "$tmp/relay.out" 2>&1 &
relay_pid=$!
for _ in $(seq 50); do
    [ -s "$tmp/relay.out" ] && break
    sleep 0.1
done
port=$(head -1 "$tmp/relay.out" | sed -n 's/.*:\([0-9][0-9]*\) .*/\1/p')
[ -n "$port" ] || { echo "fastrelay did not start" >&2; exit 1; }

# A configuration of one server with devices 1..N, PIN "1234", as the reference client sends.
config() {
    awk -v n="$1" -v port="$port" 'BEGIN {
        print "server(address \"127.0.0.1\", port " port ") {"
        for (i = 1; i <= n; ++i) printf " device(imei %d, pin \"1234\")\n", i
        print "}" }' > "$tmp/config.zelvo_tq_upload"
}

# Runs a command and writes its CPU (user, system: seconds to the microsecond, from wait4's
# rusage read through python3) and peak resident memory (KiB, from /usr/bin/time: a child of
# python would report python's own memory as its peak) into the file $1.
rusage() {
    out=$1; shift
    /usr/bin/python3 -c 'import os, sys
pid = os.fork()
if pid == 0:
    os.execvp("/usr/bin/time", ["/usr/bin/time", "-q", "-f", "%M", "-o", sys.argv[1] + ".rss"] + sys.argv[2:])
_, _, ru = os.wait4(pid, 0)
rss = open(sys.argv[1] + ".rss").read().split()[-1]
open(sys.argv[1], "w").write("%.6f %.6f %s\n" % (ru.ru_utime, ru.ru_stime, rss))' "$out" "$@"
}

us_per_device() { awk -v u="$1" -v s="$2" -v d="$3" 'BEGIN { printf "%.1f", (u + s) * 1e6 / d }'; }

# Connections closed by the last run stay in TIME_WAIT for a minute, holding their local
# ports: a connect() then searches longer for a free one. Each run starts without them.
settle() {
    for _ in $(seq 120); do
        [ "$(ss -tan state time-wait | wc -l)" -lt 200 ] && return
        sleep 1
    done
}

measure() { # devices connections
    d=$1; c=$2
    config "$d"
    settle
    rusage "$tmp/cli.time" taskset -c 0 "$build/cli/zelvo_tq_cli" run restart \
        "$tmp/config.zelvo_tq_upload" --simultaneously "$c" --no-fleet \
        --results "$tmp/results.csv" > /dev/null 2> "$tmp/cli.err" || true
    ok=$(grep -c ',succeeded' "$tmp/results.csv" || true)
    compare=
    if [ -n "${COMPARE_BUILD:-}" ]; then
        settle
        rusage "$tmp/compare.time" taskset -c 0 "$COMPARE_BUILD/cli/zelvo_tq_cli" run restart \
            "$tmp/config.zelvo_tq_upload" --simultaneously "$c" --no-fleet \
            --results "$tmp/results.csv" > /dev/null 2> "$tmp/compare.err" || true
        set -- $(tail -1 "$tmp/compare.time")
        compare="$(us_per_device "$1" "$2" "$d") $(us_per_device "$1" 0 "$d") $3"
    fi
    # Beyond the open-file limit the program opens what fits and says how many; the reference
    # client gives up instead, so it gets the same number.
    opened=$(sed -n 's/.*не более: \([0-9]*\).*/\1/p' "$tmp/cli.err" | head -1)
    settle
    rusage "$tmp/limit.time" taskset -c 0 "$limit/limitclient" "$port" "${opened:-$c}" "$d" \
        > "$tmp/limit.out" 2>&1 || echo "limitclient failed: $(cat "$tmp/limit.out")" >&2
    set -- $(tail -1 "$tmp/cli.time")
    cli_us=$(us_per_device "$1" "$2" "$d"); cli_user=$(us_per_device "$1" 0 "$d"); cli_kib=$3
    set -- $(tail -1 "$tmp/limit.time")
    lim_us=$(us_per_device "$1" "$2" "$d"); lim_user=$(us_per_device "$1" 0 "$d"); lim_kib=$3
    ratio=$(awk -v a="$cli_us" -v b="$lim_us" 'BEGIN { printf "%.2f", a / b }')
    if [ -n "$compare" ]; then
        set -- $compare
        compare="$compare $(awk -v a="$1" -v b="$lim_us" 'BEGIN { printf "%.2f", a / b }')"
    fi
    echo "$d $c $cli_us $cli_user $cli_kib $lim_us $lim_user $lim_kib $ratio $ok ${opened:+opened=$opened }$compare"
}

echo "devices connections cli_us/device cli_user_us cli_peak_KiB limit_us/device limit_user_us limit_peak_KiB ratio succeeded${COMPARE_BUILD:+ compare_us/device compare_user_us compare_peak_KiB compare_ratio}"
for r in $(seq "$rounds"); do
    for d in $device_counts; do measure "$d" 100; done
    for c in $connection_counts; do measure 100000 "$c"; done
done
