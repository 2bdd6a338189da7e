#!/usr/bin/env bash
# The built board under a virtual 1920x1080 X server (Mesa's software renderer), one fixed
# configuration at a time, for 60 s each: prints its CPU use (user + system of the board process,
# all its threads, and of the X server, over the last 45 s, in cores) and its proportional set
# size at the end. Each repetition first runs the floor reference (strip_floor: one textured
# 1920x60 strip drawn and copied to the screen a frame) under an X server of its own, and the
# board's figures are also given as a ratio to that floor, which a busy machine inflates alike.
#
#   bench/board_load.sh [BUILD_DIR]      cases: ticker (the default London board with its ticker
#                                        moving), clock (the same board without a ticker text, so
#                                        only the clock changes) and scrolling (every text panel
#                                        scrolling, with the ticker)
# BOARD_LOAD_SECONDS and BOARD_LOAD_WARMUP change the 60 and 15 s; BOARD_LOAD_CASES the cases;
# BOARD_LOAD_REPEAT the repetitions (1).
set -euo pipefail

build=$(realpath "${1:-build}")
board=$build/korvane
floor=$build/strip_floor
seconds=${BOARD_LOAD_SECONDS:-60}
warmup=${BOARD_LOAD_WARMUP:-15}
cases=${BOARD_LOAD_CASES:-"ticker clock scrolling"}
repeat=${BOARD_LOAD_REPEAT:-1}

for program in "$board" "$floor"; do
    if [[ ! -x $program ]]; then
        echo "no $(basename "$program") at $program: build it first" >&2
        exit 1
    fi
done

# One long paragraph, repeated until it fills any panel several times over.
long_text() {
    local paragraph="$1" count=$2 text=""
    for ((i = 0; i < count; ++i)); do text+="$paragraph "; done
    printf '%s' "$text"
}

write_config() {
    local file=$1 case=$2 ticker="ברוכים הבאים לבית הכנסת • שיעור מיוחד הערב בשעה 20:00 • Welcome to the synagogue • a-b −15 x_y"
    if [[ $case == clock ]]; then ticker=""; fi
    cat >"$file" <<EOF
onboarding_completed = true
fullscreen = true
ticker_text = "$ticker"
timezone = "Europe/London"

[location]
name = "London"
latitude = 51.5074
longitude = -0.1278
elevation_meters = 11.0

[weather]
enabled = false
EOF
    if [[ $case == scrolling ]]; then
        local he en
        he=$(long_text "אשרי האיש אשר לא הלך בעצת רשעים ובדרך חטאים לא עמד ובמושב לצים לא ישב כי אם בתורת ה' חפצו ובתורתו יהגה יומם ולילה." 30)
        en=$(long_text "The righteous man walks in the way of his fathers, and his study is constant by day and by night." 30)
        cat >>"$file" <<EOF

[content]
hayom_yom_he = "$he"
hayom_yom_en = "$en"
tehillim_he = "$he"
shiurei_limud_he = "$he"
jewish_history_he = "$he"
daily_thought_he = "$he"
laws_and_customs_he = "$he"
show_jewish_history_panel = true
show_daily_thought_panel = true
show_laws_and_customs_panel = true
mispalelim_he = [$(for i in $(seq 1 80); do printf '"פלוני בן פלוני %d", ' "$i"; done)"אחרון"]
EOF
    fi
}

# Runs inside the X server: starts the board, samples /proc, stops it.
if [[ ${BOARD_LOAD_INNER:-} == 1 ]]; then
    config=$2
    tick=$(getconf CLK_TCK)
    if [[ $config == floor ]]; then
        "$floor" >/dev/null 2>&1 &
    else
        KORVANE_CONFIG=$config KORVANE_LOG=warn "$board" >/dev/null 2>&1 &
    fi
    pid=$!
    # The X server that xvfb-run started for this run: its child, as this script is.
    server=$(pgrep -P "$PPID" -x Xvfb | head -1 || true)
    cpu_ticks() {
        local t
        t=$(awk '{print $14 + $15}' "/proc/$pid/stat")
        if [[ -n $server ]]; then t=$((t + $(awk '{print $14 + $15}' "/proc/$server/stat"))); fi
        echo "$t"
    }
    sleep "$warmup"
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the board ended early" >&2
        exit 1
    fi
    start=$(cpu_ticks)
    started=$(date +%s.%N)
    sleep $((seconds - warmup))
    end=$(cpu_ticks)
    ended=$(date +%s.%N)
    pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup")
    if [[ -n $server ]]; then pss=$((pss + $(awk '/^Pss:/ {print $2}' "/proc/$server/smaps_rollup"))); fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    awk -v a="$start" -v b="$end" -v t="$tick" -v s="$started" -v e="$ended" -v p="$pss" \
        'BEGIN { printf "%.4f %.0f\n", (b - a) / t / (e - s), p / 1024 }'
    exit 0
fi

self=$(realpath "$0")
# One case under an X server of its own: "cores MB".
measure() {
    local case=$1 dir result
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
    if [[ $case == floor ]]; then
        result=$(cd "$dir" && BOARD_LOAD_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$self" "$build" floor)
    else
        write_config "$dir/config.toml" "$case"
        result=$(cd "$dir" && BOARD_LOAD_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$self" "$build" "$dir/config.toml")
    fi
    rm -rf "$dir"
    trap - EXIT
    echo "$result"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)   (figures: board or floor plus its X server)"
for ((r = 1; r <= repeat; ++r)); do
    read -r floor_cores floor_mb < <(measure floor)
    printf 'run %d  %-10s cpu %.3f cores   pss %4d MB   load %s\n' "$r" floor "$floor_cores" "$floor_mb" \
        "$(cut -d' ' -f1 /proc/loadavg)"
    for case in $cases; do
        read -r cores mb < <(measure "$case")
        awk -v r="$r" -v c="$case" -v x="$cores" -v m="$mb" -v f="$floor_cores" -v l="$(cut -d' ' -f1 /proc/loadavg)" \
            'BEGIN { printf "run %d  %-10s cpu %.3f cores   pss %4d MB   %.2fx the floor   load %s\n", r, c, x, m, x / f, l }'
    done
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
