/*
 * Checks a settings object from outside: tests put raw values into its defaults, load, and compare
 * fields, or they post change notifications, advance the clock and look at the pending save, the
 * log and the stored keys. The fixture builds a fresh object for each test, and load() swaps it
 * for the program's own, which has to happen before a test sets fields. Two tables of accessors
 * let the Bool settings and the sidebar categories be tested in loops. The log gate and the
 * first-launch flag are process-wide, so the order of building, loading and saving matters in the
 * tests that read them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "keys/KeyCombo.h"
#include "store/TextColors.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/ModalScript.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "store/ChangeNotifications.h"
#include "app/AppDelegate.h"
#include "store/Configuration.h"
#include "store/Logging.h"
#include "store/StoreConstants.h"
#include "support/FreltTest.h"
#include "support/SlowDisk.h"

using namespace frelt;
namespace fs = std::filesystem;
namespace Keys = DefaultsKeys;

namespace {

using ComboField = KeyCombo::Ptr Configuration::*;
using FlagSetter = void (Configuration::*)(bool);
using FlagGetter = bool (Configuration::*)() const;

// Ties a sidebar category's flag to the key combination it guards, through member pointers, so
// that one loop can test them all. The name is more than a trace label: boolSettings() appends it
// to "sidebarCategoriesShow" to get the stored key, so "Files" gives "sidebarCategoriesShowFiles".
// Rewording a name changes the key that is tested.
struct Category {
    const char* name;
    FlagGetter get;
    FlagSetter set;
    ComboField combo;
};

// Built on the first call and then shared, so callers get a reference that stays valid for the
// whole run. A new category needs a row here to be covered by both the flag and the combination
// tests.
const std::vector<Category>& categories() {
    static const std::vector<Category> all = {
        {"Files", &Configuration::sidebarCategoriesShowFiles, &Configuration::setSidebarCategoriesShowFiles,
         &Configuration::globalKeyComboCategoriesShowFiles},
        {"Folders", &Configuration::sidebarCategoriesShowFolders, &Configuration::setSidebarCategoriesShowFolders,
         &Configuration::globalKeyComboCategoriesShowFolders},
        {"URLs", &Configuration::sidebarCategoriesShowURLs, &Configuration::setSidebarCategoriesShowURLs,
         &Configuration::globalKeyComboCategoriesShowURLs},
        {"RecentApplications", &Configuration::sidebarCategoriesShowRecentApplications,
         &Configuration::setSidebarCategoriesShowRecentApplications,
         &Configuration::globalKeyComboCategoriesShowRecentApplications},
        {"ActiveApplications", &Configuration::sidebarCategoriesShowActiveApplications,
         &Configuration::setSidebarCategoriesShowActiveApplications,
         &Configuration::globalKeyComboCategoriesShowActiveApplications},
        {"Shortcuts", &Configuration::sidebarCategoriesShowShortcuts, &Configuration::setSidebarCategoriesShowShortcuts,
         &Configuration::globalKeyComboCategoriesShowShortcuts},
        {"Favorites", &Configuration::sidebarCategoriesShowFavorites, &Configuration::setSidebarCategoriesShowFavorites,
         &Configuration::globalKeyComboCategoriesShowFavorites},
    };
    return all;
}

// Every Bool setting with its key, read and written as the load does.
struct BoolSetting {
    std::string key;
    // Some settings are plain fields and others sit behind a getter and setter; std::function
    // gives both the same shape, so the loops need not know which kind they handle.
    std::function<bool(const Configuration&)> get;
    std::function<void(Configuration&, bool)> set;
};

const std::vector<BoolSetting>& boolSettings() {
// Uses one name three times: as the key constant, as the field read and as the field written. It
// therefore fits only a field that is directly accessible and has a constant of the same name in
// DefaultsKeys. debugLogging goes through accessor functions and is written out by hand.
#define FIELD(name) \
    BoolSetting { \
        DefaultsKeys::name, [](const Configuration& c) { return c.name; }, [](Configuration& c, bool v) { c.name = v; } \
    }
    // The list is const once it is built, so the category rows have to be added inside the
    // initializer, which runs only once.
    static const std::vector<BoolSetting> all = [] {
        std::vector<BoolSetting> list = {
            FIELD(neverRemindMeRemoveTagDialog), FIELD(neverRemindMeRenameTagDialog), FIELD(mainPopoverAnimated),
            FIELD(searchForComments), FIELD(searchForTags), FIELD(selectingTagsInMainWindowLaunchAll),
            FIELD(showPathInMainView), FIELD(selectTagsAndCategoriesOnHover), FIELD(sidebarCategoriesCollapsed),
            FIELD(sidebarTagsCollapsed), FIELD(useSmallModeInMainView),
            FIELD(sidebarCategoriesShowNumberOfElementInSidebar), FIELD(hotkeyBorder),
            FIELD(translucentBackgroundRight),
            {DefaultsKeys::debugLogging, [](const Configuration& c) { return c.debugLogging(); },
             [](Configuration& c, bool v) { c.setDebugLogging(v); }},
        };
        for (const auto& category : categories()) {
            // The init-captures copy the member pointers, so the stored functions do not refer to
            // the loop variable, which is gone after this loop. The parentheses in (c.*get)() are
            // needed because a call binds tighter than .*.
            list.push_back({std::string("sidebarCategoriesShow") + category.name, [get = category.get](const Configuration& c) { return (c.*get)(); },
                            [set = category.set](Configuration& c, bool v) { (c.*set)(v); }});
        }
        return list;
    }();
#undef FIELD
    return all;
}

// The tests only ask whether a combination is present, not which one it is, so the calls here all
// take the default key.
KeyCombo::Ptr settingsCombo(Key key = Key::k) {
    return KeyCombo::make(key, platform::modifierflags::command | platform::modifierflags::shift);
}

class ConfigurationTest : public FreltTest {
protected:
    // The settings object is built after the base fixture is set up and let go before it is torn
    // down, so the two functions mirror each other.
    void SetUp() override {
        FreltTest::SetUp();
        config = std::make_shared<Configuration>();
    }
    void TearDown() override {
        config.reset();
        // After load() the program's settings object is the one in use, and it can outlive this
        // reference. Its end can then not be relied on to close the log gate, so the gate is
        // closed here, before it could let messages into the next test.
        logging::setDebugLoggingEnabled(false);
        FreltTest::TearDown();
    }

    // Goes through the current object instead of keeping a reference, so it follows along when
    // load() or a test replaces config.
    platform::UserDefaults& defaults() { return *config->defaults; }
    // The default search scope, as it comes to the main thread.
    std::vector<std::string> defaultScope() {
        // The optional tells "no answer yet" from "answered with an empty list", which a plain
        // vector could not.
        std::optional<std::vector<std::string>> scope;
        config->spotlightDefaultSearchScope([&](const std::vector<std::string>& folders) { scope = folders; });
        // The answer is delivered by the main run loop, and the test occupies the main thread.
        // Each look therefore has to run the loop itself, or the wait could not end before its
        // limit.
        EXPECT_TRUE(eventually([&] {
            platform::RunLoop::main().runUntilIdle();
            return scope.has_value();
        })) << "the default search scope never came";
        // After a timeout this gives an empty list, so the caller's comparison fails normally
        // instead of reading an optional without a value.
        return scope.value_or(std::vector<std::string>{});
    }
    // As at launch: a save writes nothing before the stored values were read.
    // Loading entries reaches the program's settings object: the program's
    // one is loaded, and stands for the test's from then on.
    void load() {
        // This lets go of the object that SetUp built. Anything set on it before load() is lost to
        // the test, so tests call load() first and set their fields afterwards.
        config = AppDelegate::shared()->config;
        config->loadConfig();
    }
    // Answers the alerts a test expects and records the ones presented, so a test can also show
    // that none came.
    std::shared_ptr<platform::ModalScript> script = platform::ModalScript::shared();
    std::shared_ptr<Configuration> config;
};

// The expected values are literals on purpose: the load tests use a freshly built Configuration as
// their yardstick and would follow a changed Bool default without complaint, while this test
// catches it.
TEST_F(ConfigurationTest, ANewObjectHoldsTheConstructorValues) {
    const Configuration& c = *config;
    EXPECT_FALSE(c.saveInProgress());
    // ASSERT instead of EXPECT, because the next lines index into the vector and must not run with
    // fewer than two elements.
    ASSERT_EQ(c.availableWindowStyles.size(), 2u);
    EXPECT_EQ(c.availableWindowStyles[0].description, "Popup at the tray icon");
    EXPECT_EQ(c.availableWindowStyles[0].index, 0);
    EXPECT_EQ(c.availableWindowStyles[1].description, "Centered on Screen");
    EXPECT_EQ(c.availableWindowStyles[1].index, 1);
    ASSERT_EQ(c.availableClickTypes.size(), 2u);
    EXPECT_EQ(c.availableClickTypes[0].description, "Launch items with a double mouse click");
    EXPECT_EQ(c.availableClickTypes[0].index, 0);
    EXPECT_EQ(c.availableClickTypes[1].description, "Launch items with a single mouse click");
    EXPECT_EQ(c.availableClickTypes[1].index, 1);
    EXPECT_EQ(c.availableMenubarIcons,
              (std::vector<std::string>{"statusbar-1", "statusbar-2", "statusbar-3", "statusbar-4"}));

    EXPECT_FALSE(c.neverRemindMeRemoveTagDialog);
    EXPECT_FALSE(c.neverRemindMeRenameTagDialog);
    EXPECT_FALSE(c.useSmallModeInMainView);
    EXPECT_EQ(c.windowViewStyle, 0);
    EXPECT_EQ(c.mainWindowHeight, MainWindowHeight::height70);
    EXPECT_EQ(c.mainWindowWidth, MainWindowWidth::with700);
    EXPECT_EQ(c.clickType, 0);
    EXPECT_EQ(c.globalKeyCombo, nullptr);
    for (const auto& category : categories()) {
        EXPECT_EQ(c.*category.combo, nullptr) << category.name;
        EXPECT_TRUE((c.*category.get)()) << category.name;
    }
    EXPECT_FALSE(c.mainPopoverAnimated);
    EXPECT_EQ(c.alternateFolderBrowser, "");
    EXPECT_TRUE(c.searchForComments);
    EXPECT_TRUE(c.searchForTags);
    EXPECT_FALSE(c.selectingTagsInMainWindowLaunchAll);
    EXPECT_TRUE(c.showPathInMainView);
    EXPECT_FALSE(c.selectTagsAndCategoriesOnHover);
    EXPECT_FALSE(c.sidebarTagsCollapsed);
    EXPECT_FALSE(c.sidebarCategoriesCollapsed);
    EXPECT_TRUE(c.sidebarCategoriesShowNumberOfElementInSidebar);
    EXPECT_EQ(c.mainSplitViewDividerPos, 200.0f);
    EXPECT_STREQ(Configuration::defaultMenubarIcon, "statusbar-1");
    EXPECT_EQ(c.menubarIcon, "statusbar-1");
    EXPECT_TRUE(c.customSpotlightSearchScope.empty());
    EXPECT_FALSE(c.hotkeyBorder);
    EXPECT_FALSE(c.debugLogging());
    EXPECT_FALSE(logging::isDebugLoggingEnabled());
    // The f suffix matters: the float nearest to 0.2 differs from the double nearest to 0.2, so
    // comparing with a plain 0.2 would fail.
    EXPECT_EQ(c.entryBackgroundAlphaValue, 0.2f);
    EXPECT_EQ(c.diaplaynameColor, text_colors::labelColor());
    EXPECT_EQ(c.pathColor, text_colors::labelColor());
    EXPECT_EQ(c.descriptionColor, text_colors::labelColor());
    EXPECT_FALSE(c.translucentBackgroundRight);
    // Settings objects share the standard domain. That is why a second Configuration, built later
    // in a test, can read what an earlier one saved.
    EXPECT_EQ(c.defaults, platform::UserDefaults::standard());
    EXPECT_EQ(c.saveConfigTimerReason, "");
    // A new object already holds a timer, so the tests can keep the previous timer and ask whether
    // it is valid without first checking for null.
    ASSERT_NE(c.saveConfigTimer(), nullptr);
    // The placeholder timer is on no run loop.
    EXPECT_EQ(platform::RunLoop::main().nextTimerDeadline(platform::RunLoopMode::defaultMode), std::nullopt);
    EXPECT_FALSE(Configuration::launchedBefore());
}

// These texts are what a load matches stored sizes against. Changing one, say "700px", would make
// sizes stored under the old text load as the default.
TEST_F(ConfigurationTest, WindowSizeEnumerationsListTheirCasesAndRawValuesInOrder) {
    std::vector<std::string> widths;
    for (auto w : allMainWindowWidths()) widths.push_back(rawValue(w));
    EXPECT_EQ(widths, (std::vector<std::string>{"550px", "600px", "650px", "700px", "750px", "800px"}));
    std::vector<std::string> heights;
    for (auto h : allMainWindowHeights()) heights.push_back(rawValue(h));
    EXPECT_EQ(heights, (std::vector<std::string>{"50%", "55%", "60%", "65%", "70%", "75%", "80%", "85%", "90%"}));
    EXPECT_EQ(widthInPoints(MainWindowWidth::with550), 550);
    EXPECT_EQ(widthInPoints(MainWindowWidth::with800), 800);
    EXPECT_EQ(percentOfScreenHeight(MainWindowHeight::height50), 50);
    EXPECT_EQ(percentOfScreenHeight(MainWindowHeight::height90), 90);
    // The plain conversion knows no fallback; the stored one does.
    EXPECT_EQ(mainWindowWidthFromRawValue("725px"), std::nullopt);
    EXPECT_EQ(mainWindowHeightFromRawValue("70 %"), std::nullopt);
    // An absent value gives the same 700 px and 70% that the constructor sets, so a load from an
    // empty domain and a new object agree.
    EXPECT_EQ(mainWindowWidthFromStoredValue(std::nullopt), MainWindowWidth::with700);
    EXPECT_EQ(mainWindowHeightFromStoredValue(std::nullopt), MainWindowHeight::height70);
}

// It is the setter that drops the combination, at the moment of hiding. Each category goes through
// four states: combination set, shown although already shown (kept), hidden (dropped), shown again
// (still none). Code that wants both has to assign the combination after the last hiding.
TEST_F(ConfigurationTest, HidingASidebarCategoryDropsItsKeyCombinationAndShowingItAgainDoesNotBringItBack) {
    for (const auto& category : categories()) {
        SCOPED_TRACE(category.name);
        Configuration& c = *config;
        c.*category.combo = settingsCombo();
        (c.*category.set)(true);
        EXPECT_NE(c.*category.combo, nullptr) << "showing changes nothing else";

        (c.*category.set)(false);
        EXPECT_FALSE((c.*category.get)());
        EXPECT_EQ(c.*category.combo, nullptr);

        (c.*category.set)(true);
        EXPECT_TRUE((c.*category.get)());
        EXPECT_EQ(c.*category.combo, nullptr);
    }
    // Each flag guards only its own combination.
    config->globalKeyCombo = settingsCombo();
    config->globalKeyComboCategoriesShowFiles = settingsCombo();
    // Only the URLs category is hidden, so the Files combination and the global one, both set just
    // before, must survive.
    config->setSidebarCategoriesShowURLs(false);
    EXPECT_NE(config->globalKeyCombo, nullptr);
    EXPECT_NE(config->globalKeyComboCategoriesShowFiles, nullptr);
}

TEST_F(ConfigurationTest, OnlyChangesWorthSavingReArmTheSaveTimerWithTheirReason) {
    using TR = TableViewItemChangeReason;
    using GR = IconTagChangeReason;
    // The notification carries a shared_ptr to the payload inside the std::any, not the payload
    // itself. A cast out of std::any needs exactly the stored type, so the wrapping is part of
    // what is tested.
    auto item = [](std::optional<TR> reason) {
        return std::any(std::make_shared<TableViewItemChangedNotifyObject>(TableViewItemChangedNotifyObject{"/a", reason}));
    };
    auto tag = [](std::optional<GR> reason) {
        return std::any(std::make_shared<IconTagChangedNotifyObject>(IconTagChangedNotifyObject{"a|b", reason}));
    };
    struct Case {
        const char* name;
        std::any object;
        std::string reason;  // empty: must not re-arm
    };
    // An entry or tag change counts only if its payload has the expected type and its reason is
    // one of those worth saving. A missing payload, a missing reason or a bare string with the
    // right word must leave the timer alone. The two data storage notifications carry no payload
    // and always re-arm.
    const std::vector<Case> cases = {
        {Notifications::tableViewItemChanged, item(TR::tagChanged), "TableViewItem: Tag changed"},
        {Notifications::tableViewItemChanged, item(TR::commentChanged), "TableViewItem: Comment changed"},
        {Notifications::tableViewItemChanged, item(TR::visibilityChanged), "TableViewItem: Visibility changed"},
        {Notifications::tableViewItemChanged, item(TR::colorChanged), "TableViewItem: Color changed"},
        {Notifications::tableViewItemChanged, item(TR::hotkeyChanged), "TableViewItem: Hotkey changed"},
        {Notifications::tableViewItemChanged, item(TR::favoriteChanged), "TableViewItem: Favorite changed"},
        {Notifications::tableViewItemChanged, item(TR::nameChanged), ""},
        {Notifications::tableViewItemChanged, item(TR::pathChanged), ""},
        {Notifications::tableViewItemChanged, item(std::nullopt), ""},
        {Notifications::tableViewItemChanged, std::any(), ""},
        {Notifications::tableViewItemChanged, std::any(std::string("favoriteChanged")), ""},
        // A tag's payload on the entries' notification is no entry change.
        {Notifications::tableViewItemChanged, tag(GR::colorChanged), ""},
        {Notifications::iconTagChanged, tag(GR::colorChanged), "Tag: Color changed"},
        {Notifications::iconTagChanged, tag(GR::hotkeyChanged), "Tag: Hotkey changed"},
        {Notifications::iconTagChanged, tag(GR::symbolChanged), "Tag: Symbol changed"},
        {Notifications::iconTagChanged, tag(GR::visibilityChanged), ""},
        {Notifications::iconTagChanged, tag(GR::nameChanged), ""},
        {Notifications::iconTagChanged, tag(std::nullopt), ""},
        {Notifications::iconTagChanged, std::any(), ""},
        {Notifications::datastorageFilesystemObjectAddedOrModified, std::any(),
         "datastorageFilesystemObject: AddedOrModified"},
        {Notifications::datastorageURLAddedOrModified, std::any(), "datastorageURL: AddedOrModified"},
    };
    auto& loop = platform::RunLoop::main();
    for (const auto& c : cases) {
        // Cleared for each case, because a reason left over from the case before would otherwise
        // be taken for one set by this post. The nameChanged row, for instance, comes right after
        // favoriteChanged.
        config->saveConfigTimerReason = "";
        // Keeping the old timer makes it possible to ask, after the post, whether it was replaced
        // and made invalid.
        const auto before = config->saveConfigTimer();
        // Posted on the main thread, the change is handled before post returns, so the checks
        // below need no drain. The worker test further down shows the other path.
        platform::NotificationCenter::defaultCenter().post(c.name, c.object);
        SCOPED_TRACE(std::string(c.name) + " -> " + (c.reason.empty() ? "(none)" : c.reason));
        EXPECT_EQ(config->saveConfigTimerReason, c.reason);
        if (c.reason.empty()) {
            EXPECT_EQ(config->saveConfigTimer(), before);
            continue;
        }
        // The save pending before is the one moved on, or is gone: never two.
        EXPECT_TRUE(config->saveConfigTimer() == before || !before->isValid());
        EXPECT_TRUE(config->saveConfigTimer()->isValid());
        // One pending save, 120 s from now, that also fires while a menu is tracked.
        const auto due = platform::dispatch::clock::now() + platform::seconds(120);
        EXPECT_EQ(loop.nextTimerDeadline(platform::RunLoopMode::defaultMode), due);
        EXPECT_EQ(loop.nextTimerDeadline(platform::RunLoopMode::eventTracking), due);
        EXPECT_EQ(loop.nextTimerDeadline(platform::RunLoopMode::modalPanel), due);
        EXPECT_FALSE(config->saveConfigTimer()->repeats());
    }
}

// Changes are posted on worker threads too; the save timer is armed on the
// main thread, which alone fires and cancels it (arming it on the worker
// raced with the run loop's scan of its timers).
TEST_F(ConfigurationTest, AChangePostedOnAWorkerArmsTheSaveTimerOnTheMainThread) {
    const auto before = config->saveConfigTimer();
    platform::dispatch::Queue::global()->async([] {
        platform::NotificationCenter::defaultCenter().post(Notifications::datastorageURLAddedOrModified);
    });
    // Waits until the worker has posted, without running the main queue. The check that follows is
    // only meaningful in this gap: after drain() the timer has changed, whichever thread armed it.
    ASSERT_TRUE(platform::dispatch::waitForBackgroundIdle());
    EXPECT_EQ(config->saveConfigTimer(), before) << "armed on the worker";
    // Runs the arming that the worker's post left on the main queue.
    drain();
    EXPECT_NE(config->saveConfigTimer(), before);
    EXPECT_EQ(config->saveConfigTimerReason, "datastorageURL: AddedOrModified");
    EXPECT_FALSE(before->isValid());
}

// The settings may go before the main queue runs the arming.
TEST_F(ConfigurationTest, ArmingQueuedForSettingsThatAreGoneDoesNothing) {
    std::thread worker([] {
        platform::NotificationCenter::defaultCenter().post(Notifications::datastorageURLAddedOrModified);
    });
    // The join guarantees that the change was posted while the settings still existed. With the
    // reset first, nobody would have heard it and no arming would be waiting in the queue.
    worker.join();
    config.reset();
    // The queued arming runs now and has to notice that its settings object no longer exists.
    drain();
    EXPECT_FALSE(platform::RunLoop::main().nextTimerDeadline(platform::RunLoopMode::defaultMode).has_value());
}

TEST_F(ConfigurationTest, LoadingAnEmptyDomainGivesTheAbsentKeyValuesAndPostsTheFiveNotifications) {
    std::vector<std::string> posted;
    // Declared after posted and therefore destroyed before it, since the handlers keep a reference
    // to that vector.
    std::vector<platform::Subscription> observations;
    for (const char* name :
         {Notifications::customSpotlightSearchScopeChanged, Notifications::showPathInMainViewChanged,
          Notifications::useSmallModeInMainViewChanged, Notifications::menubarIconChanged,
          Notifications::sidebarCategoriesShowNumberOfElementInSidebarChanged}) {
        observations.push_back(platform::NotificationCenter::defaultCenter().observe(
            name, nullptr, [&posted](const platform::Notification& n) {
                EXPECT_FALSE(n.object.has_value()) << n.name;
                posted.push_back(n.name);
            }));
    }
    // Values a load must overwrite: every Bool the other way round from its
    // constructor value.
    const Configuration constructed;
    // This has to come before the combinations are set further down: turning a category flag off
    // drops its combination, and the load would then have nothing to clear. It also switches debug
    // logging on, so the later check of the log gate shows that the load closed it.
    for (const auto& flag : boolSettings()) flag.set(*config, !flag.get(constructed));
    config->windowViewStyle = 1;
    config->clickType = 1;
    config->alternateFolderBrowser = "/usr/bin/nautilus";
    config->customSpotlightSearchScope = {"/opt"};
    config->menubarIcon = "statusbar-3";
    config->mainWindowWidth = MainWindowWidth::with550;
    config->mainWindowHeight = MainWindowHeight::height90;
    config->entryBackgroundAlphaValue = 0.7f;
    config->globalKeyCombo = settingsCombo();
    for (const auto& category : categories()) (*config).*category.combo = settingsCombo();

    // Called on this object directly, not through load(), which would swap in another object
    // without the values just set.
    config->loadConfig();

    // A key never written reads as the constructor value, true ones included
    // (every sidebar category shown, comments and tags searched).
    const Configuration& c = *config;
    for (const auto& flag : boolSettings()) EXPECT_EQ(flag.get(c), flag.get(constructed)) << flag.key;
    for (const auto& category : categories()) {
        EXPECT_TRUE((c.*category.get)()) << category.name;
        EXPECT_EQ(c.*category.combo, nullptr) << category.name;
    }
    EXPECT_TRUE(c.searchForComments);
    EXPECT_TRUE(c.searchForTags);
    EXPECT_EQ(c.entryBackgroundAlphaValue, 0.2f);
    EXPECT_FALSE(logging::isDebugLoggingEnabled());
    EXPECT_EQ(c.windowViewStyle, 0);
    EXPECT_EQ(c.clickType, 0);
    EXPECT_EQ(c.alternateFolderBrowser, "");
    EXPECT_TRUE(c.customSpotlightSearchScope.empty());
    EXPECT_EQ(c.menubarIcon, "statusbar-1");
    EXPECT_EQ(c.mainWindowWidth, MainWindowWidth::with700);
    EXPECT_EQ(c.mainWindowHeight, MainWindowHeight::height70);
    EXPECT_EQ(c.globalKeyCombo, nullptr);
    EXPECT_FALSE(c.saveInProgress());

    // Comparing whole vectors checks the order of the notifications and that none came twice, not
    // just that each arrived.
    EXPECT_EQ(posted, (std::vector<std::string>{"customSpotlightSearchScopeChanged", "showPathInMainViewChanged",
                                                "useSmallModeInMainViewChanged", "menubarIconChanged",
                                                "sidebarCategoriesShowNumberOfElementInSidebarChanged"}));
    // Posted again by every load, changed or not.
    posted.clear();
    config->loadConfig();
    EXPECT_EQ(posted.size(), 5u);
    // Loading writes nothing.
    EXPECT_FALSE(defaults().objectForKey(Keys::launchedBefore).has_value());
}

TEST_F(ConfigurationTest, StoredBoolsLoadAsStoredWhicheverWayTheyStartAndAnAbsentAlphaIsNoZero) {
    const Configuration constructed;
    // The first round stores the opposite of each constructor value, the second the value itself.
    // searchForTags starts as true, so it is stored as false and then as true. The second round
    // also starts from the flipped fields, which shows that a load can set a flag back as well.
    for (const bool flip : {true, false}) {
        for (const auto& flag : boolSettings())
            defaults().set(flag.key, platform::Value(flip != flag.get(constructed)));
        config->loadConfig();
        for (const auto& flag : boolSettings())
            EXPECT_EQ(flag.get(*config), flip != flag.get(constructed)) << flag.key << (flip ? " flipped" : " as built");
    }
    // An absent key gives 0.2, as the empty-domain test shows, so the load has to tell a missing
    // number from a stored zero. A fully transparent background is a valid choice.
    defaults().set(Keys::entryBackgroundAlphaValue, platform::Value(0.0));
    config->loadConfig();
    EXPECT_EQ(config->entryBackgroundAlphaValue, 0.0f) << "a stored 0 stays 0";
}

TEST_F(ConfigurationTest, EntryBackgroundAlphaOutsideZeroToOneLoadsAsTheDefault) {
    struct Case {
        double stored;
        float loaded;
    };
    // Both ends of the range are allowed. NaN deserves its own row because comparisons with it are
    // false: a check of the form "below 0 or above 1" would let it through, while "at least 0 and
    // at most 1" turns it away.
    const std::vector<Case> cases = {
        {1.5, 0.2f}, {-0.1, 0.2f}, {std::numeric_limits<double>::quiet_NaN(), 0.2f},
        {std::numeric_limits<double>::infinity(), 0.2f}, {1.0, 1.0f}, {0.0, 0.0f}, {0.35, 0.35f},
    };
    for (const auto& c : cases) {
        defaults().set(Keys::entryBackgroundAlphaValue, platform::Value(c.stored));
        config->loadConfig();
        EXPECT_EQ(config->entryBackgroundAlphaValue, c.loaded) << "stored " << c.stored;
    }
}

TEST_F(ConfigurationTest, ACustomSearchScopeWithAnythingButTextsLoadsEmpty) {
    // One element that is not a text spoils the whole list; "/opt/apps" is not kept on its own.
    defaults().set(Keys::customSpotlightSearchScope,
                   platform::Value(platform::ValueArray{platform::Value("/opt/apps"), platform::Value(42)}));
    config->loadConfig();
    EXPECT_TRUE(config->customSpotlightSearchScope.empty());

    // The good list comes between the two bad values, so the last load has to clear a filled scope
    // rather than leave an empty one as it was.
    defaults().set(Keys::customSpotlightSearchScope, platform::Value(std::vector<std::string>{"/opt/apps", "/srv"}));
    config->loadConfig();
    EXPECT_EQ(config->customSpotlightSearchScope, (std::vector<std::string>{"/opt/apps", "/srv"}));

    // A single text is not taken as a list of one.
    defaults().set(Keys::customSpotlightSearchScope, platform::Value("/opt/apps"));
    config->loadConfig();
    EXPECT_TRUE(config->customSpotlightSearchScope.empty());
}

TEST_F(ConfigurationTest, StoredWindowSizesLoadAsTheirCaseOrTheDefault) {
    struct Case {
        platform::Value stored;
        MainWindowWidth width;
        MainWindowHeight height;
    };
    using W = MainWindowWidth;
    using H = MainWindowHeight;
    // Each value is stored under both keys, so one row tests two loads. "550px" is a width but no
    // height and gives 550 px with the default 70%; "50%" is the reverse. The match is exact,
    // upper and lower case included, and a number or a Bool is not turned into text.
    const std::vector<Case> cases = {
        {platform::Value("550px"), W::with550, H::height70},
        {platform::Value("800px"), W::with800, H::height70},
        {platform::Value("50%"), W::with700, H::height50},
        {platform::Value("90%"), W::with700, H::height90},
        {platform::Value("725px"), W::with700, H::height70},  // between two steps
        {platform::Value("70 %"), W::with700, H::height70},   // a space before the sign
        {platform::Value("600PX"), W::with700, H::height70},
        {platform::Value(""), W::with700, H::height70},
        {platform::Value(600), W::with700, H::height70},
        {platform::Value(true), W::with700, H::height70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.description());
        // Start from values the load has to replace.
        config->mainWindowWidth = c.width == W::with800 ? W::with550 : W::with800;
        // The starting value always differs from the expected one: 90% normally, but 50% in the
        // row that expects 90%. A load that left the field untouched would fail in every row.
        config->mainWindowHeight = c.height == H::height90 ? H::height50 : H::height90;
        defaults().set(Keys::mainWindowWidth, c.stored);
        defaults().set(Keys::mainWindowHeight, c.stored);
        config->loadConfig();
        EXPECT_EQ(config->mainWindowWidth, c.width);
        EXPECT_EQ(config->mainWindowHeight, c.height);
    }
}

// Only the styles the settings offer load; any other stored value (of a
// later version, a hand edit, a damaged file) loads as the one an absent key
// gives, so that the main window has a way to show.
TEST_F(ConfigurationTest, AStoredWindowStyleNotOfferedLoadsAsTheFallback) {
    struct Case {
        platform::Value stored;
        int loaded;
    };
    // The large number is 4294967297, whose low 32 bits are 1, so the range has to be checked
    // before the value is narrowed to an int. Text that reads as a number counts as that number,
    // so "1" loads as style 1, while "window" falls back to 0.
    const std::vector<Case> cases = {
        {platform::Value(0), 0},
        {platform::Value(1), 1},
        {platform::Value(2), 0},
        {platform::Value(-1), 0},
        {platform::Value(std::int64_t{1} << 32 | 1), 0},  // not 1 once cut to an int
        {platform::Value("1"), 1},
        {platform::Value("window"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.description());
        // Starts from the other style, so that the expected value can only come from the load.
        config->windowViewStyle = c.loaded == 1 ? 0 : 1;
        defaults().set(Keys::windowViewStyle, c.stored);
        config->loadConfig();
        EXPECT_EQ(config->windowViewStyle, c.loaded);
    }
}

TEST_F(ConfigurationTest, SavingNoKeyCombinationRemovesTheKeyAndTheNextLoadGivesNoneWithoutAlert) {
    load();
    config->globalKeyCombo = settingsCombo();
    config->saveConfig(false);
    // Shows that the key was really written; without this, its absence after the next save would
    // prove nothing.
    ASSERT_TRUE(defaults().dataForKey(Keys::globalKeyCombo).has_value());

    config->globalKeyCombo = nullptr;
    config->saveConfig(false);
    EXPECT_FALSE(defaults().objectForKey(Keys::globalKeyCombo).has_value());

    // Set in memory only, so the load has to replace it with none because the key is absent.
    config->globalKeyCombo = settingsCombo();
    config->loadConfig();  // an unscripted alert would fail the test
    EXPECT_EQ(config->globalKeyCombo, nullptr);
    EXPECT_TRUE(script->presented().empty());
}

TEST_F(ConfigurationTest, AnUnreadableKeyCombinationAlertsOnceLoadsAsNoneAndIsRemovedByTheNextSave) {
    // The three stored values take three paths through the load: bytes that cannot be unarchived
    // raise the alert, an archive holding a text is read but rejected quietly, and a plain text is
    // not data in the first place.
    defaults().set(Keys::globalKeyCombo, platform::Value(platform::Data{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r'}));
    // A readable archive of something else is no combination, and no failure.
    defaults().set(Keys::globalKeyComboCategoriesShowFiles,
                   platform::Value(*platform::KeyedArchiver::archivedData(platform::ArchiveObject("text"))));
    // A value that is no data at all reads as none as well.
    defaults().set(Keys::globalKeyComboCategoriesShowURLs, platform::Value("⌘K"));
    // Exactly one answer is scripted, so a second alert, for instance from one of the other two
    // keys, would find none and fail the test.
    script->answerAlert([](platform::Alert& alert) {
        EXPECT_EQ(alert.messageText(), "Error loading KeyCombo from the settings file");
        EXPECT_EQ(alert.informativeText(), "Error: Configuration");
        return platform::AlertAnswer{};
    });
    // A combination in memory beforehand shows that the failed read clears the field instead of
    // leaving the old one in place.
    config->globalKeyCombo = settingsCombo();

    config->loadConfig();

    EXPECT_TRUE(script->verifyAllAnswersUsed());
    EXPECT_EQ(script->presented(), std::vector<std::string>{"alert: Error loading KeyCombo from the settings file"});
    EXPECT_EQ(config->globalKeyCombo, nullptr);
    EXPECT_EQ(config->globalKeyComboCategoriesShowFiles, nullptr);
    EXPECT_EQ(config->globalKeyComboCategoriesShowURLs, nullptr);
    // The unreadable value stays until a save replaces it.
    EXPECT_TRUE(defaults().dataForKey(Keys::globalKeyCombo).has_value());

    // The fields are now empty, and saving an empty combination removes its key. That clears out
    // the damaged values, and it raises no further alert.
    config->saveConfig(false);
    EXPECT_FALSE(defaults().objectForKey(Keys::globalKeyCombo).has_value());
    EXPECT_FALSE(defaults().objectForKey(Keys::globalKeyComboCategoriesShowFiles).has_value());
    EXPECT_EQ(script->presented().size(), 1u);
}

TEST_F(ConfigurationTest, ABurstOfChangesSavesOnce120SecondsAfterTheLastWithItsReason) {
    load();
    // Switched on after load(), which sets the flag from the stored value and would turn it off
    // again. The rest of the test reads the log.
    config->setDebugLogging(true);
    auto& center = platform::NotificationCenter::defaultCenter();
    const std::string timerLine = "saveConfig with Timer. Last Trigger: ";
    auto timerSaves = [&] {
        std::vector<std::string> lines;
        // rfind with position 0 can only match at the start, so this is a test for a prefix. The
        // rest of the line is the reason, which is compared later.
        for (const auto& m : logs().messages())
            if (m.rfind(timerLine, 0) == 0) lines.push_back(m);
        return lines;
    };
    auto saves = [&] {
        // Kept in one local so that both iterators given to std::count belong to the same vector.
        // The comparison is with the whole message, so the timer's longer line is not counted as
        // another save.
        const auto messages = logs().messages();
        return std::count(messages.begin(), messages.end(), "saveConfig");
    };

    // The posts come at 0, 60 and 120 s, and each moves the save to 120 s later, so it ends up due
    // at 240 s. At 239 s nothing has been written; one second later the save runs with the last
    // reason. Without postponing, the first change would have saved at 120 s.
    center.post(Notifications::datastorageFilesystemObjectAddedOrModified);
    advance(60);
    center.post(Notifications::datastorageURLAddedOrModified);
    advance(60);
    center.post(Notifications::tableViewItemChanged,
                std::make_shared<TableViewItemChangedNotifyObject>(
                    TableViewItemChangedNotifyObject{"/a", TableViewItemChangeReason::favoriteChanged}));
    advance(119);
    EXPECT_TRUE(timerSaves().empty()) << "the first changes' saves must have been postponed";
    // Any save would have written this key, so its absence backs up what the log says.
    EXPECT_FALSE(defaults().objectForKey(Keys::searchForComments).has_value());

    advance(1);
    EXPECT_EQ(timerSaves(), std::vector<std::string>{timerLine + "TableViewItem: Favorite changed"});
    EXPECT_EQ(config->saveConfigTimerReason, "");
    EXPECT_TRUE(defaults().objectForKey(Keys::searchForComments).has_value());

    // More than eight further delays of 120 s: the timer fires once and the save does not arm a
    // new one.
    advance(1000);
    EXPECT_EQ(timerSaves().size(), 1u);
    EXPECT_EQ(saves(), 1);
}

TEST_F(ConfigurationTest, ASaveInBetweenLeavesThePendingTimerToSaveAgain) {
    platform::NotificationCenter::defaultCenter().post(Notifications::datastorageURLAddedOrModified);
    advance(10);
    config->setDebugLogging(true);
    config->saveConfig(false);
    // 10 s and 110 s make up the 120 s since the post, so the original deadline still stands. The
    // reason has to survive the save in between too, as the timer's log line ends with it.
    advance(110);
    EXPECT_TRUE(logs().contains("saveConfig with Timer. Last Trigger: datastorageURL: AddedOrModified"));
}

TEST_F(ConfigurationTest, SavingLogsItsStepsAndHoldsSaveInProgressThroughout) {
    // Loading entries reaches the program's settings object; make it now, as
    // making it later would close the log gate in the middle of the load.
    AppDelegate::shared();
    config->loadConfig();  // a save writes the stored lists only once they were loaded
    config->setDebugLogging(true);
    // Drops what was logged before, since the next check compares the whole log with the steps of
    // one save.
    logs().clear();
    config->saveConfig(true);
    // The exact order shows that the three lists are written while the flag is true and that it
    // goes back to false only after the last.
    EXPECT_EQ(logs().messages(),
              (std::vector<std::string>{"saveConfig", "saveInProgress: true", "saveAllDataArray", "saveTagDataArray",
                                        "saveURLTemplateDataArray", "saveInProgress: false"}));
    EXPECT_FALSE(config->saveInProgress());

    logs().clear();
    config->loadConfig();  // clears debugLogging: the stored value is what was saved, true
    // Loading entries switches the data proxies, which log lines of their own.
    std::vector<std::string> steps;
    for (const auto& m : logs().messages())
        if (m.rfind("load", 0) == 0) steps.push_back(m);
    // These lines are logged only if the load has read the saved debugLogging, and so opened the
    // gate again, before it comes to the lists.
    EXPECT_EQ(steps, (std::vector<std::string>{"loadAllDataArray", "loadTagDataArray", "loadURLTemplateDataArray"}));
}

TEST_F(ConfigurationTest, DebugLoggingIsTheLogGate) {
    log(LogCategory::config, LogLevel::Default, "hidden");
    config->setDebugLogging(true);
    log(LogCategory::config, LogLevel::Default, "shown");
    config->setDebugLogging(false);
    log(LogCategory::config, LogLevel::Default, "hidden again");
    // A message logged while the gate is closed is dropped, not kept back: opening the gate does
    // not bring "hidden" out.
    EXPECT_EQ(logs().messages(), std::vector<std::string>{"shown"});

    // Once the settings are gone, nothing asks for debug messages.
    config->setDebugLogging(true);
    config.reset();
    EXPECT_FALSE(logging::isDebugLoggingEnabled());
}

TEST_F(ConfigurationTest, DuringTheFirstRunEverySaveWritesLaunchedBeforeAndTheFlagStaysFalse) {
    // The rest only makes sense in a first run, so the test stops here if the flag is already set.
    ASSERT_FALSE(Configuration::launchedBefore());
    load();
    config->saveConfig(false);
    EXPECT_TRUE(defaults().boolForKey(Keys::launchedBefore));
    EXPECT_FALSE(Configuration::launchedBefore());

    // Removing the key shows that the next save writes it again, rather than only the first save
    // of the run.
    defaults().removeObjectForKey(Keys::launchedBefore);
    config->saveConfig(false);
    EXPECT_TRUE(defaults().boolForKey(Keys::launchedBefore));
    EXPECT_FALSE(Configuration::launchedBefore());

    // The next start reads the stored flag; its saves leave the key alone.
    config = std::make_shared<Configuration>();
    EXPECT_TRUE(Configuration::launchedBefore());
    // Needed although the flag is already known: a save before any load writes nothing, and the
    // missing key at the end would then prove nothing.
    config->loadConfig();
    defaults().removeObjectForKey(Keys::launchedBefore);
    config->saveConfig(false);
    EXPECT_FALSE(defaults().objectForKey(Keys::launchedBefore).has_value());
}

TEST_F(ConfigurationTest, TheDefaultSearchScopeHoldsEachExistingApplicationsFolderOnceAndIsWorkedOutOnce) {
    const auto layout = platform::Paths::current();
    const fs::path user = layout.dataHome / "applications";
    const fs::path system = root() / "usr/share/applications";
    const fs::path local = root() / "usr/local/share/applications";
    fs::create_directories(user);
    fs::create_directories(system);
    // A data folder listed twice, and one without applications.
    auto twice = layout;
    // Each entry is a different case: usr/local/share has no applications folder yet, usr/share is
    // listed twice and must count once, and opt/share exists but holds no applications folder.
    // Only the user's folder and usr/share remain, the user's first.
    twice.dataDirs = {root() / "usr/local/share", root() / "usr/share", root() / "usr/share", root() / "opt/share"};
    // Set before the first request, because the finished list is kept and a later change of layout
    // would not be seen.
    platform::Paths::setLayout(twice);
    fs::create_directories(root() / "opt/share");

    config->setDebugLogging(true);
    const auto scope = defaultScope();
    EXPECT_EQ(scope, (std::vector<std::string>{user.string(), system.string()}));
    const auto messages = logs().messages();
    EXPECT_EQ(messages.front(), "spotlightDefaultSearchScope:");
    for (const char* line : {"-> applicationFolderScope", "-> applicationFolderUserScope",
                             "-> applicationFolderSystemScope"})
        EXPECT_TRUE(logs().contains(line)) << line;
    // The folder that does not exist was looked at and left out, not skipped unseen.
    EXPECT_TRUE(logs().contains("   checking path: " + local.string()));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "   validated and added path: " + system.string()), 1);

    // A folder that appears later is not picked up, and nothing is asked again.
    fs::create_directories(local);
    logs().clear();
    // Set inside the callback and checked right after the call without running the loop, which
    // shows that a known list is handed over before the call returns.
    bool answeredAtOnce = false;
    config->spotlightDefaultSearchScope([&](const std::vector<std::string>& folders) {
        answeredAtOnce = true;
        EXPECT_EQ(folders, scope);
    });
    EXPECT_TRUE(answeredAtOnce);
    EXPECT_TRUE(logs().messages().empty());
}

// A data folder on a disk that does not answer (a network volume): the
// folders were looked at on the thread that asked, the settings window's.
// The list comes without it while the disk hangs, is worked out again at the
// next request, and is kept once every folder has answered.
TEST_F(ConfigurationTest, TheDefaultSearchScopeComesWithoutAFolderThatDoesNotAnswerAndTakesItOnceItAnswers) {
    const fs::path user = platform::Paths::dataHome() / "applications";
    const fs::path hung = root() / "network/share";
    fs::create_directories(user);
    fs::create_directories(hung / "applications");
    auto layout = platform::Paths::current();
    layout.dataDirs = {hung};
    platform::Paths::setLayout(layout);

    // An optional, so that the slow disk can be taken away in the middle of the test and not only
    // at its end.
    std::optional<testsupport::SlowDisk> disk;
    // Only paths under "network" are slow, so the user's folder answers at once. The 30 s are far
    // longer than a request waits for a folder.
    disk.emplace(root() / "network", std::chrono::seconds(30));
    EXPECT_EQ(defaultScope(), std::vector<std::string>{user.string()}) << "the list waited for the disk";
    EXPECT_EQ(config->knownSpotlightDefaultSearchScope(), std::vector<std::string>{user.string()});
    // A look at the hung folder is still under way, so the list came back ahead of it and not
    // because the disk had answered.
    EXPECT_GT(disk->waiting(), 0);
    EXPECT_EQ(disk->looksOnMainThread(), 0) << "the folders were looked at on the main thread";

    disk->release();
    // The looks that were held up have to finish before the slow disk is removed in the next step.
    ASSERT_TRUE(eventually([&] { return disk->waiting() == 0; }));
    disk.reset();
    const std::vector<std::string> all{user.string(), (hung / "applications").string()};
    // Each request gives every folder 200 ms: on a loaded machine a look
    // at the released folder can take longer, and that request goes without it.
    std::vector<std::string> scope;
    // Each attempt is a new request, and the assignment keeps its list so that the failure message
    // can show the last one.
    EXPECT_TRUE(eventually([&] { return (scope = defaultScope()) == all; }, std::chrono::seconds(5)))
        << "the folder was left out once it answered: " << ::testing::PrintToString(scope);
    // With the folder deleted, a list worked out afresh would lack it. Getting the full list again
    // shows that a complete answer is kept, unlike the partial one before.
    fs::remove_all(hung / "applications");
    EXPECT_EQ(defaultScope(), all) << "the list was worked out again once every folder had answered";
}

}  // namespace
