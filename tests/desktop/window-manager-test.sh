#!/usr/bin/env bash
# The program while the window manager changes under it, on a private X
# server with openbox: replaced by a new one (openbox --replace) while the
# main window is shown, restarted in place (openbox --restart) while the
# settings window is open, and gone for a while, then started again. Before
# and after each change the hotkey shows the main window with the keyboard,
# a query typed into it and Return open the entry found, and the window
# keeps its kind (framed, above the others, on every desktop, no title in
# its decoration); the settings window, still open after a restart, still
# takes keys: a hotkey recorded there then shows the main window (and is
# the one pressed from then on). With no
# window manager at all the hotkey, typing and Return work too.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   window-manager-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"

mkdir -p "$XDG_DATA_HOME/applications"
# The entry the typed query finds: it writes down each time it is opened.
ran=$root/recorder-ran
cat >"$root/recorder" <<SCRIPT
#!/bin/sh
echo opened >>"$ran"
SCRIPT
chmod +x "$root/recorder"
printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=Quokka Recorder" "Exec=$root/recorder" \
    >"$XDG_DATA_HOME/applications/frelt-test-recorder.desktop"
times_opened() { if [ -f "$ran" ]; then wc -l <"$ran"; else echo 0; fi; }

"$tools/frelt_make_configuration" 20 window debug >/dev/null || { echo "FAILED: configuration"; exit 1; }
start_with_tray

# What the window manager made of the main window's properties.
# The window manager names a window of its own on the root window while it
# runs (EWMH), which goes with it.
window_manager_runs() {
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/WINDOW/ {print $NF}')
    [ -n "$check" ] && xprop -id "$check" _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1
}
kind_kept() {
    local id
    id=$(main_window) || return 1
    xprop -id "$id" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE &&
        [ "$(xprop -id "$id" _NET_WM_DESKTOP 2>/dev/null)" = "_NET_WM_DESKTOP(CARDINAL) = 4294967295" ] &&
        [ "$(xprop -id "$id" _NET_WM_NAME 2>/dev/null)" = '_NET_WM_NAME(UTF8_STRING) = " "' ] &&
        xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= [1-9]'
}
# use_main_window WHEN [unmanaged]: the hotkey shows the main window with
# the keyboard; the query and Return open the entry, and the window goes.
# Without a window manager there is no frame, desktop or active window to
# ask about: the opened entry alone tells that the keys reached the window.
use_main_window() {
    local when=$1 before
    before=$(times_opened)
    xdotool key "$hotkey"
    check "$when: the hotkey shows the main window" within main_window_shown
    if [ -z "${2:-}" ]; then
        check "$when: the window has the focus" within main_window_focused
        check "$when: the window keeps its kind" within kind_kept
    fi
    sleep 0.3
    xdotool type --delay 60 "quokka"
    sleep 0.5
    xdotool key Return
    opened_again() { [ "$(times_opened)" -gt "$before" ]; }
    check "$when: the typed query and Return open the entry" within opened_again
    check "$when: the window goes" within main_window_hidden
}

hotkey=ctrl+alt+space
use_main_window "at the start"

echo "== openbox replaced while the main window is shown"
xdotool key "$hotkey"
check "the hotkey shows the main window" within main_window_shown
openbox --replace --sm-disable "${openbox_config[@]}" >"$root/openbox-replacing.log" 2>&1 &
replaced=$window_manager
window_manager=$!
replaced_gone() { ! kill -0 "$replaced" 2>/dev/null; }
check "the window manager before gives way" within replaced_gone
check "the new window manager runs" within window_manager_runs
# The focus went with the window manager: the main window hides, as when
# another program takes the focus.
check "the main window goes with the focus" within main_window_hidden
use_main_window "after openbox --replace"

echo "== openbox restarted while the settings window is open"
open_tray_menu
xdotool key Down Down Return
check "the menu's settings item opens the settings window" within settings_shown
openbox --restart
sleep 1
check "the window manager runs again" within window_manager_runs
check "the settings window is still open" settings_shown
framed() { xprop -id "$(settings_window)" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= [1-9]'; }
check "and framed again" within framed
# The global hotkey's recorder on the General tab, clicked; Ctrl+Shift+Y
# recorded there; the window closed through the window manager.
click_in_settings 300 184
sleep 0.3
xdotool key ctrl+shift+y
sleep 0.3
xdotool key alt+F4
check "the settings window closes" within settings_hidden
check "the hotkey recorded there is taken" \
    within logged "Registered Hotkey: Shift+Ctrl+Y -> globalHotKey" "$root/frelt.log"
xdotool key ctrl+shift+y
check "the recorded hotkey shows the main window" within main_window_shown
xdotool key ctrl+shift+y
check "and hides it again" within main_window_hidden
hotkey=ctrl+shift+y

echo "== no window manager for a while"
kill "$window_manager"
wait "$window_manager" 2>/dev/null
no_window_manager() { ! window_manager_runs; }
check "the window manager is gone" within no_window_manager
use_main_window "without a window manager" unmanaged
openbox --sm-disable "${openbox_config[@]}" >"$root/openbox-again.log" 2>&1 &
window_manager=$!
check "a window manager runs again" within window_manager_runs
use_main_window "with a window manager again"

check "the program still runs" kill -0 "$program"
kill "$program"
wait "$program" 2>/dev/null
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
