#!/usr/bin/env bash
# The settings window as a person meets it: a new user (every sidebar
# category shown, as on a first start) opens it from the tray's menu, looks
# through the General, Appearance and Advanced tabs, switches the URL
# category off and on again and records a hotkey for it, and closes the
# window; the new hotkey then brings up the main window at once, without a
# restart. Once the window closed, another client has the focus and a double
# tap of Ctrl (the global hotkey) reaches the program. Launching with a
# single click, chosen then, works at once: a double click opens nothing
# twice. Pictures of each tab go to OUT_DIR.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   settings-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"

picture() { "$tools/frelt_screenshot" "$1" ${2:+"$2"}; }

"$tools/frelt_make_configuration" 40 window debug doubletap >/dev/null || { echo "FAILED: configuration"; exit 1; }

start_with_tray

# The tray's menu: the settings item is the second, after the information.
open_tray_menu
xdotool key Down Down Return
check "the menu's settings item opens the settings window" within settings_shown
sleep 0.5
picture "$out/settings-general.png" "$(settings_window)"

click_in_settings "$(tab_x 1)" $tab_y
sleep 0.5
picture "$out/settings-appearance.png" "$(settings_window)"
record_url_category_hotkey
sleep 0.3
picture "$out/settings-appearance-recorded.png" "$(settings_window)"

click_in_settings "$(tab_x 4)" $tab_y
sleep 0.5
picture "$out/settings-advanced.png" "$(settings_window)"
click_in_settings "$(tab_x 5)" $tab_y
sleep 0.5
picture "$out/settings-search-scope.png" "$(settings_window)"

# Through the window manager, as a person closes it.
xdotool key alt+F4
check "the window closes" within settings_hidden
check "closing saves the settings" within logged "saveConfig" "$root/frelt.log"
# The settings window had the focus and is gone: the program is no longer the
# active one once another client has the focus, and its double tap works.
open_other_program
check "another client takes the focus" within focus_other_program
# The Alt of Alt+F4 left a pending tap whose clearing, 300 ms after it, also
# empties a tap made since: a Ctrl tap just before that clearing would be
# forgotten before the second. The double tap comes once it has run.
sleep 0.4
xdotool key ctrl ctrl
check "a double tap of Ctrl shows the main window" within main_window_shown
check "the shown window has the focus" within main_window_focused
# The same for the first double tap's own clearings: on a busy machine they
# can run after a tap made at once (a person's next double tap comes later).
sleep 0.4
xdotool key ctrl ctrl
check "a second double tap hides it" within main_window_hidden
xdotool key ctrl+shift+u
check "the new category hotkey shows the main window" within main_window_shown
check "on the URL category" within logged "Registered Hotkey: Shift+Ctrl+U -> categoryKey :: allURLs" "$root/frelt.log"

# Launching with a single click, chosen in the Launching pop-up with the
# keys: at once, a double click on a tag the search found shows the tag, and
# its second click opens nothing that came under the pointer; one click then
# opens the entry it lands on.
not_menu_mapped() { ! menu_mapped; }
open_tray_menu
xdotool key Down Down Return
check "the settings window opens again" within settings_shown
sleep 0.5
click_in_settings 400 109
check "the Launching pop-up opens its menu" within menu_mapped
sleep 0.3  # the menu takes the keyboard once mapped
xdotool key Down Return
check "the menu closes" within not_menu_mapped
xdotool key alt+F4
check "the window closes again" within settings_hidden
sleep 0.4  # the Alt tap's clearing, as above
xdotool key ctrl ctrl
check "a double tap shows the main window" within main_window_focused
# The list's first row, pictured into $1; the search has found the tag once
# the row no longer looks as before typing and has stopped changing.
first_row_picture() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$(main_window)" 2>/dev/null)" || return 1
    "$tools/frelt_screenshot" "$1" 0 $((X + 210)) $((Y + 52)) 480 64
}
first_row_found() {
    first_row_picture "$root/row-a.png" && sleep 0.3 && first_row_picture "$root/row-b.png" &&
        cmp -s "$root/row-a.png" "$root/row-b.png" && ! cmp -s "$root/row-a.png" "$root/row-before.png"
}
first_row_picture "$root/row-before.png"
xdotool type "Tag 17"
check "the search finds the tag" within first_row_found
xdotool mousemove --window "$(main_window)" 400 $((52 + 32)) click --repeat 2 --delay 80 1
check "a double click on the found tag shows it" within logged "## Tag: Tag 17" "$root/frelt.log"
sleep 1  # a second opening would come meanwhile
nothing_opened() { ! logged "execute: " "$root/frelt.log"; }
check "and opens none of its entries" nothing_opened
check "the main window stays" main_window_shown
xdotool mousemove --window "$(main_window)" 400 $((52 + 32)) click 1
check "a single click opens the entry" within logged "execute: " "$root/frelt.log"
check "the program still runs" kill -0 $program

kill $program
wait $program 2>/dev/null
kill $watcher 2>/dev/null
echo "settings: $passed passed, $failed failed"
[ $failed -eq 0 ]
