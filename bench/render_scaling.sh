#!/usr/bin/env bash
# Times whole `quorvane --render` processes, one seed, for a 1920x1080 and
# a 3840x2160 client, and sets the growth of the time against the growth of
# the number of grid squares. `quorvane --version` is timed too, as the cost
# of starting the process at all, and the growth is also given without it.
#
# Usage: bench/render_scaling.sh path/to/quorvane [repetitions] [seed]
set -euo pipefail

QUORVANE=${1:?usage: $0 path/to/quorvane [repetitions] [seed]}
REPS=${2:-5}
SEED=${3:-1}
SCALE=4
SIZES=(1920x1080 3840x2160)

TMP=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-render.XXXXXX")
trap 'rm -rf "$TMP"' EXIT

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }

# Best and mean wall time of REPS runs of the command, in seconds.
time_runs() {
    local best= sum=0 start end t
    for ((i = 0; i < REPS; i++)); do
        start=$(now)
        "$@" >/dev/null
        end=$(now)
        t=$(calc "$end - $start")
        sum=$(calc "$sum + $t")
        if [[ -z $best ]] || awk "BEGIN { exit !($t < $best) }"; then best=$t; fi
    done
    echo "$best $(calc "$sum / $REPS")"
}

# Width and height of a PNG, from its header.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'
}

read -r base_best base_mean < <(time_runs "$QUORVANE" --version)
printf 'process start (--version): best %.4f s, mean %.4f s\n' "$base_best" "$base_mean"

declare -A BEST SQUARES
for size in "${SIZES[@]}"; do
    out=$TMP/$size.png
    read -r best mean < <(time_runs "$QUORVANE" --render "$out" --size "$size" --seed "$SEED" --scale "$SCALE")
    read -r w h < <(png_size "$out")
    squares=$(( (w / SCALE) * (h / SCALE) ))
    BEST[$size]=$best
    SQUARES[$size]=$squares
    printf '%s: %d x %d = %d squares, best %.4f s, mean %.4f s (%d runs, seed %s)\n' \
        "$size" $((w / SCALE)) $((h / SCALE)) "$squares" "$best" "$mean" "$REPS" "$SEED"
done

small=${SIZES[0]}
large=${SIZES[1]}
sq_ratio=$(calc "${SQUARES[$large]} / ${SQUARES[$small]}")
t_ratio=$(calc "${BEST[$large]} / ${BEST[$small]}")
net_ratio=$(calc "(${BEST[$large]} - $base_best) / (${BEST[$small]} - $base_best)")
printf 'squares grow x%.2f; time grows x%.2f (exponent %.2f), x%.2f without process start (exponent %.2f)\n' \
    "$sq_ratio" "$t_ratio" "$(calc "log($t_ratio) / log($sq_ratio)")" \
    "$net_ratio" "$(calc "log($net_ratio) / log($sq_ratio)")"
