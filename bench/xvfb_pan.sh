#!/usr/bin/env bash
# Step rate of quorvane under Xvfb while the view pans on every step, so
# that every step repaints the whole window, at 1920 x 1080 and at
# 3840 x 2160.
#
# Usage: bench/xvfb_pan.sh [path/to/quorvane]    (default: build/app/quorvane)
#
# Held in one direction the maze would leave the screen within two seconds
# and later steps would paint only white, so the held arrow alternates
# between Left and Right every SWING_SECONDS; exactly one of them is down
# at any time from the first step on. Steps per second count between two
# grabs of the screen, one soon after the mice start and one at the end,
# each telling how many steps the run of a known seed has taken.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xvfb_common.sh
source "$here/xvfb_common.sh"

readonly FIRST_GRAB_SECONDS=4 RUN_SECONDS=24 SWING_SECONDS=0.25
readonly SIZES=(1920x1080 3840x2160)
readonly MIN_STEPS_PER_S=95 CHECKED_SIZE=1920x1080 SEED=1

HELD=
release_key() {
    [[ -n $HELD && -n ${DISPLAY:-} ]] && xdotool keyup "$HELD" 2>/dev/null
    HELD=
    return 0
}

# pan_run W H: one run of RUN_SECONDS with the arrows swinging, in the X
# session of a W x H screen; prints the figures, and the steps per second
# to descriptor 3.
pan_run() {
    local log=$BENCH_TMP/quorvane-$1x$2.log first_t= first_steps grabbed steps steps_per_s
    app_launch "$log" "$quorvane" --seed "$SEED"
    # Pressed while the intro still runs, so the first step already pans.
    HELD=Left
    xdotool keydown "$HELD"
    while awk "BEGIN { exit !($(app_elapsed) + $SWING_SECONDS < $RUN_SECONDS) }"; do
        sleep "$SWING_SECONDS"
        local next=Right
        [[ $HELD == Right ]] && next=Left
        xdotool keyup "$HELD" keydown "$next"
        HELD=$next
        if [[ -z $first_t ]] && awk "BEGIN { exit !($(app_elapsed) >= $FIRST_GRAB_SECONDS) }"; then
            first_t=$(app_elapsed)
            first_steps=$(app_steps "$SEED")
        fi
    done
    app_sleep_until "$RUN_SECONDS"
    grabbed=$(app_elapsed)
    steps=$(($(app_steps "$SEED") - first_steps))
    release_key
    app_close || die "quorvane exited with status $?"

    steps_per_s=$(calc "$steps / ($grabbed - $first_t)")
    printf '%s: %d steps from %.2f s to %.2f s: %.2f steps per s\n' \
        "$1x$2" "$steps" "$first_t" "$grabbed" "$steps_per_s"
    echo "$steps_per_s" >&3
}

# In the X session of one size, started again by the part outside it.
if [[ ${1:-} == --in-session ]]; then
    quorvane=$2
    pan_run "${3%x*}" "${3#*x}"
    exit
fi

quorvane=$(realpath "${1:-$here/../build/app/quorvane}")
[[ -x $quorvane ]] || die "no quorvane at $quorvane (build it, or pass its path)"
for size in "${SIZES[@]}"; do
    in_session "${size%x*}" "${size#*x}" "$here/xvfb_pan.sh" --in-session "$quorvane" "$size" \
        3>"$BENCH_TMP/steps_per_s"
    STEPS_PER_S=$(<"$BENCH_TMP/steps_per_s")
    [[ -n $STEPS_PER_S ]] || die "no figures at $size"
    if [[ $size == "$CHECKED_SIZE" ]]; then
        printf '  (target >= %s: %s)\n' "$MIN_STEPS_PER_S" \
            "$(awk "BEGIN { print ($STEPS_PER_S >= $MIN_STEPS_PER_S) ? \"met\" : \"MISSED\" }")"
    fi
done
