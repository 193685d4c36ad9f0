#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from this build folder, unpacked
# into a scratch root with dpkg -x, and the installed programs run from there (no build
# folder involved: they find their data relative to their own folder).
#   package.sh BUILD_DIR VERSION [QT_MAJOR]
set -u
build=$1
version=$2
qt=${3:-5}
scratch=$(mktemp -d)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

passed=0
failed=0
ok() { passed=$((passed + 1)); }
fail() {
    failed=$((failed + 1))
    echo "FAIL: $*"
}
same() { # what expected actual
    if [ "$3" = "$2" ]; then ok; else fail "$1: got '$3', expected '$2'"; fi
}
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

(cd "$build" && cpack -G DEB -B "$scratch/out" > "$scratch/cpack.log" 2>&1) || {
    cat "$scratch/cpack.log"
    fail "cpack"
    finish
}
arch=$(dpkg --print-architecture)
deb=$scratch/out/zelvo-tq-upload_${version}_${arch}.deb
[ -f "$deb" ] || {
    ls "$scratch/out"
    fail "no $deb"
    finish
}

same "Package" "zelvo-tq-upload" "$(dpkg-deb -f "$deb" Package)"
same "Version" "$version" "$(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
if [ "$qt" = 6 ]; then
    qt_libs=(libqt6core6 libqt6network6 libqt6gui6 libqt6widgets6)
else
    qt_libs=(libqt5core5a libqt5network5 libqt5gui5 libqt5widgets5)
fi
for lib in libc6 libstdc++6 "${qt_libs[@]}"; do
    [[ ", $depends" == *", $lib "* || ", $depends," == *", $lib,"* ]] && ok || fail "Depends lacks $lib: $depends"
done

root=$scratch/root
dpkg -x "$deb" "$root" || {
    fail "dpkg -x"
    finish
}
files=(
    usr/bin/zelvo_tq_upload usr/bin/zelvo_tq_cli usr/bin/zelvo_tq_sim
    usr/share/applications/zelvo_tq_upload.desktop
    usr/share/man/man1/zelvo_tq_cli.1.gz usr/share/man/man1/zelvo_tq_sim.1.gz
    usr/share/bash-completion/completions/zelvo_tq_cli
    usr/share/zelvo_tq_upload/device_models.txt
    usr/share/zelvo_tq_upload/demo/demo.zelvo_tq_upload usr/share/zelvo_tq_upload/demo/demo_scenario.json
    usr/share/zelvo_tq_upload/demo/firmware-2.6.0.vbf
    usr/share/doc/zelvo-tq-upload/README.md
)
for size in 16 22 24 32 48 64 128 256; do
    files+=("usr/share/icons/hicolor/${size}x${size}/apps/zelvo_tq_upload.png")
done
for f in "${files[@]}"; do
    [ -s "$root/$f" ] && ok || fail "missing $f"
done
for p in zelvo_tq_upload zelvo_tq_cli zelvo_tq_sim; do
    [ -x "$root/usr/bin/$p" ] && ok || fail "$p is not executable"
done
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$root/usr/share/applications/zelvo_tq_upload.desktop" && ok || fail "desktop entry"
fi
same "desktop entry command" "Exec=zelvo_tq_upload" \
    "$(grep '^Exec=' "$root/usr/share/applications/zelvo_tq_upload.desktop")"
# man finds the sections of the page
zcat "$root/usr/share/man/man1/zelvo_tq_cli.1.gz" | grep -q '^\.SH COMMANDS' && ok || fail "cli page has no COMMANDS"
zcat "$root/usr/share/man/man1/zelvo_tq_cli.1.gz" | grep -q '^\.SS run' && ok || fail "cli page lacks run"
zcat "$root/usr/share/man/man1/zelvo_tq_cli.1.gz" | grep -q '^\.SS preflight' && ok || fail "cli page lacks preflight"
zcat "$root/usr/share/man/man1/zelvo_tq_sim.1.gz" | grep -q 'SCENARIO' && ok || fail "sim page lacks its usage"

# The programs from the scratch root, with settings and a working folder of their own.
export XDG_CONFIG_HOME=$scratch/config
export XDG_STATE_HOME=$scratch/state
export QT_QPA_PLATFORM=offscreen
cd "$scratch" || exit 1
bin=$root/usr/bin
same "zelvo_tq_cli --version" "zelvo_tq_cli $version" "$("$bin/zelvo_tq_cli" --version)"
same "zelvo_tq_sim --version" "zelvo_tq_sim $version" "$("$bin/zelvo_tq_sim" --version)"
same "zelvo_tq_upload --version" "zelvo_tq_upload $version" "$("$bin/zelvo_tq_upload" --version)"
same "check of the demo" "3 servers, 3000 devices, 4 sensors" \
    "$("$bin/zelvo_tq_cli" check "$root/usr/share/zelvo_tq_upload/demo/demo.zelvo_tq_upload" 2>&1)"

# The installed example names the device types read by a collection.
cat > scenario.json <<'JSON'
{"servers": [{"port": 0, "devices": [{"imei": 1, "pin": "1", "params": [{"id": 1, "u8": 3}]},
                                     {"imei": 2, "pin": "1", "params": [{"id": 1, "u8": 77}]}]}]}
JSON
"$bin/zelvo_tq_sim" scenario.json --duration 120 --quiet > sim.out 2> sim.err &
sim_pid=$!
for _ in $(seq 100); do
    grep -q '^listening on' sim.out && break
    sleep 0.1
done
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' sim.out)
if [ -z "$port" ]; then
    fail "the installed simulator did not start: $(cat sim.err)"
else
    printf 'server(address "127.0.0.1", port %s) { device(imei 1, pin "1") device(imei 2, pin "1") }\n' \
        "$port" > c.zelvo_tq_upload
    "$bin/zelvo_tq_cli" run collect c.zelvo_tq_upload --lang en --results collect.csv 2> /dev/null
    # by IMEI: the type of device 1 named by the example, device 2's code absent from it (the
    # first sensor column is the seventh, after the outcome's class)
    same "device types" "[3] TQ Example 300|77" \
        "$(sed 1d collect.csv | LC_ALL=C sort -t, -k3,3 | cut -d, -f7 | paste -sd'|')"
fi

# The window starts from the installed paths and keeps running.
timeout 5 "$bin/zelvo_tq_upload" > window.out 2>&1
same "window still running after 5 s (124 = stopped by timeout)" 124 $?

finish
