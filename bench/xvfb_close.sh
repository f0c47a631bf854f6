#!/usr/bin/env bash
# How soon quorvane ends after a close during the intro on the largest
# screen (Xvfb, 7680 x 4320), where each intro frame costs most: from the
# moment alt+F4 is sent to the moment the process has ended, as the
# end-to-end test measures it, here over many rounds and with the
# machine's cores kept busy.
#
# Usage: [ROUNDS=n] [BUSY=n] bench/xvfb_close.sh [quorvane [other]]
#        (default: build/app/quorvane; ROUNDS defaults to 8; BUSY, the
#        number of busy loops run beside, defaults to the number of cores)
#
# With two programs (say, a build of main and a build of a change) each
# round closes both, in turn, the first program first in odd rounds and
# second in even ones, so that a drift in the load favours neither. A
# round waits for the intro's large squares at the centre of the screen,
# read from the server's framebuffer file, and closes at once; a launch
# whose intro is over before it is seen is tried again. The target is
# every close ending within CLOSE_LIMIT_MS.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xvfb_common.sh
source "$here/xvfb_common.sh"

readonly WIDTH=7680 HEIGHT=4320 CLOSE_LIMIT_MS=300 ATTEMPTS=3
readonly ROUNDS=${ROUNDS:-8}
readonly BUSY=${BUSY:-$(nproc)}
[[ $ROUNDS =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive number"
[[ $BUSY =~ ^[0-9]+$ ]] || die "BUSY must be a number"

if [[ ${1:-} != --in-session ]]; then
    programs=()
    for program in "${@:-$here/../build/app/quorvane}"; do
        [[ -x $program ]] || die "no quorvane at $program (build it, or pass its path)"
        programs+=("$(realpath "$program")")
    done
    ((${#programs[@]} <= 2)) || die "at most two programs"
    [[ -x $XHARNESS ]] || die "no xharness at $XHARNESS (build the tests, or set XHARNESS)"
    mkdir "$BENCH_TMP/fb"
    "$XHARNESS" session --screen "${WIDTH}x$HEIGHT" --fbdir "$BENCH_TMP/fb" -- \
        "$here/xvfb_close.sh" --in-session "$BENCH_TMP/fb" "${programs[@]}"
    exit
fi
fbdir=$2
shift 2
programs=("$@")

busy_pids=()
stop_busy() {
    ((${#busy_pids[@]})) && kill "${busy_pids[@]}" 2>/dev/null
    busy_pids=()
}
trap 'stop_busy; bench_cleanup' EXIT
for ((i = 0; i < BUSY; ++i)); do
    (while :; do :; done) &
    busy_pids+=($!)
done

# close_during_intro PROGRAM: sets MS to the milliseconds from alt+F4 to
# the end of the process.
close_during_intro() {
    local attempt t0 t1 status
    for ((attempt = 1; attempt <= ATTEMPTS; ++attempt)); do
        app_launch "$BENCH_TMP/program.log" "$1"
        if "$XHARNESS" intro --fbdir "$fbdir" --screen "${WIDTH}x$HEIGHT" >/dev/null; then
            t0=$(now)
            xdotool key alt+F4
            status=0
            wait "$APP_PID" || status=$?
            t1=$(now)
            APP_PID=
            ((status == 0)) || die "$1 exited with status $status"
            MS=$(calc "int(($t1 - $t0) * 1000 + 0.5)")
            return 0
        fi
        app_close || true
    done
    die "the intro was over before it was seen, $ATTEMPTS times"
}

median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { print (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2 }'
}
largest() { printf '%s\n' "$@" | sort -g | tail -1; }

echo "${WIDTH}x$HEIGHT, $BUSY busy loops beside, $ROUNDS rounds"
times_a=() times_b=()
for ((round = 1; round <= ROUNDS; ++round)); do
    order=(0 1)
    ((round % 2)) || order=(1 0)
    line="round $round:"
    for which in "${order[@]}"; do
        ((which < ${#programs[@]})) || continue
        close_during_intro "${programs[which]}"
        if ((which == 0)); then times_a+=("$MS"); else times_b+=("$MS"); fi
        line+=" $((which + 1)): $MS ms"
    done
    echo "$line"
done
stop_busy

echo
verdict() { (($1 <= CLOSE_LIMIT_MS)) && echo met || echo MISSED; }
for which in 0 1; do
    ((which < ${#programs[@]})) || continue
    if ((which == 0)); then set -- "${times_a[@]}"; else set -- "${times_b[@]}"; fi
    printf '%d: %s\n   close to end: median %s ms, largest %s ms (target: all <= %s ms: %s)\n' \
        "$((which + 1))" "${programs[which]}" "$(median "$@")" "$(largest "$@")" "$CLOSE_LIMIT_MS" \
        "$(verdict "$(largest "$@")")"
done
if ((${#programs[@]} == 2)); then
    printf 'ratio of the medians, 2/1: %.2f\n' "$(calc "$(median "${times_b[@]}") / $(median "${times_a[@]}")")"
fi
