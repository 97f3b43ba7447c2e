#!/usr/bin/env bash
# The program as a shell, a script or a launcher starts it: with output that
# cannot be written, with arguments that name no file here, with its
# standard descriptors closed, and under nohup. In a home of its own, away
# from any running instance and its bus:
#   command-line-test.sh FRELT
set -u
frelt=$1
root=$(mktemp -d) || exit 1
program=
cleanup() {
    [ -n "$program" ] && kill -KILL "$program" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
home=$root/home
mkdir -p "$home"

failed=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
# Becomes the program in the private home (so that $! of `in_home ... &` is
# the program's own); QT_QPA_PLATFORM and DISPLAY as the caller sets them.
# A bus named but not there: with none named at all the toolkit's bus
# library would start one by forking from a thread, which can hang a
# sanitizer build's child for good.
in_home() {
    exec env -u XDG_RUNTIME_DIR -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u WAYLAND_DISPLAY \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$root/no-bus" HOME="$home" "$@"
}

# The version and the help where they cannot be written: said, and no success.
for option in --version --help; do
    err=$("$frelt" $option 2>&1 >/dev/full)
    code=$?
    check "$option into a full disk ends with 1 and says why" \
        [ $code -eq 1 -a "$err" = "frelt: cannot write to the standard output: No space left on device" ]
    err=$("$frelt" $option 2>&1 >&-)
    code=$?
    check "$option with its output closed ends with 1" [ $code -eq 1 ]
done

# Arguments without a display: each line names the argument as given.
mkdir "$root/gone"
out=$(cd "$root/gone" && rmdir "$root/gone" &&
    env -u DISPLAY -u WAYLAND_DISPLAY "$frelt" https://example.org/page etc "$root" 2>&1)
code=$?
expected="frelt: https://example.org/page is left out: only files and folders can be given, not addresses
frelt: etc is left out: the folder it was given in no longer exists
frelt: needs a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)"
check "an address and a name in a deleted folder are left out as given" [ $code -eq 1 -a "$out" = "$expected" ]
[ "$out" = "$expected" ] || echo "$out" | sed 's/^/    /'

# Waits up to 60 s (a sanitizer build starts slowly) for FILE to hold TEXT.
logged() {
    local deadline=$((SECONDS + 60))
    until grep -q "$1" "$2" 2>/dev/null; do
        kill -0 "$program" 2>/dev/null || return 1
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}
# Waits up to 30 s for the program to end.
ended() {
    local deadline=$((SECONDS + 30))
    while kill -0 "$program" 2>/dev/null; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}
alive() { kill -0 "$program" 2>/dev/null; }
descriptor_is_null() { [ "$(readlink "/proc/$program/fd/$1")" = /dev/null ]; }

# Started with its standard input and error closed (as some launchers do),
# the files the program opens do not take their numbers: its log lines go
# nowhere, not into its settings or lock.
(exec 0<&- 2>&-; in_home QT_QPA_PLATFORM=offscreen DISPLAY=:frelt-none FRELT_REPORT_READY=1 "$frelt" \
    >"$root/ready.log") &
program=$!
check "started with input and error closed, the program is ready" logged "frelt: ready" "$root/ready.log"
check "its standard input is /dev/null" descriptor_is_null 0
check "its standard error is /dev/null" descriptor_is_null 2
kill -TERM "$program"
check "it quits on SIGTERM" ended
program=
written=$(grep -rl 'Frelt\[[a-z]*\] \(Default\|Info\|Error\|Fault\):' "$home" 2>/dev/null)
check "no file of its own holds its log lines" [ -z "$written" ]
[ -n "$written" ] && echo "$written" | sed 's/^/    /'

# Under nohup (hang-up ignored) and from a script's `&` (interrupt ignored),
# closing the terminal or Ctrl+C in it is not for the program; the end of
# the session still is.
(trap '' HUP INT; in_home QT_QPA_PLATFORM=offscreen DISPLAY=:frelt-none FRELT_REPORT_READY=1 "$frelt" \
    >"$root/nohup.log" 2>&1) &
program=$!
check "started with hang-up ignored, the program is ready" logged "frelt: ready" "$root/nohup.log"
kill -HUP "$program"
kill -INT "$program"
sleep 2
check "a hang-up and an interrupt leave it running" alive
kill -TERM "$program"
check "it still quits on SIGTERM" ended
program=

# And started plainly, a hang-up quits it as before.
in_home QT_QPA_PLATFORM=offscreen DISPLAY=:frelt-none FRELT_REPORT_READY=1 "$frelt" >"$root/plain.log" 2>&1 &
program=$!
check "started plainly, the program is ready" logged "frelt: ready" "$root/plain.log"
kill -HUP "$program"
check "a hang-up quits it" ended
program=

echo "command line: $failed failed"
[ "$failed" -eq 0 ]
