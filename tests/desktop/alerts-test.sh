#!/usr/bin/env bash
# Two alerts of the program at once under openbox, answered with the mouse
# (stacked-alerts.sh): the alert of a settings file that cannot be read, and
# inside its loop the notice of a session that says it is Wayland and whose
# bus has no desktop portal, so that hotkeys work only while a Frelt window
# has the focus. The older alert, clicked, leaves the newer above it and
# active; each OK answers its alert.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   alerts-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"
. "$(dirname "$0")/stacked-alerts.sh"

on_program_display() { "$@"; }
click_at() { xdotool mousemove "$1" "$2" click 1; }

"$tools/frelt_make_configuration" 20 window debug >/dev/null || { echo "FAILED: configuration"; exit 1; }
echo "not a property list" >"$XDG_CONFIG_HOME/frelt/org.frelt.Frelt.plist"
WAYLAND_DISPLAY=wayland-frelt-none XDG_SESSION_TYPE=wayland FRELT_REPORT_READY=1 "$frelt" >"$root/frelt.log" 2>&1 &
program=$!
check "the program starts and is ready" within logged "frelt: ready" "$root/frelt.log"
check_stacked_alerts openbox

kill "$program" 2>/dev/null
wait "$program" 2>/dev/null
echo "alerts: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
