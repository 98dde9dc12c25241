# Sourced by the benchmark scripts (from the repository root).
# The real photographs: every distinct JPEG of the wallpaper package (the
# sizes of one wallpaper are mostly links to one file), named after the
# wallpaper and its file, e.g. Flow-images_dark-5120x2880.jpg.
real_photos() { # DIR
  local dir=$1 work=build/bench-photos/wallpapers-deb
  [ ! -f "$dir/.complete" ] || return 0
  rm -rf "$work" "$dir"
  mkdir -p "$work" "$dir"
  local log=$dir/.download.log
  if ! (cd "$work" && apt-get download plasma-workspace-wallpapers) >"$log" 2>&1; then
    cat "$log" >&2
    echo "cannot fetch plasma-workspace-wallpapers" >&2
    exit 1
  fi
  dpkg-deb -x "$work"/plasma-workspace-wallpapers_*.deb "$work/root"
  local root=$work/root/usr/share/wallpapers sum path name
  declare -A seen=()
  while read -r sum path; do
    [ -z "${seen[$sum]:-}" ] || continue
    seen[$sum]=1
    name=${path#"$root"/}
    name=${name//\/contents\//\/}
    cp "$path" "$dir/${name//\//-}"
  done < <(find "$root" -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) ! -name 'screenshot.*' -print0 |
    sort -z | xargs -0 md5sum)
  rm -rf "$work" "$log"
  touch "$dir/.complete"
}
