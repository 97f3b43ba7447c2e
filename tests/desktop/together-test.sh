#!/usr/bin/env bash
# Several starts of the program at the same moment (a user double-clicking
# the desktop entry while the session's autostart runs it, a script that
# opens a few files with it), with the whole program on a private X server
# and a private session bus:
#   - with none running, of three, four or five starts, some of them
#     handing a file, exactly one runs and shows its main window; every
#     other hands over to it and ends with 0, saying nothing;
#   - with one running, they all hand over to it and end with 0, and it runs
#     on and shows its window;
#   - while the running one quits, it ends with 0 and exactly one of the new
#     starts takes its place; the others hand over to that one and end with 0;
#   - while the running one's quit waits in an alert that the user reads a
#     while (its loop serving the bus meanwhile), the new starts wait for it;
#     once the user answers it ends with 0, and exactly one of them takes its
#     place while the others hand over to that one.
# Every start that hands a file over is heard by the one that runs.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   together-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"

if ! command -v dbus-send >/dev/null 2>&1; then
    echo "skipped: dbus-send is not installed (scripts/install-deps installs dbus-bin)"
    exit 77
fi
"$tools/frelt_make_configuration" 20 window debug >/dev/null || { echo "FAILED: configuration"; exit 1; }
echo "a file to hand over" >"$root/handed.txt"

# Makes $2 starts of the program ready to go at once for the round named
# $1, every other one handing the file; their processes in $starts, their
# logs in $root/start-$1-N.log. Each waits to open a pipe for reading, and
# all go together when go_together opens it for writing.
starts=()
ready_together() {
    local round=$1 count=$2 i
    gate=$root/gate-$round
    mkfifo "$gate"
    starts=()
    for ((i = 1; i <= count; i++)); do
        local files=()
        ((i % 2 == 0)) && files=("$root/handed.txt")
        (: <"$gate" && FRELT_REPORT_READY=1 exec "$frelt" "${files[@]}") >"$root/start-$round-$i.log" 2>&1 &
        starts+=($!)
    done
    # Each start's shell is at the pipe by then.
    sleep 0.2
}
go_together() { : >"$gate"; }
start_together() {
    ready_together "$@"
    go_together
}
running_starts() {
    local pid count=0
    for pid in "${starts[@]}"; do kill -0 "$pid" 2>/dev/null && count=$((count + 1)); done
    echo $count
}
at_most_one_runs() { [ "$(running_starts)" -le 1 ]; }
none_runs() { [ "$(running_starts)" -eq 0 ]; }
# The main windows the X server shows, of any instance.
main_windows() {
    local id count=0
    for id in $(xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null); do
        has_role "$id" Frelt && count=$((count + 1))
    done
    echo $count
}
one_main_window() { [ "$(main_windows)" -eq 1 ]; }
# Of the starts of round $1, those that ended: each with 0 and nothing said
# on its way; $runner the one still running (none: empty). Counts the ones
# that handed the file over in $handed_files.
ended_cleanly() {
    local round=$1 i code bad=0
    handed_files=0
    for i in "${!starts[@]}"; do
        [ "${starts[$i]}" = "${runner:-}" ] && continue
        if kill -0 "${starts[$i]}" 2>/dev/null; then
            echo "    start $((i + 1)) runs on"
            kill "${starts[$i]}"
            bad=1
        fi
        wait "${starts[$i]}" 2>/dev/null
        code=$?
        local log="$root/start-$round-$((i + 1)).log"
        if [ $code -ne 0 ] || [ -s "$log" ]; then
            echo "    start $((i + 1)) ended with $code, saying:"
            sed 's/^/      /' "$log"
            bad=1
        fi
        (((i + 1) % 2 == 0)) && handed_files=$((handed_files + 1))
    done
    [ $bad -eq 0 ]
}
# Whether the running instance, logging to $1, heard $2 starts hand the
# file over (each one a service call, in the debug log).
heard_files() {
    [ "$(grep -c "Finder-Service provided some content" "$1")" -eq "$2" ]
}
# The one start of the round still running.
the_runner() {
    local pid
    runner=
    for pid in "${starts[@]}"; do kill -0 "$pid" 2>/dev/null && runner=$pid; done
    [ -n "$runner" ]
}
log_of() {
    local i
    for i in "${!starts[@]}"; do
        [ "${starts[$i]}" = "$1" ] && echo "$root/start-$2-$((i + 1)).log"
    done
}
# After the starts of round $1 ($2 names it in the checks): exactly one of
# them runs on, shows one main window and heard every file handed over to
# it; the others handed over and ended with 0. Ends them all at the end.
one_runs_the_others_hand_over() {
    local round=$1 name=$2
    # Several sanitized starts at once on a busy machine take a while to
    # get as far as the lock; what counts is that they end.
    within_seconds=30 check "[$name] all but one end" within at_most_one_runs
    if [ "$(running_starts)" -gt 1 ]; then
        echo "    $(running_starts) run at once"
        kill "${starts[@]}" 2>/dev/null
        wait "${starts[@]}" 2>/dev/null
        within main_window_hidden
        return
    fi
    check "[$name] one runs" the_runner
    check "[$name] the others hand over and end with 0, saying nothing" ended_cleanly "$round"
    [ -n "$runner" ] || return
    local runner_log
    runner_log=$(log_of "$runner" "$round")
    check "[$name] the one that runs is ready" within logged "frelt: ready" "$runner_log"
    check "[$name] and shows one main window" within one_main_window
    # The runner's own file, when it had one, came with its start, not over
    # the bus.
    check "[$name] and heard every file handed over" within heard_files "$runner_log" $handed_files
    kill "$runner"
    wait "$runner" 2>/dev/null
    check "[$name] the one that ran ends with 0 at a termination signal" test $? -eq 0
    within main_window_hidden
}

echo "== with none running"
for count in 3 4 5; do
    start_together "none-$count" "$count"
    one_runs_the_others_hand_over "none-$count" "$count at once"
done

echo "== with one running"
FRELT_REPORT_READY=1 "$frelt" >"$root/first.log" 2>&1 &
first=$!
check "the first start is ready" within logged "frelt: ready" "$root/first.log"
for round in 1 2; do
    xdotool key ctrl+alt+space >/dev/null 2>&1
    start_together "running-$round" 4
    runner=
    within_seconds=30 check "[running $round] every start ends" within none_runs
    check "[running $round] each with 0, saying nothing" ended_cleanly "running-$round"
    check "[running $round] the first one runs on" kill -0 $first
    check "[running $round] and shows one main window" within one_main_window
    check "[running $round] and heard every file handed over" within heard_files "$root/first.log" $((2 * round))
done
kill $first
wait $first 2>/dev/null
check "the first one ends with 0" test $? -eq 0
within main_window_hidden

echo "== while the running one quits"
# The quit (saving, the backup) is held up once under way, as a long one is,
# while the new starts ask the quitting instance; it ends without answering.
quit_under_way() { logged "Quit asked for by a signal" "$1"; }
# The processes connected to the session bus (dbus-send among them): a start
# connects to ask the running instance.
bus_connections() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ListNames | grep -c '":'
}
connected_beside() { [ "$(bus_connections)" -ge "$1" ]; }
for round in 1 2 3; do
    FRELT_REPORT_READY=1 "$frelt" >"$root/quitting-$round.log" 2>&1 &
    quitting=$!
    check "[quitting $round] the first start is ready" within logged "frelt: ready" "$root/quitting-$round.log"
    ready_together "quitting-$round" 3
    kill -TERM $quitting
    until quit_under_way "$root/quitting-$round.log" || ! kill -0 $quitting 2>/dev/null; do :; done
    kill -STOP $quitting 2>/dev/null
    connections=$(bus_connections)
    go_together
    within connected_beside $((connections + 3)) || echo "    the new starts did not all reach the bus"
    sleep 0.5
    kill -CONT $quitting 2>/dev/null
    wait $quitting 2>/dev/null
    check "[quitting $round] the quitting one ends with 0" test $? -eq 0
    one_runs_the_others_hand_over "quitting-$round" "quitting $round"
done

echo "== while the running one's quit shows an alert"
# The quit through the tray's menu cannot make the backup folder (a file
# stands in its place) and says so in an alert.
backups=$XDG_DATA_HOME/frelt/Documents/Backup
mkdir -p "$backups"
mv "$backups" "$backups-away"
echo "a file where the folder belongs" >"$backups"
start_with_tray
open_tray_menu
xdotool key Up Return  # Quit, the menu's last item
alert_window() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | grep -q "Override Redirect State: no" && { echo "$id"; return 0; }
    done
    return 1
}
check "[alert] the quit shows an alert" within alert_window
connections=$(bus_connections)
start_together alert 3
within connected_beside $((connections + 3)) || echo "    the new starts did not all reach the bus"
# The user reads the alert a while.
sleep 2
check "[alert] the new starts wait while it shows" test "$(running_starts)" -eq 3
check "[alert] and the quitting one with them" kill -0 $program
alert_focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$(alert_window)" ]; }
within alert_focused || xdotool mousemove --window "$(alert_window)" 20 20 click 1
xdotool key Return
ended() { ! kill -0 "$1" 2>/dev/null; }
check "[alert] the quitting one ends once it is answered" within ended $program
wait $program 2>/dev/null
check "[alert] with 0" test $? -eq 0
one_runs_the_others_hand_over alert "alert"
kill $watcher 2>/dev/null
rm -f "$backups"
mv "$backups-away" "$backups"

echo "together: $passed passed, $failed failed"
[ $failed -eq 0 ]
