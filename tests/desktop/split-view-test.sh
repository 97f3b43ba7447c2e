#!/usr/bin/env bash
# The divider between the main window's sidebar and its entries as a person
# uses it, on a private X server with a real window manager: dragged wider,
# it stays where it was left at the next start; the window then set narrower
# at once than the sidebar is wide keeps its entries beside the sidebar; and
# a divider place in the settings file that is no number is put aside: the
# divider still moves and is kept as a number again.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   split-view-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"
need_python3 "reads and writes"

settings=$XDG_CONFIG_HOME/frelt/org.frelt.Frelt.plist
# The divider's place kept in the settings file ("none" without one).
kept_divider() {
    python3 - "$settings" <<'PY'
import plistlib, sys
places = plistlib.load(open(sys.argv[1], "rb")).get("NSSplitView Subview Frames mainSplitview")
print(int(places[0]) if places and places[0] == places[0] else "none")
PY
}
divider_kept_at() { [ "$(kept_divider)" = "$1" ]; }
divider_kept_within() { local at; at=$(kept_divider); [ "$at" != none ] && [ "$at" -ge "$1" ] && [ "$at" -le "$2" ]; }
# Writes the divider's place into the settings file, a Python value.
keep_divider() {
    python3 - "$settings" "$1" <<'PY'
import plistlib, sys
path = sys.argv[1]
values = plistlib.load(open(path, "rb"))
values["NSSplitView Subview Frames mainSplitview"] = [eval(sys.argv[2])]
plistlib.dump(values, open(path, "wb"), fmt=plistlib.FMT_BINARY)
PY
}
# Drags, in window $1, from x $2 to x $3 at y $4, in steps as a hand does.
drag_in_window() {
    local id=$1
    xdotool mousemove --window "$id" "$2" "$4" mousedown 1
    local x
    for x in $(seq "$2" $(( ($3 - $2) / 6 )) "$3") "$3"; do
        xdotool mousemove --window "$id" "$x" "$4"
        sleep 0.05
    done
    xdotool mouseup 1
}
# The middle of the sidebar's row with HEADERS and ENTRIES above it: rows of
# 28 points, headers of 25, below the 52-point search strip. The rows:
# Categories, Applications, Files, URLs, Recent Applications, Active
# Applications, Favorites, Tags, Home/, Garden, Recipes, Travel, ...
row_y() { echo $((52 + $1 * 25 + $2 * 28 + 14)); }
show_window() {
    xdotool key ctrl+alt+space
    check "[$1] the hotkey shows the main window" within main_window_focused
    sleep 0.3
}
stop_program() {
    kill "$program"
    wait "$program" 2>/dev/null
}

"$tools/frelt_make_configuration" 40 window debug sidebar >/dev/null || { echo "FAILED: configuration"; exit 1; }

# Dragged from where it comes (200 points) to 330: a click 300 points in
# lands in the sidebar, on Travel.
start_program
show_window "first run"
drag_in_window "$(main_window)" 200 330 300
check "the divider is kept where it was left" within divider_kept_at 330
xdotool mousemove --window "$(main_window)" 300 "$(row_y 2 9)" click 1
check "a click 300 points in chooses a tag of the wider sidebar" \
    within logged ".tag with searchString: Travel" "$root/frelt.log"
"$tools/frelt_screenshot" "$out/split-view-wide.png" "$(main_window)"
stop_program

# The next start: the sidebar as wide as it was left.
start_program
show_window "second run"
xdotool mousemove --window "$(main_window)" 300 "$(row_y 2 7)" click 1
check "at the next start the sidebar is as wide as it was left" \
    within logged ".tag with searchString: Home|Garden" "$root/frelt.log"

# A wide window with the sidebar dragged wide, then set 560 points wide at
# once: the entry side keeps its 350 points and the sidebar the rest.
xdotool windowsize "$(main_window)" 1200 500
sleep 0.5
drag_in_window "$(main_window)" 330 800 300
check "the divider goes wide in a wide window" within divider_kept_at 800
xdotool windowsize "$(main_window)" 560 450
check "a window set narrow at once keeps the entry side beside the sidebar" within divider_kept_at 210
sleep 0.3
"$tools/frelt_screenshot" "$out/split-view-narrowed.png" "$(main_window)"
stop_program

# A place that is no number, as a damaged settings file may hold: the
# divider still moves and is kept as a number again.
keep_divider 'float("nan")'
start_program
show_window "damaged setting"
drag_in_window "$(main_window)" 200 300 300
check "the divider moves and is kept again" within divider_kept_within 290 310
check "the program still runs" kill -0 "$program"
stop_program

echo "split view: $passed passed, $failed failed"
[ $failed -eq 0 ]
