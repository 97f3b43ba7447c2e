#!/usr/bin/env bash
# Pasting what another program copied into the main window's search, on a
# private X server with openbox: with Ctrl+V, the middle button (the primary
# selection) and Paste in the field's right-click menu. Another program (a
# small X client of the tests, frelt_selection_owner) owns the clipboard or
# the primary selection and answers with text, never answers, or dies when
# asked. Pasted text finds its application ("Quokka Paste"), which Return
# opens; "Auokka Decoy", listed first, is what an empty search would open.
# An owner that does not answer must not hold the window: the Escape pressed
# while it is being asked hides the window well before the five seconds the
# toolkit's own reading waits.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   clipboard-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"

make_recorder
recorded_application quokka "Quokka Paste" quokka
recorded_application decoy "Auokka Decoy" decoy

"$tools/frelt_make_configuration" 0 window debug >/dev/null || { echo "FAILED: configuration"; exit 1; }
start_program
check "it takes in the applications" within logged "Spotlight-Results processed" "$root/frelt.log"

owner=
# owns SELECTION MODE [TARGET TEXT]: another program owns the selection, in
# MODE (serve, silent, dies), offering TEXT as TARGET.
owns() {
    stop_owner
    local args=("$1" "$2")
    if [ $# -ge 4 ]; then
        printf '%s' "$4" >"$root/offered"
        args+=("$3" "$root/offered")
    fi
    "$tools/frelt_selection_owner" "${args[@]}" >"$root/owner.log" 2>&1 &
    owner=$!
    within logged "^owning" "$root/owner.log" || echo "    the other program does not own $1"
}
stop_owner() {
    [ -n "$owner" ] || return 0
    kill "$owner" 2>/dev/null
    wait "$owner" 2>/dev/null
    owner=
}
show_window() {
    xdotool key ctrl+alt+space
    within main_window_focused || echo "    the main window did not take the focus"
    sleep 0.3
}
# The search field, in the window's content.
search_x=400
search_y=30
last_opened() { tail -n 1 "$ran" 2>/dev/null; }
# opens NAME WORD: Return opens the application of WORD.
opens() {
    sleep 0.5
    xdotool key Return
    within eval '[ -s "$ran" ]'
    check "$1 opens $2" test "$(last_opened)" = "$2"
    within main_window_hidden || xdotool key Escape Escape
    : >"$ran"
}

# Text that another program copied, with the breaks and tabs of lines and
# cells, comes in on one line.
for way in ctrl+v middle menu; do
    selection=CLIPBOARD
    [ $way = middle ] && selection=PRIMARY
    owns $selection serve UTF8_STRING "$(printf '\tQuokka\nPaste\n')"
    : >"$ran"
    show_window
    case $way in
        ctrl+v) xdotool key ctrl+v ;;
        middle) xdotool mousemove --window "$(main_window)" $search_x $search_y click 2 ;;
        # The menu's Paste by its mnemonic.
        menu) xdotool mousemove --window "$(main_window)" $search_x $search_y click 3
            sleep 0.5
            xdotool key p ;;
    esac
    opens "text pasted by $way" quokka
done

# Another program that owns the clipboard and never answers, or dies when
# asked: while it is asked, the window goes on taking keys.
for mode in silent dies; do
    for way in ctrl+v middle menu; do
        selection=CLIPBOARD
        [ $way = middle ] && selection=PRIMARY
        owns $selection $mode
        show_window
        case $way in
            ctrl+v) xdotool key ctrl+v ;;
            middle) xdotool mousemove --window "$(main_window)" $search_x $search_y click 2 ;;
            menu) xdotool mousemove --window "$(main_window)" $search_x $search_y click 3 ;;
        esac
        within logged "^asked TARGETS" "$root/owner.log" || echo "    the other program was not asked"
        [ $way = menu ] && xdotool key p
        xdotool key Escape Escape
        within_seconds=3 check "a $mode owner of $selection asked by $way holds no window" within main_window_hidden
        within main_window_hidden || xdotool key Escape Escape
        stop_owner
        # Typing and the hotkey go on as before.
        show_window
        xdotool type --delay 20 "quokka"
        opens "after a $mode owner asked by $way, typing" quokka
    done
done

check "the program still runs" kill -0 $program
kill $program
wait $program 2>/dev/null
echo "clipboard: $passed passed, $failed failed"
[ $failed -eq 0 ]
