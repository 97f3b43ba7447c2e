#!/usr/bin/env bash
# The same user in two sessions at once, with one home: session A is an X
# server of its own with its own session bus and window manager, session B
# the test's display and bus. With the program running in A:
#   - a start in B, plain, with --toggle and with a file, ends with 1 and one
#     line that names the process in A and its display, brings up no window
#     in A and changes nothing on disk; also where B shares A's session bus
#     (one bus for all of a user's sessions), over which a start used to
#     hand its request to A, whose window then came up on A's display;
#   - A's X server and bus go away as a start in B begins: A ends, the
#     settings file whole, and the start in B, having waited for A's end,
#     runs and shows its window there.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   two-sessions-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"
for tool in Xvfb dbus-daemon python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it); session A needs it"
        exit 77
    fi
done

"$tools/frelt_make_configuration" 20 window debug >/dev/null || { echo "FAILED: configuration"; exit 1; }
settings=$XDG_CONFIG_HOME/frelt/org.frelt.Frelt.plist
display_b=$DISPLAY
bus_b=$DBUS_SESSION_BUS_ADDRESS

# Session A: its X server, its bus, openbox on it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset 3>"$root/display-a" >"$root/xvfb-a.log" 2>&1 &
xserver_a=$!
display_named() { [ -s "$root/display-a" ]; }
check "session A's X server starts" within display_named
display_a=:$(cat "$root/display-a")
dbus-daemon --session --nofork --print-address=3 3>"$root/bus-a" >"$root/bus-a.log" 2>&1 &
bus_daemon_a=$!
bus_named() { [ -s "$root/bus-a" ]; }
check "session A's bus starts" within bus_named
bus_a=$(head -1 "$root/bus-a")
DISPLAY=$display_a openbox --sm-disable "${openbox_config[@]}" >"$root/openbox-a.log" 2>&1 &
DISPLAY=$display_a within xdotool get_desktop >/dev/null 2>&1

DISPLAY=$display_a DBUS_SESSION_BUS_ADDRESS=$bus_a FRELT_REPORT_READY=1 "$frelt" >"$root/frelt-a.log" 2>&1 &
program_a=$!
# The first start on a server of its own reads the fonts afresh: slow
# beside the other tests' builds.
within_seconds=30 check "[A] the program starts and is ready" within logged "frelt: ready" "$root/frelt-a.log"

# How often the program in A was asked to show its window or to show or
# hide it (a plain start, a file or --toggle handed over).
asked_of_a() { grep -c -e "<- mainWindowShow" -e "-> switchMainWindow" "$root/frelt-a.log"; }
# The program's windows shown on the display $1.
shown_on() { DISPLAY=$1 xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null; }
snapshot() { (cd "$HOME" && find . -path ./.cache -prune -o -printf '%p %s %T@\n' | sort); }
before=$(snapshot)
echo "a file to open" >"$root/handed.txt"

# A start in session B with the arguments after $2, on the bus $2 ("own" or
# "shared"), named $1 in the checks.
start_in_b() {
    local name=$1 bus=$bus_b
    [ "$2" = shared ] && bus=$bus_a
    shift 2
    local asked_before
    asked_before=$(asked_of_a)
    said=$(DISPLAY=$display_b DBUS_SESSION_BUS_ADDRESS=$bus "$frelt" "$@" 2>&1)
    code=$?
    check "[$name] ends with 1" test $code -eq 1
    says_where() {
        if [ "$(printf '%s\n' "$said" | wc -l)" -eq 1 ] &&
            [ "${said#*"(process $program_a on display $display_a)"}" != "$said" ] &&
            [ "${said#*"not on this start's display $display_b"}" != "$said" ]; then
            return 0
        fi
        echo "    said: $said"
        return 1
    }
    check "[$name] says in one line which process runs on which display" says_where
    sleep 1  # a request handed over would have reached A by now
    check "[$name] the program in A is asked nothing" test "$(asked_of_a)" -eq "$asked_before"
    check "[$name] no window comes up in session A" test -z "$(shown_on "$display_a")"
    check "[$name] nor in session B" test -z "$(shown_on "$display_b")"
    check "[$name] the program in A still runs" kill -0 $program_a
}
for bus in own shared; do
    start_in_b "B plain, $bus bus" $bus
    start_in_b "B --toggle, $bus bus" $bus --toggle
    start_in_b "B with a file, $bus bus" $bus "$root/handed.txt"
done
check "nothing changed on disk" test "$(snapshot)" = "$before"

# Session A ends, its X server and its bus gone, while B's login starts the
# program: A still saves as it ends (held back here until B's start has
# found it holding the settings), and B's start takes its place once it
# has, rather than end.
kill -STOP $program_a
kill $xserver_a $bus_daemon_a
FRELT_REPORT_READY=1 "$frelt" --toggle >"$root/frelt-b.log" 2>&1 &
program=$!
sleep 3
kill -CONT $program_a
ended() { ! kill -0 "$1" 2>/dev/null; }
check "[A gone] the program in A ends" within ended $program_a
wait $program_a 2>/dev/null
within_seconds=30 check "[A gone] the start in B is ready" within logged "frelt: ready" "$root/frelt-b.log"
check "[A gone] and shows its window in B" within main_window_shown
settings_whole() { python3 -c 'import plistlib,sys; plistlib.load(open(sys.argv[1],"rb"))' "$settings"; }
check "[A gone] the settings file is whole" settings_whole
kill $program
wait $program 2>/dev/null

echo "two sessions: $passed passed, $failed failed"
[ $failed -eq 0 ]
