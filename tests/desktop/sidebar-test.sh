#!/usr/bin/env bash
# The sidebar as a person uses it, on a private X server with a real window
# manager: the program starts with entries under nested tags (three levels
# under Work), the hotkey shows the window with every category and the tag
# tree open, a click on a tag filters the entry table to that tag's entries,
# and a right click on a tag opens its popup; a tag being renamed in place
# when another program takes the focus, or when the window is closed by the
# window manager or Ctrl+W, is renamed as the window hides.
# Pictures go to OUT_DIR (make screenshots copies them into docs/screenshots/).
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   sidebar-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"

# A picture of the main window alone, or of the whole screen.
picture() { "$tools/frelt_screenshot" "$1" ${2:+"$2"}; }

# The sidebar's rows at the medium size: each row takes 28 points with the
# spacing, a header 25; the outline begins below the 52-point search strip.
# The rows: Categories, Applications, Files, URLs, Recent
# Applications, Active Applications, Favorites, Tags, Home/, Garden,
# Recipes, Travel, Work, Mail, Projects, Frelt.
row_y() {  # row_y HEADERS_ABOVE ENTRIES_ABOVE: the middle of the next entry row
    echo $((52 + $1 * 25 + $2 * 28 + 14))
}
# Clicks (button $1) in the main window at x $2, y $3.
click_in_window() {
    local id
    id=$(main_window)
    xdotool mousemove --window "$id" "$2" "$3" click "$1"
}

"$tools/frelt_make_configuration" 40 window debug sidebar >/dev/null || { echo "FAILED: configuration"; exit 1; }

start_program

xdotool key ctrl+alt+space
check "the hotkey shows the main window" within main_window_shown
check "the sidebar holds the nested tag" within logged "Created a SourcelistItem as Tag for Work|Projects|Frelt" "$root/frelt.log"
sleep 0.3  # the first picture settles
picture "$out/sidebar.png" "$(main_window)"

# A click on the tag three levels deep: the table shows its entries.
click_in_window 1 100 "$(row_y 2 13)"
check "a click on a tag filters the entry table" \
    within logged ".tag with searchString: Work|Projects|Frelt" "$root/frelt.log"
sleep 0.3
picture "$out/sidebar-tag-selected.png" "$(main_window)"

# A right click on another tag opens its popup beside the row.
click_in_window 3 100 "$(row_y 2 9)"
check "a right click on a tag opens its popup" within logged "Show context-menu for: " "$root/frelt.log"
sleep 0.3
picture "$out/sidebar-tag-popup.png"
# Openbox composites nothing, so the popover's clear corners and the room
# beside its arrow would show black: the window must be cut to its shape.
popover_is_shaped() {
    local id main
    main=$(main_window)
    for id in $(xdotool search --onlyvisible --class frelt 2>/dev/null); do
        [ "$id" = "$main" ] && continue
        xwininfo -shape -id "$id" | grep -q "Window shape extents" && return 0
    done
    return 1
}
check "without a compositor the popover is cut to its shape" within popover_is_shaped
check "the program still runs" kill -0 $program

# A shown window of the program's other than the main window: the tag's
# popup, an alert.
other_window() {
    local id main
    main=$(main_window)
    for id in $(xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null); do
        [ "$id" = "$main" ] || { echo "$id"; return 0; }
    done
    return 1
}
other_window_shown() { other_window >/dev/null; }
no_other_window() { ! other_window_shown; }
other_window_focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$(other_window)" ]; }

# A tag renamed in place (a double click on its name, typing), and another
# program taking the focus before Return: the window hides, and the edit ends
# with it as it would with Return, asking its question at once. Then the
# hotkey shows the window with the renamed tag, nothing of the edit left.
xdotool key Escape
check "Escape closes the tag's popup" within no_other_window
# As a person would, the other program comes once the window has the
# keyboard back from the popup, and a moment after: another program taking
# the focus within a few milliseconds of the popup's close is not followed.
check "the window has the keyboard again" within main_window_focused
sleep 0.5
# The other program is up before the edit begins: a click into it takes the
# focus, once.
open_other_program
check "another program's window comes up" within other_program_focused
xdotool key ctrl+alt+space
check "the hotkey shows the window" within main_window_focused
click_in_window 1 100 "$(row_y 2 9)"
sleep 0.4
xdotool click --repeat 2 --delay 80 1
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 40 "Trips"
xdotool mousemove --window "$(other_program_window)" 110 20 click 1
check "the window hides as the other program takes the focus" within main_window_hidden
check "the rename asks as the window hides, with the keyboard" within other_window_focused
xdotool key Return
check "its answer renames the tag" within logged "Proxy: Tags - Added: Tag \[Trips\]" "$root/frelt.log"
check "the question is gone" within no_other_window
xdotool key ctrl+alt+space
check "the hotkey shows the window again" within main_window_focused
sleep 1
check "no question comes up with it" no_other_window
check "the window keeps the focus" main_window_focused
click_in_window 1 100 "$(row_y 2 9)"
check "the renamed tag's row filters by the new name" \
    within logged ".tag with searchString: Trips" "$root/frelt.log"
check "the program still runs after the rename" kill -0 $program

# The same rename in place, and the window closed under it by the window
# manager (Alt+F4, as its close button does) or by Ctrl+W: the edit ends as
# the window goes, asking its question at once, not at the next showing.
# rename_as_window_closes KEYS NAME: renames the tag on the row between
# Home's and Work's, where each new name stays, to NAME and presses KEYS.
rename_as_window_closes() {
    xdotool key ctrl+alt+space
    check "[$1] the hotkey shows the window" within main_window_focused
    click_in_window 1 100 "$(row_y 2 9)"
    sleep 0.4
    xdotool click --repeat 2 --delay 80 1
    sleep 0.5
    xdotool key ctrl+a
    xdotool type --delay 40 "$2"
    xdotool key "$1"
    check "[$1] the window closes" within main_window_hidden
    check "[$1] the rename asks as the window closes, with the keyboard" within other_window_focused
    xdotool key Return
    check "[$1] its answer renames the tag" within logged "Proxy: Tags - Added: Tag \[$2\]" "$root/frelt.log"
    check "[$1] the question is gone" within no_other_window
    xdotool key ctrl+alt+space
    check "[$1] the hotkey shows the window again" within main_window_focused
    sleep 1
    check "[$1] no question comes up with it" no_other_window
    check "[$1] the window keeps the focus" main_window_focused
    xdotool key Escape
    check "[$1] Escape hides the window" within main_window_hidden
}
xdotool key Escape
check "Escape hides the window" within main_window_hidden
rename_as_window_closes alt+F4 Journeys
rename_as_window_closes ctrl+w Outings
check "the program still runs after the renames" kill -0 $program

kill $program
wait $program 2>/dev/null
echo "sidebar: $passed passed, $failed failed"
[ $failed -eq 0 ]
