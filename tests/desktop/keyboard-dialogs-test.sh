#!/usr/bin/env bash
# Frelt's popups, alerts and dialogs by keyboard alone, as a person who never
# touches the mouse meets them: the hotkey, Tab and Shift+Tab, the arrows,
# Shift+F10, Space, Return and Escape, with openbox as the window manager.
# Where a dialog closes, the keyboard must be back where it was: in the
# window that opened it, whatever window the window manager chose. A window
# chosen again in the menu while open behind another comes to the front with
# the keyboard.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   keyboard-dialogs-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"

picture() { "$tools/frelt_screenshot" "$1" ${2:+"$2"}; }
focused() { xdotool getwindowfocus 2>/dev/null; }
# The program's window that has the keyboard is $1.
focus_is() { [ "$(focused)" = "$1" ]; }
# A window of the program other than the main window has the keyboard: a
# popover or a dialog.
focus_off_main() {
    local id
    id=$(focused) && [ -n "$id" ] && [ "$id" != "$(main_window)" ] &&
        xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"frelt"'
}
shown() { xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"; }
hidden() { ! shown "$1"; }
press() {  # press KEY [TIMES]
    local i
    for ((i = 0; i < ${2:-1}; i++)); do
        xdotool key "$1"
        sleep 0.1
    done
}

"$tools/frelt_make_configuration" 40 window debug sidebar >/dev/null || { echo "FAILED: configuration"; exit 1; }

start_program

xdotool key ctrl+alt+space
check "the hotkey shows the main window" within main_window_focused
main=$(main_window)

# A tag's popup from the sidebar: Shift+Tab from the search field goes to
# the sidebar on Applications, Down to the tag Travel (past five categories,
# Home and its two tags), Shift+F10 opens its popup with Icon… holding the
# keyboard. Sixteen Tabs lead to Delete Tag (ten colours, the slider, the
# bin at its end, two hotkeys, Launch All), Space asks whether to delete it,
# Escape says no.
press shift+Tab
press Down 8
check "the tag's row is chosen" within logged "tag with searchString: Travel" "$root/frelt.log"
press shift+F10
check "Shift+F10 on a tag opens its popup" within logged "Show context-menu for: " "$root/frelt.log"
check "the popup has the keyboard" within focus_off_main
popup=$(focused)
press Tab 16
press space
alert_up() { focus_off_main && [ "$(focused)" != "$popup" ]; }
check "Delete Tag asks first" within alert_up
sleep 0.3
picture "$out/keyboard-tag-delete-question.png"
alert=$(focused)
press Escape
check "Escape closes the question" within hidden "$alert"
check "the popup is still open" shown "$popup"
check "the popup has the keyboard back" within focus_is "$popup"
sleep 0.3
picture "$out/keyboard-tag-popup-after-question.png"
# The keys are the popup's: Escape closes it, and the main window has them.
press Escape
check "Escape then closes the popup" within hidden "$popup"
check "the main window has the keyboard again" within focus_is "$main"

# The keyboard shortcuts' overview stays open beside the main window, which
# Alt+Tab (the window manager's) brings over it. Chosen again in the menu button's menu, the overview
# comes back to the front with the keyboard, one window still: it stayed
# behind, and the choice seemed to do nothing.
overviews() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null); do
        has_role "$id" "Hotkey Overview" && echo "$id"
    done
}
# Window $1 lies above window $2 in the window manager's stacking order.
stacked_above() {
    local stacking ids=() id
    stacking=$(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null) || return 1
    for id in $(echo "${stacking#*#}" | tr ',' ' '); do ids+=($((id))); done
    local above=-1 below=-1 i
    for i in "${!ids[@]}"; do
        [ "${ids[$i]}" = "$1" ] && above=$i
        [ "${ids[$i]}" = "$2" ] && below=$i
    done
    [ $above -ge 0 ] && [ $below -ge 0 ] && [ $above -gt $below ]
}
# Without a tray, from the bottom of the menu button's menu: Quit, What's
# new, Website, Online help, then the keyboard shortcuts.
choose_overview() {
    local WIDTH=0
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove --window "$main" $((WIDTH - 31)) 25 click 1
    within menu_mapped || echo "    no menu window mapped"
    sleep 0.3  # the menu takes the keyboard once mapped
    press Up 5
    press Return
}
one_overview() { [ "$(overviews | wc -l)" -eq 1 ]; }
choose_overview
check "the menu opens the keyboard shortcuts' overview" within one_overview
overview=$(overviews | head -1)
check "the overview has the keyboard" within focus_is "$overview"
press alt+Tab
check "Alt+Tab gives the main window the keyboard" within focus_is "$main"
check "and brings it over the overview" within stacked_above "$main" "$overview"
choose_overview
check "chosen again, the overview has the keyboard" within focus_is "$overview"
check "and lies over the main window" within stacked_above "$overview" "$main"
check "one overview still" one_overview
sleep 0.3
picture "$out/keyboard-overview-chosen-again.png"
press Escape
check "Escape closes the overview" within hidden "$overview"

check "the program still runs" kill -0 $program
kill $program
wait $program 2>/dev/null
echo "keyboard dialogs: $passed passed, $failed failed"
[ $failed -eq 0 ]
