#!/usr/bin/env bash
# The suite's sound fixture on a state folder of its own: it starts and answers; killed, its end fails
# naming it and the next start says so and replaces it; ended, gone. And the
# Wayland session's own check at its end.
set -uo pipefail
servers=$(dirname "$0")/test-servers
state=$(mktemp -d /tmp/halcyra-servers-test.XXXXXX)
trap '"$servers" stop "$state"; rm -rf "$state"' EXIT
failures=0
check() {  # check WHAT COMMAND...: COMMAND must succeed
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
answers() { PULSE_SERVER=unix:$state/pulse/native pactl info >/dev/null 2>&1; }
gone() { ! answers; }

check "the server starts" "$servers" start sound "$state" 0
check "and answers" answers
pid=$(cat "$state/sound.pid")
check "a second start keeps it" "$servers" start sound "$state" 0
check "the same server" test "$(cat "$state/sound.pid")" = "$pid"

kill -KILL "$pid"
sleep 0.2
end_said=$("$servers" end sound "$state" 0 2>&1)
check "the end of a killed server fails" test $? -ne 0
check "naming it" grep -q "stopped answering during the run" <<<"$end_said"

"$servers" start sound "$state" 0 >/dev/null
kill -KILL "$(cat "$state/sound.pid")"
sleep 0.2
start_said=$("$servers" start sound "$state" 0 2>&1)
check "a start after a death replaces it" answers
check "saying so" grep -q "stopped answering since it started" <<<"$start_said"

check "ended" "$servers" end sound "$state" 0
check "and gone" gone

# The Wayland session: weston answers once its Xwayland takes a client, and its end tells an Xwayland
# that died during the run, though weston would start another for the next client.
x11_answers() { xdpyinfo -display "$(cat "$state/wayland.x11")" >/dev/null 2>&1; }
check "the Wayland session starts" "$servers" start wayland "$state" 0
check "and its Xwayland answers" x11_answers
xwayland=$(pgrep -P "$(cat "$state/wayland.pid")" -x Xwayland)
check "started by weston" test -n "$xwayland"
kill -KILL $xwayland
sleep 0.2
end_said=$("$servers" end wayland "$state" 0 2>&1)
check "the end of a session whose Xwayland died fails" test $? -ne 0
check "naming it" grep -q "Xwayland ended during the run" <<<"$end_said"
check "and stops weston" test ! -e "$state/wayland.pid"
exit $((failures > 0))
