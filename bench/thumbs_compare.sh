#!/usr/bin/env bash
# Thumbnails of 100 x 100 through the thumbnail view's loading (thumbs_bench)
# against `vipsthumbnail --size 100x100` over the same files, each tool in one
# process pinned to core 1, the best of 3 passes:
#   bash bench/thumbs_compare.sh [FOLDER | --real]
# --real: the photographs that `bash bench/compare.sh --real` fetches into
# build/bench-photos/wallpapers (run that once first). Target: our images/s at
# least vipsthumbnail's; the script exits 1 when it is missed.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

VIPS=vipsthumbnail
PASSES=3
case "${1:-}" in
  --real) IN=build/bench-photos/wallpapers ;;
  "" | -*) echo "usage: bash bench/thumbs_compare.sh FOLDER | --real" >&2; exit 2 ;;
  *) IN=$1 ;;
esac
[ -d "$IN" ] || { echo "thumbs_compare.sh: no folder $IN (bench/compare.sh --real makes the real photos)" >&2; exit 1; }
for t in "$VIPS" taskset cmake; do
  command -v "$t" >/dev/null 2>&1 || { echo "thumbs_compare.sh: $t is missing; scripts/setup installs it" >&2; exit 1; }
done
JOBS=${JOBS:-3}
log=$(mktemp)
OUT=$(mktemp -d)
trap 'rm -rf "$log" "$OUT"' EXIT
if ! { cmake --preset release && cmake --build build/release --target thumbs_bench -j "$JOBS"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "thumbs_compare.sh: the release build failed" >&2
  exit 1
fi
inputs=()
for f in "$IN"/*; do
  [ -f "$f" ] && inputs+=("$f")
done
N=${#inputs[@]}
[ "$N" -gt 0 ] || { echo "thumbs_compare.sh: no files in $IN" >&2; exit 1; }
cat "${inputs[@]}" >/dev/null

ours=$(taskset -c 1 build/release/bench/thumbs_bench --passes "$PASSES" --steps "${inputs[@]}")
echo "ours: $ours"
ours_s=$(echo "$ours" | awk '/^files/ {print $8}')

now() { date +%s%N; }
best=""
for _ in $(seq "$PASSES"); do
  rm -f "$OUT"/*
  t0=$(now)
  taskset -c 1 "$VIPS" --size 100x100 -o "$OUT/%s.jpg" "${inputs[@]}"
  t=$(( $(now) - t0 ))
  if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
done
vips_s=$(awk -v n="$N" -v t="$best" 'BEGIN {printf "%.1f", n / (t / 1e9)}')
echo "vipsthumbnail: files $N seconds $(awk -v t="$best" 'BEGIN {printf "%.3f", t / 1e9}') images/s $vips_s"
if awk -v a="$ours_s" -v b="$vips_s" 'BEGIN {exit !(a >= b)}'; then
  echo "target met: $ours_s images/s, at least vipsthumbnail's $vips_s"
else
  echo "target missed: $ours_s images/s, below vipsthumbnail's $vips_s"
  exit 1
fi
