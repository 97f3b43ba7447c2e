#!/usr/bin/env bash
# Japanese typed into the main window through an input method (the input
# method daemon with its Anthy engine, reached through the toolkit's input
# method module), on a private X server with openbox. The global hotkey is a
# double tap of Ctrl. "にほんごノート" is found by "nihongo" composed to
# にほんご; "Auokka Decoy", listed first, is what an empty or lost search
# would open.
#
# - Return that ends a composition is the input method's: it does not also
#   open the selected entry; Escape that drops a composition does not also
#   hide the window.
# - Composed while the list has the keyboard, the text shows in the search
#   field as it is composed, as when composed there, with the input method's
#   candidates at the field (it showed nowhere until committed), and starts
#   the search once (it went in twice).
# - Composed where the list keeps it (what starts no search), the text has
#   the input method's candidates at the list's selected row, which it goes
#   to (they stood under the middle of the window).
# - The input method's switch key (Ctrl+J) pressed twice is no double tap of
#   Ctrl (it hid the window).
# - The window left for another program in the middle of a composition types
#   normally at the next showing.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   input-method-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
for tool in ibus-daemon ibus; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (scripts/install-deps installs the input method)"
        exit 77
    fi
done
if [ ! -f /usr/share/ibus/component/anthy.xml ]; then
    echo "skipped: the input method's Anthy engine is not installed (scripts/install-deps installs ibus-anthy)"
    exit 77
fi
. "$(dirname "$0")/desktop-common.sh"

make_recorder
recorded_application nihongo "にほんごノート" nihongo
recorded_application decoy "Auokka Decoy" decoy

# The engine is a Python program of the system's: the system's Python runs
# it, whatever Python comes first on the PATH of the one running the tests.
PATH=/usr/bin:/bin:$PATH ibus-daemon --panel=disable --emoji-extension=disable \
    --config=/usr/libexec/ibus-memconf >"$root/ibus.log" 2>&1 &
# Its command line answers a failure also when it chose the engine.
engine_is_anthy() {
    ibus engine anthy >/dev/null 2>&1
    [ "$(ibus engine 2>/dev/null)" = anthy ]
}
if ! within_seconds=30 within engine_is_anthy; then
    echo "skipped: the input method does not start here (its log follows)"
    tail -n 20 "$root/ibus.log"
    exit 77
fi
# What the program tells the input method, overheard on its bus: where its
# cursor is, below which the candidates window stands.
dbus-monitor --address "$(ibus address)" >"$root/ibus-calls.log" 2>&1 &
# The text the input method last told the program it composes.
im_composing() {
    awk 'BEGIN { s = -1 }
         /member=UpdatePreeditText$/ { s = /sender=org.freedesktop.IBus / ? 0 : -1; next }
         s >= 0 && /^ *string "/ && ++s == 2 { t = $0; sub(/^ *string "/, "", t); sub(/"$/, "", t); last = t; s = -1 }
         END { print last }' "$root/ibus-calls.log"
}
# "X Y WIDTH HEIGHT" of the cursor last told.
im_cursor() {
    awk '/member=SetCursorLocation$/ && /destination=org.freedesktop.IBus / { n = 0; at = ""; next }
         n < 4 && /^ *int32 / { at = at (n ? " " : "") $2; if (++n == 4) last = at }
         END { print last }' "$root/ibus-calls.log"
}

"$tools/frelt_make_configuration" 0 window debug doubletap >/dev/null || { echo "FAILED: configuration"; exit 1; }
export QT_IM_MODULE=ibus
start_program
check "it takes in the applications" within logged "Spotlight-Results processed" "$root/frelt.log"

last_opened() { tail -n 1 "$ran" 2>/dev/null; }
show_window() {
    within main_window_hidden || xdotool key Escape Escape
    within main_window_hidden
    xdotool key ctrl ctrl
    within main_window_focused || echo "    the main window did not take the focus"
    sleep 0.3
}
# Types "nihongo", which the input method composes to にほんご (waited for
# on a busy machine).
compose_nihongo() {
    xdotool key --delay 60 n i h o n g o
    within eval '[ "$(im_composing)" = にほんご ]' || echo "    the input method composed $(im_composing)"
    sleep 0.5
}
# Pictures the strip of the main window with the search field into $1.
search_strip() {
    local WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$(main_window)" 2>/dev/null)" || return 1
    "$tools/frelt_screenshot" "$1" "$(main_window)" 0 0 "$WIDTH" 50
}
# Whether the strip looks as in the picture $1 (tried until the blinking
# cursor is as it was there).
search_strip_shows() { search_strip "$out/input-method-composed-in-list.png" && cmp -s "$out/input-method-composed-in-list.png" "$1"; }
# Return ends the composition: nothing opens, the window stays; the next
# Return opens にほんごノート.
commits_and_opens() {
    local name=$1
    : >"$ran"
    xdotool key Return
    sleep 0.8
    check "$name: Return ends the composition and opens nothing" test ! -s "$ran"
    check "$name: the window stays" main_window_shown
    xdotool key Return
    within eval '[ -s "$ran" ]'
    check "$name: the next Return opens nihongo" test "$(last_opened)" = nihongo
}

show_window
# Anthy starts writing Latin letters: its switch key turns it to kana.
xdotool key ctrl+j
sleep 0.5
compose_nihongo
search_strip "$out/input-method-composed-in-search.png"
composed_in_search_at=$(im_cursor)
commits_and_opens "in the search"

# Escape drops what is being composed, nothing else.
show_window
xdotool key --delay 60 n i k
sleep 0.5
xdotool key Escape
sleep 0.8
check "Escape that drops a composition leaves the window shown" main_window_shown
compose_nihongo
commits_and_opens "after a dropped composition"

# Composed while the list has the keyboard: the text is the search, once.
show_window
xdotool key Down
sleep 0.3
compose_nihongo
check "composed in the list: the search field shows what is being composed, as when composed there" \
    within search_strip_shows "$out/input-method-composed-in-search.png"
check "composed in the list: the input method's cursor is at the search field, as when composed there" \
    test "$(im_cursor)" = "$composed_in_search_at"
commits_and_opens "composed in the list"

# Left for another program in the middle of a composition (the window
# hides), then shown again.
open_other_program
show_window
xdotool key --delay 60 n i k
sleep 0.5
within focus_other_program
check "a click into another program in the middle of a composition hides the window" within main_window_hidden
show_window
compose_nihongo
commits_and_opens "after a hiding in the middle of a composition"

# A comma, which the input method composes to 、, starts no search: the
# list keeps the composition, which goes to its selected row. Composed on
# one row and then on the next, the input method's cursor moves down by a
# row, and is as high as one.
compose_comma() {
    xdotool key comma
    within eval '[ "$(im_composing)" = 、 ]' || echo "    the input method composed $(im_composing)"
    sleep 0.5
}
show_window
xdotool key Down Home
sleep 0.3
compose_comma
read -r _ on_first_row first_row_height < <(im_cursor | awk '{ print $1, $2, $4 }')
xdotool key Escape
sleep 0.3
xdotool key Down
sleep 0.3
compose_comma
read -r _ on_second_row second_row_height < <(im_cursor | awk '{ print $1, $2, $4 }')
xdotool key Escape
sleep 0.3
check "composed in the list and kept there: the input method's cursor is the selected row, and follows it" \
    test "$((on_second_row - on_first_row))" = "$first_row_height" -a "$first_row_height" = "$second_row_height"

# The switch key pressed twice within a double tap's time, off and on
# again, Ctrl held for each: the input method takes the J, and the window
# hears only of Ctrl.
show_window
xdotool key ctrl+j
sleep 0.1
xdotool key ctrl+j
sleep 0.5
check "the input method's switch key pressed twice is no double tap of Ctrl" main_window_shown

check "the program still runs" kill -0 $program
kill $program
wait $program 2>/dev/null
ibus exit >/dev/null 2>&1
echo "input method: $passed passed, $failed failed"
[ $failed -eq 0 ]
