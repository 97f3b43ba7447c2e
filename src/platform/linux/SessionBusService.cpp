#include "platform/linux/SessionBusService.h"

#include <gio/gio.h>

#include <chrono>
#include <thread>

#include "platform/foundation/URL.h"

namespace platform::dbus {

namespace {

constexpr int forwardTimeoutMs = 5000;
// A hand-over to an instance that starts at the same moment is served once
// that one's run loop runs, after its launch: at login, on a busy machine,
// that may take many seconds. One that ends meanwhile is told at once.
constexpr int handOverTimeoutMs = 30000;
// How long a start waits for an owner that went away while it was asked (it
// was quitting: saving and backing up take a moment) to let go of the name.
constexpr auto ownerLeavingWait = std::chrono::seconds(10);
// RequestName flags and replies of the bus daemon.
constexpr guint32 doNotQueue = 4;
constexpr guint32 primaryOwner = 1;
constexpr guint32 alreadyOwner = 4;

// The bus carries file names as UTF-8 text. A name that is not (a Latin-1
// byte from an old disk) travels as its file URL, whose escapes keep every
// byte, and is a path again on the other side: paths handed over are
// absolute, so no path is taken for a URL.
std::string onTheBus(const std::string& path) {
    if (g_utf8_validate(path.c_str(), static_cast<gssize>(path.size()), nullptr)) return path;
    return URL::fileURL(path).string();
}

std::string offTheBus(const std::string& text) {
    if (text.rfind("file:", 0) != 0) return text;
    const auto url = URL::fromString(text);
    return url && url->isFileURL() ? url->path() : text;
}

std::string errorText(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

// The owner took no call because it is going or gone: it ended, or left the
// bus, before answering, or never answered at all. One that answers with an
// error (no such object or method) is there and stays.
bool ownerIsLeaving(const GError* error) {
    return error && (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
                     g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                     g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                     g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
                     g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT));
}

// The suffix, after the bus name, of the error an owner that quits answers
// every request with.
constexpr const char* quittingError = ".Error.Quitting";

// The owner answered that it quits: it serves no request any more, and the
// name comes free once it has ended.
bool ownerSaysItQuits(const GError* error, const std::string& busName) {
    if (!error || !g_dbus_error_is_remote_error(error)) return false;
    gchar* name = g_dbus_error_get_remote_error(error);
    const bool quitting = name && busName + quittingError == name;
    g_free(name);
    return quitting;
}

// Waits until `name` is owned (`owned` true) or free, at most `wait`;
// whether it is.
bool waitUntilName(GDBusConnection* connection, const std::string& name, bool owned, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
                                                      G_DBUS_CALL_FLAGS_NONE, forwardTimeoutMs, nullptr, nullptr);
        if (!reply) return false;
        gboolean hasOwner = TRUE;
        g_variant_get(reply, "(b)", &hasOwner);
        g_variant_unref(reply);
        if (static_cast<bool>(hasOwner) == owned) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool waitUntilNameIsFree(GDBusConnection* connection, const std::string& name, std::chrono::milliseconds wait) {
    return waitUntilName(connection, name, false, wait);
}

GDBusConnection* connect(const std::optional<std::string>& busAddress, std::string& problem) {
    GError* error = nullptr;
    std::string address;
    if (busAddress) {
        address = *busAddress;
    } else {
        gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!found) {
            problem = errorText(error);
            return nullptr;
        }
        address = found;
        g_free(found);
    }
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* connection =
        g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &error);
    if (!connection) problem = errorText(error);
    return connection;
}

}  // namespace

struct SessionBusService::State {
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    guint registration = 0;
    std::string interfaceName;
    AddFilesHandler onAddFiles;
    ToggleHandler onToggle;
    std::function<bool()> quitting;

    ~State() {
        if (connection && registration) g_dbus_connection_unregister_object(connection, registration);
        if (node) g_dbus_node_info_unref(node);
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
    }

    static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<State*>(data);
        const bool known = g_strcmp0(method, "Toggle") == 0 || g_strcmp0(method, "AddFiles") == 0;
        if (known && self->quitting && self->quitting()) {
            // Served now, the files would go to a process about to end, and
            // the start that handed them would end too: it waits for this
            // one to end instead, and takes its place.
            g_dbus_method_invocation_return_dbus_error(invocation, (self->interfaceName + quittingError).c_str(),
                                                       "The running instance is quitting");
            return;
        }
        if (g_strcmp0(method, "Toggle") == 0) {
            // Answered first as well: a desktop shortcut that runs
            // frelt --toggle waits for it.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            if (self->onToggle) self->onToggle();
            return;
        }
        if (g_strcmp0(method, "AddFiles") != 0) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                       "No such method");
            return;
        }
        std::vector<std::string> paths;
        GVariantIter* iter = nullptr;
        g_variant_get(parameters, "(as)", &iter);
        const gchar* path = nullptr;
        while (g_variant_iter_loop(iter, "&s", &path)) paths.push_back(offTheBus(path));
        g_variant_iter_free(iter);
        // Answer first: the caller is a process that waits to end.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (self->onAddFiles) self->onAddFiles(paths);
    }
};

std::string SessionBusService::introspectionXML(const std::string& interfaceName) {
    return "<node><interface name='" + interfaceName +
           "'><method name='AddFiles'><arg type='as' name='paths' direction='in'/></method>"
           "<method name='Toggle'/></interface></node>";
}

SessionBusService::SessionBusService(std::unique_ptr<State> state) : state_(std::move(state)) {}
SessionBusService::~SessionBusService() = default;

void SessionBusService::refuseRequestsWhile(std::function<bool()> quitting) { state_->quitting = std::move(quitting); }

namespace {

using Identity = SessionBusService::Identity;
using Outcome = SessionBusService::Outcome;
using Request = SessionBusService::Request;
using Result = SessionBusService::Result;
using State = SessionBusService::State;

// Serves the object and asks for the name. False, with the reason in
// `result`, when the object cannot be served or the name not asked for;
// otherwise the outcome is `owner`, or left for the hand-over when another
// process owns the name.
bool claimName(State& state, const Identity& identity, Result& result) {
    GError* error = nullptr;
    // The object first, so that a caller who sees the name finds it.
    static const GDBusInterfaceVTable vtable = {&State::methodCall, nullptr, nullptr, {nullptr}};
    state.registration = g_dbus_connection_register_object(state.connection, identity.objectPath.c_str(),
                                                           state.node->interfaces[0], &vtable, &state, nullptr, &error);
    if (!state.registration) {
        result.message = errorText(error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        state.connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", identity.busName.c_str(), doNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        forwardTimeoutMs, nullptr, &error);
    if (!reply) {
        result.outcome = Outcome::noBus;
        result.message = "The session bus refused the name (" + errorText(error) + "): this start runs alone";
        return false;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer == primaryOwner || answer == alreadyOwner) {
        result.outcome = Outcome::owner;
        return true;
    }
    // Taken: the owner serves the object.
    g_dbus_connection_unregister_object(state.connection, state.registration);
    state.registration = 0;
    return true;
}

// Hands the request to the name's owner: `result` forwarded, or ownerSilent
// with the start of its message and the call's `error`.
void forward(State& state, const Identity& identity, Request request, const std::vector<std::string>& files,
             int timeoutMs, Result& result, GError** error) {
    if (request == Request::toggle) {
        GVariant* reply = g_dbus_connection_call_sync(state.connection, identity.busName.c_str(),
                                                      identity.objectPath.c_str(), identity.busName.c_str(), "Toggle",
                                                      nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                      timeoutMs, nullptr, error);
        if (!reply) {
            result.outcome = Outcome::ownerSilent;
            result.message = "The running instance did not show or hide its window: ";
            return;
        }
        g_variant_unref(reply);
        result.outcome = Outcome::forwarded;
        return;
    }
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& file : files) g_variant_builder_add(&builder, "s", onTheBus(file).c_str());
    GVariant* reply = g_dbus_connection_call_sync(state.connection, identity.busName.c_str(),
                                                  identity.objectPath.c_str(), identity.busName.c_str(), "AddFiles",
                                                  g_variant_new("(as)", &builder), nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, error);
    if (!reply) {
        result.outcome = Outcome::ownerSilent;
        result.message = "The running instance did not take the files: ";
        return;
    }
    g_variant_unref(reply);
    result.outcome = Outcome::forwarded;
}

// Hands the request over (see forward). True when the owner went away
// instead of answering, or answered that it quits, and, `outlast` set, has let go of
// the name since: the caller may then take its place. Otherwise `result`
// holds what came of it, with the call's error in its message.
bool forwardUnlessOwnerLeaves(State& state, const Identity& identity, Request request,
                              const std::vector<std::string>& files, int timeoutMs, bool outlast, Result& result) {
    GError* error = nullptr;
    forward(state, identity, request, files, timeoutMs, result, &error);
    // One that says it quits may be showing the user an alert of its quit,
    // for as long as the user takes to answer: it is waited for as long as
    // it says so, asked again now and then (the name may have gone to
    // another start meanwhile, which takes the request).
    while (outlast && result.outcome == Outcome::ownerSilent && ownerSaysItQuits(error, identity.busName)) {
        g_clear_error(&error);
        if (waitUntilNameIsFree(state.connection, identity.busName, ownerLeavingWait)) return true;
        result = Result{};
        forward(state, identity, request, files, timeoutMs, result, &error);
    }
    if (result.outcome != Outcome::ownerSilent) return false;
    if (outlast && ownerIsLeaving(error) && waitUntilNameIsFree(state.connection, identity.busName, ownerLeavingWait)) {
        g_error_free(error);
        return true;
    }
    result.message += errorText(error);
    return false;
}

// Connects `state` to the bus; false, with `result` noBus, where there is
// none to connect to.
bool connectState(State& state, const std::optional<std::string>& busAddress, Result& result) {
    std::string problem;
    state.connection = connect(busAddress, problem);
    if (state.connection) return true;
    result.outcome = Outcome::noBus;
    result.message = "No session bus (" + problem + "): this start runs alone";
    return false;
}

}  // namespace

SessionBusService::Result SessionBusService::claim(const Identity& identity, const std::vector<std::string>& files,
                                                   AddFilesHandler onAddFiles,
                                                   const std::optional<std::string>& busAddress) {
    return claim(identity, Request::addFiles, files, std::move(onAddFiles), nullptr, busAddress);
}

SessionBusService::Result SessionBusService::claim(const Identity& identity, Request request,
                                                   const std::vector<std::string>& files, AddFilesHandler onAddFiles,
                                                   ToggleHandler onToggle,
                                                   const std::optional<std::string>& busAddress) {
    Result result;
    auto state = std::make_unique<State>();
    if (!connectState(*state, busAddress, result)) return result;
    state->interfaceName = identity.busName;
    state->onAddFiles = std::move(onAddFiles);
    state->onToggle = std::move(onToggle);
    GError* error = nullptr;
    state->node = g_dbus_node_info_new_for_xml(introspectionXML(identity.busName).c_str(), &error);
    if (!state->node) {
        result.message = errorText(error);
        return result;
    }

    // An owner that goes away while this start asks it (it was quitting)
    // leaves the name to this start, once it has let go of it: otherwise
    // this start would end too, and nothing would run.
    for (bool ownerLeft = false;; ownerLeft = true) {
        if (!claimName(*state, identity, result)) return result;
        if (result.outcome == Outcome::owner) {
            result.service.reset(new SessionBusService(std::move(state)));
            return result;
        }
        if (!forwardUnlessOwnerLeaves(*state, identity, request, files, forwardTimeoutMs, !ownerLeft, result))
            return result;
        result = Result{};
    }
}

SessionBusService::Result SessionBusService::handOver(const Identity& identity, Request request,
                                                      const std::vector<std::string>& files,
                                                      std::chrono::milliseconds wait,
                                                      const std::optional<std::string>& busAddress) {
    Result result;
    State state;
    if (!connectState(state, busAddress, result)) return result;
    if (!waitUntilName(state.connection, identity.busName, true, wait)) {
        result.outcome = Outcome::noOwner;
        result.message = "No process owns " + identity.busName;
        return result;
    }
    if (forwardUnlessOwnerLeaves(state, identity, request, files, handOverTimeoutMs, true, result)) {
        result = Result{};
        result.outcome = Outcome::ownerEnded;
        result.message = "The running instance ended before it answered";
    }
    return result;
}

}  // namespace platform::dbus
