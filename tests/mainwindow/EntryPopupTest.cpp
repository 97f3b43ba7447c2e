/*
 * Drives the popover that edits a single entry and checks which buttons it offers, what an edit
 * does to the entry and whether the popover stays open. The fixture hands the entry to the popup's
 * view controller and shows the popover without a click. The tests then call the controller's
 * actions, several of them by name, and read the entry and the controls back. Changes of look
 * leave the popover open, while changes to the list close it, so the next edit needs open() again.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "MainWindowTestSupport.h"
#include "drawing/controls/CustomTokenField.h"
#include "hotkeys/HotKeyCenter.h"
#include "hotkeys/HotKeyManager.h"
#include "keys/KeyCombo.h"
#include "mainwindow/TableViewPopup.h"
#include "platform/appkit/Popover.h"
#include "store/StoreConstants.h"
#include "support/LookedAtEntry.h"

using namespace frelt;

namespace {

class EntryPopupTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The handler counts into a member through this, so the subscription is a member as well
        // and lasts no longer than the fixture.
        colorChanges_ = platform::NotificationCenter::defaultCenter().observe(
            Notifications::tableViewItemChanged, nullptr, [this](const platform::Notification& n) {
                // The payload is checked for its type before its reason is read; a notification
                // carrying something else is not counted.
                const auto* object = n.objectAs<std::shared_ptr<TableViewItemChangedNotifyObject>>();
                if (object && (*object)->reason == TableViewItemChangeReason::colorChanged) ++colorChanges;
            });
    }
    std::shared_ptr<TableViewPopupViewController> popup() { return table()->popupMenu->tableViewPopupViewController(); }
    std::shared_ptr<platform::Popover> popover() { return table()->popupMenu->tableViewPopover; }
    // Opens the popup for `entry` as a right click on its row would.
    void open(const TableViewItem::Ptr& entry) {
        // Entry and index are set before the popover is shown, because the popup fills itself from
        // them as it appears. The index is 0 whatever row the entry has, and the entry need not be
        // listed in the store.
        auto controller = popup();
        controller->item = entry;
        controller->index = 0;
        popover()->showRelativeToRect(table()->bounds(), table(), platform::RectEdge::minX);
    }
    std::string makeFile(const std::string& name) {
        const auto path = (home() / name).string();
        std::ofstream(path) << "x";
        return path;
    }
    int colorChanges = 0;
    platform::Subscription colorChanges_;
};

TEST_F(EntryPopupTest, ButtonsAreEnabledByTheEntrysSourceAndKind) {
    const auto spotlightApp = testsupport::lookedAtApplication(makeFile("app.desktop"), "App");
    const auto userLink = link("Link");
    const auto userFile = TableViewItem::initForExternalNonSpotlightObject(makeFile("notes.txt"));
    // The entry is made while its file exists and the file is removed afterwards, so this is a
    // known file that has gone missing.
    const auto goneFile = TableViewItem::initForExternalNonSpotlightObject(makeFile("gone.txt"));
    std::filesystem::remove(goneFile->path());
    advance(TableViewItem::reachableCacheSeconds + 1);  // past the remembered answer
    const auto shortcut = TableViewItem::initForShortcutsURL("shortcuts://run-shortcut?name=Backup", "Backup", "");
    setEntries({userLink});
    showMainWindow();

    struct Case {
        const char* what;
        TableViewItem::Ptr entry;
        bool hide, showInFiles, remove, modifyURL;
    };
    // Hide is for entries the user did not add, Remove for those the user did. Showing in the file
    // manager needs a file that is there now, so the deleted file differs from the other user file
    // in that button alone. The URL can be changed for the link only, not for the shortcut.
    const std::vector<Case> cases{
        {"application found by the search", spotlightApp, true, true, false, false},
        {"link added by the user", userLink, false, false, true, true},
        {"file added by the user", userFile, false, true, true, false},
        {"file added by the user, since deleted", goneFile, false, false, true, false},
        {"shortcut", shortcut, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.entry);
        ASSERT_TRUE(popover()->isShown());
        // What the disk says now comes from the worker pool.
        drain();
        EXPECT_EQ(popup()->btnHide.lock()->isEnabled(), c.hide);
        EXPECT_EQ(popup()->btnShowInFinder.lock()->isEnabled(), c.showInFiles);
        EXPECT_EQ(popup()->btnDelete.lock()->isEnabled(), c.remove);
        EXPECT_EQ(popup()->btnModifyURL.lock()->isEnabled(), c.modifyURL);
        EXPECT_EQ(popup()->appName.lock()->stringValue(), c.entry->name());
        // Closed at the end of each round, so the next entry is filled in by a new showing.
        popover()->close();
    }
}

TEST_F(EntryPopupTest, HotkeysArePausedWhileItIsShownForAnEntry) {
    auto entry = link("Alpha");
    setEntries({entry});
    showMainWindow();
    const auto manager = HotKeyManager::shared();
    open(entry);
    // Nothing but showing and closing the popover happens between these checks: the pause begins
    // and ends with it.
    EXPECT_TRUE(manager->hotkeysPaused());
    popover()->close();
    EXPECT_FALSE(manager->hotkeysPaused());

    // Without an entry it fills nothing and pauses nothing.
    open(nullptr);
    EXPECT_FALSE(manager->hotkeysPaused());
}

TEST_F(EntryPopupTest, LookChangesRedrawAndStayOpenListChangesRebuildAndClose) {
    auto entry = link("Alpha");
    setEntries({entry, link("Beta")});
    showMainWindow();
    open(entry);
    auto preview = popup()->backgroundPreview.lock();
    EXPECT_TRUE(preview->isHidden());

    // A colour circle: the entry takes its colour, the row shows it.
    auto circle = popup()->colorCircles[0].lock();
    // The action takes the colour by value, so the circle's optional colour is dereferenced and
    // has to be set.
    popup()->colorCircleSelected(circle, *circle->color());
    EXPECT_EQ(entry->color(), circle->color());
    EXPECT_FALSE(preview->isHidden());
    EXPECT_TRUE(popover()->isShown());
    EXPECT_EQ(rowView(0)->backgroundView()->color(), circle->color());

    // Clearing hides the preview and keeps the popover; clearing again changes nothing.
    popup()->performAction("btnClearColorClick:", nullptr);
    EXPECT_TRUE(preview->isHidden());
    EXPECT_TRUE(popover()->isShown());
    // The count is compared with a snapshot and not with a fixed number, because picking the
    // colour and clearing it the first time may have counted already.
    const int changes = colorChanges;
    popup()->performAction("btnClearColorClick:", nullptr);
    EXPECT_EQ(colorChanges, changes);

    // Tags of blanks only are no change.
    auto tags = popup()->tags.lock();
    // Setting the field's value does not commit it; the end of editing is reported by hand in the
    // next step.
    tags->setObjectValue(platform::Value(std::vector<std::string>{"  "}));
    popup()->tagsDidEndEditing();
    EXPECT_TRUE(entry->tags().empty());
    EXPECT_TRUE(popover()->isShown());

    // A real tag rebuilds the store's data and closes the popover.
    tags->setObjectValue(platform::Value(std::vector<std::string>{"Work", " "}));
    // Blank tags are dropped one by one, so "Work" and " " leave just "Work", and that is enough
    // of a change to rebuild.
    popup()->tagsDidEndEditing();
    EXPECT_EQ(entry->tags(), std::vector<std::string>{"Work"});
    EXPECT_FALSE(popover()->isShown());
    EXPECT_TRUE(popup()->needsRebuild);

    // The favourite mark too: one toggle closes it, so there is no second.
    open(entry);
    popup()->performAction("checkboxFavoriteClick:", nullptr);
    EXPECT_TRUE(entry->isFavorite());
    EXPECT_FALSE(popover()->isShown());
}

TEST_F(EntryPopupTest, TheRecorderRefusesCombinationsInUseAndHidingDropsTheHotkey) {
    auto app = testsupport::lookedAtApplication(makeFile("app.desktop"), "App");
    setEntries({app});
    showMainWindow();
    const auto used = KeyCombo::make(Key::u, platform::modifierflags::command | platform::modifierflags::option);
    auto registered = HotKey::make("test", used, HotKey::ActionQueue::main, nullptr);
    ASSERT_TRUE(registered->registerHotKey());
    open(app);
    auto recorder = popup()->hotkey.lock();
    // A second combination with the same key and modifiers is made, so the refusal has to come
    // from what it contains and not from being the registered object.
    const auto same = KeyCombo::make(Key::u, platform::modifierflags::command | platform::modifierflags::option);
    EXPECT_FALSE(popup()->recordViewCanRecordKeyCombo(*recorder, same));
    const auto free = KeyCombo::make(Key::j, platform::modifierflags::command | platform::modifierflags::option);
    // The recorder's order is kept: first it asks whether a combination is allowed, then it
    // reports the change, and the report is what gives the entry its hotkey.
    ASSERT_TRUE(popup()->recordViewCanRecordKeyCombo(*recorder, free));
    popup()->recordViewDidChangeKeyCombo(*recorder, free);
    EXPECT_EQ(app->hotkey(), free);
    registered->unregisterHotKey();

    // An application found by the search is used because Hide is disabled for entries the user
    // added.
    popup()->performAction("btnHideClick:", nullptr);
    EXPECT_FALSE(app->isVisible());
    EXPECT_EQ(app->hotkey(), nullptr) << "a hidden entry has no hotkey";
    EXPECT_FALSE(popover()->isShown());
}

}  // namespace
