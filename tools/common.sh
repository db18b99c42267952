# What the commands and test scripts share, sourced by each: a preset's build
# folder, configuring, building and testing it, the check for a tool, and a
# virtual X display.
#
# Every build folder lies in KV_BUILD (default build), one a preset; JOBS
# (default every core) bounds the builds and the tests.
KV_BUILD=${KV_BUILD:-build}
JOBS=${JOBS:-$(nproc)}

# build_dir PRESET: the preset's build folder.
build_dir() {
    echo "$KV_BUILD/$1"
}

# need TOOL...: each is a program here, else the script ends and says so.
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing $tool (tools/test/deps.sh installs it)" >&2; exit 1; }
    done
}

# build PRESET [--fresh] [ARGUMENT...]: configures the preset's folder (from
# scratch with --fresh, so that a changed toolchain file takes effect) and
# builds it, handing the arguments to `cmake --build` (--target, say).
build() {
    local preset=$1 fresh=()
    shift
    [ "${1:-}" = --fresh ] && fresh=(--fresh) && shift
    cmake "${fresh[@]}" --preset "$preset" -B "$(build_dir "$preset")" >/dev/null &&
        cmake --build "$(build_dir "$preset")" -j "$JOBS" "$@"
}

# run_tests PRESET [ARGUMENT...]: the preset's tests, the arguments handed to ctest.
run_tests() {
    local preset=$1
    shift
    ctest --test-dir "$(build_dir "$preset")" --output-on-failure -j "$JOBS" "$@"
}

# preset PRESET [--fresh]: configures, builds and tests the preset.
preset() {
    build "$@" && run_tests "$1"
}

# start_xvfb FOLDER: a virtual X display on a number that Xvfb finds free,
# exported as DISPLAY; its log goes to FOLDER/xvfb.log. stop_xvfb ends it.
start_xvfb() {
    local folder=$1 deadline=$((SECONDS + 30))
    rm -f "$folder/xvfb-display"
    # Xvfb names the display once it is ready for clients.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$folder/xvfb-display" 2>"$folder/xvfb.log" &
    XVFB_PID=$!
    until [ -s "$folder/xvfb-display" ]; do
        if ! kill -0 "$XVFB_PID" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
            echo "Xvfb did not start:" >&2
            cat "$folder/xvfb.log" >&2
            return 1
        fi
        sleep 0.1
    done
    export DISPLAY=:$(cat "$folder/xvfb-display")
}

stop_xvfb() {
    [ -n "${XVFB_PID:-}" ] || return 0
    kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
}
