#!/usr/bin/env bash
# A new user's first start, with the whole program on a private X server
# under openbox and a tray host: the welcome window comes up with the
# keyboard and is leafed through and closed with Return alone; the known
# applications get their tags, also one that the application search brings
# in a later delivery (a folder that answers late, or a program installed
# meanwhile): it stayed untagged once the first delivery's tags existed.
# Quit from the tray's menu keeps the tags; the next start shows no welcome.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   first-run-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"
need_python3 reads
settings=$XDG_CONFIG_HOME/frelt/org.frelt.Frelt.plist
# The stored tags of the entry of path $1, comma-separated.
stored_tags_of() {
    python3 - "$settings" "$1" <<'EOF'
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    values = plistlib.load(f)
objects = plistlib.loads(values.get('ApplicationData', b''))['$objects'] if 'ApplicationData' in values else []
def resolve(v):
    return objects[v.data] if isinstance(v, plistlib.UID) else v
for item in objects:
    if isinstance(item, dict) and 'path' in item and resolve(item['path']) == sys.argv[2]:
        tags = resolve(item.get('tags'))
        print(','.join(resolve(t) for t in tags['NS.objects']) if isinstance(tags, dict) else '')
EOF
}
welcome_window() { xdotool search --onlyvisible --name '^Welcome to Frelt$' 2>/dev/null | head -1; }
welcome_shown() { [ -n "$(welcome_window)" ]; }
welcome_hidden() { ! welcome_shown; }
welcome_focused() { welcome_shown && [ "$(xdotool getactivewindow 2>/dev/null)" = "$(welcome_window)" ]; }
application() {  # application FOLDER DESKTOP_ID NAME
    mkdir -p "$1"
    printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=$3" "Exec=true" >"$1/$2"
}

# No settings at all but the log's switch, which the first start does not
# look at: the log says when the tags are given.
mkdir -p "$XDG_CONFIG_HOME/frelt"
python3 -c 'import plistlib, sys; plistlib.dump({"debugLogging": True}, open(sys.argv[1], "wb"))' "$settings"
system_apps=$root/usr/share/applications
own_apps=$XDG_DATA_HOME/applications
application "$system_apps" gimp.desktop "GNU Image Manipulation Program"
application "$system_apps" org.example.Unknown.desktop "Unknown"
mkdir -p "$own_apps"

# A first start under load takes a while: it makes its folders and files.
within_seconds=30 start_with_tray
check "the welcome window comes up" within welcome_shown
check "the welcome window has the keyboard" within welcome_focused
"$tools/frelt_screenshot" "$out/first-run-welcome.png"
xdotool key Return
sleep 0.5
check "Return leafs to the second page, the window stays" welcome_shown
xdotool key Return
check "Return on the second page closes the welcome window" within welcome_hidden

check "the first delivery tags the known application" \
    within logged "Set Tag: $system_apps/gimp.desktop" "$root/frelt.log"
# An application the search delivers later, as a folder that answered late.
application "$own_apps" org.kde.kate.desktop "Kate"
check "the later delivery brings the application in" \
    within logged "will be added: $own_apps/org.kde.kate.desktop" "$root/frelt.log"
within logged "Set Tag: $own_apps/org.kde.kate.desktop" "$root/frelt.log"

open_tray_menu
xdotool key Up Return  # Quit, the menu's last item
program_ended() { ! kill -0 "$program" 2>/dev/null; }
within_seconds=30 check "Quit from the tray's menu ends the program" within program_ended
check "the application of the first delivery keeps its tag" [ "$(stored_tags_of "$system_apps/gimp.desktop")" = "Graphics" ]
kate_tags=$(stored_tags_of "$own_apps/org.kde.kate.desktop")
check "the application of the later delivery has its tag ($kate_tags)" [ "$kate_tags" = "Texteditors" ]
check "an unknown application gets none" [ -z "$(stored_tags_of "$system_apps/org.example.Unknown.desktop")" ]

# The next start is not a first one.
FRELT_REPORT_READY=1 "$frelt" >"$root/frelt-again.log" 2>&1 &
program=$!
check "the next start gets ready" within logged "frelt: ready" "$root/frelt-again.log"
registered_again() { [ "$(grep -c registered "$root/watcher.log")" -ge 2 ]; }
check "its tray item registered" within registered_again
sleep 1  # the welcome would have come with the tray's answer
check "the next start shows no welcome window" welcome_hidden
kill $program
wait $program 2>/dev/null

echo "first run: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
