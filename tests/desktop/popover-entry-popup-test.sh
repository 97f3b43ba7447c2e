#!/usr/bin/env bash
# The launcher as a popover under openbox, the pointer resting on it: an
# entry's popup closed by what it changes (the favourite star clicked, a tag
# typed in) leaves the popover shown with the keyboard, as Escape there
# does. The popover went with it now and then: the popup left the screen
# before the popover was given the keyboard, the window manager gave the
# focus to another program's window meanwhile, and the popover, transient,
# closed as if the user had turned away.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   popover-entry-popup-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"

"$tools/frelt_make_configuration" 10 popover debug >/dev/null || { echo "FAILED: configuration"; exit 1; }

# Another program's window, which the window manager would fall back to.
open_other_program
within other_program_window >/dev/null
check "the other program's window has the focus" within focus_other_program

# With a tray: without one the hotkey shows the main window instead.
start_with_tray

one_window_shown() { [ "$(shown_program_windows)" -eq 1 ]; }
two_windows_shown() { [ "$(shown_program_windows)" -eq 2 ]; }
popover_with_keyboard() { one_window_shown && program_focused; }
# The program's window that came last: the popup over the popover.
popup_window() { xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null | tail -1; }

# Shows the popover under the pointer, selects the first entry and opens its
# popup with the Menu key; $1 names the round in the checks.
open_popup() {
    if ! popover_with_keyboard; then
        xdotool mousemove 640 400
        xdotool key ctrl+alt+space
        within popover_with_keyboard || echo "    [$1] the hotkey did not show the popover with the keyboard"
    fi
    xdotool key Down
    sleep 0.3
    xdotool key Menu
    check "[$1] the Menu key opens the entry's popup" within two_windows_shown
    sleep 0.5
}
# Each way of closing a few times over: the fault came and went with the
# timing of the window manager.
for round in 1 2 3; do
    open_popup "star $round"
    xdotool mousemove --window "$(popup_window)" 104 210 click 1
    check "[star $round] the star closes the popup" within one_window_shown
    # Given time to go wrong: the window manager hands the focus on after
    # the popup has gone.
    sleep 1
    check "[star $round] the popover stays shown, with the keyboard" popover_with_keyboard

    open_popup "tag $round"
    # From the comment to the tags, a tag, and Tab ends it.
    xdotool key Tab
    xdotool type --delay 30 "kept$round"
    xdotool key Tab
    check "[tag $round] the tag closes the popup" within one_window_shown
    sleep 1
    check "[tag $round] the popover stays shown, with the keyboard" popover_with_keyboard
done

kill "$program" 2>/dev/null
wait "$program" 2>/dev/null
echo "popover entry popup: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
