# Sourced by the program's shell tests: waits end on the event, with a
# ceiling only a hang reaches (a minute, times PICTOVAL_TEST_PATIENCE, which
# a slow or shared CI machine raises; the C++ tests read the same variable).
patience=${PICTOVAL_TEST_PATIENCE:-1}
[[ "$patience" =~ ^[1-9][0-9]{0,2}$ ]] || patience=1
ceiling=$((60 * patience))

# Runs the command until it succeeds, at most $ceiling seconds; its status.
wait_until() {
  local end=$((SECONDS + ceiling))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}

# Whether the process of that id has ended.
ended() { ! kill -0 "$1" 2>/dev/null; }

# Waits on the end of this shell's child of that id, at most $ceiling
# seconds: fails at the ceiling, else leaves the child's status in $status.
# The sleeper is a forked copy of this shell until it has exec'd sleep, and
# holds the script's traps until then: SIGKILL ends it without running any
# of them (a SIGTERM landing first ran the EXIT trap, which removed the
# test's folder under the program it was testing).
wait_end() {
  sleep "$ceiling" &
  local sleeper=$! first=
  wait -n -p first "$1" "$sleeper"
  status=$?
  [ "$first" = "$1" ] || return 1
  kill -KILL "$sleeper" 2>/dev/null
  wait "$sleeper" 2>/dev/null
  return 0
}

# An EXIT trap's command, run by this shell only: a forked copy (a
# background job, a command substitution, a pipeline's part) that a signal
# ends before it has reset the traps it inherited leaves the shared state
# alone. Use: trap 'own_exit rm -rf "$root"' EXIT
own_exit() { [ "$BASHPID" = "$$" ] && "$@"; }
