#!/usr/bin/env bash
# The main window as a person uses it, on a private X server with a real
# window manager: the program starts with 2,000 entries, its hotkey (sent
# with xdotool) shows the window, a query is typed, Return opens the entry
# it found (a small program registered as a desktop entry, which writes
# down that it ran), and the window goes. Pictures of the window before and
# after typing go to OUT_DIR (make screenshots copies them into
# docs/screenshots/). Then an application that runs in a terminal is opened
# the same way where no terminal emulator is installed: an alert names it
# and says why it did not start; so does one that the session bus is to
# start (DBusActivatable) and cannot, as no service of its name is there;
# the hotkey pressed while another program has the focus brings that alert
# forward.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   main-window-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"

# A picture of the main window alone (the whole screen when it cannot be told).
picture() {
    local id
    id=$(main_window)
    "$tools/frelt_screenshot" "$1" ${id:+"$id"}
}
# A picture of the window once it has settled: the picture repeats one of
# the two before it and, when UNLIKE is given, differs from that earlier
# picture. One back is not enough: the caret blinks, and on a loaded
# machine the pictures can fall on its two phases in turn for seconds.
settled_picture() {  # settled_picture OUT [UNLIKE]
    local out=$1 unlike=${2:-} previous=$root/previous.png before=$root/before.png
    local deadline=$((SECONDS + 10))
    rm -f "$before"
    picture "$previous"
    while :; do
        picture "$out"
        if { cmp -s "$out" "$previous" || cmp -s "$out" "$before"; } &&
            { [ -z "$unlike" ] || ! cmp -s "$out" "$unlike"; }; then
            return 0
        fi
        [ $SECONDS -ge $deadline ] && return 1
        cp "$previous" "$before"
        cp "$out" "$previous"
    done
}

mkdir -p "$XDG_DATA_HOME/applications"

# The program the typed query finds: it writes down that it was opened.
ran=$root/recorder-ran
cat >"$root/recorder" <<SCRIPT
#!/bin/sh
echo "opened \$*" >>"$ran"
SCRIPT
chmod +x "$root/recorder"
# An application's desktop entry: application FILE NAME COMMAND [LINE...].
application() {
    local file=$1 name=$2 command=$3
    shift 3
    printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=$name" "Exec=$command" "$@" \
        >"$XDG_DATA_HOME/applications/$file.desktop"
}
application frelt-test-recorder "Quokka Recorder" "$root/recorder %F" "Comment=Writes down that it was opened" \
    "Terminal=false"
# Runs in a terminal; the program finds none (its PATH holds no terminal
# emulator: only what a desktop entry's start needs of it).
application frelt-test-console "Wombat Console" "$root/recorder console" "Terminal=true"
# Started by the session bus, which has no service of its name.
application org.frelt.test.Numbat "Numbat Service" "$root/recorder numbat" "DBusActivatable=true"
mkdir -p "$root/bin"

"$tools/frelt_make_configuration" 2000 window >/dev/null || { echo "FAILED: configuration"; exit 1; }

PATH=$root/bin FRELT_REPORT_READY=1 "$frelt" >"$root/frelt.log" 2>&1 &
program=$!
check "the program starts and is ready" within logged "frelt: ready" "$root/frelt.log"

xdotool key ctrl+alt+space
check "the hotkey shows the main window" within main_window_shown
check "the shown window has the focus" within main_window_focused
# What the window manager made of the window's properties: a decoration
# without a title, and the window on every desktop.
check "the decoration shows no title" \
    test "$(xprop -id "$(main_window)" _NET_WM_NAME)" = '_NET_WM_NAME(UTF8_STRING) = " "'
on_desktop() { [ "$(xdotool get_desktop 2>/dev/null)" = "$1" ]; }
xdotool set_desktop 1
check "the window manager turns to another desktop" within on_desktop 1
check "that desktop shows the window too" main_window_shown
xdotool set_desktop 0
check "and back" within on_desktop 0
check "the window keeps the focus" within main_window_focused
check "the window settles for its picture" settled_picture "$out/main-window.png"

xdotool type --delay 60 "quokka"
check "the typed query changes the window" settled_picture "$out/main-window-search.png" "$out/main-window.png"
xdotool key Return
check "Return opens the entry found" within test -s "$ran"
check "opening the entry hides the window" within main_window_hidden
check "the program still runs" kill -0 $program

alert_window() { xdotool search --onlyvisible --name '^Frelt$' 2>/dev/null | grep -vx "$(main_window)" | head -1; }
alert_shown() { [ -n "$(alert_window)" ]; }
alert_gone() { ! alert_shown; }
xdotool key ctrl+alt+space
check "the hotkey shows the main window again" within main_window_focused
xdotool type --delay 60 "wombat"
sleep 0.5
xdotool key Return
check "an application that needs a terminal, with none there, shows an alert" within alert_shown
check "the alert names it and says why" \
    logged "Wombat Console. cannot be started: it runs in a terminal, and no terminal emulator was found" "$root/frelt.log"
check "nothing was started" test "$(grep -c console "$ran")" = 0
xdotool key Return
check "Return closes the alert" within alert_gone
check "the program still runs after the alert" kill -0 $program

xdotool key ctrl+alt+space
check "the hotkey shows the main window once more" within main_window_focused
xdotool type --delay 60 "numbat"
sleep 0.5
xdotool key Return
check "an application the session bus cannot start shows an alert" within alert_shown
check "that alert names it" logged "Numbat Service. cannot be started" "$root/frelt.log"
# The person turns to another program and back with the hotkey: the main
# window may not open over the alert, and the alert comes forward with the
# keyboard (it stayed behind, the keys going to the other program).
xmessage -geometry 220x80+0+0 "another program" >/dev/null 2>&1 &
other=$!
other_window() { xdotool search --onlyvisible --name '^xmessage$' 2>/dev/null | head -1; }
focused() { [ -n "$1" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
check "another program's window opens" within eval '[ -n "$(other_window)" ]'
xdotool mousemove --window "$(other_window)" 110 20 click 1
check "a click in it takes the focus" within eval 'focused "$(other_window)"'
xdotool key ctrl+alt+space
check "the hotkey brings the alert forward, with the focus" within eval 'focused "$(alert_window)"'
check "and shows no main window over it" main_window_hidden
kill $other
xdotool key Return
check "Return closes that alert" within alert_gone

kill $program
wait $program 2>/dev/null
echo "main window: $passed passed, $failed failed"
[ $failed -eq 0 ]
