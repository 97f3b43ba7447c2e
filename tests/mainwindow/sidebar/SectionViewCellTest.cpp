// The sidebar's cells: captions, counters, and renaming a tag in place.

#include "mainwindow/sidebar/SectionViewCell.h"

#include <gtest/gtest.h>

#include <map>

#include "SidebarTestSupport.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/ModalScript.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/TextView.h"
#include "store/SystemConfiguration.h"

using namespace frelt;
using sidebartest::SidebarTest;
using sidebartest::Strings;

namespace {

// Drives real cells of a shown sidebar and compares their subviews with the tag registry and the
// settings. The fixture stores three tagged files, lets the sidebar build its rows from them and
// draws once. Tests then fetch a cell by its row's name and reach caption, icon and counter
// through the cell's weak pointers. A rename starts in a caption, passes through its cell to the
// registry and is visible there at once, while the rows are read again after an update of the
// sidebar.
class SectionViewCellTest : public SidebarTest {
protected:
    void SetUp() override {
        SidebarTest::SetUp();
        // With the reminder off, a rename needs no scripted answer. The test of a taken name turns
        // it on again to reach the question.
        config()->neverRemindMeRenameTagDialog = true;
        addFile("plan.txt", {"A|B"});
        // No file carries A or A|X alone, so the rows A and X are folders, while B, Y and Top are
        // tags.
        addFile("deep.txt", {"A|X|Y"});
        addFile("list.txt", {"Top"});
        // The registry has to know the files' tags before the sidebar builds rows from them, and
        // frames are read only after the display.
        rebuildStore();
        sidebar->updateContent(true);
        sidebar->display();
    }
    // Null when the row holds another class of cell, such as a header. The helpers below
    // dereference the result unchecked, so they need the name of an entry row that is on show.
    std::shared_ptr<SectionViewCellEntry> cell(const std::string& name) const {
        return std::dynamic_pointer_cast<SectionViewCellEntry>(sidebar->viewAtColumn(0, rowNamed(name), false));
    }
    std::shared_ptr<CustomEditableTextLabel> caption(const std::string& name) const {
        return cell(name)->textFieldCellCaption.lock();
    }
    bool counterShown(const std::string& name) const { return !cell(name)->buttonUsageCounter.lock()->isHidden(); }
    bool tagExists(const std::string& name) const { return TagManager::shared()->tagWithName(name) != nullptr; }
};

TEST_F(SectionViewCellTest, RowsShowTheirItemsInTheirCells) {
    // Row 0 is the group header with its own cell class and height; row 1 is the first ordinary
    // entry, so the two heights are compared with different settings.
    const auto header = std::dynamic_pointer_cast<SectionViewCellHeader>(sidebar->viewAtColumn(0, 0, false));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->headerTextField.lock()->stringValue(), "Categories");
    EXPECT_TRUE(controller->isGroupItem(*sidebar, sidebar->itemAtRow(0)));
    EXPECT_EQ(sidebar->rectOfRow(0).height(), SystemConfiguration::shared()->sidebarRowHeightHeader());
    EXPECT_EQ(sidebar->rectOfRow(1).height(), SystemConfiguration::shared()->sidebarRowHeight());

    const auto top = cell("Top");
    ASSERT_TRUE(top);
    EXPECT_EQ(caption("Top")->stringValue(), "Top");
    EXPECT_EQ(caption("Top")->maxLength, 70);
    // Top has neither a colour nor a symbol of its own, so the icon is the plain named image. The
    // redraw test relies on a tinted icon being a different image.
    EXPECT_EQ(top->imageViewCellIcon.lock()->image(), platform::Image::imageNamed(TagManager::defaultTag));
    EXPECT_EQ(top->textFont, platform::Font::systemFont(SystemConfiguration::shared()->sidebarTextSize()));
    EXPECT_EQ(caption("Top")->font(), top->textFont);
    EXPECT_EQ(top->imageViewCellIcon.lock()->frame().width(), SystemConfiguration::shared()->sidebarIconSize());
    // Drops go through caption and icon to the sidebar.
    EXPECT_TRUE(caption("Top")->registeredDraggedTypes().empty());
    EXPECT_TRUE(top->imageViewCellIcon.lock()->registeredDraggedTypes().empty());

    // Tags and folders both have a path that can be renamed; a category such as Files has none, so
    // its caption stays fixed.
    EXPECT_TRUE(caption("Top")->editIsAllowed);
    EXPECT_TRUE(caption("A")->editIsAllowed) << "a folder's name can be changed too";
    EXPECT_FALSE(caption("Files")->editIsAllowed);
}

TEST_F(SectionViewCellTest, TagRowsShowTheirCountWhileTheSettingIsOn) {
    EXPECT_TRUE(counterShown("Top"));
    // Only list.txt carries Top, hence a count of 1.
    EXPECT_EQ(cell("Top")->buttonUsageCounter.lock()->title(), "1");
    EXPECT_FALSE(counterShown("Files"));
    EXPECT_FALSE(counterShown("A")) << "a folder";
    // A caption stops before a shown counter; without one it takes the room
    // (a long category name is not cut short beside empty space).
    auto captionEnd = [&](const std::string& row) { return caption(row)->frame().maxX(); };
    EXPECT_LE(captionEnd("Top"), cell("Top")->buttonUsageCounter.lock()->frame().minX());
    // Files has no visible counter of its own, so the left edge of Top's counter is the mark its
    // caption has to pass.
    EXPECT_GT(captionEnd("Files"), cell("Top")->buttonUsageCounter.lock()->frame().minX());

    config()->sidebarCategoriesShowNumberOfElementInSidebar = false;
    sidebar->redrawContent();
    // The rows cover a top-level tag, a nested tag and two categories, so neither depth nor kind
    // may bring a counter back.
    for (const char* row : {"Top", "B", "Files", "Applications"}) EXPECT_FALSE(counterShown(row)) << row;
    // With every counter hidden, a tag's caption gets the same room as a category's.
    EXPECT_EQ(captionEnd("Top"), captionEnd("Files"));
}

TEST_F(SectionViewCellTest, ARedrawChangesOnlyTheSubviewsWhoseItemChanged) {
    const auto tag = TagManager::shared()->tagWithName("Top");
    ASSERT_TRUE(tag);
    // The colour is set first because a tinted icon is the harder case: it is derived from symbol
    // and colour, and a new image made at each draw would look like a change.
    tag->setColor(platform::Color::sRGB(0.8, 0.2, 0.2));
    sidebar->redrawContent();
    const auto top = cell("Top");
    const auto icon = top->imageViewCellIcon.lock();
    const auto counter = top->buttonUsageCounter.lock();
    const auto redIcon = icon->image();
    ASSERT_NE(redIcon, platform::Image::imageNamed(TagManager::defaultTag)) << "the tag's symbol in its colour";
    auto redraw = [&] {
        // Only the cell is marked here. A subview's draw count therefore rises only if the cell,
        // while drawing, found a new value for it and marked it.
        top->setNeedsDisplay(true);
        top->displayIfNeeded();  // draws the cell, then each subview it marked
    };
    // Earlier drawing has already raised both counts, so the checks below compare against these
    // starting values.
    const int iconDraws = icon->drawCount(), counterDraws = counter->drawCount();
    redraw();
    EXPECT_TRUE(icon->image() == redIcon) << "the same tinted icon";
    EXPECT_EQ(icon->drawCount(), iconDraws) << "an unchanged icon is not marked";
    EXPECT_EQ(counter->drawCount(), counterDraws) << "an unchanged counter is not marked";

    // What changed shows at the next redraw, and only that is marked.
    tag->setColor(platform::Color::sRGB(0.2, 0.4, 0.85));
    // The second colour must yield another image and exactly one more icon draw, while the
    // counter's value of 1 is unchanged and costs nothing.
    redraw();
    EXPECT_TRUE(icon->image() != redIcon);
    EXPECT_EQ(icon->drawCount(), iconDraws + 1);
    EXPECT_EQ(counter->drawCount(), counterDraws);
    // Now the roles swap: the counter goes from 1 to 5 and is drawn once, and the icon stays at
    // the single extra draw from the colour change.
    tag->setTagUseCounter(5);
    redraw();
    EXPECT_EQ(counter->title(), "5");
    EXPECT_EQ(counter->drawCount(), counterDraws + 1);
    EXPECT_EQ(icon->drawCount(), iconDraws + 1);
}

TEST_F(SectionViewCellTest, AReusedCellForAnUnknownTagForgetsItsOldTag) {
    const auto reused = cell("Top");
    ASSERT_TRUE(reused->assignedIconTag.lock());
    auto unknown = SourceListItemTags::make("Gone");
    // The path Gone is not in the registry, so the lookup for this item finds no tag.
    unknown->setTag("Gone");
    reused->configure(unknown);
    // The old link must be cleared and not just left alone, or the cell would go on showing Top's
    // symbol and count for another item.
    EXPECT_EQ(reused->assignedIconTag.lock(), nullptr);
    reused->display();
    // The row is still called Top, since only its cell was given another item; the name therefore
    // still leads to the reused cell.
    EXPECT_FALSE(counterShown("Top")) << "no counter of the tag it showed before";
}

TEST_F(SectionViewCellTest, RenamingPassesTheFullPathThroughTheFolders) {
    // The first two fields are single levels, as a caption shows them; the last two are full
    // paths, as the registry stores them. For B and C the cell has to build A|B and A|C itself.
    struct Case {
        const char* row;
        const char* newName;
        const char* renamed;
        const char* gone;
    };
    // The three rows lie at the second, first and third level, so the path is put together with
    // one, no and two folders in front.
    for (const auto& c : std::vector<Case>{{"B", "C", "A|C", "A|B"},
                                           {"Top", "Peak", "Peak", "Top"},
                                           {"Y", "Z", "A|X|Z", "A|X|Y"}}) {
        SCOPED_TRACE(c.row);
        EXPECT_TRUE(cell(c.row)->textFieldValueChanged(c.row, c.newName));
        EXPECT_TRUE(tagExists(c.renamed));
        EXPECT_FALSE(tagExists(c.gone));
        // The old cells still describe the tree before the rename, so the rows are rebuilt before
        // the next name is looked up.
        sidebar->updateContent(true);
        sidebar->display();
    }
    // A and X remain as folders because a tag still lies below each of them.
    EXPECT_EQ(rows(), (Strings{"Categories", "  Applications", "  Files", "  Recent Applications",
                               "  Active Applications", "Tags", "  A/", "    C", "    X/", "      Z", "  Peak"}));
}

TEST_F(SectionViewCellTest, BlankSameOrTakenNamesAreRefused) {
    // A|Taken lies in the same folder as A|B, so renaming B to Taken leads to a path that exists
    // already.
    addFile("other.txt", {"A|Taken"});
    rebuildStore();
    sidebar->updateContent(true);
    const auto b = cell("B");
    EXPECT_FALSE(b->textFieldValueChanged("B", "   "));
    // Without its outer blanks the new name equals the old one, so there is nothing to rename.
    EXPECT_FALSE(b->textFieldValueChanged("B", "  B "));
    EXPECT_FALSE(b->textFieldValueChanged("", "C"));
    EXPECT_TRUE(tagExists("A|B"));

    // A taken name: the registry asks whether to merge; declined, nothing changes.
    config()->neverRemindMeRenameTagDialog = false;
    // The answer is set before the call because the question is asked and answered inside it.
    // Button 1 declines the merge.
    platform::ModalScript::shared()->pressAlertButton(1);
    EXPECT_FALSE(b->textFieldValueChanged("B", "Taken"));
    EXPECT_TRUE(tagExists("A|B"));

    // A cell that was never configured has no item and so no path to rename; it must refuse
    // instead of reaching through a missing item.
    const auto unbound = std::make_shared<SectionViewCellEntry>();
    EXPECT_FALSE(unbound->textFieldValueChanged("B", "C"));
}

TEST_F(SectionViewCellTest, ADoubleClickOnATagsNameRenamesIt) {
    const auto label = caption("B");
    // The click goes to the window at the middle of the label, so it takes the usual way through
    // hit testing and row selection.
    auto clickLabel = [&](int clicks) {
        const platform::Point p = label->convertPointToWindow({label->bounds().midX(), label->bounds().midY()});
        kit::click(window, p, 0, clicks);
    };
    clickLabel(1);
    EXPECT_EQ(selectedName(), "B") << "a single click selects the row";
    EXPECT_FALSE(label->isEditable());
    clickLabel(2);
    ASSERT_TRUE(label->currentEditor());
    // Selecting everything first makes the typed text replace B; otherwise it would be added to
    // it.
    label->currentEditor()->selectAll(nullptr);
    label->currentEditor()->insertText("Renamed");
    // Return ends the edit and sets off the rename. Only the last level was typed, and the folder
    // A is kept.
    kit::pressKey(platform::keycode::returnKey, "\r");
    EXPECT_TRUE(tagExists("A|Renamed"));
    EXPECT_FALSE(tagExists("A|B"));

    // A category's caption does not become editable.
    const auto files = caption("Files");
    kit::click(window, files->convertPointToWindow({files->bounds().midX(), files->bounds().midY()}), 0, 2);
    EXPECT_FALSE(files->isEditable());
}

// A folder renamed by its caption takes every tag below it along, and every
// entry follows, also one that holds several of them.
TEST_F(SectionViewCellTest, ADoubleClickOnAFoldersNameMovesTheTagsBelowItAndTheirEntries) {
    // This entry mixes two tags below A with one outside it, which shows that each is handled on
    // its own and that their order survives.
    const auto both = addFile("both.txt", {"A|X|Y", "Top", "A|B"});
    rebuildStore();
    sidebar->updateContent(true);
    sidebar->display();
    const auto label = caption("A");
    const platform::Point p = label->convertPointToWindow({label->bounds().midX(), label->bounds().midY()});
    kit::click(window, p, 0, 1);
    kit::click(window, p, 0, 2);
    ASSERT_TRUE(label->currentEditor());
    label->currentEditor()->selectAll(nullptr);
    label->currentEditor()->insertText("Moved");
    kit::pressKey(platform::keycode::returnKey, "\r");

    // A is no tag itself, so the rename has to find every tag whose path begins with that folder,
    // at whatever depth.
    for (const char* gone : {"A|B", "A|X|Y"}) EXPECT_FALSE(tagExists(gone)) << gone;
    for (const char* moved : {"Moved|B", "Moved|X|Y", "Top"}) EXPECT_TRUE(tagExists(moved)) << moved;
    std::map<std::string, Strings> tagsOf;
    // The tags are read from the stored entries, since a registry that has the new names does not
    // prove that the entries were changed too.
    for (const auto& entry : *DataStorage::shared()->allData()->snapshot()) tagsOf[entry->name()] = entry->tags();
    EXPECT_EQ(tagsOf["plan.txt"], Strings{"Moved|B"});
    EXPECT_EQ(tagsOf["deep.txt"], Strings{"Moved|X|Y"});
    EXPECT_EQ(tagsOf["list.txt"], Strings{"Top"});
    // Top keeps its place between the two moved tags: the names are replaced where they stand.
    EXPECT_EQ(both->tags(), (Strings{"Moved|X|Y", "Top", "Moved|B"}));
}

}  // namespace
