# Bash completion for zelvo_tq_cli: commands, operations, options and the files
# they take (configurations "*.zelvo_tq_upload" where a configuration is read).
# Needs only bash itself; installed as bash-completion/completions/zelvo_tq_cli.

_zelvo_tq_cli_files() {
    # $1: a glob the names must match, or empty for any file
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    if [ -n "$1" ]; then
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X "!$1" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

_zelvo_tq_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local config='*.zelvo_tq_upload'
    local common='--password-file --new-password-file --lang --log --trace --help'
    local valued='--password-file --new-password-file --lang --log --username --retry-minutes --retry-hours
                  --attempts --simultaneously --results --failed-config --succeeded-config --device-name --shard
                  --journal --resume --pilot --pilot-max-refused --stop-when-refused --after --max-per-minute
                  --ramp --start-at --window --end-at --retry-refused --max-attempts
                  --waves --wave-max-refused --wave-pause --seed --plan --save-plan
                  --format --upload --operation --online-config --offline-config --out --failed-limit
                  --fleet --version --version-not --model --last-class --never-succeeded --not-seen-for
                  --seen-within
                  --target-version --models --verify-after --verify-within'
    COMPREPLY=()

    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W 'check convert enumerate fleet import-devices preflight report run --help --version' -- "$cur"))
        return
    fi

    case $prev in
    --password-file | --new-password-file | --results | --journal | --resume | --log | --upload | --out | \
        --plan | --save-plan | --fleet)
        _zelvo_tq_cli_files ''
        return
        ;;
    --failed-config | --succeeded-config | --online-config | --offline-config)
        _zelvo_tq_cli_files "$config"
        return
        ;;
    --lang)
        COMPREPLY=($(compgen -W 'ru en' -- "$cur"))
        return
        ;;
    --format)
        COMPREPLY=($(compgen -W 'csv table' -- "$cur"))
        return
        ;;
    --retry-refused)
        COMPREPLY=($(compgen -W 'yes no' -- "$cur"))
        return
        ;;
    --operation)
        COMPREPLY=($(compgen -W 'upload-firmware upload-settings upload' -- "$cur"))
        # fleet select --operation: any operation, as --never-succeeded
        [ "${COMP_WORDS[1]}" != fleet ] && return
        ;&
    --never-succeeded)
        COMPREPLY=($(compgen -W 'restart gnss-cold-start clear-black-box factory-reset collect
                                  upload-firmware upload-settings upload' -- "$cur"))
        return
        ;;
    --last-class)
        COMPREPLY=($(compgen -W 'succeeded refused not-reached cancelled' -- "$cur"))
        return
        ;;
    --version | --version-not | --model | --not-seen-for | --seen-within)
        return
        ;;
    --username | --retry-minutes | --retry-hours | --attempts | --simultaneously | --device-name | --shard | \
        --pilot | --pilot-max-refused | --stop-when-refused | --after | --max-per-minute | --failed-limit | \
        --ramp | --start-at | --window | --end-at | --max-attempts | \
        --waves | --wave-max-refused | --wave-pause | --seed | \
        --target-version | --models)
        return
        ;;
    --verify-after | --verify-within)
        COMPREPLY=($(compgen -W '30s 2m 10m 30m 1h' -- "$cur"))
        return
        ;;
    esac

    local command=${COMP_WORDS[1]}
    local first=2
    if [ "$command" = fleet ]; then
        if [ "$COMP_CWORD" -eq 2 ]; then
            COMPREPLY=($(compgen -W 'import devices history runs select --help' -- "$cur"))
            return
        fi
        command="fleet-${COMP_WORDS[2]}"
        first=3
    fi
    if [[ $cur == -* ]]; then
        local options=$common
        case $command in
        enumerate) options+=' --username --fleet --no-fleet' ;;
        preflight) options+=' --upload --operation --device-name --results --online-config --offline-config
                              --fleet --no-fleet' ;;
        fleet-import) options+=' --fleet' ;;
        fleet-devices | fleet-history | fleet-runs) options+=' --fleet --format' ;;
        fleet-select) options+=' --fleet --version --version-not --model --last-class --operation
                                 --never-succeeded --not-seen-for --seen-within' ;;
        report) options+=' --out --failed-limit' ;;
        run) options+=' --yes --retry-minutes --retry-hours --attempts --simultaneously --results --format
                        --failed-config --succeeded-config --device-name --shard
                        --journal --resume --pilot --pilot-max-refused
                        --stop-when-refused --after --max-per-minute
                        --ramp --start-at --window --end-at --retry-refused --max-attempts
                        --waves --wave-max-refused --wave-pause --seed --plan --save-plan --fleet --no-fleet
                        --target-version --models --verify --verify-after --verify-within' ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    # The arguments before the cursor that are not options or their values.
    local -a given=()
    local i word
    for ((i = first; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -* ]]; then
            [[ " ${valued//$'\n'/ } " == *" $word "* ]] && ((i++))
            continue
        fi
        given+=("$word")
    done

    case $command in
    check | preflight)
        [ ${#given[@]} -eq 0 ] && _zelvo_tq_cli_files "$config"
        ;;
    report | fleet-import)
        # journals, as many as given
        _zelvo_tq_cli_files ''
        ;;
    fleet-select)
        # CONFIG OUT
        [ ${#given[@]} -le 1 ] && _zelvo_tq_cli_files "$config"
        ;;
    convert)
        if [ ${#given[@]} -eq 0 ]; then
            _zelvo_tq_cli_files "$config"
        elif [ ${#given[@]} -eq 1 ]; then
            _zelvo_tq_cli_files ''
        fi
        ;;
    import-devices)
        # CSV OUT: a spreadsheet may be saved as .csv or .txt
        if [ ${#given[@]} -eq 0 ]; then
            _zelvo_tq_cli_files ''
        elif [ ${#given[@]} -eq 1 ]; then
            _zelvo_tq_cli_files "$config"
        fi
        ;;
    run)
        if [ ${#given[@]} -eq 0 ]; then
            COMPREPLY=($(compgen -W 'restart gnss-cold-start clear-black-box factory-reset collect
                                      upload-firmware upload-settings upload' -- "$cur"))
            return
        fi
        case ${given[0]} in
        upload-firmware | upload-settings | upload)
            # OPERATION FILE CONFIG
            if [ ${#given[@]} -eq 1 ]; then
                case ${given[0]} in
                upload-firmware) _zelvo_tq_cli_files '*.vbf' ;;
                upload-settings) _zelvo_tq_cli_files '*.vsf' ;;
                *) _zelvo_tq_cli_files '' ;;
                esac
            elif [ ${#given[@]} -eq 2 ]; then
                _zelvo_tq_cli_files "$config"
            fi
            ;;
        *)
            [ ${#given[@]} -eq 1 ] && _zelvo_tq_cli_files "$config"
            ;;
        esac
        ;;
    esac
    return 0
}

complete -F _zelvo_tq_cli zelvo_tq_cli
