# bash completion for quillane-cli: options, and rule ids after --enable and
# --disable (asked from the program itself, so they never go stale).

_quillane_cli_rule_ids() {
    quillane-cli --list-rules 2>/dev/null | awk '{ print $3 }'
}

_quillane_cli() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --enable | --disable)
            # A comma-separated list: complete its last item.
            local done=${cur%"${cur##*,}"}
            COMPREPLY=($(compgen -P "$done" -W "all $(_quillane_cli_rule_ids)" -- "${cur##*,}"))
            return
            ;;
        --from-encoding)
            COMPREPLY=($(compgen -W 'auto cp932 euc-jp cp1252 cp1251 koi8-r cp866 none' -- "$cur"))
            return
            ;;
        --rules | --jobs | -j)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--recursive --apply --no-undo --dry-run --names --null --json
            --list-rules --long --rules --enable --disable --jobs --ignore-composition --from-encoding
            --no-repair --undo --history --help --version
            -r -n -0 -j -h -V' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    _filedir
}
complete -F _quillane_cli quillane-cli
