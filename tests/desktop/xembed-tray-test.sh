#!/usr/bin/env bash
# The program with an XEmbed tray (trayer, a panel of a tray alone, as
# lighter desktops use) that comes and goes while it runs, on a private X
# server with openbox and no StatusNotifier host on the session bus: started
# without a tray, its icon docks in a trayer that starts later, and a click
# on the icon opens the popover below it. Killed under the open popover, the
# tray takes the icon away: the main window takes the popover's place, and
# the hotkey shows it rather than a popover beside an icon nobody sees. A
# trayer started again gets the icon back, whose click opens the popover;
# one that quits leaves the program as without a tray once more; killed
# while its menu is open, it leaves a menu that Escape closes and an icon
# that works in the next tray. A tray of
# the other kind than the icon's (a StatusNotifier host after an XEmbed
# tray, or the other way round) shows no icon and is taken for none.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   xembed-tray-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
if ! command -v trayer >/dev/null 2>&1; then
    echo "skipped: trayer is not installed (the XEmbed tray that comes and goes; scripts/install-deps installs it)"
    exit 77
fi
. "$(dirname "$0")/desktop-common.sh"

"$tools/frelt_make_configuration" 20 popover debug >/dev/null || { echo "FAILED: configuration"; exit 1; }
start_program
check "it starts without a tray" logged "No tray on this desktop" "$root/frelt.log"

# A panel at the top right of the screen, holding the tray alone.
start_trayer() {
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true >>"$root/trayer.log" 2>&1 &
    trayer=$!
}
# Our window docked in a trayer's panel: the tray icon.
tray_icon() {
    local panel
    for panel in $(xdotool search --class '^trayer$' 2>/dev/null); do
        xwininfo -tree -id "$panel" 2>/dev/null | awk '/\("frelt" "frelt"\)/ { print $1; exit }'
    done | head -1
}
trayer_up() { [ -n "$(xdotool search --class '^trayer$' 2>/dev/null)" ]; }
# Docked and shown: a click before the tray mapped the icon would go past it.
icon_docked() {
    local icon
    icon=$(tray_icon) && [ -n "$icon" ] && xwininfo -id "$icon" 2>/dev/null | grep -q "Map State: IsViewable"
}
click_tray_icon() { xdotool mousemove --window "$(tray_icon)" 11 11 click 1; }
# The popover: a window of ours that is neither the main window (it has no
# role) nor the docked icon.
popover_window() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null); do
        has_role "$id" Frelt && continue
        [ "$(xwininfo -id "$id" 2>/dev/null | awk '/Width:/ { print $2 }')" -gt 100 ] 2>/dev/null && echo "$id" && return 0
    done
    return 1
}
# The popover hangs below the icon: across its middle, its top edge just
# below the icon's bottom edge.
popover_below_icon() {
    local id icon X Y WIDTH HEIGHT icon_x icon_bottom
    id=$(popover_window) && icon=$(tray_icon) && [ -n "$icon" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    icon_x=$((X + WIDTH / 2))
    icon_bottom=$((Y + HEIGHT))
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$X" -le $icon_x ] && [ $((X + WIDTH)) -ge $icon_x ] && [ "$Y" -ge $((icon_bottom - 2)) ] &&
        [ "$Y" -le $((icon_bottom + 40)) ]
}
popover_focused() { [ -n "$(popover_window)" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$(popover_window)" ]; }
no_popover() { ! popover_window >/dev/null; }
nothing_shown() { no_popover && main_window_hidden; }
not() { ! "$@"; }

start_trayer
check "[late] a tray that starts later gets the icon" within icon_docked
check "[late] the program notices" within logged "A tray appeared" "$root/frelt.log"
click_tray_icon
check "[late] a click on the icon opens the popover below it" within popover_below_icon
check "[late] with the focus" within popover_focused

echo "== killed"
kill -9 $trayer
wait $trayer 2>/dev/null
check "[killed] the program notices" within logged "The tray went away" "$root/frelt.log"
check "[killed] the open popover gives way to the main window" within main_window_shown
check "[killed] which has the focus" within main_window_focused
check "[killed] the popover is gone" no_popover
xdotool key Escape
check "[killed] Escape hides it" within nothing_shown
xdotool key ctrl+alt+space
check "[killed] the hotkey shows the main window, not a popover" within main_window_focused
check "[killed] and no popover" no_popover
xdotool key ctrl+alt+space
check "[killed] a second press hides it" within nothing_shown

echo "== again"
start_trayer
check "[again] a tray started again gets the icon back" within icon_docked
check "[again] the program notices" within \
    test "$(grep -c 'A tray appeared' "$root/frelt.log")" -eq 2
click_tray_icon
check "[again] a click on the icon opens the popover below it" within popover_below_icon
check "[again] with the focus" within popover_focused
xdotool key Escape
check "[again] Escape closes it" within nothing_shown

# The tray killed while its menu is open, which takes the icon's window
# away under the menu: the menu still closes with Escape, and the icon in
# the next tray still opens the popover.
echo "== menu"
xdotool mousemove --window "$(tray_icon)" 11 11 click 3
check "[menu] a right click on the icon opens its menu" within menu_mapped
kill -9 $trayer
wait $trayer 2>/dev/null
check "[menu] the tray's going is noticed" within \
    test "$(grep -c 'The tray went away: ' "$root/frelt.log")" -eq 2
xdotool key Escape
check "[menu] Escape closes the menu" within not menu_mapped
start_trayer
check "[menu] the next tray gets the icon" within icon_docked
click_tray_icon
check "[menu] a click on it opens the popover below it" within popover_below_icon
check "[menu] the program still runs" kill -0 $program
xdotool key Escape
within nothing_shown

echo "== quit"
kill $trayer
wait $trayer 2>/dev/null
check "[quit] a tray that quits is noticed" within \
    test "$(grep -c 'The tray went away: ' "$root/frelt.log")" -eq 3
xdotool key ctrl+alt+space
check "[quit] the hotkey shows the main window" within main_window_focused
check "[quit] and no popover" no_popover
xdotool key ctrl+alt+space
within nothing_shown

# The toolkit docks the icons of the whole run in the kind of tray that came
# first: a StatusNotifier host that replaces the XEmbed tray shows no icon
# of ours, and the program goes on as without a tray rather than open a
# popover beside an icon nobody sees.
echo "== other kind"
"$tools/frelt_sni_watcher" >"$root/watcher.log" 2>&1 &
watcher=$!
within logged "watcher ready" "$root/watcher.log"
sleep 1  # what the program makes of the new host, which says nothing
check "[other kind] a StatusNotifier host after the XEmbed tray is no tray" \
    test "$(grep -c 'A tray appeared' "$root/frelt.log")" -eq 3
xdotool key ctrl+alt+space
check "[other kind] the hotkey shows the main window" within main_window_focused
check "[other kind] and no popover" no_popover
xdotool key ctrl+alt+space
within nothing_shown

kill $program
wait $program 2>/dev/null
check "a termination signal ends it with 0" test $? -eq 0

# And the other way round: started with a StatusNotifier host, whose going
# is noticed, the program takes no XEmbed tray that comes next for a tray.
echo "== after a StatusNotifier host"
FRELT_REPORT_READY=1 "$frelt" >"$root/frelt-sni.log" 2>&1 &
program=$!
check "[sni first] the program starts and is ready" within logged "frelt: ready" "$root/frelt-sni.log"
check "[sni first] its item registers with the host" within logged "registered" "$root/watcher.log"
kill $watcher
wait $watcher 2>/dev/null
check "[sni first] the host's going is noticed" within logged "The tray went away: " "$root/frelt-sni.log"
start_trayer
within trayer_up
sleep 1  # what the program makes of the new tray, which says nothing
check "[sni first] a trayer after it is no tray" not logged "A tray appeared" "$root/frelt-sni.log"
xdotool key ctrl+alt+space
check "[sni first] the hotkey shows the main window" within main_window_focused
check "[sni first] and no popover" no_popover
xdotool key ctrl+alt+space
within nothing_shown
kill $trayer $program
wait $program 2>/dev/null

echo "xembed tray: $passed passed, $failed failed"
[ $failed -eq 0 ]
