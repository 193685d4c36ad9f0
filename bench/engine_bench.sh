#!/bin/sh
# The engine benchmark (bench/README.md, section "Engine").
#   bench/engine_bench.sh [BUILD_DIR]            relay: zelvo_tq_sim, a separate process
#   LIMIT_DIR=DIR bench/engine_bench.sh ...      also the command case against DIR/fastrelay,
#                                                with DIR/limitclient on the same relay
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

if [ -n "${LIMIT_DIR:-}" ]; then
    echo "== fastrelay, restart command: the engine, then the reference client on the same relay"
    start_relay "$LIMIT_DIR/fastrelay" 0
    for s in 100 1000; do
        "$build/bench/bench_engine" --port "$port" --devices "$devices" --simultaneously "$s"
        "$LIMIT_DIR/limitclient" "$port" "$s" "$devices"
    done
    stop_relay
fi
