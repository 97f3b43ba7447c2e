#!/usr/bin/env bash
# The program stopped for a while and going on again, as after a suspend or
# while the machine held it: two taps of Ctrl seconds apart, one before the
# stop and one during it, reach it one right after the other once it runs
# again, and are no double tap (the global hotkey); a real double tap still
# is, also one made while the program was stopped. Then an application
# started while the clock ran a day ahead (its start recorded with that
# date): an application started since, with the clock right, comes before it
# among Recent Applications.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   clock-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"

apps=$XDG_DATA_HOME/applications
mkdir -p "$apps"
write_two_applications "$apps"
"$tools/frelt_make_configuration" 20 window debug doubletap >/dev/null || { echo "FAILED: configuration"; exit 1; }

start_with_tray

# Another client has the focus, so the taps go to the program as the
# global hotkey's.
open_other_program
check "another client takes the focus" within focus_other_program
sleep 0.4

# A tap, the program stopped at once, a second tap three seconds later: both
# presses come to it once it goes on, long after the first one's 300 ms.
xdotool key ctrl
kill -STOP $program
sleep 3
xdotool key ctrl
kill -CONT $program
# What it makes of them, once it has read them: the window would have come
# by now.
sleep 1.5
check "two taps of Ctrl 3 s apart across a stop show no window" main_window_hidden
check "the program still runs" kill -0 $program

# A double tap made while it was stopped is one.
sleep 0.4
kill -STOP $program
xdotool key ctrl ctrl
sleep 1
kill -CONT $program
check "a double tap of Ctrl made during a stop shows the main window" within main_window_shown
xdotool key ctrl ctrl
check "a second double tap hides it" within main_window_hidden

kill $program
wait $program 2>/dev/null

# Alpha Note started a day ahead by the clock of an earlier run.
reference=978307200  # 2001-01-01, which the record counts from
echo "$(($(date +%s) - reference + 24 * 3600)).000 $apps/alpha-note.desktop" >"$XDG_DATA_HOME/frelt/application-usage"
FRELT_REPORT_READY=1 "$frelt" >"$root/frelt.log" 2>&1 &
program=$!
check "the program starts again" within logged "frelt: ready" "$root/frelt.log"
check "and takes the applications in" within logged "Spotlight-Results processed" "$root/frelt.log"
sleep 0.4
runs() { [ -n "$(windows_of "$1")" ]; }
show_window() {
    xdotool key ctrl ctrl
    within main_window_focused || echo "    the main window did not take the focus"
}
show_window
xdotool type --delay 20 Gadget
sleep 0.5  # the search settles on its one entry
xdotool key Return
check "Gadget starts" within runs widget
check "its start is taken" within logged "applicationWasLaunched was called for: $apps/gadget.desktop" "$root/frelt.log"
for id in $(windows_of widget); do xdotool windowkill "$id"; done
sleep 1
# The sidebar's Recent Applications (below Applications, Files and URLs),
# then a double click on its first row.
show_window
xdotool mousemove --window "$(main_window)" 100 174 click 1
sleep 0.5
xdotool mousemove --window "$(main_window)" 400 $((52 + 32)) click --repeat 2 --delay 80 1
check "Recent Applications lists Gadget, started last, first" within runs widget
check "not the application dated ahead" eval '! logged "execute: $apps/alpha-note.desktop" "$root/frelt.log"'
for id in $(windows_of widget) $(windows_of alpha-note); do xdotool windowkill "$id"; done

check "the program still runs" kill -0 $program
kill $program
wait $program 2>/dev/null
kill $watcher 2>/dev/null
echo "clock: $passed passed, $failed failed"
[ $failed -eq 0 ]
