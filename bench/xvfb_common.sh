# shellcheck shell=bash
# Sourced by xvfb_cpu.sh and xvfb_pan.sh: programs run for a fixed time in
# an X session of their own, measured through /proc and the screen, and
# closed the way a user closes them (alt+F4, which openbox turns into a
# polite close request).
#
# The session (Xvfb on a free display, openbox) and reading the step count
# off the screen come from the test harness's xharness tool, built with
# the tests: build/tests/harness/xharness, or $XHARNESS.
#
# Usage: in_session W H cmd... (runs cmd in a new session);
#        app_launch LOG cmd...; app_sleep_until S; app_cpu;
#        app_steps SEED; app_close; app_stop (also run on exit).

BENCH_TMP=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench.XXXXXX")
CLK_TCK=$(getconf CLK_TCK)

APP_PID=
XHARNESS=$(realpath -m "${XHARNESS:-$(dirname "${BASH_SOURCE[0]}")/../build/tests/harness/xharness}")
export XHARNESS

die() {
    echo "$(basename "$0"): $*" >&2
    exit 1
}

now() { date +%s.%N; }

# Floating-point arithmetic for the figures: calc 'expression'.
calc() { awk "BEGIN { print $1 }"; }

app_stop() {
    if [[ -n $APP_PID ]] && kill -0 "$APP_PID" 2>/dev/null; then
        kill "$APP_PID" 2>/dev/null
        wait "$APP_PID" 2>/dev/null
    fi
    APP_PID=
}

bench_cleanup() {
    app_stop
    rm -rf "$BENCH_TMP"
}
trap bench_cleanup EXIT
trap 'exit 130' INT TERM

# Runs cmd in an X session of its own with one screen of W x H pixels, on
# a display the session picks itself (so parallel runs never collide).
in_session() {
    [[ -x $XHARNESS ]] || die "no xharness at $XHARNESS (build the tests, or set XHARNESS)"
    local width=$1 height=$2
    shift 2
    "$XHARNESS" session --screen "${width}x$height" -- "$@"
}

# Starts cmd with its stderr in LOG, waits for its window and gives that
# window the focus. Sets APP_PID, APP_T0 (launch time) and APP_WINDOW.
app_launch() {
    local log=$1
    shift
    "$@" 2>"$log" >/dev/null &
    APP_PID=$!
    APP_T0=$(now)
    APP_WINDOW=$(timeout 20 xdotool search --sync --onlyvisible --pid "$APP_PID" 2>/dev/null | head -1)
    [[ -n $APP_WINDOW ]] || die "no window from $1: $(tail -3 "$log")"
    xdotool windowactivate --sync "$APP_WINDOW" 2>/dev/null || xdotool windowfocus --sync "$APP_WINDOW"
}

# Seconds since the launch.
app_elapsed() { calc "$(now) - $APP_T0"; }

app_sleep_until() {
    local left
    left=$(calc "$1 - ($(now) - $APP_T0)")
    awk "BEGIN { exit !($left > 0) }" && sleep "$left"
    return 0
}

# CPU seconds (user + system, all threads) the program has used so far.
app_cpu() {
    local stat f
    stat=$(<"/proc/$APP_PID/stat") || die "the program has exited early"
    # Fields after the parenthesised command name; utime and stime are the
    # 14th and 15th of the whole line.
    read -r -a f <<<"${stat##*) }"
    calc "(${f[11]} + ${f[12]}) / $CLK_TCK"
}

# Seconds from the program's start to the start of its newest thread that
# carries the program's own name (Qt names its helper threads, plain
# std::threads keep the name). In quorvane that is the worker of the mouse
# step timer, started when the mice are let go.
app_newest_thread_after() {
    local main comm start newest=0 task f
    main=$(<"/proc/$APP_PID/stat")
    comm=$(<"/proc/$APP_PID/comm")
    read -r -a f <<<"${main##*) }"
    local t0=${f[19]}
    for task in /proc/"$APP_PID"/task/*; do
        [[ ${task##*/} == "$APP_PID" ]] && continue
        [[ $(<"$task/comm") == "$comm" ]] || continue
        read -r -a f <<<"$(sed 's/.*) //' "$task/stat")"
        start=${f[19]}
        ((start > newest)) && newest=$start
    done
    ((newest > 0)) || { echo 0; return; }
    calc "($newest - $t0) / $CLK_TCK"
}

# The number of mouse steps the screen shows the run of SEED to have
# taken: xharness grabs the screen and replays that run until its mice
# stand where the screen shows their heads. The grab comes a moment after
# this is called.
app_steps() {
    "$XHARNESS" steps --seed "$1" || die "cannot read the step count off the screen"
}

# Closes the window as a user would and waits for the program to end.
app_close() {
    xdotool windowactivate --sync "$APP_WINDOW" 2>/dev/null || true
    xdotool key --clearmodifiers alt+F4
    local i
    for ((i = 0; i < 100; ++i)); do
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$APP_PID" 2>/dev/null; then
        kill "$APP_PID"
        wait "$APP_PID" 2>/dev/null
        APP_PID=
        die "the program did not close on alt+F4"
    fi
    wait "$APP_PID"
    local status=$?
    APP_PID=
    return $status
}
