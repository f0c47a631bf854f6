#!/usr/bin/env bash
# CPU use of quorvane under Xvfb (1920 x 1080) while a small window of
# another program (xmessage) is dragged across the maze, the program's own
# and the X server's, for two builds of quorvane side by side: every move
# of the small window exposes the strip of the maze it leaves, and the
# program repaints there what the X server lost.
#
# Usage: [ROUNDS=n] bench/xvfb_expose.sh BASELINE [path/to/quorvane]
#        (default: build/app/quorvane; ROUNDS defaults to 5)
#
# Each round runs both builds, one after the other, on the same server
# with the same seed, the baseline first in odd rounds and second in even
# ones. The small window appears WARM_SECONDS after the launch, once the
# mice have been running for a while, and is moved MOVES_PER_S times a
# second along a fixed path back and forth across the screen for
# MEASURE_SECONDS, while the CPU of the program (all its threads) and of
# the X server is measured. Each round gives the ratio of the sums, the
# program over the baseline; the medians of the rounds are printed.
set -euo pipefail
[[ -n ${BENCH_TRACE:-} ]] && set -x
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xvfb_common.sh
source "$here/xvfb_common.sh"

readonly WIDTH=1920 HEIGHT=1080
readonly WARM_SECONDS=8 MEASURE_SECONDS=12 MOVES_PER_S=50
readonly ROUNDS=${ROUNDS:-5}
[[ $ROUNDS =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive number"

if [[ ${1:-} != --in-session ]]; then
    [[ $# -ge 1 ]] || die "usage: bench/xvfb_expose.sh BASELINE [path/to/quorvane]"
    baseline=$(realpath "$1")
    quorvane=$(realpath "${2:-$here/../build/app/quorvane}")
    [[ -x $baseline ]] || die "no baseline at $baseline"
    [[ -x $quorvane ]] || die "no quorvane at $quorvane (build it, or pass its path)"
    command -v xmessage >/dev/null || die "no xmessage (x11-utils)"
    in_session "$WIDTH" "$HEIGHT" "$here/xvfb_expose.sh" --in-session "$baseline" "$quorvane"
    exit
fi
baseline=$2 quorvane=$3
xserver=$(xserver_pid)

DRAG_PID= OTHER_PID=
drag_stop() {
    [[ -n $DRAG_PID ]] && { kill "$DRAG_PID" 2>/dev/null; wait "$DRAG_PID" 2>/dev/null || true; }
    [[ -n $OTHER_PID ]] && { kill "$OTHER_PID" 2>/dev/null; wait "$OTHER_PID" 2>/dev/null || true; }
    DRAG_PID= OTHER_PID=
    return 0
}
trap 'drag_stop; bench_cleanup' EXIT

# The path of the small window: across the screen and back, in steps of
# 12 px to the right and 7 px down, one xdotool command chain.
drag_commands() {
    local window=$1 moves=$((MOVES_PER_S * (MEASURE_SECONDS + 2))) pause i x y
    pause=$(calc "1 / $MOVES_PER_S")
    for ((i = 0; i < moves; ++i)); do
        x=$(((i * 12) % (2 * (WIDTH - 300))))
        y=$(((i * 7) % (2 * (HEIGHT - 200))))
        ((x >= WIDTH - 300)) && x=$((2 * (WIDTH - 300) - x))
        ((y >= HEIGHT - 200)) && y=$((2 * (HEIGHT - 200) - y))
        printf 'windowmove %s %d %d sleep %s ' "$window" "$x" "$y" "$pause"
    done
}

# measure SEED LOG cmd...: runs the program, drags the small window over
# it and sets CLIENT and SERVER (CPU seconds per second over the measured
# window).
measure() {
    local seed=$1 log=$2 other
    shift 2
    app_launch "$log" "$@" --seed "$seed"
    app_sleep_until "$WARM_SECONDS"
    # xmessage names no process on its window: it is found by its title.
    xmessage -title quorvane-bench-drag -geometry 300x200+0+0 "dragged across the maze" >/dev/null 2>&1 &
    OTHER_PID=$!
    other=$(timeout 10 xdotool search --sync --onlyvisible --name '^quorvane-bench-drag$' 2>/dev/null | head -1)
    [[ -n $other ]] || die "no xmessage window"
    xdotool windowactivate --sync "$other" 2>/dev/null || xdotool windowraise "$other"
    # shellcheck disable=SC2046
    xdotool $(drag_commands "$other") >/dev/null 2>&1 &
    DRAG_PID=$!
    sleep 1
    measure_cpu "$xserver" sleep "$MEASURE_SECONDS"
    kill -0 "$DRAG_PID" 2>/dev/null || die "the drag ended before the measured seconds did"
    drag_stop
    app_close || die "$1 exited with status $?"
}

median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { print (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2 }'
}
report() {
    printf '  %-9s client %.4f + X server %.4f = %.4f CPU s per s\n' "$1:" "$CLIENT" "$SERVER" \
        "$(calc "$CLIENT + $SERVER")"
}

run() {
    if [[ $1 == baseline ]]; then
        measure "$round" "$BENCH_TMP/baseline.log" "$baseline"
        report baseline
        b_clients+=("$CLIENT") b_servers+=("$SERVER")
    else
        measure "$round" "$BENCH_TMP/quorvane.log" "$quorvane"
        report quorvane
        q_clients+=("$CLIENT") q_servers+=("$SERVER")
    fi
}

echo "baseline: $baseline"
echo "quorvane: $quorvane"
echo "${WIDTH}x$HEIGHT; a 300x200 window moved $MOVES_PER_S times a second; CPU over $MEASURE_SECONDS s from $((WARM_SECONDS + 1)) s after the launch"
b_clients=() b_servers=() q_clients=() q_servers=() ratios=()
for ((round = 1; round <= ROUNDS; ++round)); do
    echo "round $round of $ROUNDS"
    if ((round % 2)); then
        run baseline
        run quorvane
    else
        run quorvane
        run baseline
    fi
    ratios+=("$(calc "(${q_clients[-1]} + ${q_servers[-1]}) / (${b_clients[-1]} + ${b_servers[-1]})")")
    printf '  ratio of the totals, quorvane/baseline: %.2f\n' "${ratios[-1]}"
done

echo
echo "medians of $ROUNDS rounds:"
for who in baseline quorvane; do
    if [[ $who == baseline ]]; then
        c=$(median "${b_clients[@]}") s=$(median "${b_servers[@]}")
    else
        c=$(median "${q_clients[@]}") s=$(median "${q_servers[@]}")
    fi
    printf 'CPU per s, %-9s       client %.4f + X server %.4f = %.4f\n' "$who:" "$c" "$s" "$(calc "$c + $s")"
done
printf 'CPU ratio quorvane/baseline: %.2f (client + X server)\n' "$(median "${ratios[@]}")"
