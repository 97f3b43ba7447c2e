/*
 * Drives the hotkey manager through the settings, entries and tags, then reads back what the
 * shared center holds and what the service was asked for. The manager turns that data into hotkeys
 * of five kinds, each identified by its kind and, where there is one, the tag name or path it
 * refers to. Some tests register explicitly; others change the data or post a notification and
 * expect the manager to follow. The first manager() call creates the shared instance, so whatever
 * it must find at its start, such as an unavailable service, has to be set up before. Notices and
 * work from other threads come through the main queue and need drain().
 */
#include "hotkeys/HotKeyManager.h"

#include <gtest/gtest.h>

#include <thread>

#include "HotkeyTestSupport.h"
#include "app/AppDelegate.h"
#include "app/FreltManager.h"
#include "support/MainWindowSupport.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/ModalScript.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/appkit/StatusItem.h"
#include "platform/foundation/SingleInstance.h"
#include "keys/KeyConstants.h"
#include "keys/KeyTranslating.h"
#include "store/StoreConstants.h"

using namespace frelt;
namespace mf = frelt::modifierflags;
namespace cm = frelt::carbonmodifiers;

namespace {

// Adds short ways to the shared manager and settings, and two views of the center: the
// registration order and a lookup by identifier.
class HotKeyManagerTest : public HotkeyTest {
protected:
    static std::shared_ptr<HotKeyManager> manager() { return HotKeyManager::shared(); }
    static std::shared_ptr<Configuration> config() { return AppDelegate::shared()->config; }

    // The held hotkeys in the order they were registered with the service,
    // double taps (which never are) left out.
    static std::vector<std::string> serviceOrder() {
        // The center's map is sorted by identifier and so hides the order of registration. Ids
        // grow with each registration, so sorting pairs of id and identifier brings that order
        // back.
        std::vector<std::pair<std::uint32_t, std::string>> ordered;
        for (const auto& [identifier, hotKey] : center()->hotKeys())
            if (hotKey->hotKeyId()) ordered.emplace_back(*hotKey->hotKeyId(), identifier);
        std::sort(ordered.begin(), ordered.end());
        std::vector<std::string> identifiers;
        for (const auto& [id, identifier] : ordered) identifiers.push_back(identifier);
        return identifiers;
    }
    static HotKey::Ptr heldHotKey(const std::string& identifier) {
        // An identifier that is not held gives null rather than a failure, so tests can assert
        // absence with the same helper.
        const auto& hotKeys = center()->hotKeys();
        const auto found = hotKeys.find(identifier);
        return found == hotKeys.end() ? nullptr : found->second;
    }
};

TEST_F(HotKeyManagerTest, RegistersEveryKindInLaunchOrderUnderItsIdentifiers) {
    manager();
    config()->globalKeyCombo = combo(Key::g, mf::command | mf::shift);
    config()->globalKeyComboCategoriesShowFolders = combo(Key::f1, 0);
    config()->globalKeyComboCategoriesShowFiles = combo(Key::f2, 0);
    config()->globalKeyComboCategoriesShowShortcuts = KeyCombo::makeDoubled(mf::control);
    addVisibleTag("Work", combo(Key::w), combo(Key::w, mf::command | mf::option));
    // Without a combination of its own, Home gets no "tagKey" hotkey, only the one that launches
    // all its entries.
    addVisibleTag("Home", nullptr, combo(Key::h));
    addEntry("https://mail.example", combo(Key::m));
    addEntry("https://none.example");
    addEntry("shortcuts://run-shortcut?name=Hidden", combo(Key::x), false);

    manager()->registerAllHotKeys();

    // Kinds come in the order categories, tags, launch-all, entries, global. Within launch-all,
    // Home precedes Work although Work was added first. The entry without a combination and the
    // one added with false are left out.
    EXPECT_EQ(serviceOrder(), (std::vector<std::string>{
                                  "categoryKey :: allFiles", "categoryKey :: allFolders", "tagKey :: Work",
                                  "tagKeyLaunchAll :: Home", "tagKeyLaunchAll :: Work",
                                  "userDefinedKey :: https://mail.example", "globalHotKey"}));
    EXPECT_TRUE(heldHotKey("categoryKey :: shortcuts")) << "a double tap is held without the service";

    // The referenced path is the tag's name or the entry's path, which is how a fired hotkey finds
    // what it belongs to. Category and global hotkeys refer to nothing and have none.
    const std::vector<std::tuple<std::string, HotKeyType, std::optional<std::string>>> expected = {
        {"categoryKey :: allFiles", HotKeyType::categoryKey, std::nullopt},
        {"tagKey :: Work", HotKeyType::tagKey, "Work"},
        {"tagKeyLaunchAll :: Home", HotKeyType::tagKeyLaunchAll, "Home"},
        {"userDefinedKey :: https://mail.example", HotKeyType::userDefinedKey, "https://mail.example"},
        {"globalHotKey", HotKeyType::globalHotKey, std::nullopt},
    };
    for (const auto& [identifier, type, path] : expected) {
        SCOPED_TRACE(identifier);
        const auto hotKey = heldHotKey(identifier);
        ASSERT_TRUE(hotKey);
        EXPECT_EQ(hotKey->hotkeyType, type);
        EXPECT_EQ(hotKey->hotkeyReferencedPath, path);
        EXPECT_EQ(hotKey->actionQueue(), HotKey::ActionQueue::main);
    }
    EXPECT_TRUE(logs().contains("# Register Hotkeys for KeyType: categoryKey"));
    EXPECT_TRUE(logs().contains("  Registered Hotkey: Shift+Ctrl+G -> globalHotKey"));

    // A missing kind is logged and nothing else changes: the same 2 category, 1 tag, 2 launch-all,
    // 1 entry and 1 global hotkeys remain, 7 in all. The double tap is not among them, as it has
    // no id.
    manager()->registerHotKeys(std::nullopt);
    EXPECT_TRUE(logs().contains("registerHotKeys -> No valid keyType provided: no keyType"));
    EXPECT_EQ(serviceOrder().size(), 7u);
}

TEST_F(HotKeyManagerTest, KindsRegisteredEarlierWinASharedCombination) {
    // As at launch: the data is there before the hotkeys are registered.
    addVisibleTag("Work", combo(Key::k));
    addEntry("https://first.example", combo(Key::k));
    addEntry("https://second.example", combo(Key::j));
    addEntry("https://third.example", combo(Key::j));
    config()->globalKeyCombo = combo(Key::j);
    // Adding the data may log as well, so the log is emptied to leave only messages from the
    // registration below.
    logs().clear();

    manager()->registerAllHotKeys();

    // K goes to the tag, so the first entry loses it. J goes to the second entry, so the third
    // entry and then the global hotkey lose it. Five combinations were set and two are registered.
    EXPECT_EQ(serviceOrder(), (std::vector<std::string>{"tagKey :: Work", "userDefinedKey :: https://second.example"}));
    EXPECT_TRUE(logs().contains(
        "  Failed register Hotkey - another Hotkey has the same Key-Combination: Ctrl+K -> "
        "userDefinedKey :: https://first.example"));
    EXPECT_TRUE(logs().contains(
        "  Failed register Hotkey - another Hotkey has the same Key-Combination: Ctrl+J -> "
        "userDefinedKey :: https://third.example"));
    // Losing entries are logged by identifier, but the global hotkey gives way without a message
    // that names it.
    for (const auto& message : logs().messages()) EXPECT_EQ(message.find("-> globalHotKey"), std::string::npos);
    EXPECT_EQ(config()->globalKeyCombo->key(), Key::j) << "a global hotkey that lost keeps its setting";
}

TEST_F(HotKeyManagerTest, CategoryHotkeysFollowTheirSwitchesAndKeepWhatAnotherProgramHolds) {
    manager();
    config()->setSidebarCategoriesShowURLs(false);
    config()->globalKeyComboCategoriesShowURLs = combo(Key::u);
    // Two categories given one combination: the later one gives it up.
    config()->globalKeyComboCategoriesShowFiles = combo(Key::f);
    // Files are registered before folders, so files keep command-F. The folders' setting is
    // cleared, as checked below, because the clash lies within the program's own settings.
    config()->globalKeyComboCategoriesShowFolders = combo(Key::f);
    // Another program holds this one: not the user's choice, so it stays.
    config()->globalKeyComboCategoriesShowFavorites = combo(Key::r);
    // R is refused by the service instead of by the center. That difference decides whether the
    // setting is cleared or kept, since the other program may let go of the combination later.
    service->holdElsewhere(QWERTYKeyCode(Key::r), cm::command);
    platform::ModalScript::shared()->answerAlert(platform::modalresponse::alertFirstButton);

    manager()->registerHotKeys(HotKeyType::categoryKey);
    drain();

    // Of four configured categories one is held: folders lost the clash, favorites were refused
    // and URLs are switched off.
    EXPECT_EQ(held(), (std::vector<std::string>{"categoryKey :: allFiles"}));
    EXPECT_EQ(config()->globalKeyComboCategoriesShowFolders, nullptr);
    ASSERT_TRUE(config()->globalKeyComboCategoriesShowFavorites);
    EXPECT_TRUE(logs().contains("  Failed register Hotkey in HotKeyCenter: Ctrl+R -> categoryKey :: allFavorites"));
    EXPECT_TRUE(logs().contains("  Category hotkey kept in the settings: categoryKey :: allFavorites"));
    EXPECT_TRUE(config()->globalKeyComboCategoriesShowURLs) << "a hidden category keeps its combination unregistered";
}

TEST_F(HotKeyManagerTest, ChangesOfEntriesAndTagsRegisterTheirKindsAgain) {
    manager();
    const auto entry = addEntry("https://mail.example");
    const auto tag = addVisibleTag("Work", combo(Key::w), combo(Key::l));
    manager()->registerAllHotKeys();
    EXPECT_EQ(held(), (std::vector<std::string>{"tagKey :: Work", "tagKeyLaunchAll :: Work"}));

    // Nothing is registered by hand or drained here. On the main thread the change notification is
    // handled before setHotkey() returns, so the next line can already look for the hotkey.
    entry->setHotkey(combo(Key::m));
    EXPECT_TRUE(heldHotKey("userDefinedKey :: https://mail.example"));
    EXPECT_TRUE(logs().contains("TableViewItem - Hotkey-Change detected for: https://mail.example"));

    // The hotkey finds its entry by the path: a new path takes it along.
    entry->setPath("https://post.example");
    // The identifier contains the path, so the old hotkey must go and a new one must come. Leaving
    // the old one in place would keep the combination taken.
    EXPECT_FALSE(heldHotKey("userDefinedKey :: https://mail.example"));
    ASSERT_TRUE(heldHotKey("userDefinedKey :: https://post.example"));
    EXPECT_EQ(heldHotKey("userDefinedKey :: https://post.example")->hotkeyReferencedPath, "https://post.example");

    // A renamed tag's hotkeys both follow the new name.
    tag->setTagName("Office");
    // One rename affects two kinds. Both are registered again, while the entry's hotkey stays as
    // it was.
    EXPECT_EQ(held(), (std::vector<std::string>{"tagKey :: Office", "tagKeyLaunchAll :: Office",
                                                "userDefinedKey :: https://post.example"}));
    EXPECT_EQ(heldHotKey("tagKey :: Office")->hotkeyReferencedPath, "Office");
    EXPECT_EQ(heldHotKey("tagKeyLaunchAll :: Office")->hotkeyReferencedPath, "Office");
    EXPECT_TRUE(logs().contains("IconTag - Name-Change detected for: Office"));

    tag->setHotkey(nullptr);
    // Clearing the combination removes the hotkey at once, without a separate call to unregister
    // it.
    EXPECT_FALSE(heldHotKey("tagKey :: Office"));
    EXPECT_TRUE(logs().contains("IconTag - Hotkey-Change detected for: Office"));
}

TEST_F(HotKeyManagerTest, ChangesPostedOnAnotherThreadAreHandledOnTheMainQueue) {
    manager();
    addVisibleTag("Work", combo(Key::w));
    std::thread poster([] {
        platform::NotificationCenter::defaultCenter().post(Notifications::validateTagHotkeyNeeded);
    });
    // Joining first makes sure the notification has been posted. The center is still empty after
    // that because the handling waits on the main queue, not because the thread was late.
    poster.join();
    EXPECT_TRUE(held().empty());
    drain();
    EXPECT_EQ(held(), (std::vector<std::string>{"tagKey :: Work"}));
    EXPECT_TRUE(logs().contains("validateTagHotkeyNeeded"));
}

TEST_F(HotKeyManagerTest, UpdatesTheReferencedPathOfAHeldCombination) {
    addVisibleTag("Work", combo(Key::w));
    manager()->registerHotKeys(HotKeyType::tagKey);
    manager()->updateHotkeyReferencePath(*combo(Key::w), "Office");
    // Only the referenced path changes. The hotkey keeps its old identifier, so it is still found
    // under "tagKey :: Work".
    EXPECT_EQ(heldHotKey("tagKey :: Work")->hotkeyReferencedPath, "Office");
    manager()->updateHotkeyReferencePath(*combo(Key::q), "Else");
    EXPECT_TRUE(logs().contains("Failed to change HotkeyReferencePath: Else"));
}

TEST_F(HotKeyManagerTest, TheMainWindowClaimsDigitCombinationsWhileItIsShownAndActive) {
    // Records the requests to open something, so each case can be checked by the calls it leaves.
    const auto workspace = platform::RecordingWorkspace::make();
    platform::Workspace::setShared(workspace);
    std::vector<TableViewItem::Ptr> shown;
    for (const char* url : {"https://one.example", "https://two.example", "https://three.example"})
        shown.push_back(TableViewItem::initForURL(url, url, ""));
    const auto list = DataStorage::EntryArray::create(shown);
    DataStorage::shared()->setCurrentData(list);

    struct Case {
        const char* name;
        KeyCombo::Ptr keyCombo;
        bool claimed;
        const char* opened;
    };
    // Digit n stands for the entry at index n - 1 in a list of three. 4 is one past the end and
    // still claimed, so it opens nothing but is not passed on; 5 is not claimed. Only command
    // alone counts as the modifier, and 0 has no entry.
    const std::vector<Case> cases = {
        {"command-1 opens the first entry", combo(Key::one), true, "https://one.example"},
        {"command-3 the third", combo(Key::three), true, "https://three.example"},
        {"the keypad's 2", combo(Key::keypadTwo), true, "https://two.example"},
        {"one place past the list is claimed, opening nothing", combo(Key::four), true, nullptr},
        {"further past the list is not claimed", combo(Key::five), false, nullptr},
        {"a digit with shift", combo(Key::two, mf::command | mf::shift), false, nullptr},
        {"a digit with option", combo(Key::two, mf::option), false, nullptr},
        {"zero", combo(Key::zero), false, nullptr},
        {"a letter", combo(Key::a), false, nullptr},
        {"a double tap", KeyCombo::makeDoubled(mf::command), false, nullptr},
    };
    mainwindowsupport::present(MainWindowState::detachedPopover);
    platform::Application::shared()->activate();
    DataStorage::shared()->setCurrentData(list);  // showing filtered the list by the sidebar
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        workspace->clearCalls();
        // Asking is not free of effects: a claimed digit also opens its entry, and that call is
        // looked for after drain(). Clearing the calls before each case keeps one case from being
        // credited with another's.
        EXPECT_EQ(manager()->isDigitKeyCombo(*c.keyCombo), c.claimed);
        drain();
        if (c.opened) {
            ASSERT_EQ(workspace->calls().size(), 1u);
            EXPECT_EQ(workspace->calls()[0].urls.at(0).string(), c.opened);
        } else {
            EXPECT_TRUE(workspace->calls().empty());
        }
    }

    platform::Application::shared()->deactivate();
    EXPECT_FALSE(manager()->isDigitKeyCombo(*combo(Key::one))) << "another program is active";
    // Activated again so that the hidden window is the only thing that differs from the claimed
    // cases. Each of the two conditions is thus shown to be enough to refuse.
    platform::Application::shared()->activate();
    mainwindowsupport::present(MainWindowState::notVisible);
    EXPECT_FALSE(manager()->isDigitKeyCombo(*combo(Key::one))) << "the window is hidden";
    drain();
    EXPECT_TRUE(workspace->calls().empty());
}

// Comparing bytes would not do. "1" with a combining accent starts with the byte of a plain "1"
// yet must not match, while an accented e written as two code points must match the single one. An
// empty string on either side matches nothing.
TEST_F(HotKeyManagerTest, ContainsAnyCharacterComparesWholeCharacters) {
    EXPECT_TRUE(containsAnyCharacter("a1", "123"));
    EXPECT_FALSE(containsAnyCharacter("", "123"));
    EXPECT_FALSE(containsAnyCharacter("abc", ""));
    EXPECT_FALSE(containsAnyCharacter("1\u0301", "123")) << "a digit with an accent is another character";
    EXPECT_TRUE(containsAnyCharacter("e\u0301", "\u00E9")) << "canonically equivalent forms are one character";
}

TEST_F(HotKeyManagerTest, ADesktopWithoutGlobalHotkeysIsToldOnceAtStart) {
    // Switched off so that the log line expected below proves it does not depend on this setting.
    logging::setDebugLoggingEnabled(false);
    // Set before manager() because the manager reports an unavailable service when it starts.
    service->setUnavailable("Global hotkeys are unavailable: there is no X11 display.");
    std::vector<std::string> alerts;
    platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
        alerts.push_back(alert.messageText());
        return platform::AlertAnswer{};
    });
    manager();
    drain();
    EXPECT_EQ(alerts, (std::vector<std::string>{"Global hotkeys are unavailable: there is no X11 display."}));
    EXPECT_EQ(loggedAfter("Global hotkeys: ").size(), 1u) << "said whatever the debug-logging setting";

    // Registrations fail quietly from then on; the program goes on.
    config()->globalKeyCombo = combo(Key::g);
    // The attempt fails as the service is unavailable. The alert count must stay at 1, since the
    // notice at the start has already covered it.
    manager()->registerAllHotKeys();
    EXPECT_TRUE(held().empty());
    drain();
    EXPECT_EQ(alerts.size(), 1u);
}

// The notice names the ways to the window this desktop has: without a tray
// it pointed at an icon that was not there, and nothing else. Where the
// desktop has not said yet whether it has a tray (its tray's service is slow
// to answer at the start), the notice waits for the answer.
TEST_F(HotKeyManagerTest, TheNoticeOfADesktopWithoutGlobalHotkeysNamesTheWaysToTheWindowThatAreThere) {
    struct Case {
        bool tray;
        bool answeredLater;
        std::string informative;
    };
    const std::string withTray = "Frelt keeps working through its window and the tray icon.";
    const std::string withoutTray = "Frelt keeps working through its window: starting frelt again shows it, and so "
                                    "does a key bound to frelt --toggle in the desktop's keyboard settings.";
    for (const Case& c : {Case{true, false, withTray}, Case{false, false, withoutTray}, Case{true, true, withTray},
                          Case{false, true, withoutTray}}) {
        SCOPED_TRACE(std::string(c.tray ? "with a tray" : "without a tray") +
                     (c.answeredLater ? ", answered later" : ""));
        // The notice belongs to the manager's start and is given once. Dropping the shared
        // instances lets every round create a new manager, which then finds the service and status
        // bar set up below.
        platform::singleinstance::resetAll();
        auto refusing = std::make_shared<platform::HeadlessHotKeyService>();
        refusing->setUnavailable("Global hotkeys work only while a Frelt window has the focus: the desktop runs "
                                 "Wayland.");
        platform::HotKeyService::setShared(refusing);
        const auto bar = platform::StatusBar::systemStatusBar();
        // Three states in one value: empty while the desktop has not answered, then true or false.
        // It is shared with the callback, which holds its own reference and so does not depend on
        // this round's locals.
        auto answer = std::make_shared<std::optional<bool>>();
        if (c.answeredLater)
            bar->setAvailabilityAsked([answer] { return *answer; });
        else
            bar->setAvailable(c.tray);
        std::vector<std::string> informative;
        platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
            informative.push_back(alert.informativeText());
            return platform::AlertAnswer{};
        });
        manager();
        drain();
        if (c.answeredLater) {
            EXPECT_TRUE(informative.empty()) << "told before the desktop said whether it has a tray";
            *answer = c.tray;
            // The answer is filled in before this call, because it makes the waiting side ask
            // again; in the other order it would still find nothing.
            bar->availabilityAnswerCame();
            drain();
        }
        // Comparing the whole list checks the wording and also that exactly one notice was shown.
        EXPECT_EQ(informative, std::vector<std::string>{c.informative});
    }
}

TEST_F(HotKeyManagerTest, ACombinationAnotherProgramHoldsIsToldLoggedAndTriedAgainLater) {
    logging::setDebugLoggingEnabled(false);
    manager();
    config()->globalKeyCombo = combo(Key::k, mf::command | mf::option);
    addEntry("https://example.org", combo(Key::j));
    // Both combinations are taken before anything is registered, so the two refusals fall into one
    // registerAllHotKeys() run and can share a notice.
    service->holdElsewhere(QWERTYKeyCode(Key::k), cm::command | cm::option);
    service->holdElsewhere(QWERTYKeyCode(Key::j), cm::command);
    std::vector<std::string> alerts;
    platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
        alerts.push_back(alert.messageText());
        return platform::AlertAnswer{};
    });

    // At launch: one notice naming both, and the reason in the log whatever
    // the debug-logging setting.
    manager()->registerAllHotKeys();
    drain();
    const std::string j = combo(Key::j)->displayString(), k = combo(Key::k, mf::command | mf::option)->displayString();
    // One alert for two refusals, in the plural form. The log, by contrast, has a line for each
    // hotkey with its identifier.
    EXPECT_EQ(alerts, std::vector<std::string>{"Other programs hold the hotkeys " + j + ", " + k});
    EXPECT_TRUE(logs().contains("Hotkey " + k + " (globalHotKey) not registered: another program holds it"));
    EXPECT_TRUE(logs().contains("Hotkey " + j + " (userDefinedKey :: https://example.org) not registered: another "
                                "program holds it"));
    EXPECT_TRUE(held().empty());

    // Tried again while still held: not said again.
    manager()->retryRefusedHotKeys();
    drain();
    // A retry that fails again adds no alert; otherwise repeated retries would keep interrupting
    // the user with the same message.
    EXPECT_EQ(alerts.size(), 1u);
    // The other program lets go: the next try registers them.
    service->releaseElsewhere(QWERTYKeyCode(Key::k), cm::command | cm::option);
    service->releaseElsewhere(QWERTYKeyCode(Key::j), cm::command);
    manager()->retryRefusedHotKeys();
    // The retry registers both without the caller naming kinds or combinations: the manager
    // remembers what was refused, and the list is empty once they are held.
    EXPECT_EQ(held(), (std::vector<std::string>{"globalHotKey", "userDefinedKey :: https://example.org"}));
    EXPECT_TRUE(manager()->refusedCombinations().empty());

    // A combination recorded later and held elsewhere is told too.
    service->holdElsewhere(QWERTYKeyCode(Key::g), cm::command);
    platform::ModalScript::shared()->answerAlert([&](platform::Alert& alert) {
        alerts.push_back(alert.messageText());
        return platform::AlertAnswer{};
    });
    config()->globalKeyCombo = combo(Key::g);
    manager()->registerHotKeys(HotKeyType::globalHotKey);
    drain();
    // A single refusal uses the singular form. It is told because this combination was not part of
    // the earlier notice.
    EXPECT_EQ(alerts.back(), "Another program holds the hotkey " + combo(Key::g)->displayString());
}

TEST_F(HotKeyManagerTest, AKeyboardLayoutWhoseKeysMoveGrabsTheHotkeysAgain) {
    manager();
    const auto z = HotKey::make("z", combo(Key::z), HotKey::ActionQueue::main, [](const HotKey::Ptr&) {});
    ASSERT_TRUE(center()->registerHotKey(z));
    // Kept to compare later: an equal id shows that the registration was moved, not dropped and
    // made anew.
    const auto id = z->hotKeyId();
    class Moved : public KeyTranslating {
    public:
        std::optional<std::uint16_t> keyCode(Key key) const override {
            // Only z moves, from the QWERTY code 6 to 16. The other two overrides answer as
            // before, so the lookup from key to code is the one that has to drive the change.
            return key == Key::z ? 16 : QWERTYKeyCode(key);
        }
        std::optional<Key> currentKey(std::uint16_t code) const override { return keyFromQWERTYKeyCode(code); }
        std::optional<std::string> character(std::uint16_t code, std::int64_t mask) const override {
            return QWERTYKeyTranslator().character(code, mask);
        }
    };
    // The new layout must be in place before the notification is posted, since handling it means
    // looking the codes up again.
    KeyTranslating::setShared(std::make_shared<Moved>());
    platform::NotificationCenter::defaultCenter().post(HotkeyNotifications::keyTranslatorSelectedKeyboardKeyCodesChanged);
    drain();
    // Both sides are checked: the old code must be released as well as the new one grabbed, or z
    // would fire from two keys.
    EXPECT_FALSE(service->press(QWERTYKeyCode(Key::z), cm::command)) << "the old key no longer fires";
    EXPECT_TRUE(service->press(16, cm::command)) << "the key that types z now";
    EXPECT_EQ(z->hotKeyId(), id) << "the same registration, grabbed elsewhere";
}

}  // namespace
