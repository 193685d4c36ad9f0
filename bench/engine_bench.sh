#!/bin/sh
# The engine benchmark (bench/README.md, section "Engine").
#   bench/engine_bench.sh [BUILD_DIR]            relay: zelvo_tq_sim, a separate process
#   LIMIT_DIR=DIR bench/engine_bench.sh ...      also restart, collection and upload against
#                                                DIR/fastrelay, beside DIR/limitclient on the same
#                                                relay, with the ratios (relay on core 0, clients on 1)
#   SIM=0 skips the zelvo_tq_sim cases; DEVICES, UPLOAD_DEVICES set the device counts.
# BUILD_DIR (default build-rel) must hold bench/bench_engine and sim/zelvo_tq_sim.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-rel}
devices=${DEVICES:-100000}
tmp=$(mktemp -d)
relay_pid=
cleanup() {
    [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

# Starts a relay in the background and sets $port from the "...:PORT" of its first line.
start_relay() {
    "$@" > "$tmp/relay.out" 2> "$tmp/relay.err" &
    relay_pid=$!
    for _ in $(seq 50); do
        if [ -s "$tmp/relay.out" ]; then break; fi
        sleep 0.1
    done
    port=$(head -1 "$tmp/relay.out" | sed -n 's/.*:\([0-9][0-9]*\).*/\1/p')
    [ -n "$port" ] || { echo "relay did not start: $*" >&2; exit 1; }
}
stop_relay() {
    kill "$relay_pid" 2>/dev/null || true
    wait "$relay_pid" 2>/dev/null || true
    relay_pid=
}

if [ "${SIM:-1}" != 0 ]; then
echo "== zelvo_tq_sim, $devices devices"
start_relay "$build/sim/zelvo_tq_sim" bench/engine_scenario.json --quiet
for action in restart collect upload; do
    for s in 100 1000; do
        "$build/bench/bench_engine" --port "$port" --devices "$devices" --simultaneously "$s" --action "$action" \
            --file-bytes 65536 --first 1
    done
done
# The journal's cost: the same restart runs with a journal (bench/README.md, "Journal").
for s in 100 1000; do
    "$build/bench/bench_engine" --port "$port" --devices "$devices" --simultaneously "$s" --first 1 \
        --journal "$tmp/journal-$s.jsonl"
done
stop_relay

echo "== zelvo_tq_sim, answers delayed 1 s per exchange, 10000 devices"
start_relay "$build/sim/zelvo_tq_sim" bench/engine_delay.json --quiet
"$build/bench/bench_engine" --port "$port" --devices 10000 --simultaneously 1000
stop_relay
fi

if [ -n "${LIMIT_DIR:-}" ]; then
    # The relay on core 0, the client measured on core 1; each figure of the engine is put
    # beside the reference client's from the same relay, one after the other.
    upload_devices=${UPLOAD_DEVICES:-20000}
    echo "== fastrelay (core 0): the engine, then the reference client on the same relay (core 1)"
    start_relay taskset -c 0 "$LIMIT_DIR/fastrelay" 0
    field() { echo "$1" | tr ' ' '\n' | sed -n "s/^$2=//p" | head -1; }
    limit_cpu_us() { awk -v u="$(field "$1" cpu_user_s)" -v s="$(field "$1" cpu_sys_s)" -v d="$2" \
                         'BEGIN { printf "%.1f", (u + s) * 1e6 / d }'; }
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
    for s in 100 1000; do
        e=$(taskset -c 1 "$build/bench/bench_engine" --port "$port" --devices "$devices" --simultaneously "$s")
        l=$(taskset -c 1 "$LIMIT_DIR/limitclient" "$port" "$s" "$devices")
        echo "$e"; echo "$l"
        e_cpu=$(field "$e" cpu_us_per_device); l_cpu=$(limit_cpu_us "$l" "$devices")
        eval "restart_cpu_$s=$e_cpu; peak_$s=$(field "$e" peak_rss_mib)"
        echo "restart $s: devices/s $(field "$e" devices_per_s) / $(field "$l" devices_per_s) =" \
             "$(ratio "$(field "$e" devices_per_s)" "$(field "$l" devices_per_s)");" \
             "CPU us/device $e_cpu / $l_cpu = $(ratio "$e_cpu" "$l_cpu")"
    done
    echo "memory growth per block (100 -> 1000 blocks):" \
         "$(awk -v a="$peak_100" -v b="$peak_1000" 'BEGIN { printf "%.1f", (b - a) * 1024 / 900 }') KiB"
    e=$(taskset -c 1 "$build/bench/bench_engine" --port "$port" --devices "$devices" --simultaneously 100 \
        --action collect)
    echo "$e"
    echo "collect 100: CPU us/device $(field "$e" cpu_us_per_device) / restart $restart_cpu_100 =" \
         "$(ratio "$(field "$e" cpu_us_per_device)" "$restart_cpu_100")"
    e=$(taskset -c 1 "$build/bench/bench_engine" --port "$port" --devices "$upload_devices" --simultaneously 100 \
        --action upload --file-bytes 65536)
    l=$(taskset -c 1 "$LIMIT_DIR/limitclient" "$port" 100 "$upload_devices" 65536)
    echo "$e"; echo "$l"
    echo "upload 64 KiB 100: devices/s $(field "$e" devices_per_s) / $(field "$l" devices_per_s) =" \
         "$(ratio "$(field "$e" devices_per_s)" "$(field "$l" devices_per_s)");" \
         "CPU us/device $(field "$e" cpu_us_per_device) / $(limit_cpu_us "$l" "$upload_devices")"
    stop_relay
fi
