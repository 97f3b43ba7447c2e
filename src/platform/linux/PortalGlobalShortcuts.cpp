/*
 * Gives the program global hotkeys through the desktop portal over D-Bus, and hands them to
 * another hotkey service where the portal cannot serve. start() sets off a chain of asynchronous
 * steps, each begun by the answer to the one before: connection, program name, version, session,
 * bind. Hotkeys are kept as records from the moment they are registered, so they may come before
 * the chain has ended; road_ says which way they go. A bind sends the whole set of records, and
 * its answer or a later signal marks them bound or refuses them. Callbacks reach the service
 * through weak pointers.
 */
#include "platform/linux/PortalGlobalShortcuts.h"

#include <gio/gio.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>
#include <utility>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FailureHook.h"
#include "platform/foundation/Paths.h"
#include "platform/linux/XKeyCodes.h"
#include "platform/log/Log.h"

namespace platform::portal {

namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
// The default path of call(); the Close of a session is the one call here that goes to another,
// the session's own handle.
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* shortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* requestInterface = "org.freedesktop.portal.Request";
constexpr const char* sessionInterface = "org.freedesktop.portal.Session";
constexpr const char* registryInterface = "org.freedesktop.host.portal.Registry";

// Made at the first message, so that it does not depend on the order in which static objects are
// constructed.
Log& portalLog() {
    static Log log(Paths::bundleIdentifier, "hotkeys");
    return log;
}

// Takes a null error too, so that callers can build their messages without a check of their own.
std::string portalErrorText(const GError* error) { return error ? error->message : "no answer"; }

// The shortcuts of a Response or of ShortcutsChanged, a(sa{sv}): id to the
// desktop's description of its trigger (empty when it gives none).
std::map<std::string, std::string> shortcutsOf(GVariant* list) {
    std::map<std::string, std::string> shortcuts;
    // A missing list, or one of another type, gives an empty map, which bound() reads as nothing
    // granted. The type is checked first because the format of the iteration below fits this type
    // alone.
    if (!list || !g_variant_is_of_type(list, G_VARIANT_TYPE("a(sa{sv})"))) return shortcuts;
    GVariantIter iter;
    g_variant_iter_init(&iter, list);
    const gchar* id = nullptr;
    GVariant* properties = nullptr;
    // The & leaves id pointing into the variant, so it is copied and not freed; the @ hands over a
    // reference to the properties, which each round releases.
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        const gchar* trigger = nullptr;
        std::string described;
        if (g_variant_lookup(properties, "trigger_description", "&s", &trigger)) described = trigger;
        shortcuts[id] = described;
        g_variant_unref(properties);
    }
    return shortcuts;
}

}  // namespace

// ---- The bus side -----------------------------------------------------------------------------

struct GlobalShortcutsService::Bus {
    using Reply = std::function<void(GVariant* reply, GError* error)>;
    using Response = std::function<void(std::uint32_t code, GVariant* results)>;

    // Null until the attempt begun in begin() succeeds; owned from then on.
    GDBusConnection* connection = nullptr;
    // Shared by the connection attempt and the method calls, so that one cancel in the destructor
    // ends whatever is still waiting.
    GCancellable* cancellable = g_cancellable_new();
    // Filled with the first session and kept until the bus side goes: createSession() takes a list
    // that is not empty as the sign that the handlers stand.
    std::vector<guint> signalSubscriptions;
    // Apart from the list above because it is tied to the path of one session and is replaced with
    // it; 0 when there is none.
    guint sessionClosedSubscription = 0;
    // Requests waiting for their Response, by the request object's path.
    std::map<std::string, Response> requests;
    // The caller's unique name as request and session paths carry it.
    std::string sender;
    unsigned tokens = 0;

    // Cancelling makes the callbacks of calls still waiting skip their reply functions. That
    // matters for request(), whose reply holds this Bus by a bare pointer.
    ~Bus() {
        g_cancellable_cancel(cancellable);
        if (connection) {
            for (const guint id : signalSubscriptions) g_dbus_connection_signal_unsubscribe(connection, id);
            if (sessionClosedSubscription)
                g_dbus_connection_signal_unsubscribe(connection, sessionClosedSubscription);
            // The portal closes the session of a peer that leaves.
            g_object_unref(connection);
        }
        g_object_unref(cancellable);
    }

    // Counts up so that two requests of one connection get different paths: frelt1, then frelt2.
    std::string nextToken() { return "frelt" + std::to_string(++tokens); }

    // A method call of the portal, answered on the main thread unless the
    // service went first.
    void call(const char* interface, const char* method, GVariant* parameters, const GVariantType* replyType,
              Reply reply, const char* path = portalPath) {
        // The C callback carries one pointer, so the reply function moves to the heap. The
        // callback takes it back into a unique_ptr, which frees it on the cancelled way too.
        auto* pending = new Reply(std::move(reply));
        // A timeout of -1 is GLib's default. With a replyType given, a reply of another type
        // arrives as an error, so reply functions can unpack without checking; a null one accepts
        // any reply.
        g_dbus_connection_call(
            connection, portalName, path, interface, method, parameters, replyType, G_DBUS_CALL_FLAGS_NONE, -1,
            cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Reply> answer(static_cast<Reply*>(data));
                GError* error = nullptr;
                GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                // The cancel comes from ~Bus alone, so by now the object that a reply function may
                // have captured is gone or going.
                if (!cancelled) (*answer)(value, error);
                // The reply function only borrows the value and the error: what it wants to keep
                // it has to copy before it returns.
                if (value) g_variant_unref(value);
                if (error) g_error_free(error);
            },
            pending);
    }

    // A portal method that answers through a Request object: its Response
    // is waited for on the path the portal documents for the token
    // (subscribed before the call, so that no answer is missed), or on the
    // path the call returns where an older portal chose another.
    void request(const char* method, GVariant* parameters, const std::string& token, Response response,
                 std::function<void(GError*)> failed) {
        // With the unique name ":1.42" and the token "frelt1" this is
        // /org/freedesktop/portal/desktop/request/1_42/frelt1. The sender must have been set by
        // connected() before.
        const std::string predicted = std::string(portalPath) + "/request/" + sender + "/" + token;
        requests[predicted] = std::move(response);
        call(shortcutsInterface, method, parameters, G_VARIANT_TYPE("(o)"),
             [this, predicted, failed = std::move(failed)](GVariant* reply, GError* error) {
                 if (!reply) {
                     // The call itself failed, so no Response is waited for any more; the caller
                     // hears of it through failed instead.
                     requests.erase(predicted);
                     failed(error);
                     return;
                 }
                 const gchar* handle = nullptr;
                 g_variant_get(reply, "(&o)", &handle);
                 if (predicted != handle) {
                     // Moving the map node to its new key carries the response function along
                     // without a copy. Where the Response has come already, extract gives an empty
                     // node and nothing is put back.
                     if (auto waiting = requests.extract(predicted)) {
                         waiting.key() = handle;
                         requests.insert(std::move(waiting));
                     }
                 }
             });
    }

    void responded(const std::string& path, std::uint32_t code, GVariant* results) {
        // Taken out of the map before it runs, so a request is answered once at most and its
        // function may begin new requests. The Response signal is subscribed for any path, so one
        // that nobody waits for ends here.
        auto waiting = requests.extract(path);
        if (waiting) waiting.mapped()(code, results);
    }
};

// ---- The service ------------------------------------------------------------------------------

namespace {

using WeakService = std::weak_ptr<GlobalShortcutsService>;

// Signal handlers hold the service weakly; the holder goes with the
// subscription.
void dropWeakService(gpointer data) { delete static_cast<WeakService*>(data); }

// A signal of the portal whose first argument names our session: others'
// sessions are not ours.
bool isForSession(GVariant* parameters, const char* type, const std::string& session) {
    // An empty session means that none is open, and then no signal counts as ours. The type check
    // covers the read below and also the callers' reads of the later arguments.
    if (session.empty() || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(type))) return false;
    GVariant* handle = g_variant_get_child_value(parameters, 0);
    // The handle is an object path in the types the callers pass; g_variant_get_string reads those
    // as well as plain strings.
    const bool ours = session == g_variant_get_string(handle, nullptr);
    g_variant_unref(handle);
    return ours;
}

}  // namespace

std::shared_ptr<GlobalShortcutsService> GlobalShortcutsService::start(Options options) {
    auto service = std::make_shared<GlobalShortcutsService>(Private{}, std::move(options));
    // Not done in the constructor: begin() needs weak_from_this(), which is empty until
    // make_shared has returned.
    service->begin();
    return service;
}

GlobalShortcutsService::GlobalShortcutsService(Private, Options options)
    : options_(std::move(options)), bus_(std::make_unique<Bus>()) {
    // A service marked unavailable stands in where no fallback is given, so the other methods use
    // options_.fallback without a check for null.
    if (!options_.fallback) {
        auto refusing = std::make_shared<HeadlessHotKeyService>();
        refusing->setUnavailable("Global hotkeys are unavailable: the desktop offers no global shortcuts.");
        options_.fallback = refusing;
    }
}

// Defined here, where Bus is a complete type, as destroying the unique_ptr to it requires.
GlobalShortcutsService::~GlobalShortcutsService() = default;

// Either sign is enough. An empty WAYLAND_DISPLAY counts as unset, so together with
// XDG_SESSION_TYPE=x11 the answer is false.
bool GlobalShortcutsService::sessionIsWayland() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (display && *display) || (type && std::string(type) == "wayland");
}

// Keeps letters, digits, '-', '_' and '.', and writes any other byte as % with two hex digits:
// "hotkey 1" becomes "hotkey%201". The % is escaped as well, so two different names never end up
// with the same id.
std::string GlobalShortcutsService::shortcutId(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string id;
    // Unsigned, so that bytes from 0x80 up give table indexes from 0 to 15: 0xC3 gives 'C' and
    // '3'. A negative char would index outside the table.
    for (const unsigned char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (plain) {
            id += static_cast<char>(c);
        } else {
            id += '%';
            id += hex[c >> 4];
            id += hex[c & 0xf];
        }
    }
    return id;
}

// Builds the text that tells the desktop which keys the program would like. It is no more than a
// wish: without a value bind() leaves it out and still asks for the shortcut.
std::optional<std::string> GlobalShortcutsService::preferredTrigger(std::uint32_t qwertyKeyCode,
                                                                     std::uint32_t modifiers) {
    // The US keymap, made once: the key is named by what it types there.
    struct UsKeymap {
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_keymap* keymap = nullptr;
        xkb_state* state = nullptr;
        // Each step is skipped when the one before failed. The state then stays null, which the
        // function answers with no trigger.
        UsKeymap() {
            const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
            if (context) keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
            if (keymap) state = xkb_state_new(keymap);
        }
        ~UsKeymap() {
            if (state) xkb_state_unref(state);
            if (keymap) xkb_keymap_unref(keymap);
            if (context) xkb_context_unref(context);
        }
    };
    static const UsKeymap us;
    // Larger codes are turned away before the cast to 16 bits below, which would make 0x10001 pass
    // for key 1.
    if (qwertyKeyCode > 0xffff || !us.state) return std::nullopt;
    const auto xKeycode = xkeys::xKeycodeForVirtualKeyCode(static_cast<std::uint16_t>(qwertyKeyCode));
    if (!xKeycode) return std::nullopt;
    // No modifier is pressed in this state, so a letter comes out in lower case and a key under
    // its unshifted symbol; the modifiers are spelled out in front instead.
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(us.state, *xKeycode);
    if (keysym == XKB_KEY_NoSymbol) return std::nullopt;
    char name[64];
    if (xkb_keysym_get_name(keysym, name, sizeof name) <= 0) return std::nullopt;
    std::string trigger;
    // The controlKey bit becomes LOGO and the cmdKey bit CTRL: controlKey and shiftKey on the key
    // that types a give "LOGO+SHIFT+a". The order is fixed, so equal modifiers give equal text,
    // which the comparison of asks in bind() needs.
    if (modifiers & carbonmask::controlKey) trigger += "LOGO+";
    if (modifiers & carbonmask::cmdKey) trigger += "CTRL+";
    if (modifiers & carbonmask::optionKey) trigger += "ALT+";
    if (modifiers & carbonmask::shiftKey) trigger += "SHIFT+";
    return trigger + name;
}

// Finds the address of the bus and starts connecting, without waiting for the connection. Failures
// arrive later on the main thread, so the caller of start() holds the service before it hears of
// one.
void GlobalShortcutsService::begin() {
    std::string address;
    if (options_.busAddress) {
        address = *options_.busAddress;
    } else {
        GError* error = nullptr;
        gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!found) {
            const std::string problem = "no session bus (" + portalErrorText(error) + ")";
            if (error) g_error_free(error);
            // Told once the run loop runs, as every other answer.
            dispatch::Queue::main()->async([weak = WeakService(weak_from_this()), problem] {
                if (auto self = weak.lock()) self->fallBack(problem);
            });
            return;
        }
        address = found;
        g_free(found);
    }
    // The message bus flag makes GLib greet the bus, which gives the connection the unique name
    // that connected() reads.
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    // A connection of the service's own, not the one GLib shares across the process: when it is
    // released the bus sees this peer leave, and its portal session ends.
    g_dbus_connection_new_for_address(
        address.c_str(), flags, nullptr, bus_->cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<WeakService> weak(static_cast<WeakService*>(data));
            GError* error = nullptr;
            GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
            const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            const std::string problem = connection ? "" : portalErrorText(error);
            if (error) g_error_free(error);
            auto self = weak->lock();
            // Nobody is left to take the new connection over, so it is released here.
            if (!self || cancelled) {
                if (connection) g_object_unref(connection);
                return;
            }
            // Set to null on failure as well: connected() tells failure by that, and problem says
            // why.
            self->bus_->connection = connection;
            self->connected(problem);
        },
        new WeakService(weak_from_this()));
}

void GlobalShortcutsService::connected(std::string problem) {
    if (!bus_->connection) {
        fallBack("the session bus cannot be reached (" + problem + ")");
        return;
    }
    // Request and session objects carry the caller's unique name, without
    // its colon and with its dots as underscores.
    std::string sender = g_dbus_connection_get_unique_name(bus_->connection);
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.') c = '_';
    // Has to be in place before the first request(), which builds its path from it.
    bus_->sender = sender;
    // Without a name to give, the registry step is left out and the probe follows at once.
    if (options_.appId.empty()) {
        probe();
        return;
    }
    // A program that runs outside a sandbox says who it is before any other
    // portal call, so that the desktop keeps what it grants under its name.
    // A portal without the registry (or one that knows the name from the
    // program's scope already) answers with an error: nothing is lost.
    const WeakService weak = weak_from_this();
    // The null makes an empty dictionary of options. The reply's type is left open because its
    // content is not read: probe() follows on success and on error alike.
    bus_->call(registryInterface, "Register", g_variant_new("(sa{sv})", options_.appId.c_str(), nullptr), nullptr,
               [weak](GVariant*, GError* error) {
                   auto self = weak.lock();
                   if (!self) return;
                   if (error)
                       portalLog().write(LogLevel::Info, "The portal's host registry did not take the program's name: " +
                                                             portalErrorText(error));
                   self->probe();
               });
}

// Reads the version property of the shortcuts interface to learn whether the portal offers it at
// all. Version 0 stands for every way of not having it: an error, a value of another type, or a 0
// that was really sent.
void GlobalShortcutsService::probe() {
    const WeakService weak = weak_from_this();
    bus_->call("org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", shortcutsInterface, "version"),
               G_VARIANT_TYPE("(v)"), [weak](GVariant* reply, GError* error) {
                   auto self = weak.lock();
                   if (!self) return;
                   std::uint32_t version = 0;
                   if (reply) {
                       GVariant* value = nullptr;
                       g_variant_get(reply, "(v)", &value);
                       if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) version = g_variant_get_uint32(value);
                       g_variant_unref(value);
                   }
                   if (version == 0) {
                       self->fallBack("the desktop portal offers no global shortcuts (" +
                                      (reply ? std::string("no version") : portalErrorText(error)) + ")");
                       return;
                   }
                   self->version_ = version;
                   // Set before the session is asked for, because bind() does nothing on any other
                   // road.
                   self->road_ = Road::portal;
                   portalLog().write(LogLevel::Default, "Global hotkeys through the desktop portal, version " +
                                                            std::to_string(version));
                   // Made even when no hotkey is held yet. Hotkeys registered before this moment
                   // go out with the bind that follows the new session.
                   self->createSession();
                   // Double taps are known now not to work everywhere.
                   self->limitationChanged();
               });
}

void GlobalShortcutsService::fallBack(const std::string& why) {
    // A second call would install the handlers again and register the records twice.
    if (road_ == Road::fallback) return;
    road_ = Road::fallback;
    portalLog().write(LogLevel::Default, "Global hotkeys without the desktop portal: " + why);
    const WeakService weak = weak_from_this();
    // The handlers go in before the records are registered, so that the fallback has someone to
    // tell from its first hotkey on.
    fallbackSubscriptions_.push_back(options_.fallback->installEventHandler([weak](const HotKeyEvent& event) {
        // Registered under the same ids: the event is ours as it stands.
        if (auto self = weak.lock()) self->deliver(event);
    }));
    fallbackSubscriptions_.push_back(
        options_.fallback->installRefusalHandler([weak](EventHotKeyRef fallbackRef, HotKeyStatus status) {
            auto self = weak.lock();
            if (!self) return;
            // The fallback numbers its hotkeys itself, so its ref is looked up among the records
            // and the caller is told the one it knows.
            for (const auto& [ref, record] : self->records_)
                if (record.fallbackRef == fallbackRef) {
                    // The loop must end here, since refuse() erases the record it stands on.
                    self->refuse({ref}, status);
                    return;
                }
        }));
    // Collected first and refused after the loop, because refuse() erases from the map being
    // walked.
    std::vector<std::pair<EventHotKeyRef, HotKeyStatus>> refused;
    for (auto& [ref, record] : records_) {
        EventHotKeyRef fallbackRef = 0;
        const auto status = options_.fallback->registerLabelledHotKey(record.keyCode, record.modifiers, record.id,
                                                                      fallbackRef, record.label);
        // A refused record keeps no fallbackRef, so refuse() has nothing to unregister for it.
        if (status == HotKeyStatus::noErr) record.fallbackRef = fallbackRef;
        else refused.emplace_back(ref, status);
    }
    for (const auto& [ref, status] : refused) refuse({ref}, status);
    limitationChanged();
}

// Empty while the road is undecided as well as on the portal. fallBack() calls limitationChanged()
// once this answer may be another.
std::optional<std::string> GlobalShortcutsService::limitation() const {
    if (road_ == Road::fallback) return options_.fallback->limitation();
    return std::nullopt;
}

std::optional<std::string> GlobalShortcutsService::doubleTapLimitation() const {
    // The portal takes key combinations only, and XWayland passes the
    // program the modifier keys only while one of its windows has the focus.
    // Without the portal limitation() says that of every hotkey.
    if (road_ != Road::portal) return std::nullopt;
    return "The desktop runs Wayland: it gives programs global hotkeys for key combinations, not for a double tap "
           "of a modifier. Choose a combination of keys for a hotkey that works everywhere.";
}

// No value means that the ref is unknown or not bound; an empty text means bound to a trigger that
// the desktop does not describe.
std::optional<std::string> GlobalShortcutsService::triggerOf(EventHotKeyRef ref) const {
    const auto found = records_.find(ref);
    if (found == records_.end() || found->second.state != State::bound) return std::nullopt;
    return found->second.trigger;
}

// Makes up the label the portal needs from the hotkey's number: id 3 gives the name "hotkey 3" and
// the shortcut id "hotkey%203". The key code serves as the US position too.
HotKeyStatus GlobalShortcutsService::registerEventHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                         EventHotKeyID id, EventHotKeyRef& ref) {
    HotKeyLabel label;
    label.name = "hotkey " + std::to_string(id.id);
    label.qwertyKeyCode = keyCode;
    return registerLabelledHotKey(keyCode, modifiers, id, ref, label);
}

// On the portal road, or before a road is chosen, noErr means that the wish is recorded, not that
// the desktop granted it; a later no comes through refuse(). On the fallback road the answer is
// the fallback's own, and a failure leaves no record behind.
HotKeyStatus GlobalShortcutsService::registerLabelledHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                            EventHotKeyID id, EventHotKeyRef& ref,
                                                            const HotKeyLabel& label) {
    assertMainThread("GlobalShortcutsService::registerLabelledHotKey");
    Record record{keyCode, modifiers, id, label, shortcutId(label.name), State::pending, "", std::nullopt};
    if (road_ == Road::fallback) {
        EventHotKeyRef fallbackRef = 0;
        const auto status = options_.fallback->registerLabelledHotKey(keyCode, modifiers, id, fallbackRef, label);
        if (status != HotKeyStatus::noErr) return status;
        record.fallbackRef = fallbackRef;
    } else {
        // The portal tells one shortcut per id.
        for (const auto& [held, other] : records_)
            if (other.shortcutId == record.shortcutId) return HotKeyStatus::refused;
    }
    // Written on success alone. Refs count up, so that of a removed hotkey is not given to the
    // next one, and an answer that comes late for it finds no record.
    ref = nextRef_++;
    records_[ref] = std::move(record);
    // While the road is undecided nothing is sent: the record waits for fallBack() or for the
    // first bind.
    if (road_ == Road::portal) scheduleBind();
    return HotKeyStatus::noErr;
}

HotKeyStatus GlobalShortcutsService::unregisterEventHotKey(EventHotKeyRef ref) {
    assertMainThread("GlobalShortcutsService::unregisterEventHotKey");
    const auto found = records_.find(ref);
    if (found == records_.end()) return HotKeyStatus::invalid;
    // Moved out so that the record is gone before the fallback is called, whatever that answers.
    // On the portal road a single shortcut is not withdrawn by itself; the next bind names the set
    // that is left.
    const Record record = std::move(found->second);
    records_.erase(found);
    if (record.fallbackRef) return options_.fallback->unregisterEventHotKey(*record.fallbackRef);
    // The desktop's list follows what the program holds.
    if (road_ == Road::portal) scheduleBind();
    return HotKeyStatus::noErr;
}

// Removes the records and tells their owners later. Callers pass a list gathered beforehand, never
// one walked live, as this erases from records_; refs no longer held are passed over and not told.
void GlobalShortcutsService::refuse(const std::vector<EventHotKeyRef>& refs, HotKeyStatus why) {
    std::vector<EventHotKeyRef> gone;
    for (const auto ref : refs) {
        const auto found = records_.find(ref);
        if (found == records_.end()) continue;
        if (found->second.fallbackRef) options_.fallback->unregisterEventHotKey(*found->second.fallbackRef);
        records_.erase(found);
        gone.push_back(ref);
    }
    // The handlers unregister what they held: the records are gone already,
    // so that asks nothing more of the desktop.
    for (const auto ref : gone) refuseLater(ref, why);
}

// ---- The portal's session ---------------------------------------------------------------------

void GlobalShortcutsService::createSession() {
    // bind() comes here for new registrations while the answer is still out; one session is asked
    // for at a time.
    if (creatingSession_) return;
    creatingSession_ = true;
    const WeakService weak = weak_from_this();
    // Once per connection, not per session: the handlers compare with the session handle of the
    // moment, so they serve a later session as they stand.
    if (bus_->signalSubscriptions.empty()) {
        const auto subscribe = [&](const char* interface, const char* member, GDBusSignalCallback callback) {
            // Each subscription gets a weak pointer of its own, since each deletes the one it was
            // given.
            bus_->signalSubscriptions.push_back(g_dbus_connection_signal_subscribe(
                bus_->connection, portalName, interface, member, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, callback,
                new WeakService(weak), dropWeakService));
        };
        // Has to stand before the first request goes out. Requests share this one subscription,
        // and responded() sorts the answers by path.
        subscribe(requestInterface, "Response",
                  [](GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                     GVariant* parameters, gpointer data) {
                      // The locked pointer keeps the service, and with it the Bus, alive until the
                      // handler is done, whatever the response function lets go of.
                      auto self = static_cast<WeakService*>(data)->lock();
                      if (!self || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
                      guint32 code = 0;
                      GVariant* results = nullptr;
                      g_variant_get(parameters, "(u@a{sv})", &code, &results);
                      self->bus_->responded(path, code, results);
                      g_variant_unref(results);
                  });
        // A press and a release: the same arguments, told apart by which
        // signal it is. Signals of sessions not ours are none of ours.
        for (const char* member : {"Activated", "Deactivated"})
            subscribe(shortcutsInterface, member,
                      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                         GVariant* parameters, gpointer data) {
                          auto self = static_cast<WeakService*>(data)->lock();
                          if (!self || !isForSession(parameters, "(osta{sv})", self->sessionHandle_)) return;
                          const gchar* id = nullptr;
                          g_variant_get_child(parameters, 1, "&s", &id);
                          self->activated(id, std::strcmp(signal, "Activated") == 0);
                      });
        subscribe(shortcutsInterface, "ShortcutsChanged",
                  [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     gpointer data) {
                      auto self = static_cast<WeakService*>(data)->lock();
                      if (!self || !isForSession(parameters, "(oa(sa{sv}))", self->sessionHandle_)) return;
                      GVariant* list = g_variant_get_child_value(parameters, 1);
                      self->shortcutsChanged(shortcutsOf(list));
                      g_variant_unref(list);
                  });
    }
    // One token serves for both: the paths of requests and of sessions lie in different branches
    // and do not clash.
    const std::string token = bus_->nextToken();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
    bus_->request(
        "CreateSession", g_variant_new("(a{sv})", &options), token,
        [weak](std::uint32_t code, GVariant* results) {
            auto self = weak.lock();
            if (!self) return;
            // Documented as a string, though it holds an object path.
            const gchar* handle = nullptr;
            if (!g_variant_lookup(results, "session_handle", "&s", &handle))
                g_variant_lookup(results, "session_handle", "&o", &handle);
            // A refused request may carry no handle; it becomes the empty text, which
            // sessionCreated() takes as failure.
            self->sessionCreated(code, handle ? handle : "");
        },
        [weak](GError* error) {
            auto self = weak.lock();
            if (!self) return;
            self->creatingSession_ = false;
            self->road_ = Road::undecided;
            self->fallBack("the desktop portal made no shortcut session (" + portalErrorText(error) + ")");
        });
}

void GlobalShortcutsService::sessionCreated(std::uint32_t response, const std::string& handle) {
    creatingSession_ = false;
    // 0 is success. An answer that reports success but names no session is of no use either, so it
    // takes the same way.
    if (response != 0 || handle.empty()) {
        // Without a session no shortcut can be bound: the XWayland grabs, and
        // the notice about them, as where there is no portal.
        road_ = Road::undecided;
        fallBack("the desktop portal refused a shortcut session (response " + std::to_string(response) + ")");
        return;
    }
    sessionHandle_ = handle;
    // Makes bind() send the set even if it equals the last one, as this session knows none of it,
    // and keeps it from sending an empty one.
    sessionHasBound_ = false;
    const WeakService weak = weak_from_this();
    // Bound to this session's path, so the closing of another session does not arrive here.
    // Dropped when the session is closed or given up.
    bus_->sessionClosedSubscription = g_dbus_connection_signal_subscribe(
        bus_->connection, portalName, sessionInterface, "Closed", handle.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
            if (auto self = static_cast<WeakService*>(data)->lock()) self->sessionClosed();
        },
        new WeakService(weak), dropWeakService);
    // Takes up the hotkeys registered while the session was being made.
    bind();
}

void GlobalShortcutsService::sessionClosed() {
    portalLog().write(LogLevel::Default, "The desktop portal closed the shortcut session");
    if (bus_->sessionClosedSubscription) {
        g_dbus_connection_signal_unsubscribe(bus_->connection, bus_->sessionClosedSubscription);
        bus_->sessionClosedSubscription = 0;
    }
    // With no handle, the next registration makes bind() ask for a new session; none is made here.
    sessionHandle_.clear();
    granted_.clear();
    lastAsk_.clear();
    // Its shortcuts went with it.
    std::vector<EventHotKeyRef> withdrawn;
    // Records still pending are kept, to be named in a later bind.
    for (const auto& [ref, record] : records_)
        if (record.state == State::bound) withdrawn.push_back(ref);
    refuse(withdrawn, HotKeyStatus::declined);
}

void GlobalShortcutsService::scheduleBind() {
    // Three hotkeys registered in a row find the first one's bind already scheduled and go out as
    // one request with three shortcuts.
    if (bindScheduled_) return;
    bindScheduled_ = true;
    // One bind for all the registrations of one round.
    dispatch::Queue::main()->async([weak = WeakService(weak_from_this())] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before bind() runs, so that a change made from then on schedules a round of its
        // own.
        self->bindScheduled_ = false;
        self->bind();
    });
}

// Brings the desktop's set in line with the records: an ask names every shortcut held, not just
// the new ones. Depending on where things stand it makes a session first, waits for the ask under
// way, finds the set granted already, or asks.
void GlobalShortcutsService::bind() {
    if (road_ != Road::portal) return;
    if (sessionHandle_.empty()) {
        // sessionCreated() calls bind() again once the session stands.
        if (!records_.empty()) createSession();
        return;
    }
    if (bindInFlight_) {
        // bound() asks once more when the answer is in. However many changes came meanwhile, that
        // one ask covers them.
        bindAgain_ = true;
        return;
    }
    // Refs, not pointers to records: a hotkey may be unregistered before the answer comes, so
    // bound() looks each one up anew.
    std::vector<EventHotKeyRef> asked;
    for (const auto& [ref, record] : records_) asked.push_back(ref);
    // Nothing held and nothing bound yet: nothing to ask.
    if (asked.empty() && !sessionHasBound_) return;
    Ask ask;
    for (const auto ref : asked) {
        const Record& record = records_.at(ref);
        // The id, the text for the user and the wished trigger, in this order; the trigger is
        // empty for a key without a name on the US layout.
        ask.emplace_back(record.shortcutId,
                         record.label.description.empty() ? record.label.name : record.label.description,
                         preferredTrigger(record.label.qwertyKeyCode, record.modifiers).value_or(""));
    }
    // The same set again (the hotkeys made anew for another keyboard layout,
    // say), all granted last time: the desktop has them already.
    const bool allGranted = std::all_of(ask.begin(), ask.end(), [&](const auto& shortcut) {
        return granted_.count(std::get<0>(shortcut)) > 0;
    });
    // The order of an ask follows the records, which changes when the same hotkeys are registered
    // in another order. Sorted, {a, b} and {b, a} compare equal.
    Ask sorted = ask;
    std::sort(sorted.begin(), sorted.end());
    if (sessionHasBound_ && sorted == lastAsk_ && allGranted) {
        // Records made anew start as pending, so they take over the earlier grant and its trigger
        // here. Had one shortcut been missing from the grants, the whole set would be asked for
        // again.
        for (const auto ref : asked) {
            Record& record = records_.at(ref);
            record.state = State::bound;
            record.trigger = granted_.at(record.shortcutId);
        }
        return;
    }
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& [id, description, trigger] : ask) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(description.c_str()));
        // Left out rather than sent empty.
        if (!trigger.empty())
            g_variant_builder_add(&properties, "{sv}", "preferred_trigger", g_variant_new_string(trigger.c_str()));
        // Passing the builder's address ends it and takes its content, so each shortcut has a
        // fresh one and none is cleared by hand.
        g_variant_builder_add(&shortcuts, "(sa{sv})", id.c_str(), &properties);
    }
    const std::string token = bus_->nextToken();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    bindInFlight_ = true;
    // Becomes lastAsk_ when bound() hears the outcome; until then lastAsk_ and granted_ both
    // describe the ask before.
    pendingAsk_ = std::move(sorted);
    const WeakService weak = weak_from_this();
    bus_->request(
        "BindShortcuts",
        g_variant_new("(oa(sa{sv})sa{sv})", sessionHandle_.c_str(), &shortcuts, "", &options), token,
        [weak, asked](std::uint32_t code, GVariant* results) {
            auto self = weak.lock();
            if (!self) return;
            // Stays empty for any code but 0, so that bound() then refuses each hotkey asked for.
            std::map<std::string, std::string> granted;
            if (code == 0) {
                GVariant* list = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
                granted = shortcutsOf(list);
                if (list) g_variant_unref(list);
            }
            self->bound(asked, code, granted);
        },
        [weak, asked](GError* error) {
            auto self = weak.lock();
            if (!self) return;
            portalLog().write(LogLevel::Error, "The desktop portal did not bind the hotkeys: " + portalErrorText(error));
            // The missing response tells bound() that the call itself failed, as against an answer
            // in which the desktop said no.
            self->bound(asked, std::nullopt, {});
        });
}

// Settles the hotkeys of one ask: those granted become bound, the others are refused. A response
// of nullopt is a failed call, which first gets a second try in a new session if this one has
// bound before.
void GlobalShortcutsService::bound(const std::vector<EventHotKeyRef>& asked, std::optional<std::uint32_t> response,
                                   const std::map<std::string, std::string>& granted) {
    bindInFlight_ = false;
    if (!response && sessionHasBound_) {
        // A portal that binds once per session: a session of its own for the
        // new set (a fresh session that fails too refuses them below).
        // The old one goes, and the shortcuts it holds with it.
        bus_->call(sessionInterface, "Close", nullptr, nullptr, [](GVariant*, GError*) {}, sessionHandle_.c_str());
        // While the handle is empty, late signals of the old session fail isForSession().
        sessionHandle_.clear();
        if (bus_->sessionClosedSubscription) {
            // Otherwise a Closed signal of the old session would reach sessionClosed() and
            // withdraw hotkeys that the new session is to take over.
            g_dbus_connection_signal_unsubscribe(bus_->connection, bus_->sessionClosedSubscription);
            bus_->sessionClosedSubscription = 0;
        }
        granted_.clear();
        lastAsk_.clear();
        // The new session binds the records as they are by then. sessionCreated() has set
        // sessionHasBound_ to false, so a failure there does not come through this branch again
        // and the retry cannot loop.
        createSession();
        return;
    }
    // A refusal counts too: the session has had its bind, so a call that fails after it is tried
    // in a new one.
    if (response) sessionHasBound_ = true;
    lastAsk_ = std::exchange(pendingAsk_, {});
    // Replaced, not merged: what this answer does not list is no longer granted.
    granted_ = granted;
    if (response && *response != 0)
        portalLog().write(LogLevel::Error, "The desktop did not bind the hotkeys (response " +
                                               std::to_string(*response) + ")");
    std::vector<EventHotKeyRef> refused;
    for (const auto ref : asked) {
        const auto found = records_.find(ref);
        // Unregistered meanwhile.
        if (found == records_.end()) continue;
        Record& record = found->second;
        const auto grant = granted.find(record.shortcutId);
        if (grant == granted.end()) {
            refused.push_back(ref);
            continue;
        }
        record.state = State::bound;
        record.trigger = grant->second;
        portalLog().write(LogLevel::Info, "Hotkey " + record.label.name + " bound by the desktop to " +
                                              (grant->second.empty() ? std::string("a trigger it does not describe")
                                                                     : grant->second));
    }
    refuse(refused, HotKeyStatus::declined);
    // Comes after the refusals, so that the refused hotkeys, gone from the records by now, are not
    // asked for again.
    if (bindAgain_) {
        bindAgain_ = false;
        bind();
    }
}

// Registration keeps the ids distinct on this road, so one record at most answers. A press that
// arrives after its hotkey was unregistered finds none and is dropped.
void GlobalShortcutsService::activated(const std::string& id, bool pressed) {
    for (const auto& [ref, record] : records_) {
        if (record.shortcutId != id) continue;
        // The portal's time is not the X server's: the window shown in answer
        // asks for the focus with the server's time now.
        deliver(HotKeyEvent{pressed ? HotKeyEvent::kindPressed : HotKeyEvent::kindReleased, record.id, 0});
        // Ends the walk at once, as a handler of the event may register or unregister hotkeys and
        // so change the map.
        return;
    }
}

// Takes the list as the session's whole set: a bound hotkey missing from it has been withdrawn. A
// pending one missing from it is left alone, as its own ask may still be unanswered.
void GlobalShortcutsService::shortcutsChanged(const std::map<std::string, std::string>& shortcuts) {
    granted_ = shortcuts;
    std::vector<EventHotKeyRef> withdrawn;
    for (auto& [ref, record] : records_) {
        const auto found = shortcuts.find(record.shortcutId);
        if (found != shortcuts.end()) {
            // A pending hotkey that the desktop lists counts as bound from here on, without
            // waiting for the answer to its ask.
            record.state = State::bound;
            if (record.trigger != found->second)
                portalLog().write(LogLevel::Default, "Hotkey " + record.label.name + " moved by the desktop to " +
                                                         found->second);
            record.trigger = found->second;
        } else if (record.state == State::bound) {
            // The user took it back in the desktop's settings.
            withdrawn.push_back(ref);
        }
    }
    // Done after the loop, since refuse() erases from the map it walks.
    refuse(withdrawn, HotKeyStatus::declined);
}

// ---- Start-up ---------------------------------------------------------------------------------

bool installGlobalShortcuts(const std::string& appId) {
    // Outside Wayland the shared service stays as it is, and false tells the caller so.
    if (!GlobalShortcutsService::sessionIsWayland()) return false;
    GlobalShortcutsService::Options options;
    options.appId = appId;
    // The service shared until now becomes the fallback. It is fetched before setShared() puts the
    // new one in its place.
    options.fallback = HotKeyService::shared();
    // start() returns before the portal has answered; hotkeys registered in the meantime wait as
    // records.
    HotKeyService::setShared(GlobalShortcutsService::start(std::move(options)));
    return true;
}

}  // namespace platform::portal
