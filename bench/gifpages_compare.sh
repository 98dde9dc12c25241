#!/usr/bin/env bash
# Animated GIFs of 40, 160 and 640 frames (160 x 120, made by gifpages_bench)
# converted to one PNG page per frame through the program's conversion road,
# against ImageMagick's `convert ANIM -coalesce PAGE%d.png`, each pinned to
# core 1, the median of 3 passes; every file in a process of its own:
#   bash bench/gifpages_compare.sh [FRAMES...]
# It checks that both wrote a page per frame and that our first, middle and
# last pages equal ImageMagick's (compare -metric AE, 0 differing pixels),
# and prints seconds and peak memory: ours as the road's peak less what the
# process held before the file, ImageMagick's whole process (GNU time).
# Targets: our cost is linear in the frames (the largest animation within
# its share of the time of the one before it, times 1.25) and the road's
# peak does not grow with the frames (the largest within 4 MiB of the
# smallest's); the script exits 1 when one is missed.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

CONVERT=convert-im6.q16
COMPARE=compare-im6.q16
TIME=/usr/bin/time
PASSES=3
FRAMES=("$@")
[ ${#FRAMES[@]} -gt 0 ] || FRAMES=(40 160 640)
for n in "${FRAMES[@]}"; do
  case "$n" in '' | *[!0-9]*) echo "usage: bash bench/gifpages_compare.sh [FRAMES...]" >&2; exit 2 ;; esac
done
for t in "$CONVERT" "$COMPARE" "$TIME" taskset cmake; do
  command -v "$t" >/dev/null 2>&1 || { echo "gifpages_compare.sh: $t is missing; scripts/setup installs it" >&2; exit 1; }
done
JOBS=${JOBS:-3}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake --preset release && cmake --build build/release --target gifpages_bench -j "$JOBS"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "gifpages_compare.sh: the release build failed" >&2
  exit 1
fi
BENCH=build/release/bench/gifpages_bench
IN=build/bench-gifs
OUT=build/bench-gifs-out
rm -rf "$OUT"
mkdir -p "$OUT/magick"
"$BENCH" --make "$IN" "${FRAMES[@]}"

now() { date +%s%N; }
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fail=0
declare -A OURS MAGICK OURS_MIB MAGICK_MIB
for n in "${FRAMES[@]}"; do
  name=$(printf "anim%04d" "$n")
  gif="$IN/$name.gif"
  cat "$gif" >/dev/null
  ours_t="" magick_t="" added=""
  for _ in $(seq "$PASSES"); do
    line=$(taskset -c 1 "$BENCH" "$OUT" "$gif")
    ours_t+="$(echo "$line" | awk '{ print $7 }') "
    added=$(echo "$line" | awk '{ print $9 }')
    pages=$(echo "$line" | awk '{ print $5 }')
    rm -rf "$OUT/magick/$name"
    mkdir -p "$OUT/magick/$name"
    t0=$(now)
    "$TIME" -f %M -o "$OUT/magick.peak" taskset -c 1 "$CONVERT" -limit thread 1 "$gif" -coalesce \
      "PNG32:$OUT/magick/$name/page%d.png"
    magick_t+="$(awk -v t="$(($(now) - t0))" 'BEGIN { printf "%.3f", t / 1e9 }') "
  done
  OURS[$n]=$(echo "$ours_t" | median)
  MAGICK[$n]=$(echo "$magick_t" | median)
  OURS_MIB[$n]=$added
  MAGICK_MIB[$n]=$(awk '{ printf "%.1f", $1 / 1024 }' "$OUT/magick.peak")
  theirs=$(find "$OUT/magick/$name" -name '*.png' | wc -l)
  if [ "$pages" != "$n" ] || [ "$theirs" != "$n" ]; then
    echo "check failed: $name has $n frames; we wrote $pages pages, ImageMagick $theirs" >&2
    fail=1
    continue
  fi
  # The road names page 0 after the file, page k > 0 NAME_(k+1).png.
  for k in 0 $((n / 2)) $((n - 1)); do
    ours="$OUT/$name/$name.png"
    [ "$k" = 0 ] || ours="$OUT/$name/${name}_($((k + 1))).png"
    if ! "$COMPARE" -metric AE "$ours" "$OUT/magick/$name/page$k.png" null: 2>/dev/null; then
      echo "check failed: page $k of $name ($ours) differs from ImageMagick's" >&2
      fail=1
    fi
  done
done

echo
echo "160 x 120 animations to PNG pages; median of $PASSES passes on core 1"
printf '%-8s %10s %10s %8s %14s %14s\n' frames ours convert ratio "ours MiB" "convert MiB"
for n in "${FRAMES[@]}"; do
  ratio=$(awk -v a="${MAGICK[$n]}" -v b="${OURS[$n]}" 'BEGIN { printf "%.2f", a / b }')
  printf '%-8s %10s %10s %8s %14s %14s\n' "$n" "${OURS[$n]}" "${MAGICK[$n]}" "$ratio" "${OURS_MIB[$n]}" \
    "${MAGICK_MIB[$n]}"
done
echo "(ours MiB: the road's peak over what the process held before the file; convert's: the whole process)"
[ "$fail" = 0 ] || { echo "checks failed" >&2; exit 1; }

missed=0
target() {
  if awk "BEGIN { exit !($2) }"; then echo "target met: $1"; else echo "target missed: $1" >&2; missed=1; fi
}
count=${#FRAMES[@]}
if [ "$count" -ge 2 ]; then
  a=${FRAMES[$((count - 2))]} b=${FRAMES[$((count - 1))]} small=${FRAMES[0]}
  target "$b frames in ${OURS[$b]} s, within 1.25 x $b/$a of $a frames' ${OURS[$a]} s" \
    "${OURS[$b]} <= 1.25 * $b / $a * ${OURS[$a]}"
  target "the road's peak for $b frames ${OURS_MIB[$b]} MiB, within 4 MiB of $small frames' ${OURS_MIB[$small]} MiB" \
    "${OURS_MIB[$b]} <= ${OURS_MIB[$small]} + 4"
fi
[ "$missed" = 0 ] || exit 1
