#!/usr/bin/env bash
# The file list's thumbnails against vipsthumbnail, on bench/compare.sh's real
# photographs (fetched once, see bench/photos.sh):
#   bash bench/thumbnails.sh [FOLDER]
# Builds thumbnail_bench (release preset, JOBS jobs), warms the cache and times
# both pinned to one core as the median of 3 passes: ours from the list's fill
# until the thumbnail thread has delivered every picture, vipsthumbnail
# --size 96x96 over the same files in one process. Target: ours at least as
# fast; the script exits 1 when it is missed.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
PASSES=3
VIPS=vipsthumbnail
for t in "$VIPS" taskset cmake; do
  command -v "$t" >/dev/null 2>&1 || { echo "thumbnails.sh: $t is missing; scripts/setup installs it" >&2; exit 1; }
done
JOBS=${JOBS:-3}

log=$(mktemp)
out=$(mktemp -d)
trap 'rm -rf "$log" "$out"' EXIT
build() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "thumbnails.sh: the release build failed" >&2
    exit 1
  fi
}
build cmake --preset release
build cmake --build build/release --target thumbnail_bench -j "$JOBS"

. bench/photos.sh  # real_photos
IN=${1:-build/bench-photos/wallpapers}
[ -n "${1:-}" ] || real_photos "$IN"
IN=$(cd "$IN" && pwd)
inputs=()
for f in "$IN"/*; do
  [ -f "$f" ] && inputs+=("$f")
done
N=${#inputs[@]}
[ "$N" -gt 0 ] || { echo "thumbnails.sh: no files in $IN" >&2; exit 1; }
cat "${inputs[@]}" >/dev/null

ours=$(taskset -c 1 build/release/bench/thumbnail_bench "$IN" "$PASSES")
ours_ms=$(sed -n 's/.*median \([0-9]*\) ms.*/\1/p' <<<"$ours")
times=()
for _ in $(seq 1 "$PASSES"); do
  start=$(date +%s%N)
  VIPS_CONCURRENCY=1 taskset -c 1 "$VIPS" --size 96x96 -o "$out/%s.jpg" "${inputs[@]}" 2>/dev/null
  times+=($((($(date +%s%N) - start) / 1000000)))
done
vips_ms=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$((PASSES / 2 + 1))p")
echo "$N photographs of $IN, one core, median of $PASSES passes"
echo "  ours (file list thumbnails): $ours"
echo "  vipsthumbnail --size 96x96:  $vips_ms ms"
if [ "$ours_ms" -le "$vips_ms" ]; then
  echo "target met: ours $ours_ms ms <= vipsthumbnail $vips_ms ms"
else
  echo "target missed: ours $ours_ms ms > vipsthumbnail $vips_ms ms"
  exit 1
fi
