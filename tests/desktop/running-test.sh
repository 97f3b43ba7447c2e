#!/usr/bin/env bash
# Running applications as a person meets them, on a private X server with a
# real window manager: applications of desktop entries in the user's
# applications folder, started with Return on their entry. A launcher script
# that starts its program in the background and exits marks its own entry as
# running, not another entry that runs the same program; Return on the entry
# of an application that runs already brings its window forward instead of
# starting a second copy, and so does Return again while one we started
# comes up; a window whose class two entries name runs the one it was
# started from; after a restart, Recent Applications lists the applications
# in the order they were used last.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   running-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"

apps=$XDG_DATA_HOME/applications
mkdir -p "$apps" "$root/bin"
write_two_applications "$apps"
# A launcher script: its window's class names no entry, and its process is
# no child of the one the program started, which has ended by then.
cat >"$root/bin/forker" <<EOF
#!/bin/sh
xmessage -name forked-child forked &
exit 0
EOF
chmod +x "$root/bin/forker"
cat >"$apps/forker.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Forker
Exec=$root/bin/forker
EOF

# A program slow to show its window, and one that ends at once without one;
# each notes its starts.
cat >"$root/bin/slowpoke" <<EOF
#!/bin/sh
echo started >>"$root/slowpoke-starts"
sleep 3
exec xmessage -name slowpoke slow
EOF
cat >"$root/bin/quitter" <<EOF
#!/bin/sh
echo started >>"$root/quitter-starts"
exit 1
EOF
chmod +x "$root/bin/slowpoke" "$root/bin/quitter"
# A second entry of Gadget's program, with the same window class.
cat >"$apps/gizmo.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Gizmo
Exec=xmessage -name widget gizmo
StartupWMClass=widget
EOF
for name in slowpoke quitter; do
    cat >"$apps/$name.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=${name^}
Exec=$root/bin/$name
EOF
done

"$tools/frelt_make_configuration" 0 window debug >/dev/null || { echo "FAILED: configuration"; exit 1; }

start_program

window_count() { windows_of "$1" | wc -l; }
count_is() { [ "$(window_count "$1")" -eq "$2" ]; }
launch_logged() { logged "applicationWasLaunched was called for: $apps/$1" "$root/frelt.log"; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# Shows the window, types $1 into the search field and opens the first
# entry found with Return.
open_entry() {
    xdotool key ctrl+alt+space
    within main_window_focused || echo "    the main window did not take the focus"
    xdotool type --delay 20 "$1"
    sleep 0.5  # the search settles on its one entry
    xdotool key Return
}

# The entries come from the applications folder once it is crawled.
check "the applications folder is crawled" within logged "$apps/forker.desktop" "$root/frelt.log"

open_entry Forker
check "the launcher script's program shows its window" within count_is forked-child 1
check "the launcher script's entry runs" within launch_logged forker.desktop
check "no other entry of the same program is taken to run" sh -c "! grep -q 'applicationWasLaunched was called for: .*\(gadget\|alpha-note\)' '$root/frelt.log'"

# Return again while an application we started comes up, before its
# window shows, starts no second copy; once it has ended, or when it ended
# without a window, Return starts it again.
starts_are() { [ "$(cat "$root/$1-starts" 2>/dev/null | wc -l)" -eq "$2" ]; }
open_entry Slowpoke
check "a slow application starts" within starts_are slowpoke 1
open_entry Slowpoke
check "its window shows" within count_is slowpoke 1
sleep 1  # a second copy would have started by now
check "Return while it came up started no second copy" starts_are slowpoke 1
check "and shows no second window" count_is slowpoke 1
xdotool windowkill "$(windows_of slowpoke | head -1)"
check "the slow application ends" within count_is slowpoke 0
sleep 0.5  # its window leaves the program's list
open_entry Slowpoke
check "once it has ended, Return starts it again" within starts_are slowpoke 2
check "its window shows again" within count_is slowpoke 1
xdotool windowkill "$(windows_of slowpoke | head -1)"
open_entry Quitter
check "an application that ends without a window starts" within starts_are quitter 1
sleep 0.5
open_entry Quitter
check "and starts again at the next Return" within starts_are quitter 2

# Return on an entry whose window class another entry names too runs the
# entry started, not the one found first.
open_entry Gizmo
check "an entry that shares its window class with another starts" within count_is widget 1
check "the entry started is the one taken to run" within launch_logged gizmo.desktop
check "not the other entry of that class" sh -c "! grep -q 'applicationWasLaunched was called for: $apps/gadget.desktop' '$root/frelt.log'"
xdotool windowkill "$(windows_of widget | head -1)"
check "its window closes" within count_is widget 0
sleep 0.5  # its window leaves the program's list

open_entry "Alpha Note"
check "the application starts" within count_is alpha-note 1
check "its entry runs" within launch_logged alpha-note.desktop
alpha=$(windows_of alpha-note | head -1)
within active_is "$alpha" || echo "    the started window did not take the focus"
# Another window in front, then Return on the running application's entry.
other=$(windows_of forked-child | head -1)
xdotool windowactivate "$other" 2>/dev/null
within active_is "$other" || echo "    the other window did not take the focus"
open_entry "Alpha Note"
check "Return on a running application's entry brings its window forward" within active_is "$alpha"
sleep 1  # a second copy would show by now
check "no second copy starts" count_is alpha-note 1

# Gadget last; then every application ends, and the program starts anew.
open_entry Gadget
check "the third application starts" within count_is widget 1
check "its entry runs" within launch_logged gadget.desktop
check "the program still runs" kill -0 $program
sleep 1  # the record of the start reaches the disk
kill $program
wait $program 2>/dev/null
for id in $(windows_of alpha-note) $(windows_of widget) $(windows_of forked-child); do xdotool windowkill "$id"; done
no_application_shows() { [ -z "$(xdotool search --class '^Xmessage$' 2>/dev/null)" ]; }
check "every application has ended" within no_application_shows

FRELT_REPORT_READY=1 "$frelt" >"$root/frelt-again.log" 2>&1 &
program=$!
check "the program starts again" within logged "frelt: ready" "$root/frelt-again.log"
check "it finds the applications again" within logged "$apps/gadget.desktop" "$root/frelt-again.log"
check "and takes them in" within logged "Spotlight-Results processed" "$root/frelt-again.log"
open_recent_entry 0
check "after a restart, Recent Applications lists the application used last first" within count_is widget 1
open_recent_entry 1
check "and the one used before it next" within count_is alpha-note 1
check "not the one used before both" count_is forked-child 0

check "the program still runs" kill -0 $program
kill $program
wait $program 2>/dev/null
echo "running: $passed passed, $failed failed"
[ $failed -eq 0 ]
