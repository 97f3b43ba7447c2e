#include "platform/linux/SessionBusService.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "platform/appkit/Workspace.h"
#include "platform/linux/DesktopNotifications.h"
#include "support/FreltTest.h"

using platform::dbus::SessionBusService;

namespace {

// Runs on a private session bus that ctest starts (dbus-run-session), never
// on the user's own.
class SessionBusTest : public FreltTest {
protected:
    void SetUp() override {
        FreltTest::SetUp();
        if (!std::getenv("FRELT_TEST_SESSION_BUS"))
            GTEST_SKIP() << "needs the private session bus that ctest starts with dbus-run-session (install dbus-bin)";
        address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // Iterates GLib's default context until `done` holds or 10 s pass.
    static bool spinUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Another start of the program: on a thread of its own, as the owner's
    // calls are served on this one.
    static SessionBusService::Result secondStart(const SessionBusService::Identity& identity,
                                                 const std::vector<std::string>& files, const std::string& address) {
        SessionBusService::Result result;
        bool finished = false;
        std::thread other([&] {
            result = SessionBusService::claim(identity, files, nullptr, address);
            finished = true;
        });
        const bool answered = spinUntil([&] { return finished; });
        other.join();
        EXPECT_TRUE(answered);
        return result;
    }

    // A connection of its own to the test's bus that owns `name`.
    GDBusConnection* connectionOwning(const char* name) const {
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        EXPECT_TRUE(connection);
        if (!connection) return nullptr;
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", name, 4u), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        EXPECT_TRUE(reply);
        if (reply) g_variant_unref(reply);
        return connection;
    }
    static void closeConnection(GDBusConnection* connection) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }

    // An owner of the name that serves the object but keeps each call
    // unanswered, as an instance that quits does until it ends.
    struct QuittingOwner {
        GDBusConnection* connection = nullptr;
        GDBusNodeInfo* node = nullptr;
        std::vector<GDBusMethodInvocation*> unanswered;
        void end() {
            if (connection) closeConnection(connection);
            connection = nullptr;
        }
        ~QuittingOwner() {
            end();
            for (auto* invocation : unanswered) g_object_unref(invocation);
            if (node) g_dbus_node_info_unref(node);
        }
    };
    std::unique_ptr<QuittingOwner> quittingOwner() const {
        auto owner = std::make_unique<QuittingOwner>();
        owner->connection = connectionOwning(identity.busName.c_str());
        if (!owner->connection) return nullptr;
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
               GDBusMethodInvocation* invocation, gpointer kept) {
                static_cast<std::vector<GDBusMethodInvocation*>*>(kept)->push_back(
                    static_cast<GDBusMethodInvocation*>(g_object_ref(invocation)));
            },
            nullptr, nullptr, {nullptr}};
        owner->node =
            g_dbus_node_info_new_for_xml(SessionBusService::introspectionXML(identity.busName).c_str(), nullptr);
        EXPECT_TRUE(owner->node);
        if (!owner->node) return nullptr;
        const auto registration = g_dbus_connection_register_object(owner->connection, identity.objectPath.c_str(),
                                                                    owner->node->interfaces[0], &vtable,
                                                                    &owner->unanswered, nullptr, nullptr);
        EXPECT_NE(registration, 0u);
        return registration ? std::move(owner) : nullptr;
    }

    std::string address;
    const SessionBusService::Identity identity{"org.frelt.Frelt", "/org/frelt/Frelt"};
};

TEST_F(SessionBusTest, ASecondStartHandsItsFilesToTheFirst) {
    std::vector<std::vector<std::string>> received;
    auto first = SessionBusService::claim(identity, {}, [&](const std::vector<std::string>& paths) {
        received.push_back(paths);
    }, address);
    ASSERT_EQ(first.outcome, SessionBusService::Outcome::owner) << first.message;
    ASSERT_TRUE(first.service);

    const auto second = secondStart(identity, {"/tmp/a b.txt", "/tmp/ü.pdf"}, address);
    EXPECT_EQ(second.outcome, SessionBusService::Outcome::forwarded) << second.message;
    EXPECT_FALSE(second.service);
    ASSERT_TRUE(spinUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.front(), (std::vector<std::string>{"/tmp/a b.txt", "/tmp/ü.pdf"}));

    // A start without files still reaches the first (which shows its window).
    EXPECT_EQ(secondStart(identity, {}, address).outcome, SessionBusService::Outcome::forwarded);
    ASSERT_TRUE(spinUntil([&] { return received.size() == 2; }));
    EXPECT_TRUE(received.back().empty());

    // Names the bus cannot carry as text (Latin-1 bytes, a byte that is no
    // character anywhere) reach the first as the bytes they are, beside the
    // others and in their order; so does a path that merely looks like a URL.
    const std::vector<std::string> bytes = {"/tmp/ok.txt", "/tmp/caf\xe9.txt", "/tmp/\xff/r\xe9sum\xe9 100%.pdf",
                                            "/tmp/file:a%41.txt"};
    EXPECT_EQ(secondStart(identity, bytes, address).outcome, SessionBusService::Outcome::forwarded);
    ASSERT_TRUE(spinUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received.back(), bytes);

    // Once the first ends, the next start owns the name.
    first.service.reset();
    auto next = SessionBusService::claim(identity, {}, nullptr, address);
    EXPECT_EQ(next.outcome, SessionBusService::Outcome::owner) << next.message;
}

TEST_F(SessionBusTest, AToggleStartAsksTheFirstToShowOrHideItsWindowAndHandsNoFiles) {
    int toggles = 0;
    std::vector<std::vector<std::string>> received;
    auto first = SessionBusService::claim(
        identity, SessionBusService::Request::addFiles, {},
        [&](const std::vector<std::string>& paths) { received.push_back(paths); }, [&] { ++toggles; }, address);
    ASSERT_EQ(first.outcome, SessionBusService::Outcome::owner) << first.message;

    // As a desktop's keyboard shortcut runs it: each start one Toggle, and
    // the start ends as soon as the first has it.
    for (int press = 1; press <= 2; ++press) {
        SessionBusService::Result toggle;
        bool finished = false;
        std::thread other([&] {
            toggle = SessionBusService::claim(identity, SessionBusService::Request::toggle, {}, nullptr, nullptr,
                                              address);
            finished = true;
        });
        ASSERT_TRUE(spinUntil([&] { return finished && toggles == press; }));
        other.join();
        EXPECT_EQ(toggle.outcome, SessionBusService::Outcome::forwarded) << toggle.message;
        EXPECT_FALSE(toggle.service);
    }
    EXPECT_TRUE(received.empty()) << "a toggle is no start without files (which only shows the window)";

    // Once the first ends, a toggle start owns the name itself (and shows
    // its own window once launched).
    first.service.reset();
    auto alone = SessionBusService::claim(identity, SessionBusService::Request::toggle, {}, nullptr, nullptr, address);
    EXPECT_EQ(alone.outcome, SessionBusService::Outcome::owner) << alone.message;
}

TEST_F(SessionBusTest, WithoutABusEachStartRunsAlone) {
    const auto alone = SessionBusService::claim(identity, {"/tmp/x"}, nullptr, "unix:path=/nonexistent/frelt-bus");
    EXPECT_EQ(alone.outcome, SessionBusService::Outcome::noBus);
    EXPECT_NE(alone.message.find("this start runs alone"), std::string::npos) << alone.message;
}

TEST_F(SessionBusTest, AnOwnerThatServesNothingIsReportedNotWaitedFor) {
    // Someone else holds the name without the object.
    GDBusConnection* squatter = connectionOwning("org.frelt.Frelt");
    ASSERT_TRUE(squatter);
    const auto second = secondStart(identity, {"/tmp/x"}, address);
    EXPECT_EQ(second.outcome, SessionBusService::Outcome::ownerSilent);
    EXPECT_FALSE(second.message.empty());
    closeConnection(squatter);
}

// The user quits and starts the program again at once: the quitting
// instance still owns the name, takes the call and never answers it, then
// ends. The new start takes its place rather than ending too.
TEST_F(SessionBusTest, AnOwnerThatEndsWhileAskedLeavesTheNameToTheNextStart) {
    for (const auto request : {SessionBusService::Request::addFiles, SessionBusService::Request::toggle}) {
        const auto quitting = quittingOwner();
        ASSERT_TRUE(quitting);

        SessionBusService::Result next;
        bool finished = false;
        std::thread other([&] {
            next = SessionBusService::claim(identity, request, {"/tmp/x"}, nullptr, nullptr, address);
            finished = true;
        });
        ASSERT_TRUE(spinUntil([&] { return !quitting->unanswered.empty(); }))
            << "the call reached the quitting instance";
        quitting->end();
        EXPECT_TRUE(spinUntil([&] { return finished; }));
        other.join();
        EXPECT_EQ(next.outcome, SessionBusService::Outcome::owner) << next.message;
        EXPECT_TRUE(next.service);
    }
}

// A start that is not to run (another holds the settings' lock) hands over
// to whoever owns the name and never owns it itself: a third start at the
// same moment finds the one that runs, not one about to end.
TEST_F(SessionBusTest, AHandOverReachesTheOwnerAndNeverTakesTheName) {
    const auto alone = [&](const std::vector<std::string>& files) {
        SessionBusService::Result result;
        bool finished = false;
        std::thread other([&] {
            result = SessionBusService::handOver(identity, SessionBusService::Request::addFiles, files,
                                                 std::chrono::milliseconds(100), address);
            finished = true;
        });
        EXPECT_TRUE(spinUntil([&] { return finished; }));
        other.join();
        return result;
    };
    const auto nameIsFree = [&] {
        auto probe = SessionBusService::claim(identity, {}, nullptr, address);
        return probe.outcome == SessionBusService::Outcome::owner;
    };

    // Nobody owns it yet (the lock's holder is still on its way to it).
    const auto early = alone({"/tmp/x"});
    EXPECT_EQ(early.outcome, SessionBusService::Outcome::noOwner) << early.message;
    EXPECT_FALSE(early.service);
    EXPECT_TRUE(nameIsFree()) << "the hand-over took the name";

    std::vector<std::vector<std::string>> received;
    int toggles = 0;
    auto owner = SessionBusService::claim(
        identity, SessionBusService::Request::addFiles, {},
        [&](const std::vector<std::string>& paths) { received.push_back(paths); }, [&] { ++toggles; }, address);
    ASSERT_EQ(owner.outcome, SessionBusService::Outcome::owner) << owner.message;
    EXPECT_EQ(alone({"/tmp/a b.txt"}).outcome, SessionBusService::Outcome::forwarded);
    ASSERT_TRUE(spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.front(), (std::vector<std::string>{"/tmp/a b.txt"}));
    EXPECT_EQ(alone({"/tmp/caf\xe9.txt"}).outcome, SessionBusService::Outcome::forwarded);
    ASSERT_TRUE(spinUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received.back(), (std::vector<std::string>{"/tmp/caf\xe9.txt"}));

    SessionBusService::Result toggle;
    bool finished = false;
    std::thread other([&] {
        toggle = SessionBusService::handOver(identity, SessionBusService::Request::toggle, {},
                                             std::chrono::milliseconds(100), address);
        finished = true;
    });
    EXPECT_TRUE(spinUntil([&] { return finished && toggles == 1; }));
    other.join();
    EXPECT_EQ(toggle.outcome, SessionBusService::Outcome::forwarded) << toggle.message;
    EXPECT_EQ(received.size(), 2u);

    // A squatter that serves nothing: said, not waited out.
    owner.service.reset();
    GDBusConnection* squatter = connectionOwning("org.frelt.Frelt");
    ASSERT_TRUE(squatter);
    const auto unserved = alone({"/tmp/x"});
    EXPECT_EQ(unserved.outcome, SessionBusService::Outcome::ownerSilent) << unserved.message;
    EXPECT_FALSE(unserved.message.empty());
    closeConnection(squatter);
}

// The running instance quits just as a start hands over to it: it never
// answers and ends. The start learns that it is gone once the name is free,
// and has not taken the name (the lock decides who runs next).
TEST_F(SessionBusTest, AHandOverToAnOwnerThatEndsWhileAskedSaysItEnded) {
    const auto quitting = quittingOwner();
    ASSERT_TRUE(quitting);

    SessionBusService::Result next;
    bool finished = false;
    std::thread other([&] {
        next = SessionBusService::handOver(identity, SessionBusService::Request::addFiles, {"/tmp/x"},
                                           std::chrono::milliseconds(100), address);
        finished = true;
    });
    ASSERT_TRUE(spinUntil([&] { return !quitting->unanswered.empty(); })) << "the call reached the quitting instance";
    quitting->end();
    EXPECT_TRUE(spinUntil([&] { return finished; }));
    other.join();
    EXPECT_EQ(next.outcome, SessionBusService::Outcome::ownerEnded) << next.message;
    EXPECT_FALSE(next.service);
    auto probe = SessionBusService::claim(identity, {}, nullptr, address);
    EXPECT_EQ(probe.outcome, SessionBusService::Outcome::owner) << "the name was left free";
}

// The running instance quits and its quit waits in an alert (a save that
// failed), its loop serving the bus meanwhile: it says to every request that
// it quits. A start made then neither hands its request to it nor ends: it
// waits for as long as the user takes, and once the quit has ended takes its
// place (a hand-over learns that it ended: the lock decides who runs next).
TEST_F(SessionBusTest, AStartWaitsForAnOwnerThatSaysItQuitsAndTakesItsPlace) {
    using Outcome = SessionBusService::Outcome;
    using Request = SessionBusService::Request;
    struct Case {
        const char* what;
        bool handingOver;
        Request request;
        Outcome outcome;
    };
    for (const Case& c : {Case{"a start with files", false, Request::addFiles, Outcome::owner},
                          Case{"a start that toggles", false, Request::toggle, Outcome::owner},
                          Case{"a hand-over", true, Request::addFiles, Outcome::ownerEnded}}) {
        SCOPED_TRACE(c.what);
        int served = 0;
        auto quitting = SessionBusService::claim(
            identity, Request::addFiles, {}, [&](const std::vector<std::string>&) { ++served; }, [&] { ++served; },
            address);
        ASSERT_EQ(quitting.outcome, Outcome::owner) << quitting.message;
        int refused = 0;
        quitting.service->refuseRequestsWhile([&] {
            ++refused;
            return true;
        });

        SessionBusService::Result next;
        std::atomic<bool> finished = false;
        std::thread other([&] {
            next = c.handingOver ? SessionBusService::handOver(identity, c.request, {"/tmp/x"},
                                                               std::chrono::milliseconds(100), address)
                                 : SessionBusService::claim(identity, c.request, {"/tmp/x"}, nullptr, nullptr, address);
            finished = true;
        });
        ASSERT_TRUE(spinUntil([&] { return refused > 0 || finished; })) << "the request reached the quitting one";
        // The alert stays a while: the start waits on.
        const auto reading = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        spinUntil([&] { return finished || std::chrono::steady_clock::now() >= reading; });
        EXPECT_FALSE(finished) << "it ended while the quitting one was still there";
        quitting.service.reset();  // the quit ends
        EXPECT_TRUE(spinUntil([&] { return finished.load(); }));
        other.join();
        EXPECT_EQ(served, 0) << "the quitting one took the request";
        EXPECT_EQ(next.outcome, c.outcome) << next.message;
        next.service.reset();
    }
}

TEST_F(SessionBusTest, SleepAndWakeComeFromTheLoginManagersSignal) {
    auto sleep = platform::desktop::SleepWatcher::start(address);
    ASSERT_TRUE(sleep);
    std::vector<std::string> heard;
    auto& center = platform::Workspace::shared()->notificationCenter();
    auto a = center.observe(platform::workspacenotification::willSleep, nullptr,
                            [&](const platform::Notification& n) { heard.push_back(n.name); });
    auto b = center.observe(platform::workspacenotification::didWake, nullptr,
                            [&](const platform::Notification& n) { heard.push_back(n.name); });

    // The login manager on this bus.
    GDBusConnection* login = connectionOwning("org.freedesktop.login1");
    ASSERT_TRUE(login);
    for (const gboolean start : {gboolean(TRUE), gboolean(FALSE)})
        g_dbus_connection_emit_signal(login, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                      "PrepareForSleep", g_variant_new("(b)", start), nullptr);
    g_dbus_connection_flush_sync(login, nullptr, nullptr);
    ASSERT_TRUE(spinUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (std::vector<std::string>{platform::workspacenotification::willSleep,
                                               platform::workspacenotification::didWake}));
    closeConnection(login);
}

TEST(MountNamesTest, OnlyANewNameIsARename) {
    platform::desktop::MountNames names;
    names.added("/media/me/STICK", "STICK");
    EXPECT_FALSE(names.changed("/media/me/STICK", "STICK"));
    EXPECT_TRUE(names.changed("/media/me/STICK", "Photos"));
    EXPECT_FALSE(names.changed("/media/me/STICK", "Photos"));
    names.removed("/media/me/STICK");
    EXPECT_FALSE(names.changed("/media/me/STICK", "Other")) << "an unknown volume is only remembered";
}

}  // namespace
