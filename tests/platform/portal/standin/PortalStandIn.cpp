// A stand-in for the desktop portal's global shortcuts, for the tests of the
// program's portal road on a private session bus. It serves, under
// org.freedesktop.portal.Desktop at /org/freedesktop/portal/desktop, the
// documented interface: org.freedesktop.portal.GlobalShortcuts (version 1:
// CreateSession, BindShortcuts, ListShortcuts; Activated, Deactivated,
// ShortcutsChanged), its Request objects with their Response signal, its
// Session objects with Close and Closed, and the host registry's Register.
// What a desktop's user would do (decline a shortcut in the dialog, take one
// back in the keyboard settings, press one) the test asks for through a
// control object, org.frelt.test.PortalControl at /org/frelt/test/control.
//
//   frelt_portal_standin [--no-global-shortcuts] [--one-bind-per-session]
// --no-global-shortcuts: a portal whose desktop has no global shortcuts
//   (the interface is not there);
// --one-bind-per-session: a second BindShortcuts on a session fails, as a
//   stricter portal may have it.
// It says "standin ready" on its standard output once it owns the name.

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Plays the portal's side of a D-Bus conversation, with every handler dispatched from the main
// loop and working on the one global `standIn`, which therefore needs no lock. `main` parses these
// interface descriptions, registers the objects, takes the bus name and runs the loop. A client's
// CreateSession, BindShortcuts or ListShortcuts is answered twice: at once with a request path,
// then with a Response signal from an idle callback. The control object changes the same state and
// first sends the answers still waiting, so its signals follow them. GDBus checks incoming
// arguments against these signatures, so handlers unpack them without checking types.
const char* const portalXml = R"(<node>
  <interface name='org.freedesktop.portal.GlobalShortcuts'>
    <method name='CreateSession'>
      <arg type='a{sv}' name='options' direction='in'/>
      <arg type='o' name='handle' direction='out'/>
    </method>
    <method name='BindShortcuts'>
      <arg type='o' name='session_handle' direction='in'/>
      <arg type='a(sa{sv})' name='shortcuts' direction='in'/>
      <arg type='s' name='parent_window' direction='in'/>
      <arg type='a{sv}' name='options' direction='in'/>
      <arg type='o' name='request_handle' direction='out'/>
    </method>
    <method name='ListShortcuts'>
      <arg type='o' name='session_handle' direction='in'/>
      <arg type='a{sv}' name='options' direction='in'/>
      <arg type='o' name='request_handle' direction='out'/>
    </method>
    <signal name='Activated'>
      <arg type='o' name='session_handle'/><arg type='s' name='shortcut_id'/>
      <arg type='t' name='timestamp'/><arg type='a{sv}' name='options'/>
    </signal>
    <signal name='Deactivated'>
      <arg type='o' name='session_handle'/><arg type='s' name='shortcut_id'/>
      <arg type='t' name='timestamp'/><arg type='a{sv}' name='options'/>
    </signal>
    <signal name='ShortcutsChanged'>
      <arg type='o' name='session_handle'/><arg type='a(sa{sv})' name='shortcuts'/>
    </signal>
    <property name='version' type='u' access='read'/>
  </interface>
</node>)";

// Served at the same object path as the shortcuts interface, and also under --no-global-shortcuts,
// so a program can still register its id there.
const char* const registryXml = R"(<node>
  <interface name='org.freedesktop.host.portal.Registry'>
    <method name='Register'>
      <arg type='s' name='app_id' direction='in'/><arg type='a{sv}' name='options' direction='in'/>
    </method>
    <property name='version' type='u' access='read'/>
  </interface>
</node>)";

// One object of this kind is registered for each answer and lives only until its Response has gone
// out.
const char* const requestXml = R"(<node>
  <interface name='org.freedesktop.portal.Request'>
    <method name='Close'/>
    <signal name='Response'><arg type='u' name='response'/><arg type='a{sv}' name='results'/></signal>
  </interface>
</node>)";

// One object of this kind is registered per session, at the path that CreateSession's Response
// hands to the client.
const char* const sessionXml = R"(<node>
  <interface name='org.freedesktop.portal.Session'>
    <method name='Close'/>
    <signal name='Closed'><arg type='a{sv}' name='details'/></signal>
    <property name='version' type='u' access='read'/>
  </interface>
</node>)";

// Bound and Calls read the state back; the other methods alter it or send signals, and reply with
// nothing.
const char* const controlXml = R"(<node>
  <interface name='org.frelt.test.PortalControl'>
    <method name='Decline'><arg type='as' name='ids' direction='in'/></method>
    <method name='AnswerNextBind'><arg type='u' name='response' direction='in'/></method>
    <method name='Activate'><arg type='s' name='id' direction='in'/></method>
    <method name='ActivateInAnotherSession'><arg type='s' name='id' direction='in'/></method>
    <method name='Withdraw'><arg type='s' name='id' direction='in'/></method>
    <method name='CloseSessions'/>
    <method name='Bound'><arg type='a(sss)' name='shortcuts' direction='out'/></method>
    <method name='Calls'><arg type='as' name='calls' direction='out'/></method>
  </interface>
</node>)";

struct Shortcut {
    std::string description;
    std::string preferredTrigger;
};

// Kept in `standIn.sessions` under its object path, from CreateSession until the client closes it
// or the control object's CloseSessions does.
struct Session {
    std::string owner;  // the unique name of the peer that made it
    // The id GDBus gave for the session's object, needed to take that object off the bus when the
    // session closes.
    guint registration = 0;
    // Counts the binds let through, including those answered with a non-zero code, so under
    // --one-bind-per-session a cancelled bind uses up the session's only one.
    int binds = 0;
    // What the last accepted bind left, by shortcut id, less what was withdrawn since. Only ids in
    // here can be activated.
    std::map<std::string, Shortcut> bound;
};

struct StandIn {
    GDBusConnection* connection = nullptr;
    bool oneBindPerSession = false;
    // Ids the user turns down. Decline only adds to the set, so an id stays declined for every
    // later bind until the process ends.
    std::set<std::string> declined;
    // The response code for the next bind that is let through. Zero means success; the bind that
    // takes the code sets it back to zero.
    guint32 nextBindResponse = 0;
    std::map<std::string, Session> sessions;
    // A log of the client's calls in order of arrival, read through Calls and not cleared by
    // reading, so a test sees everything since the start.
    std::vector<std::string> calls;
    GDBusNodeInfo* requestNode = nullptr;
    GDBusNodeInfo* sessionNode = nullptr;
};

StandIn standIn;

// Turns a unique bus name into the path element the portal documents: ":1.42" becomes "1_42",
// since an object path element may hold neither a colon nor a dot.
std::string senderPart(const char* sender) {
    std::string part = sender[0] == ':' ? sender + 1 : sender;
    for (char& c : part)
        if (c == '.') c = '_';
    return part;
}

// Reads a string option, or gives the fallback when the key is absent or holds another type. "&s"
// borrows the text from `options`; returning a std::string copies it, so callers may release
// `options` straight afterwards.
std::string tokenOf(GVariant* options, const char* key, const char* fallback) {
    const gchar* token = nullptr;
    if (g_variant_lookup(options, key, "&s", &token)) return token;
    return fallback;
}

// Builds the a(sa{sv}) list used in the Responses and in ShortcutsChanged, in order of id because
// the map is sorted. The result is a floating reference that the enclosing variant takes over;
// with nothing bound it is an empty list of the right type.
GVariant* shortcutList(const Session& session, bool withTriggers) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& [id, shortcut] : session.bound) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(shortcut.description.c_str()));
        // A preferred trigger "CTRL+a" is described as "Press CTRL+a", and an empty one as
        // "unassigned".
        if (withTriggers) {
            // The desktop put it where it was asked, or nowhere it describes.
            const std::string trigger =
                shortcut.preferredTrigger.empty() ? "unassigned" : "Press " + shortcut.preferredTrigger;
            g_variant_builder_add(&properties, "{sv}", "trigger_description", g_variant_new_string(trigger.c_str()));
        }
        // "a{sv}" here takes a pointer to the inner builder and ends it, so `properties` must not
        // be used or ended again after this line.
        g_variant_builder_add(&list, "(sa{sv})", id.c_str(), &properties);
    }
    return g_variant_builder_end(&list);
}

// A Request object that answers once the method's reply is out, and goes.
struct PendingResponse {
    std::string path;
    std::string destination;
    guint32 code;
    // A reference held by this struct, dropped in `sendResponse` after the signal has been built
    // from it.
    GVariant* results;
    // Zero when the object could not be registered, for instance because an earlier request with
    // the same token is still waiting at that path.
    guint registration;
};

// Close is only acknowledged: the answer stays queued and its Response is sent all the same.
void requestMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                   GDBusMethodInvocation* invocation, gpointer) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Answers still to go out, oldest first.
std::vector<PendingResponse*> pendingResponses;

// Sends one answer to the peer that asked and frees it. The signal goes out before the object is
// unregistered, and `pending` is gone on return, so the caller must not leave it in
// `pendingResponses` where it could be sent twice.
void sendResponse(PendingResponse* pending) {
    g_dbus_connection_emit_signal(standIn.connection, pending->destination.c_str(), pending->path.c_str(),
                                  "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", pending->code, pending->results), nullptr);
    if (pending->registration) g_dbus_connection_unregister_object(standIn.connection, pending->registration);
    g_variant_unref(pending->results);
    delete pending;
}

// What the user does after a dialog (takes a shortcut back, presses one)
// comes after its answer, as on a desktop, where the dialog has closed by
// then: the answers still owed go out first, however busy this process was.
void sendPendingResponses() {
    // The exchange empties the queue before anything is sent. The idle callbacks already scheduled
    // for these answers then find nothing, or take a newer answer, and no answer goes out twice.
    for (auto* pending : std::exchange(pendingResponses, {})) sendResponse(pending);
}

// Queues a Response and returns the request path for the method's own reply. For sender ":1.42"
// and token "t" the path ends in "request/1_42/t". The caller must send its reply in the same
// handler run: the idle callback cannot run before the handler returns, which puts the reply ahead
// of the Response.
std::string answerThroughRequest(const char* sender, const std::string& token, guint32 code, GVariant* results) {
    const std::string path = "/org/freedesktop/portal/desktop/request/" + senderPart(sender) + "/" + token;
    static const GDBusInterfaceVTable vtable = {requestMethod, nullptr, nullptr, {nullptr}};
    // Sinking the floating `results` keeps it alive until the idle callback runs, long after the
    // builder that made it has left scope.
    auto* pending = new PendingResponse{path, sender, code, g_variant_ref_sink(results), 0};
    pending->registration = g_dbus_connection_register_object(standIn.connection, path.c_str(),
                                                              standIn.requestNode->interfaces[0], &vtable, nullptr,
                                                              nullptr, nullptr);
    pendingResponses.push_back(pending);
    g_idle_add(
        [](gpointer) -> gboolean {
            // A callback sends the oldest answer, not necessarily the one it was added for. If two
            // answers were flushed early and a third is queued, a leftover callback sends the
            // third and the third's own finds the queue empty.
            if (!pendingResponses.empty()) {
                sendResponse(pendingResponses.front());
                pendingResponses.erase(pendingResponses.begin());
            }
            return G_SOURCE_REMOVE;
        },
        nullptr);
    return path;
}

// Sends a GlobalShortcuts signal to the session's owner alone, from the portal's object rather
// than the session's. The client tells its sessions apart by the handle inside `parameters`.
void emitToOwner(const Session& session, const std::string& path, const char* member, GVariant* parameters) {
    g_dbus_connection_emit_signal(standIn.connection, session.owner.c_str(), "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.GlobalShortcuts", member, parameters, nullptr);
    (void)path;
}

// Takes the session's object off the bus and forgets the session; an unknown path is ignored.
// `tell` sends Closed first, for a close the client did not ask for. `path` must not refer to the
// map's own key, which `erase` destroys.
void closeSession(const std::string& path, bool tell) {
    const auto found = standIn.sessions.find(path);
    if (found == standIn.sessions.end()) return;
    if (tell)
        g_dbus_connection_emit_signal(standIn.connection, found->second.owner.c_str(), path.c_str(),
                                      "org.freedesktop.portal.Session", "Closed", g_variant_new("(a{sv})", nullptr),
                                      nullptr);
    g_dbus_connection_unregister_object(standIn.connection, found->second.registration);
    standIn.sessions.erase(found);
}

// Close is the interface's only method, so the name is not looked at. The client asked for this
// itself, and so gets a reply but no Closed signal.
void sessionMethod(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*, GVariant*,
                   GDBusMethodInvocation* invocation, gpointer) {
    standIn.calls.push_back("Session.Close");
    // Copied first, because replying gives up the invocation, and the `path` argument need not
    // outlive it.
    const std::string closed = path;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    closeSession(closed, false);
}

GVariant* sessionProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                          gpointer) {
    return g_variant_new_uint32(1);
}

// Serves the GlobalShortcuts methods. A call that succeeds queues its Response and then replies
// with the request path; one that is refused gets a D-Bus error at once and no request object.
void portalMethod(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    if (std::strcmp(method, "CreateSession") == 0) {
        GVariant* options = g_variant_get_child_value(parameters, 0);
        // The client picks both tokens so that it can work out the paths and subscribe to the
        // Response before it calls. Without them "t" and "s" are used.
        const std::string token = tokenOf(options, "handle_token", "t");
        const std::string sessionToken = tokenOf(options, "session_handle_token", "s");
        g_variant_unref(options);
        const std::string sessionPath =
            "/org/freedesktop/portal/desktop/session/" + senderPart(sender) + "/" + sessionToken;
        standIn.calls.push_back("CreateSession");
        static const GDBusInterfaceVTable vtable = {sessionMethod, sessionProperty, nullptr, {nullptr}};
        Session session;
        session.owner = sender;
        session.registration = g_dbus_connection_register_object(
            standIn.connection, sessionPath.c_str(), standIn.sessionNode->interfaces[0], &vtable, nullptr, nullptr, nullptr);
        standIn.sessions[sessionPath] = session;
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        // Documented as a string.
        g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(sessionPath.c_str()));
        const std::string request = answerThroughRequest(sender, token, 0, g_variant_builder_end(&results));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
        return;
    }
    if (std::strcmp(method, "BindShortcuts") == 0 || std::strcmp(method, "ListShortcuts") == 0) {
        const bool binding = std::strcmp(method, "BindShortcuts") == 0;
        const gchar* sessionPath = nullptr;
        GVariant* shortcuts = nullptr;
        GVariant* options = nullptr;
        // "&" borrows from `parameters`, while "@" hands over a reference to be released here. The
        // null skips the parent window. For ListShortcuts `shortcuts` stays null, which the error
        // path below checks before releasing it.
        if (binding) g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &sessionPath, &shortcuts, nullptr, &options);
        else g_variant_get(parameters, "(&o@a{sv})", &sessionPath, &options);
        const std::string token = tokenOf(options, "handle_token", "t");
        g_variant_unref(options);
        const auto found = standIn.sessions.find(sessionPath);
        // A session belongs to the peer that created it: another peer naming its path gets the
        // same error as for a path that does not exist.
        if (found == standIn.sessions.end() || found->second.owner != sender) {
            if (shortcuts) g_variant_unref(shortcuts);
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.InvalidArgument",
                                                       "No such session");
            return;
        }
        Session& session = found->second;
        if (!binding) {
            standIn.calls.push_back("ListShortcuts");
            GVariantBuilder results;
            g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&results, "{sv}", "shortcuts", shortcutList(session, true));
            const std::string request = answerThroughRequest(sender, token, 0, g_variant_builder_end(&results));
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
            return;
        }
        std::string call = "BindShortcuts";
        // The refusal comes before the count and the one-time code are touched, so a code set by
        // AnswerNextBind waits for the next bind that gets through.
        if (standIn.oneBindPerSession && session.binds > 0) {
            g_variant_unref(shortcuts);
            standIn.calls.push_back(call + " refused: bound before");
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.Failed",
                                                       "Shortcuts were bound on this session already");
            return;
        }
        ++session.binds;
        const guint32 code = standIn.nextBindResponse;
        standIn.nextBindResponse = 0;
        // A bind replaces the session's whole set rather than adding to it. Since this happens
        // whatever the code is, a bind answered with a non-zero code leaves nothing bound.
        session.bound.clear();
        GVariantIter iter;
        g_variant_iter_init(&iter, shortcuts);
        const gchar* id = nullptr;
        GVariant* properties = nullptr;
        while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
            // Every id asked for goes into the log, declined ones too: asking for "a" and "b" with
            // "b" declined logs "BindShortcuts a b" but binds only "a".
            call += std::string(" ") + id;
            Shortcut shortcut;
            const gchar* text = nullptr;
            if (g_variant_lookup(properties, "description", "&s", &text)) shortcut.description = text;
            if (g_variant_lookup(properties, "preferred_trigger", "&s", &text)) shortcut.preferredTrigger = text;
            if (code == 0 && !standIn.declined.count(id)) session.bound[id] = shortcut;
            g_variant_unref(properties);
        }
        // `id` borrowed its text from this variant, so it is released only after the loop has
        // copied what it needs.
        g_variant_unref(shortcuts);
        standIn.calls.push_back(call);
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        // A non-zero code goes out with an empty dictionary. On success the list holds only what
        // was bound, which is how the client learns of declined ids.
        if (code == 0) g_variant_builder_add(&results, "{sv}", "shortcuts", shortcutList(session, true));
        const std::string request = answerThroughRequest(sender, token, code, g_variant_builder_end(&results));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
        return;
    }
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "No such method");
}

// Shared by the portal and the registry interfaces: each has `version` as its only readable
// property, so the name needs no check.
GVariant* portalProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                         gpointer) {
    return g_variant_new_uint32(1);
}

// Accepts any application id and only logs it, for example as "Register org.example.App". The null
// leaves the options unread.
void registryMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer) {
    const gchar* appId = nullptr;
    g_variant_get(parameters, "(&s@a{sv})", &appId, nullptr);
    standIn.calls.push_back(std::string("Register ") + appId);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Carries out what the test asks in the user's place. Bound and Calls reply with their values and
// return early; the other branches fall through to the empty reply at the end, after their signals
// have been emitted.
void controlMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    sendPendingResponses();
    if (std::strcmp(method, "Decline") == 0) {
        GVariantIter* iter = nullptr;
        g_variant_get(parameters, "(as)", &iter);
        const gchar* id = nullptr;
        while (g_variant_iter_loop(iter, "&s", &id)) standIn.declined.insert(id);
        // "as" unpacked without "@" gives an iterator on the heap, which has to be freed here.
        g_variant_iter_free(iter);
    } else if (std::strcmp(method, "AnswerNextBind") == 0) {
        g_variant_get(parameters, "(u)", &standIn.nextBindResponse);
    } else if (std::strcmp(method, "Activate") == 0) {
        const gchar* id = nullptr;
        g_variant_get(parameters, "(&s)", &id);
        // Every session holding the id gets a press and then its release, stamped 1000 and 1100.
        // If no session holds it nothing is sent, yet the call still succeeds.
        for (const auto& [path, session] : standIn.sessions) {
            if (!session.bound.count(id)) continue;
            emitToOwner(session, path, "Activated", g_variant_new("(ost@a{sv})", path.c_str(), id, guint64{1000},
                                                                  g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
            emitToOwner(session, path, "Deactivated", g_variant_new("(ost@a{sv})", path.c_str(), id, guint64{1100},
                                                                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
        }
    } else if (std::strcmp(method, "ActivateInAnotherSession") == 0) {
        // A press meant for another program's session, sent to ours by
        // mistake: the program must not take it for its own.
        const gchar* id = nullptr;
        g_variant_get(parameters, "(&s)", &id);
        for (const auto& [path, session] : standIn.sessions) {
            if (!session.bound.count(id)) continue;
            // The signal still reaches this session's owner, but the handle inside it names a
            // session that the owner does not have.
            const std::string other = path + "_other";
            emitToOwner(session, path, "Activated", g_variant_new("(ost@a{sv})", other.c_str(), id, guint64{1000},
                                                                  g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
        }
    } else if (std::strcmp(method, "Withdraw") == 0) {
        const gchar* id = nullptr;
        g_variant_get(parameters, "(&s)", &id);
        for (auto& [path, session] : standIn.sessions) {
            // `erase` returns how many entries it removed, so sessions without the id get no
            // signal. The others are sent the list that remains. The id is not added to
            // `declined`, so a later bind can take it again.
            if (!session.bound.erase(id)) continue;
            emitToOwner(session, path, "ShortcutsChanged",
                        g_variant_new("(o@a(sa{sv}))", path.c_str(), shortcutList(session, true)));
        }
    } else if (std::strcmp(method, "CloseSessions") == 0) {
        // The paths are copied first because `closeSession` erases from the map, which would break
        // a loop running over it.
        std::vector<std::string> paths;
        for (const auto& [path, session] : standIn.sessions) paths.push_back(path);
        for (const auto& path : paths) closeSession(path, true);
    } else if (std::strcmp(method, "Bound") == 0) {
        // One flat list over all sessions, by session path and then by id; an id bound in two
        // sessions appears twice.
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(sss)"));
        for (const auto& [path, session] : standIn.sessions)
            for (const auto& [id, shortcut] : session.bound)
                g_variant_builder_add(&list, "(sss)", id.c_str(), shortcut.description.c_str(),
                                      shortcut.preferredTrigger.c_str());
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(sss))", &list));
        return;
    } else if (std::strcmp(method, "Calls") == 0) {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
        for (const auto& call : standIn.calls) g_variant_builder_add(&list, "s", call.c_str());
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Ends the process when a description does not parse, so callers may use the node unchecked. Each
// description declares one interface, which is why `interfaces[0]` is used throughout.
GDBusNodeInfo* parsed(const char* xml) {
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, &error);
    if (!node) {
        std::fprintf(stderr, "standin: %s\n", error->message);
        std::exit(1);
    }
    return node;
}

}  // namespace

int main(int argc, char** argv) {
    bool globalShortcuts = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-global-shortcuts") == 0) globalShortcuts = false;
        if (std::strcmp(argv[i], "--one-bind-per-session") == 0) standIn.oneBindPerSession = true;
    }
    GError* error = nullptr;
    standIn.connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!standIn.connection) {
        std::fprintf(stderr, "standin: no session bus: %s\n", error->message);
        return 1;
    }
    standIn.requestNode = parsed(requestXml);
    standIn.sessionNode = parsed(sessionXml);
    GDBusNodeInfo* portal = parsed(portalXml);
    GDBusNodeInfo* registry = parsed(registryXml);
    GDBusNodeInfo* control = parsed(controlXml);
    static const GDBusInterfaceVTable portalVtable = {portalMethod, portalProperty, nullptr, {nullptr}};
    static const GDBusInterfaceVTable registryVtable = {registryMethod, portalProperty, nullptr, {nullptr}};
    static const GDBusInterfaceVTable controlVtable = {controlMethod, nullptr, nullptr, {nullptr}};
    if (globalShortcuts)
        g_dbus_connection_register_object(standIn.connection, "/org/freedesktop/portal/desktop", portal->interfaces[0],
                                          &portalVtable, nullptr, nullptr, nullptr);
    // Two interfaces may share one object path, since GDBus keeps a registration for each pair of
    // path and interface.
    g_dbus_connection_register_object(standIn.connection, "/org/freedesktop/portal/desktop", registry->interfaces[0],
                                      &registryVtable, nullptr, nullptr, nullptr);
    g_dbus_connection_register_object(standIn.connection, "/org/frelt/test/control", control->interfaces[0],
                                      &controlVtable, nullptr, nullptr, nullptr);
    // The name is requested only after the objects are registered, so a client that sees the name
    // finds them there. Flag 4 asks the bus not to queue this process behind a present owner.
    GVariant* reply = g_dbus_connection_call_sync(
        standIn.connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, &error);
    guint32 answer = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
    }
    // 1 means this process is now the primary owner. A call that failed leaves `answer` at 0 and
    // ends here as well.
    if (answer != 1) {
        std::fprintf(stderr, "standin: the portal's name is taken\n");
        return 1;
    }
    std::printf("standin ready\n");
    // Standard output is fully buffered when it is a pipe; without the flush a test waiting for
    // the line would not see it while the loop runs.
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Nothing in the program quits this loop, so it serves calls until the process is ended from
    // outside or the bus closes.
    g_main_loop_run(loop);
    return 0;
}
