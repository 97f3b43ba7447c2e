#pragma once
// Puts the program on the desktop through Qt 6 Widgets. No Qt in this
// header: the program's main and the demo call it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class Image;
class Window;
}

namespace platform::qt {

// Makes the QApplication (once, on the main thread, before any window) and
// installs the Qt backends: the run loop's, the kit's, the modal presenter,
// the tray, the clipboard, the screens, the palette, fonts and the beep.
// When the toolkit cannot reach the display the environment names (a wrong
// DISPLAY, a session that has gone), or has none of the platform plugins
// asked for (QT_QPA_PLATFORM=wayland without the Wayland plugin),
// `cannotStart` gets one line saying so instead of the toolkit's own advice
// and abort; it must end the process.
void installDesktop(int& argc, char** argv, void (*cannotStart)(const std::string& problem) = nullptr);
// Installs them again on the kit's current single instances (tests reset
// those between cases). Needs installDesktop first.
void attachDesktop();
// Whether installDesktop has run.
bool desktopInstalled();

// Names the program to the desktop: the desktop entry its windows belong to
// (panels and task switchers show that entry), the name that windows without
// a title of their own carry (alerts, dialogs), and the icon its windows
// carry: the icon theme's of the entry's name where it is installed, else
// `fallback`, set a moment later, off the start. Needs installDesktop and
// the icon lookup (installIcons).
void setApplicationIdentity(const std::string& desktopEntryName, const std::string& displayName,
                            const std::shared_ptr<Image>& fallback);
// The title of a window that has none of its own: the display name above,
// or empty (Qt's default, the program file's name) before it is set.
const std::string& untitledWindowTitle();

// The X11 window that shows `window`; 0 while it has none, or when the
// desktop is not X11.
std::uint32_t x11WindowId(Window& window);
// Asks the window manager for the focus for `window`, just shown, for the
// user's input of X server time `userTime` (0 when the input came without
// one). Nothing happens while the window has nothing on screen, or when the
// desktop is not X11.
void requestActivation(Window& window, std::uint32_t userTime);
// A window is about to be shown for the user's request (`begins`), or that
// showing is over (not `begins`): the keys typed from the request on wait
// for the window the showing asks the focus for (requestActivation), and
// the keyboard goes back at once when it asked for none. Nothing happens
// when the desktop is not X11.
void holdKeysForShowing(bool begins);
// Calls `painted` once, on the main thread, right after the next time
// `window` has been painted and its picture handed to the window system.
// Nothing happens when the window has nothing on screen to paint.
void afterNextPaint(Window& window, std::function<void()> painted);

// Soon after, on the main thread: drops Qt's cache of decoded pixmaps (the
// icon lookup and the kit keep their own pictures; Qt's holds the icon
// files at full size); then, on a worker, gives the memory freed so far back
// to the system.
// For quiet moments: after the start, after a window is hidden. Calls in
// the same turn of the run loop come to one.
void returnFreedMemorySoon();
// Starts the threads Qt's painting fills large areas with, and keeps them
// for the whole process (Qt lets them end after 30 s without work, and the
// next paint of a window then waits while they start again). Once per
// process; the threads are started on a worker.
void startPaintingThreads();
// Loads the fonts the kit draws its text in (the font database reads the
// desktop's font configuration and opens the font files on first use).
void prepareTextDrawing();
// The toolkit ends the process with exit() as soon as it finds its
// connection to the X server broken (a session ended by stopping the
// server), right after a warning that says so. `lost` runs at that warning,
// once and only on the main thread, while every window and cache still
// exists: by the time exit() runs its handlers, the caches made after the
// handler was registered (fonts among them) are gone.
void onDisplayConnectionLost(std::function<void()> lost);
// Has Qt make its accessibility bridge, which it otherwise makes when a
// window first shows: it asks the session bus and the X server, and waits
// for their answers.
void prepareAccessibility();

}  // namespace platform::qt
