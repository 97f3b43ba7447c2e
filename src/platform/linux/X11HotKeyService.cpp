/*
 * Turns hotkey registrations into key grabs on the root window, and the key presses that come back
 * into HotKeyEvents. Registering works out X keycodes and a modifier mask, grabs them under each
 * lock combination and records them in grabs_, where grabOf later looks a press up. Presses come
 * in through the connection's handler or through takeKeyFromHold. Both paths share held_, so a key
 * that went down on one counts as a repeat on the other until its release. There is no locking:
 * the state belongs to the main thread.
 */
#include "platform/linux/X11HotKeyService.h"

#include "platform/linux/XcbXkb.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/appkit/Event.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FailureHook.h"
#include "platform/linux/XKeyCodes.h"

namespace platform::x11 {
namespace {

// The mask's modifiers as the kit's event flags, which the key-code table
// turns into X modifiers.
constexpr std::pair<std::uint32_t, ModifierFlags> kMaskFlags[] = {
    {carbonmask::cmdKey, modifierflags::command},
    {carbonmask::shiftKey, modifierflags::shift},
    {carbonmask::optionKey, modifierflags::option},
    {carbonmask::controlKey, modifierflags::control},
};

constexpr std::uint16_t kLocks[] = {xkeys::kLockMask, xkeys::kNumLockMask, xkeys::kScrollLockMask};
// What a key event's state may carry besides the grabbed modifiers.
constexpr std::uint16_t kAllLocks = xkeys::kLockMask | xkeys::kNumLockMask | xkeys::kScrollLockMask;
// The low byte of an X key state holds the modifiers; mouse buttons and the XKB layout group sit
// above it. Without this mask a held button or a second layout would keep a press from matching
// its grab.
constexpr std::uint16_t kModifierBits = 0xff;

}  // namespace

std::shared_ptr<X11HotKeyService> X11HotKeyService::make(std::shared_ptr<X11Connection> connection,
                                                         std::optional<std::string> limitation) {
    auto service = std::make_shared<X11HotKeyService>(std::move(connection), std::move(limitation));
    // The handler is added here and not in the constructor, because a weak pointer exists only
    // once make_shared has returned. A strong one would let the connection's handler list keep the
    // service alive, and its grabs with it.
    const std::weak_ptr<X11HotKeyService> weak = service;
    service->self_ = weak;
    service->events_ = service->connection_->addEventHandler([weak](const xcb_generic_event_t& event) {
        if (auto self = weak.lock()) self->handleEvent(event);
    });
    return service;
}

X11HotKeyService::X11HotKeyService(std::shared_ptr<X11Connection> connection, std::optional<std::string> limitation)
    : connection_(std::move(connection)), limitation_(std::move(limitation)) {
    // Without this a held key repeats as release and press pairs, which
    // cannot be told from the user pressing it again.
    if (connection_->xkb()) {
        // The flag is passed both as the bits to change and as their values, so this one bit is
        // turned on and the client's other flags stay as they are.
        const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        auto cookie = xcb_xkb_per_client_flags(connection_->connection(), XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0);
        std::free(xcb_xkb_per_client_flags_reply(connection_->connection(), cookie, nullptr));
        connection_->deliverQueuedEventsSoon();
    }
}

// The ungrab requests are only queued. The connection is shared and may live on, so they are
// flushed here instead of being left for its next use.
X11HotKeyService::~X11HotKeyService() {
    for (const auto& [ref, grab] : grabs_) ungrab(grab.keycodes, grab.modifiers);
    xcb_flush(connection_->connection());
}

std::uint16_t X11HotKeyService::xModifiersForMask(std::uint32_t modifiers) {
    ModifierFlags flags = 0;
    // Bits that kMaskFlags does not list are dropped, so two masks that differ only in those lead
    // to the same grab.
    for (const auto& [bit, flag] : kMaskFlags)
        if (modifiers & bit) flags |= flag;
    return static_cast<std::uint16_t>(xkeys::xStateForModifierFlags(static_cast<std::uint32_t>(flags)));
}

std::vector<std::uint16_t> X11HotKeyService::lockCombinations() {
    std::vector<std::uint16_t> combinations;
    // Each bit of subset picks one lock, so three locks give eight masks. Subset 5 (binary 101)
    // takes kLocks[0] and kLocks[2], and subset 0 gives the mask for no lock at all.
    for (unsigned subset = 0; subset < (1u << std::size(kLocks)); ++subset) {
        std::uint16_t mask = 0;
        for (std::size_t i = 0; i < std::size(kLocks); ++i)
            if (subset & (1u << i)) mask |= kLocks[i];
        combinations.push_back(mask);
    }
    return combinations;
}

HotKeyStatus X11HotKeyService::registerEventHotKey(std::uint32_t keyCode, std::uint32_t modifiers, EventHotKeyID id,
                                                   EventHotKeyRef& ref) {
    assertMainThread("X11HotKeyService::registerEventHotKey");
    // The table takes 16 bits. A larger code would be cut down to another key's: 0x10024 would
    // become 0x24.
    if (keyCode > 0xffff) return HotKeyStatus::invalid;
    // Keycodes outside the server's range are left out, since grabbing one is an error that would
    // fail the whole registration. The range check also makes the narrowing to eight bits
    // lossless.
    std::vector<xcb_keycode_t> keycodes;
    for (const std::uint32_t x : xkeys::xKeycodesForVirtualKeyCode(static_cast<std::uint16_t>(keyCode)))
        if (x >= connection_->minKeycode() && x <= connection_->maxKeycode())
            keycodes.push_back(static_cast<xcb_keycode_t>(x));
    if (keycodes.empty()) return HotKeyStatus::invalid;
    const std::uint16_t xModifiers = xModifiersForMask(modifiers);
    // The server lets one client grab a key twice; the service does not.
    for (const auto& [held, grab] : grabs_)
        if (grab.modifiers == xModifiers &&
            std::find_first_of(grab.keycodes.begin(), grab.keycodes.end(), keycodes.begin(), keycodes.end()) !=
                grab.keycodes.end())
            return HotKeyStatus::refused;

    xcb_connection_t* c = connection_->connection();
    // The grabs are all sent before the first is checked, which saves a round trip for each. Two
    // keycodes make sixteen requests.
    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t keycode : keycodes)
        for (const std::uint16_t locks : lockCombinations())
            cookies.push_back(xcb_grab_key_checked(c, 1, connection_->root(), xModifiers | locks, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    HotKeyStatus status = HotKeyStatus::noErr;
    // The loop goes on after a failure because each error has to be freed. The first one decides
    // the status: an access error means another client holds the combination.
    for (const auto& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            if (status == HotKeyStatus::noErr)
                status = error->error_code == XCB_ACCESS ? HotKeyStatus::refused : HotKeyStatus::invalid;
            std::free(error);
        }
    }
    connection_->deliverQueuedEventsSoon();
    // A registration holds all its combinations or none. If just the Num Lock variant is taken,
    // the others are given back too, so the hotkey never works only in some lock states.
    if (status != HotKeyStatus::noErr) {
        // Only our own grabs go: the other client keeps its own.
        ungrab(keycodes, xModifiers);
        xcb_flush(c);
        return status;
    }
    // ref is written only on success; after a failure the caller's value is unchanged.
    ref = nextRef_++;
    grabs_[ref] = Grab{std::move(keycodes), xModifiers, id};
    return HotKeyStatus::noErr;
}

HotKeyStatus X11HotKeyService::unregisterEventHotKey(EventHotKeyRef ref) {
    assertMainThread("X11HotKeyService::unregisterEventHotKey");
    const auto found = grabs_.find(ref);
    if (found == grabs_.end()) return HotKeyStatus::invalid;
    ungrab(found->second.keycodes, found->second.modifiers);
    // A keycode left in held_ would make the first press after a new registration look like a
    // repeat. The grab is erased last, because found is still read up to here.
    for (const xcb_keycode_t keycode : found->second.keycodes) held_.erase(keycode);
    grabs_.erase(found);
    xcb_flush(connection_->connection());
    return HotKeyStatus::noErr;
}

// Walks the same keycode and lock pairs that registration grabbed, so the two loops must stay
// alike. It does not flush; the callers do.
void X11HotKeyService::ungrab(const std::vector<xcb_keycode_t>& keycodes, std::uint16_t modifiers) {
    for (const xcb_keycode_t keycode : keycodes)
        for (const std::uint16_t locks : lockCombinations())
            xcb_ungrab_key(connection_->connection(), keycode, connection_->root(), modifiers | locks);
}

// At most one grab can match, since registration refuses a shared keycode with equal modifiers.
// The pointer leads into grabs_ and is good only until that entry is erased.
const X11HotKeyService::Grab* X11HotKeyService::grabOf(const xcb_key_press_event_t& key) const {
    const std::uint16_t modifiers = key.state & kModifierBits & ~kAllLocks;
    for (const auto& [ref, grab] : grabs_)
        if (grab.modifiers == modifiers &&
            std::find(grab.keycodes.begin(), grab.keycodes.end(), key.detail) != grab.keycodes.end())
            return &grab;
    return nullptr;
}

void X11HotKeyService::handleEvent(const xcb_generic_event_t& event) {
    // The top bit marks an event sent by a client and is no part of the event's number.
    const std::uint8_t type = event.response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
    const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
    if (type == XCB_KEY_RELEASE) {
        // The release is not matched against the modifiers: the user may let go of those first,
        // and the key would then stay in held_ and swallow its next press.
        held_.erase(key.detail);
        return;
    }
    const Grab* grab = grabOf(key);
    if (!grab) return;
    if (!held_.insert(key.detail).second) return;  // auto-repeat
    deliver(HotKeyEvent{HotKeyEvent::kindPressed, grab->id, key.time});
}

bool X11HotKeyService::takeKeyFromHold(const xcb_key_press_event_t& key) {
    assertMainThread("X11HotKeyService::takeKeyFromHold");
    const std::uint8_t type = key.response_type & 0x7f;
    // The release of a hotkey's key whose press was ours: the window the
    // holder serves never saw that press, and the next press of the key is
    // a press again, not a repeat.
    if (type == XCB_KEY_RELEASE) return held_.erase(key.detail) > 0;
    if (type != XCB_KEY_PRESS) return false;
    const Grab* grab = grabOf(key);
    if (!grab) return false;
    // A repeat is not delivered again but still answers true, so the holder does not take it for
    // typing.
    if (!held_.insert(key.detail).second) return true;  // auto-repeat
    // The event is built now and carried by value, because the hotkey may be unregistered, and
    // grab left dangling, before the main queue runs this.
    dispatch::Queue::main()->async([weak = self_, event = HotKeyEvent{HotKeyEvent::kindPressed, grab->id, key.time}] {
        if (auto self = weak.lock()) self->deliver(event);
    });
    return true;
}

}  // namespace platform::x11
