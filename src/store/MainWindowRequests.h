#pragma once
// What the layers below the windows ask of the main window: an entry of kind
// tag selects its tag, the hotkeys show the window and pick a sidebar row,
// the file panel closes the window before it runs. The shell implements it
// and hands it in at launch (installShellRequests); until then there is no
// main window to ask, and every request does nothing.

#include <cstdint>
#include <memory>
#include <string>

namespace frelt {

class MainWindowRequests {
public:
    virtual ~MainWindowRequests() = default;

    // Whether the main window is shown, as popover or window.
    virtual bool isVisible() = 0;
    // Whether Option (Alt) is held down in the main window.
    virtual bool optionKeyHeld() = 0;
    // Shows the main window, or hides it when it is shown, for an input at
    // `userTime` (the window server's time of the key press; 0: none).
    virtual void toggle(std::uint32_t userTime) = 0;
    // Shows the main window for an input at `userTime`.
    virtual void show(std::uint32_t userTime) = 0;
    virtual void close() = 0;
    // Select the tag's row, or the row of a category by its sidebar
    // selection value, in the main window's sidebar; false when the window
    // has no sidebar.
    virtual bool selectSidebarTag(const std::string& tagName) = 0;
    virtual bool selectSidebarRow(int selectionValue) = 0;
    // The entry table shows what the sidebar's selection holds.
    virtual void updateTable() = 0;
};

// The shell's requests; none before launch.
std::shared_ptr<MainWindowRequests> mainWindowRequests();
void setMainWindowRequests(std::shared_ptr<MainWindowRequests> requests);

}  // namespace frelt
