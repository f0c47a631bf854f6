# shellcheck shell=bash
# Sourced by xvfb_cpu.sh and xvfb_pan.sh: a virtual X server with openbox
# on a free display, and a program run in it for a fixed time, measured
# through /proc and closed the way a user closes it (alt+F4, which openbox
# turns into a polite close request).
#
# Usage: xvfb_start W H; app_launch LOG cmd...; app_sleep_until S;
#        app_cpu; app_close; read_quorvane_stats LOG; xvfb_stop (also
#        run on exit).

BENCH_TMP=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench.XXXXXX")
export XDG_RUNTIME_DIR=$BENCH_TMP/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
CLK_TCK=$(getconf CLK_TCK)

XVFB_PID=
WM_PID=
APP_PID=

die() {
    echo "$(basename "$0"): $*" >&2
    exit 1
}

now() { date +%s.%N; }

# Floating-point arithmetic for the figures: calc 'expression'.
calc() { awk "BEGIN { print $1 }"; }

xvfb_stop() {
    if [[ -n $APP_PID ]] && kill -0 "$APP_PID" 2>/dev/null; then
        kill "$APP_PID" 2>/dev/null
        wait "$APP_PID" 2>/dev/null
    fi
    APP_PID=
    [[ -n $WM_PID ]] && { kill "$WM_PID" 2>/dev/null; wait "$WM_PID" 2>/dev/null; }
    WM_PID=
    [[ -n $XVFB_PID ]] && { kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; }
    XVFB_PID=
}

bench_cleanup() {
    xvfb_stop
    rm -rf "$BENCH_TMP"
}
trap bench_cleanup EXIT
trap 'exit 130' INT TERM

# Starts Xvfb with one screen of W x H pixels on a display it picks itself
# (so parallel runs never collide), then openbox, and exports DISPLAY.
xvfb_start() {
    local width=$1 height=$2 fifo=$BENCH_TMP/displayfd display=
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$fifo" \
        >"$BENCH_TMP/xvfb.log" 2>&1 &
    XVFB_PID=$!
    # Xvfb writes the display number once it accepts connections.
    read -r -t 20 display <"$fifo" || true
    rm -f "$fifo"
    [[ -n $display ]] || die "Xvfb did not start: $(tail -3 "$BENCH_TMP/xvfb.log")"
    export DISPLAY=:$display

    openbox --sm-disable >"$BENCH_TMP/openbox.log" 2>&1 &
    WM_PID=$!
    local i
    for ((i = 0; i < 100; ++i)); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    die "openbox did not start: $(tail -3 "$BENCH_TMP/openbox.log")"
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

# Reads the line quorvane prints at exit with QUORVANE_STATS set,
# "quorvane: steps=N wall=S", from LOG into STEPS and WALL.
# shellcheck disable=SC2034  # STEPS and WALL are the caller's
read_quorvane_stats() {
    local stats
    stats=$(grep -o 'quorvane: steps=[0-9]* wall=[0-9.]*' "$1") || die "quorvane printed no step count"
    STEPS=${stats#*steps=}
    STEPS=${STEPS%% *}
    WALL=${stats#*wall=}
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
