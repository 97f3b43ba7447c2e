#!/usr/bin/env bash
# The program in a German session, which writes numbers with a decimal
# comma: the applications an earlier session in another language recorded
# as used stay in Recent Applications, newest first, and stay recorded once
# the German session starts one itself.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   locale-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing or the
# German locale can be neither found nor made with localedef.

set -u
. "$(dirname "$0")/desktop-common.sh"

# The German locale, made for the test where the system has none.
german=de_DE.UTF-8
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
    mkdir -p "$root/locales"
    if ! command -v localedef >/dev/null 2>&1 ||
        ! localedef -i de_DE -f UTF-8 "$root/locales/$german" >/dev/null 2>&1; then
        echo "skipped: there is no German locale, and localedef cannot make one (the locale sources are missing)"
        exit 77
    fi
    export LOCPATH=$root/locales
fi
export LANG=$german LC_ALL=$german

apps=$XDG_DATA_HOME/applications
mkdir -p "$apps" "$XDG_DATA_HOME/frelt"
write_two_applications "$apps"
# As a session in English recorded them: Gadget used last, Alpha Note
# before, and an application this session will not start before both.
usage=$XDG_DATA_HOME/frelt/application-usage
printf '%s\n' "800000100.750 $apps/gadget.desktop" "800000000.250 $apps/alpha-note.desktop" \
    "799999999.500 $apps/older.desktop" >"$usage"

"$tools/frelt_make_configuration" 0 window debug >/dev/null || { echo "FAILED: configuration"; exit 1; }
start_program
check "it takes in the applications" within logged "Spotlight-Results processed" "$root/frelt.log"

count_is() { [ "$(windows_of "$1" | wc -l)" -eq "$2" ]; }
open_recent_entry 0
check "Recent Applications lists the application used last first" within count_is widget 1
open_recent_entry 1
check "and the one used before it next" within count_is alpha-note 1

# The starts reach the record, which keeps what the other session wrote.
recorded_newer() { ! grep -q '^800000100[.,]750 .*gadget.desktop$' "$usage" && grep -q 'gadget.desktop$' "$usage"; }
check "the German session records its own starts" within recorded_newer
check "and keeps the applications recorded before" grep -q '^799999999.500 .*older.desktop$' "$usage"
check "with a decimal point, as every language reads it" sh -c "! grep -q '^[0-9]*,' '$usage'"

check "the program still runs" kill -0 $program
kill $program
wait $program 2>/dev/null
for id in $(windows_of alpha-note) $(windows_of widget); do xdotool windowkill "$id"; done
echo "locale: $passed passed, $failed failed"
[ $failed -eq 0 ]
