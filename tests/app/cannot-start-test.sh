#!/usr/bin/env bash
# A start the toolkit cannot make ends with 1 and one line that names the
# cause: a platform plugin asked for that is not installed (the display was
# never tried), or, where one was, the display it could not reach. In a home
# of its own, away from any running instance and its bus:
#   cannot-start-test.sh FRELT
set -u
frelt=$1
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
no_server=unix:$home/no-server

# Whether the toolkit has a platform plugin for Wayland here; unknown counts
# as having one.
plugins=$(qtpaths6 --plugin-dir 2>/dev/null)
wayland_plugin=yes
if [ -n "$plugins" ] && [ -d "$plugins/platforms" ] && ! ls "$plugins/platforms" | grep -q wayland; then
    wayland_plugin=no
fi

failed=0
ran=0
# QT_QPA_PLATFORM, then the last line the start must end with (a pattern of
# grep -x), then whether the case needs the Wayland plugin missing.
while IFS='|' read -r platform expected needs_no_wayland; do
    if [ "$needs_no_wayland" = yes ] && [ "$wayland_plugin" = yes ]; then
        echo "skipped: QT_QPA_PLATFORM=$platform (the toolkit's Wayland plugin may be installed here)"
        continue
    fi
    ran=$((ran + 1))
    out=$(env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME \
        HOME="$home" QT_QPA_PLATFORM="$platform" DISPLAY="$no_server" WAYLAND_DISPLAY=wayland-frelt-none \
        "$frelt" 2>&1)
    code=$?
    if [ "$code" -eq 1 ] && echo "$out" | tail -n 1 | grep -qx "$expected"; then
        echo "ok: QT_QPA_PLATFORM=$platform"
    else
        failed=$((failed + 1))
        echo "FAILED: QT_QPA_PLATFORM=$platform (exit $code), the output:"
        echo "$out" | sed 's/^/    /'
    fi
done <<EOF_CASES
frelt-none|frelt: the toolkit's platform plugin "frelt-none" is not installed (it has .*xcb.*); set QT_QPA_PLATFORM to one it has, or leave it unset|no
wayland|frelt: the toolkit's platform plugin "wayland" is not installed (it has .*); install qt6-wayland, or set QT_QPA_PLATFORM=xcb to run through XWayland|yes
wayland;xcb|frelt: cannot connect to the X display $no_server; is the desktop session running?|yes
xcb|frelt: cannot connect to the X display $no_server or the Wayland display wayland-frelt-none; is the desktop session running?|no
EOF_CASES
echo "cannot start: $ran run, $failed failed"
[ "$failed" -eq 0 ]
