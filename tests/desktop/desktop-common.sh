# What the desktop tests share, sourced by each at its start: the tools they
# need (exit 77, saying why, when one is missing), a private session bus, the
# arguments FRELT TOOLS_DIR OUT_DIR, checks that count, polling with a
# deadline, a scratch home and openbox as the window manager.

for tool in openbox xdotool dbus-run-session xwininfo xprop xmessage; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done
if [ -z "${FRELT_DESKTOP_TEST_BUS:-}" ]; then
    FRELT_DESKTOP_TEST_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
frelt=$1
tools=$2
out=$3
mkdir -p "$out"

passed=0
failed=0
check() {  # check NAME COMMAND...
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok: $name"
    else
        failed=$((failed + 1))
        failures+=("$name")
        echo "FAILED: $name"
    fi
}
failures=()
# Polls COMMAND until it succeeds or 10 seconds pass ($within_seconds, when
# set, gives another limit).
within() {
    local deadline=$((SECONDS + ${within_seconds:-10}))
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.05
    done
}
# Starts the program, told to say when it is ready, its output in
# $root/frelt.log, as $program, and checks that it gets ready.
start_program() {
    FRELT_REPORT_READY=1 "$frelt" >"$root/frelt.log" 2>&1 &
    program=$!
    check "the program starts and is ready" within logged "frelt: ready" "$root/frelt.log"
}
# The program's windows carry their title as their role, also those whose
# decoration shows no title (the main window).
has_role() { [ "$(xprop -id "$1" WM_WINDOW_ROLE 2>/dev/null)" = "WM_WINDOW_ROLE(STRING) = \"$2\"" ]; }
# The program's visible window of role $1.
window_with_role() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null); do
        if has_role "$id" "$1"; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
main_window() { window_with_role Frelt; }
# The share of ink (see frelt_picture_ink) in what the screen shows where
# window $1 lies, pictured into $2; 0 when there is no picture.
ink_on_screen() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)" || { echo 0; return; }
    "$tools/frelt_screenshot" "$2" 0 "$X" "$Y" "$WIDTH" "$HEIGHT" &&
        "$tools/frelt_picture_ink" "$2" 2>/dev/null || echo 0
}
main_window_shown() { main_window >/dev/null; }
main_window_hidden() { ! main_window_shown; }
main_window_focused() {
    local id
    id=$(xdotool getactivewindow 2>/dev/null) && has_role "$id" Frelt
}
logged() { grep -q "$1" "$2"; }
# The windows of the class (instance) $1.
windows_of() { xdotool search --classname "^$1\$" 2>/dev/null; }
# Two applications in the applications folder $1 that run one program, told
# apart by the class of their window: Alpha Note (alpha-note) and Gadget
# (widget).
write_two_applications() {
    cat >"$1/alpha-note.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Alpha Note
Exec=xmessage -name alpha-note alpha
EOF
    cat >"$1/gadget.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Gadget
Exec=xmessage -name widget gadget
StartupWMClass=widget
EOF
}
# The sidebar's Recent Applications (the second row below the search strip
# and the Categories header), then a double click on its entry in row $1
# (64 points each, from 52).
open_recent_entry() {
    xdotool key ctrl+alt+space
    within main_window_focused || echo "    the main window did not take the focus"
    xdotool mousemove --window "$(main_window)" 100 $((52 + 25 + 28 + 14)) click 1
    sleep 0.5
    xdotool mousemove --window "$(main_window)" 400 $((52 + 64 * $1 + 32)) click --repeat 2 --delay 80 1
}

root=$(mktemp -d)
# A failed run shows the ends of the program's and the window manager's logs
# (the window manager's says why it gave or refused the focus), which go
# with the scratch folder. The logs go oldest first and the failed checks
# are named again last: a record of the run that keeps only its beginning
# and its end then still holds what failed and the logs written as it did.
show_logs_on_failure() {
    [ "$failed" -eq 0 ] && return
    local log name
    while IFS= read -r log; do
        [ -f "$log" ] || continue
        echo "---- last lines of $(basename "$log")"
        tail -n 60 "$log"
    done < <(ls -1tr "$root"/*.log 2>/dev/null)
    echo "---- failed:"
    for name in "${failures[@]}"; do echo "FAILED: $name"; done
}
trap 'show_logs_on_failure; kill $(jobs -p) 2>/dev/null; rm -rf "$root"' EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share
export XDG_CACHE_HOME=$root/home/.cache XDG_DATA_DIRS=$root/usr/share:/usr/share
mkdir -p "$HOME"
export QT_QPA_PLATFORM=xcb

# Openbox, up once it answers as an EWMH window manager does. Without it
# nothing would take the focus: the run stops, saying so, rather than fail
# every check that follows.
# Its own settings, but without the desktop-switch popup, which would
# otherwise stand in the pictures taken just after a test turns desktops.
openbox_config=()
if [ -f /etc/xdg/openbox/rc.xml ]; then
    sed 's|<popupTime>[0-9]*</popupTime>|<popupTime>0</popupTime>|' /etc/xdg/openbox/rc.xml >"$root/openbox-rc.xml"
    openbox_config=(--config-file "$root/openbox-rc.xml")
fi
openbox --sm-disable --debug-focus "${openbox_config[@]}" >"$root/openbox.log" 2>&1 &
window_manager=$!
window_manager_answers() {
    until xdotool get_desktop >/dev/null 2>&1; do
        kill -0 "$window_manager" 2>/dev/null || return 1
        [ $SECONDS -ge $window_manager_deadline ] && return 1
        sleep 0.05
    done
}
window_manager_deadline=$((SECONDS + 10))
if ! window_manager_answers; then
    failed=1
    echo "FAILED: the window manager does not start"
    exit 1
fi

# A program that writes the words it is started with into $ran, and
# recorded_application FILE NAME WORD: an application of the user's, NAME,
# that starts it with WORD.
make_recorder() {
    mkdir -p "$XDG_DATA_HOME/applications"
    ran=$root/ran
    cat >"$root/recorder" <<SCRIPT
#!/bin/sh
echo "\$*" >>"$ran"
SCRIPT
    chmod +x "$root/recorder"
}
recorded_application() {
    printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=$2" "Exec=$root/recorder $3" \
        >"$XDG_DATA_HOME/applications/$1.desktop"
}
# Another program's window at the top left, and a click into it until it has
# the focus: a click that comes before the window manager took the new
# window in gives it none.
open_other_program() { xmessage -geometry 220x80+0+0 "another program" >/dev/null 2>&1 & }
other_program_window() { xdotool search --onlyvisible --name '^xmessage$' 2>/dev/null | head -1; }
other_program_focused() {
    [ -n "$(other_program_window)" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$(other_program_window)" ]
}
focus_other_program() {
    [ -n "$(other_program_window)" ] || return 1
    other_program_focused && return 0
    xdotool mousemove --window "$(other_program_window)" 110 20 click 1
    sleep 0.2
    other_program_focused
}
# Whether the focused window is one of the program's.
program_focused() {
    local id
    id=$(xdotool getactivewindow 2>/dev/null) && xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"frelt"'
}
# How many of the program's windows are shown.
shown_program_windows() { xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null | wc -l; }
# Skips the test, saying why, where python3 is missing; it WHAT (reads,
# writes, edits) the settings file with it.
need_python3() {
    command -v python3 >/dev/null 2>&1 && return 0
    echo "skipped: python3 is not installed (scripts/install-deps installs it); it $1 the settings file"
    exit 77
}
# Starts the tray host, then the program PROGRAM (by default the one under
# test) with its output in frelt.log, and checks that both are up and that
# the tray item registered; $watcher and $program hold their processes.
start_with_tray() {
    "$tools/frelt_sni_watcher" >"$root/watcher.log" 2>&1 &
    watcher=$!
    check "the tray host is up" within logged "watcher ready" "$root/watcher.log"
    FRELT_REPORT_READY=1 "${1:-$frelt}" >"$root/frelt.log" 2>&1 &
    program=$!
    check "the program starts and is ready" within logged "frelt: ready" "$root/frelt.log"
    check "the tray item registered" within logged "registered" "$root/watcher.log"
}
# The settings window, opened from the tray's menu.
settings_window() { xdotool search --onlyvisible --name '^Settings$' 2>/dev/null | head -1; }
settings_shown() { [ -n "$(settings_window)" ]; }
settings_hidden() { ! settings_shown; }
# Clicks in the settings window's content at x $1, y $2.
click_in_settings() { xdotool mousemove --window "$(settings_window)" "$1" "$2" click 1; }
# The tab bar spans the window's width less 16 points each side, one equal
# segment per tab: General, Appearance, Granted Locations, URL Templates,
# Advanced, Search Scope.
tab_x() { echo $((16 + (768 * $1) / 6 + 64)); }
tab_y=20
# The Appearance pane sits below the 40-point tab bar; the URL category is
# its third row (rows 34 points apart from 50).
urls_row_y=$((40 + 50 + 2 * 34 + 13))
# On the Appearance tab: switches the URL category off and on again and
# records Ctrl+Shift+U as its hotkey.
record_url_category_hotkey() {
    click_in_settings 60 $urls_row_y
    sleep 0.2
    click_in_settings 60 $urls_row_y
    click_in_settings 326 $urls_row_y
    sleep 0.2
    xdotool key ctrl+shift+u
}
# Whether a window of the program is mapped whose override-redirect state
# is $1: yes for its pop-up menus, which the window manager does not manage;
# no for its windows and alerts, which it does.
program_window_mapped() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | grep -q "Override Redirect State: $1" && return 0
    done
    return 1
}
menu_mapped() { program_window_mapped yes; }
managed_window_mapped() { program_window_mapped no; }
# Right-clicks the tray item through the tray host and waits for its menu.
open_tray_menu() {
    kill -USR2 $watcher
    check "the tray's menu opens" within logged "statusBarButtonAction -> right click" "$root/frelt.log"
    # On a busy machine the menu maps well after the request: keys sent
    # before it has the keyboard would go to whatever had it.
    within menu_mapped || echo "    no menu window mapped"
    sleep 0.3  # the menu takes the keyboard once mapped
}

# The message texts of the alerts kept for the next launch in the settings
# file $settings, one a line.
kept_alerts() {
    python3 - "$settings" <<'EOF'
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    values = plistlib.load(f)
for alert in values.get('alertsKeptForNextLaunch', []):
    print(alert.get('messageText', ''))
EOF
}
