#!/usr/bin/env bash
# The program started on a settings file holding values it does not offer,
# as a damaged file, a hand edit or a later version leaves them, with the
# whole program on a private X server under openbox: each start gets ready,
# and the global hotkey (sent with xdotool) still brings the main window up
# with the focus. A window style other than the pop-up and the window showed
# nothing at all: the hotkey, the tray and a second start all went through
# the showing that knew only those two.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   stored-values-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"
need_python3 edits

# Makes the case's own home, $root/$1, with a configuration whose settings
# file then takes the stored values of the Python dictionary $2.
home_with_stored() {
    export HOME=$root/$1 XDG_CONFIG_HOME=$root/$1/.config XDG_DATA_HOME=$root/$1/.local/share
    "$tools/frelt_make_configuration" 20 window >/dev/null || { echo "FAILED: configuration"; exit 1; }
    python3 - "$XDG_CONFIG_HOME/frelt/org.frelt.Frelt.plist" "$2" <<'EOF' || { echo "FAILED: editing the settings"; exit 1; }
import ast, plistlib, sys
with open(sys.argv[1], 'rb') as f:
    values = plistlib.load(f)
values.update(ast.literal_eval(sys.argv[2]))
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(values, f, fmt=plistlib.FMT_BINARY)
EOF
}

# name | stored values
cases=(
    "a window style of a later version|{'windowViewStyle': 2}"
    "a negative window style|{'windowViewStyle': -1}"
    "a window style stored as text|{'windowViewStyle': 'window'}"
    "odd values of other kinds beside it|{'windowViewStyle': 7, 'clickType': -7, 'mainWindowWidth': '-500px', 'mainWindowHeight': 99999999, 'entryBackgroundAlphaValue': 'abc', 'menubarIcon': 'statusbar-99'}"
)
n=0
for entry in "${cases[@]}"; do
    n=$((n + 1))
    label=${entry%%|*}
    echo "== $label"
    home_with_stored "case$n" "${entry#*|}"
    start_program
    xdotool key ctrl+alt+space
    check "[$label] the hotkey shows the main window" within main_window_shown
    check "[$label] with the focus" within main_window_focused
    kill "$program" 2>/dev/null
    wait "$program" 2>/dev/null
    check "[$label] a termination signal ends it with 0" test $? -eq 0
    within main_window_hidden
done

echo "stored values: $passed passed, $failed failed"
[ $failed -eq 0 ]
