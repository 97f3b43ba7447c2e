#!/usr/bin/env bash
# Files and folders added from the main window's menu on a private X server
# with a real window manager, as a person does it: the hotkey shows the
# window, a click on the menu button and the keys Down, Down, Down, Return
# choose Add File or Folder, the folder's name is typed into the file
# dialog and Return enters it, and one click on Choose Folder adds it. The
# hotkey brings the window back with the Folders category in its sidebar.
# Then a file is added the same way with a tag selected in the sidebar, and
# after a restart both entries are still there, the file with its tag.
#
# ctest runs it on a private X server (scripts/run-under-xvfb); it takes a
# private session bus of its own:
#   add-files-test.sh FRELT TOOLS_DIR OUT_DIR
# Exits 77 (skipped), saying why, when a tool it needs is missing.

set -u
. "$(dirname "$0")/desktop-common.sh"

picture() { "$tools/frelt_screenshot" "$1" ${2:+"$2"}; }
click_in() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

"$tools/frelt_make_configuration" 6 window debug sidebar >/dev/null || { echo "FAILED: configuration"; exit 1; }
mkdir -p "$HOME/Projects" "$HOME/Papers"
echo "figures" >"$HOME/Papers/Budget 2027.txt"

# The file dialog, a window of the program titled with the panel's message.
add_dialog() { xdotool search --onlyvisible --name '^Select a file or folder to add it to the list$' 2>/dev/null | head -1; }
add_dialog_shown() { [ -n "$(add_dialog)" ]; }
add_dialog_gone() { ! add_dialog_shown; }
# Chooses Add File or Folder in the menu of the main window's menu button:
# About, Preferences, Add File or Folder.
open_add_dialog() {
    main_window_focused || xdotool key ctrl+alt+space
    within main_window_focused || echo "    the main window did not take the focus"
    sleep 0.3
    click_in "$(main_window)" 670 25
    within menu_mapped || echo "    no menu"
    sleep 0.3
    xdotool key Down Down Down Return
    check "[$1] Add File or Folder shows the file dialog" within add_dialog_shown
    sleep 0.5
}

start_program

# A folder: its name typed and Return enter it; Choose Folder takes it.
open_add_dialog folder
dialog=$(add_dialog)
xdotool type --delay 40 "Projects"
xdotool key Return
sleep 1
picture "$out/add-files-folder-entered.png" "$dialog"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
# Choose Folder: the top button of the column at the dialog's bottom right.
xdotool mousemove --window "$dialog" $((WIDTH - 68)) $((HEIGHT - 86)) click 1
check "one click on Choose Folder adds the folder" \
    within logged "Access-Test for file://$HOME/Projects -> Access possible" "$root/frelt.log"
check "the dialog is gone" within add_dialog_gone

xdotool key ctrl+alt+space
check "the hotkey brings the main window back" within main_window_focused
check "the sidebar shows the Folders category" \
    within logged "allDataContainsFolders <> rootEntryAllFoldersAvailable -> updateContent now!" "$root/frelt.log"
sleep 0.5
picture "$out/add-files-folders.png" "$(main_window)"

# A file, with the tag Mail selected in the sidebar: rows of 28 points below
# the 52-point search strip, headers of 25 (Categories, Applications,
# Files, Folders, URLs, Recent Applications, Active Applications,
# Favorites, Tags, Home/, Garden, Recipes, Work, Mail).
click_in "$(main_window)" 100 $((52 + 2 * 25 + 11 * 28 + 14))
check "a click selects the tag Mail" within logged ".tag with searchString: Work|Mail" "$root/frelt.log"
open_add_dialog file
xdotool type --delay 40 "Papers/Budget 2027.txt"
xdotool key Return
check "Return adds the file typed" \
    within logged "Access-Test for file://$HOME/Papers/Budget%202027.txt -> Access possible" "$root/frelt.log"

kill $program
wait $program 2>/dev/null
start_program
check "after a restart the folder is an entry" \
    within logged "Decode and init TableViewItem for: Name: Projects, Path: $HOME/Projects," "$root/frelt.log"
check "after a restart the file is an entry with the tag" \
    within logged "Path: $HOME/Papers/Budget 2027.txt, Tags: \[Work|Mail\]" "$root/frelt.log"
check "the program still runs" kill -0 $program

kill $program
wait $program 2>/dev/null
echo "add files: $passed passed, $failed failed"
[ $failed -eq 0 ]
