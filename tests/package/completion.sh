#!/usr/bin/env bash
# The bash completion of zelvo_tq_cli: what Tab offers at each place of a command line.
#   completion.sh COMPLETION_SCRIPT
set -u
source "$1"
cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
mkdir fleet
touch a.zelvo_tq_upload b.txt fw.vbf set.vsf

passed=0
failed=0
# expect "EXPECTED WORDS" COMMAND LINE... (the last word is the one being completed)
expect() {
    local want=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _zelvo_tq_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
    if [ "$got" = "$want" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: '$*' offers '$got', expected '$want'"
    fi
}

expect "--help --version check convert enumerate fleet import-devices preflight report run" zelvo_tq_cli ""
expect "--help devices history import runs select" zelvo_tq_cli fleet ""
expect "a.zelvo_tq_upload fleet" zelvo_tq_cli fleet select ""
expect "a.zelvo_tq_upload fleet" zelvo_tq_cli fleet select a.zelvo_tq_upload --model 3 ""
expect "not-reached" zelvo_tq_cli fleet select a.zelvo_tq_upload b --last-class not
expect "--never-succeeded --new-password-file --not-seen-for" zelvo_tq_cli fleet select a b --n
expect "--fleet --format" zelvo_tq_cli fleet devices --f
expect "--fleet" zelvo_tq_cli run restart a.zelvo_tq_upload --fle
expect "restart" zelvo_tq_cli fleet select a b --operation re
expect "upload upload-firmware upload-settings" zelvo_tq_cli preflight a --operation up
expect "report run" zelvo_tq_cli r
expect "run" zelvo_tq_cli ru
expect "clear-black-box collect factory-reset gnss-cold-start restart upload upload-firmware upload-settings" \
    zelvo_tq_cli run ""
expect "upload upload-firmware upload-settings" zelvo_tq_cli run up
expect "a.zelvo_tq_upload fleet" zelvo_tq_cli run restart ""
expect "fleet fw.vbf" zelvo_tq_cli run upload-firmware ""
expect "fleet set.vsf" zelvo_tq_cli run upload-settings ""
expect "a.zelvo_tq_upload b.txt fleet fw.vbf set.vsf" zelvo_tq_cli run upload ""
expect "a.zelvo_tq_upload fleet" zelvo_tq_cli run upload-firmware fw.vbf ""
expect "" zelvo_tq_cli run collect a.zelvo_tq_upload ""
# an option's value is not an argument
expect "clear-black-box collect factory-reset gnss-cold-start restart upload upload-firmware upload-settings" \
    zelvo_tq_cli run --simultaneously 5 ""
expect "a.zelvo_tq_upload fleet" zelvo_tq_cli run --password-file b.txt collect ""
expect "a.zelvo_tq_upload b.txt fleet fw.vbf set.vsf" zelvo_tq_cli run collect a.zelvo_tq_upload --results ""
expect "a.zelvo_tq_upload fleet" zelvo_tq_cli run restart a.zelvo_tq_upload --failed-config ""
expect "a.zelvo_tq_upload b.txt fleet fw.vbf set.vsf" zelvo_tq_cli run restart a.zelvo_tq_upload --resume ""
expect "--journal" zelvo_tq_cli run restart a.zelvo_tq_upload --jo
expect "" zelvo_tq_cli run restart a.zelvo_tq_upload --retry-minutes ""
expect "en ru" zelvo_tq_cli check --lang ""
expect "--yes" zelvo_tq_cli run --y
expect "--username" zelvo_tq_cli enumerate --u
expect "" zelvo_tq_cli check --u
expect "a.zelvo_tq_upload fleet" zelvo_tq_cli check ""
expect "" zelvo_tq_cli check a.zelvo_tq_upload ""
expect "a.zelvo_tq_upload b.txt fleet fw.vbf set.vsf" zelvo_tq_cli convert a.zelvo_tq_upload ""
expect "" zelvo_tq_cli enumerate ""
expect "import-devices" zelvo_tq_cli im
expect "a.zelvo_tq_upload b.txt fleet fw.vbf set.vsf" zelvo_tq_cli import-devices ""
expect "a.zelvo_tq_upload fleet" zelvo_tq_cli import-devices b.txt ""
expect "" zelvo_tq_cli import-devices b.txt a.zelvo_tq_upload ""
expect "preflight" zelvo_tq_cli pr
expect "a.zelvo_tq_upload b.txt fleet fw.vbf set.vsf" zelvo_tq_cli report b.txt ""
expect "--failed-limit" zelvo_tq_cli report b.txt --f
expect "" zelvo_tq_cli report b.txt --failed-limit ""
expect "a.zelvo_tq_upload b.txt fleet fw.vbf set.vsf" zelvo_tq_cli report b.txt --out ""
expect "a.zelvo_tq_upload fleet" zelvo_tq_cli preflight ""
expect "" zelvo_tq_cli preflight a.zelvo_tq_upload ""
expect "--offline-config --online-config --operation" zelvo_tq_cli preflight a.zelvo_tq_upload --o
expect "upload upload-firmware upload-settings" zelvo_tq_cli preflight a.zelvo_tq_upload --operation ""
expect "a.zelvo_tq_upload fleet" zelvo_tq_cli preflight a.zelvo_tq_upload --offline-config ""
expect "a.zelvo_tq_upload fleet" zelvo_tq_cli preflight --upload fw.vbf ""
expect "csv table" zelvo_tq_cli run restart a.zelvo_tq_upload --format ""
expect "--format" zelvo_tq_cli run --fo
expect "--verify --verify-after --verify-within" zelvo_tq_cli run upload-firmware fw.vbf a.zelvo_tq_upload --veri
expect "30m 30s" zelvo_tq_cli run upload-firmware fw.vbf a.zelvo_tq_upload --verify-within 3
expect "" zelvo_tq_cli run upload-firmware fw.vbf a.zelvo_tq_upload --target-version ""
expect "a.zelvo_tq_upload fleet" zelvo_tq_cli run upload-firmware fw.vbf --models 3,5 ""
expect "--log" zelvo_tq_cli check --lo
expect "a.zelvo_tq_upload b.txt fleet fw.vbf set.vsf" zelvo_tq_cli check --log ""
[ "$(complete -p zelvo_tq_cli)" = "complete -F _zelvo_tq_cli zelvo_tq_cli" ] && passed=$((passed + 1)) ||
    { failed=$((failed + 1)); echo "FAIL: not registered for zelvo_tq_cli"; }

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
