// Global hotkeys and keyboard layouts on a real X server: the private one
// the test run starts with xvfb-run (never the user's display, whose keys
// and layout these tests change), driven with xdotool and setxkbmap.

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "HotkeyTestSupport.h"
#include "hotkeys/HotKeyCenter.h"
#include "hotkeys/HotKeyManager.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/ModalScript.h"
#include "keys/KeyboardLayout.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/linux/X11HotkeyServices.h"
#include "platform/linux/XKeyCodes.h"

using namespace frelt;
namespace mf = frelt::modifierflags;

namespace {

std::optional<std::string> findTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const auto candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

// Another X client, holding grabs of its own.
class OtherClient {
public:
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(connection_); }
    // Whether the server let it grab the key with exactly these modifiers.
    bool grab(std::uint32_t keycode, std::uint16_t modifiers) {
        const auto cookie = xcb_grab_key_checked(connection_, 1, root_, modifiers, static_cast<xcb_keycode_t>(keycode),
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        std::free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_;
};

// Whatever happens, the next test finds the plain US layout again.
struct UsLayoutAfterwards {
    std::string setxkbmap;
    ~UsLayoutAfterwards() { platform::Process::run(setxkbmap, {"-option", "", "us"}); }
};

constexpr std::uint16_t kControl = XCB_MOD_MASK_CONTROL;
constexpr std::uint16_t kAlt = XCB_MOD_MASK_1;

class X11HotkeysTest : public HotkeyTest {
protected:
    void SetUp() override {
        HotkeyTest::SetUp();
        if (!std::getenv("FRELT_TEST_X_SERVER"))
            GTEST_SKIP() << "needs the private X server that ctest starts with xvfb-run (install xvfb)";
        xdotool = findTool("xdotool");
        if (!xdotool) GTEST_SKIP() << "needs xdotool to press keys (install xdotool)";
        ASSERT_TRUE(platform::x11::installHotkeyServices());
        flagsEvents = platform::Application::shared()->addGlobalMonitorForEventsMatchingMask(
            platform::eventmask::flagsChanged, [this](const platform::Event&) { ++modifierChanges; });
    }

    // Runs the loop until `done` holds, for at most a few seconds of real time.
    static bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            platform::RunLoop::main().runUntilIdle();
            std::this_thread::yield();
        }
        return true;
    }
    // Until `count` more modifier keys went down or up: the server sends
    // what it has in order, so everything the keys before them caused has
    // been read too, and what that queued has run.
    bool modifierKeysSeen(int count) {
        const int until = modifierChanges + count;
        const bool seen = runUntil([&] { return modifierChanges >= until; });
        platform::RunLoop::main().runUntilIdle();
        return seen;
    }

    void run(const std::string& tool, const std::vector<std::string>& arguments) {
        platform::Process::Options options;
        options.timeout = std::chrono::seconds(10);
        const auto result = platform::Process::run(tool, arguments, options);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->terminationStatus, 0) << tool;
    }
    void key(const std::vector<std::string>& keys) {
        std::vector<std::string> arguments{"key"};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        run(*xdotool, arguments);
    }

    HotKey::Ptr counting(const std::string& identifier, const KeyCombo::Ptr& keyCombo) {
        return HotKey::make(identifier, keyCombo, HotKey::ActionQueue::main, [this](const HotKey::Ptr& fired) {
            ++runs;
            lastTime = fired->windowServerTime();
        });
    }

    std::optional<std::string> xdotool;
    platform::Subscription flagsEvents;
    int modifierChanges = 0;
    int runs = 0;
    std::uint32_t lastTime = 0;
};

TEST_F(X11HotkeysTest, APressedCombinationReachesItsActionWhateverLocksAreOn) {
    // Command is Ctrl, option is Alt.
    const auto hotKey = counting("k", combo(Key::k, mf::command | mf::option));
    ASSERT_TRUE(hotKey->registerHotKey());
    key({"ctrl+alt+k"});
    ASSERT_TRUE(runUntil([&] { return runs == 1; }));
    EXPECT_NE(lastTime, 0u) << "the action knows when the key was pressed";
    key({"Caps_Lock", "ctrl+alt+k", "Caps_Lock", "Num_Lock", "ctrl+alt+k", "Num_Lock"});
    ASSERT_TRUE(runUntil([&] { return runs == 3; }));
    key({"ctrl+k", "alt+k"});
    ASSERT_TRUE(modifierKeysSeen(4));
    EXPECT_EQ(runs, 3) << "other modifiers are other combinations";
}

TEST_F(X11HotkeysTest, ACombinationAnotherClientHoldsIsRefusedAndNothingElseChanges) {
    const auto kept = counting("j", combo(Key::j, mf::command | mf::option));
    ASSERT_TRUE(kept->registerHotKey());
    const auto keycode = *platform::xkeys::xKeycodeForVirtualKeyCode(QWERTYKeyCode(Key::k));
    OtherClient other;
    // It holds only the variant with Caps Lock on: ours without locks came
    // first, and must not stay behind.
    ASSERT_TRUE(other.grab(keycode, kControl | kAlt | XCB_MOD_MASK_LOCK));

    const auto refused = counting("k", combo(Key::k, mf::command | mf::option));
    EXPECT_EQ(center()->tryRegister(refused), HotKeyCenter::Registration::refusedByService);
    EXPECT_EQ(held(), (std::vector<std::string>{"j"}));
    EXPECT_EQ(center()->hotKeyCount(), 1u);
    OtherClient third;
    EXPECT_TRUE(third.grab(keycode, kControl | kAlt)) << "no grab of ours was left behind";

    key({"ctrl+alt+j"});
    EXPECT_TRUE(runUntil([&] { return runs == 1; })) << "the hotkey registered before still works";
}

TEST_F(X11HotkeysTest, UnregisteringReleasesTheGrab) {
    const auto hotKey = counting("k", combo(Key::k, mf::command | mf::option));
    ASSERT_TRUE(hotKey->registerHotKey());
    const auto keycode = *platform::xkeys::xKeycodeForVirtualKeyCode(QWERTYKeyCode(Key::k));
    OtherClient other;
    EXPECT_FALSE(other.grab(keycode, kControl | kAlt));
    center()->unregisterHotKey(hotKey);
    // The server takes the requests of two clients in either order: our
    // release may be read a moment after the other client asks.
    EXPECT_TRUE(runUntil([&] { return other.grab(keycode, kControl | kAlt); }));
    EXPECT_TRUE(other.grab(keycode, kControl | kAlt | XCB_MOD_MASK_2)) << "the Num Lock variant too";
}

// While a window with hotkey recorders is open the hotkeys do nothing; their
// grabs stayed, so other programs could not have those keys meanwhile and a
// press went to us for nothing. They are given back and taken again after;
// one another program took meanwhile is said to be held, as at registration.
TEST_F(X11HotkeysTest, PausedHotkeysLeaveTheirKeysToOtherProgramsAndTakeThemBackAfter) {
    const auto manager = HotKeyManager::shared();
    std::vector<std::string> alerts;
    platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
        alerts.push_back(alert.messageText());
        return platform::AlertAnswer{};
    });
    const auto taken = counting("k", combo(Key::k, mf::command | mf::option));
    const auto kept = counting("j", combo(Key::j, mf::command | mf::option));
    ASSERT_TRUE(taken->registerHotKey() && kept->registerHotKey());
    const auto keycodeK = *platform::xkeys::xKeycodeForVirtualKeyCode(QWERTYKeyCode(Key::k));

    manager->setHotkeysPaused(true);
    // Recorded while paused: tried, and left to the others too.
    const auto recorded = counting("m", combo(Key::m, mf::command | mf::option));
    ASSERT_TRUE(recorded->registerHotKey());
    OtherClient other;
    EXPECT_TRUE(runUntil([&] { return other.grab(keycodeK, kControl | kAlt); }))
        << "a paused hotkey kept its keys from other programs";
    key({"ctrl+alt+j", "ctrl+alt+m"});
    ASSERT_TRUE(modifierKeysSeen(8));
    EXPECT_EQ(runs, 0) << "a paused hotkey's keys went to its grab";

    manager->setHotkeysPaused(false);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(held(), (std::vector<std::string>{"j", "m"}));
    const std::string k = combo(Key::k, mf::command | mf::option)->displayString();
    EXPECT_EQ(alerts, std::vector<std::string>{"Another program holds the hotkey " + k});
    key({"ctrl+alt+j", "ctrl+alt+m"});
    EXPECT_TRUE(runUntil([&] { return runs == 2; })) << "the hotkeys were not taken back after the pause";
}

TEST_F(X11HotkeysTest, ADoubleTapOfControlFiresOnceAndASlowOneNot) {
    // Ctrl is command.
    const auto hotKey = counting("tap", KeyCombo::makeDoubled(mf::command));
    ASSERT_TRUE(hotKey->registerHotKey());
    auto& detector = center()->modifierEventHandler();

    key({"ctrl", "ctrl"});
    ASSERT_TRUE(modifierKeysSeen(4));
    EXPECT_EQ(runs, 1);
    EXPECT_NE(lastTime, 0u);

    // Taps more than a second apart on the run loop's clock.
    advance(1.0);
    key({"ctrl"});
    ASSERT_TRUE(modifierKeysSeen(2));
    EXPECT_EQ(detector.tappingModifierFlags(), mf::command);
    advance(1.1);
    EXPECT_EQ(detector.tappingModifierFlags(), 0u);
    key({"ctrl"});
    ASSERT_TRUE(modifierKeysSeen(2));
    EXPECT_EQ(detector.tappingModifierFlags(), mf::command) << "the second tap only opened a new one";
    EXPECT_EQ(runs, 1);
}

TEST_F(X11HotkeysTest, TheLeftAndTheRightKeyOfAModifierMakeOneDoubleTap) {
    // To the user both Ctrl keys are Ctrl: one tap on each is "double Ctrl".
    // The keys go by their X key codes: named by what they type, xdotool
    // would hold the other key of the pair down as the modifier of the first.
    struct Case {
        ModifierFlags modifier;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {mf::command, "37", "105"},  // left Ctrl, right Ctrl
        {mf::command, "105", "37"},
        {mf::shift, "62", "50"},     // right Shift, left Shift
        {mf::option, "64", "108"},   // left Alt, right Alt
    };
    for (const auto& c : cases) {
        const auto hotKey = counting("tap", KeyCombo::makeDoubled(c.modifier));
        ASSERT_TRUE(hotKey->registerHotKey());
        const int before = runs;
        key({c.first, c.second});
        ASSERT_TRUE(modifierKeysSeen(4)) << c.first;
        EXPECT_EQ(runs, before + 1) << c.first << " then " << c.second;
        center()->unregisterHotKey(hotKey);
        advance(1.0);
    }
}

TEST_F(X11HotkeysTest, KeysTypedWithAModifierMakeNoDoubleTapOfIt) {
    const auto shiftTwice = counting("shift", KeyCombo::makeDoubled(mf::shift));
    ASSERT_TRUE(shiftTwice->registerHotKey());
    const auto ctrlTwice = counting("ctrl", KeyCombo::makeDoubled(mf::command));
    ASSERT_TRUE(ctrlTwice->registerHotKey());
    // "OK" typed with a press of Shift for each letter, a copy and paste.
    key({"shift+o", "shift+k"});
    ASSERT_TRUE(modifierKeysSeen(4));
    key({"ctrl+c", "ctrl+v"});
    ASSERT_TRUE(modifierKeysSeen(4));
    EXPECT_EQ(runs, 0);
    // A key between ends only the tap before it.
    key({"shift+o", "shift", "shift"});
    ASSERT_TRUE(modifierKeysSeen(6));
    EXPECT_EQ(runs, 1);
}

TEST_F(X11HotkeysTest, LockAndAltGrKeysPressedWithCtrlMakeNoDoubleTapOfIt) {
    // Ctrl+AltGr types on many layouts, Ctrl+Caps Lock and Ctrl+Num Lock are
    // chords too: none of them is Ctrl pressed twice. Each chord goes twice,
    // which leaves the lock as it was.
    const auto ctrlTwice = counting("ctrl", KeyCombo::makeDoubled(mf::command));
    ASSERT_TRUE(ctrlTwice->registerHotKey());
    for (const char* chord : {"ctrl+Caps_Lock", "ctrl+Num_Lock", "ctrl+ISO_Level3_Shift"}) {
        key({chord, chord});
        ASSERT_TRUE(modifierKeysSeen(4)) << chord;
        EXPECT_EQ(runs, 0) << chord;
        advance(1.0);
    }
    // Ctrl itself still counts.
    key({"ctrl", "ctrl"});
    ASSERT_TRUE(modifierKeysSeen(4));
    EXPECT_EQ(runs, 1);
}

// Two Ctrl+clicks, as one picks two files in a file manager, are two
// chords: they showed or hid the window as a double tap of Ctrl.
TEST_F(X11HotkeysTest, ClicksWithAModifierMakeNoDoubleTapOfIt) {
    const auto ctrlTwice = counting("ctrl", KeyCombo::makeDoubled(mf::command));
    ASSERT_TRUE(ctrlTwice->registerHotKey());
    for (const char* button : {"1", "3", "2"}) {
        run(*xdotool, {"keydown", "ctrl", "click", button, "keyup", "ctrl", "keydown", "ctrl", "click", button,
                       "keyup", "ctrl"});
        ASSERT_TRUE(modifierKeysSeen(4)) << button;
        EXPECT_EQ(runs, 0) << "button " << button;
        advance(1.0);
    }
    key({"ctrl", "ctrl"});
    ASSERT_TRUE(modifierKeysSeen(4));
    EXPECT_EQ(runs, 1);
}

// On a German or French layout the right Alt key is AltGr: with the left
// Alt it is no double tap of Alt, as it is on a US layout.
TEST_F(X11HotkeysTest, TheModifierKeysFollowALayoutSwitch) {
    const auto setxkbmap = findTool("setxkbmap");
    if (!setxkbmap) GTEST_SKIP() << "needs setxkbmap to switch layouts (install x11-xkb-utils)";
    const UsLayoutAfterwards restore{*setxkbmap};
    const auto altTwice = counting("alt", KeyCombo::makeDoubled(mf::option));
    ASSERT_TRUE(altTwice->registerHotKey());
    const auto translator = KeyTranslator::shared();
    // 64 is the left Alt key, 108 the right one.
    for (const char* layout : {"us", "de", "fr", "us"}) {
        run(*setxkbmap, {layout});
        ASSERT_TRUE(runUntil([&] { return translator->layout().currentKeyboardLayoutInputSource()->id == layout; }));
        const bool altGr = std::string(layout) != "us";
        advance(1.0);
        key({"64", "108"});
        key({"64"});
        // The left Alt's press and release, each time, at least.
        ASSERT_TRUE(modifierKeysSeen(altGr ? 4 : 6)) << layout;
        EXPECT_EQ(runs, altGr ? 0 : 1) << layout;
        runs = 0;
    }
    center()->unregisterHotKey(altTwice);

    // Ctrl put on the Caps Lock key (66) after the start taps there.
    const auto ctrlTwice = counting("ctrl", KeyCombo::makeDoubled(mf::command));
    ASSERT_TRUE(ctrlTwice->registerHotKey());
    run(*setxkbmap, {"-option", "ctrl:nocaps", "us"});
    advance(1.0);
    key({"66", "66"});
    EXPECT_TRUE(runUntil([&] { return runs == 1; })) << "Ctrl on the Caps Lock key";
}

TEST_F(X11HotkeysTest, TheLayoutMapFollowsSetxkbmap) {
    const auto setxkbmap = findTool("setxkbmap");
    if (!setxkbmap) GTEST_SKIP() << "needs setxkbmap to switch layouts (install x11-xkb-utils)";
    const UsLayoutAfterwards restore{*setxkbmap};
    const auto translator = KeyTranslator::shared();
    auto currentIs = [&](const std::string& id) {
        return translator->layout().currentKeyboardLayoutInputSource()->id == id;
    };

    run(*setxkbmap, {"us"});
    ASSERT_TRUE(runUntil([&] { return currentIs("us") && translator->keyCode(Key::z) == 6; }));
    EXPECT_EQ(translator->keyCode(Key::y), 16);
    EXPECT_EQ(translator->character(6, 0), "z");
    EXPECT_EQ(translator->character(16, carbonmodifiers::shift), "Y");
    EXPECT_EQ(translator->character(18, carbonmodifiers::shift), "!");
    EXPECT_EQ(translator->keyCode(Key::keypadOne), 83);

    run(*setxkbmap, {"de"});
    ASSERT_TRUE(runUntil([&] { return currentIs("de") && translator->keyCode(Key::z) == 16; }));
    EXPECT_EQ(translator->keyCode(Key::y), 6);
    EXPECT_EQ(translator->currentKey(16), Key::z);
    EXPECT_EQ(translator->character(6, 0), "y");
    EXPECT_EQ(translator->character(16, carbonmodifiers::shift), "Z");
    EXPECT_EQ(translator->character(18, carbonmodifiers::shift), "!");
    EXPECT_EQ(translator->character(19, carbonmodifiers::shift), "\"");
    EXPECT_EQ(translator->character(12, carbonmodifiers::option), "@") << "option is the third level (AltGr)";
    EXPECT_EQ(translator->character(50, 0), "^") << "a dead key types its spacing character";
    EXPECT_EQ(translator->character(24, 0), "\u00B4");
    EXPECT_EQ(translator->character(41, 0), "\u00F6");
    EXPECT_EQ(KeyCombo::make(Key::z, mf::command)->keyCode(), 16);
    // The registration grabs where the user's z is.
    const auto hotKey = counting("z", combo(Key::z, mf::command | mf::option));
    ASSERT_TRUE(hotKey->registerHotKey());
    key({"ctrl+alt+z"});
    EXPECT_TRUE(runUntil([&] { return runs == 1; }));

    run(*setxkbmap, {"us"});
    EXPECT_TRUE(runUntil([&] { return currentIs("us"); }));
}

TEST_F(X11HotkeysTest, UnderWaylandTheServiceSaysHotkeysNeedTheFocus) {
    ::setenv("WAYLAND_DISPLAY", "wayland-test", 1);
    platform::singleinstance::resetAll();
    const bool installed = platform::x11::installHotkeyServices();
    ::unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(installed);
    const auto limitation = platform::HotKeyService::shared()->limitation();
    ASSERT_TRUE(limitation);
    EXPECT_NE(limitation->find("focus"), std::string::npos);
}

TEST_F(X11HotkeysTest, WithoutADisplayRegistrationsAreRefused) {
    platform::singleinstance::resetAll();
    EXPECT_FALSE(platform::x11::installHotkeyServices(std::string(":")));
    EXPECT_TRUE(platform::HotKeyService::shared()->limitation());
    EXPECT_FALSE(counting("k", combo(Key::k))->registerHotKey());
    EXPECT_EQ(KeyTranslator::shared()->keyCode(Key::z), 6) << "layouts answer US";
}

}  // namespace
