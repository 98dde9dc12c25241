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
wait_end() {
  sleep "$ceiling" &
  local sleeper=$! first=
  wait -n -p first "$1" "$sleeper"
  status=$?
  [ "$first" = "$1" ] || return 1
  kill "$sleeper" 2>/dev/null
  wait "$sleeper" 2>/dev/null
  return 0
}
