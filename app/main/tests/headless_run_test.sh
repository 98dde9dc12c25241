#!/usr/bin/env bash
# The whole program without a display: PICTOVAL_BACKEND=headless runs it
# until SIGTERM closes the main window, a second start hands over and ends,
# and without a display and without that variable it refuses to start.
set -u
. "$(dirname "$0")/patience.sh"
bin=$1
check=$2
root=$(mktemp -d)
trap 'own_exit rm -rf "$root"' EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$root/first.log" ] && sed 's/^/  first: /' "$root/first.log"
  exit 1
}
fresh_home() {
  export HOME="$root/$1" XDG_CONFIG_HOME="$root/$1/.config" XDG_DATA_HOME="$root/$1/.local/share"
  export XDG_RUNTIME_DIR="$root/$1/run"
  mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
}
settings="CVPictovalSettings.db"

# No display, no choice of backend: one line, status 1, nothing touched.
fresh_home nodisplay
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u PICTOVAL_BACKEND "$bin" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "without a display the status is $rc, not 1"
expected="pictoval: no display found (DISPLAY and WAYLAND_DISPLAY are not set); set PICTOVAL_BACKEND=headless to run without one"
[ "$err" = "$expected" ] || fail "without a display it said: $err"
[ -z "$(ls -A "$XDG_RUNTIME_DIR")" ] || fail "the guard was touched without a display"
[ ! -e "$XDG_CONFIG_HOME/Corvane" ] || fail "the settings folder was made without a display"

# Headless: runs until signalled. The first start takes the pictures a
# killed instance left in the temporary folder, and nothing else there; a
# second start, which hands over, takes nothing.
fresh_home headless
export PICTOVAL_BACKEND=headless TMPDIR="$root/headless/tmp"
mkdir -p "$TMPDIR"
for f in IMG-0123ABCD.tmp IMG-0123abcd.tmp IMG-0123ABCD.png OTHER-0123ABCD.tmp; do
  echo pixels >"$TMPDIR/$f" && touch -d '1 hour ago' "$TMPDIR/$f"
done
echo pixels >"$TMPDIR/IMG-0123ABCE.tmp" && touch -d '1 hour' "$TMPDIR/IMG-0123ABCE.tmp"
"$bin" >"$root/first.log" 2>&1 &
pid=$!
listening() { [ -S "$XDG_RUNTIME_DIR/Corvane_Pictoval.sock" ] || ended $pid; }
wait_until listening || { kill -KILL $pid; fail "the first instance does not listen after $ceiling s"; }
ended $pid && fail "the first instance ended by itself"
swept() { [ ! -e "$TMPDIR/IMG-0123ABCD.tmp" ]; }
wait_until swept || { kill -KILL $pid; fail "a killed instance's picture file stays after the start"; }
kept=$(cd "$TMPDIR" && echo *)
[ "$kept" = "IMG-0123ABCD.png IMG-0123ABCE.tmp IMG-0123abcd.tmp OTHER-0123ABCD.tmp" ] ||
  { kill -KILL $pid; fail "the start's sweep left only: $kept"; }
echo pixels >"$TMPDIR/IMG-0123ABCF.tmp" && touch -d '1 hour ago' "$TMPDIR/IMG-0123ABCF.tmp"
timeout $ceiling "$bin" >/dev/null 2>&1
rc=$?
[ $rc -eq 0 ] || fail "a second start ended with $rc, not 0 (within $ceiling s)"
ended $pid && fail "the headless program did not keep running after the hand-over"
[ -e "$TMPDIR/IMG-0123ABCF.tmp" ] || fail "a second start swept the temporary folder of the running one"
kill -TERM $pid
wait_end $pid || { kill -KILL $pid; fail "SIGTERM did not end the program within $ceiling s"; }
[ $status -eq 0 ] || fail "after SIGTERM the status is $status"
file="$XDG_CONFIG_HOME/Corvane/CVPV/$settings"
[ -f "$file" ] || fail "no settings file after SIGTERM"
"$check" "$file" || fail "the settings file does not load"
echo "headless run: ok"
