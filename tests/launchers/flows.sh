# The reader of the launchers' flows (flows.txt, beside this file) for the
# tests in shell. Each function fails, saying why on standard error, where
# the file cannot be read or names no such flow.

# flow_steps LAUNCHER ANSWER: the launcher's steps for the answer to its
# question box (yes, no or other), in order, one a line, the fields split by
# a tab:
#   run<TAB>COMMAND LINE
#   box<TAB>BUTTONS<TAB>TEXT<TAB>CAPTION
flow_steps() {
    _flow_read "$1" "$2"
}

# flow_captions LAUNCHER: the caption of each box that the launcher can
# show, one a line.
flow_captions() {
    _flow_read "$1" ""
}

_flow_read() {
    local launcher=$1 answer=$2 file line name found=
    file=$(dirname "${BASH_SOURCE[0]}")/flows.txt
    local -A named=()
    local run='^([^ ]+) +run +([^ ]+) +"([^"]*)" *$'
    local box='^([^ ]+) +box +([^ ]+) +(yesnocancel|ok) +"([^"]*)" +"([^"]*)" *$'
    local on='^([^ ]+) +on +(yes|no|other)(( +[^ ]+)*) *$'
    [ -r "$file" ] || { echo "$file: cannot be read" >&2; return 1; }
    while IFS= read -r line; do
        [[ -z $line || $line == \#* ]] && continue
        if [[ $line =~ $run ]]; then
            [ "${BASH_REMATCH[1]}" = "$launcher" ] && named[${BASH_REMATCH[2]}]=run$'\t'${BASH_REMATCH[3]}
        elif [[ $line =~ $box ]]; then
            [ "${BASH_REMATCH[1]}" = "$launcher" ] || continue
            named[${BASH_REMATCH[2]}]=box$'\t'${BASH_REMATCH[3]}$'\t'${BASH_REMATCH[4]}$'\t'${BASH_REMATCH[5]}
            if [ -z "$answer" ]; then
                printf '%s\n' "${BASH_REMATCH[5]}"
                found=1
            fi
        elif [[ $line =~ $on ]]; then
            [ "${BASH_REMATCH[1]}" = "$launcher" ] && [ "${BASH_REMATCH[2]}" = "$answer" ] || continue
            for name in ${BASH_REMATCH[3]}; do
                [ -n "${named[$name]:-}" ] || { echo "$file: $launcher's $name is not named before" >&2; return 1; }
                printf '%s\n' "${named[$name]}"
            done
            found=1
        else
            echo "$file: not a run, box or on line: $line" >&2
            return 1
        fi
    done <"$file"
    [ -n "$found" ] || { echo "$file: no flow of $launcher${answer:+ for $answer}" >&2; return 1; }
}
