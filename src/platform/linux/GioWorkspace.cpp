#include "platform/linux/GioWorkspace.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/appkit/Image.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/DiskLook.h"
#include "platform/foundation/Paths.h"
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/FileIcons.h"
#include "platform/linux/RunningApplicationsX11.h"
#include "platform/linux/X11WindowActivation.h"
#include "platform/log/Log.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

const Log& workspaceLog() {
    static const Log log("org.frelt.platform", "workspace");
    return log;
}

template <class T>
struct GObjectPtr {
    T* p = nullptr;
    GObjectPtr() = default;
    explicit GObjectPtr(T* object) : p(object) {}
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() {
        if (p) g_object_unref(p);
    }
    T* get() const { return p; }
    T* release() { return std::exchange(p, nullptr); }
    explicit operator bool() const { return p != nullptr; }
};

std::string takeError(GError* error, const std::string& fallback) {
    if (!error) return fallback;
    std::string message = error->message ? error->message : fallback;
    g_error_free(error);
    return message;
}

// --- A launch context that gives every start its own startup-notification id.

struct FreltLaunchContext {
    GAppLaunchContext parent;
};
struct FreltLaunchContextClass {
    GAppLaunchContextClass parent_class;
};

G_DEFINE_TYPE(FreltLaunchContext, frelt_launch_context, G_TYPE_APP_LAUNCH_CONTEXT)

// The startup id of the launch being made: made before the launch, so that
// GIO's own startup notification and the environment we give every program
// carry the same one.
std::string& pendingStartupId() {
    static std::string id;
    return id;
}

std::string makeStartupId(GAppInfo* info) {
    static std::atomic<unsigned> sequence{0};
    const char* id = g_app_info_get_id(info);
    // The form the startup-notification convention asks for: unique, with
    // the time of the request at the end, in the X server's time: toolkits
    // give it to the program's first window as its user time, which the
    // window manager weighs against the user's last input before it grants
    // the focus. (The wall clock's seconds, read as server time, lay ahead
    // of the server or behind it depending on how long it had run.) The
    // server's time now stands for the input that asked. Without a server
    // there is none to give: a time of 0 would ask for no focus at all.
    std::string startupId = std::string("frelt-") + std::to_string(getpid()) + "-" + std::to_string(++sequence) + "-" +
                            (id ? id : "application");
    if (const std::uint32_t time = x11::serverTime()) startupId += "_TIME" + std::to_string(time);
    return startupId;
}

char* startupNotifyId(GAppLaunchContext*, GAppInfo* info, GList*) {
    if (pendingStartupId().empty()) return g_strdup(makeStartupId(info).c_str());
    return g_strdup(pendingStartupId().c_str());
}

void frelt_launch_context_class_init(FreltLaunchContextClass* klass) {
    G_APP_LAUNCH_CONTEXT_CLASS(klass)->get_startup_notify_id = startupNotifyId;
}

void frelt_launch_context_init(FreltLaunchContext*) {}

GObjectPtr<GAppLaunchContext> launchContext() {
    return GObjectPtr<GAppLaunchContext>(G_APP_LAUNCH_CONTEXT(g_object_new(frelt_launch_context_get_type(), nullptr)));
}

// In the started program, before it runs: a session of its own, so it is
// not in our process group and outlives us cleanly. With a folder to start
// in (`data`, when not null), it starts there; GLib has already entered the
// entry's own Path= by then, and is given none here when there is one. The
// file-size signal we ignore is the program's own again: an ignored signal
// would stay ignored through exec.
void ownSession(gpointer data) {
    setsid();
    signal(SIGXFSZ, SIG_DFL);
    if (data) (void)chdir(static_cast<const char*>(data));
}

// The folder a started program begins in when its entry names none: the
// user's home, as a desktop launcher starts it, never whatever folder we
// were started from. Empty when home is no folder (the program then stays
// where we are rather than failing to start).
std::string startFolder() {
    std::error_code error;
    const fs::path home = Paths::home();
    return !home.empty() && fs::is_directory(home, error) ? home.string() : std::string();
}

// Whether the desktop entry of `info` names the folder its program runs in.
bool namesItsFolder(GAppInfo* info) {
    if (!G_IS_DESKTOP_APP_INFO(info)) return false;
    gchar* path = g_desktop_app_info_get_string(G_DESKTOP_APP_INFO(info), G_KEY_FILE_DESKTOP_KEY_PATH);
    const bool named = path && *path;
    g_free(path);
    return named;
}

void recordPid(GDesktopAppInfo*, GPid pid, gpointer data) { *static_cast<GPid*>(data) = pid; }

void complete(const Workspace::OpenCompletion& completion, std::shared_ptr<RunningApplication> app,
              std::optional<std::string> error) {
    if (error) workspaceLog().write(LogLevel::Error, "Opening failed: " + *error);
    if (!completion) return;
    dispatch::Queue::main()->async([completion, app = std::move(app), error = std::move(error)] { completion(app, error); });
}

// What the user reads when GIO could not start `info`: which application,
// and why. An entry that runs in a terminal fails in GIO itself (not in
// starting a process) when no terminal emulator is installed, and GIO's
// words for that name neither the application nor the remedy.
std::string whyLaunchFailed(GAppInfo* info, GError* error) {
    const char* name = g_app_info_get_display_name(info);
    const std::string application = "\u201c" + std::string(name && *name ? name : "The application") + "\u201d";
    const bool inTerminal = G_IS_DESKTOP_APP_INFO(info) &&
                            g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(info), G_KEY_FILE_DESKTOP_KEY_TERMINAL);
    if (inTerminal && error && error->domain == G_IO_ERROR) {
        g_error_free(error);
        return application +
               " cannot be started: it runs in a terminal, and no terminal emulator was found. Install one (such as "
               "xterm or the desktop's own terminal) and open it again.";
    }
    return application + " cannot be started: " + takeError(error, "the desktop gave no reason");
}

// What a started application is known by; its process when we know it.
std::shared_ptr<RunningApplication> startedApplication(GAppInfo* info, GPid pid, const std::string& startupId) {
    auto app = std::make_shared<RunningApplication>();
    app->processIdentifier = pid;
    if (G_IS_DESKTOP_APP_INFO(info)) {
        if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info))) app->bundleURL = URL::fileURL(file);
    }
    if (const char* id = g_app_info_get_id(info)) app->bundleIdentifier = id;
    if (const char* name = g_app_info_get_name(info)) app->localizedName = name;
    if (app->bundleURL) RunningApplicationsX11::noteLaunchOfInstalled(startupId, pid, app->bundleURL->path());
    return app;
}

// Whether GIO starts the application by asking the session bus to activate
// it rather than by running its command: an entry that says DBusActivatable
// and is named as a bus name is (GIO's own test).
bool startsThroughTheBus(GAppInfo* info) {
    if (!G_IS_DESKTOP_APP_INFO(info)) return false;
    GDesktopAppInfo* desktop = G_DESKTOP_APP_INFO(info);
    if (!g_desktop_app_info_get_boolean(desktop, "DBusActivatable")) return false;
    const char* file = g_desktop_app_info_get_filename(desktop);
    if (!file) return false;
    std::string name = fs::path(file).filename().string();
    if (name.size() <= 8 || name.compare(name.size() - 8, 8, ".desktop") != 0) return false;
    name.resize(name.size() - 8);
    return g_dbus_is_name(name.c_str()) && name.front() != ':';
}

struct BusStart {
    Workspace::OpenCompletion completion;
    std::string startupId;
};

void busStartAnswered(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<BusStart> start(static_cast<BusStart*>(data));
    GAppInfo* info = G_APP_INFO(source);
    GError* error = nullptr;
    if (!g_app_info_launch_uris_finish(info, result, &error)) {
        complete(start->completion, nullptr, whyLaunchFailed(info, error));
        return;
    }
    complete(start->completion, startedApplication(info, 0, start->startupId), std::nullopt);
}

// Starts `info` with `uris` (none: the application alone).
void launch(GAppInfo* info, const std::vector<std::string>& uris, const Workspace::OpenCompletion& completion) {
    GList* list = nullptr;
    for (auto it = uris.rbegin(); it != uris.rend(); ++it) list = g_list_prepend(list, g_strdup(it->c_str()));
    const auto context = launchContext();
    // Every program gets a startup id, also one whose entry does not ask for
    // startup notification: toolkits put it on their first window, which is
    // how a program that names neither its process nor its desktop entry on
    // its windows is still known as the one we started.
    const std::string startupId = makeStartupId(info);
    pendingStartupId() = startupId;
    g_app_launch_context_setenv(context.get(), "DESKTOP_STARTUP_ID", startupId.c_str());
    if (startsThroughTheBus(info)) {
        // Started by the bus, the application has started or failed only
        // when the bus answers. The synchronous start asks without waiting
        // and says it succeeded: one the bus could not activate (no service
        // for it, or it failed as it started) did nothing, and nothing said so.
        g_app_info_launch_uris_async(info, list, context.get(), nullptr, busStartAnswered,
                                     new BusStart{completion, startupId});
        g_list_free_full(list, g_free);
        pendingStartupId().clear();
        return;
    }
    GError* error = nullptr;
    GPid pid = 0;
    bool launched;
    if (G_IS_DESKTOP_APP_INFO(info)) {
        const std::string folder = namesItsFolder(info) ? std::string() : startFolder();
        launched = g_desktop_app_info_launch_uris_as_manager(
            G_DESKTOP_APP_INFO(info), list, context.get(), G_SPAWN_SEARCH_PATH, ownSession,
            folder.empty() ? nullptr : const_cast<char*>(folder.c_str()), recordPid, &pid, &error);
    } else {
        launched = g_app_info_launch_uris(info, list, context.get(), &error);
    }
    g_list_free_full(list, g_free);
    pendingStartupId().clear();
    if (!launched) {
        complete(completion, nullptr, whyLaunchFailed(info, error));
        return;
    }
    complete(completion, startedApplication(info, pid, startupId), std::nullopt);
}

bool isDesktopEntryFile(const std::string& path) {
    return path.size() >= 9 && path.compare(path.size() - 8, 8, ".desktop") == 0;
}

// The application a desktop entry file stands for; none for any other file,
// and none for an entry without a command that the session bus does not
// start either: GIO takes such an entry (Exec= left empty) and, given
// files, makes the first of them the program and runs it, saying nothing
// when that fails.
GObjectPtr<GAppInfo> applicationAt(const std::string& path) {
    if (!isDesktopEntryFile(path)) return {};
    disklook::willLook(path);
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
    GObjectPtr<GAppInfo> app(info ? G_APP_INFO(info) : nullptr);
    if (!app) return {};
    const char* command = g_app_info_get_commandline(app.get());
    if ((!command || !*command) && !startsThroughTheBus(app.get())) return {};
    return GObjectPtr<GAppInfo>(app.release());
}

// Why the application entry at `path` cannot be started, naming it; none
// when the file is no application entry at all (a link, a folder entry).
std::optional<std::string> whyApplicationCannotStart(const std::string& path) {
    if (!isDesktopEntryFile(path)) return std::nullopt;
    disklook::willLook(path);
    std::string why;
    const auto entry = desktopentry::read(path, fs::path(path).filename().string(), desktopentry::languageNames(), &why);
    if (!entry) return "The desktop entry " + path + " cannot be used: " + why + ".";
    if (entry->type != "Application") return std::nullopt;
    const std::string name = "\u201c" + (entry->name.empty() ? fs::path(path).filename().string() : entry->name) + "\u201d";
    if (entry->hidden) return name + " cannot be started: its desktop entry " + path + " is marked as deleted.";
    if (!entry->isTryExecInstalled())
        return name + " cannot be started: its program \u201c" + entry->tryExec + "\u201d is not installed (" + path + ").";
    if (!entry->execProgram().empty() && !desktopentry::findProgram(entry->execProgram()))
        return name + " cannot be started: its program \u201c" + entry->execProgram() + "\u201d is not installed (" +
               path + ").";
    return name + " cannot be started: the desktop refuses its entry " + path + ".";
}

// A plain program (no desktop entry) given the files as its arguments, each
// one argument, without a shell.
bool spawnProgram(const std::string& program, const std::vector<URL>& urls, const Workspace::OpenCompletion& completion) {
    std::vector<std::string> args{program};
    for (const auto& url : urls) {
        std::string path = url.isFileURL() ? url.path() : url.string();
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        args.push_back(path);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    GPid pid = 0;
    const std::string folder = startFolder();
    if (!g_spawn_async(folder.empty() ? nullptr : folder.c_str(), argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                       ownSession, nullptr, &pid, &error)) {
        complete(completion, nullptr, program + " could not be started: " + takeError(error, "unknown error"));
        return false;
    }
    // Reaped when it ends, so it leaves no zombie behind.
    g_child_watch_add(pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
    auto app = std::make_shared<RunningApplication>();
    app->processIdentifier = pid;
    app->localizedName = fs::path(program).filename().string();
    complete(completion, std::move(app), std::nullopt);
    return true;
}

bool isExecutableProgram(const std::string& path) {
    disklook::willLook(path);
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The default handler of a URL: by the file's content type, or by the scheme.
GObjectPtr<GAppInfo> defaultHandler(const URL& url, std::string* error) {
    if (url.isFileURL()) {
        // The content type may be read from the file's first bytes.
        disklook::willLook(url.path());
        GObjectPtr<GFile> file(g_file_new_for_path(url.path().c_str()));
        GError* e = nullptr;
        GAppInfo* info = g_file_query_default_handler(file.get(), nullptr, &e);
        if (!info) *error = takeError(e, "no application opens " + url.path());
        else if (e) g_error_free(e);
        return GObjectPtr<GAppInfo>(info);
    }
    GAppInfo* info = g_app_info_get_default_for_uri_scheme(url.scheme().c_str());
    if (!info) *error = "no application handles the scheme " + url.scheme();
    return GObjectPtr<GAppInfo>(info);
}

}  // namespace

std::shared_ptr<GioWorkspace> GioWorkspace::make() { return std::shared_ptr<GioWorkspace>(new GioWorkspace); }

GioWorkspace::LaunchPlan::~LaunchPlan() {
    if (app) g_object_unref(app);
}

void GioWorkspace::start(const LaunchPlan& plan, const OpenCompletion& completion) {
    if (plan.bringsRunningForward && plan.app && G_IS_DESKTOP_APP_INFO(plan.app)) {
        if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(plan.app));
            file && RunningApplicationsX11::activateInstalled(file)) {
            std::shared_ptr<RunningApplication> running;
            for (const auto& app : runningApplications())
                if (app->bundleURL && app->bundleURL->path() == file) running = app;
            complete(completion, std::move(running), std::nullopt);
            return;
        }
        // Started by us a moment ago and still without a window: a second
        // Return while it comes up would start a second copy, as the list of
        // windows does not know it yet.
        if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(plan.app));
            file && RunningApplicationsX11::isStartingInstalled(file)) {
            workspaceLog().write(LogLevel::Info, std::string("Not started again: ") + file + " is starting already");
            complete(completion, nullptr, std::nullopt);
            return;
        }
    }
    if (plan.error) complete(completion, nullptr, *plan.error);
    else if (!plan.program.empty()) spawnProgram(plan.program, plan.files, completion);
    else launch(G_APP_INFO(plan.app), plan.uris, completion);
}

bool GioWorkspace::openURL(const URL& url) {
    std::string error;
    if (url.isFileURL()) {
        if (auto app = applicationAt(url.path())) {
            launch(app.get(), {}, nullptr);
            return true;
        }
        // An application entry never falls back to showing its file.
        if (const auto why = whyApplicationCannotStart(url.path())) {
            workspaceLog().write(LogLevel::Error, "Opening failed: " + *why);
            return false;
        }
    }
    auto handler = defaultHandler(url, &error);
    if (!handler) {
        workspaceLog().write(LogLevel::Error, "Opening failed: " + error);
        return false;
    }
    launch(handler.get(), {url.string()}, nullptr);
    return true;
}

void GioWorkspace::openURL(const URL& url, const WorkspaceOpenConfiguration& configuration, OpenCompletion completion) {
    startInTurn(
        [url, reuse = !configuration.createsNewApplicationInstance](LaunchPlan& plan) {
            // An application's desktop entry starts the application itself.
            if (url.isFileURL()) {
                if (auto app = applicationAt(url.path())) {
                    plan.app = app.release();
                    plan.bringsRunningForward = reuse;
                    return;
                }
                // An application entry that cannot start is an error, never a
                // text file to show in an editor.
                if (const auto why = whyApplicationCannotStart(url.path())) {
                    plan.error = *why;
                    return;
                }
            }
            std::string error;
            auto handler = defaultHandler(url, &error);
            if (!handler) {
                plan.error = error;
                return;
            }
            plan.app = handler.release();
            plan.uris = {url.string()};
        },
        std::move(completion));
}

void GioWorkspace::openURLs(const std::vector<URL>& urls, const URL& applicationURL, const WorkspaceOpenConfiguration&,
                            OpenCompletion completion) {
    startInTurn(
        [urls, applicationURL](LaunchPlan& plan) {
            const std::string path = applicationURL.path();
            auto app = applicationAt(path);
            if (!app) {
                if (const auto why = whyApplicationCannotStart(path)) {
                    plan.error = *why;
                    return;
                }
                // A program named directly (a folder browser setting, say)
                // gets the files as its arguments.
                if (!isDesktopEntryFile(path) && isExecutableProgram(path)) {
                    plan.program = path;
                    plan.files = urls;
                    return;
                }
                plan.error = path + " is no application";
                return;
            }
            // An application whose entry takes only files (%f, %F, or no
            // field code) is started by GIO without any link it was given,
            // and nothing would say so: the user dropped a link and sees
            // the application come up empty.
            if (!g_app_info_supports_uris(app.get())) {
                const auto link = std::find_if(urls.begin(), urls.end(), [](const URL& url) { return !url.isFileURL(); });
                if (link != urls.end()) {
                    const char* name = g_app_info_get_display_name(app.get());
                    plan.error = "\u201c" + std::string(name && *name ? name : path) +
                                 "\u201d opens only files, so the link " + link->string() + " cannot be given to it";
                    return;
                }
            }
            plan.app = app.release();
            for (const auto& url : urls) plan.uris.push_back(url.string());
        },
        std::move(completion));
}

void GioWorkspace::startInTurn(std::function<void(LaunchPlan&)> look, OpenCompletion completion) {
    auto turn = std::make_shared<Turn>();
    turn->completion = std::move(completion);
    turns_.push_back(turn);
    const std::weak_ptr<GioWorkspace> weak = std::static_pointer_cast<GioWorkspace>(shared_from_this());
    dispatch::Queue::global()->async([weak, turn, look = std::move(look)]() mutable {
        look(turn->plan);
        // The worker keeps no part of the start: what it holds ends on the main thread.
        dispatch::Queue::main()->async([weak, turn = std::move(turn)] {
            // Quitting, the workspace is gone: nothing starts any more.
            const auto self = weak.lock();
            if (!self) return;
            turn->ready = true;
            while (!self->turns_.empty() && self->turns_.front()->ready) {
                const auto next = self->turns_.front();
                self->turns_.pop_front();
                self->start(next->plan, next->completion);
            }
        });
    });
}

std::optional<URL> GioWorkspace::URLForApplicationToOpenURL(const URL& url) {
    std::string error;
    auto handler = defaultHandler(url, &error);
    if (!handler || !G_IS_DESKTOP_APP_INFO(handler.get())) return std::nullopt;
    const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(handler.get()));
    if (!file) return std::nullopt;
    return URL::fileURL(file);
}

bool GioWorkspace::selectFile(const std::string& file, const std::string& rootPath) {
    selectFile(file, rootPath, nullptr);
    return !(file.empty() && rootPath.empty());
}

namespace {

struct RevealRequest {
    std::string fallbackFolder;
    Workspace::SelectCompletion completion;
};

void finishReveal(RevealRequest* request, std::optional<std::string> error) {
    if (request->completion)
        dispatch::Queue::main()->async([completion = request->completion, error] { completion(error); });
    delete request;
}

// Without a file manager on the bus: the folder opens with its default
// application. Its type is looked up on the worker pool (the folder may lie
// on a volume that does not answer); the application starts on the main
// thread.
void revealByOpening(RevealRequest* request) {
    dispatch::Queue::global()->async([request] {
        std::string error;
        GAppInfo* handler = defaultHandler(URL::fileURL(request->fallbackFolder, true), &error).release();
        dispatch::Queue::main()->async([request, handler, error] {
            if (!handler) {
                workspaceLog().write(LogLevel::Error, "Showing " + request->fallbackFolder + " failed: " + error);
                // GIO's words speak of a file and leave out the file manager.
                finishReveal(request, "there is no file manager to show it, and no application opens folders");
                return;
            }
            // Done when the application has started, or has failed to.
            launch(handler, {URL::fileURL(request->fallbackFolder, true).string()},
                   [request](std::shared_ptr<RunningApplication>, std::optional<std::string> failed) {
                       finishReveal(request, std::move(failed));
                   });
            g_object_unref(handler);
        });
    });
}

void revealCallFinished(GObject* source, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<RevealRequest*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
        g_variant_unref(reply);
        finishReveal(request, std::nullopt);
        return;
    }
    workspaceLog().write(LogLevel::Info, "No file manager answered (" + takeError(error, "no reply") +
                                             "); opening the folder instead");
    revealByOpening(request);
}

}  // namespace

void GioWorkspace::selectFile(const std::string& file, const std::string& rootPath, SelectCompletion completion) {
    if (file.empty() && rootPath.empty()) {
        if (completion) dispatch::Queue::main()->async([completion] { completion(std::string("nothing to show")); });
        return;
    }
    // A file is shown selected in its folder; a folder alone is opened.
    auto* request = new RevealRequest{file.empty() ? rootPath : URL::fileURL(file).deletingLastPathComponent().path(),
                                      std::move(completion)};
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        workspaceLog().write(LogLevel::Info, "No session bus (" + takeError(error, "none") + "); opening the folder instead");
        revealByOpening(request);
        return;
    }
    const std::string uri = file.empty() ? URL::fileURL(rootPath, true).string() : URL::fileURL(file).string();
    const char* uris[] = {uri.c_str(), nullptr};
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", file.empty() ? "ShowFolders" : "ShowItems",
                           g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                           revealCallFinished, request);
    g_object_unref(bus);
}

std::shared_ptr<Image> GioWorkspace::iconForFile(const std::string& path) { return fileicons::iconForFile(path); }

void installDesktopWorkspace() {
    auto workspace = GioWorkspace::make();
    Workspace::setShared(workspace);
    RunningApplicationsX11::install(workspace);
}

}  // namespace platform
