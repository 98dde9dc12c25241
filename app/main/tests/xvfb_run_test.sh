#!/usr/bin/env bash
# The real program on a private X server: it shows its window, a second start
# ends at once leaving one window, and Alt+F4 closes it, writing settings
# that load. When the X server or a tool is missing it fails under CI and is
# skipped otherwise (status 77, which ctest counts as skipped).
set -u
. "$(dirname "$0")/patience.sh"
for tool in Xvfb xdotool import pngcheck; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    if [ -n "${CI:-}" ]; then
      echo "FAIL: $tool is not installed (scripts/setup installs it)"
      exit 1
    fi
    echo "pictoval xvfb test skipped: $tool is not installed"
    exit 77
  fi
done
bin=$1
check=$2
out=$3
mkdir -p "$out"
root=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$root" "$out/pictoval-xvfb.png.$$"
}
trap 'own_exit cleanup' EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$root/first.log" ] && sed 's/^/  first: /' "$root/first.log"
  exit 1
}

# The server picks its display number itself and writes it once it takes
# connections: a number picked beforehand (xvfb-run -a) can be picked by a
# server starting at the same moment, and the program then met the other
# server and could not open the display.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$root/display" >"$root/xvfb.log" 2>&1 &
xvfb=$!
numbered() { [[ "$(cat "$root/display"; echo .)" =~ ^[0-9]+$'\n'\.$ ]] || ended $xvfb; }
wait_until numbered || fail "Xvfb gave no display number within $ceiling s"
ended $xvfb && fail "Xvfb ended at start: $(cat "$root/xvfb.log")"
export DISPLAY=":$(cat "$root/display")"
unset XAUTHORITY

export HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share"
export XDG_RUNTIME_DIR="$root/run" PICTOVAL_BACKEND=sdl2
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
windows() { xdotool search --onlyvisible --name "Corvane Pictoval" 2>/dev/null; }

"$bin" >"$root/first.log" 2>&1 &
pid=$!
shown() { [ -n "$(windows)" ] || ended $pid; }
wait_until shown || { kill -KILL $pid; fail "no window named \"Corvane Pictoval\" within $ceiling s"; }
ended $pid && fail "the program ended before showing its window"
wid=$(windows | head -n 1)
# Of one colour: every pixel (3 bytes) is the one before it.
uniform() { cmp -s <(tail -c +4 "$1") <(head -c -3 "$1"); }
# The screenshot once the window is drawn and has settled (the tabs loaded
# behind the gauge): two grabs of it in a row alike, and not of one colour.
# A slow build maps the window seconds before it first draws, and two grabs
# of the blank window are alike too.
settled() {
  import -window "$wid" "rgb:$root/now.rgb" 2>/dev/null || return 1
  uniform "$root/now.rgb" && return 1
  cmp -s "$root/now.rgb" "$root/before.rgb" && return 0
  mv "$root/now.rgb" "$root/before.rgb"
  return 1
}
wait_until settled || fail "the window was not drawn, or did not settle, within $ceiling s"
# Checked under a name of this run's, then renamed into place: another run
# of the same build may be checking its own.
shot="$out/pictoval-xvfb.png"
import -window root "png:$shot.$$" || fail "no screenshot"
pngcheck -q "$shot.$$" || fail "the screenshot is not a valid PNG"
mv -f "$shot.$$" "$shot"

timeout $ceiling "$bin" >/dev/null 2>&1
rc=$?
[ $rc -eq 0 ] || fail "a second start ended with $rc, not 0 (within $ceiling s)"
[ "$(windows | wc -l)" -eq 1 ] || fail "not exactly one window after the second start: $(windows | wc -l)"
kill -0 $pid 2>/dev/null || fail "the second start ended the first"

xdotool windowfocus --sync "$wid" || fail "the window cannot take the focus"
xdotool key alt+F4
wait_end $pid || { kill -KILL $pid; fail "Alt+F4 did not close the program within $ceiling s"; }
[ $status -eq 0 ] || fail "the program ended with $status"
file="$XDG_CONFIG_HOME/Corvane/CVPV/CVPictovalSettings.db"
[ -f "$file" ] || fail "no settings file after Alt+F4"
"$check" "$file" || fail "the settings file does not load"
echo "xvfb run: ok, screenshot $shot"
