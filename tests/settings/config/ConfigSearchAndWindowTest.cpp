/*
 * Drives the configuration window's search field, filter popups, toolbar actions and sidebar
 * button, and reads the outcome from the shared filter object, the listed entries and the table.
 * Typically a test fills the store, calls openWindow() and then works one control as a user would.
 * The choice passes from that control into filter(), whose run narrows the list the table shows.
 * The filter lives in the store and not in the window, so a choice outlasts closing and reopening.
 * FilterRuns counts the posts that end a run, which tells a new choice from a repeated one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ConfigWindowTestSupport.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/ModalScript.h"
#include "platform/appkit/Storyboard.h"
#include "platform/foundation/NotificationCenter.h"
#include "settings/panes/ConfigViewControllerAddModifyURL.h"
#include "sources/discovery/DatastorageHandlerFilesystemObjects.h"
#include "sources/urls/DatastorageHandlerURLObjects.h"
#include "store/StoreConstants.h"
#include "support/KitHarness.h"
#include "support/PostCounter.h"

using namespace frelt;
using Strings = std::vector<std::string>;

namespace {

// Every run of the configuration filter ends in one of these two posts.
class FilterRuns {
public:
    // Adds both outcomes, so the number of runs does not depend on whether the list came out
    // different. Counting begins where a test declares the object, hence its place after the
    // set-up steps whose runs must not count.
    int count() const { return changed.count + unchanged.count; }

private:
    PostCounter changed{Notifications::currentDataConfigChanged};
    PostCounter unchanged{Notifications::currentDataConfigNotChangedWithLastRequest};
};

class ConfigSearchFieldTest : public ConfigWindowTest {
protected:
    // Locks the weak outlet anew on each call, so after a reopening it gives the field of the
    // present window.
    std::shared_ptr<ConfigSearchField> field() { return controller->searchField.lock(); }
    // A click into the field, as a person starts typing there.
    void focusField() {
        // kit::typeText and kit::pressKey name no target view, so the window has to be key and the
        // field has to be editing before a test sends keys.
        kit::makeKey(controller->window());
        kit::clickView(field());
        ASSERT_TRUE(field()->currentEditor()) << "a click into the search field edits it";
    }
};

// Chooses from the search field's menu as a person does: a click on the
// magnifier, then the item.
void chooseSearchFor(const std::shared_ptr<ConfigSearchField>& field, const std::string& title) {
    // The answer is scripted before the click, because the click opens the menu and the choice is
    // made while it is up.
    platform::ModalScript::shared()->chooseMenuItem(title);
    // The point lies 8 points in from the left edge at half the height, over the magnifier.
    // kit::click wants window coordinates, hence the conversion.
    kit::click(field->window(), field->convertPointToWindow({8, field->bounds().height() / 2}));
}

TEST_F(ConfigSearchFieldTest, TheMenuOffersTheFourFieldsOnceAndThePlaceholderNamesTheChoice) {
    setEntries({link("Alpha")});
    openWindow();
    const auto menu = field()->searchMenuTemplate();
    ASSERT_TRUE(menu);
    Strings titles;
    for (const auto& item : menu->items()) titles.push_back(item->title());
    EXPECT_EQ(titles, (Strings{"Name", "Tag", "Comment", "Path"}));
    // Compares the menu pointers and not the titles, so a second menu with equal items would fail
    // here too.
    field()->setupSearchMenu();
    EXPECT_EQ(field()->searchMenuTemplate(), menu) << "a field with a menu keeps it";
    EXPECT_EQ(field()->placeholderString(), "Name");
}

// The placeholder carries the choice of what to search, and the field reads it at each keystroke.
// Alpha has no "w" in its name but is tagged "work", so the single hit proves that the tags were
// searched.
TEST_F(ConfigSearchFieldTest, TypingStoresTheTextAndTheChoiceTheFieldNames) {
    auto tagged = link("Alpha");
    tagged->setTags({"work"});
    setEntries({tagged, link("Beta")});
    openWindow();
    field()->setPlaceholderString("Tag");
    focusField();
    // Declared after the click into the field, so only the keystroke below is counted. That one
    // key changes two stored values, and each change runs the filter.
    FilterRuns runs;
    kit::typeText("w");
    EXPECT_EQ(filter()->configTableViewSearchString(), "w");
    EXPECT_EQ(filter()->configTableViewFilterSearchFor(), ConfigEnumFilterSearchFor::tag);
    EXPECT_EQ(runs.count(), 2) << "once for the text, once for the new choice";
    EXPECT_EQ(listedNames(), Strings{"Alpha"});
    EXPECT_EQ(table->numberOfRows(), 1);

    // Without a placeholder the next keystroke searches by name.
    field()->setPlaceholderString("");
    // The key is added to the "w" already typed, which makes the stored text "wo".
    kit::typeText("o");
    EXPECT_EQ(filter()->configTableViewFilterSearchFor(), ConfigEnumFilterSearchFor::name);
    EXPECT_EQ(filter()->configTableViewSearchString(), "wo");
}

// Each link holds "fast" in a different place, Alpha in its comment and the other in its name.
// Switching from name to comment therefore swaps the single hit without any change of the text.
TEST_F(ConfigSearchFieldTest, ChoosingAFieldFromTheMenuFiltersOnceAndAgainNotAtAll) {
    setEntries({link("Alpha", "fast"), link("Fast Beta")});
    openWindow();
    focusField();
    kit::typeText("fast");
    EXPECT_EQ(listedNames(), Strings{"Fast Beta"});
    FilterRuns runs;
    chooseSearchFor(field(), "Comment");
    EXPECT_EQ(field()->placeholderString(), "Comment");
    EXPECT_EQ(filter()->configTableViewFilterSearchFor(), ConfigEnumFilterSearchFor::comment);
    EXPECT_EQ(runs.count(), 1);
    EXPECT_EQ(listedNames(), Strings{"Alpha"});
    // Picks the item that is already chosen, so the count has to stay at 1.
    chooseSearchFor(field(), "Comment");
    EXPECT_EQ(runs.count(), 1);
    EXPECT_EQ(field()->stringValue(), "fast") << "the typed text stays";
}

TEST_F(ConfigSearchFieldTest, EscapeEmptiesTheFieldAndTheListShowsEverythingAgain) {
    setEntries({link("Alpha"), link("Beta")});
    openWindow();
    focusField();
    kit::typeText("alp");
    // The list must really be narrowed first, otherwise the full list after Escape would prove
    // nothing. "alp" finds "Alpha", so letter case does not matter.
    ASSERT_EQ(listedNames(), Strings{"Alpha"});
    kit::pressKey(platform::keycode::escape);
    EXPECT_EQ(field()->stringValue(), "");
    EXPECT_EQ(filter()->configTableViewSearchString(), "");
    EXPECT_EQ(listedNames(), (Strings{"Alpha", "Beta"}));
    EXPECT_EQ(table->numberOfRows(), 2);
}

class ConfigWindowControllerTest : public ConfigWindowTest {
protected:
    std::shared_ptr<platform::PopUpButton> typePopup() { return controller->filterPopupButton.lock(); }
    std::shared_ptr<platform::PopUpButton> activePopup() { return controller->activePopupButton.lock(); }
    // Selecting an item from code only sets the popup, so the action a click would send is called
    // by hand. A popup other than the type popup is taken to be the activity popup.
    void choose(const std::shared_ptr<platform::PopUpButton>& popup, const std::string& title) {
        popup->selectItemWithTitle(title);
        if (popup == typePopup()) controller->configFilterPopupButton();
        else controller->configActivePopupButton();
    }
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // on disk before its path is returned.
    std::string file(const std::string& name) {
        std::ofstream(home() / name) << "x";
        return (home() / name).string();
    }
};

TEST_F(ConfigWindowControllerTest, ThePopupsOfferTheFiltersAndOnlyANewChoiceFilters) {
    setEntries({app("Atlas"), link("Bookmarks")});
    openWindow();
    EXPECT_EQ(typePopup()->itemTitles(), (Strings{"All types", "Applications", "Files", "Folders", "URLs"}));
    EXPECT_EQ(activePopup()->itemTitles(), (Strings{"All entries", "Active only", "Inactive only"}));
    FilterRuns runs;
    choose(typePopup(), "URLs");
    EXPECT_EQ(filter()->configTableViewFilterType(), ConfigEnumFilterType::urls);
    EXPECT_EQ(listedNames(), Strings{"Bookmarks"});
    EXPECT_EQ(table->numberOfRows(), 1);
    // Takes the count as it stands instead of fixing a number, since the rule under test is only
    // that repeating the choice adds no run.
    const int afterChoice = runs.count();
    choose(typePopup(), "URLs");
    EXPECT_EQ(runs.count(), afterChoice);
    // The two popups work together: the type is still URLs, and the one link is not inactive, so
    // nothing is left.
    choose(activePopup(), "Inactive only");
    EXPECT_TRUE(listedNames().empty());
}

TEST_F(ConfigWindowControllerTest, AnAddedLinkResetsTheToolbarSoThatItShows) {
    setEntries({link("Bookmarks")});
    openWindow();
    choose(typePopup(), "Files");
    choose(activePopup(), "Active only");
    // Field and filter are given the text separately, so the reset has to clear both sides.
    // "Files" and "zzz" would each hide the new link if they stayed in force.
    controller->searchField.lock()->setStringValue("zzz");
    filter()->setConfigTableViewSearchString("zzz");
    ASSERT_EQ(store()->URLHandler()->addURLToDatabase("https://new.example/", "New", ""), AddModifyURLResult::success);
    EXPECT_EQ(activePopup()->titleOfSelectedItem(), "All entries");
    // The type popup goes to the kind that was added and not to "All types". Both entries are
    // links, so both are listed.
    EXPECT_EQ(typePopup()->titleOfSelectedItem(), "URLs");
    EXPECT_EQ(controller->searchField.lock()->stringValue(), "");
    EXPECT_EQ(filter()->configTableViewSearchString(), "");
    EXPECT_EQ(listedNames(), (Strings{"Bookmarks", "New"}));
    EXPECT_EQ(table->numberOfRows(), 2);
}

TEST_F(ConfigWindowControllerTest, AddedFilesResetTheToolbarToEverything) {
    setEntries({link("Bookmarks")});
    openWindow();
    choose(typePopup(), "URLs");
    choose(activePopup(), "Inactive only");
    const std::vector<platform::URL> dropped = {platform::URL::fileURL(file("notes.txt"))};
    store()->filesystemHandler()->addDroppedFilesystemObjects(dropped, "");
    // The drop is finished by queued work, so the toolbar and the list are checked only after
    // drain().
    drain();
    EXPECT_EQ(activePopup()->titleOfSelectedItem(), "All entries");
    EXPECT_EQ(typePopup()->titleOfSelectedItem(), "All types");
    EXPECT_EQ(listedNames().size(), 2u);
}

TEST_F(ConfigWindowControllerTest, ReopeningShowsTheFilterChosenLastTime) {
    setEntries({link("Bookmarks")});
    openWindow();
    choose(typePopup(), "Folders");
    choose(activePopup(), "Inactive only");
    // chooseSearchFor() clicks into the window without making it key, so that is done here.
    kit::makeKey(controller->window());
    chooseSearchFor(controller->searchField.lock(), "Path");
    // Lets go of the old window and its controls, so the titles read after reopening come from the
    // stored filter.
    closeWindow();
    openWindow();
    EXPECT_EQ(typePopup()->titleOfSelectedItem(), "Folders");
    EXPECT_EQ(activePopup()->titleOfSelectedItem(), "Inactive only");
    EXPECT_EQ(controller->searchField.lock()->placeholderString(), "Path");
}

// Builds the controller by hand with one filled and one empty popup. windowDidLoad() fills only
// the empty one, and a title it does not know later selects the type "all".
TEST_F(ConfigWindowControllerTest, PopupsALayoutFilledKeepTheirItemsAndAreMatchedByTitle) {
    auto window = std::make_shared<platform::Window>();
    auto wc = std::make_shared<ConfigWindowController>();
    wc->setWindow(window);
    auto type = std::make_shared<platform::PopUpButton>();
    type->addItemsWithTitles({"Folders", "Something else"});
    auto active = std::make_shared<platform::PopUpButton>();
    // The outlets are weak, so the local variables keep both popups alive for the length of the
    // test.
    wc->filterPopupButton = type;
    wc->activePopupButton = active;
    wc->windowDidLoad();
    EXPECT_EQ(type->itemTitles(), (Strings{"Folders", "Something else"}));
    EXPECT_EQ(active->numberOfItems(), 3u);
    // Choosing Folders first moves the filter away from "all", so the fallback below is a visible
    // change.
    type->selectItemWithTitle("Folders");
    wc->configFilterPopupButton();
    EXPECT_EQ(filter()->configTableViewFilterType(), ConfigEnumFilterType::folders);
    type->selectItemWithTitle("Something else");
    wc->configFilterPopupButton();
    EXPECT_EQ(filter()->configTableViewFilterType(), ConfigEnumFilterType::all);
}

TEST_F(ConfigWindowControllerTest, TheTagsDialogOpensOnlyOverAnEntryTable) {
    int made = 0;
    // Registered after SetUp has registered the interface scenes, so this factory answers for the
    // tags dialog. It counts the request and returns null, so no real dialog is needed.
    platform::SceneRegistry::shared()->registerScene(
        FreltWindow::getStoryBoardAsString(FreltWindowEnum::tags),
        FreltWindow::getWindowControllerIdentifier(FreltWindowEnum::tags), [&made]() -> std::shared_ptr<platform::Object> {
            ++made;
            return nullptr;
        });
    auto window = std::make_shared<platform::Window>();
    auto wc = std::make_shared<ConfigWindowController>();
    wc->setWindow(window);
    // A split view controller that was never loaded from the interface has no entry table to
    // offer, so the action must stop before it asks for the scene.
    wc->setContentViewController(std::make_shared<ConfigSplitViewController>());
    wc->configModifyTags();
    EXPECT_EQ(made, 0);
    setEntries({link("Bookmarks")});
    openWindow();
    controller->configModifyTags();
    EXPECT_EQ(made, 1);
}

TEST_F(ConfigWindowControllerTest, AddLinkShowsAnEmptyLinkDialogAsASheetOnTheWindow) {
    openWindow();
    controller->configAddURL();
    // The split view controller presents the sheet. The check has to be fatal, because front() on
    // an empty list is undefined.
    ASSERT_EQ(split->presentedViewControllers().size(), 1u);
    const auto dialog = std::dynamic_pointer_cast<ConfigViewControllerAddModifyURL>(split->presentedViewControllers().front());
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->referenceTableViewItem) << "it adds, it does not modify";
}

TEST_F(ConfigWindowControllerTest, TheSidebarButtonHidesAndShowsTheInspector) {
    setEntries({link("Bookmarks")});
    openWindow();
    // Holds on to the one view, so the same object is looked at before and after both calls of the
    // toggling action.
    const auto pane = inspector->view();
    EXPECT_FALSE(pane->isHidden());
    controller->showSidebar(nullptr);
    EXPECT_TRUE(pane->isHidden());
    EXPECT_EQ(content->view()->frame().width(), split->view()->frame().width()) << "the table takes the room";
    controller->showSidebar(nullptr);
    EXPECT_FALSE(pane->isHidden());
}

}  // namespace
