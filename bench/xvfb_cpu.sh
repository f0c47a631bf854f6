#!/usr/bin/env bash
# CPU use and step rate of a quorvane run under Xvfb (1920 x 1080), next to
# a minimal Qt program that repaints a few squares 100 times a second
# (minimal_painter.cpp, built here in a temporary directory).
#
# Usage: [ROUNDS=n] bench/xvfb_cpu.sh [path/to/quorvane]
#        (default: build/app/quorvane)
#
# Each program runs RUN_SECONDS from its launch and is then closed with
# alt+F4. CPU per second is over the whole run, start-up included, and
# again from STEADY_FROM seconds on; the ratio that is checked is the
# whole-run one. Steps per second count from the moment the mice start to
# the last grab of the screen, which tells how many steps the run of a
# known seed has taken.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xvfb_common.sh
source "$here/xvfb_common.sh"

readonly WIDTH=1920 HEIGHT=1080
readonly RUN_SECONDS=20 STEADY_FROM=3
readonly MIN_STEPS_PER_S=98 MAX_CPU_RATIO=1.2
# On a busy machine single runs scatter; ROUNDS=n alternates the two
# programs n times and reports the medians.
readonly ROUNDS=${ROUNDS:-1}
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

# measure SEED LOG cmd...: runs the program and sets CPU_PER_S,
# STEADY_CPU_PER_S and STARTED (see app_newest_thread_after); for a SEED
# other than "-", also STEPS, counted at GRABBED seconds from the launch.
measure() {
    local seed=$1 log=$2 cpu_a t_a cpu_b t_b
    shift 2
    app_launch "$log" "$@"
    app_sleep_until "$STEADY_FROM"
    cpu_a=$(app_cpu)
    t_a=$(app_elapsed)
    app_sleep_until "$RUN_SECONDS"
    cpu_b=$(app_cpu)
    t_b=$(app_elapsed)
    STARTED=$(app_newest_thread_after)
    if [[ $seed != - ]]; then
        GRABBED=$(app_elapsed)
        STEPS=$(app_steps "$seed")
    fi
    app_close || die "$1 exited with status $?"
    CPU_PER_S=$(calc "$cpu_b / $t_b")
    STEADY_CPU_PER_S=$(calc "($cpu_b - $cpu_a) / ($t_b - $t_a)")
    printf '  %.1f s, %.2f CPU s: %.4f CPU s per s (%.4f from %d s on)\n' \
        "$t_b" "$cpu_b" "$CPU_PER_S" "$STEADY_CPU_PER_S" "$STEADY_FROM"
}

verdict() { awk "BEGIN { print ($1) ? \"met\" : \"MISSED\" }"; }
median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { print (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2 }'
}

rates=() q_cpus=() q_steadies=() m_cpus=() m_steadies=() ratios=() steady_ratios=()
for ((round = 1; round <= ROUNDS; ++round)); do
    ((ROUNDS == 1)) || echo "round $round of $ROUNDS"
    echo "quorvane ($quorvane), ${WIDTH}x$HEIGHT:"
    measure "$round" "$BENCH_TMP/quorvane.log" "$quorvane" --seed "$round"
    q_cpus+=("$CPU_PER_S") q_steadies+=("$STEADY_CPU_PER_S")
    rates+=("$(calc "$STEPS / ($GRABBED - $STARTED)")")
    printf '  %d steps at %.2f s, mice started at %.2f s: %.2f steps per s\n' \
        "$STEPS" "$GRABBED" "$STARTED" "${rates[-1]}"

    echo "minimal program:"
    measure - "$BENCH_TMP/minimal.log" "$minimal"
    m_cpus+=("$CPU_PER_S") m_steadies+=("$STEADY_CPU_PER_S")
    ratios+=("$(calc "${q_cpus[-1]} / $CPU_PER_S")")
    steady_ratios+=("$(calc "${q_steadies[-1]} / $STEADY_CPU_PER_S")")
done

steps_per_s=$(median "${rates[@]}")
ratio=$(median "${ratios[@]}")
echo
((ROUNDS == 1)) || echo "medians of $ROUNDS rounds:"
printf 'steps per s:                %.2f (target >= %s: %s)\n' "$steps_per_s" "$MIN_STEPS_PER_S" \
    "$(verdict "$steps_per_s >= $MIN_STEPS_PER_S")"
printf 'CPU per s, quorvane:        %.4f (from %d s on: %.4f)\n' "$(median "${q_cpus[@]}")" \
    "$STEADY_FROM" "$(median "${q_steadies[@]}")"
printf 'CPU per s, minimal:         %.4f (from %d s on: %.4f)\n' "$(median "${m_cpus[@]}")" \
    "$STEADY_FROM" "$(median "${m_steadies[@]}")"
printf 'CPU ratio quorvane/minimal: %.2f (from %d s on: %.2f) (target <= %s: %s)\n' "$ratio" \
    "$STEADY_FROM" "$(median "${steady_ratios[@]}")" "$MAX_CPU_RATIO" "$(verdict "$ratio <= $MAX_CPU_RATIO")"
