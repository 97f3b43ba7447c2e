#!/usr/bin/env bash
# The shortcuts import chosen from the tray's menu, on a private X server,
# with a stand-in for the system's shortcuts tool at its usual place (an
# overlay on /usr/bin in a mount namespace of this test's own, so nothing
# outside it sees the tool):
#   - while the tool takes its time, the launcher answers its hotkey and
#     shows its window; once the tool has listed its shortcuts they are
#     entries, kept through a quit;
#   - a tool that prints no text (garbage, a program that is no shortcuts
#     tool) is told in an alert, and the entries already imported stay.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   shortcuts-import-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing or this
# machine lets it mount nothing (an overlay in a mount namespace needs root).

set -u
if [ -z "${FRELT_SHORTCUTS_STAND_IN_MOUNTED:-}" ]; then
    if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null 2>&1; then
        echo "skipped: putting a stand-in at /usr/bin/shortcuts needs root and unshare"
        exit 77
    fi
    if [ -e /usr/bin/shortcuts ]; then
        echo "skipped: this machine has a /usr/bin/shortcuts of its own"
        exit 77
    fi
    # The stand-in runs whatever $FRELT_SHORTCUTS_TOOL (set below, and
    # handed on by the program to what it starts) names.
    stand_in=$(mktemp -d)
    printf '#!/bin/sh\nexec "$FRELT_SHORTCUTS_TOOL" "$@"\n' >"$stand_in/shortcuts"
    chmod 755 "$stand_in/shortcuts"
    mount_stand_in="mount -t overlay overlay -o lowerdir=$stand_in:/usr/bin /usr/bin"
    if ! unshare -m sh -c "$mount_stand_in" 2>"$stand_in/mount.log"; then
        echo "skipped: this machine mounts no overlay in a namespace of its own ($(cat "$stand_in/mount.log"))"
        rm -rf "$stand_in"
        exit 77
    fi
    FRELT_SHORTCUTS_STAND_IN_MOUNTED=1 unshare -m sh -c "$mount_stand_in && exec \"\$0\" \"\$@\"" "$0" "$@"
    code=$?
    rm -rf "$stand_in"
    exit $code
fi
. "$(dirname "$0")/desktop-common.sh"
need_python3 reads
settings=$XDG_CONFIG_HOME/frelt/org.frelt.Frelt.plist

# The tool: waits while $root/hang is there, then prints $root/listing.
export FRELT_SHORTCUTS_TOOL=$root/shortcuts-tool
cat >"$FRELT_SHORTCUTS_TOOL" <<SCRIPT
#!/bin/sh
[ "\$1" = list ] || exit 9
while [ -f "$root/hang" ]; do sleep 0.05; done
cat "$root/listing"
SCRIPT
chmod 755 "$FRELT_SHORTCUTS_TOOL"

# The shortcut entries the settings file holds (the strings of the entries'
# archive that are their addresses), sorted, one a line.
stored_shortcuts() {
    python3 - "$settings" <<'EOF'
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    values = plistlib.load(f)
found = set()
if 'ApplicationData' in values:
    for item in plistlib.loads(values['ApplicationData'])['$objects']:
        if isinstance(item, str) and item.startswith('shortcuts://'):
            found.add(item)
print('\n'.join(sorted(found)))
EOF
}
quit() {
    kill -TERM $program
    check "[$1] the program ends" within ended $program
    kill $watcher
    wait $watcher 2>/dev/null
}
ended() { ! kill -0 "$1" 2>/dev/null; }
# The tray's menu: Information, Settings, Configuration, Tags, Rebuild,
# Import Shortcuts.
import_from_tray_menu() {
    open_tray_menu
    xdotool key Down Down Down Down Down Down Return
    check "[$1] the menu closes" within no_menu
}
no_menu() { ! menu_mapped; }
no_alert() { ! managed_window_mapped; }

"$tools/frelt_make_configuration" 20 window debug >/dev/null || { echo "FAILED: configuration"; exit 1; }
expected="shortcuts://run-shortcut?name=Morning%20Coffee
shortcuts://run-shortcut?name=Night%20Mode"

# A slow tool: the launcher answers meanwhile.
printf 'Morning Coffee\nNight Mode\n' >"$root/listing"
touch "$root/hang"
start_with_tray
import_from_tray_menu slow
sleep 0.5
xdotool key ctrl+alt+space
check "[slow] the hotkey shows the window while the tool runs" within main_window_shown
xdotool key Escape
check "[slow] and Escape hides it" within main_window_hidden
rm -f "$root/hang"
check "[slow] the listed shortcuts become entries" \
    within logged "addShortcutToDatabase -> Shortcut: shortcuts://run-shortcut?name=Night%20Mode" "$root/frelt.log"
quit slow
check "[slow] and are kept through the quit" test "$(stored_shortcuts)" = "$expected"

# A tool that prints no text: said, and nothing is lost.
printf 'Morning Coffee\n\x89PNG\r\n\x1a\n\xff\xfe\n' >"$root/listing"
start_with_tray
import_from_tray_menu garbage
check "[garbage] an alert tells of it" within managed_window_mapped
"$tools/frelt_screenshot" "$out/shortcuts-import-garbage.png"
xdotool key Return
check "[garbage] Return closes the alert" within no_alert
quit garbage
check "[garbage] every imported entry is kept" test "$(stored_shortcuts)" = "$expected"

echo "shortcuts import: $passed passed, $failed failed"
[ $failed -eq 0 ]
