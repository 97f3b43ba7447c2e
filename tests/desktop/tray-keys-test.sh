#!/usr/bin/env bash
# Keys typed at once after a click on the tray icon, on a private X server
# with openbox and a tray host: the launcher comes up as a popover, and the
# letters typed right after the click, before the window manager has given
# it the focus, are its search, in order, so Return opens what they find;
# the hotkey pressed again meanwhile hides it, as the hotkey does.
# Two applications tell a whole search from one that lost its first letters:
# "Quokka Recorder" is found by "quokka" alone, "Auokka Decoy" (listed
# first) by every search that lost a letter at its start.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   tray-keys-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
if ! command -v dbus-send >/dev/null 2>&1; then
    echo "skipped: dbus-send is not installed (it clicks the tray icon as a tray host does)"
    exit 77
fi
. "$(dirname "$0")/desktop-common.sh"

make_recorder
recorded_application quokka "Quokka Recorder" quokka
recorded_application decoy "Auokka Decoy" decoy

"$tools/frelt_make_configuration" 20 popover >/dev/null || { echo "FAILED: configuration"; exit 1; }
start_with_tray

# The first showing after the start takes longer than any later one: shown
# once before, the rounds time what a person meets on every later click.
# The popover is focused as any of the program's windows (program_focused).
none_shown() { [ "$(shown_program_windows)" -eq 0 ]; }
xdotool key ctrl+alt+space
check "the hotkey shows the launcher" within program_focused
xdotool key Escape
check "Escape hides it" within none_shown

# The hotkey pressed twice in quick succession shows the launcher and hides
# it again: the second press comes while the launcher is still on its way
# to the focus (the window manager held still, as a busy one is), when the
# program holds the keyboard for it, and is the hotkey all the same rather
# than keys typed into the launcher. The hotkey works as before afterwards.
for round in 1 2; do
    kill -STOP $window_manager
    xdotool key ctrl+alt+space
    sleep 0.3
    xdotool key ctrl+alt+space
    kill -CONT $window_manager
    sleep 1
    check "[$round] a second press of the hotkey at once hides the launcher" none_shown
    xdotool key ctrl+alt+space
    check "[$round] the next press shows it" within program_focused
    xdotool key ctrl+alt+space
    check "[$round] and the one after hides it" within none_shown
done

# The same on a loaded machine, where the program reads its input late: the
# window manager gives the launcher the focus and the hotkey is pressed
# again, both before the program has read either. It reads the focus first,
# and lets the keyboard go; the press that came while it held the keyboard
# is still the hotkey, not keys lost on the way.
keyboard_held() { "$tools/frelt_grab_input" held; }
for round in 1 2; do
    kill -STOP $window_manager
    xdotool key ctrl+alt+space
    within keyboard_held
    kill -STOP $program
    kill -CONT $window_manager
    within program_focused
    xdotool key ctrl+alt+space
    kill -CONT $program
    check "[late $round] a second press read after the launcher had the focus hides it" within none_shown
    xdotool key ctrl+alt+space
    check "[late $round] the next press shows it" within program_focused
    xdotool key ctrl+alt+space
    check "[late $round] and the one after hides it" within none_shown
done

# A click on the tray icon as the tray host passes it on, answered once the
# program has taken it. The window manager is held still meanwhile, as a
# busy one is: the launcher is on its way but not yet given the focus while
# the letters are typed, and gets it only afterwards (well within the
# second the program waits for it).
read -r _ item_service item_path < <(grep -m1 '^registered ' "$root/watcher.log")
click_tray_icon() {
    dbus-send --session --print-reply --dest="$item_service" "$item_path" \
        org.kde.StatusNotifierItem.Activate int32:10 int32:10 >/dev/null
}

opened_count() { [ -f "$ran" ] && wc -l <"$ran" || echo 0; }
for round in 1 2 3 4 5; do
    before=$(opened_count)
    # The click and the typing at once, as a quick hand does them.
    kill -STOP $window_manager
    click_tray_icon
    xdotool type --delay 15 quokka
    kill -CONT $window_manager
    xdotool key Return
    check "[$round] Return opens an entry" within eval '[ "$(opened_count)" -gt "$before" ]'
    check "[$round] the one all the letters typed after the click find" test "$(tail -n 1 "$ran" 2>/dev/null)" = quokka
    check "[$round] and the launcher goes" within none_shown
done

kill $program
wait $program 2>/dev/null
echo "tray keys: $passed passed, $failed failed"
[ $failed -eq 0 ]
