#!/usr/bin/env bash
# Windows on small, scaled and several screens, with the whole program on a
# private X server:
#   - at a scale of 1.5 the 1280 by 1024 screen is 853 by 683 points: the
#     configuration window, opened from the tray's menu, opens wholly on it
#     (it kept its 1200 by 640 points, the inspector right of the edge);
#   - a monitor of 1024 by 600 at 1.5 (683 by 400 points): the configuration
#     window fits on it, its inspector scrolled by the wheel and by Tab;
#   - a monitor of 500 by 400, narrower than the main window's least width:
#     the window comes up wholly on it, its menu button at the top right
#     opens its menu (it stood past the right edge); on the whole screen
#     again it has its least width back;
#   - the screen split into two monitors side by side, the pointer on the
#     right one: the main window and the configuration window open wholly
#     on it, not across the seam;
#   - the main window maximised with a double click on its title bar comes
#     up at its own size at its next showing, on the other monitor;
#   - the right monitor taken away while the configuration window stands
#     on it: the window comes onto the left one;
#   - two monitors, one above the other, of scale 1 and 2: the main window
#     moved from the one to the other keeps its size in points and stays
#     where it was put (it halved, then jumped away, past the screen's edge).
# Pictures of the windows go to OUT_DIR.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   screens-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
if ! command -v xrandr >/dev/null 2>&1; then
    echo "skipped: xrandr is not installed (scripts/install-deps installs it)"
    exit 77
fi
. "$(dirname "$0")/desktop-common.sh"

picture() { "$tools/frelt_screenshot" "$1" ${2:+"$2"}; }

config_window() { xdotool search --onlyvisible --name '^Configuration' 2>/dev/null | head -1; }
config_shown() { [ -n "$(config_window)" ]; }
config_hidden() { ! config_shown; }
# Where window $1's content lies on the screen: X Y WIDTH HEIGHT (xdotool
# counts the frame's offset in twice for a window the window manager framed).
# Nothing for no window: xwininfo without an id waits for a click on one.
geometry() {
    [ -n "$1" ] || return 1
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {if (w == "") exit 1; print x, y, w, h}'
}
# Whether window $1, with the title bar and borders the window manager
# draws around it, lies wholly in the rectangle X0 Y0 X1 Y1 ($2 to $5).
wholly_within() {
    local X Y WIDTH HEIGHT extents left right top bottom
    read -r X Y WIDTH HEIGHT < <(geometry "$1") || return 1
    [ -n "$HEIGHT" ] || return 1
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
    IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
    local x0=$((X - left)) y0=$((Y - top)) x1=$((X + WIDTH + right)) y1=$((Y + HEIGHT + bottom))
    [ "$x0" -ge "$2" ] && [ "$y0" -ge "$3" ] && [ "$x1" -le "$4" ] && [ "$y1" -le "$5" ]
}
# check_within NAME ID X0 Y0 X1 Y1: checks, within the time allowed, that
# window ID lies wholly in the rectangle; says where it lies when not.
check_within() {
    local name=$1
    shift
    if within wholly_within "$@"; then
        check "$name" true
    else
        check "$name" false
        echo "    the window lies at $(geometry "$1")"
    fi
}
open_config_window() {
    # Opened just after the main window was hidden, the tray's menu can be
    # closed again by the toolkit, which hears of the lost focus some 0.4 s
    # after the window went; this test is about where windows go, so its
    # menu waits that moment out.
    sleep 0.6
    open_tray_menu
    # About, Preferences..., Modify Data...
    xdotool key Down Down Down Return
    check "the menu's Modify Data item opens the configuration window" within config_shown
    sleep 1  # placed, and moved by the window manager where it must
}
quit_program() {
    kill "$program" 2>/dev/null
    wait "$program" 2>/dev/null
    kill "$watcher" 2>/dev/null
    wait "$watcher" 2>/dev/null
}

"$tools/frelt_make_configuration" 60 window debug >/dev/null || { echo "FAILED: configuration"; exit 1; }

echo "== a screen of 1280 by 1024 at a scale of 1.5"
# One monitor, whatever a run before left.
for monitor in frelt-left frelt-right; do xrandr --delmonitor $monitor >/dev/null 2>&1; done
xdotool mousemove 640 500
QT_SCALE_FACTOR=1.5 start_with_tray
open_config_window
picture "$out/screens-config-scaled.png"
check_within "the configuration window lies wholly on the screen" "$(config_window)" 0 0 1280 1024
quit_program

echo "== a monitor of 1024 by 600 at a scale of 1.5: 683 by 400 points"
# The configuration window kept a least height taller than the screen: it
# stood past the bottom edge, the inspector's lower controls out of reach.
# Now it fits, and the inspector scrolls inside it, by the wheel and to
# the control Tab gives the keyboard to.
xrandr --setmonitor frelt-small 1024/271x600/159+0+0 screen >/dev/null
check "the screen is one monitor of 1024 by 600" within eval \
    '[ "$(xrandr --listmonitors | head -1)" = "Monitors: 1" ] && xrandr --listmonitors | grep -q " 1024/"'
xdotool mousemove 500 300
QT_SCALE_FACTOR=1.5 start_with_tray
open_config_window
config=$(config_window)
check_within "the configuration window lies wholly on the small monitor" "$config" 0 0 1024 600
picture "$out/screens-config-small.png"
read -r X Y WIDTH HEIGHT < <(geometry "$config")
# The inspector: the window's right 260 points (390 pixels), below the
# toolbar's two rows (80 points); its top strip shows its title.
inspector_area="$((WIDTH - 390)) 120 390 $((HEIGHT - 120))"
inspector_picture() { "$tools/frelt_screenshot" "$1" "$config" $inspector_area; }
title_picture() { "$tools/frelt_screenshot" "$1" "$config" $((WIDTH - 390)) 120 390 30; }
# The pointer over the inspector for every picture of it, so that what lies
# under it looks the same when the same part is shown.
xdotool mousemove $((X + WIDTH - 195)) $((Y + (HEIGHT + 120) / 2))
sleep 0.3
inspector_picture "$root/inspector-top.png"
title_picture "$root/inspector-title.png"
wheel() {  # wheel BUTTON TIMES: 5 down, 4 up
    local i
    for ((i = 0; i < $2; i++)); do
        xdotool click "$1"
        sleep 0.05
    done
    sleep 0.3
}
wheel 5 10
inspector_picture "$root/inspector-wheeled.png"
check "the wheel down scrolls the inspector" eval '! cmp -s "$root/inspector-top.png" "$root/inspector-wheeled.png"'
picture "$out/screens-config-small-wheeled.png"
wheel 4 10
inspector_picture "$root/inspector-back.png"
check "the wheel up shows its top again" cmp -s "$root/inspector-top.png" "$root/inspector-back.png"
# Tab round the window, from the toolbar through the list to the
# inspector: its lower controls come into sight as they take the keyboard,
# and its title goes out of sight above them.
scrolled_by_tab() {
    local i
    for ((i = 0; i < 80; i++)); do
        xdotool key Tab
        sleep 0.1
        title_picture "$root/inspector-title-now.png"
        if ! cmp -s "$root/inspector-title.png" "$root/inspector-title-now.png"; then return 0; fi
    done
    return 1
}
check "Tab to the inspector's lower controls scrolls them into sight" scrolled_by_tab
sleep 0.3
picture "$out/screens-config-small-tab.png"
check_within "the window still lies wholly on the monitor" "$config" 0 0 1024 600
quit_program
xrandr --delmonitor frelt-small >/dev/null 2>&1

echo "== a monitor of 500 by 400, narrower than the main window may be"
# Kept at its least width (the sidebar and the list at their narrowest),
# the window stood past the monitor's right edge, its menu button beyond it.
xrandr --setmonitor frelt-narrow 500/132x400/106+0+0 screen >/dev/null
check "the screen is one monitor of 500 by 400" within eval \
    '[ "$(xrandr --listmonitors | head -1)" = "Monitors: 1" ] && xrandr --listmonitors | grep -q " 500/"'
xdotool mousemove 250 200
start_with_tray
kill -USR1 $watcher
check "a click on the tray icon shows the main window" within main_window_shown
sleep 1
picture "$out/screens-main-narrow.png"
check_within "the main window lies wholly on the narrow monitor" "$(main_window)" 0 0 500 400
read -r X Y WIDTH HEIGHT < <(geometry "$(main_window)")
# The menu button: right of the search field, at the content's top right.
xdotool mousemove $((X + WIDTH - 30)) $((Y + 25)) click 1
check "a click on its menu button opens the menu" within menu_mapped
xdotool key Escape
within eval '! menu_mapped'
xdotool key Escape
check "Escape hides the main window" within main_window_hidden
xrandr --delmonitor frelt-narrow >/dev/null 2>&1
check "the monitor is taken away" within eval '! xrandr --listmonitors | grep -q frelt-narrow'
sleep 0.5
kill -USR1 $watcher
check "on the whole screen it shows again" within main_window_shown
sleep 1
# Dragged narrower than its least width, it keeps that width: the narrow
# monitor's width no longer holds.
read -r X Y WIDTH HEIGHT < <(geometry "$(main_window)")
xdotool windowsize "$(main_window)" 300 "$HEIGHT"
sleep 1
at_least_width() { [ "$(geometry "$(main_window)" | cut -d' ' -f3)" -ge 550 ]; }
check "it cannot be made narrower than its least width again" at_least_width
at_least_width || echo "    it lies at $(geometry "$(main_window)")"
quit_program

echo "== two monitors side by side"
xrandr --setmonitor frelt-left 640/169x1024/270+0+0 screen >/dev/null &&
    xrandr --setmonitor frelt-right 640/169x1024/270+640+0 none >/dev/null
check "the screen is split into two monitors" within eval '[ "$(xrandr --listmonitors | head -1)" = "Monitors: 2" ]'
xdotool mousemove 960 500
start_with_tray
kill -USR1 $watcher
check "a click on the tray icon shows the main window" within main_window_shown
sleep 1
picture "$out/screens-main-right.png"
check_within "the main window lies wholly on the pointer's monitor" "$(main_window)" 640 0 1280 1024
xdotool key Escape
check "Escape hides the main window" within main_window_hidden

echo "== the main window maximised, then shown on the other monitor"
# A double click on its title bar maximises it; at its next showing it
# came up maximised again, whatever size the showing gave it.
maximised() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MAXIMIZED; }
not_maximised() { [ -n "$1" ] && ! maximised "$1"; }
kill -USR1 $watcher
check "a click on the tray icon shows the main window" within main_window_shown
sleep 1
read -r X Y WIDTH HEIGHT < <(geometry "$(main_window)")
xdotool mousemove $((X + WIDTH / 2)) $((Y - 8)) click --repeat 2 --delay 80 1
check "a double click on its title bar maximises it" within maximised "$(main_window)"
xdotool key Escape
check "Escape hides the main window" within main_window_hidden
xdotool mousemove 320 500
kill -USR1 $watcher
check "a click on the tray icon shows the main window" within main_window_shown
check "no longer maximised" within not_maximised "$(main_window)"
# Seven tenths of the monitor's 1024 pixels high.
its_own_height() { [ "$(geometry "$(main_window)" | cut -d' ' -f4)" = 717 ]; }
check "at its own height" within its_own_height
check_within "wholly on the pointer's monitor" "$(main_window)" 0 0 640 1024
xdotool key Escape
check "Escape hides the main window" within main_window_hidden
xdotool mousemove 960 500
open_config_window
picture "$out/screens-config-right.png"
check_within "the configuration window lies wholly on the pointer's monitor" "$(config_window)" 640 0 1280 1024

echo "== the right monitor taken away"
xrandr --delmonitor frelt-right >/dev/null
check_within "the configuration window comes onto the monitor that is left" "$(config_window)" 0 0 640 1024
picture "$out/screens-config-left.png"
quit_program
xrandr --delmonitor frelt-left >/dev/null 2>&1

echo "== two monitors of scale 1 and 2, the main window moved between them"
xrandr --setmonitor frelt-top 1280/338x512/135+0+0 screen >/dev/null &&
    xrandr --setmonitor frelt-bottom 1280/338x512/135+0+512 none >/dev/null
check "the screen is split into two monitors" within eval '[ "$(xrandr --listmonitors | head -1)" = "Monitors: 2" ]'
xdotool mousemove 640 200
QT_SCREEN_SCALE_FACTORS="frelt-top=1;frelt-bottom=2" start_with_tray
kill -USR1 $watcher
check "a click on the tray icon shows the main window" within main_window_shown
sleep 1
read -r X Y WIDTH HEIGHT < <(geometry "$(main_window)")
check_within "the main window lies wholly on the monitor of scale 1" "$(main_window)" 0 0 1280 512
# As a person drags it down onto the other monitor (a drag of the title bar
# here would hide it: the window manager's grab takes the focus).
xdotool windowmove "$(main_window)" "$X" 700
at_double_size() {
    local x y width height
    read -r x y width height < <(geometry "$(main_window)") || return 1
    [ $((width - 2 * WIDTH)) -ge -2 ] && [ $((width - 2 * WIDTH)) -le 2 ] &&
        [ $((height - 2 * HEIGHT)) -ge -2 ] && [ $((height - 2 * HEIGHT)) -le 2 ]
}
where_put() {
    local x y width height
    read -r x y width height < <(geometry "$(main_window)") || return 1
    [ $((x - X)) -ge -4 ] && [ $((x - X)) -le 4 ] && [ $((y - 700)) -ge -4 ] && [ $((y - 700)) -le 4 ]
}
check "on the monitor of scale 2 it keeps its size in points" within at_double_size
sleep 0.5
check "it stays where it was put" where_put
if ! where_put || ! at_double_size; then
    echo "    it was ${WIDTH}x$HEIGHT at $X, $Y and lies at $(geometry "$(main_window)")"
fi
picture "$out/screens-main-scale-2.png" "$(main_window)"
xdotool windowmove "$(main_window)" "$X" 20
back_at_its_size() { [ "$(geometry "$(main_window)" | cut -d' ' -f3-)" = "$WIDTH $HEIGHT" ]; }
check "moved back, it has its pixels of before" within back_at_its_size
quit_program
for monitor in frelt-top frelt-bottom; do xrandr --delmonitor $monitor >/dev/null 2>&1; done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
