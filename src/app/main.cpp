// The program's entry: the command line, the desktop session check, one
// running instance per session, then the desktop, the application's delegate
// and the application's run loop.

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/FreltManager.h"
#include "app/InterfaceResources.h"
#include "app/ServiceManager.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Memory.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/DesktopNotifications.h"
#include "platform/linux/GioWorkspace.h"
#include "platform/linux/InstanceLock.h"
#include "platform/linux/PortalGlobalShortcuts.h"
#include "platform/linux/SessionBusService.h"
#include "platform/linux/X11HotkeyServices.h"
#include "platform/log/Log.h"
#include "platform/qt/IconTheme.h"
#include "platform/qt/QtDesktop.h"
#include "sources/icons/IconImages.h"
#include "store/DataStorage.h"
#include "store/EarlyEntries.h"
#include "store/Logging.h"

namespace {

using Clock = std::chrono::steady_clock;

// Empty when the folder the program was started in has been deleted.
std::filesystem::path currentFolder() {
    std::error_code error;
    auto cwd = std::filesystem::current_path(error);
    return error ? std::filesystem::path() : cwd;
}

// The version or the help, on the standard output; a reader that is gone or
// a full disk (`frelt --version > /dev/full`) is said, and is no success.
int printAnswer(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    const int error = errno;
    std::fputs(("frelt: cannot write to the standard output: " + std::generic_category().message(error) + "\n").c_str(),
               stderr);
    return 1;
}

// Set for the desktop test and the start-up benchmark: the program says on
// its standard output when it is ready and when the main window has been
// painted after being shown.
bool reportsProgress() {
    const char* value = std::getenv("FRELT_REPORT_READY");
    return value && *value;
}

void report(const std::string& line) {
    std::fputs(("frelt: " + line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The main window asks the window manager for the focus with the time of the
// input that showed it (the server's time now for one that came without a
// time), so focus-stealing prevention lets it come forward.
void connectFocusRequests(bool reportPaint) {
    frelt::FreltManager::setWindowShownHook([reportPaint](platform::Window& window, std::uint32_t userTime) {
        platform::qt::requestActivation(window, userTime);
        if (reportPaint) platform::qt::afterNextPaint(window, [] { report("main window painted"); });
    });
    // The keys typed while the window comes up wait for it.
    frelt::FreltManager::setShowingHook(platform::qt::holdKeysForShowing);
}

// Ends the process once a quit has saved: the settings reach the disk first.
// The quit may have come inside a loop the program does not own (a file
// dialog's own question), which nothing else would end.
[[noreturn]] void endProcessAfterQuit() {
    platform::UserDefaults::flushStandard();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

// The hang-up and interrupt signals the program was started with ignored:
// `nohup frelt` or `frelt &` from a script means that closing the terminal,
// or Ctrl+C in it, is not for this program. Read before anything is set up.
std::vector<int> signalsIgnoredAtStart() {
    std::vector<int> ignored;
    for (const int signal : {SIGINT, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) ignored.push_back(signal);
    }
    return ignored;
}

// An ordinary request to end (the session ends, the user interrupts) quits as
// the Quit menu item does, so the settings are saved and a backup written;
// it may come inside any modal loop, loading included (see
// AppDelegate::quitFromSignal). A signal the start was told to ignore stays
// ignored; the end of the session (SIGTERM) is always heard.
void quitOnTerminationSignals(const std::vector<int>& ignoredAtStart) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (std::find(ignoredAtStart.begin(), ignoredAtStart.end(), signal) != ignoredAtStart.end()) continue;
        g_unix_signal_add(
            signal,
            [](gpointer) -> gboolean {
                const auto app = platform::Application::shared();
                const auto delegate = std::dynamic_pointer_cast<frelt::AppDelegate>(app->delegate());
                // Before the delegate is in place nothing was loaded: nothing to save.
                if (!delegate) endProcessAfterQuit();
                delegate->quitFromSignal([] { endProcessAfterQuit(); });
                return G_SOURCE_CONTINUE;
            },
            nullptr);
    }
}

using platform::dbus::SessionBusService;

const SessionBusService::Identity busIdentity{platform::Paths::bundleIdentifier, "/org/frelt/Frelt"};

// Ends a start that handed its request over; not a success when a file was
// left out.
[[noreturn]] void endHandedOver(bool refusedFiles) {
    std::fflush(stdout);
    ::_exit(refusedFiles ? 1 : 0);
}

[[noreturn]] void endUnheard(const std::string& message) {
    std::fputs(("frelt: " + message + "\n").c_str(), stderr);
    ::_exit(1);
}

// Owns the program's name on the session bus, or hands the files (or the
// toggle) to the instance that owns it and ends the process right there:
// nothing has been shown or written yet, whatever the main thread is doing.
SessionBusService::Result claimBusName(SessionBusService::Request request, const std::vector<std::string>& files,
                                       bool refusedFiles, const std::optional<std::string>& address) {
    auto claim = SessionBusService::claim(
        busIdentity, request, files,
        [](const std::vector<std::string>& paths) {
            if (paths.empty())
                platform::Application::shared()->reopen();
            else
                frelt::performServiceAddFile(paths);
        },
        [] {
            // The command carries no time of the key press that ran it: the
            // window asks for the focus with the server's time now.
            frelt::FreltManager::shared()->switchMainWindow();
        },
        address);
    switch (claim.outcome) {
        case SessionBusService::Outcome::forwarded:
            endHandedOver(refusedFiles);
        case SessionBusService::Outcome::ownerSilent:
            endUnheard(claim.message);
        case SessionBusService::Outcome::noBus:
        case SessionBusService::Outcome::noOwner:
        case SessionBusService::Outcome::ownerEnded:
        case SessionBusService::Outcome::owner:
            break;
    }
    return claim;
}

// Libraries the program runs only now and then, if ever, once it has
// started: their code is mapped again from the file cache when it runs. A
// showing of the window runs none of them.
std::vector<std::string> occasionalLibraries() {
    return {
        // Guessing a file's type, the session bus, the mounted disks,
        // opening a file, and what they stand on.
        "libgio-2.0.so", "libgobject-2.0.so", "libgmodule-2.0.so", "libffi.so", "libmount.so", "libblkid.so",
        "libselinux.so", "libpcre2-8.so",
        // The system's log and its compression and cryptography, which the
        // bus library links.
        "libsystemd.so", "libgcrypt.so", "libgpg-error.so", "libzstd.so", "liblz4.so", "liblzma.so", "libcap.so",
        // Read once at the start: the font configuration's files.
        "libexpat.so",
        // Linked by the toolkit for what a window drawn in memory does not
        // use: the graphics card, hashing, markdown, session management,
        // JPEG pictures, fonts of another shaping kind.
        "libGLdispatch.so", "libGLX.so", "libOpenGL.so", "libEGL.so", "libgomp.so", "libb2.so", "libmd4c.so",
        "libICE.so", "libSM.so", "libuuid.so", "libbsd.so", "libmd.so", "libjpeg.so", "libqjpeg.so",
        "libgraphite2.so"};
}

// What this start asks of the bus. The bus's address is read on the main
// thread before the toolkit starts, since the toolkit may change the
// environment as it starts.
struct BusClaim {
    SessionBusService::Request request;
    std::vector<std::string> files;
    bool refusedFiles;
    std::optional<std::string> address;

    explicit BusClaim(const frelt::CommandLine& commandLine)
        : request(commandLine.toggle ? SessionBusService::Request::toggle : SessionBusService::Request::addFiles),
          files(commandLine.files),
          refusedFiles(commandLine.leftOutFiles()) {
        if (const char* known = std::getenv("DBUS_SESSION_BUS_ADDRESS")) address = known;
    }
    SessionBusService::Result run() const { return claimBusName(request, files, refusedFiles, address); }
};

// The claim on a thread of its own, so that it waits for the bus daemon
// while the toolkit starts on the main thread. Where the environment names
// no bus the claim runs here and now, as it looks for the bus elsewhere or
// finds out why there is none.
std::future<SessionBusService::Result> claimBusNameConcurrently(const BusClaim& claim) {
    if (!claim.address) {
        std::promise<SessionBusService::Result> now;
        now.set_value(claim.run());
        return now.get_future();
    }
    return std::async(std::launch::async, [claim] { return claim.run(); });
}

// Another process holds the settings' lock: the running instance, or one
// that starts at this same moment and takes the bus name a moment after
// the lock, or one that quits. This start hands its request to the name's
// owner and ends right there, never taking the name itself: the lock alone
// says which of several starts at once runs, so they all hand over to the
// same one. An owner that quits ends without answering, or answers that it
// quits and is waited for (its quit may wait in an alert); its lock comes
// free once it has ended, and this start (or another one) takes its place. Returns the lock
// once it was taken, or still held elsewhere when no one answered in time.
platform::InstanceLock::Result handOverToLockHolder(const BusClaim& busClaim) {
    // How long the holder may stay out of reach: one that just took the
    // lock takes the name a moment later; one that quit and let go of the
    // name lets go of the lock as it ends. Without a bus there is no one to
    // hand over to: only an instance that quits is waited for, briefly.
    auto deadline = Clock::now() + std::chrono::seconds(5);
    bool busReached = true;
    for (;;) {
        auto instanceLock = platform::InstanceLock::acquire(platform::Paths::configFolder());
        if (instanceLock.outcome != platform::InstanceLock::Outcome::heldElsewhere) return instanceLock;
        // The holder shows its windows on another display (the same user
        // logged in twice, a remote session, ssh -X): handed over, the
        // request would bring its window up there, where this start's user
        // does not see it, over a session bus the two may share. It is not
        // asked; only its end is waited for, as that of a session just left
        // whose program still saves, and this start takes its place.
        const bool otherDisplay = instanceLock.holder && !instanceLock.holder->showsOnThisDisplay();
        if (Clock::now() >= deadline) {
            if (otherDisplay) {
                const auto here = platform::InstanceLock::thisProcess().display;
                endUnheard(instanceLock.message + ", and shows its windows there, not on this start's display" +
                           (here.empty() ? std::string() : " " + here) + "; this start ends and changes nothing");
            }
            return instanceLock;
        }
        if (!busReached || otherDisplay) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        const auto handed = SessionBusService::handOver(busIdentity, busClaim.request, busClaim.files,
                                                        std::chrono::milliseconds(200), busClaim.address);
        switch (handed.outcome) {
            case SessionBusService::Outcome::forwarded:
                endHandedOver(busClaim.refusedFiles);
            case SessionBusService::Outcome::ownerSilent:
                endUnheard(handed.message);
            case SessionBusService::Outcome::noBus:
                busReached = false;
                deadline = std::min(deadline, Clock::now() + std::chrono::seconds(2));
                break;
            case SessionBusService::Outcome::ownerEnded:
                deadline = Clock::now() + std::chrono::seconds(5);
                break;
            case SessionBusService::Outcome::noOwner:
            case SessionBusService::Outcome::owner:
                break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = Clock::now();
    const auto ignoredSignals = signalsIgnoredAtStart();
    platform::memory::configureAllocator();
    platform::Process::surviveFileSizeLimit();
    using frelt::CommandLine;
    CommandLine commandLine = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc), currentFolder());
    switch (commandLine.action) {
        case CommandLine::Action::version:
            return printAnswer(CommandLine::versionText() + "\n");
        case CommandLine::Action::help:
            return printAnswer(CommandLine::helpText());
        case CommandLine::Action::usageError:
            std::cerr << commandLine.problem << "\n";
            return 2;
        case CommandLine::Action::run:
            break;
    }
    // Only a start that runs: the version and the help fail as they should
    // when their output is closed.
    platform::Process::keepStandardDescriptorsTaken();
    commandLine.setAsideMissingFiles();
    for (const auto& line : commandLine.leftOut) std::cerr << line << "\n";
    for (const auto& file : commandLine.missing) std::cerr << CommandLine::missingText(file) << "\n";
    if (!CommandLine::hasDisplay()) {
        std::cerr << CommandLine::noDisplayText << "\n";
        return 1;
    }

    // A second start hands its files to the first and ends. Files handed to
    // this one arrive on the main thread once the run loop runs, that is
    // after launching, as the service's call; a start without files asks the
    // running program to come forward, and one with --toggle asks it to show
    // or hide its window as the global hotkey does (the way to a hotkey on a
    // desktop that grants programs none: its own keyboard settings run it).
    //
    // The bus is asked on a thread of its own while the toolkit starts here:
    // both mostly wait for other processes (the bus daemon, the X server).
    // A start that hands over ends from that thread as soon as the running
    // instance has answered, so a second start waits no longer than before.
    //
    // One writer of the settings file, with or without a session bus; taken
    // before the settings are read, since reading may move a damaged file.
    // Taken first, before the bus name: of starts at the same moment, the
    // one that holds it is the one to run, and only that one asks for the
    // name (the others hand over to it).
    const BusClaim busClaim(commandLine);
    auto instanceLock = platform::InstanceLock::acquire(platform::Paths::configFolder());
    if (instanceLock.outcome == platform::InstanceLock::Outcome::heldElsewhere)
        instanceLock = handOverToLockHolder(busClaim);
    switch (instanceLock.outcome) {
        case platform::InstanceLock::Outcome::held:
            break;
        case platform::InstanceLock::Outcome::heldElsewhere:
            // Held by an instance the bus could not reach: this start ends
            // here, before the toolkit starts.
            std::cerr << "frelt: " << instanceLock.message
                      << ", and it could not be reached to take over; this start ends and changes nothing\n";
            return 1;
        case platform::InstanceLock::Outcome::unavailable:
            platform::Log(platform::Paths::bundleIdentifier, "general")
                .write(platform::LogLevel::Error, "Running without the instance lock: " + instanceLock.message);
            break;
    }

    auto claiming = claimBusNameConcurrently(busClaim);

    // The settings file is read on a worker while the toolkit starts, and
    // the entries stored in it are decoded there next, for loading to take.
    platform::UserDefaults::loadStandardInBackground(frelt::earlyEntries::prepare());

    // The desktop: Qt for windows, the tray and the run loop.
    // A display that cannot be reached, or a platform plugin asked for that
    // is not installed, ends the start with one line and 1, as a missing
    // display does, before anything was shown or written.
    platform::qt::installDesktop(argc, argv, [](const std::string& problem) {
        std::fputs(("frelt: " + problem + "\n").c_str(), stderr);
        std::fflush(stderr);
        ::_exit(1);
    });

    // Loading waits for the entries' decode when there are many: the main
    // thread makes what the first showing would wait for meanwhile.
    frelt::earlyEntries::whileWaiting([] {
        platform::qt::prepareAccessibility();
        platform::qt::prepareTextDrawing();
    });

    const auto claim = claiming.get();
    if (claim.outcome == SessionBusService::Outcome::noBus)
        // Not an error: the program works, only without hand-over.
        platform::Log(platform::Paths::bundleIdentifier, "general").write(platform::LogLevel::Info, claim.message);

    // GIO for opening and mounts; the icon theme; X11 for global hotkeys and
    // layouts (on the run loop Qt now drives).
    platform::installDesktopWorkspace();
    platform::qt::installIcons();
    frelt::registerInterfaceResources();
    frelt::installNamedImages();
    platform::qt::setApplicationIdentity(platform::Paths::bundleIdentifier, "Frelt",
                                         platform::Image::imageNamed("statusbar-1"));
    platform::x11::installHotkeyServices();
    // Under Wayland the desktop's shortcut portal, where it offers one, in
    // front of the XWayland grabs; it answers without holding up the start.
    platform::portal::installGlobalShortcuts(platform::Paths::bundleIdentifier);

    const bool reporting = reportsProgress();
    connectFocusRequests(reporting);
    quitOnTerminationSignals(ignoredSignals);

    // A tray program: no presence among the desktop's task windows, and it
    // comes forward only when asked to.
    const auto app = platform::Application::shared();
    app->setActivationPolicy(platform::ActivationPolicy::accessory);
    const auto delegate = frelt::AppDelegate::shared();
    app->setDelegate(delegate);
    // A start made while this one quits (its quit may wait in an alert)
    // waits for it to end and takes its place, rather than handing its
    // files to it and ending with nothing left running.
    if (claim.service) claim.service->refuseRequestsWhile([delegate] { return delegate->isQuitting(); });
    // The toolkit ends the process with exit() when the X server goes away
    // under it (a session that ends by stopping the server): what a quit
    // saves is saved on the way out, text still being typed included, as
    // the toolkit says it is ending it. Already while launching: an alert
    // of the loading that no one could answer is kept for the next launch,
    // as a signal's quit keeps it.
    using Windows = frelt::AppDelegate::Windows;
    platform::qt::onDisplayConnectionLost([delegate] { delegate->saveAtUnaskedExit(Windows::usable); });
    app->finishLaunching();
    app->openFiles(commandLine.files);
    // Nothing was running to show or hide its window: this one shows it.
    if (commandLine.toggle) app->reopen();
    // Loading and the first rebuild are over; the icons are the kit's now.
    platform::qt::returnFreedMemorySoon();
    if (reporting) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        report("ready in " + std::to_string(elapsed.count()) + " ms with " +
               std::to_string(frelt::DataStorage::shared()->allData()->count()) + " entries");
    }
    // On a worker, now: a press that comes before the main window is
    // prepared does not wait for them in its first paint either.
    platform::qt::startPaintingThreads();
    // From here on, in the turns of the main queue that nothing else needs
    // (the application search's result and a press of the hotkey go
    // first), the main window is made a step at a time and the fonts its
    // text is drawn in are loaded: a showing after that costs what a later
    // one does, and one that comes first does what is left itself.
    // Mounts and sleep are followed once that is done: neither the start nor
    // a first showing needs them (asking the volume monitor and the system
    // bus takes a few milliseconds), and a disk mounted before then is taken
    // as one mounted before the program started.
    std::unique_ptr<platform::desktop::VolumeWatcher> volumes;
    std::unique_ptr<platform::desktop::SleepWatcher> sleep;
    frelt::FreltManager::shared()->prepareMainWindowStepwise([&volumes, &sleep] {
        platform::qt::prepareTextDrawing();
        volumes = platform::desktop::VolumeWatcher::start();
        std::string sleepProblem;
        sleep = platform::desktop::SleepWatcher::start(std::nullopt, &sleepProblem);
        if (!sleep)
            frelt::log(frelt::LogCategory::general, frelt::LogLevel::Default, "Sleep is not followed: %{public}@",
                       sleepProblem);
        // The libraries this start needed are loaded and linked by now.
        platform::dispatch::Queue::global()->async([] { platform::memory::releaseLinkingTables(); });
        platform::memory::releaseCodeWhenIdle(occasionalLibraries());
    });
    // Should it end the process without that word, the save runs from the
    // exit handlers. Registered this late, it runs before those registered
    // earlier, the settings file's flush among them; but after the toolkit's
    // caches made since were destroyed, so no field is touched then.
    std::atexit([] {
        const auto delegate = std::dynamic_pointer_cast<frelt::AppDelegate>(platform::Application::shared()->delegate());
        if (delegate) delegate->saveAtUnaskedExit(Windows::partlyGone);
    });
    app->run();
    return 0;
}
