#include "platform/linux/XInputModifierMonitor.h"

#include <xcb/xinput.h>
#include "platform/linux/XcbXkb.h"

#include <bit>
#include <cstdlib>

#include <unistd.h>

#include "platform/appkit/Application.h"
#include "platform/appkit/Event.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/linux/XKeyCodes.h"

namespace platform::x11 {

std::shared_ptr<XInputModifierMonitor> XInputModifierMonitor::start(std::shared_ptr<X11Connection> connection) {
    xcb_connection_t* c = connection->connection();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present) return nullptr;
    // Raw events also while another client grabs the keyboard need 2.1.
    auto* version = xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
    const bool recent =
        version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    connection->deliverQueuedEventsSoon();
    if (!recent) return nullptr;

    auto monitor = std::make_shared<XInputModifierMonitor>(Private{}, connection, extension->major_opcode);
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    xcb_input_xi_select_events(c, connection->root(), 1, &selection.head);
    xcb_flush(c);
    monitor->readModifierMapping();
    monitor->watchKeymap();
    monitor->watchActiveWindow();
    const std::weak_ptr<XInputModifierMonitor> weak = monitor;
    monitor->events_ = connection->addEventHandler([weak](const xcb_generic_event_t& event) {
        if (auto self = weak.lock()) self->handleEvent(event);
    });
    // A keyboard grab that lasts (another program's menu held open) makes
    // the toolkit take the program for inactive: releases missed meanwhile
    // are told when it is active again.
    monitor->activations_ = NotificationCenter::defaultCenter().observe(
        applicationnotification::didBecomeActive, nullptr, [weak](const Notification&) {
            if (auto self = weak.lock()) self->releaseMissedModifiers(self->lastReleased_);
        });
    return monitor;
}

XInputModifierMonitor::XInputModifierMonitor(Private, std::shared_ptr<X11Connection> connection, std::uint8_t opcode)
    : connection_(std::move(connection)), opcode_(opcode) {}

void XInputModifierMonitor::readModifierMapping() {
    xcb_connection_t* c = connection_->connection();
    auto* reply = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    connection_->deliverQueuedEventsSoon();
    if (!reply) return;
    modifierKeys_.clear();
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    // Shift, Lock, Control, Mod1 to Mod5, in the order of their bits.
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i)
            if (const xcb_keycode_t keycode = keycodes[modifier * perModifier + i])
                modifierKeys_[keycode] |= static_cast<std::uint16_t>(1u << modifier);
    std::free(reply);
}

void XInputModifierMonitor::watchKeymap() {
    // Another layout can make other keys modifiers (AltGr where the right Alt
    // was). A client of the keyboard extension, as this connection is, hears
    // of a new keymap only when it asks to; the core protocol's mapping
    // notice no longer comes.
    const auto& xkb = connection_->xkb();
    if (!xkb) return;
    const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                   XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_KEY_ACTIONS |
                                   XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    xcb_connection_t* c = connection_->connection();
    xcb_xkb_select_events_aux(c, static_cast<xcb_xkb_device_spec_t>(xkb->coreKeyboard), events, 0, 0, mapParts,
                              mapParts, &details);
    xcb_flush(c);
}

void XInputModifierMonitor::watchActiveWindow() {
    xcb_connection_t* c = connection_->connection();
    activeWindowAtom_ = connection_->atom("_NET_ACTIVE_WINDOW");
    pidAtom_ = connection_->atom("_NET_WM_PID");
    // Added to what this connection already asks of the root window.
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, connection_->root()), nullptr);
    const std::uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(c, connection_->root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    connection_->deliverQueuedEventsSoon();
}

bool XInputModifierMonitor::focusIsOurs() {
    xcb_connection_t* c = connection_->connection();
    auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t window = focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
    std::free(focus);
    const auto ours = static_cast<std::uint32_t>(getpid());
    bool found = false;
    // The focus may sit in a child of a top-level window: walk up to it.
    for (int depth = 0; depth < 8 && !found; ++depth) {
        if (window == XCB_WINDOW_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == connection_->root()) break;
        auto* pid = xcb_get_property_reply(c, xcb_get_property(c, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        if (pid && xcb_get_property_value_length(pid) == 4)
            found = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid)) == ours;
        std::free(pid);
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        window = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
        std::free(tree);
    }
    connection_->deliverQueuedEventsSoon();
    return found;
}

void XInputModifierMonitor::followFocus() {
    // The kit believes it is active, but the X focus went to another client
    // or to nobody (our window closed) without the toolkit telling: then
    // the program is not active, and the desktop's keys are global again.
    Application::shared()->focusLost([weak = weak_from_this()] {
        const auto self = weak.lock();
        return self && !self->focusIsOurs();
    });
}

void XInputModifierMonitor::handleEvent(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (change.window != connection_->root() || change.atom != activeWindowAtom_) return;
        // Looked at once the window manager has moved the focus.
        dispatch::Queue::main()->after(dispatch::seconds(0.15), [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->followFocus();
        });
        return;
    }
    if (type == XCB_MAPPING_NOTIFY) {
        readModifierMapping();
        return;
    }
    if (const auto& xkb = connection_->xkb(); xkb && type == xkb->firstEvent) {
        // The keyboard extension's events carry their kind in the second byte.
        const std::uint8_t kind = reinterpret_cast<const std::uint8_t*>(&event)[1];
        if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) readModifierMapping();
        return;
    }
    if (type != XCB_GE_GENERIC) return;
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != opcode_) return;
    if (generic.event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
        const auto& raw = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
        buttonPressed(raw.detail, raw.time);
        return;
    }
    if (generic.event_type != XCB_INPUT_RAW_KEY_PRESS && generic.event_type != XCB_INPUT_RAW_KEY_RELEASE) return;
    const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
    if (raw.flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) return;
    keyChanged(static_cast<xcb_keycode_t>(raw.detail), generic.event_type == XCB_INPUT_RAW_KEY_PRESS, raw.time);
}

std::uint32_t XInputModifierMonitor::heldState() const {
    std::uint32_t state = 0;
    for (const xcb_keycode_t held : down_) {
        const auto bit = modifierKeys_.find(held);
        if (bit != modifierKeys_.end()) state |= bit->second;
    }
    return state;
}

void XInputModifierMonitor::releaseMissedModifiers(std::uint16_t keyCode) {
    // Only once every modifier key is up: a release that merely comes late
    // then repeats what the window was told, and an all-up state can start
    // no double tap.
    if (xkeys::modifierFlagsForXState(heldState()) & ~modifierflags::capsLock) return;
    const auto app = Application::shared();
    const ModifierFlags believed = Event::currentModifierFlags();
    constexpr ModifierFlags keys =
        modifierflags::shift | modifierflags::control | modifierflags::option | modifierflags::command;
    const auto window = app->keyWindow();
    if (!app->isActive() || !window || !(believed & keys)) return;
    // One release at a time, as the keys would have told them, the key let
    // go last at the end: a chord's modifiers gone in one event left the
    // double-tap recognisers in the chord, and they took the next single
    // modifier pressed for its last one.
    struct ModifierKey {
        ModifierFlags flag;
        std::uint16_t left, right;
    };
    constexpr ModifierKey modifierKeys[] = {
        {modifierflags::shift, keycode::shift, keycode::rightShift},
        {modifierflags::control, keycode::control, keycode::rightControl},
        {modifierflags::option, keycode::option, keycode::rightOption},
        {modifierflags::command, keycode::command, keycode::rightCommand},
    };
    ModifierFlags lastFlag = 0;
    for (const auto& key : modifierKeys)
        if (keyCode == key.left || keyCode == key.right) lastFlag = key.flag;
    ModifierFlags held = believed & keys;
    for (const auto& key : modifierKeys) {
        if (std::popcount(held) <= 1) break;
        if (!(held & key.flag) || key.flag == lastFlag) continue;
        held &= ~key.flag;
        app->sendEvent(Event::flagsChangedEvent(key.left, (believed & ~keys) | held, window));
    }
    app->sendEvent(Event::flagsChangedEvent(keyCode, believed & ~keys, window));
}

void XInputModifierMonitor::buttonPressed(std::uint32_t button, std::uint32_t time) {
    // Buttons 4 to 7 are the wheel's turns.
    if (button >= 4 && button <= 7) return;
    const auto app = Application::shared();
    if (app->isActive()) return;  // our windows have the click themselves
    const EventType type = button == 1   ? EventType::leftMouseDown
                           : button == 3 ? EventType::rightMouseDown
                                         : EventType::otherMouseDown;
    // Raw events carry no place on the screen: the pointer's, asked for.
    xcb_connection_t* c = connection_->connection();
    auto* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr);
    const Point where = pointer ? Point{double(pointer->root_x), double(pointer->root_y)} : Point{};
    std::free(pointer);
    connection_->deliverQueuedEventsSoon();
    auto event = Event::mouseEvent(type, where, xkeys::modifierFlagsForXState(heldState()), nullptr, 1);
    // The middle button is the kit's third; X's 8 and 9 (back, forward) its
    // fourth and fifth.
    if (type == EventType::otherMouseDown) event->buttonNumber = button == 2 ? 2 : static_cast<int>(button) - 5;
    event->windowServerTime = time;
    app->sendGlobalEvent(event);
}

void XInputModifierMonitor::keyChanged(xcb_keycode_t keycode, bool down, std::uint32_t time) {
    // Caps Lock, Num Lock and AltGr change none of the modifiers a hotkey is
    // made of: pressed while Ctrl is held they make a chord like any other
    // key, never a second tap of Ctrl.
    constexpr std::uint16_t kHotkeyModifiers =
        XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    const auto mapped = modifierKeys_.find(keycode);
    const bool modifier = mapped != modifierKeys_.end() && (mapped->second & kHotkeyModifiers);
    // Of the other keys only presses tell anything: that a modifier held or
    // tapped just before was part of a chord.
    if (!modifier && !down) return;
    if (modifier) {
        if (down) down_.insert(keycode);
        else down_.erase(keycode);
    }
    const std::uint32_t state = heldState();
    if (modifier) followFocus();
    const auto app = Application::shared();
    const std::uint16_t keyCode = xkeys::virtualKeyCodeForXKeycode(keycode).value_or(0);
    if (modifier && !down) lastReleased_ = keyCode;
    // Our windows hear of a modifier themselves. Another key they may
    // never hear of: the input method takes the keys it uses (its switch
    // key, the keys of a composition) before our windows, so such a press
    // still ends a pending tap through the global monitors.
    if (app->isActive() && modifier) {
        // Our windows hear of this release themselves, unless another
        // client grabbed the keyboard meanwhile (its menu or popup opened
        // with the keys still down): looked at once they had their turn.
        if (!down)
            dispatch::Queue::main()->after(dispatch::seconds(0.15), [weak = weak_from_this(), keyCode] {
                if (auto self = weak.lock()) self->releaseMissedModifiers(keyCode);
            });
        return;
    }
    const ModifierFlags flags = xkeys::modifierFlagsForXState(state);
    auto event = modifier ? Event::flagsChangedEvent(keyCode, flags)
                          : Event::keyEvent(EventType::keyDown, keyCode, "", "", flags);
    event->windowServerTime = time;
    app->sendGlobalEvent(event);
}

}  // namespace platform::x11
