#!/usr/bin/env bash
# CPU use of a quorvane run under Xvfb, the program's own and the X
# server's, next to two others that show the same kind of picture:
# - the peer, xscreensaver's maze hack (raw Xlib; package
#   xscreensaver-data-extra), as xscreensaver runs it (-root) with squares
#   of quorvane's size (-grid-size 11);
# - the minimal Qt program (minimal_painter.cpp, built here in a temporary
#   directory), which repaints a few squares 100 times a second: the
#   toolkit's floor.
# It also gives quorvane's step rate and the memory each holds.
#
# Usage: [ROUNDS=n] [SCREEN=WxH] [HOSTED=1] bench/xvfb_cpu.sh [path/to/quorvane]
#        (default: build/app/quorvane; ROUNDS defaults to 3, SCREEN to
#        1920x1080)
# HOSTED=1 runs quorvane with --root and the peer with -root in a
# screen-sized window of another program, named by XSCREENSAVER_WINDOW,
# as xscreensaver runs its hacks; the minimal program keeps its own window.
#
# Each round runs the three programs one after the other on the same
# server, in an order that turns by one from round to round, so that a
# drift in the machine's load favours none. A cost moved from a program
# into the X server is not saved, so the figure that counts is their sum:
# CPU seconds per second of the program (all its threads) plus the server,
# over MEASURE_SECONDS that start WARM_SECONDS after the launch (start-up
# and intro left out). Each round gives the ratios of quorvane's sum to
# the others'; the medians of the rounds are checked. Steps per second are
# counted between two grabs of the screen, one before the measured window
# and one after it, each telling how many steps the run of a known seed
# has taken. Memory is the resident set at the end of the measured window;
# quorvane keeps two screen-sized surfaces where the minimal program keeps
# one image, so its floor is the minimal program's plus one surface.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xvfb_common.sh
source "$here/xvfb_common.sh"

readonly SCREEN=${SCREEN:-1920x1080} HOSTED=${HOSTED:-0}
[[ $SCREEN =~ ^([1-9][0-9]*)x([1-9][0-9]*)$ ]] || die "SCREEN must be WxH"
readonly WIDTH=${BASH_REMATCH[1]} HEIGHT=${BASH_REMATCH[2]}
readonly PEER=/usr/libexec/xscreensaver/maze PEER_ARGS=(-root -grid-size 11)
readonly FIRST_GRAB_SECONDS=4 WARM_SECONDS=6 MEASURE_SECONDS=15 LAST_GRAB_SECONDS=25
readonly MIN_STEPS_PER_S=99.5 MIN_STEP_SECONDS=20 MAX_CPU_RATIO=1.0
# On a busy machine single runs scatter; more rounds steady the medians.
readonly ROUNDS=${ROUNDS:-3}
[[ $ROUNDS =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive number"

# The measuring part runs in the X session, started again by the part
# outside it with the paths it has prepared.
if [[ ${1:-} != --in-session ]]; then
    quorvane=$(realpath "${1:-$here/../build/app/quorvane}")
    [[ -x $quorvane ]] || die "no quorvane at $quorvane (build it, or pass its path)"
    [[ -x $PEER ]] || die "no peer at $PEER (install xscreensaver-data-extra)"
    build_minimal
    # The three programs run, one after the other, on the same server.
    in_session "$WIDTH" "$HEIGHT" "$here/xvfb_cpu.sh" --in-session "$quorvane" "$BENCH_TMP/minimal/build/minimal_painter"
    exit
fi
quorvane=$2 minimal=$3
xserver=$(xserver_pid)

# The window the hosted programs draw into, as xscreensaver's own.
if ((HOSTED)); then
    "$minimal" --host >"$BENCH_TMP/host.id" 2>"$BENCH_TMP/host.log" &
    host_pid=$!
    for ((i = 0; i < 100; ++i)); do
        [[ -s $BENCH_TMP/host.id ]] && break
        sleep 0.1
    done
    XSCREENSAVER_WINDOW=$(<"$BENCH_TMP/host.id")
    [[ -n $XSCREENSAVER_WINDOW ]] || die "the host window did not open: $(tail -3 "$BENCH_TMP/host.log")"
    export XSCREENSAVER_WINDOW
    trap 'kill "$host_pid" 2>/dev/null; bench_cleanup' EXIT
fi

# measure WHO SEED LOG cmd...: runs the program and sets CLIENT and SERVER
# (CPU seconds per second over the measured window) and RSS (MB); for a
# SEED other than "-", also STEPS and SPAN, the steps taken between the
# two grabs and the seconds between them. A program without a window of
# its own (the peer, a hosted quorvane) is ended with SIGTERM.
measure() {
    local who=$1 seed=$2 log=$3 first_steps first_t
    shift 3
    if [[ $who == minimal || ($who == quorvane && $HOSTED == 0) ]]; then
        app_launch "$log" "$@"
    else
        app_launch_bare "$log" "$@"
    fi
    if [[ $seed != - ]]; then
        app_sleep_until "$FIRST_GRAB_SECONDS"
        first_t=$(app_elapsed)
        first_steps=$(app_steps "$seed")
    fi
    app_sleep_until "$WARM_SECONDS"
    measure_cpu "$xserver" app_sleep_until "$((WARM_SECONDS + MEASURE_SECONDS))"
    RSS=$(rss_mb "$APP_PID")
    if [[ $seed != - ]]; then
        app_sleep_until "$LAST_GRAB_SECONDS"
        SPAN=$(calc "$(app_elapsed) - $first_t")
        STEPS=$(($(app_steps "$seed") - first_steps))
    fi
    if [[ -n ${APP_WINDOW:-} ]]; then
        app_close || die "$1 exited with status $?"
    else
        app_terminate || die "$1 exited with status $?"
    fi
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

declare -A clients servers rss
run_quorvane() {
    local hosting=()
    ((HOSTED)) && hosting=(--root)
    measure quorvane "$round" "$BENCH_TMP/quorvane.log" "$quorvane" --seed "$round" "${hosting[@]}"
    report quorvane
    clients[quorvane]+=" $CLIENT" servers[quorvane]+=" $SERVER" rss[quorvane]+=" $RSS"
    rates+=("$(calc "$STEPS / $SPAN")") windows+=("$SPAN")
    printf '            %d steps in %.2f s between two grabs: %.2f steps per s\n' \
        "$STEPS" "${windows[-1]}" "${rates[-1]}"
}
run_minimal() {
    measure minimal - "$BENCH_TMP/minimal.log" "$minimal"
    report minimal
    clients[minimal]+=" $CLIENT" servers[minimal]+=" $SERVER" rss[minimal]+=" $RSS"
}
run_peer() {
    measure peer - "$BENCH_TMP/peer.log" "$PEER" "${PEER_ARGS[@]}"
    report peer
    clients[peer]+=" $CLIENT" servers[peer]+=" $SERVER" rss[peer]+=" $RSS"
}
total() {
    local c s
    read -r -a c <<<"${clients[$1]}"
    read -r -a s <<<"${servers[$1]}"
    calc "${c[-1]} + ${s[-1]}"
}

readonly PROGRAMS=(quorvane minimal peer)
echo "quorvane: $quorvane; ${WIDTH}x$HEIGHT$( ((HOSTED)) && echo ", hosted in $XSCREENSAVER_WINDOW"); CPU from $WARM_SECONDS s to $((WARM_SECONDS + MEASURE_SECONDS)) s after the launch"
rates=() windows=() to_minimal=() to_peer=()
for ((round = 1; round <= ROUNDS; ++round)); do
    echo "round $round of $ROUNDS"
    for ((i = 0; i < ${#PROGRAMS[@]}; ++i)); do
        "run_${PROGRAMS[(i + round - 1) % ${#PROGRAMS[@]}]}"
    done
    to_minimal+=("$(calc "$(total quorvane) / $(total minimal)")")
    to_peer+=("$(calc "$(total quorvane) / $(total peer)")")
    printf '  ratio of the totals, quorvane/peer: %.2f, quorvane/minimal: %.2f\n' "${to_peer[-1]}" "${to_minimal[-1]}"
done

steps_per_s=$(median "${rates[@]}")
window=$(median "${windows[@]}")
echo
echo "medians of $ROUNDS rounds:"
printf 'steps per s:               %.2f over %.1f s (target >= %s over >= %s s: %s)\n' "$steps_per_s" "$window" \
    "$MIN_STEPS_PER_S" "$MIN_STEP_SECONDS" \
    "$(verdict "$steps_per_s >= $MIN_STEPS_PER_S && $window >= $MIN_STEP_SECONDS")"
for who in "${PROGRAMS[@]}"; do
    # shellcheck disable=SC2086
    c=$(median ${clients[$who]}) s=$(median ${servers[$who]})
    printf 'CPU per s, %-9s       client %.4f + X server %.4f = %.4f\n' "$who:" "$c" "$s" "$(calc "$c + $s")"
done
ratio_peer=$(median "${to_peer[@]}")
ratio_minimal=$(median "${to_minimal[@]}")
printf 'CPU ratio quorvane/peer:    %.2f (client + X server; target <= %s: %s)\n' "$ratio_peer" "$MAX_CPU_RATIO" \
    "$(verdict "$ratio_peer <= $MAX_CPU_RATIO")"
printf 'CPU ratio quorvane/minimal: %.2f (client + X server; target <= %s: %s)\n' "$ratio_minimal" "$MAX_CPU_RATIO" \
    "$(verdict "$ratio_minimal <= $MAX_CPU_RATIO")"
# shellcheck disable=SC2086
q_rss_mb=$(median ${rss[quorvane]}) m_rss_mb=$(median ${rss[minimal]}) p_rss_mb=$(median ${rss[peer]})
floor_mb=$(calc "$m_rss_mb + $WIDTH * $HEIGHT * 4 / 1048576")
printf 'RSS: quorvane %.1f MB, minimal %.1f MB, peer %.1f MB; floor (minimal + one %dx%d surface) %.1f MB, quorvane %+.1f MB from it\n' \
    "$q_rss_mb" "$m_rss_mb" "$p_rss_mb" "$WIDTH" "$HEIGHT" "$floor_mb" "$(calc "$q_rss_mb - $floor_mb")"
