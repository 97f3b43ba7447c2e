// The shortcut recorder and the global hotkeys on real keyboard layouts: the
// private X server of the test run switches layouts with setxkbmap (and
// groups as a desktop's layout switcher does), xdotool presses physical keys
// by their X key codes, Qt turns them into the kit's events, the recorder
// records, and the recorded combination fires where the user's key is.
// ctest runs this program on Xvfb; elsewhere it says why it skips.

#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "platform/linux/XcbXkb.h"

#include "hotkeys/HotKeyCenter.h"
#include "keys/KeyboardLayout.h"
#include "hotkeys/RecordView.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/linux/X11HotKeyService.h"
#include "platform/linux/X11HotkeyServices.h"
#include "support/qt/QtTestSupport.h"

using namespace frelt;
namespace mf = frelt::modifierflags;

namespace {

// X key codes of a US (pc105) keyboard: where the keys are, whatever they type.
constexpr int xKeyQ = 24, xKeyY = 29, xKeyA = 38, xKeyZ = 52;

class RecorderLayoutsTest : public QtX11KitTest {
protected:
    void SetUp() override {
        QtX11KitTest::SetUp();
        if (IsSkipped()) return;
        for (const char* tool : {"xdotool", "setxkbmap"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "needs " << tool << " (scripts/install-deps installs it)";
        ASSERT_TRUE(platform::x11::installHotkeyServices());
    }
    void TearDown() override {
        if (!IsSkipped()) run("setxkbmap", {"us"});
        QtX11KitTest::TearDown();
    }

    static void run(const QString& tool, const QStringList& arguments) {
        QProcess process;
        process.start(tool, arguments);
        ASSERT_TRUE(process.waitForFinished(10000)) << tool.toStdString();
        ASSERT_EQ(process.exitCode(), 0) << tool.toStdString() << " " << arguments.join(' ').toStdString();
    }
    // Presses the physical key `xKeycode` with Ctrl and Shift (command and shift).
    static void pressWithCtrlShift(int xKeycode) {
        run("xdotool", {"keydown", "ctrl", "keydown", "shift", "key", QString::number(xKeycode), "keyup", "shift",
                        "keyup", "ctrl"});
    }
    // The layout is `id`, and what its change set off on the main queue
    // (the hotkeys grabbed again) has run.
    static bool layoutIs(const std::string& id) {
        const bool is =
            runUntil([&] { return KeyTranslator::shared()->layout().currentKeyboardLayoutInputSource()->id == id; });
        // The change queued its work before the layout read as changed: a
        // block queued now runs after it.
        auto drained = std::make_shared<bool>(false);
        platform::dispatch::Queue::main()->async([drained] { *drained = true; });
        return runUntil([&] { return *drained; }) && is;
    }
    // Until the double-tap recogniser `handler` holds no pending tap: the
    // next key is then no second tap of the last one.
    static bool noTapPending(const ModifierEventHandler& handler) {
        return runUntil([&] { return handler.tappingModifierFlags() == 0; });
    }
    void showRecorder() {
        window = std::make_shared<platform::Window>(platform::Rect(100, 100, 300, 80));
        recorder = RecordView::make(platform::Rect(20, 20, 220, 28));
        window->contentView()->addSubview(recorder);
        window->makeKeyAndOrderFront();
        platform::Application::shared()->activate();
        ASSERT_TRUE(runUntil([&] {
            QWidget* w = widgetOf(*window);
            return w && w->isActiveWindow();
        })) << "the window never got the focus";
    }
    // Presses the physical key `xKeycode` with Ctrl alone.
    static void pressWithCtrl(int xKeycode) {
        run("xdotool", {"keydown", "ctrl", "key", QString::number(xKeycode), "keyup", "ctrl"});
    }
    // What the recorder records for the physical key, in the layout now set.
    KeyCombo::Ptr record(int xKeycode, const std::function<void(int)>& press = pressWithCtrlShift) {
        recorder->setKeyCombo(nullptr);
        EXPECT_TRUE(recorder->beginRecording());
        press(xKeycode);
        runUntil([&] { return recorder->keyCombo() != nullptr; }, std::chrono::seconds(5));
        return recorder->keyCombo();
    }
    // Whether the registered combination fires on the physical key.
    // (A press that fires nothing is known only by waiting a while.)
    bool firesOn(int xKeycode, const std::function<void(int)>& press = pressWithCtrlShift) {
        const int before = fired;
        press(xKeycode);
        return runUntil([&] { return fired > before; }, std::chrono::seconds(2));
    }
    HotKey::Ptr counting(const KeyCombo::Ptr& combo) {
        return HotKey::make("recorded", combo, HotKey::ActionQueue::main, [this](const HotKey::Ptr&) { ++fired; });
    }

    // Keys go in through the server's test extension where a group is
    // locked: xdotool locks the first group while it types a key named by
    // its code. A connection of the test's own, with the keyboard extension.
    static xcb_connection_t* testInputConnection() {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        std::free(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
        return connection;
    }
    static void pressWithCtrlShiftThroughTestExtension(xcb_connection_t* connection, int xKeycode) {
        constexpr int control = 37, shift = 50;
        for (const int key : {control, shift, xKeycode})
            xcb_test_fake_input(connection, XCB_KEY_PRESS, static_cast<std::uint8_t>(key), 0, XCB_NONE, 0, 0, 0);
        for (const int key : {xKeycode, shift, control})
            xcb_test_fake_input(connection, XCB_KEY_RELEASE, static_cast<std::uint8_t>(key), 0, XCB_NONE, 0, 0, 0);
        xcb_flush(connection);
    }
    // As the desktop's layout switcher does.
    static void lockGroupOf(xcb_connection_t* connection, std::uint8_t group) {
        xcb_xkb_latch_lock_state(connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0);
        xcb_flush(connection);
    }

    // As the program's recorders do: a combination one of our hotkeys holds
    // is refused.
    struct RefusingHeld : RecordViewDelegate {
        bool recordViewShouldBeginRecording(RecordView&) override { return true; }
        bool recordViewCanRecordKeyCombo(RecordView&, const KeyCombo::Ptr& combo) override {
            return combo && !HotKeyCenter::shared()->isRegistered(*combo);
        }
        void recordViewDidChangeKeyCombo(RecordView&, const KeyCombo::Ptr&) override {}
        void recordViewDidEndRecording(RecordView&) override {}
    };

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<RecordView> recorder;
    int fired = 0;
};

TEST_F(RecorderLayoutsTest, TheKeyPrintedWithALetterRecordsThatLetterAndFiresThere) {
    showRecorder();
    struct Case {
        const char* layout;
        int printed;     // the key printed with the letter
        int elsewhere;   // the key at the letter's US place, another letter here
        Key letter;
    };
    const Case cases[] = {
        {"us", xKeyZ, xKeyY, Key::z},
        {"de", xKeyY, xKeyZ, Key::z},  // German swaps Y and Z
        {"fr", xKeyQ, xKeyA, Key::a},  // French swaps A and Q
    };
    for (const auto& c : cases) {
        run("setxkbmap", {c.layout});
        ASSERT_TRUE(layoutIs(c.layout)) << c.layout;
        const auto recorded = record(c.printed);
        ASSERT_TRUE(recorded) << c.layout << ": nothing recorded";
        EXPECT_EQ(recorded->key(), c.letter) << c.layout;
        EXPECT_EQ(recorded->modifiers(), carbonmodifiers::command | carbonmodifiers::shift) << c.layout;

        const auto hotKey = counting(recorded);
        ASSERT_TRUE(hotKey->registerHotKey()) << c.layout;
        EXPECT_FALSE(firesOn(c.elsewhere)) << c.layout << ": fired on the key of another letter";
        EXPECT_TRUE(firesOn(c.printed)) << c.layout << ": did not fire on the key printed with the letter";
        HotKeyCenter::shared()->unregisterHotKey(hotKey);
    }
}

TEST_F(RecorderLayoutsTest, AKeyNoHotkeyCanNameRecordsNothingRatherThanAKeyElsewhere) {
    // A key whose character is no key of a hotkey, at the US place of a key
    // the layout types on another key: named by that place, its hotkey
    // would go to the other key.
    showRecorder();
    struct Case {
        const char* layout;
        int key;             // types no key's character here
        int keyOfItsUSName;  // types the character of the key at its US place
        Key usName;
    };
    const Case cases[] = {
        {"de", 20, 61, Key::minus},  // ß; "-" is where a US keyboard has "/"
        {"fr", 20, 15, Key::minus},  // ")"; "-" is on the 6 key
        {"fr", 48, 13, Key::quote},  // ù; "'" is on the 4 key
    };
    for (const auto& c : cases) {
        run("setxkbmap", {c.layout});
        ASSERT_TRUE(layoutIs(c.layout)) << c.layout;
        recorder->setKeyCombo(nullptr);
        ASSERT_TRUE(recorder->beginRecording());
        pressWithCtrlShift(c.key);
        // A letter after it: still recording, the recorder takes that.
        pressWithCtrlShift(xKeyA);
        ASSERT_TRUE(runUntil([&] { return recorder->keyCombo() != nullptr; }, std::chrono::seconds(5))) << c.layout;
        EXPECT_TRUE(isLetterKey(recorder->keyCombo()->key()))
            << c.layout << " key " << c.key << " recorded as " << recorder->keyCombo()->displayString();

        // The key that types the character records it and fires there.
        const auto recorded = record(c.keyOfItsUSName);
        ASSERT_TRUE(recorded) << c.layout;
        EXPECT_EQ(recorded->key(), c.usName) << c.layout;
        const auto hotKey = counting(recorded);
        ASSERT_TRUE(hotKey->registerHotKey()) << c.layout;
        EXPECT_TRUE(firesOn(c.keyOfItsUSName)) << c.layout << " " << recorded->displayString();
        HotKeyCenter::shared()->unregisterHotKey(hotKey);
    }
}

TEST_F(RecorderLayoutsTest, AGroupSwitchMovesTheGrabToTheKeyOfTheNewLayout) {
    run("setxkbmap", {"-layout", "us,de"});
    ASSERT_TRUE(layoutIs("us"));
    const auto hotKey = counting(KeyCombo::make(Key::z, mf::command | mf::shift));
    ASSERT_TRUE(hotKey->registerHotKey());

    xcb_connection_t* connection = testInputConnection();
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const auto press = [connection](int xKeycode) { pressWithCtrlShiftThroughTestExtension(connection, xKeycode); };
    const auto lockGroup = [connection](std::uint8_t group) { lockGroupOf(connection, group); };
    EXPECT_TRUE(firesOn(xKeyZ, press));

    // The desktop's layout switcher locks the second group.
    lockGroup(XCB_XKB_GROUP_2);
    ASSERT_TRUE(layoutIs("de")) << "the group switch was not seen";
    EXPECT_TRUE(firesOn(xKeyY, press)) << "the grab stayed on the old key";
    EXPECT_FALSE(firesOn(xKeyZ, press)) << "the old key still fires";
    lockGroup(XCB_XKB_GROUP_1);
    EXPECT_TRUE(layoutIs("us"));
    EXPECT_TRUE(firesOn(xKeyZ, press)) << "and back";
    xcb_disconnect(connection);
}

// Another program holds Ctrl+Shift on the key where the second layout has
// Z. The switch there cannot grab the hotkey of Z, which is said; but it
// stays the user's: the switch back grabbed nothing, and the hotkey was gone
// until the next start. It now comes back with its layout, and on the
// second layout too once the other program lets go.
TEST_F(RecorderLayoutsTest, AHotkeyAnotherProgramHoldsOnTheOtherLayoutComesBackWithItsLayout) {
    run("setxkbmap", {"-layout", "us,de"});
    ASSERT_TRUE(layoutIs("us"));
    // Held by the handler: it outlives a test cut short.
    const auto refused = std::make_shared<int>(0);
    HotKeyCenter::shared()->setRefusalHandler([refused](const HotKey::Ptr&, platform::HotKeyStatus) { ++*refused; });
    const auto hotKey = counting(KeyCombo::make(Key::z, mf::command | mf::shift));
    ASSERT_TRUE(hotKey->registerHotKey());

    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const auto grabbing = [&](bool grab) {
        constexpr std::uint16_t chord = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
        for (const std::uint16_t locks : platform::x11::X11HotKeyService::lockCombinations()) {
            if (grab)
                xcb_grab_key(other, 1, root, chord | locks, xKeyY, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            else
                xcb_ungrab_key(other, xKeyY, root, chord | locks);
        }
        // Done once the server answers.
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    };
    grabbing(true);

    xcb_connection_t* input = testInputConnection();
    const auto press = [input](int xKeycode) { pressWithCtrlShiftThroughTestExtension(input, xKeycode); };
    lockGroupOf(input, XCB_XKB_GROUP_2);
    ASSERT_TRUE(layoutIs("de"));
    EXPECT_EQ(*refused, 1) << "the refusal on the second layout was not said";
    EXPECT_FALSE(firesOn(xKeyY, press)) << "the other program's keys fired ours";

    lockGroupOf(input, XCB_XKB_GROUP_1);
    ASSERT_TRUE(layoutIs("us"));
    EXPECT_TRUE(firesOn(xKeyZ, press)) << "the hotkey did not come back with its layout";

    grabbing(false);
    lockGroupOf(input, XCB_XKB_GROUP_2);
    ASSERT_TRUE(layoutIs("de"));
    EXPECT_TRUE(firesOn(xKeyY, press)) << "the key let go of does not fire on the second layout";
    EXPECT_EQ(*refused, 1);

    lockGroupOf(input, XCB_XKB_GROUP_1);
    EXPECT_TRUE(layoutIs("us"));
    HotKeyCenter::shared()->setRefusalHandler(nullptr);
    HotKeyCenter::shared()->unregisterHotKey(hotKey);
    xcb_disconnect(input);
    xcb_disconnect(other);
}

// The keys move under the layout's name: xmodmap puts "z" and "y" on each
// other's keys, or a German keymap is loaded as a desktop's keyboard
// settings load one, without new names. A hotkey of Z stayed on the key
// that typed z before, and the recorder, told of the key by what it types,
// recorded Z on the new key while the grab went to the old one.
TEST_F(RecorderLayoutsTest, KeysMovedUnderTheSameLayoutNameMoveTheGrabAndRecordWhereTheyAre) {
    for (const char* tool : {"xmodmap", "xkbcomp"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << "needs " << tool << " to change the keymap (scripts/install-deps installs it)";
    showRecorder();
    const QString display = qEnvironmentVariable("DISPLAY");
    struct Case {
        const char* how;
        QString command;
    };
    const Case cases[] = {
        {"xmodmap", "xmodmap -e 'keycode 52 = y Y' -e 'keycode 29 = z Z'"},
        {"a keymap loaded", "setxkbmap -print -layout de | xkbcomp -w 0 - " + display},
    };
    // The virtual key code of the key at the US place of Y.
    static constexpr std::uint16_t yPlace = 0x10;
    for (const auto& c : cases) {
        run("setxkbmap", {"us"});
        ASSERT_TRUE(layoutIs("us")) << c.how;
        ASSERT_TRUE(runUntil([] { return KeyTranslator::shared()->keyCode(Key::z) != yPlace; })) << c.how;
        const auto hotKey = counting(KeyCombo::make(Key::z, mf::command | mf::shift));
        ASSERT_TRUE(hotKey->registerHotKey()) << c.how;
        ASSERT_TRUE(firesOn(xKeyZ)) << c.how;

        run("sh", {"-c", c.command});
        ASSERT_TRUE(runUntil([] { return KeyTranslator::shared()->keyCode(Key::z) == yPlace; }))
            << c.how << ": the new keys were not read";
        ASSERT_TRUE(layoutIs("us")) << c.how;
        EXPECT_TRUE(firesOn(xKeyY)) << c.how << ": the key that types z now does not fire";
        EXPECT_FALSE(firesOn(xKeyZ)) << c.how << ": the key that types y now still fires";
        HotKeyCenter::shared()->unregisterHotKey(hotKey);

        const auto recorded = record(xKeyY);
        ASSERT_TRUE(recorded) << c.how << ": nothing recorded";
        EXPECT_EQ(recorder->displayedText(), "Shift+Ctrl+Z") << c.how;
        const auto again = counting(recorded);
        ASSERT_TRUE(again->registerHotKey()) << c.how;
        EXPECT_TRUE(firesOn(xKeyY)) << c.how << ": the recorded combination does not fire on the key pressed";
        HotKeyCenter::shared()->unregisterHotKey(again);
    }
}

TEST_F(RecorderLayoutsTest, AKeypadKeyIsNamedApartFromTheMainRowKeyItFiresWithout) {
    showRecorder();
    // The keypad types digits with Num Lock on, as people keep it for them.
    // It is locked through the keyboard extension, as a press of the key
    // would: the press itself, read by the toolkit after the recording
    // began (a busy machine), was recorded as Ctrl+Num Lock.
    const auto numLock = [](bool on) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        std::free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
        xcb_xkb_latch_lock_state(c, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_2, on ? XCB_MOD_MASK_2 : 0, 0, 0, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    };
    const auto numLockOn = [] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
        const bool on = pointer && (pointer->mask & XCB_MOD_MASK_2);
        std::free(pointer);
        xcb_disconnect(c);
        return on;
    };
    struct Restore {
        bool wasOn;
        std::function<void(bool)> set;
        ~Restore() {
            if (!wasOn) set(false);
        }
    } restore{numLockOn(), numLock};
    if (!restore.wasOn) numLock(true);
    ASSERT_TRUE(runUntil(numLockOn));

    struct Case {
        int xKeycode;
        Key key;
        const char* shown;
    };
    const Case cases[] = {
        {87, Key::keypadOne, "Ctrl+Num+1"},
        {10, Key::one, "Ctrl+1"},
        {106, Key::keypadDivide, "Ctrl+Num+/"},
        {61, Key::slash, "Ctrl+/"},
    };
    for (const auto& c : cases) {
        const auto recorded = record(c.xKeycode, pressWithCtrl);
        ASSERT_TRUE(recorded) << c.shown << ": nothing recorded";
        EXPECT_EQ(recorded->key(), c.key) << c.shown;
        EXPECT_EQ(recorder->displayedText(), c.shown);
    }
    // What the name says: the keypad's 1 fires there, not on the main row.
    const auto hotKey = counting(KeyCombo::make(Key::keypadOne, mf::command));
    ASSERT_TRUE(hotKey->registerHotKey());
    EXPECT_FALSE(firesOn(10, pressWithCtrl));
    EXPECT_TRUE(firesOn(87, pressWithCtrl));
    HotKeyCenter::shared()->unregisterHotKey(hotKey);
}

TEST_F(RecorderLayoutsTest, ACombinationTriedRightAfterARefusedOneIsNoDoubleTapOfItsModifier) {
    showRecorder();
    // Ctrl+Q is taken: the recorder refuses it and goes on recording.
    struct Refusing : RecordViewDelegate {
        int refused = 0;
        bool recordViewShouldBeginRecording(RecordView&) override { return true; }
        bool recordViewCanRecordKeyCombo(RecordView&, const KeyCombo::Ptr& combo) override {
            if (combo->key() != Key::q) return true;
            ++refused;
            return false;
        }
        void recordViewDidChangeKeyCombo(RecordView&, const KeyCombo::Ptr&) override {}
        void recordViewDidEndRecording(RecordView&) override {}
    };
    const auto delegate = std::make_shared<Refusing>();
    recorder->setDelegate(delegate);
    ASSERT_TRUE(recorder->beginRecording());
    // Ctrl+Q, then at once Ctrl+W, as a quick hand tries them.
    run("xdotool", {"keydown", "ctrl", "key", "24", "keyup", "ctrl", "keydown", "ctrl", "key", "25", "keyup", "ctrl"});
    ASSERT_TRUE(runUntil([&] { return recorder->keyCombo() != nullptr; }, std::chrono::seconds(5)));
    EXPECT_EQ(delegate->refused, 1);
    EXPECT_EQ(recorder->keyCombo()->displayString(), "Ctrl+W");
}

TEST_F(RecorderLayoutsTest, ModifiersReleasedWhileAnotherProgramGrabsTheKeyboardLeaveTheRecorder) {
    showRecorder();
    ASSERT_TRUE(recorder->beginRecording());
    run("xdotool", {"keydown", "ctrl", "keydown", "alt"});
    ASSERT_TRUE(runUntil([&] { return recorder->displayedText() == "Ctrl+Alt+"; })) << recorder->displayedText();

    // Another program's popup takes the keyboard while the keys are down,
    // and so their releases.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    auto* grab = xcb_grab_keyboard_reply(
        other, xcb_grab_keyboard(other, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    ASSERT_TRUE(grab && grab->status == XCB_GRAB_STATUS_SUCCESS);
    std::free(grab);
    run("xdotool", {"keyup", "alt", "keyup", "ctrl"});
    // Held long (xdotool starting slowly on a busy machine), the grab makes
    // the toolkit take our program for inactive until the grab ends: the
    // releases are told once it is active again, if not before.
    xcb_ungrab_keyboard(other, XCB_CURRENT_TIME);
    xcb_flush(other);
    EXPECT_TRUE(runUntil([&] { return recorder->displayedText() == RecordView::recordingPlaceholder; }))
        << "still shows " << recorder->displayedText();
    xcb_disconnect(other);

    EXPECT_TRUE(recorder->isRecording);
    // The next combination comes after the chord's Ctrl stopped counting as
    // a first tap, as a person's does: its Ctrl is no second one.
    ASSERT_TRUE(noTapPending(recorder->modifierEventHandler()));
    const auto recorded = record(xKeyA);
    ASSERT_TRUE(recorded) << "the recorder takes the next combination";
    EXPECT_EQ(recorded->displayString(), "Shift+Ctrl+A");
}

TEST_F(RecorderLayoutsTest, ModifiersReleasedWhileOurHotkeyHoldsTheKeyboardReachTheRecorderAndTheDoubleTaps) {
    // Its press goes to the hotkey's grab, and so do the releases of Ctrl
    // and Alt that come before the key's own.
    // The press itself is handed to the recorder, which refuses it.
    const auto hotKey = counting(KeyCombo::make(Key::k, mf::command | mf::option));
    ASSERT_TRUE(hotKey->registerHotKey());
    showRecorder();
    const auto delegate = std::make_shared<RefusingHeld>();
    recorder->setDelegate(delegate);
    ASSERT_TRUE(recorder->beginRecording());
    run("xdotool", {"keydown", "ctrl", "keydown", "alt", "keydown", "k", "keyup", "alt", "keyup", "ctrl", "keyup", "k"});
    ASSERT_TRUE(runUntil([&] { return recorder->displayedText() == "Ctrl+Alt+K is in use"; }))
        << recorder->displayedText();
    EXPECT_TRUE(runUntil([&] { return recorder->inputModifiers == 0; }))
        << "the recorder still holds modifiers let go";
    EXPECT_EQ(fired, 0);
    HotKeyCenter::shared()->unregisterHotKey(hotKey);

    // Elsewhere on the desktop, a double tap of Ctrl after it does not
    // count Alt as still held.
    recorder->endRecording();
    window->orderOut();
    platform::Application::shared()->deactivate();
    const auto tap = counting(KeyCombo::makeDoubled(mf::command));
    ASSERT_TRUE(tap->registerHotKey());
    // The chord's Ctrl is a tap still pending for a moment (a machine that
    // got here quickly took the first tap below for its second): both taps
    // must count.
    ASSERT_TRUE(noTapPending(HotKeyCenter::shared()->modifierEventHandler()));
    run("xdotool", {"key", "37", "37"});
    EXPECT_TRUE(runUntil([&] { return fired == 1; })) << "the first tap was taken for the end of the chord";
    HotKeyCenter::shared()->unregisterHotKey(tap);
}

// A combination one of our hotkeys holds goes to that hotkey's grab, never
// to the focused window: pressed in a recorder it ran the hotkey's action
// (or nothing, while the settings pause them) and the recorder showed no
// sign. It is handed to the recorder, which says it is in use.
TEST_F(RecorderLayoutsTest, ACombinationOurHotkeyHoldsIsSaidToBeInUseInTheRecorderAndDoesNotFire) {
    const auto hotKey = counting(KeyCombo::make(Key::z, mf::command | mf::shift));
    ASSERT_TRUE(hotKey->registerHotKey());
    showRecorder();
    const auto delegate = std::make_shared<RefusingHeld>();
    recorder->setDelegate(delegate);
    ASSERT_TRUE(recorder->beginRecording());
    pressWithCtrlShift(xKeyZ);
    EXPECT_TRUE(runUntil([&] { return recorder->displayedText() == "Shift+Ctrl+Z is in use"; },
                         std::chrono::seconds(3)))
        << "the recorder shows " << recorder->displayedText();
    EXPECT_EQ(fired, 0) << "the hotkey ran while its keys were pressed in the recorder";
    EXPECT_TRUE(recorder->isRecording);
    EXPECT_EQ(recorder->keyCombo(), nullptr);

    // Recording over, the combination is the hotkey's again.
    recorder->endRecording();
    EXPECT_TRUE(firesOn(xKeyZ));
    HotKeyCenter::shared()->unregisterHotKey(hotKey);
}

// In our own windows the toolkit tells AltGr and Caps Lock as modifier
// changes, AltGr on the right Alt key's place: pressed while Ctrl was held
// they counted as Ctrl's second tap, so typing Ctrl+AltGr+Q hid the window
// the hotkey had shown. They make a chord like any other key; Ctrl tapped
// twice, also where the layout put it on the Caps Lock key, still counts.
TEST_F(RecorderLayoutsTest, AltGrOrALockPressedWithCtrlInOurWindowIsNoDoubleTapOfCtrl) {
    const auto tap = counting(KeyCombo::makeDoubled(mf::command));
    ASSERT_TRUE(tap->registerHotKey());
    showRecorder();
    struct Case {
        const char* layout;
        const char* option;  // of setxkbmap
        QStringList chords;  // pressed first: no double tap
        QStringList tap;     // Ctrl twice
    };
    // 108 is AltGr (the right Alt key), 66 Caps Lock, 37 the left Ctrl.
    const QStringList altGrQ = {"keydown", "ctrl", "keydown", "108", "key", "24", "keyup", "108", "keyup", "ctrl"};
    const QStringList ctrlCapsLockTwice = {"keydown", "ctrl", "key", "66", "key", "66", "keyup", "ctrl"};
    const QStringList ctrlNumLockTwice = {"keydown", "ctrl", "key", "Num_Lock", "key", "Num_Lock", "keyup", "ctrl"};
    const Case cases[] = {
        {"de", "", altGrQ + ctrlCapsLockTwice + ctrlNumLockTwice, {"key", "37", "37"}},
        {"fr", "", altGrQ + ctrlCapsLockTwice, {"key", "37", "37"}},
        {"us", "", ctrlCapsLockTwice, {"key", "37", "37"}},
        {"us", "ctrl:nocaps", {}, {"key", "66", "66"}},
    };
    for (const auto& c : cases) {
        run("setxkbmap", {"-option", "", "-option", c.option, c.layout});
        ASSERT_TRUE(layoutIs(c.layout)) << c.layout;
        for (const auto& keys : {c.chords, c.tap})
            if (!keys.isEmpty()) run("xdotool", keys);
        // The chords went before the taps: once these fired, all was seen.
        EXPECT_TRUE(runUntil([&] { return fired > 0; }, std::chrono::seconds(3))) << c.layout << " " << c.option;
        EXPECT_EQ(fired, 1) << c.layout << " " << c.option << ": Ctrl twice fired no more, and no less, than once";
        fired = 0;
        // The next case's first key is no second tap of this one's.
        ASSERT_TRUE(noTapPending(HotKeyCenter::shared()->modifierEventHandler())) << c.layout << " " << c.option;
    }
    run("setxkbmap", {"-option", "", "us"});
    HotKeyCenter::shared()->unregisterHotKey(tap);
}

// Two Ctrl+clicks in our window (picking two rows) are two chords, no
// double tap of Ctrl that hides the window.
TEST_F(RecorderLayoutsTest, CtrlClicksInOurWindowMakeNoDoubleTapOfCtrl) {
    const auto tap = counting(KeyCombo::makeDoubled(mf::command));
    ASSERT_TRUE(tap->registerHotKey());
    showRecorder();
    // Beside the recorder, where a click starts nothing.
    const QPoint beside = widgetOf(*window)->mapToGlobal(QPoint(270, 60));
    run("xdotool", {"mousemove", QString::number(beside.x()), QString::number(beside.y())});
    run("xdotool", {"keydown", "ctrl", "click", "1", "keyup", "ctrl", "keydown", "ctrl", "click", "1", "keyup", "ctrl"});
    run("xdotool", {"key", "37", "37"});
    EXPECT_TRUE(runUntil([&] { return fired > 0; }, std::chrono::seconds(3)));
    EXPECT_EQ(fired, 1) << "the Ctrl+clicks counted as a double tap";
    EXPECT_FALSE(recorder->isRecording);
    HotKeyCenter::shared()->unregisterHotKey(tap);
}

// The recorder makes the same mistake with its own double taps: Ctrl, then
// AltGr and a key, recorded a double tap of Ctrl before the key came. It
// records what AltGr pressed first gives, the key's place with Ctrl.
TEST_F(RecorderLayoutsTest, CtrlWithAltGrOrCapsLockRecordsTheKeyNotADoubleTap) {
    showRecorder();
    struct Case {
        const char* layout;
        QStringList keys;
        const char* recorded;
    };
    const Case cases[] = {
        {"de", {"keydown", "ctrl", "keydown", "108", "key", "24", "keyup", "108", "keyup", "ctrl"}, "Ctrl+Q"},  // @
        {"de", {"keydown", "ctrl", "keydown", "108", "key", "26", "keyup", "108", "keyup", "ctrl"}, "Ctrl+E"},  // €
        {"fr", {"keydown", "ctrl", "keydown", "108", "key", "19", "keyup", "108", "keyup", "ctrl"}, "Ctrl+À"},  // @
        {"de", {"keydown", "108", "keydown", "ctrl", "key", "24", "keyup", "ctrl", "keyup", "108"}, "Ctrl+Q"},
        {"us", {"keydown", "ctrl", "key", "66", "key", "66", "key", "24", "keyup", "ctrl"}, "Ctrl+Q"},
    };
    for (const auto& c : cases) {
        run("setxkbmap", {c.layout});
        ASSERT_TRUE(layoutIs(c.layout)) << c.layout;
        const auto recorded = record(0, [&](int) { run("xdotool", c.keys); });
        ASSERT_TRUE(recorded) << c.layout << " " << c.keys.join(' ').toStdString() << ": nothing recorded";
        EXPECT_EQ(recorded->displayString(), c.recorded) << c.layout << " " << c.keys.join(' ').toStdString();
        ASSERT_TRUE(noTapPending(recorder->modifierEventHandler())) << c.layout;
    }
}

}  // namespace
