#!/usr/bin/env bash
# The program as `make install-desktop` leaves it: installed into a scratch
# prefix (the Makefile's own install step, with PREFIX_BIN and PREFIX_SHARE),
# away from the source tree, it still shows its help texts. The About page,
# opened from the tray's menu, must show its text: a picture of the window
# must be well covered with ink. Installed again while it runs, it is
# switched to start at login, which must start the installed program; moved
# elsewhere and started there, the entry follows it, also into a folder of
# an odd name (spaces, quotes, a percent sign), from where GLib's launcher
# starts it.
#
# ctest runs it on a private X server (scripts/run-under-xvfb):
#   installed-test.sh FRELT TOOLS_DIR OUT_DIR SOURCE_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
source_dir=$4
. "$(dirname "$0")/desktop-common.sh"
if ! command -v make >/dev/null 2>&1; then
    echo "skipped: make is not installed"
    exit 77
fi

info_window() { window_with_role Information; }
info_shown() { [ -n "$(info_window)" ]; }
info_hidden() { ! info_shown; }

# The user's own prefix, as ~/.local is: its share folder is the user's
# data folder.
prefix=$root/home/.local
make --no-print-directory -s -C "$source_dir" install-files FRELT_BUILD="$(dirname "$frelt")" \
    PREFIX_BIN="$prefix/bin" PREFIX_SHARE="$prefix/share" >"$root/install.log" 2>&1
check "the Makefile installs into the prefix" test -x "$prefix/bin/frelt"
check "with the help texts in the data folder" test -f "$prefix/share/frelt/resources/info.md"

"$tools/frelt_make_configuration" 10 window debug >/dev/null || { echo "FAILED: configuration"; exit 1; }

# A fresh copy of the program is read from disk on its first start: slower
# than the build's own, which the page cache holds.
within_seconds=30
start_with_tray "$prefix/bin/frelt"
unset within_seconds

# The tray's menu: the information is its first item.
open_tray_menu
xdotool key Down Return
check "the menu's first item opens the About page" within info_shown
sleep 0.5
ink=0
if window=$(info_window) && [ -n "$window" ]; then
    "$tools/frelt_screenshot" "$out/installed-about.png" "$window"
    ink=$("$tools/frelt_picture_ink" "$out/installed-about.png" 2>/dev/null || echo 0)
fi
echo "ink on the About page: $ink%"
# Text over the page: a few percent of its pixels; without its text only
# the window's edges remain.
check "the About page shows its text" awk -v ink="$ink" 'BEGIN { exit !(ink >= 1.0) }'

# An update installed while the program runs replaces its file. Starting at
# login, switched on after that, must start the installed program, not name
# the file the update replaced.
if window=$(info_window) && [ -n "$window" ]; then
    xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null
    check "the About page closes" within info_hidden
fi
make --no-print-directory -s -C "$source_dir" install-files FRELT_BUILD="$(dirname "$frelt")" \
    PREFIX_BIN="$prefix/bin" PREFIX_SHARE="$prefix/share" >>"$root/install.log" 2>&1
open_tray_menu
xdotool key Down Down Return
check "the menu's settings item opens the settings window" within settings_shown
sleep 0.5
# The General pane's last check box: "Start Frelt when I log in".
click_in_settings 258 425
autostart=$root/home/.config/autostart/org.frelt.Frelt.desktop
check "the click writes the autostart entry" within test -f "$autostart"
check "whose Exec starts the installed program" grep -qx "Exec=$prefix/bin/frelt" "$autostart"

# Ends the program and the tray host start_with_tray started.
stop_with_tray() {
    kill $program
    wait $program 2>/dev/null
    kill $watcher 2>/dev/null
    wait $watcher 2>/dev/null
}

# The installation moves: installed elsewhere, the old one removed, the
# program started from its new place. The entry must follow it, or the next
# login would start nothing while the setting says it starts Frelt.
stop_with_tray
moved=$root/opt
make --no-print-directory -s -C "$source_dir" install-files FRELT_BUILD="$(dirname "$frelt")" \
    PREFIX_BIN="$moved/bin" PREFIX_SHARE="$prefix/share" >>"$root/install.log" 2>&1
rm -f "$prefix/bin/frelt"
within_seconds=30
start_with_tray "$moved/bin/frelt"
unset within_seconds
check "a start from the new place points the entry there" within grep -qx "Exec=$moved/bin/frelt" "$autostart"

# Copied once more, into a folder whose name holds spaces, quotes, a percent
# sign and a letter beyond ASCII, and started from there: the entry follows
# it, and GLib's launcher, through which GNOME's session starts autostart
# entries, starts that program from it.
stop_with_tray
odd="$root/my apps 'q' \"d\" 100% \$x é/bin"
mkdir -p "$odd"
cp "$moved/bin/frelt" "$odd/frelt"
rm -f "$moved/bin/frelt"
within_seconds=30
start_with_tray "$odd/frelt"
unset within_seconds
check "a start from a folder of an odd name points the entry there" within grep -qF "100%%" "$autostart"
stop_with_tray
# The process started from the odd folder.
started_from_odd() {
    local process
    for process in /proc/[0-9]*; do
        [ "$(readlink "$process/exe" 2>/dev/null)" = "$odd/frelt" ] && echo "${process#/proc/}"
    done
}
if command -v gio >/dev/null 2>&1; then
    FRELT_REPORT_READY=1 gio launch "$autostart" >"$root/autostarted.log" 2>&1
    within_seconds=30
    check "GLib's launcher starts the program the entry names" within logged "frelt: ready" "$root/autostarted.log"
    unset within_seconds
    for started in $(started_from_odd); do
        kill "$started"
        wait_for_end() { ! kill -0 "$started" 2>/dev/null; }
        within wait_for_end
    done
else
    echo "not checked: gio is not installed (libglib2.0-bin); it starts the entry as GNOME's session does"
fi

echo "installed: $passed passed, $failed failed"
[ $failed -eq 0 ]
