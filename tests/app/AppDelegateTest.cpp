/*
 * Checks that AppDelegate holds one live Configuration and that its settings survive a restart.
 * The restart is played inside one process: a first delegate's settings are loaded, changed and
 * saved, the single instances are dropped, and a second delegate loads what was stored. Loading
 * has to come before changing and saving, and the second settings object must be loaded before it
 * is read. The debug log gate lies outside both objects, so the tests open and close it
 * separately.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/AppDelegate.h"
#include "keys/KeyCombo.h"
#include "platform/appkit/ModalScript.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/UserDefaults.h"
#include "store/Configuration.h"
#include "store/Logging.h"
#include "store/StoreConstants.h"
#include "support/FreltTest.h"

using namespace frelt;

namespace {

class AppDelegateTest : public FreltTest {
protected:
    // The log gate is not a member of the fixture or of the settings, so a test that opened it
    // closes it here, before the base class takes down the rest.
    void TearDown() override {
        logging::setDebugLoggingEnabled(false);
        FreltTest::TearDown();
    }
};

// Passes on whatever make returns, null included; the test of saved settings checks for null
// itself.
KeyCombo::Ptr combo(Key key, ModifierFlags flags) { return KeyCombo::make(key, flags); }

TEST_F(AppDelegateTest, OneDelegateOwnsTheLiveSettings) {
    auto delegate = AppDelegate::shared();
    // An assertion, not an expectation, because the lines below go through this pointer.
    ASSERT_NE(delegate->config, nullptr);
    EXPECT_EQ(AppDelegate::shared(), delegate);
    EXPECT_EQ(AppDelegate::shared()->config, delegate->config);
    // Its settings drive the log gate.
    delegate->config->setDebugLogging(true);
    EXPECT_TRUE(logging::isDebugLoggingEnabled());
}

// Expected values are written out again after the restart instead of being kept from the first
// half, so nothing but the stored defaults links the two halves.
TEST_F(AppDelegateTest, SavedSettingsComeBackInTheNextProcess) {
    namespace mf = platform::modifierflags;
    {
        // The block ends this handle before the reset, so the checks below cannot read the first
        // settings object by mistake.
        auto c = AppDelegate::shared()->config;
        c->loadConfig();  // as at launch: nothing is saved before the stored values were read
        c->neverRemindMeRemoveTagDialog = true;
        c->neverRemindMeRenameTagDialog = true;
        c->useSmallModeInMainView = true;
        c->windowViewStyle = 1;
        c->mainWindowHeight = MainWindowHeight::height85;
        c->mainWindowWidth = MainWindowWidth::with550;
        c->clickType = 1;
        c->mainPopoverAnimated = true;
        c->alternateFolderBrowser = "/usr/share/applications/org.gnome.Nautilus.desktop";
        c->searchForComments = true;
        // Among the many switches turned on, this one and the folders category are turned off: a
        // load that answered true for every switch would fail on these two.
        c->searchForTags = false;
        c->selectingTagsInMainWindowLaunchAll = true;
        c->showPathInMainView = true;
        c->selectTagsAndCategoriesOnHover = true;
        c->sidebarTagsCollapsed = true;
        c->sidebarCategoriesCollapsed = true;
        c->setSidebarCategoriesShowFiles(true);
        c->setSidebarCategoriesShowFolders(false);
        c->setSidebarCategoriesShowURLs(true);
        c->setSidebarCategoriesShowRecentApplications(true);
        c->setSidebarCategoriesShowActiveApplications(true);
        c->setSidebarCategoriesShowShortcuts(true);
        c->setSidebarCategoriesShowFavorites(true);
        c->sidebarCategoriesShowNumberOfElementInSidebar = true;
        c->menubarIcon = "statusbar-4";
        c->customSpotlightSearchScope = {"/opt/apps", "/srv/tools"};
        c->hotkeyBorder = true;
        c->setDebugLogging(true);
        c->entryBackgroundAlphaValue = 0.65f;
        c->translucentBackgroundRight = true;
        // The combos cover different shapes: a key with one modifier, with two, with none (f5 and
        // flags 0), and a doubled modifier without a key. The combo for folders stays unset, to be
        // found null after the reload.
        c->globalKeyCombo = combo(Key::space, mf::option);
        c->globalKeyComboCategoriesShowFiles = combo(Key::one, mf::command | mf::shift);
        c->globalKeyComboCategoriesShowURLs = combo(Key::u, mf::control);
        c->globalKeyComboCategoriesShowRecentApplications = combo(Key::f5, 0);
        c->globalKeyComboCategoriesShowActiveApplications = KeyCombo::makeDoubled(mf::shift);
        c->globalKeyComboCategoriesShowFavorites = combo(Key::leftBracket, mf::command | mf::option);
        c->globalKeyComboCategoriesShowShortcuts = combo(Key::s, mf::command | mf::control);
        // The expected combos below are built by the same calls, so if one gave null here, null
        // could be compared with null later and prove nothing. The loop takes the address of each
        // field, and the first null ends the test.
        for (const auto* field : {&c->globalKeyCombo, &c->globalKeyComboCategoriesShowFiles,
                                  &c->globalKeyComboCategoriesShowURLs, &c->globalKeyComboCategoriesShowRecentApplications,
                                  &c->globalKeyComboCategoriesShowActiveApplications,
                                  &c->globalKeyComboCategoriesShowFavorites, &c->globalKeyComboCategoriesShowShortcuts})
            ASSERT_NE(*field, nullptr);
        // Most settings above are plain assignments, which store nothing by themselves, so the
        // save has to follow the last of them.
        c->saveConfig(true);
    }
    // The process ends: every single instance goes, the defaults reach disk.
    platform::singleinstance::resetAll();
    // Setting the debug option above opened the gate. It is closed by hand so that finding it open
    // later shows that loading the stored option opened it again.
    logging::setDebugLoggingEnabled(false);

    // After the reset, shared() makes a new delegate with new settings, which hold the stored
    // values only once loadConfig has run.
    auto c = AppDelegate::shared()->config;
    c->loadConfig();
    // No line of this test sets this flag directly; it is expected to be on after a first process
    // that loaded and saved.
    EXPECT_TRUE(Configuration::launchedBefore());
    EXPECT_TRUE(c->neverRemindMeRemoveTagDialog);
    EXPECT_TRUE(c->neverRemindMeRenameTagDialog);
    EXPECT_TRUE(c->useSmallModeInMainView);
    EXPECT_EQ(c->windowViewStyle, 1);
    EXPECT_EQ(c->mainWindowHeight, MainWindowHeight::height85);
    EXPECT_EQ(c->mainWindowWidth, MainWindowWidth::with550);
    EXPECT_EQ(c->clickType, 1);
    EXPECT_TRUE(c->mainPopoverAnimated);
    EXPECT_EQ(c->alternateFolderBrowser, "/usr/share/applications/org.gnome.Nautilus.desktop");
    EXPECT_TRUE(c->searchForComments);
    EXPECT_FALSE(c->searchForTags);
    EXPECT_TRUE(c->selectingTagsInMainWindowLaunchAll);
    EXPECT_TRUE(c->showPathInMainView);
    EXPECT_TRUE(c->selectTagsAndCategoriesOnHover);
    EXPECT_TRUE(c->sidebarTagsCollapsed);
    EXPECT_TRUE(c->sidebarCategoriesCollapsed);
    EXPECT_TRUE(c->sidebarCategoriesShowFiles());
    EXPECT_FALSE(c->sidebarCategoriesShowFolders());
    EXPECT_TRUE(c->sidebarCategoriesShowURLs());
    EXPECT_TRUE(c->sidebarCategoriesShowRecentApplications());
    EXPECT_TRUE(c->sidebarCategoriesShowActiveApplications());
    EXPECT_TRUE(c->sidebarCategoriesShowShortcuts());
    EXPECT_TRUE(c->sidebarCategoriesShowFavorites());
    EXPECT_TRUE(c->sidebarCategoriesShowNumberOfElementInSidebar);
    EXPECT_EQ(c->menubarIcon, "statusbar-4");
    // Vector equality also checks the order and the number of the folders, not just that both are
    // there.
    EXPECT_EQ(c->customSpotlightSearchScope, (std::vector<std::string>{"/opt/apps", "/srv/tools"}));
    EXPECT_TRUE(c->hotkeyBorder);
    EXPECT_TRUE(c->debugLogging());
    EXPECT_TRUE(logging::isDebugLoggingEnabled());
    // An exact comparison, although 0.65 has no exact binary form: the very same float must come
    // back, as it does when a float is widened to double and narrowed again.
    EXPECT_EQ(c->entryBackgroundAlphaValue, 0.65f);
    EXPECT_TRUE(c->translucentBackgroundRight);

    // Compared by content, since the loaded combo and the expected one come from separate calls
    // and need not be the same object.
    EXPECT_TRUE(sameKeyCombo(c->globalKeyCombo, combo(Key::space, mf::option)));
    EXPECT_TRUE(sameKeyCombo(c->globalKeyComboCategoriesShowFiles, combo(Key::one, mf::command | mf::shift)));
    // Never set before the save: a missing combo must load as null, not as a default or as a
    // neighbour's combo.
    EXPECT_EQ(c->globalKeyComboCategoriesShowFolders, nullptr);
    EXPECT_TRUE(sameKeyCombo(c->globalKeyComboCategoriesShowURLs, combo(Key::u, mf::control)));
    EXPECT_TRUE(sameKeyCombo(c->globalKeyComboCategoriesShowRecentApplications, combo(Key::f5, 0)));
    EXPECT_TRUE(sameKeyCombo(c->globalKeyComboCategoriesShowActiveApplications, KeyCombo::makeDoubled(mf::shift)));
    EXPECT_TRUE(
        sameKeyCombo(c->globalKeyComboCategoriesShowFavorites, combo(Key::leftBracket, mf::command | mf::option)));
    EXPECT_TRUE(sameKeyCombo(c->globalKeyComboCategoriesShowShortcuts, combo(Key::s, mf::command | mf::control)));
    // Rules out that the first comparison above held between two nulls.
    ASSERT_NE(c->globalKeyCombo, nullptr);
    // Neither loading nor saving may have put a dialog before the user.
    EXPECT_TRUE(platform::ModalScript::shared()->presented().empty());
}

}  // namespace
