#!/usr/bin/env bash
# Quits that come from a signal (logout, shutdown) at awkward moments, and a
# second start that cannot hand over, with the whole program on a private X
# server:
#   - while loading waits in an alert (an unreadable key combination): the
#     process ends, every stored value stays as it was, no backup is made,
#     and the alert is kept for the next launch;
#   - while the alert for an unreadable bookmark file shows: the process
#     ends with 0, the file kept aside as it was;
#   - while the export's save panel asks whether to replace a file: the
#     process ends once the quit has saved;
#   - while a comment is typed into an entry's popup: the quit stores it;
#   - while the settings window shows a box just ticked: the quit stores it;
#   - right after a click on the start-at-login box, with the autostart
#     folders on a disk that answers only a moment later: the quit waits for
#     the entry to be written; on one that never answers it waits a few
#     seconds and ends all the same, with 0;
#   - after another program put back an older copy of the settings file: the
#     quit keeps that copy beside its own save and tells so at the next launch;
#   - a quit through the tray's menu where the backup folder cannot be made
#     says so in an alert;
#   - a quit through the tray's menu whose save of the settings fails (the
#     disk full since the last save) says so in an alert;
#   - a start made while the running instance quits takes its place;
#   - without a session bus a second start says so in one line, ends with 1
#     and changes nothing on disk;
#   - the X server goes away under it (a session that ends by stopping the
#     server) while a hotkey just recorded and a box just ticked in the
#     settings window are not saved yet: the process ends and the settings
#     file holds both; and while a comment is typed: it holds the comment;
#     and while loading waits in an alert: the alert is kept for the next
#     launch.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   quit-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"
need_python3 reads

settings=$XDG_CONFIG_HOME/frelt/org.frelt.Frelt.plist
documents=$XDG_DATA_HOME/frelt/Documents
# Makes the next case's own home, $root/$1, and in it a configuration by
# frelt_make_configuration with the other arguments; $settings and
# $documents name its files.
new_home() {
    local name=$1
    shift
    export HOME=$root/$name XDG_CONFIG_HOME=$root/$name/.config XDG_DATA_HOME=$root/$name/.local/share
    settings=$XDG_CONFIG_HOME/frelt/org.frelt.Frelt.plist
    documents=$XDG_DATA_HOME/frelt/Documents
    "$tools/frelt_make_configuration" "$@" >/dev/null || { echo "FAILED: configuration"; exit 1; }
}
# The stored values, key by key, but for the alerts kept for the next launch.
stored_values() {
    python3 - "$settings" <<'EOF'
import hashlib, plistlib, sys
with open(sys.argv[1], 'rb') as f:
    values = plistlib.load(f)
values.pop('alertsKeptForNextLaunch', None)
for key in sorted(values):
    print(key, hashlib.sha1(repr(values[key]).encode()).hexdigest())
EOF
}
# The stored value of the key $1, as Python writes it; None when absent.
stored_value() {
    python3 - "$settings" "$1" <<'EOF'
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    values = plistlib.load(f)
print(values.get(sys.argv[2]))
EOF
}
# Stores data that is no archive under the key $1.
damage_key() {
    python3 - "$settings" "$1" <<'EOF'
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    values = plistlib.load(f)
values[sys.argv[2]] = b'not an archive'
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(values, f, fmt=plistlib.FMT_BINARY)
EOF
}
# Some window of the program shows (the main window stays hidden at the
# start with this configuration): the alert.
program_window_shown() { [ -n "$(xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null)" ]; }
ended() { ! kill -0 "$1" 2>/dev/null; }
# Waits for the process $1 and checks it ended with 0.
ended_with_0() {
    local code
    wait "$1" 2>/dev/null
    code=$?
    [ $code -eq 0 ] || echo "    ended with $code"
    [ $code -eq 0 ]
}
backups() { ls "$documents/Backup" 2>/dev/null | wc -l; }
popup_window() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null); do
        has_role "$id" Frelt || { echo "$id"; return 0; }
    done
    return 1
}
# Shows the main window by the hotkey and types $2 into the comment field of
# its first entry's popup; $1 names the case in the checks.
type_comment() {
    xdotool key ctrl+alt+space
    check "[$1] the hotkey shows the main window" within main_window_shown
    # A right click on the first entry opens its popup, the program's one
    # window without a role; its comment field lies 380 points in, 42 down.
    # Again if the first click came too soon: on a server started a moment
    # ago, and a busy machine, the window manager may still be placing the
    # window, and the click lands beside it.
    right_click_opens_popup() {
        local attempt
        for attempt in 1 2 3 4 5; do
            xdotool mousemove --window "$(main_window)" 350 64 click 3
            within_seconds=2 within popup_window && return 0
        done
        return 1
    }
    check "[$1] a right click opens the entry's popup" right_click_opens_popup
    sleep 0.5
    xdotool mousemove --window "$(popup_window)" 380 42 click 1
    sleep 0.3
    xdotool type --delay 20 "$2"
}
# Starts the program, sends it SIGTERM once an alert shows, and checks that
# it ends, with 0; its log is frelt-$1.log.
signal_while_alert_shows() {
    "$frelt" >"$root/frelt-$1.log" 2>&1 &
    program=$!
    check "[$1] an alert shows" within program_window_shown
    kill -TERM $program
    check "[$1] the process ends" within ended $program
    check "[$1] with 0" ended_with_0 $program
}

echo "== a signal while loading waits in an alert"
"$tools/frelt_make_configuration" 20 window debug >/dev/null || { echo "FAILED: configuration"; exit 1; }
damage_key globalKeyComboCategoriesShowFiles
before=$(stored_values)
signal_while_alert_shows loading
check "[loading] every stored value is as it was" test "$(stored_values)" = "$before"
check "[loading] no backup was made" test "$(backups)" -eq 0
check "[loading] the alert is kept for the next launch" \
    test "$(kept_alerts)" = "Error loading KeyCombo from the settings file"

echo "== a signal while the bookmark file's alert shows"
mkdir -p "$documents"
printf 'not a bookmark archive' >"$documents/Bookmarks.dict"
signal_while_alert_shows bookmarks
check "[bookmarks] the file was kept aside as it was" \
    test "$(cat "$documents/Bookmarks.dict.unreadable" 2>/dev/null)" = "not a bookmark archive"

echo "== a signal while the save panel asks whether to replace a file"
new_home export 20 window debug
existing=$HOME/existing.frelt_ExportData
echo "an earlier export" >"$existing"
"$tools/frelt_sni_watcher" >"$root/watcher.log" 2>&1 &
watcher=$!
check "the tray host is up" within logged "watcher ready" "$root/watcher.log"
FRELT_REPORT_READY=1 "$frelt" >"$root/frelt-export.log" 2>&1 &
program=$!
check "[export] the program starts and is ready" within logged "frelt: ready" "$root/frelt-export.log"
check "[export] the tray item registered" within logged "registered" "$root/watcher.log"
# The tray's menu: Info, Settings, Data, Tags, Rebuild, Versioned Backups, Export.
kill -USR2 $watcher
check "[export] the tray's menu opens" within logged "statusBarButtonAction -> right click" "$root/frelt-export.log"
sleep 0.5  # the menu maps and takes the keyboard
xdotool key Down Down Down Down Down Down Down Return
check "[export] the save panel shows" within program_window_shown
sleep 1  # the panel takes the keyboard, its name field the focus
xdotool key ctrl+a
xdotool type --delay 20 "$existing"
xdotool key Return
two_windows() { [ "$(shown_program_windows)" -ge 2 ]; }
check "[export] the question whether to replace it shows" within two_windows
kill -TERM $program
check "[export] the process ends" within ended $program
check "[export] with 0" ended_with_0 $program
check "[export] the earlier export is untouched" test "$(cat "$existing")" = "an earlier export"
check "[export] the quit saved and made its backup" test "$(backups)" -eq 1
kill $watcher 2>/dev/null

echo "== a signal while a comment is typed"
new_home typing 20 window debug
FRELT_REPORT_READY=1 "$frelt" >"$root/frelt-typing.log" 2>&1 &
program=$!
check "[typing] the program starts and is ready" within logged "frelt: ready" "$root/frelt-typing.log"
type_comment typing "typed when the session ended"
sleep 0.3
kill -TERM $program
check "[typing] the process ends" within ended $program
check "[typing] with 0" ended_with_0 $program
check "[typing] the comment being typed is stored" grep -q "typed when the session ended" "$settings"

echo "== a signal after another program put back an older copy of the settings file"
# A copy of other settings, with other entries, as a backup put back by hand.
new_home older 10 window debug
older=$root/older-copy.plist
cp "$settings" "$older"
new_home restored 20 window debug
start_with_tray
open_tray_menu
xdotool key Down Down Return
check "[restored] the settings window shows" within settings_shown
sleep 0.5
click_in_settings 572 73  # "Animate the popup"
sleep 0.3
cp "$older" "$settings"
kill -TERM $program
check "[restored] the process ends" within ended $program
check "[restored] with 0" ended_with_0 $program
check "[restored] the box just ticked is stored" test "$(stored_value mainPopoverAnimated)" = True
check "[restored] and its own entries with it" grep -q "Entry 19" "$settings"
kept_copy() { cmp -s "$older" "$settings".changed-elsewhere-*; }
check "[restored] the copy put back is kept beside the settings" kept_copy
check "[restored] the alert telling so is kept for the next launch" \
    test "$(kept_alerts)" = "The settings file was changed by another program"
kill $watcher 2>/dev/null

echo "== a signal while the settings window shows a box just ticked"
new_home ticked 20 window debug
check "[ticked] the popup is not animated at first" test "$(stored_value mainPopoverAnimated)" = False
start_with_tray
open_tray_menu
xdotool key Down Down Return
check "[ticked] the settings window shows" within settings_shown
sleep 0.5
# The General pane's "Animate the popup", beside the main window's style.
click_in_settings 572 73
sleep 0.3
kill -TERM $program
check "[ticked] the process ends" within ended $program
check "[ticked] with 0" ended_with_0 $program
check "[ticked] the box just ticked is stored" test "$(stored_value mainPopoverAnimated)" = True
kill $watcher 2>/dev/null

echo "== a signal right after a click on the start-at-login box"
# The system's autostart folder on a disk that does not answer: reading the
# program's entry there waits until the test writes one (a named pipe), so
# every request for the entry, the box's write last, waits behind the first.
slow_autostart_home() {
    new_home "$1" 20 window debug
    mkdir -p "$HOME/system/autostart"
    mkfifo "$HOME/system/autostart/org.frelt.Frelt.desktop"
}
# Answers every read of that entry from $1 seconds on, with one switched off.
# Each answer ends before the next begins: a writer that opened the pipe again
# at once could join a reader still reading, which then read the entry over
# and over and never came to its end.
answer_autostart_after() {
    (
        sleep "$1"
        while :; do
            printf '[Desktop Entry]\nType=Application\nExec=frelt\nHidden=true\n' \
                >"$HOME/system/autostart/org.frelt.Frelt.desktop"
            sleep 0.1
        done
    ) &
    answering=$!
}
autostart_entry=$XDG_CONFIG_HOME/autostart/org.frelt.Frelt.desktop
quit_waited_for_autostart() { ! logged "The autostart entry did not answer within 3 seconds" "$root/frelt.log"; }
# Opens the settings window, ticks "Start Frelt when I log in" and sends
# SIGTERM right after; $1 names the case. The click and the signal reach the
# program on different paths, so the signal waits a moment: on a busy machine
# it could come first, and the box would never be ticked (0.3 s was once too
# short with the other desktop tests running beside it). The entry's write
# is held behind the first read all the same.
tick_start_at_login_and_quit() {
    XDG_CONFIG_DIRS=$HOME/system start_with_tray
    autostart_entry=$XDG_CONFIG_HOME/autostart/org.frelt.Frelt.desktop
    open_tray_menu
    xdotool key Down Down Return
    check "[$1] the settings window shows" within settings_shown
    sleep 0.5
    click_in_settings 258 425
    sleep 0.8
    kill -TERM $program
}
slow_autostart_home "start at login"
tick_start_at_login_and_quit "start at login"
answer_autostart_after 1.5
check "[start at login] the process ends" within ended $program
check "[start at login] with 0" ended_with_0 $program
check "[start at login] the entry was written, switched on" grep -qx "X-GNOME-Autostart-enabled=true" "$autostart_entry"
check "[start at login] the quit waited for the entry" quit_waited_for_autostart
kill $answering $watcher 2>/dev/null

slow_autostart_home "autostart hung"
tick_start_at_login_and_quit "autostart hung"
check "[autostart hung] the process ends" within ended $program
check "[autostart hung] with 0" ended_with_0 $program
check "[autostart hung] saying it did not wait for the entry" \
    logged "The autostart entry did not answer within 3 seconds" "$root/frelt.log"
check "[autostart hung] the quit saved and made its backup all the same" test "$(backups)" -eq 1
kill $watcher 2>/dev/null

echo "== a quit through the tray's menu where the backup folder cannot be made"
new_home nobackup 20 window debug
mkdir -p "$documents"
echo "a file where the folder belongs" >"$documents/Backup"
start_with_tray
open_tray_menu
xdotool key Up Return  # Quit, the menu's last item
check "[no backup folder] the quit shows an alert" within managed_window_mapped
# The alert is kept for the next launch, where its text can be read.
kill -TERM $program
check "[no backup folder] the process ends" within ended $program
check "[no backup folder] with 0" ended_with_0 $program
check "[no backup folder] the alert says that no backup was made, and why" \
    test "$(kept_alerts)" = "Failed to save configuration to file!
No backup was made: the backup folder $documents/Backup cannot be made.
The entries and settings are not affected, and the earlier backups are kept."
check "[no backup folder] the file in its place is untouched" \
    test "$(cat "$documents/Backup")" = "a file where the folder belongs"
kill $watcher 2>/dev/null

echo "== a quit through the tray's menu whose save of the settings fails"
new_home nosave 20 window debug
start_with_tray
type_comment "no save" "typed before the disk filled"
# Escape closes the popup, then hides the window.
xdotool key Escape
sleep 0.5
xdotool key Escape
check "[no save] the window hides" within main_window_hidden
sleep 2  # the settings the window keeps are saved a second after they change
# The folder can no longer be written: a file stands in its place.
mv "$XDG_CONFIG_HOME/frelt" "$XDG_CONFIG_HOME/frelt-away"
echo "a file where the folder belongs" >"$XDG_CONFIG_HOME/frelt"
open_tray_menu
xdotool key Up Return  # Quit, the menu's last item
check "[no save] the quit shows an alert" within managed_window_mapped
kill -TERM $program
check "[no save] the process ends" within ended $program
check "[no save] with 0" ended_with_0 $program
check "[no save] the alert says that the changes could not be saved" \
    logged "Alert kept for the next launch: Changes to the settings could not be saved" "$root/frelt.log"
check "[no save] and are lost" logged "The changes made since then are lost." "$root/frelt.log"
kill $watcher 2>/dev/null

echo "== a start while the running instance quits"
# Enough entries that the quit (saving, the backup) outlasts the new start's
# way to its question to the running instance.
new_home restart 10000 window
FRELT_REPORT_READY=1 "$frelt" >"$root/frelt-quitting.log" 2>&1 &
first=$!
check "[restart] the first start is ready" within logged "frelt: ready" "$root/frelt-quitting.log"
kill -TERM $first
FRELT_REPORT_READY=1 "$frelt" >"$root/frelt-restart.log" 2>&1 &
program=$!
check "[restart] the quitting one ends with 0" ended_with_0 $first
check "[restart] the start made meanwhile takes its place" within logged "frelt: ready" "$root/frelt-restart.log"
check "[restart] and runs" kill -0 $program
kill $program
check "[restart] it ends with 0" ended_with_0 $program

echo "== a second start without a session bus"
new_home nobus 20 window debug
no_bus=unix:path=$root/no-bus-here
DBUS_SESSION_BUS_ADDRESS=$no_bus FRELT_REPORT_READY=1 "$frelt" >"$root/frelt-nobus.log" 2>&1 &
program=$!
check "[no bus] the first start is ready" within logged "frelt: ready" "$root/frelt-nobus.log"
snapshot() { (cd "$root/nobus" && find . -printf '%p %s %T@\n' | sort); }
before=$(snapshot)
second=$(DBUS_SESSION_BUS_ADDRESS=$no_bus "$frelt" 2>&1)
code=$?
check "[no bus] a second start ends with 1" test $code -eq 1
says_so_in_one_line() {
    if [ "$(printf '%s\n' "$second" | wc -l)" -eq 1 ] &&
        [ "${second#frelt: another instance is running with the settings in }" != "$second" ]; then
        return 0
    fi
    echo "    said: $second"
    return 1
}
check "[no bus] saying so in one line" says_so_in_one_line
check "[no bus] and changes nothing on disk" test "$(snapshot)" = "$before"
check "[no bus] the first one still runs" kill -0 $program
kill $program
check "[no bus] the first one ends with 0" ended_with_0 $program

echo "== the X server goes away"
# Starts an X server of its own, to be stopped under the program, with
# openbox on it, for the case named $1; $xserver is its process.
own_x_server() {
    rm -f "$root/xgone-display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset 3>"$root/xgone-display" >"$root/xvfb.log" 2>&1 &
    xserver=$!
    display_named() { [ -s "$root/xgone-display" ]; }
    check "[$1] a server of its own starts" within display_named
    export DISPLAY=:$(cat "$root/xgone-display")
    openbox --sm-disable "${openbox_config[@]}" >"$root/openbox-xgone.log" 2>&1 &
    within xdotool get_desktop >/dev/null 2>&1
}
if command -v Xvfb >/dev/null 2>&1; then
    shared_display=$DISPLAY
    new_home xgone 20 window debug
    own_x_server "X gone"
    url_hotkey() { stored_value globalKeyComboCategoriesShowURLs; }
    check "[X gone] no hotkey shows the links at first" test "$(url_hotkey)" = None
    check "[X gone] entry rows are not small at first" test "$(stored_value useSmallModeInMainView)" = False
    start_with_tray
    open_tray_menu
    xdotool key Down Down Return
    check "[X gone] the settings window shows" within settings_shown
    sleep 0.5
    click_in_settings "$(tab_x 1)" $tab_y
    sleep 0.5
    record_url_category_hotkey
    check "[X gone] the hotkey is taken" within logged "Registered Hotkey: Shift+Ctrl+U" "$root/frelt.log"
    click_in_settings 436 159  # "Small entry rows"
    sleep 0.3
    kill $xserver
    check "[X gone] the process ends" within ended $program
    wait $program 2>/dev/null
    check "[X gone] the settings file is whole and holds the hotkey" test "$(url_hotkey)" != None
    check "[X gone] and the box just ticked" test "$(stored_value useSmallModeInMainView)" = True
    kill $watcher 2>/dev/null
    export DISPLAY=$shared_display

    # The toolkit ends the process with exit() right after it finds the
    # server gone: the field being typed in ends its editing before that.
    new_home xgonetyping 20 window debug
    own_x_server "X gone typing"
    FRELT_REPORT_READY=1 "$frelt" >"$root/frelt-xgone-typing.log" 2>&1 &
    program=$!
    check "[X gone typing] the program starts and is ready" within logged "frelt: ready" "$root/frelt-xgone-typing.log"
    type_comment "X gone typing" "typed as the server went"
    sleep 0.3
    kill $xserver
    check "[X gone typing] the process ends" within ended $program
    wait $program 2>/dev/null
    check "[X gone typing] the comment being typed is stored" grep -q "typed as the server went" "$settings"
    export DISPLAY=$shared_display

    # Gone while loading waits in an alert the user has not answered: as
    # with a signal, every stored value stays and the alert is kept for the
    # next launch, the one place the user can still learn of it.
    new_home xgoneloading 20 window debug
    damage_key globalKeyComboCategoriesShowFiles
    before=$(stored_values)
    own_x_server "X gone loading"
    "$frelt" >"$root/frelt-xgone-loading.log" 2>&1 &
    program=$!
    check "[X gone loading] an alert shows" within program_window_shown
    kill $xserver
    check "[X gone loading] the process ends" within ended $program
    wait $program 2>/dev/null
    check "[X gone loading] every stored value is as it was" test "$(stored_values)" = "$before"
    check "[X gone loading] the alert is kept for the next launch" \
        test "$(kept_alerts)" = "Error loading KeyCombo from the settings file"
    export DISPLAY=$shared_display
else
    echo "skipped the X server going away: Xvfb is not installed"
fi

echo "quit: $passed passed, $failed failed"
[ $failed -eq 0 ]
