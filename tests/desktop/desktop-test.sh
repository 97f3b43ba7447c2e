#!/usr/bin/env bash
# The whole program on a private X server with a real window manager, as a
# person meets it: it starts, its global hotkey (sent with xdotool) brings
# the main window up with the focus and takes it down again, a second start
# hands a file to the first and ends with 0; once without a tray and once
# with a tray host (a minimal StatusNotifierWatcher on the private session
# bus), whose click toggles the window too; a tray host that starts after the
# program, or starts again (also by taking the watcher's name over), or was
# too busy to answer at the start (which waits for it no more than for a
# panel that is not there), gets its item; one that goes away leaves the
# program as without a tray until it comes back. Whatever brings the window up
# (the hotkey, a tray click, a start handing over a file or just started
# again) gives it the focus, also when the user last clicked in another
# program's window. Pictures of the shown window go to OUT_DIR for people to
# look at.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   desktop-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"

"$tools/frelt_make_configuration" 200 window debug >/dev/null || { echo "FAILED: configuration"; exit 1; }
echo "a file to hand over" >"$root/handed.txt"

# Another program's window in the top left corner, clear of the main window
# in the middle. Clicked, it holds the focus and is the user's last input as
# the window manager knows it: a window manager that prevents focus stealing
# then gives a window coming up the focus only for an input at least as
# recent.
xmessage -geometry 220x80+0+0 "another program" >/dev/null 2>&1 &
other_window() { xdotool search --onlyvisible --name '^xmessage$' 2>/dev/null | head -1; }
other_window_focused() { [ -n "$(other_window)" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$(other_window)" ]; }
within other_window_focused
click_other_window() {
    xdotool mousemove --window "$(other_window)" 110 20 click 1
    within other_window_focused
}

for tray in absent present; do
    echo "== tray $tray"
    watcher=""
    if [ $tray = present ]; then
        "$tools/frelt_sni_watcher" >"$root/watcher.log" 2>&1 &
        watcher=$!
        check "the tray host is up" within logged "watcher ready" "$root/watcher.log"
    fi
    FRELT_REPORT_READY=1 "$frelt" >"$root/frelt-$tray.log" 2>&1 &
    first=$!
    check "[$tray] the program starts and is ready" within logged "frelt: ready" "$root/frelt-$tray.log"
    if [ $tray = present ]; then
        check "[$tray] the tray item registered" within logged "registered" "$root/watcher.log"
    else
        check "[$tray] the log says once that there is no tray" \
            test "$(grep -c 'No tray on this desktop' "$root/frelt-$tray.log")" -eq 1
    fi

    xdotool key ctrl+alt+space
    check "[$tray] the hotkey shows the main window" within main_window_shown
    check "[$tray] the shown window has the focus" within main_window_focused
    # Mapped and focused is not yet painted: the picture waits for the paint.
    check "[$tray] the shown window is painted" within logged "frelt: main window painted" "$root/frelt-$tray.log"
    "$tools/frelt_screenshot" "$out/desktop-main-window-tray-$tray.png"
    # The window paints while the window manager frames it: what it painted
    # must reach the screen once it is there (its list and sidebar are text).
    ink=0
    if window=$(main_window); then ink=$(ink_on_screen "$window" "$out/desktop-main-window-only-tray-$tray.png"); fi
    check "[$tray] the shown window shows its content ($ink% ink)" awk -v ink="$ink" 'BEGIN { exit !(ink >= 1.0) }'
    xdotool key ctrl+alt+space
    check "[$tray] a second press hides it" within main_window_hidden

    check "[$tray] a click in another window takes the focus" click_other_window
    "$frelt" "$root/handed.txt" >"$root/second-$tray.log" 2>&1
    check "[$tray] a second start ends with 0" test $? -eq 0
    check "[$tray] the first instance shows the window for the handed file" within main_window_shown
    check "[$tray] the window shown for the handed file has the focus" within main_window_focused
    check "[$tray] the first instance is still running" kill -0 $first

    if [ $tray = present ]; then
        xdotool key ctrl+alt+space
        within main_window_hidden
        click_other_window
        kill -USR1 $watcher
        check "[$tray] a click on the tray item shows the window" within main_window_shown
        check "[$tray] the window shown by the tray has the focus" within main_window_focused
        kill -USR1 $watcher
        check "[$tray] a second click hides it" within main_window_hidden
        kill $watcher
    else
        # Panels often start after the programs of the session, and start
        # again after a crash: the icon shows once one is there, each time.
        for host in late again; do
            "$tools/frelt_sni_watcher" >"$root/watcher-$host.log" 2>&1 &
            watcher=$!
            check "[tray $host] a tray host that starts later gets the tray item" \
                within logged "registered" "$root/watcher-$host.log"
            kill $watcher
            wait $watcher 2>/dev/null
        done
        "$tools/frelt_sni_watcher" >"$root/watcher-click.log" 2>&1 &
        watcher=$!
        within logged "registered" "$root/watcher-click.log"
        xdotool key ctrl+alt+space
        within main_window_hidden
        kill -USR1 $watcher
        check "[tray late] a click on its item shows the window" within main_window_shown
        kill $watcher
    fi
    kill $first
    wait $first 2>/dev/null
    check "[$tray] a termination signal ends it with 0" test $? -eq 0
done
# Ended by a signal (the session ends), it quits as its Quit item does: the
# settings are saved and a versioned backup is written.
check "a termination signal quits with a backup" \
    test -n "$(ls "$XDG_DATA_HOME/frelt/Documents/Backup" 2>/dev/null)"

echo "== started with a file"
FRELT_REPORT_READY=1 "$frelt" "$root/handed.txt" >"$root/frelt-file.log" 2>&1 &
first=$!
check "[file] the program starts and is ready" within logged "frelt: ready" "$root/frelt-file.log"
check "[file] the main window shows for its own file argument" within main_window_shown
check "[file] with the focus" within main_window_focused
# Started again without files (from the desktop's menu, say: without a tray
# or a hotkey that is the way back to the window), the running one shows it.
xdotool key ctrl+alt+space
check "[file] the hotkey hides it" within main_window_hidden
click_other_window
"$frelt" >"$root/again.log" 2>&1
check "[file] a start without files ends with 0" test $? -eq 0
check "[file] and the running one shows its window" within main_window_shown
check "[file] and gives it the focus" within main_window_focused
kill $first
wait $first 2>/dev/null

# The popover: a frameless window that stays above the others, under the
# tray icon, or under the pointer where the tray tells no place (ours tells
# none), and it has the focus.
echo "== popover"
export HOME=$root/popover XDG_CONFIG_HOME=$root/popover/.config XDG_DATA_HOME=$root/popover/.local/share
"$tools/frelt_make_configuration" 20 popover debug >/dev/null || { echo "FAILED: configuration"; exit 1; }
"$tools/frelt_sni_watcher" >"$root/watcher-popover.log" 2>&1 &
watcher=$!
within logged "watcher ready" "$root/watcher-popover.log"
FRELT_REPORT_READY=1 "$frelt" >"$root/frelt-popover.log" 2>&1 &
first=$!
check "[popover] the program starts and is ready" within logged "frelt: ready" "$root/frelt-popover.log"
popover_window() { xdotool search --onlyvisible --class '^frelt$' 2>/dev/null | head -1; }
# The popover's window lies under the pointer at (400, 200): across it, and
# with its top edge just below it. (Lower down, the screen has no room for
# it below the pointer, and it opens beside it.)
popover_under_pointer() {
    local id
    id=$(popover_window)
    [ -n "$id" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$X" -le 400 ] && [ $((X + WIDTH)) -ge 400 ] && [ "$Y" -ge 190 ] && [ "$Y" -le 240 ]
}
popover_focused() { [ -n "$(popover_window)" ] && [ "$(xdotool getactivewindow)" = "$(popover_window)" ]; }
# Looked for afresh at every poll: the press reaches the program a moment
# after xdotool returns, so the window may still be up at the first look.
popover_hidden() { [ -z "$(popover_window)" ]; }
xdotool mousemove 400 200
xdotool key ctrl+alt+space
check "[popover] the hotkey shows the popover under the pointer" within popover_under_pointer
check "[popover] the popover has the focus" within popover_focused
check "[popover] the popover is painted" within logged "frelt: main window painted" "$root/frelt-popover.log"
"$tools/frelt_screenshot" "$out/desktop-popover.png"
ink=0
if window=$(popover_window) && [ -n "$window" ]; then ink=$(ink_on_screen "$window" "$out/desktop-popover-only.png"); fi
check "[popover] the popover shows its content ($ink% ink)" awk -v ink="$ink" 'BEGIN { exit !(ink >= 1.0) }'
xdotool key ctrl+alt+space
check "[popover] a second press hides it" within popover_hidden
# A panel at the bottom of the screen: a click on its tray icon a few pixels
# above the edge opens the popover above the icon, its arrow down, as it
# opens below an icon at the top (not a window in the middle of the screen).
popover_above_pointer() {
    local id
    id=$(popover_window)
    [ -n "$id" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$X" -le 640 ] && [ $((X + WIDTH)) -ge 640 ] && [ $((Y + HEIGHT)) -le 1020 ] && [ $((Y + HEIGHT)) -ge 960 ]
}
xdotool mousemove 640 1020
kill -USR1 $watcher
check "[popover] a click on a tray icon at the bottom edge opens the popover above it" within popover_above_pointer
xdotool key Escape
check "[popover] Escape closes it" within popover_hidden

# A panel that crashes or loses its tray takes the icon away: the program
# goes on as on a desktop without a tray. The hotkey shows the window, not a
# popover beside an icon nobody sees, and the window's own menu offers what
# only the tray's menu had. A tray that comes back gets the icon again, and
# the hotkey the popover.
echo "== tray gone"
# The tray goes while the popover shows: the popover would point at an icon
# that is gone. The main window takes its place, as without a tray.
xdotool mousemove 400 200
xdotool key ctrl+alt+space
check "[tray gone] the hotkey shows the popover" within popover_under_pointer
kill $watcher
wait $watcher 2>/dev/null
check "[tray gone] the program notices" within logged "The tray went away" "$root/frelt-popover.log"
only_main_window() {
    main_window_shown && [ "$(xdotool search --onlyvisible --class '^frelt$' 2>/dev/null | wc -l)" -eq 1 ]
}
check "[tray gone] the open popover gives way to the main window" within only_main_window
check "[tray gone] which has the focus" within main_window_focused
xdotool key Escape
check "[tray gone] Escape hides it" within main_window_hidden
xdotool key ctrl+alt+space
check "[tray gone] the hotkey shows the main window, not a popover" within main_window_shown
check "[tray gone] with the focus" within main_window_focused
# The menu button stands at the top right of the window's content.
WIDTH=0
eval "$(xdotool getwindowgeometry --shell "$(main_window)")"
xdotool mousemove --window "$(main_window)" $((WIDTH - 31)) 25 click 1
check "[tray gone] a click on the menu button opens its menu" within menu_mapped
sleep 0.3  # the menu takes the keyboard once mapped
# From the bottom: Quit, What's new, Website, Online help, the keyboard
# shortcuts, Import, Export (with a tray: Tags, Modify Data).
xdotool key Up Up Up Up Up Up Up Return
save_panel_shown() { [ -n "$(xdotool search --onlyvisible --name '^Save As$' 2>/dev/null)" ]; }
check "[tray gone] Export in the window's menu opens the save panel" within save_panel_shown
xdotool key Escape
within popover_hidden
"$tools/frelt_sni_watcher" replace >"$root/watcher-back.log" 2>&1 &
watcher=$!
check "[tray back] the tray item registers again" within logged "registered" "$root/watcher-back.log"
check "[tray back] the program notices" within logged "A tray appeared" "$root/frelt-popover.log"
xdotool mousemove 400 200
xdotool key ctrl+alt+space
check "[tray back] the hotkey shows the popover under the pointer again" within popover_under_pointer
xdotool key Escape
within popover_hidden
# A panel started again that takes the watcher's name over from the one
# that runs, with no moment between them without a watcher: the item
# registers with the new one, whose click opens the popover.
"$tools/frelt_sni_watcher" replace >"$root/watcher-over.log" 2>&1 &
replaced=$watcher
watcher=$!
check "[tray taken over] the tray item registers with the new watcher" \
    within logged "registered" "$root/watcher-over.log"
kill -USR1 $watcher
check "[tray taken over] a click on its item opens the popover" within popover_under_pointer
xdotool key Escape
within popover_hidden
kill $first $watcher $replaced
wait $first 2>/dev/null

# A panel too busy to answer as the program starts (one starting at login on
# a loaded machine; here a stopped one) holds nothing: the program is ready,
# and its hotkey shows the window, while the panel is asked; after two
# seconds without an answer it is taken for no tray, and it gets the icon
# once it answers.
echo "== tray busy"
"$tools/frelt_sni_watcher" >"$root/watcher-busy.log" 2>&1 &
watcher=$!
within logged "watcher ready" "$root/watcher-busy.log"
kill -STOP $watcher
FRELT_REPORT_READY=1 "$frelt" >"$root/frelt-busy.log" 2>&1 &
first=$!
check "[tray busy] the program starts and is ready" within logged "frelt: ready" "$root/frelt-busy.log"
# The line about the missing tray comes when the panel's two seconds to
# answer have run out: a start that waited for them was ready only after it.
ready_before_the_tray_question_ran_out() {
    local ready no_tray
    ready=$(grep -n -m1 "frelt: ready" "$root/frelt-busy.log" | cut -d: -f1)
    no_tray=$(grep -n -m1 "No tray on this desktop" "$root/frelt-busy.log" | cut -d: -f1)
    [ -n "$ready" ] && { [ -z "$no_tray" ] || [ "$ready" -lt "$no_tray" ]; }
}
check "[tray busy] it is ready without waiting for the panel's answer" ready_before_the_tray_question_ran_out
xdotool key ctrl+alt+space
check "[tray busy] the hotkey shows the main window meanwhile" within main_window_shown
xdotool key ctrl+alt+space
check "[tray busy] a second press hides it" within main_window_hidden
check "[tray busy] it goes on without a tray" within logged "No tray on this desktop" "$root/frelt-busy.log"
kill -CONT $watcher
check "[tray busy] the program notices the tray once it answers" within logged "A tray appeared" "$root/frelt-busy.log"
check "[tray busy] the tray item registers" within logged "registered" "$root/watcher-busy.log"
xdotool mousemove 400 200
xdotool key ctrl+alt+space
check "[tray busy] the hotkey shows the popover" within popover_under_pointer
xdotool key Escape
within popover_hidden
kill $first $watcher
wait $first 2>/dev/null

echo "desktop: $passed passed, $failed failed"
[ $failed -eq 0 ]
