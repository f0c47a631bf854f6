# shellcheck shell=bash
# Sourced by the benches that run programs under Xvfb (and, for its
# helpers, weston_cpu.sh): programs run for a fixed time in
# an X session of their own, measured through /proc and the screen, and
# closed the way a user closes them (alt+F4, which openbox turns into a
# polite close request).
#
# The session (Xvfb on a free display, openbox) and reading the step count
# off the screen come from the test harness's xharness tool, built with
# the tests: build/tests/harness/xharness, or $XHARNESS.
#
# Usage: in_session W H cmd... (runs cmd in a new session);
#        app_launch LOG cmd...; app_sleep_until S;
#        xserver_pid; cpu_snapshot PID; cpu_between A B; rss_mb PID;
#        app_launch_bare LOG cmd...; app_steps SEED; app_close;
#        app_terminate; app_stop (also run on exit); build_minimal.

BENCH_TMP=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench.XXXXXX")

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
    app_launch_bare "$@"
    APP_WINDOW=$(timeout 20 xdotool search --sync --onlyvisible --pid "$APP_PID" 2>/dev/null | head -1)
    [[ -n $APP_WINDOW ]] || die "no window from $2: $(tail -3 "$log")"
    xdotool windowactivate --sync "$APP_WINDOW" 2>/dev/null || xdotool windowfocus --sync "$APP_WINDOW"
}

# Starts cmd, which opens no window of its own, with its stderr in LOG.
# Sets APP_PID and APP_T0, and clears APP_WINDOW.
app_launch_bare() {
    local log=$1
    shift
    "$@" 2>"$log" >/dev/null &
    APP_PID=$!
    APP_T0=$(now)
    APP_WINDOW=
}

# Seconds since the launch.
app_elapsed() { calc "$(now) - $APP_T0"; }

app_sleep_until() {
    local left
    left=$(calc "$1 - ($(now) - $APP_T0)")
    awk "BEGIN { exit !($left > 0) }" && sleep "$left"
    return 0
}

# The X server of the session this script runs in: the Xvfb that
# `xharness session`, this script's parent, started beside it.
xserver_pid() {
    local stat f pid
    for stat in /proc/[0-9]*/stat; do
        pid=${stat#/proc/}
        pid=${pid%/stat}
        { read -r f <"$stat"; } 2>/dev/null || continue
        [[ $f == *"(Xvfb) "* ]] || continue
        read -r -a f <<<"${f##*) }"
        ((f[1] == PPID)) && { echo "$pid"; return 0; }
    done
    die "no Xvfb beside this script (run it through xharness session)"
}

# cpu_snapshot PID: one line per thread of PID, its id and the nanoseconds
# it has run so far (from schedstat, finer than the clock ticks of stat).
cpu_snapshot() {
    local task ns
    for task in /proc/"$1"/task/*; do
        { read -r ns _ <"$task/schedstat"; } 2>/dev/null && echo "${task##*/} $ns"
    done
    return 0
}

# cpu_between A B: CPU seconds between two snapshots of one process, summed
# over its threads (a thread born in between counts from its start; one
# that ended in between is not counted).
cpu_between() {
    awk 'NR == FNR { a[$1] = $2; next } { total += $2 - ($1 in a ? a[$1] : 0) }
         END { printf "%.6f\n", total / 1e9 }' "$1" "$2"
}

# measure_cpu XSERVER CMD...: runs CMD (which waits out the measured
# time) and sets CLIENT and SERVER to the CPU seconds per wall second of
# the launched program and of the X server meanwhile.
measure_cpu() {
    local xserver=$1 snaps=$BENCH_TMP/cpu t_a t_b
    shift
    cpu_snapshot "$APP_PID" >"$snaps.client.a"
    cpu_snapshot "$xserver" >"$snaps.server.a"
    t_a=$(app_elapsed)
    "$@"
    cpu_snapshot "$APP_PID" >"$snaps.client.b"
    cpu_snapshot "$xserver" >"$snaps.server.b"
    t_b=$(app_elapsed)
    CLIENT=$(calc "$(cpu_between "$snaps.client.a" "$snaps.client.b") / ($t_b - $t_a)")
    SERVER=$(calc "$(cpu_between "$snaps.server.a" "$snaps.server.b") / ($t_b - $t_a)")
}

# Builds the yardstick in BENCH_TMP/minimal/build/minimal_painter.
build_minimal() {
    echo "Building the minimal program..."
    mkdir "$BENCH_TMP/minimal"
    cat >"$BENCH_TMP/minimal/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(minimal_painter LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(minimal_painter ${MINIMAL_SOURCE})
target_compile_options(minimal_painter PRIVATE -Wall -Wextra -Wpedantic)
target_link_libraries(minimal_painter PRIVATE Qt6::Widgets)
CMAKE
    cmake -S "$BENCH_TMP/minimal" -B "$BENCH_TMP/minimal/build" -DCMAKE_BUILD_TYPE=Release \
        -DMINIMAL_SOURCE="$(dirname "$(realpath "${BASH_SOURCE[0]}")")/minimal_painter.cpp" >"$BENCH_TMP/minimal/cmake.log" 2>&1 ||
        die "configuring the minimal program failed: $(tail -5 "$BENCH_TMP/minimal/cmake.log")"
    cmake --build "$BENCH_TMP/minimal/build" -j2 >>"$BENCH_TMP/minimal/cmake.log" 2>&1 ||
        die "building the minimal program failed: $(tail -20 "$BENCH_TMP/minimal/cmake.log")"
}

# Resident memory of PID in MB.
rss_mb() { awk '/^VmRSS:/ { printf "%.1f\n", $2 / 1024 }' "/proc/$1/status"; }

# The number of mouse steps the screen shows the run of SEED to have
# taken: xharness grabs the screen and replays that run until its mice
# stand where the screen shows their heads. The grab comes a moment after
# this is called.
app_steps() {
    "$XHARNESS" steps --seed "$1" || die "cannot read the step count off the screen"
}

# Waits up to 10 s for the launched program to end; false if it is still
# running then.
app_ends() {
    local i
    for ((i = 0; i < 100; ++i)); do
        kill -0 "$APP_PID" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

# Closes the window as a user would and waits for the program to end.
app_close() {
    xdotool windowactivate --sync "$APP_WINDOW" 2>/dev/null || true
    xdotool key --clearmodifiers alt+F4
    if ! app_ends; then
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

# Ends a program without a window of its own with SIGTERM and waits for
# it; fails unless it ends by itself within 10 s, with status 0 or that of
# the signal.
app_terminate() {
    kill "$APP_PID"
    if ! app_ends; then
        kill -KILL "$APP_PID"
        wait "$APP_PID" 2>/dev/null
        APP_PID=
        die "the program did not end on SIGTERM"
    fi
    local status=0
    wait "$APP_PID" || status=$?
    APP_PID=
    ((status == 0 || status == 128 + 15))
}
