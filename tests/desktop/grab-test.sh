#!/usr/bin/env bash
# The program while another program holds the keyboard or the pointer, as a
# screen locker, another program's menu or a game does, with the whole
# program on a private X server:
#   - the popover and the main window stay open while another program grabs
#     the keyboard, and have the keys again once it lets go; shown from the
#     tray during such a grab (also under a screen locker's window), they
#     have the keys once it ends;
#   - a menu of ours opened while another program holds the input takes it
#     once that program lets go: a click elsewhere or Escape closes it, and
#     the program goes on answering its hotkey;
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
# output goes to grab.log, emptied here first: the one before says "keyboard
# grabbed" too, and a look at it must not find that before the new one
# starts.
start_grabber() {
    : >"$root/grab.log"
    "$tools/frelt_grab_input" "$@" >>"$root/grab.log" 2>&1 &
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

    echo "-- shown from the tray during another program's grab"
    # Plain, and under a window over the whole screen that the window
    # manager does not manage, as a screen locker's.
    for over in plain cover; do
        if [ $over = cover ]; then start_grabber keyboard cover; else start_grabber keyboard; fi
        check "[$style/$over] another program grabs the keyboard" within grab_logged "keyboard grabbed"
        kill -USR1 $watcher
        check "[$style/$over] a click on the tray icon shows it all the same" within shown
        check "[$style/$over] it stays open while the other program holds the keyboard" still_for_a_second shown
        kill -USR1 $grabber
        check "[$style/$over] the other program lets go" within grab_logged released
        check "[$style/$over] it has the focus" within shown_window_focused
        xdotool key Escape
        check "[$style/$over] and the keys: Escape closes it" within nothing_shown
        stop_grabber
    done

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

    echo "-- the tray's menu opened during another program's grab"
    # The menu takes the input a moment after the other program let go: a
    # click or a key before then goes elsewhere, as it would for a person.
    click_closes_menu() {
        xdotool mousemove 1200 900 click 1
        sleep 0.2
        ! menu_mapped
    }
    escape_closes_menu() {
        xdotool key Escape
        sleep 0.2
        ! menu_mapped
    }
    for way in click escape; do  # a click elsewhere, the Escape key
        start_grabber keyboard pointer
        check "[$style/$way] another program grabs the keyboard and the pointer" within grab_logged "pointer grabbed"
        n=$(grep -c "statusBarButtonAction -> right click" "$root/frelt.log")
        kill -USR2 $watcher
        check "[$style/$way] the program hears the right click" \
            within eval '[ "$(grep -c "statusBarButtonAction -> right click" "$root/frelt.log")" -gt $n ]'
        # Closing at once is as good: the menu could not have the input. It
        # does so when the toolkit's word that the program's window went
        # (the window closed just before) comes after the menu opened.
        within menu_mapped || echo "    the menu closed at once"
        kill -USR1 $grabber
        check "[$style/$way] the other program lets go" within grab_logged released
        check "[$style/$way] once the other program let go, a $way closes the menu" within ${way}_closes_menu
        xdotool key ctrl+alt+space
        check "[$style/$way] and the hotkey shows it" within shown_window_focused
        xdotool key Escape
        within nothing_shown
        stop_grabber
    done

    kill $program $watcher
    wait $program 2>/dev/null
    check "[$style] the program ends with 0" test $? -eq 0
    wait $watcher 2>/dev/null
done

echo "passed: $passed, failed: $failed"
[ "$failed" -eq 0 ]
