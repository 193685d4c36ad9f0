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
                  --format --upload --operation --online-config --offline-config --out --failed-limit
                  --target-version --models --verify-after --verify-within'
    COMPREPLY=()

    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W 'check convert enumerate import-devices preflight report run --help --version' -- "$cur"))
        return
    fi

    case $prev in
    --password-file | --new-password-file | --results | --journal | --resume | --log | --upload | --out)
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
    --operation)
        COMPREPLY=($(compgen -W 'upload-firmware upload-settings upload' -- "$cur"))
        return
        ;;
    --username | --retry-minutes | --retry-hours | --attempts | --simultaneously | --device-name | --shard | \
        --pilot | --pilot-max-refused | --stop-when-refused | --after | --max-per-minute | --failed-limit | \
        --target-version | --models)
        return
        ;;
    --verify-after | --verify-within)
        COMPREPLY=($(compgen -W '30s 2m 10m 30m 1h' -- "$cur"))
        return
        ;;
    esac

    local command=${COMP_WORDS[1]}
    if [[ $cur == -* ]]; then
        local options=$common
        case $command in
        enumerate) options+=' --username' ;;
        preflight) options+=' --upload --operation --device-name --results --online-config --offline-config' ;;
        report) options+=' --out --failed-limit' ;;
        run) options+=' --yes --retry-minutes --retry-hours --attempts --simultaneously --results --format
                        --failed-config --succeeded-config --device-name --shard
                        --journal --resume --pilot --pilot-max-refused
                        --stop-when-refused --after --max-per-minute
                        --target-version --models --verify --verify-after --verify-within' ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    # The arguments before the cursor that are not options or their values.
    local -a given=()
    local i word
    for ((i = 2; i < COMP_CWORD; i++)); do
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
    report)
        # journals, as many as given
        _zelvo_tq_cli_files ''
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
