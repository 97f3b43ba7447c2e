#pragma once
// One running instance per user session, through the session bus: the first
// start owns a bus name and serves an object with two methods, AddFiles(as)
// and Toggle(); a later start finds the name taken, hands its file arguments
// to the owner through AddFiles (or asks it to show or hide its window
// through Toggle) and ends; when the owner goes away instead of answering
// (it was quitting), the later start waits for the name to be free and
// owns it. Calls arrive on the main thread (GDBus
// dispatches them in GLib's default main context, which the run loop
// iterates).
//
// An owner that quits says so to every request rather than serving it (its
// quit may wait in an alert for as long as the user takes): a later start
// waits for as long as it says so, and takes the name once it has ended,
// instead of handing its files to a process about to end.
//
// A start that knows it is not the one to run (another holds the settings'
// lock) only hands over (handOver): were it to take the name as well, a
// third start would hand over to it, a process about to end.
//
// Without a session bus every start runs alone.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::dbus {

class SessionBusService {
public:
    using AddFilesHandler = std::function<void(const std::vector<std::string>& paths)>;
    using ToggleHandler = std::function<void()>;

    // What a later start asks of the owner.
    enum class Request { addFiles, toggle };

    struct Identity {
        std::string busName;      // also the interface's name
        std::string objectPath;
    };

    enum class Outcome {
        owner,          // this process serves the name now
        forwarded,      // another process owns it and took the files
        noBus,          // no session bus: this process runs alone
        ownerSilent,    // another process owns it but did not answer
        noOwner,        // (handOver) none owns it
        ownerEnded,     // (handOver) the owner went away without answering (it was quitting) and let go of it
    };

    struct Result {
        Outcome outcome = Outcome::noBus;
        std::string message;  // why, for the log, when it is not `owner` or `forwarded`
        std::unique_ptr<SessionBusService> service;  // with `owner`
    };

    // Owns the name or hands `files` over. `busAddress` none: the session
    // bus of the environment. The owner gets each name as it was given,
    // also one that is not UTF-8 (it travels as its file URL).
    static Result claim(const Identity& identity, const std::vector<std::string>& files, AddFilesHandler onAddFiles,
                        const std::optional<std::string>& busAddress = std::nullopt);
    // The same, where a later start may also ask for Toggle: `request`
    // says what this start asks when the name is taken (its files are
    // handed over only with addFiles); `onToggle` serves Toggle once this
    // process owns the name.
    static Result claim(const Identity& identity, Request request, const std::vector<std::string>& files,
                        AddFilesHandler onAddFiles, ToggleHandler onToggle,
                        const std::optional<std::string>& busAddress = std::nullopt);

    // Hands `request` (and `files`) to the process that owns the name,
    // waiting at most `wait` for one to own it, without ever asking for the
    // name: forwarded, ownerSilent (it owns the name and stays, but
    // took nothing), noOwner (none came), ownerEnded (it went away without
    // answering, or answered that it quits, and has let go of the name since)
    // or noBus.
    static Result handOver(const Identity& identity, Request request, const std::vector<std::string>& files,
                           std::chrono::milliseconds wait, const std::optional<std::string>& busAddress = std::nullopt);

    // From now on every request is answered, while `quitting` says so, with
    // the error <busName>.Error.Quitting instead of being served. Main
    // thread, where the requests are served.
    void refuseRequestsWhile(std::function<bool()> quitting);

    ~SessionBusService();
    SessionBusService(const SessionBusService&) = delete;
    SessionBusService& operator=(const SessionBusService&) = delete;

    // The introspection data of the served object.
    static std::string introspectionXML(const std::string& interfaceName);

    struct State;

private:
    explicit SessionBusService(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform::dbus
