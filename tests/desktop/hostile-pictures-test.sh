#!/usr/bin/env bash
# Pictures that could harm the program, as a person may have them: a drawing
# (SVG) among the files of the list that names itself in an <image>
# element, two that name each other, and an application whose desktop entry
# names such a drawing as its icon; applications whose icons are /dev/zero
# and a pipe nobody writes to. The window is brought up with the
# hotkey and the rows are filtered to them by typing, so that their icons
# and thumbnails are made: the program runs on, the window answers the
# keyboard, and a plain picture beside them still gets its thumbnail (the
# debug log says why the drawings got none).
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   hostile-pictures-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"

pictures=$root/pictures
mkdir -p "$pictures" "$XDG_DATA_HOME/applications"
drawing() {  # drawing FILE TARGET: a drawing whose one picture is TARGET
    printf '%s\n' '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="48" height="48">' \
        "<image xlink:href=\"$2\" width=\"48\" height=\"48\"/></svg>" >"$1"
}
drawing "$pictures/quagga-loop.svg" quagga-loop.svg
drawing "$pictures/quagga-first.svg" "$pictures/quagga-second.svg"
drawing "$pictures/quagga-second.svg" "$pictures/quagga-first.svg"
# A plain picture (a PNG of 2 by 2 pixels) whose thumbnail shows that the
# others were tried: they are made side by side.
printf '\x89PNG\x0d\x0a\x1a\x0a\x00\x00\x00\x0dIHDR\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9as\x00\x00\x00\x10IDATx\xdac\xf8\xcf\xc0\x00D\x0c\x10\x0a\x00\x1f\xee\x03\xfdc^\xbb[\x00\x00\x00\x00IEND\xaeB\x60\x82' \
    >"$pictures/quagga-plain.png"
printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=Quagga Tool" "Exec=true" "Icon=$pictures/quagga-first.svg" \
    >"$XDG_DATA_HOME/applications/quagga-tool.desktop"

# Icons that are no picture files: an endless device and a pipe nobody
# writes to.
mkfifo "$root/quagga-pipe"
printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=Quagga Zero" "Exec=true" "Icon=/dev/zero" \
    >"$XDG_DATA_HOME/applications/quagga-zero.desktop"
printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=Quagga Pipe" "Exec=true" "Icon=$root/quagga-pipe" \
    >"$XDG_DATA_HOME/applications/quagga-pipe.desktop"

"$tools/frelt_make_configuration" 4 window debug "files=$pictures" >/dev/null
start_program

thumbnails() { find "$XDG_CACHE_HOME/thumbnails/normal" -name '*.png' 2>/dev/null | wc -l; }
runs() { kill -0 "$program" 2>/dev/null; }
# What the program has read so far, in bytes.
bytes_read() { awk '/^rchar:/ { print $2 }' "/proc/$program/io" 2>/dev/null || echo 0; }
# Whether COMMAND holds all the while for the next 4 seconds.
holds() {
    local deadline=$((SECONDS + 4))
    while [ $SECONDS -lt $deadline ]; do
        "$@" || return 1
        sleep 0.1
    done
}
reads_little_since() { [ $(($(bytes_read) - $1)) -lt $((64 << 20)) ]; }
xdotool key ctrl+alt+space
check "the hotkey shows the main window" within main_window_focused
before=$(bytes_read)
xdotool type --delay 60 quagga
check "the icon naming /dev/zero is not read on and on" holds reads_little_since "$before"
check "the plain picture gets its thumbnail" within [ "$(thumbnails)" -ge 1 ]
check "the drawings that name files are refused, not drawn" \
    within logged "Thumbnail creation failed with error: the drawing refers to other files" "$root/frelt.log"
check "the program runs on once the rows' icons were made" runs
xdotool key ctrl+a BackSpace
xdotool type --delay 60 "quagga tool"
check "the program runs on once the application's icon was made" runs
check "the window still shows" main_window_shown
# The first Escape empties the search, the second hides the window.
xdotool key Escape
xdotool key Escape
check "Escape still hides the window" within main_window_hidden
check "the program runs on at the end" runs

kill "$program" 2>/dev/null
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
