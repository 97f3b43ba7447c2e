#include "platform/qt/X11KeyHold.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/carbon/HotKeyService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FailureHook.h"
#include "platform/linux/X11HotKeyService.h"
#include "platform/qt/X11WindowHints.h"

namespace platform::qt::x11 {

namespace {

// Long enough for the window manager of a loaded machine to give the focus,
// short enough that the keyboard comes back soon from one that never does.
constexpr int holdAtMostMs = 1000;
// The keyboard may not be ours to take yet: a hotkey's own key, still
// held, keeps it for the hotkey until it is up. Asked again this often.
constexpr auto grabRetryInterval = std::chrono::milliseconds(10);
// The keys sent on to the window carry this in the byte the protocol leaves
// unused, so that they are told from keys sent by other programs.
constexpr std::uint8_t resentMark = 0xf7;
// A key sent on comes back after one trip to the server.
constexpr auto sentKeysArriveWithin = std::chrono::milliseconds(500);

class KeyHold final : public QAbstractNativeEventFilter {
public:
    static KeyHold& shared() {
        static KeyHold* hold = [] {
            auto* made = new KeyHold;
            QCoreApplication::instance()->installNativeEventFilter(made);
            return made;
        }();
        return *hold;
    }

    void start() {
        if (held_ || !QCoreApplication::instance()) return;
        connection_ = qtConnection();
        if (!connection_) return;
        held_ = true;
        // What the last hold left on its way is this one's now.
        ungrabRequest_.reset();
        ++generation_;
        target_ = nullptr;
        targetId_ = XCB_WINDOW_NONE;
        waiting_.clear();
        deadline_.start(holdAtMostMs);
        grab();
    }

    void claim(QWindow& window) {
        start();
        if (!held_) return;
        target_ = &window;
        targetId_ = static_cast<xcb_window_t>(window.winId());
        // Hidden or gone before it had the focus: the keys typed after
        // that are not the window's.
        QObject::disconnect(targetGone_);
        QObject::disconnect(targetHidden_);
        targetGone_ = QObject::connect(&window, &QObject::destroyed, &deadline_, [this] { release(); });
        targetHidden_ = QObject::connect(&window, &QWindow::visibleChanged, &deadline_, [this](bool visible) {
            if (!visible) release();
        });
        for (const auto& key : waiting_) send(key);
        waiting_.clear();
        xcb_flush(connection_);
        // It has the focus already: nothing is left to wait for.
        if (window.isActive()) release();
    }

    void releaseUnclaimed() {
        if (held_ && !target_) release();
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const std::uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_FOCUS_IN || kind == XCB_FOCUS_OUT) serverLetGo(*event);
        if (kind == XCB_FOCUS_IN) {
            const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            // The window manager gave the window the focus: from now on
            // the server hands it the keys itself.
            if (held_ && target_ && focus->event == targetId_ && focus->detail != XCB_NOTIFY_DETAIL_POINTER &&
                focus->mode != XCB_NOTIFY_MODE_GRAB)
                release();
            return false;
        }
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if ((event->response_type & 0x80) && key->pad0 == resentMark) {
            if (inFlight_ > 0) --inFlight_;
            return false;
        }
        // Keys sent on before this one are still on their way: this one
        // follows them, or it would overtake them. Not for long: a key sent
        // to a window the toolkit has replaced comes back as an error.
        const bool following = inFlight_ > 0 && target_ &&
                               std::chrono::steady_clock::now() - lastSent_ < sentKeysArriveWithin;
        if (!following) inFlight_ = 0;
        // On a loaded machine the program reads late: a key the server sent
        // while the keyboard was held can be read only after the hold ended
        // (the focus that ended it came first). It is the hold's all the same.
        const bool heldWhenSent = held_ || !serverLetGo(*event);
        if (!heldWhenSent && !following) return false;
        // The hotkey pressed again while held (quickly, to hide what it just
        // showed): the server left its grab out for ours, so it comes here,
        // and typed into the window it did nothing a hotkey does.
        if (heldWhenSent && takenAsHotKey(*key)) {
            // Taken after the hold ended, its release may reach nobody.
            if (!held_) releaseHotKeysDown();
            return true;
        }
        if (!held_ && !following && !(target_ && target_->isVisible())) return false;
        if (!target_) {
            waiting_.push_back(*key);
            return true;
        }
        send(*key);
        xcb_flush(connection_);
        return true;
    }

private:
    KeyHold() {
        deadline_.setSingleShot(true);
        deadline_.callOnTimeout([this] { release(); });
    }

    void grab() {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // The keys of other programs' windows come to the root window, ours
        // as they would (the window shown may have the focus already).
        const auto cookie = xcb_grab_keyboard(connection_, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_ASYNC);
        xcb_flush(connection_);
        // The answer waits on a worker: the main thread never waits for the
        // server, which the window manager holds while it takes in a window.
        static const auto answers = dispatch::Queue::makeSerial("org.frelt.keyhold");
        xcb_connection_t* c = connection_;
        const unsigned generation = generation_;
        answers->async([c, cookie, generation] {
            xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(c, cookie, nullptr);
            const bool taken = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
            const bool busy = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
            std::free(reply);
            if (taken || !busy) return;
            dispatch::Queue::main()->after(grabRetryInterval, [generation] {
                KeyHold& hold = shared();
                if (hold.held_ && hold.generation_ == generation) hold.grab();
            });
        });
    }

    static std::shared_ptr<platform::x11::X11HotKeyService> hotKeys() {
        return std::dynamic_pointer_cast<platform::x11::X11HotKeyService>(HotKeyService::shared());
    }

    bool takenAsHotKey(const xcb_key_press_event_t& key) {
        const auto service = hotKeys();
        if (!service || !service->takeKeyFromHold(key)) return false;
        const auto same = [&key](const xcb_key_press_event_t& down) { return down.detail == key.detail; };
        hotKeysDown_.erase(std::remove_if(hotKeysDown_.begin(), hotKeysDown_.end(), same), hotKeysDown_.end());
        if ((key.response_type & 0x7f) == XCB_KEY_PRESS) hotKeysDown_.push_back(key);
        return true;
    }

    // The hold ends before the release of a hotkey's key it took (the
    // hotkey hid the window, which ends the hold at once): the release
    // would reach nobody, and the hotkeys would take the key for held down
    // still and its next press for a repeat.
    void releaseHotKeysDown() {
        const auto service = hotKeys();
        for (xcb_key_press_event_t up : hotKeysDown_) {
            up.response_type = XCB_KEY_RELEASE;
            if (service) service->takeKeyFromHold(up);
        }
        hotKeysDown_.clear();
    }

    void send(xcb_key_press_event_t key) {
        key.event = targetId_;
        key.child = XCB_WINDOW_NONE;
        key.same_screen = 1;
        key.pad0 = resentMark;
        // To the client that made the window: this one.
        xcb_send_event(connection_, 0, targetId_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&key));
        ++inFlight_;
        lastSent_ = std::chrono::steady_clock::now();
    }

    void release() {
        if (!held_) return;
        held_ = false;
        deadline_.stop();
        QObject::disconnect(targetGone_);
        QObject::disconnect(targetHidden_);
        // Typed for a window that did not come: they went nowhere before.
        waiting_.clear();
        releaseHotKeysDown();
        // A menu of ours opened meanwhile took the keyboard by the same
        // grab; it keeps it until it closes.
        if (!QApplication::activePopupWidget())
            ungrabRequest_ = xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME).sequence;
        xcb_flush(connection_);
    }

    // Whether the server had carried out the hold's release when it sent
    // the event: every event tells the last request it had read. The first
    // one after it ends what the hold has to answer for.
    bool serverLetGo(const xcb_generic_event_t& event) {
        if (!ungrabRequest_) return true;
        if (static_cast<std::int32_t>(event.full_sequence - *ungrabRequest_) < 0) return false;
        ungrabRequest_.reset();
        return true;
    }

    xcb_connection_t* connection_ = nullptr;
    bool held_ = false;
    unsigned generation_ = 0;
    QPointer<QWindow> target_;
    xcb_window_t targetId_ = XCB_WINDOW_NONE;
    QMetaObject::Connection targetGone_;
    QMetaObject::Connection targetHidden_;
    std::deque<xcb_key_press_event_t> waiting_;
    // The presses of hotkeys the hold took whose release it has not seen.
    std::vector<xcb_key_press_event_t> hotKeysDown_;
    // The request that let the keyboard go, until the server is seen past it.
    std::optional<std::uint32_t> ungrabRequest_;
    int inFlight_ = 0;
    std::chrono::steady_clock::time_point lastSent_;
    QTimer deadline_;
};

}  // namespace

void holdKeys() {
    assertMainThread("x11::holdKeys");
    if (!available()) return;
    KeyHold::shared().start();
}

void holdKeysFor(QWindow& window) {
    assertMainThread("x11::holdKeysFor");
    if (!available() || !window.handle()) return;
    KeyHold::shared().claim(window);
}

void releaseUnclaimedKeys() {
    assertMainThread("x11::releaseUnclaimedKeys");
    if (!available()) return;
    KeyHold::shared().releaseUnclaimed();
}

}  // namespace platform::qt::x11
