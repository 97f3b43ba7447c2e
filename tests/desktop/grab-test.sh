#!/usr/bin/env bash
# The program while another program holds the keyboard or the pointer, as a
# screen locker, another program's menu or a game does, with the whole
# program on a private X server:
#   - the popover and the main window stay open while another program grabs
#     the keyboard, and have the keys again once it lets go;
#   - the hotkey pressed during another program's grab goes to that program,
#     and works again once the grab ends.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   grab-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"

# Another program grabbing ARGS (see GrabInput.cpp); $grabber holds it, its
# output goes to grab.log.
start_grabber() {
    "$tools/frelt_grab_input" "$@" >"$root/grab.log" 2>&1 &
    grabber=$!
}
# Its grabs are let go first: the server has taken the release in once it
# says "released", where a press right after its end could still go to it.
stop_grabber() {
    kill -USR1 "$grabber" 2>/dev/null && within grab_logged released
    kill "$grabber" 2>/dev/null
    wait "$grabber" 2>/dev/null
}
grab_logged() { grep -qx "$1" "$root/grab.log"; }
shown_window() { xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null | head -1; }
shown_window_focused() { [ -n "$(shown_window)" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$(shown_window)" ]; }
nothing_shown() { [ -z "$(shown_window)" ]; }
# Stays true for two seconds: what a grab would have closed has had its time.
still_for_a_second() {
    local deadline=$((SECONDS + 2))
    while [ $SECONDS -lt $deadline ]; do
        "$@" || return 1
        sleep 0.1
    done
}
shown() { [ -n "$(shown_window)" ]; }

for style in popover window; do
    echo "== $style"
    export HOME=$root/$style XDG_CONFIG_HOME=$root/$style/.config XDG_DATA_HOME=$root/$style/.local/share
    mkdir -p "$HOME"
    "$tools/frelt_make_configuration" 20 $style debug >/dev/null || { echo "FAILED: configuration"; exit 1; }
    start_with_tray

    xdotool mousemove 400 200
    xdotool key ctrl+alt+space
    check "[$style] the hotkey shows it with the focus" within shown_window_focused
    start_grabber keyboard
    check "[$style] another program grabs the keyboard" within grab_logged "keyboard grabbed"
    check "[$style] it stays open while the other program holds the keyboard" still_for_a_second shown
    kill -USR1 $grabber
    check "[$style] the other program lets go" within grab_logged released
    check "[$style] it has the focus again" within shown_window_focused
    xdotool key Escape
    check "[$style] and the keys again: Escape closes it" within nothing_shown
    stop_grabber

    echo "-- the hotkey during another program's grab"
    start_grabber keyboard
    check "[$style] another program grabs the keyboard" within grab_logged "keyboard grabbed"
    xdotool key ctrl+alt+space
    check "[$style] the hotkey goes to the program holding the keyboard" still_for_a_second nothing_shown
    stop_grabber
    xdotool key ctrl+alt+space
    check "[$style] once it ends the hotkey shows it again" within shown_window_focused
    xdotool key Escape
    within nothing_shown

    kill $program $watcher
    wait $program 2>/dev/null
    check "[$style] the program ends with 0" test $? -eq 0
    wait $watcher 2>/dev/null
done

echo "passed: $passed, failed: $failed"
[ "$failed" -eq 0 ]
