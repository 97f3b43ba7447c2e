#!/usr/bin/env bash
# Alerts that come up while a window of the program is shown, and alerts
# asked for again while one is up, on a private X server under openbox:
# - the hotkey that opens every entry of a tag (Ctrl+Alt+L) pressed again
#   while its refusal is up, beneath another program's window, brings that
#   alert forward with the keyboard and stacks no other; Escape answers it
#   and gives the keyboard back to the other program;
# - pressed while the launcher shows, its question comes above the launcher
#   with the keyboard, and the launcher has the keyboard again once Escape
#   answered it;
# - pressed while the launcher is torn off and another program has the
#   keyboard, the question comes above the torn-off launcher, which stays in
#   front of every window, with the keyboard; Escape answers it and gives
#   the keyboard back to the other program;
# - an entry's own hotkey pressed while an alert is up (the refusal of an
#   entry whose file is gone, or the question of a link that asks first)
#   brings that alert forward with the keyboard and opens nothing: no second
#   refusal and no question stack on it; neither do the hotkey of an entry
#   that asks nor the global hotkey;
# - an alert an earlier run kept for this launch, unanswered again at a quit
#   from a signal, is kept again for the next launch but not logged again.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   alert-stacking-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
if ! command -v python3 >/dev/null 2>&1; then
    echo "skipped: python3 is not installed (scripts/install-deps installs it); it writes the settings file"
    exit 77
fi
. "$(dirname "$0")/desktop-common.sh"
. "$(dirname "$0")/stacked-alerts.sh"

on_program_display() { "$@"; }

# The program's alerts and dialogs: its managed windows named "Frelt" but
# the launcher $launcher (the popover is named so too).
launcher=
dialogs() {
    local id
    for id in $(program_alerts); do [ "$id" = "$launcher" ] || echo "$id"; done
}
dialog_count_is() { [ "$(dialogs | wc -l)" -eq "$1" ]; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# Where the frame of window $1 stands among the screen's windows, 1 for the
# top one (the X server lists the top one first).
stacking_rank() {
    local child rank=0 wanted
    wanted=$(printf '0x%x ' "$1")
    for child in $(xwininfo -root -children | awk '/^     0x/ {print $1}'); do
        rank=$((rank + 1))
        xwininfo -id "$child" -tree 2>/dev/null | grep -q "$wanted" && { echo "$rank"; return 0; }
    done
    return 1
}
above() {
    local a b
    a=$(stacking_rank "$1") && b=$(stacking_rank "$2") && [ "$a" -lt "$b" ]
}

# Another program's window, with the keyboard, over the alert $2 (the part
# named $1 checks it); its process is $other.
cover_with_other_program() {
    open_other_program
    other=$!
    check "[$1] another program takes the keyboard" within focus_other_program
    read -r x y _ < <(geometry_of "$2")
    xdotool windowmove "$(other_program_window)" "$x" "$y"
    sleep 0.5
}

# Tag 0 of 400 entries holds 40: more than are ever opened at once.
"$tools/frelt_make_configuration" 400 window debug tags=10 launchall >/dev/null || { echo "FAILED: configuration"; exit 1; }
start_program

xdotool key ctrl+alt+l
check "[refusal] the hotkey brings up the refusal" within dialog_count_is 1
refusal=$(dialogs | head -1)
check "[refusal] it has the keyboard" within active_is "$refusal"
# Another program's window over the alert takes the keyboard.
cover_with_other_program refusal "$refusal"
check "[refusal] the other program's window covers the alert" above "$(other_program_window)" "$refusal"
xdotool key ctrl+alt+l
check "[refusal] pressed again, the hotkey is heard" within eval \
    '[ "$(grep -c "LaunchAll Hotkey executed for: Tag 0" "$root/frelt.log")" -ge 2 ]'
check "[refusal] the alert shown comes forward with the keyboard" within active_is "$refusal"
check "[refusal] it stands above the other program's window" within above "$refusal" "$(other_program_window)"
xdotool key ctrl+alt+l
check "[refusal] pressed a third time, the hotkey is heard" within eval \
    '[ "$(grep -c "LaunchAll Hotkey executed for: Tag 0" "$root/frelt.log")" -ge 3 ]'
sleep 1
check "[refusal] no second alert came up" dialog_count_is 1
check "[refusal] the alert shown still has the keyboard" within active_is "$refusal"
xdotool key Escape
check "[refusal] Escape answers it" within dialog_count_is 0
check "[refusal] the other program has the keyboard again" within other_program_focused
kill $program $other
wait $program 2>/dev/null

# Tag 0 of 200 entries holds 20: opened after a question.
"$tools/frelt_make_configuration" 200 window debug tags=10 launchall >/dev/null || { echo "FAILED: configuration"; exit 1; }
: >"$root/frelt.log"
start_program
xdotool key ctrl+alt+space
check "[window] the hotkey shows the main window" within main_window_focused
launcher=$(main_window)
sleep 0.3
xdotool key ctrl+alt+l
check "[window] the question comes up" within dialog_count_is 1
question=$(dialogs | head -1)
check "[window] it has the keyboard" within active_is "$question"
check "[window] it stands above the main window" above "$question" "$launcher"
xdotool key Escape
check "[window] Escape answers it" within dialog_count_is 0
check "[window] the main window has the keyboard again" within main_window_focused
kill $program
wait $program 2>/dev/null

# The popover, torn off by its search strip, stays in front of every window
# while another program has the keyboard.
"$tools/frelt_make_configuration" 200 popover debug tags=10 launchall >/dev/null || {
    echo "FAILED: configuration"
    exit 1
}
: >"$root/frelt.log"
start_with_tray
xdotool mousemove 400 20
xdotool key ctrl+alt+space
check "[torn off] the hotkey shows the popover" within program_focused
launcher=$(xdotool getactivewindow)
sleep 0.3
xdotool mousemove --window "$launcher" 100 $((9 + 30))
sleep 0.2
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove_relative -- 15 20
    sleep 0.1
done
sleep 0.3
xdotool mouseup 1
check "[torn off] the popover detaches" within logged "popoverDidDetach" "$root/frelt.log"
open_other_program
other=$!
check "[torn off] another program takes the keyboard" within focus_other_program
sleep 0.5
xdotool key ctrl+alt+l
check "[torn off] the question comes up" within dialog_count_is 1
question=$(dialogs | head -1)
check "[torn off] it has the keyboard" within active_is "$question"
check "[torn off] it stands above the torn-off popover" within above "$question" "$launcher"
"$tools/frelt_screenshot" "$out/desktop-alert-over-torn-off-popover.png" 0 0 0 1280 1024 2>/dev/null
xdotool key Escape
check "[torn off] Escape answers it" within dialog_count_is 0
check "[torn off] the other program has the keyboard again" within other_program_focused
check "[torn off] the popover still shows" eval 'xdotool search --onlyvisible --classname "^frelt$" | grep -qx "$launcher"'
kill $program $watcher $other
wait $program $other 2>/dev/null

# Entries' own hotkeys: Ctrl+Alt+M opens a file that is gone (its opening
# says so in an alert), Ctrl+Alt+Q a link that asks for its text first. The
# question is a window of ours without the alerts' title: every managed
# window of the program counts.
"$tools/frelt_make_configuration" 40 window debug question entryhotkeys >/dev/null || {
    echo "FAILED: configuration"
    exit 1
}
: >"$root/frelt.log"
launcher=
program_windows() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: no' && echo "$id"
    done
}
window_count_is() { [ "$(program_windows | wc -l)" -eq "$1" ]; }
heard() { [ "$(grep -c "Entry Hotkey executed for: .*$1" "$root/frelt.log")" -ge "$2" ]; }
start_program
xdotool key ctrl+alt+m
check "[entry] the hotkey of an entry whose file is gone brings up its refusal" within dialog_count_is 1
refusal=$(dialogs | head -1)
check "[entry] it has the keyboard" within active_is "$refusal"
cover_with_other_program entry "$refusal"
xdotool key ctrl+alt+m
check "[entry] pressed again, the hotkey is heard" within heard "Missing Memo" 2
check "[entry] the refusal shown comes forward with the keyboard" within active_is "$refusal"
check "[entry] it stands above the other program's window" within above "$refusal" "$(other_program_window)"
xdotool key ctrl+alt+q
check "[entry] the hotkey of an entry that asks is heard" within heard "x-frelt-question" 1
xdotool key ctrl+alt+space
sleep 1
check "[entry] no second refusal, no question and no main window came up" window_count_is 1
check "[entry] the refusal still has the keyboard" within active_is "$refusal"
xdotool key Escape
check "[entry] Escape answers it" within window_count_is 0
check "[entry] the other program has the keyboard again" within other_program_focused
xdotool key ctrl+alt+q
check "[entry] the hotkey of the entry that asks brings up its question" within window_count_is 1
question=$(program_windows | head -1)
check "[entry] the question has the keyboard" within active_is "$question"
xdotool key ctrl+alt+q
check "[entry] pressed again, it is heard" within heard "x-frelt-question" 3
xdotool key ctrl+alt+m
check "[entry] the hotkey of the entry whose file is gone is heard" within heard "Missing Memo" 3
sleep 1
check "[entry] no second question and no refusal came up" window_count_is 1
check "[entry] the question still has the keyboard" within active_is "$question"
xdotool key Escape
check "[entry] Escape answers the question" within window_count_is 0
check "[entry] each entry was opened once, with no alert up" eval \
    '[ "$(grep -c "Open URL: x-frelt-question" "$root/frelt.log")" -eq 1 ] &&
     [ "$(grep -c "open failed: .*Missing" "$root/frelt.log")" -eq 1 ]'
kill $program $other
wait $program 2>/dev/null

# An alert kept by an earlier run (which logged it then), unanswered again
# when a signal ends the run: kept for the next launch without a new line in
# the log.
launcher=
settings=$XDG_CONFIG_HOME/frelt/org.frelt.Frelt.plist
python3 - "$settings" <<'EOF'
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    values = plistlib.load(f)
values['alertsKeptForNextLaunch'] = [{'messageText': 'Kept from an earlier run', 'informativeText': 'Say it once.'}]
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(values, f, fmt=plistlib.FMT_BINARY)
EOF
for run in 1 2; do
    : >"$root/frelt.log"
    start_program
    check "[kept $run] the kept alert shows at the launch" within dialog_count_is 1
    kill -TERM $program
    wait $program 2>/dev/null
    check "[kept $run] it is kept for the next launch" [ "$(kept_alerts)" = "Kept from an earlier run" ]
    check "[kept $run] the quit logs it no second time" eval '! grep -q "Alert kept for the next launch" "$root/frelt.log"'
done

echo "alert stacking: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
