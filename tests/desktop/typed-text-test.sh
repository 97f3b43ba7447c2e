#!/usr/bin/env bash
# Text beyond ASCII typed into the main window's search, on a private X
# server with openbox: a US international layout with its dead keys and the
# right Alt key as the compose key, then a Cyrillic layout beside the Latin
# one. Each search is typed in one burst, as a quick hand types (xdotool
# with no delay between keys), so the program reads several keys at once;
# Return then opens what the search found, an application that writes down
# its word. "Café Noir" is found by a composed é; "Zoë Studio" is stored
# decomposed (o, e and a combining diaeresis) and found by the precomposed
# ë the keyboard types; "Auokka Decoy", listed first, is what an empty or
# lost search would open.
#
# Last, shortcuts typed on a Russian layout alone: Ctrl+A, Ctrl+C, Ctrl+V.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   typed-text-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
if ! command -v setxkbmap >/dev/null 2>&1; then
    echo "skipped: setxkbmap is not installed (the test types through other keyboard layouts)"
    exit 77
fi
. "$(dirname "$0")/desktop-common.sh"

make_recorder
recorded_application cafe "Café Noir" cafe
recorded_application zoe "$(printf 'Zoe\xcc\x88 Studio')" zoe
recorded_application notepad "Блокнот" bloknot
recorded_application decoy "Auokka Decoy" decoy

"$tools/frelt_make_configuration" 0 window debug >/dev/null || { echo "FAILED: configuration"; exit 1; }
start_program
check "it takes in the applications" within logged "Spotlight-Results processed" "$root/frelt.log"

last_opened() { tail -n 1 "$ran" 2>/dev/null; }
# searches NAME WORD KEYS...: shows the main window, types KEYS in one
# burst, and checks that Return opens the application of WORD.
searches() {
    local name=$1 word=$2
    shift 2
    : >"$ran"
    xdotool key ctrl+alt+space
    within main_window_focused || echo "    the main window did not take the focus"
    sleep 0.3
    xdotool key --delay 0 "$@"
    sleep 0.5
    xdotool key Return
    within eval '[ -s "$ran" ]'
    check "$name opens $word" test "$(last_opened)" = "$word"
    within main_window_hidden || xdotool key Escape Escape
}

setxkbmap -layout us -variant intl -option compose:ralt
for round in 1 2 3; do
    # The dead key's letter comes after the plain ones, which the program
    # may not have taken in yet when the dead key's is composed.
    searches "[$round] caf and a dead acute with e" cafe c a f dead_acute e
    searches "[$round] caf and the compose key, apostrophe, e" cafe c a f Multi_key apostrophe e
    searches "[$round] zo, a dead diaeresis with e, and \" st\"" zoe z o dead_diaeresis e space s t
done
# Typed while the list has the keyboard: the letters start a new search.
: >"$ran"
xdotool key ctrl+alt+space
within main_window_focused || echo "    the main window did not take the focus"
sleep 0.3
xdotool key Down
sleep 0.3
xdotool key --delay 0 c a f dead_acute e
sleep 0.5
xdotool key Return
within eval '[ -s "$ran" ]'
check "typed in the list, caf and a dead acute with e open cafe" test "$(last_opened)" = cafe
within main_window_hidden || xdotool key Escape Escape

# A Cyrillic layout beside the Latin one, switched to while the program
# runs: the hotkey still shows the window, the Cyrillic letters search.
setxkbmap -layout us,ru -option grp:alt_shift_toggle
xdotool key alt+shift
searches "after switching to Cyrillic, Блок" bloknot Cyrillic_BE Cyrillic_EL Cyrillic_O Cyrillic_KA

# Shortcuts on a layout without Latin letters mean the Latin letter of the
# key's place, as in the desktop's other programs: Ctrl and the key of A
# selects the search, which the Cyrillic letters typed next replace.
setxkbmap us
: >"$ran"
xdotool key ctrl+alt+space
within main_window_focused || echo "    the main window did not take the focus"
sleep 0.3
xdotool type zzz
setxkbmap ru
sleep 0.5
xdotool key ctrl+Cyrillic_ef
sleep 0.3
xdotool key Cyrillic_be Cyrillic_el Cyrillic_o
sleep 0.5
xdotool key Return
within eval '[ -s "$ran" ]'
check "on the Russian layout, Ctrl+A selects the search that letters then replace" test "$(last_opened)" = bloknot
within main_window_hidden || xdotool key Escape Escape
# Ctrl+C and Ctrl+V (the keys of C and V) copy the search and paste it back
# after Escape emptied the field.
: >"$ran"
xdotool key ctrl+alt+space
within main_window_focused || echo "    the main window did not take the focus"
sleep 0.3
xdotool key Cyrillic_be Cyrillic_el Cyrillic_o Cyrillic_ka
sleep 0.3
xdotool key ctrl+Cyrillic_ef ctrl+Cyrillic_es
sleep 0.3
xdotool key Escape
sleep 0.3
xdotool key ctrl+Cyrillic_em
sleep 0.5
xdotool key Return
within eval '[ -s "$ran" ]'
check "on the Russian layout, Ctrl+C and Ctrl+V copy and paste the search" test "$(last_opened)" = bloknot
within main_window_hidden || xdotool key Escape Escape

check "the program still runs" kill -0 $program
kill $program
wait $program 2>/dev/null
echo "typed text: $passed passed, $failed failed"
[ $failed -eq 0 ]
