#!/usr/bin/env bash
# A volume that holds entries, pulled out and plugged in again while the
# main window shows them, as a person does with a USB stick: a real ext2
# volume on a loop device, mounted in the scratch home, where the desktop's
# volume monitor reports it as it reports a stick under /media.
#   - pulled out a moment after its files were listed, they leave the list
#     (the sidebar loses Files) without a key pressed;
#   - plugged in again a moment later, they come back (Files is there again);
#   - an application whose desktop entry is on the volume keeps the comment
#     typed into its popup through a quit while the volume is away and a
#     start and quit without it, and has it when the volume is back; one
#     whose applications folder is a volume of its own, where the folder
#     stays behind, empty, when the volume goes, keeps its comment while
#     that volume is away, and is found again as soon as it is back.
# What the disk said a moment before is no answer after such a change.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   volume-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing or this
# machine lets it mount nothing (mounting needs root and a loop device).

set -u
if [ "$(id -u)" -ne 0 ] || ! command -v mkfs.ext2 >/dev/null 2>&1; then
    echo "skipped: mounting a volume needs root and mkfs.ext2"
    exit 77
fi
. "$(dirname "$0")/desktop-common.sh"

# Unmounted again however the test ends, before the scratch folder goes.
volume=$HOME/Documents
share=$root/share-volume/applications
trap 'show_logs_on_failure; kill $(jobs -p) 2>/dev/null; umount "$volume" "$share" 2>/dev/null; rm -rf "$root"' EXIT
truncate -s 16M "$root/stick.img"
mkfs.ext2 -q -L STICK "$root/stick.img" || { echo "FAILED: the volume's image"; exit 1; }
mkdir -p "$volume"
plug_in() { mount -o loop "$root/stick.img" "$volume"; }
if ! plug_in 2>"$root/mount.log"; then
    echo "skipped: this machine mounts no loop device ($(cat "$root/mount.log"))"
    exit 77
fi
"$tools/frelt_make_configuration" 20 window debug >/dev/null || { echo "FAILED: configuration"; exit 1; }
check "the entries' files are on the volume" test -f "$volume/many/Entry 1.txt"
# And an application, whose folder of desktop entries is on the volume.
mkdir -p "$volume/share/applications"
printf '[Desktop Entry]\nType=Application\nName=Stick Tool\nExec=true\n' >"$volume/share/applications/stick-tool.desktop"
# And a second volume mounted right on an applications folder (a share of
# the team's tools), its desktop entries at its top.
truncate -s 16M "$root/share.img"
mkfs.ext2 -q -L SHARE "$root/share.img" || { echo "FAILED: the second volume's image"; exit 1; }
mkdir -p "$share"
plug_in_share() { mount -o loop "$root/share.img" "$share"; }
plug_in_share || { echo "FAILED: the second volume does not mount"; exit 1; }
printf '[Desktop Entry]\nType=Application\nName=Share Tool\nExec=true\n' >"$share/share-tool.desktop"
export XDG_DATA_DIRS=$volume/share:$root/share-volume:$XDG_DATA_DIRS
settings_file=$XDG_CONFIG_HOME/frelt/org.frelt.Frelt.plist

# No system bus: the program then says so as soon as it follows mounts
# (it starts to, with sleep, after its start), which is the moment a
# volume may be pulled out.
start() {  # start [LOG]
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/frelt-no-system-bus FRELT_REPORT_READY=1 "$frelt" \
        >"$root/${1:-frelt}.log" 2>&1 &
    program=$!
    check "the program starts and is ready" within logged "frelt: ready" "$root/${1:-frelt}.log"
    check "and follows mounts" within logged "Sleep is not followed" "$root/${1:-frelt}.log"
}
quit() {
    kill $program
    wait $program 2>/dev/null
    check "a termination signal ends it with 0" test $? -eq 0
}
start
xdotool key ctrl+alt+space
check "the hotkey shows the main window" within main_window_shown

# Files appearing in or leaving the sidebar, as the log tells it.
files_category_changes() { grep -c "allDataContainsFiles <> rootEntryAllFilesAvailable" "$root/frelt.log"; }
changed_since() { [ "$(files_category_changes)" -gt "$1" ]; }
# The sidebar's Files row: below the 52-point search strip, the Categories
# header (25 points) and Applications (28).
xdotool mousemove --window "$(main_window)" 100 $((52 + 25 + 28 + 14)) click 1
check "a click on Files lists the files" within logged 'itemTypeRawValue == "file"' "$root/frelt.log"
check "while they are on the volume" test "$(files_category_changes)" -eq 0

before=$(files_category_changes)
umount "$volume"
within_seconds=20 check "the volume's going is noticed" \
    within logged "Observer volumeChangeDetected for $volume was triggered and entries in AllData" "$root/frelt.log"
check "pulled out, its files leave the list" within changed_since "$before"

# Plugged in again at once, when what the disk said of the files is
# moments old: Files comes back to the sidebar.
lines=$(wc -l <"$root/frelt.log")
plug_in
logged_since() { tail -n +$((lines + 1)) "$root/frelt.log" | grep -q -- "$1"; }
within_seconds=20 check "the volume's coming is noticed" \
    within logged_since "Observer volumeChangeDetected for $volume was triggered and entries in AllData"
# A click on the row where Files stands, then a look at what the list was
# filtered by. Tried for a few seconds only: by five, what the disk said
# would be old and tested again anyway.
files_listed_on_click() {
    lines=$(wc -l <"$root/frelt.log")
    xdotool mousemove --window "$(main_window)" 100 $((52 + 25 + 28 + 14)) click 1
    sleep 0.3
    tail -n +$((lines + 1)) "$root/frelt.log" | grep "Filter-Predicate" | tail -1 | grep -q 'itemTypeRawValue == "file"'
}
within_seconds=3 check "plugged in again, its files come back" within files_listed_on_click
check "the program still runs" kill -0 $program

echo "== the application on the volume keeps its comment while the volume is away"
xdotool key ctrl+f
xdotool type "stick tool"
sleep 0.5
# A right click on its row (the first, below the search strip) opens its
# popup, whose comment field takes what is typed.
xdotool mousemove --window "$(main_window)" 350 82 click 3
sleep 1
xdotool type "carried on a stick"
xdotool key Escape
sleep 0.3
xdotool key Escape
sleep 0.3
xdotool key ctrl+f ctrl+a
xdotool type "share tool"
sleep 0.5
xdotool mousemove --window "$(main_window)" 350 82 click 3
sleep 1
xdotool type "shared by the team"
xdotool key Escape
sleep 0.3
xdotool key Escape
quit
check "its comment is stored" grep -a -q "carried on a stick" "$settings_file"
check "so is the other's" grep -a -q "shared by the team" "$settings_file"

start running-away
# The search tells what it removed after each look at the folders.
removals_told() { grep -c "Spotlight-Results processed - .*[Rr]emove" "$root/running-away.log"; }
check "the search finds the application on the second volume" \
    within logged "will be set to verified: .*share-tool.desktop" "$root/running-away.log"
sleep 0.5
removals=$(removals_told)
umount "$volume" "$share"
within_seconds=20 check "pulled out while the program runs" \
    within logged "Observer volumeChangeDetected for $volume" "$root/running-away.log"
more_removals_told() { [ "$(removals_told)" -gt "$removals" ]; }
within_seconds=20 check "the search for applications hears that they went" within more_removals_told
# Mounted on the folder it holds, the second volume tells that folder
# nothing: the search hears of it all the same.
sleep 3  # the looks that follow the going are over: nothing else is under way
away_lines=$(wc -l <"$root/running-away.log")
found_again() { tail -n +$((away_lines + 1)) "$root/running-away.log" | grep -q "will be set to verified: .*share-tool.desktop"; }
plug_in_share
within_seconds=20 check "plugged in again, its application is found at once" within found_again
quit
check "a quit while it is away keeps the comment" grep -a -q "carried on a stick" "$settings_file"
check "and the other's" grep -a -q "shared by the team" "$settings_file"
start started-away
quit
check "so does a start and a quit while it is away" grep -a -q "carried on a stick" "$settings_file"
plug_in
start back
check "back again, the application has its comment" \
    within logged "Name: Stick Tool, .*Comment: carried on a stick" "$root/back.log"
check "and so has the other" within logged "Name: Share Tool, .*Comment: shared by the team" "$root/back.log"
quit

echo "volume: $passed passed, $failed failed"
[ $failed -eq 0 ]
