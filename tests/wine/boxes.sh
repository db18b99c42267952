# Shell helpers for driving message boxes of Windows programs run under Wine
# on an X display: find a box by its caption, answer it with a key, wait for
# a program to end. Every wait is a bounded poll; none sleeps and hopes.
#
# Needs DISPLAY, WINEPREFIX, WINE (the loader: wine64, or the 32-bit wine)
# and WINESERVER (that loader's server) in the environment.

# Each wait polls a tenth of a second apart for at most this many seconds,
# counted by the clock: where each poll is slow (an emulated CPU), a count of
# polls would stretch the wait.
WAIT_SECONDS=${WAIT_SECONDS:-60}

. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
: "${WINE:?}" "${WINESERVER:?}" "${WINEPREFIX:?}" "${DISPLAY:?}"

# start_program PROGRAM [ARGUMENT...]: the program under Wine in the
# background, its process in `pid`. A script that ends while it still runs
# ends every process of the prefix, so that a run that fails part-way leaves
# nothing behind.
start_program() {
    "$WINE" "$@" &
    pid=$!
    trap 'kill -0 $pid 2>/dev/null && "$WINESERVER" -k' EXIT
}

# The caption as a regular expression that matches it whole and nothing else.
caption_pattern() {
    printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\.*^$?+(){}|\\/]/\\&/g')"
}

# The visible windows whose title is exactly the caption, one id a line.
boxes_titled() {
    xdotool search --onlyvisible --name "$(caption_pattern "$1")" 2>/dev/null || true
}

# Waits for a visible box with the caption other than the window `skip`, while
# the program `pid` runs; prints its id. A program that ends first, or a box
# that does not come, fails the test.
wait_for_box() {
    local caption=$1 pid=$2 skip=${3:-} id deadline=$((SECONDS + WAIT_SECONDS))
    while [ "$SECONDS" -lt "$deadline" ]; do
        for id in $(boxes_titled "$caption"); do
            [ "$id" != "$skip" ] && { echo "$id"; return 0; }
        done
        kill -0 "$pid" 2>/dev/null || stop "the program ended without showing the box \"$caption\""
        sleep 0.1
    done
    stop "no box \"$caption\" appeared"
}

# Whether the window still exists: a closed box is destroyed. Asking about
# this one window alone cannot trip over other windows that vanish meanwhile,
# as a search through all of them can.
box_shown() {
    xdotool getwindowname "$1" >/dev/null 2>&1
}

# press_key WINDOW KEY INSET CHECK...: clicks into the window INSET pixels
# from its corner and gives it the key, until the command CHECK succeeds.
# Wine takes keys only after a real pointer click into the window (events sent
# to a window directly are ignored), and a window that has only just appeared
# may drop the first key: while CHECK fails, the click and the key are given
# again. Fails when CHECK never succeeds.
press_key() {
    local id=$1 key=$2 inset=$3 attempt X Y WIDTH HEIGHT SCREEN WINDOW
    shift 3
    for ((attempt = 0; attempt < 10; attempt++)); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || { "$@"; return; }
        xdotool mousemove $((X + inset)) $((Y + inset)) click 1 key "$key"
        poll 20 "$@" && return 0
    done
    return 1
}

box_closed() {
    ! box_shown "$1"
}

# Answers a box with a key and waits until it is closed.
answer_box() {
    press_key "$1" "$2" 5 box_closed "$1" || stop "box $1 was not closed by the key $2"
}

# titled WINDOW TITLE: the window's title is TITLE.
titled() {
    [ "$(xdotool getwindowname "$1" 2>/dev/null)" = "$2" ]
}

# Waits for the program `pid` (a child of this shell, so not to be called in
# a subshell) to end, and sets EXIT_CODE to its exit code. While it runs, no
# box with any of the given captions may appear.
wait_for_exit() {
    local pid=$1 caption deadline=$((SECONDS + WAIT_SECONDS))
    shift
    while [ "$SECONDS" -lt "$deadline" ]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            EXIT_CODE=0
            wait "$pid" || EXIT_CODE=$?
            return 0
        fi
        for caption in "$@"; do
            [ -z "$(boxes_titled "$caption")" ] || stop "an unexpected box \"$caption\" appeared"
        done
        sleep 0.1
    done
    stop "the program did not end"
}

# Waits until every process of the prefix has ended (and its server with them),
# so that nothing the program started can still write.
wait_for_prefix_idle() {
    timeout 60 "$WINESERVER" -w || stop "processes of the prefix did not end"
}
