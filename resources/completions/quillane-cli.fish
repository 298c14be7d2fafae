# fish completion for quillane-cli: options, and rule ids after --enable and
# --disable (asked from the program itself, so they never go stale).

function __quillane_cli_rule_ids
    echo all
    quillane-cli --list-rules 2>/dev/null | awk '{ print $3 }'
end

complete -c quillane-cli -s r -l recursive -d 'Also the contents of folders'
complete -c quillane-cli -s n -l dry-run -d 'Only show what would change (the default)'
complete -c quillane-cli -l apply -d 'Rename on disk'
complete -c quillane-cli -l no-undo -d 'With --apply: rename even where no undo journal can be written'
complete -c quillane-cli -l names -d 'Read names from standard input'
complete -c quillane-cli -s 0 -l null -d 'With --names: NUL-separated names'
complete -c quillane-cli -l json -d 'JSON Lines output'
complete -c quillane-cli -l list-rules -d 'List the rules with their ids'
complete -c quillane-cli -l long -d 'With --list-rules: the descriptions as well'
complete -c quillane-cli -l rules -x -d 'Twenty 0/1 digits, one per catalogue row'
complete -c quillane-cli -l enable -x -a '(__quillane_cli_rule_ids)' -d 'Switch rules on'
complete -c quillane-cli -l disable -x -a '(__quillane_cli_rule_ids)' -d 'Switch rules off'
complete -c quillane-cli -s j -l jobs -x -d 'Simulate with N threads'
complete -c quillane-cli -l ignore-composition -d 'No proposal for composition alone'
complete -c quillane-cli -l from-encoding -x -a 'auto cp932 euc-jp cp1252 cp1251 koi8-r cp866 none' -d 'Decode names that are not UTF-8'
complete -c quillane-cli -l no-repair -d 'Leave mojibake names as they are'
complete -c quillane-cli -l undo -d 'Take back the latest run, or RUN'
complete -c quillane-cli -l history -d 'List the runs kept for --undo'
complete -c quillane-cli -s h -l help -d 'Show the help'
complete -c quillane-cli -s V -l version -d 'Show the version'
