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
# whole-run one. Steps per second count from the moment the mice start.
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

quorvane=$(realpath "${1:-$here/../build/app/quorvane}")
[[ -x $quorvane ]] || die "no quorvane at $quorvane (build it, or pass its path)"

echo "Building the minimal program..."
mkdir "$BENCH_TMP/minimal"
cat >"$BENCH_TMP/minimal/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(minimal_painter LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(minimal_painter ${MINIMAL_SOURCE})
target_compile_options(minimal_painter PRIVATE -Wall -Wextra -Wpedantic -Werror)
target_link_libraries(minimal_painter PRIVATE Qt6::Widgets)
CMAKE
cmake -S "$BENCH_TMP/minimal" -B "$BENCH_TMP/minimal/build" -DCMAKE_BUILD_TYPE=Release \
    -DMINIMAL_SOURCE="$here/minimal_painter.cpp" >"$BENCH_TMP/minimal/cmake.log" 2>&1 ||
    die "configuring the minimal program failed: $(tail -5 "$BENCH_TMP/minimal/cmake.log")"
cmake --build "$BENCH_TMP/minimal/build" -j2 >>"$BENCH_TMP/minimal/cmake.log" 2>&1 ||
    die "building the minimal program failed: $(tail -20 "$BENCH_TMP/minimal/cmake.log")"
minimal=$BENCH_TMP/minimal/build/minimal_painter

# measure LOG cmd...: runs the program and sets CPU_PER_S, STEADY_CPU_PER_S
# and STARTED (see app_newest_thread_after).
measure() {
    local log=$1 cpu_a t_a cpu_b t_b
    shift
    app_launch "$log" "$@"
    app_sleep_until "$STEADY_FROM"
    cpu_a=$(app_cpu)
    t_a=$(app_elapsed)
    app_sleep_until "$RUN_SECONDS"
    cpu_b=$(app_cpu)
    t_b=$(app_elapsed)
    STARTED=$(app_newest_thread_after)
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

xvfb_start "$WIDTH" "$HEIGHT"

rates=() q_cpus=() q_steadies=() m_cpus=() m_steadies=() ratios=() steady_ratios=()
for ((round = 1; round <= ROUNDS; ++round)); do
    ((ROUNDS == 1)) || echo "round $round of $ROUNDS"
    echo "quorvane ($quorvane), ${WIDTH}x$HEIGHT:"
    QUORVANE_STATS=1 measure "$BENCH_TMP/quorvane.log" "$quorvane"
    q_cpus+=("$CPU_PER_S") q_steadies+=("$STEADY_CPU_PER_S")
    read_quorvane_stats "$BENCH_TMP/quorvane.log"
    rates+=("$(calc "$STEPS / ($WALL - $STARTED)")")
    printf '  %d steps in %.2f s, mice started at %.2f s: %.2f steps per s\n' \
        "$STEPS" "$WALL" "$STARTED" "${rates[-1]}"

    echo "minimal program:"
    MINIMAL_STATS=1 measure "$BENCH_TMP/minimal.log" "$minimal"
    m_cpus+=("$CPU_PER_S") m_steadies+=("$STEADY_CPU_PER_S")
    grep -o 'minimal: .*' "$BENCH_TMP/minimal.log" | sed 's/^/  /' || true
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
