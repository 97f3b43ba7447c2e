# Two alerts of the program at once, answered with the mouse as a person
# does; sourced by a desktop test after desktop-common.sh. A settings file
# that cannot be read brings an alert at the start, and the notice that
# hotkeys work only while a Frelt window has the focus (a Wayland session
# without the desktop portal) comes up inside that alert's loop. The newer
# alert is the one that takes input: the person clicks the older one, whose
# edge peeks out, and the window manager must keep the newer above it, so
# that the OK the screen shows on top answers.
#
# The test defines, before it calls check_stacked_alerts:
#   on_program_display CMD...  runs CMD on the program's X server
#   click_at X Y               clicks there on the screen the person sees
# and starts the program on a damaged settings file, in a session that
# says it is Wayland and has no portal.

# The program's alerts (its managed windows named "Frelt"), oldest first:
# the X server hands one client's windows rising ids.
program_alerts() {
    local id
    for id in $(on_program_display xdotool search --onlyvisible --classname '^frelt$' 2>/dev/null | sort -n); do
        on_program_display xprop -id "$id" WM_NAME 2>/dev/null | grep -q '= "Frelt"$' &&
            on_program_display xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: no' &&
            echo "$id"
    done
}
alert_count_is() { [ "$(program_alerts | wc -l)" -eq "$1" ]; }
# "X Y WIDTH HEIGHT" of window $1 on the screen; nothing for no window
# (xwininfo without an id waits for a click on one).
geometry_of() {
    [ -n "$1" ] || return 1
    on_program_display xwininfo -id "$1" |
        awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
             /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}'
}
# An alert's OK stands at its bottom right corner.
click_ok_of() {
    local x y w h
    read -r x y w h < <(geometry_of "$1")
    click_at $((x + w - 52)) $((y + h - 24))
}
# The alert that stands above the others: the program's X server stacks
# the window manager's frames as the screen shows them, and lists the top
# one first.
alert_on_top() {
    local child alert alerts
    alerts=$(program_alerts)
    for child in $(on_program_display xwininfo -root -children | awk '/^     0x/ {print $1}'); do
        for alert in $alerts; do
            on_program_display xwininfo -id "$child" -tree 2>/dev/null | grep -q "$(printf '0x%x ' "$alert")" &&
                { echo "$alert"; return 0; }
        done
    done
    return 1
}
on_top_is() { [ "$(alert_on_top)" = "$1" ]; }
# A point of window $1 that window $2 (with a title bar and borders
# around it) does not cover; none when it covers all of $1.
uncovered_point_of() {
    local x y w h ox oy ow oh px py
    read -r x y w h < <(geometry_of "$1")
    read -r ox oy ow oh < <(geometry_of "$2")
    for px in $((x + 12)) $((x + w / 2)) $((x + w - 12)); do
        for py in $((y + 12)) $((y + h / 2)) $((y + h - 12)); do
            if [ "$px" -lt $((ox - 8)) ] || [ "$px" -gt $((ox + ow + 8)) ] ||
                [ "$py" -lt $((oy - 40)) ] || [ "$py" -gt $((oy + oh + 8)) ]; then
                echo "$px $py"
                return 0
            fi
        done
    done
    return 1
}

check_stacked_alerts() {
    local label=$1 older newer px py
    check "[$label] both alerts show" within alert_count_is 2
    older=$(program_alerts | head -1)
    newer=$(program_alerts | tail -1)
    [ -n "$older" ] && [ -n "$newer" ] || return
    sleep 1
    if read -r px py < <(uncovered_point_of "$older" "$newer"); then
        click_at "$px" "$py"
        sleep 1
    else
        echo "    the newer alert covers the older one"
    fi
    check "[$label] after a click on the older alert the newer stands above it" within on_top_is "$newer"
    click_ok_of "$(alert_on_top)"
    check "[$label] a click on the OK of the alert on top answers it" within alert_count_is 1
    check "[$label] the alert left is the older one" [ "$(program_alerts)" = "$older" ]
    sleep 0.5
    click_ok_of "$older"
    check "[$label] a click on its OK answers it" within alert_count_is 0
}
