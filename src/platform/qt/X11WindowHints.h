#pragma once
// What a kit window asks of an X11 window manager beyond Qt's window flags:
// to be on every desktop, to stay out of the taskbar and the pager, to show
// no title in its decoration while keeping its name for the program, and to
// refuse being moved by the user. Qt leaves these alone; here they become
// the window's EWMH and Motif properties.
//
// Before the window is mapped the properties are written on it (the window
// manager reads them when it takes the window; Qt merges its own states into
// _NET_WM_STATE). Once mapped, states and desktop are requests to the window
// manager (client messages to the root window), which then writes them; the
// name and the Motif hints are written directly, as the window manager
// watches them.
//
// Beside them, on the same connection: the focus request of a shown window,
// the pointer's buttons, the window's place as the server has it, and the X
// server's first reading of a prepared window's shared picture.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/appkit/KitBackend.h"

class QPoint;
class QSize;
class QWindow;
struct xcb_connection_t;

namespace platform::qt::x11 {

struct WindowHints {
    bool allDesktops = false;  // sticky: on every desktop
    bool skipTaskbar = false;
    bool skipPager = false;
    bool titleShown = true;
    bool movable = true;
    // The kit's title: the window's role always, its name while shown.
    std::string title;
    bool operator==(const WindowHints&) const = default;
};

// The hints of the kit's window properties.
WindowHints hintsFor(const WindowProperties& properties);

// Whether Qt runs on an X server (not the offscreen platform of tests).
bool available();
// Qt's own connection to the X server; none without X11.
xcb_connection_t* qtConnection();

// Asks the window manager to give the focus to `window`, just shown or
// made key, for the user's input of X server time `userTime` (0 when the
// input came without one: the server's time now stands for it). The window
// carries the time as its user time, and the request goes on Qt's own
// connection, after the requests that mapped the window: sent on another
// connection it could reach the window manager before the window is
// mapped, when there is nothing to activate yet. A worker sends it, in the
// order of the calls: the main thread never waits for the server (which
// the window manager holds while it takes in a window just mapped). The
// keys typed until the window has the focus go to it (X11KeyHold.h). False
// without X11.
bool requestActivation(QWindow& window, std::uint32_t userTime);

// Has the X server read each shared picture (MIT-SHM segment) of Qt's
// connection that it has not read before, as much of it as `picture` (a
// window's picture, in device pixels) covers, into a scratch pixmap. The
// first time the server reads a picture it takes its pages, which on some
// machines costs it milliseconds; a window prepared before its first
// showing has that done while nobody waits, rather than while the server
// puts the window on screen. Asynchronous unless `waitForAnswers` (for
// tests): then only the reads the server carried out count. Returns how many
// it asked for; 0 without X11, X-Resource 1.2 or MIT-SHM.
int readSharedPicturesAhead(QWindow& window, QSize picture, bool waitForAnswers = false);

// Whether a mouse button is held on the X server's pointer right now, in
// whichever client's window (the pointer's state, also while another client
// grabs it for a drag); none without X11.
std::optional<bool> pointerButtonsDown();

// Where the X server has `window` now (the top-left corner of its content
// on the screen, in Qt's coordinates), when Qt believes it elsewhere; Qt is
// told too, as a window manager tells a window it moved (ICCCM's synthetic
// ConfigureNotify). A window manager that places a window without telling
// it (weston's, for XWayland programs) left Qt, and the kit, with the place
// the window had asked for. None without X11, without an answer, or when Qt
// has the place already. Waits for the server: not while the window
// manager may hold it to take in a window just mapped.
std::optional<QPoint> takePlaceFromServer(QWindow& window);

// Writes `hints` on `window`'s X window; `mapped` says whether the window
// manager already manages it, `old` what was applied to the window before
// (the default hints for one never shown).
void apply(QWindow& window, const WindowHints& old, const WindowHints& hints, bool mapped);

}  // namespace platform::qt::x11
