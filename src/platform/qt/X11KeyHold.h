#pragma once
// Keys typed while a window is on its way to the keyboard. Between the
// user's request (a click on the tray icon, the hotkey, frelt --toggle) and
// the moment the window manager gives the shown window the focus lie tens
// of milliseconds, more at a first showing: the X server hands every key
// typed meanwhile to the window that had the focus before, and a quick
// typist's first letters went there instead of into the search. Held, the
// keyboard is ours from the request on: each key is kept and goes to the
// window shown for the request, in the order typed, until that window has
// the focus (a second at most, should the window manager never give it).
//
// All of it on the main thread, on Qt's own connection to the X server, so
// that the keys reach the window through Qt's input handling like any other
// key. Nothing happens without X11 (the offscreen platform of tests).

class QWindow;

namespace platform::qt::x11 {

// Starts holding the keyboard, unless it is held already: the keys typed
// from now on wait for the window a showing hands them (holdKeysFor).
void holdKeys();

// The window shown for the request: the keys kept so far go to it, and so do
// those typed until it has the focus. Starts holding when nobody did yet.
void holdKeysFor(QWindow& window);

// Ends a hold no window took (the request hid the window instead): the
// keyboard goes back at once. A hold a window took stays.
void releaseUnclaimedKeys();

}  // namespace platform::qt::x11
