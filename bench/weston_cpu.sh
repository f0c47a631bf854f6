#!/usr/bin/env bash
# CPU use of a quorvane run on Wayland, the program's own and the
# compositor's, next to the minimal Qt program (minimal_painter.cpp, built
# here in a temporary directory), which repaints a few squares 100 times a
# second: the toolkit's floor. On Wayland every frame goes through the
# compositor, so there is no cheaper path to compare with.
#
# Usage: [ROUNDS=n] [SCREEN=WxH] [RENDERER=pixman|gl] bench/weston_cpu.sh
#        [path/to/quorvane]
#        (default: build/app/quorvane; ROUNDS defaults to 3, SCREEN to
#        1920x1080, RENDERER to pixman)
#
# Weston runs headless with its CPU renderer (pixman), so that it
# composites each frame it is given as a desktop's compositor does (its
# default headless renderer draws nothing and would cost nothing); or, with
# RENDERER=gl, with its GL renderer on Mesa's software rasteriser, as the
# GL compositors of desktops take a frame. The client's figure differs a
# lot between the two (about 0.08 against 0.03 CPU s per s at 1920x1080
# on the machine this was written on), so compare only within one
# renderer. And its
# desktop shell, where both programs open maximised below its panel. (Its
# kiosk shell, headless, answers a window's first frame callback and no
# later one, so the toolkit stops showing frames there.) Each round runs
# the two programs one after the other, in an order that turns from round
# to round; CPU seconds per second of the program (all its threads) plus
# the compositor are taken over MEASURE_SECONDS that start WARM_SECONDS
# after the launch (start-up and intro left out), and the medians of the
# rounds are checked.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xvfb_common.sh
source "$here/xvfb_common.sh"

readonly SCREEN=${SCREEN:-1920x1080}
[[ $SCREEN =~ ^([1-9][0-9]*)x([1-9][0-9]*)$ ]] || die "SCREEN must be WxH"
readonly WIDTH=${BASH_REMATCH[1]} HEIGHT=${BASH_REMATCH[2]}
readonly RENDERER=${RENDERER:-pixman}
[[ $RENDERER == pixman || $RENDERER == gl ]] || die "RENDERER must be pixman or gl"
readonly WARM_SECONDS=6 MEASURE_SECONDS=15 MAX_CPU_RATIO=1.0
readonly ROUNDS=${ROUNDS:-3}
[[ $ROUNDS =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive number"

quorvane=$(realpath "${1:-$here/../build/app/quorvane}")
[[ -x $quorvane ]] || die "no quorvane at $quorvane (build it, or pass its path)"
command -v weston >/dev/null || die "weston is not installed"
build_minimal
minimal=$BENCH_TMP/minimal/build/minimal_painter

# The compositor, on a socket of its own in a runtime directory of its own.
export XDG_RUNTIME_DIR=$BENCH_TMP/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
readonly SOCKET=quorvane-bench
weston --backend=headless-backend.so --use-"$RENDERER" --shell=desktop-shell.so --no-config --idle-time=0 \
    --socket="$SOCKET" --width="$WIDTH" --height="$HEIGHT" >"$BENCH_TMP/weston.log" 2>&1 &
compositor=$!
trap 'kill "$compositor" 2>/dev/null; bench_cleanup' EXIT
for ((i = 0; i < 100; ++i)); do
    [[ -S $XDG_RUNTIME_DIR/$SOCKET ]] && break
    kill -0 "$compositor" 2>/dev/null || die "weston did not start: $(tail -3 "$BENCH_TMP/weston.log")"
    sleep 0.1
done
[[ -S $XDG_RUNTIME_DIR/$SOCKET ]] || die "weston did not start: $(tail -3 "$BENCH_TMP/weston.log")"
unset DISPLAY
export WAYLAND_DISPLAY=$SOCKET QT_QPA_PLATFORM=wayland

median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { print (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2 }'
}

# measure WHO cmd...: runs the program for the measured window, ends it with
# SIGTERM and adds its figures to the round's.
declare -A clients servers totals
measure() {
    local who=$1
    shift
    app_launch_bare "$BENCH_TMP/$who.log" "$@"
    app_sleep_until "$WARM_SECONDS"
    kill -0 "$APP_PID" 2>/dev/null || die "$who ended early: $(tail -3 "$BENCH_TMP/$who.log")"
    measure_cpu "$compositor" app_sleep_until "$((WARM_SECONDS + MEASURE_SECONDS))"
    app_terminate || die "$who exited with status $?"
    clients[$who]+=" $CLIENT" servers[$who]+=" $SERVER"
    totals[$who]=$(calc "$CLIENT + $SERVER")
    printf '  %-9s client %.4f + compositor %.4f = %.4f CPU s per s\n' "$who:" "$CLIENT" "$SERVER" "${totals[$who]}"
}

echo "quorvane: $quorvane; Weston headless ($RENDERER) ${WIDTH}x$HEIGHT; CPU from $WARM_SECONDS s to $((WARM_SECONDS + MEASURE_SECONDS)) s after the launch"
ratios=()
for ((round = 1; round <= ROUNDS; ++round)); do
    echo "round $round of $ROUNDS"
    if ((round % 2)); then
        measure quorvane "$quorvane" --seed "$round"
        measure minimal "$minimal"
    else
        measure minimal "$minimal"
        measure quorvane "$quorvane" --seed "$round"
    fi
    ratios+=("$(calc "${totals[quorvane]} / ${totals[minimal]}")")
    printf '  ratio of the totals, quorvane/minimal: %.2f\n' "${ratios[-1]}"
done

echo
echo "medians of $ROUNDS rounds:"
for who in quorvane minimal; do
    # shellcheck disable=SC2086
    c=$(median ${clients[$who]}) s=$(median ${servers[$who]})
    printf 'CPU per s, %-9s client %.4f + compositor %.4f = %.4f\n' "$who:" "$c" "$s" "$(calc "$c + $s")"
done
ratio=$(median "${ratios[@]}")
printf 'CPU ratio quorvane/minimal: %.2f (client + compositor; target <= %s: %s)\n' "$ratio" "$MAX_CPU_RATIO" \
    "$(awk "BEGIN { print ($ratio <= $MAX_CPU_RATIO) ? \"met\" : \"MISSED\" }")"
