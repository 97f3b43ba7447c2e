#!/usr/bin/env bash
# The whole program under weston, a Wayland compositor, through XWayland, in
# a session without the desktop portal's global shortcuts; the user's input
# goes through the compositor, as a person's does:
#   - the notice that hotkeys work only while a Frelt window has the focus
#     is answered with Return, and the key pressed next reaches the main
#     window beneath it; the log line about the missing tray names no
#     global hotkey;
#   - the main window's menu opens below its menu button, also after the
#     window was hidden and placed again (weston places the windows of
#     XWayland programs without telling them where);
#   - two alerts at once, the notice above come up inside the alert of a
#     damaged settings file, answered with the mouse (stacked-alerts.sh).
#
# Only where weston and Xwayland are installed (no build or test dependency:
# the CI machines have openbox alone); elsewhere it skips, saying so.
# ctest runs it on a private X server (scripts/run-under-xvfb), in which
# weston runs as a window; it takes a private session bus of its own:
#   weston-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
for tool in weston Xwayland; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (scripts/install-deps installs weston and xwayland)"
        exit 77
    fi
done
. "$(dirname "$0")/desktop-common.sh"

# Weston alone on the X server, as the screen the user looks at.
kill "$window_manager"
wait "$window_manager" 2>/dev/null
export XDG_RUNTIME_DIR=$root/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf '[core]\nxwayland=true\nidle-time=0\n[shell]\npanel-position=none\n' >"$root/weston.ini"
socket=wayland-frelt-$$
weston --backend=x11-backend.so --use-pixman --xwayland --socket="$socket" --width=1200 --height=900 \
    --config="$root/weston.ini" >"$root/weston.log" 2>&1 &
compositor=$!
xwayland_display() { sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$root/weston.log" | head -1; }
weston_window() { xdotool search --class '^Weston Compositor$' 2>/dev/null | head -1; }
if ! within eval '[ -n "$(xwayland_display)" ] && [ -n "$(weston_window)" ]'; then
    failed=1
    echo "FAILED: weston does not start"
    tail -n 20 "$root/weston.log"
    exit 1
fi
xw=$(xwayland_display)
screen=$(weston_window)
# The keys of the X server go to weston's window, which hands them on.
xdotool windowfocus "$screen"
# The pointer brought into weston's window from outside it: weston follows
# the pointer from the moment it enters, and one already inside when the
# window came may never have entered it (clicks then reach nothing).
xdotool mousemove 1250 1000
sleep 0.2
xdotool mousemove --window "$screen" 600 450
# A point of weston's screen (its X windows' coordinates), clicked.
click_at() { xdotool mousemove --window "$screen" "$1" "$2" click 1; }

"$tools/frelt_make_configuration" 20 window debug >/dev/null || { echo "FAILED: configuration"; exit 1; }

# What the program's X server (XWayland) has: its windows by title, where one
# lies, and whether a menu of it is mapped.
on_xwayland() { DISPLAY=$xw "$@"; }
named_window() {
    local id
    for id in $(on_xwayland xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null); do
        on_xwayland xprop -id "$id" WM_NAME 2>/dev/null | grep -q "= \"$1\"" && { echo "$id"; return 0; }
    done
    return 1
}
main_window_id() { named_window ' '; }
alert_shown() { named_window Frelt >/dev/null; }
alert_gone() { ! alert_shown; }
main_shown() { main_window_id >/dev/null; }
main_gone() { ! main_shown; }
corner_of() {  # corner_of ID: "X Y" of its top-left corner on the screen
    # Nothing for no window: xwininfo without an id waits for a click on one.
    [ -n "$1" ] || return 1
    on_xwayland xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}'
}
menu_id() {
    local id
    for id in $(on_xwayland xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null); do
        on_xwayland xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' && { echo "$id"; return 0; }
    done
    return 1
}
menu_shown() { menu_id >/dev/null; }
menu_gone() { ! menu_shown; }
toggle() { DISPLAY=$xw WAYLAND_DISPLAY=$socket "$frelt" --toggle >>"$root/toggle.log" 2>&1; }

# The menu button stands at the top right of the main window's content (700
# points wide); the menu's first item comes 8 points below it, level with
# the button's left edge.
menu_below_button() {
    local wx wy mx my
    read -r wx wy < <(corner_of "$(main_window_id)")
    click_at $((wx + 700 - 31)) $((wy + 25))
    within menu_shown || return 1
    read -r mx my < <(corner_of "$(menu_id)")
    echo "    window at $wx,$wy; menu at $mx,$my"
    xdotool key Escape
    within menu_gone
    [ $((mx - (wx + 656))) -ge -20 ] && [ $((mx - (wx + 656))) -le 20 ] &&
        [ $((my - wy)) -ge 30 ] && [ $((my - wy)) -le 70 ]
}

DISPLAY=$xw WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland FRELT_REPORT_READY=1 "$frelt" --toggle \
    >"$root/frelt.log" 2>&1 &
program=$!
check "the program starts and is ready" within logged "frelt: ready" "$root/frelt.log"
check "the main window shows" within main_shown
check "the notice about the hotkeys shows" within alert_shown
sleep 1
xdotool key Return
check "Return answers it" within alert_gone
# Without a tray the log says how to reach the window; the hotkeys work
# only in Frelt's windows here, which the hotkey service learns a moment
# after the tray was looked for.
check "the log names the ways to the window that work here" \
    logged "No tray on this desktop: Frelt runs without its tray icon; starting frelt again, or a key bound to frelt --toggle" \
    "$root/frelt.log"
check "and promises no global hotkey" eval '! logged "its global hotkey, or starting frelt again" "$root/frelt.log"'
# Given time to go wrong: the compositor hands the keyboard on after the
# alert has gone.
sleep 2
xdotool key Escape
check "a key pressed next reaches the main window (Escape hides it)" within main_gone
toggle
check "the main window shows again" within main_shown
sleep 1

check "the window's menu opens below its button" menu_below_button
toggle
check "the main window hides" within main_gone
toggle
check "and shows again" within main_shown
sleep 1
check "placed again, its menu opens below its button" menu_below_button
"$tools/frelt_screenshot" "$out/desktop-weston.png" "$screen" 2>/dev/null
kill "$program" 2>/dev/null
wait "$program" 2>/dev/null

echo "== two alerts at once"
. "$(dirname "$0")/stacked-alerts.sh"
on_program_display() { on_xwayland "$@"; }
echo "not a property list" >"$XDG_CONFIG_HOME/frelt/org.frelt.Frelt.plist"
DISPLAY=$xw WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland FRELT_REPORT_READY=1 "$frelt" \
    >"$root/frelt-alerts.log" 2>&1 &
program=$!
check "[alerts] the program starts and is ready" within logged "frelt: ready" "$root/frelt-alerts.log"
check_stacked_alerts weston

kill "$program" 2>/dev/null
wait "$program" 2>/dev/null
kill "$compositor" 2>/dev/null
wait "$compositor" 2>/dev/null
echo "weston: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
