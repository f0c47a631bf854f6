#!/usr/bin/env bash
# CPU use of a quorvane run under Xvfb (1920 x 1080), the program's own and
# the X server's, next to a minimal Qt program that repaints a few squares
# 100 times a second (minimal_painter.cpp, built here in a temporary
# directory); quorvane's step rate; and the memory both hold.
#
# Usage: [ROUNDS=n] bench/xvfb_cpu.sh [path/to/quorvane]
#        (default: build/app/quorvane; ROUNDS defaults to 3)
#
# Each round runs both programs, one after the other, on the same server,
# quorvane first in odd rounds and second in even ones, so that a drift in
# the machine's load favours neither. A cost moved from the program into
# the X server is not saved, so the figure that counts is their sum: CPU
# seconds per second of the program (all its threads) plus the server,
# over MEASURE_SECONDS that start WARM_SECONDS after the launch (start-up
# and intro left out). Each round gives a ratio of the two sums; the
# median of the rounds is checked. Steps per second count from the moment
# the mice start to a grab of the screen at RUN_SECONDS, which tells how
# many steps the run of a known seed has taken. Memory is the resident set
# at the end of the measured window; quorvane keeps two screen-sized
# surfaces where the minimal program keeps one image, so its floor is the
# minimal program's plus one surface.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xvfb_common.sh
source "$here/xvfb_common.sh"

readonly WIDTH=1920 HEIGHT=1080
readonly WARM_SECONDS=6 MEASURE_SECONDS=15 RUN_SECONDS=22
readonly MIN_STEPS_PER_S=99.5 MIN_STEP_SECONDS=20 MAX_CPU_RATIO=1.0
# On a busy machine single runs scatter; more rounds steady the medians.
readonly ROUNDS=${ROUNDS:-3}
[[ $ROUNDS =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive number"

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
        -DMINIMAL_SOURCE="$here/minimal_painter.cpp" >"$BENCH_TMP/minimal/cmake.log" 2>&1 ||
        die "configuring the minimal program failed: $(tail -5 "$BENCH_TMP/minimal/cmake.log")"
    cmake --build "$BENCH_TMP/minimal/build" -j2 >>"$BENCH_TMP/minimal/cmake.log" 2>&1 ||
        die "building the minimal program failed: $(tail -20 "$BENCH_TMP/minimal/cmake.log")"
}

# The measuring part runs in the X session, started again by the part
# outside it with the paths it has prepared.
if [[ ${1:-} != --in-session ]]; then
    quorvane=$(realpath "${1:-$here/../build/app/quorvane}")
    [[ -x $quorvane ]] || die "no quorvane at $quorvane (build it, or pass its path)"
    build_minimal
    # Both programs run, one after the other, on the same server.
    in_session "$WIDTH" "$HEIGHT" "$here/xvfb_cpu.sh" --in-session "$quorvane" "$BENCH_TMP/minimal/build/minimal_painter"
    exit
fi
quorvane=$2 minimal=$3
xserver=$(xserver_pid)

# measure SEED LOG cmd...: runs the program and sets CLIENT and SERVER (CPU
# seconds per second over the measured window) and RSS (MB); for a SEED
# other than "-", also STEPS, counted at GRABBED seconds from the launch,
# and STARTED (see app_newest_thread_after).
measure() {
    local seed=$1 log=$2 snaps=$BENCH_TMP/cpu t_a t_b
    shift 2
    app_launch "$log" "$@"
    app_sleep_until "$WARM_SECONDS"
    cpu_snapshot "$APP_PID" >"$snaps.client.a"
    cpu_snapshot "$xserver" >"$snaps.server.a"
    t_a=$(app_elapsed)
    app_sleep_until "$((WARM_SECONDS + MEASURE_SECONDS))"
    cpu_snapshot "$APP_PID" >"$snaps.client.b"
    cpu_snapshot "$xserver" >"$snaps.server.b"
    t_b=$(app_elapsed)
    RSS=$(rss_mb "$APP_PID")
    CLIENT=$(calc "$(cpu_between "$snaps.client.a" "$snaps.client.b") / ($t_b - $t_a)")
    SERVER=$(calc "$(cpu_between "$snaps.server.a" "$snaps.server.b") / ($t_b - $t_a)")
    if [[ $seed != - ]]; then
        app_sleep_until "$RUN_SECONDS"
        STARTED=$(app_newest_thread_after)
        GRABBED=$(app_elapsed)
        STEPS=$(app_steps "$seed")
    fi
    app_close || die "$1 exited with status $?"
}

verdict() { awk "BEGIN { print ($1) ? \"met\" : \"MISSED\" }"; }
median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { print (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2 }'
}
# report NAME: one line of the figures measure left.
report() {
    printf '  %-9s client %.4f + X server %.4f = %.4f CPU s per s, RSS %.1f MB\n' \
        "$1:" "$CLIENT" "$SERVER" "$(calc "$CLIENT + $SERVER")" "$RSS"
}

run_quorvane() {
    measure "$round" "$BENCH_TMP/quorvane.log" "$quorvane" --seed "$round"
    report quorvane
    q_clients+=("$CLIENT") q_servers+=("$SERVER") q_rss+=("$RSS")
    rates+=("$(calc "$STEPS / ($GRABBED - $STARTED)")") windows+=("$(calc "$GRABBED - $STARTED")")
    printf '            %d steps in %.2f s from the start of the mice: %.2f steps per s\n' \
        "$STEPS" "${windows[-1]}" "${rates[-1]}"
}
run_minimal() {
    measure - "$BENCH_TMP/minimal.log" "$minimal"
    report minimal
    m_clients+=("$CLIENT") m_servers+=("$SERVER") m_rss+=("$RSS")
}

echo "quorvane: $quorvane; ${WIDTH}x$HEIGHT; CPU from $WARM_SECONDS s to $((WARM_SECONDS + MEASURE_SECONDS)) s after the launch"
rates=() windows=() q_clients=() q_servers=() q_rss=() m_clients=() m_servers=() m_rss=() ratios=()
for ((round = 1; round <= ROUNDS; ++round)); do
    echo "round $round of $ROUNDS"
    if ((round % 2)); then
        run_quorvane
        run_minimal
    else
        run_minimal
        run_quorvane
    fi
    ratios+=("$(calc "(${q_clients[-1]} + ${q_servers[-1]}) / (${m_clients[-1]} + ${m_servers[-1]})")")
    printf '  ratio of the totals, quorvane/minimal: %.2f\n' "${ratios[-1]}"
done

steps_per_s=$(median "${rates[@]}")
window=$(median "${windows[@]}")
ratio=$(median "${ratios[@]}")
q_rss_mb=$(median "${q_rss[@]}")
m_rss_mb=$(median "${m_rss[@]}")
floor_mb=$(calc "$m_rss_mb + $WIDTH * $HEIGHT * 4 / 1048576")
echo
echo "medians of $ROUNDS rounds:"
printf 'steps per s:               %.2f over %.1f s (target >= %s over >= %s s: %s)\n' "$steps_per_s" "$window" \
    "$MIN_STEPS_PER_S" "$MIN_STEP_SECONDS" \
    "$(verdict "$steps_per_s >= $MIN_STEPS_PER_S && $window >= $MIN_STEP_SECONDS")"
for who in quorvane minimal; do
    if [[ $who == quorvane ]]; then
        c=$(median "${q_clients[@]}") s=$(median "${q_servers[@]}")
    else
        c=$(median "${m_clients[@]}") s=$(median "${m_servers[@]}")
    fi
    printf 'CPU per s, %-9s       client %.4f + X server %.4f = %.4f\n' "$who:" "$c" "$s" "$(calc "$c + $s")"
done
printf 'CPU ratio quorvane/minimal: %.2f (client + X server; target <= %s: %s)\n' "$ratio" "$MAX_CPU_RATIO" \
    "$(verdict "$ratio <= $MAX_CPU_RATIO")"
printf 'RSS: quorvane %.1f MB, minimal %.1f MB; floor (minimal + one %dx%d surface) %.1f MB, quorvane %+.1f MB from it\n' \
    "$q_rss_mb" "$m_rss_mb" "$WIDTH" "$HEIGHT" "$floor_mb" "$(calc "$q_rss_mb - $floor_mb")"
