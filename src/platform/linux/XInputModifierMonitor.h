#pragma once
// The modifier keys the user presses and releases anywhere on the desktop,
// as the kit's flags-changed events. Raw key events of XInput 2 on the root
// window tell about every key whichever window has the focus; the monitor
// keeps which modifier keys are down (by the server's modifier mapping) and
// sends the held modifiers as a global event after each change, carrying the
// server's time of the key event; a press of any other key goes out as a
// global key-down event (its code and the held modifiers, no characters),
// and a press of a mouse button as a global mouse-down event.
//
// While the program itself is active its own windows report the same
// modifier keys (local events), so the monitor then stays silent about them:
// a modifier press reaches the double-tap detector once. Presses of other
// keys still go out, since an input method may take them before our windows
// hear of them (its switch key, Ctrl+J, pressed twice was a double tap of
// Ctrl); told twice, such a press only ends a pending tap twice. Only the
// releases that another client's keyboard grab kept from our windows does it
// hand on to the key window. Whether the program is active follows the X
// focus: when it is in no window of ours (another client took it, or our
// window closed) the kit is deactivated, also where the toolkit missed it.

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "platform/linux/X11Connection.h"

namespace platform::x11 {

class XInputModifierMonitor : public std::enable_shared_from_this<XInputModifierMonitor> {
    struct Private {};

public:
    // Null when the server lacks XInput 2.2 (raw events during grabs).
    static std::shared_ptr<XInputModifierMonitor> start(std::shared_ptr<X11Connection> connection);
    XInputModifierMonitor(Private, std::shared_ptr<X11Connection> connection, std::uint8_t opcode);

    // The X modifier bit each modifier key sets.
    const std::map<xcb_keycode_t, std::uint16_t>& modifierKeys() const { return modifierKeys_; }

private:
    void readModifierMapping();
    void watchKeymap();
    void handleEvent(const xcb_generic_event_t& event);
    void keyChanged(xcb_keycode_t keycode, bool down, std::uint32_t time);
    void buttonPressed(std::uint32_t button, std::uint32_t time);
    // The X modifier bits of the modifier keys down now.
    std::uint32_t heldState() const;
    // Tells the key window that the modifiers are up when it still believes
    // some held: their releases went to another client's keyboard grab.
    // Looked at shortly after a release, and when the program is active
    // again.
    void releaseMissedModifiers(std::uint16_t keyCode);
    void watchActiveWindow();
    // Whether the X input focus is in a window of this process.
    bool focusIsOurs();
    void followFocus();

    const std::shared_ptr<X11Connection> connection_;
    const std::uint8_t opcode_;
    std::map<xcb_keycode_t, std::uint16_t> modifierKeys_;
    std::set<xcb_keycode_t> down_;
    xcb_atom_t activeWindowAtom_ = XCB_ATOM_NONE;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    Subscription events_;
    Subscription activations_;
    // The kit's key code of the modifier key let go last.
    std::uint16_t lastReleased_ = 0;
};

}  // namespace platform::x11
