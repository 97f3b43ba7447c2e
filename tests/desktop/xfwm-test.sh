#!/usr/bin/env bash
# The launcher as a popover under xfwm4, whose focus rules differ from
# openbox's: with another program's window open, the hotkey shows the
# popover with the keyboard, a right click on an entry opens the entry's
# popup, and Escape closes that popup alone, the popover staying shown with
# the keyboard; a second Escape clears the search, a third hides it.
#
# Only where xfwm4 is installed (it is no build or test dependency: the CI
# machines have openbox alone); elsewhere it skips, saying so.
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   xfwm-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
if ! command -v xfwm4 >/dev/null 2>&1; then
    echo "skipped: xfwm4 is not installed (scripts/install-deps installs it)"
    exit 77
fi
. "$(dirname "$0")/desktop-common.sh"

# xfwm4 in openbox's place, up once it has taken the screen.
kill "$window_manager"
wait "$window_manager" 2>/dev/null
xfwm4 --compositor=off --sm-client-disable >"$root/xfwm4.log" 2>&1 &
window_manager=$!
xfwm4_runs() {
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '{print $NF}')
    [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q Xfwm4
}
if ! within xfwm4_runs; then
    failed=1
    echo "FAILED: xfwm4 does not start"
    exit 1
fi

"$tools/frelt_make_configuration" 30 popover debug >/dev/null || { echo "FAILED: configuration"; exit 1; }

# Another program's window, which has the focus before the hotkey.
xmessage -name other-program -geometry 400x200+40+40 "another program" &
other_focused() {
    local id
    id=$(xdotool getactivewindow 2>/dev/null) && xprop -id "$id" WM_CLASS 2>/dev/null | grep -q other-program
}
other_window() { xdotool search --onlyvisible --classname '^other-program$' 2>/dev/null | head -1; }
within other_window >/dev/null
# xfwm4 gives a new window the focus, but not always while it is still
# settling in on a loaded machine: the user's click there does.
within_seconds=3 within other_focused || xdotool mousemove --window "$(other_window)" 200 20 click 1
check "the other program's window has the focus" within other_focused

start_program

one_window_shown() { [ "$(shown_program_windows)" -eq 1 ]; }
two_windows_shown() { [ "$(shown_program_windows)" -eq 2 ]; }
popover_with_keyboard() { one_window_shown && program_focused; }
none_shown() { [ "$(shown_program_windows)" -eq 0 ]; }

xdotool mousemove 1100 300
xdotool key ctrl+alt+space
check "the hotkey shows the popover" within one_window_shown
check "with the keyboard" within program_focused
popover=$(xdotool search --onlyvisible --classname '^frelt$' | head -1)
xdotool type "Entry 1"
sleep 0.5
# The second row of the list (the popover's arrow, 9 points, on its left).
xdotool mousemove --window "$popover" 454 145 click 3
check "a right click on an entry opens its popup" within two_windows_shown
sleep 0.5
xdotool key Escape
check "Escape closes the popup" within one_window_shown
# Given time to go wrong: the window manager hands the focus on after the
# popup has gone.
sleep 1
check "the popover stays shown, with the keyboard" popover_with_keyboard
xdotool key Escape
sleep 0.3
xdotool key Escape
check "Escape hides the popover" within none_shown

kill "$program" 2>/dev/null
wait "$program" 2>/dev/null
echo "xfwm: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
