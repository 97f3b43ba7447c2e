// Building the sidebar's tree from the settings, the entries and the tags.

#include <gtest/gtest.h>

#include "SidebarTestSupport.h"
#include "platform/appkit/ModalScript.h"

using namespace frelt;
using sidebartest::SidebarTest;
using sidebartest::Strings;

namespace {

// Builds the sidebar's tree directly and reads the items, mostly without drawing or clicking. The
// first top-level item holds the categories, which depend on the settings and the stored entries;
// the second holds the tags, split into levels at each bar. A build reads the store and the
// registry as they are at that moment, so tests change the data first, then build, then compare.
// The last test shows the states in which a build is refused and the old tree stays.
class SidebarContentTest : public SidebarTest {
protected:
    // The categories shown, by name.
    Strings categories() const {
        // The categories are the children of the first top-level item; if that item is missing,
        // the list stays empty and the comparison fails without a crash.
        Strings out;
        const auto header = (*sidebar->outlineViewStructure)[0].value_or(nullptr);
        if (header)
            for (const auto& child : header->children()) out.push_back(child->name());
        return out;
    }
    // There is no switch for Applications among these, which is why that category is left when all
    // are off.
    void showAllCategories(bool on) {
        config()->setSidebarCategoriesShowFiles(on);
        config()->setSidebarCategoriesShowFolders(on);
        config()->setSidebarCategoriesShowURLs(on);
        config()->setSidebarCategoriesShowShortcuts(on);
        config()->setSidebarCategoriesShowRecentApplications(on);
        config()->setSidebarCategoriesShowActiveApplications(on);
        config()->setSidebarCategoriesShowFavorites(on);
    }
};

TEST_F(SidebarContentTest, CategoriesFollowTheSettingsAndTheData) {
    struct Case {
        const char* what;
        bool settingsOn;
        std::function<void()> data;
        Strings expected;
    };
    // The data functions are only stored here. Each runs in the loop after the store was emptied,
    // so no case sees entries of an earlier one.
    const std::vector<Case> cases{
        {"only applications", true, [&] { addApplication("Editor"); },
         {"Applications", "Recent Applications", "Active Applications"}},
        {"every kind", true,
         [&] {
             addApplication("Editor");
             // One file serves two categories: it counts for Files and, as a favourite, for
             // Favorites.
             addFile("notes.txt")->setIsFavorite(true);
             addFolder("docs");
             addLink("https://example.org");
             addShortcut("Backup");
         },
         {"Applications", "Files", "Folders", "URLs", "Shortcuts", "Recent Applications", "Active Applications",
          "Favorites"}},
        {"every kind, every setting off", false,
         [&] {
             // The same kinds of entries as before, so only the settings can account for the
             // missing categories.
             addFile("notes.txt")->setIsFavorite(true);
             addFolder("docs");
             addLink("https://example.org");
             addShortcut("Backup");
         },
         {"Applications"}},
        {"a hidden favourite and an unreachable one", true,
         [&] {
             // A favourite that is not visible does not count, so it cannot bring up Favorites by
             // itself.
             auto hidden = addApplication("Hidden");
             hidden->setIsFavorite(true);
             hidden->setIsVisible(false);
             auto gone = addFile("gone.txt");
             gone->setIsFavorite(true);
             std::filesystem::remove(gone->path());
             // An answer about reachability is kept for a while. Moving the clock one second past
             // that time makes the next question look at the removed file again.
             advance(TableViewItem::reachableCacheSeconds + 1);
             // Tested again: the sidebar takes the answer at hand, and has
             // an old one confirmed on the worker pool.
             EXPECT_FALSE(gone->isReachable());
         },
         {"Applications", "Recent Applications", "Active Applications"}},
        {"an empty store", true, [] {}, {"Applications", "Recent Applications", "Active Applications"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: empty the store, set the switches, add the data, then build, since
        // the build takes everything as it finds it.
        store()->allData()->removeAll();
        showAllCategories(c.settingsOn);
        c.data();
        sidebar->buildData();
        EXPECT_EQ(categories(), c.expected);
        // The flags have to agree with the categories shown, because they are set by the same
        // build.
        EXPECT_EQ(sidebar->rootEntryAllFilesAvailable,
                  std::find(c.expected.begin(), c.expected.end(), "Files") != c.expected.end());
        EXPECT_EQ(sidebar->rootEntryAllFavoritesAvailable,
                  std::find(c.expected.begin(), c.expected.end(), "Favorites") != c.expected.end());
        // Applications is there in every case, even with an empty store or all switches off.
        EXPECT_TRUE(sidebar->rootEntryAllApplicationsAvailable);
    }
}

TEST_F(SidebarContentTest, TagsBecomeATreeByTheirLevels) {
    // The registry lists the visible tags by name. Names as stored, not as
    // a new tag would normalise them.
    const auto made =
        sidebarsupport::addVisibleTags({"Work|Projects|Alpha", "Home", "Work", "A|B", "A|C", "X-Y", "blank", "Sp-aces"});
    // The tags are first made under harmless names and then given these, which gets the doubled
    // bar and the blanks past the normalising.
    made[5]->setTagName("X||Y");
    // Both levels of this name are blank, so nothing is left to show and no row for it appears
    // below.
    made[6]->setTagName(" | ");
    made[7]->setTagName("Sp | aces");
    // The visible list is in order of name, and three names have just changed, so it is made anew
    // before the build reads it.
    TagManager::shared()->rebuildVisibleTags();
    sidebar->buildData();
    // Each line is the indent, the item's name and its full tag after the equals sign. A line for
    // a tag level that ends with the sign is a folder.
    const Strings expected{
        "Categories=Categories",
        "  Applications=::%Applications%::%%",
        "  Recent Applications=::%Recent Applications%::%%",
        "  Active Applications=::%Active Applications%::%%",
        "Tags=Tags",
        "  A=",  // a folder: no visible tag ends here
        "    B=A|B",
        "    C=A|C",
        "  Home=Home",
        "  Sp =",  // the levels keep their blanks
        "     aces=Sp | aces",
        "  Work=Work",
        "    Projects=",
        "      Alpha=Work|Projects|Alpha",
        "  X=",  // the empty level is skipped
        "    Y=X||Y",
    };
    // For example, Sp | aces splits into "Sp " and " aces"; the second shows five blanks, four of
    // indent and one of its own.
    EXPECT_EQ(tree(), expected);
    const auto alpha = sidebar->searchForSourceListItem("Work|Projects|Alpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->parent()->name(), "Projects");
    EXPECT_EQ(alpha->parent()->parent()->name(), "Work");
    // Three steps up from a tag of three levels end at the Tags header, so no extra item was put
    // in between.
    EXPECT_EQ(alpha->parent()->parent()->parent()->itemContentType(), SourceListItemContentType::headerTags);
}

TEST_F(SidebarContentTest, AFolderMetFirstBecomesTheTagOfItsNameKeepingItsChildren) {
    sidebar->buildData();
    const auto tags = (*sidebar->outlineViewStructure)[1].value();
    // The arguments are the parent, the full tag and its levels. Work does not exist yet, so it is
    // made as a folder to hold Projects.
    sidebar->buildStructuredTags(tags, "Work|Projects", {"Work", "Projects"});
    sidebar->buildStructuredTags(tags, "Home", {"Home"});
    sidebar->buildStructuredTags(tags, "Work", {"Work"});
    // Two children and not three: the later call for Work found the folder and gave it its tag in
    // place of adding a second item.
    ASSERT_EQ(tags->children().size(), 2u);
    EXPECT_EQ(tags->children()[0]->tag(), "Work");
    EXPECT_EQ(tags->children()[0]->children()[0]->tag(), "Work|Projects");
    EXPECT_EQ(tags->children()[1]->name(), "Home") << "siblings keep the order in which they were met";

    // Without a parent the tags go to the top level, found there again.
    sidebar->buildStructuredTags(nullptr, "Top|Sub", {"Top", "Sub"});
    sidebar->buildStructuredTags(nullptr, "Top", {"Top"});
    // Categories and Tags are the first two; Top is the third and was added only once for both
    // calls.
    ASSERT_EQ(sidebar->outlineViewStructure->count(), 3u);
    const auto top = (*sidebar->outlineViewStructure)[2].value();
    EXPECT_EQ(top->tag(), "Top");
    // Sub is still below Top after the folder became a tag.
    EXPECT_EQ(top->children().size(), 1u);

    // Calls that bypass the build's filtering are refused with a log line.
    sidebar->buildStructuredTags(tags, "Work", {});
    sidebar->buildStructuredTags(tags, "", {"Work"});
    // The tag is blank but not empty, so it passes the check for an empty tag; it is refused
    // because no usable level remains.
    sidebar->buildStructuredTags(tags, "  ", {" ", ""});
    for (const char* line : {"buildStructuredTags - tagArray.isEmpty!", "buildStructuredTags - originalTag.isEmpty!",
                             "buildStructuredTags - internalTagArray.isEmpty!"})
        EXPECT_TRUE(logs().contains(line)) << line;
    // None of the three refused calls added anything under Tags.
    EXPECT_EQ(tags->children().size(), 2u);
}

TEST_F(SidebarContentTest, RenamedAndDeletedTagsShowAtTheNextBuild) {
    // Both questions are switched off, so renaming and deleting run without a scripted answer.
    config()->neverRemindMeRenameTagDialog = true;
    config()->neverRemindMeRemoveTagDialog = true;
    addFile("plan.txt", {"Work|Projects|Alpha"});
    addFile("list.txt", {"Home"});
    rebuildStore();
    sidebar->updateContent(true);
    EXPECT_EQ(rows(), (Strings{"Categories", "  Applications", "  Files", "  Recent Applications",
                               "  Active Applications", "Tags", "  Home", "  Work/", "    Projects/", "      Alpha"}));

    // Work|Projects is only a folder, yet renaming it succeeds and carries Work|Projects|Alpha
    // along to the new path.
    ASSERT_TRUE(TagManager::shared()->renameTag("Work|Projects", "Work|Plans"));
    sidebar->updateContent(true);
    EXPECT_TRUE(sidebar->searchForSourceListItem("Work|Plans|Alpha"));
    EXPECT_FALSE(sidebar->searchForSourceListItem("Work|Projects|Alpha"));

    ASSERT_TRUE(TagManager::shared()->deleteTag("Home"));
    sidebar->updateContent(true);
    // Home was the only tag at its place, so its row goes entirely, while the folders of the
    // renamed tag stay.
    EXPECT_EQ(rows(), (Strings{"Categories", "  Applications", "  Files", "  Recent Applications",
                               "  Active Applications", "Tags", "  Work/", "    Plans/", "      Alpha"}));
}

TEST_F(SidebarContentTest, ABuildWhileTheStoreIsBusyOrAnotherBuildRunsKeepsTheOldTree) {
    sidebarsupport::addVisibleTags({"Work"});
    sidebar->buildData();
    const auto before = tree();
    // The item itself is kept, since an equal tree could also come from a build that made new
    // items with the same names.
    const auto header = (*sidebar->outlineViewStructure)[0];

    // A new tag and a changed setting are both waiting, so a build that wrongly ran would show in
    // the tree and in the flags.
    sidebarsupport::addVisibleTags({"Home"});
    config()->setSidebarCategoriesShowRecentApplications(false);
    store()->setState(DatastorageState::rebuildData);
    sidebar->buildData();
    // The store is idle again before the second part, so the refusal there can only come from the
    // other build.
    store()->setState(DatastorageState::idle);
    EXPECT_EQ(tree(), before);
    EXPECT_EQ((*sidebar->outlineViewStructure)[0], header) << "the same items";
    // The setting is already off, but the flag describes the tree on show, which still has the
    // category.
    EXPECT_TRUE(sidebar->rootEntryLastUsedApplicationsAvailable);
    // A refused build must not leave the state as running, or every later build would be turned
    // away.
    EXPECT_EQ(sidebar->outlineViewStructureState, OutlineViewStructureState::idle);
    EXPECT_TRUE(logs().contains("buildData failed -> DataStorage was not idle!"));

    // Setting the state by hand stands for a build in progress; the waiting changes must still not
    // appear in the tree.
    sidebar->outlineViewStructureState = OutlineViewStructureState::rebuildInProgress;
    sidebar->buildData();
    EXPECT_EQ(tree(), before);
    EXPECT_TRUE(logs().contains("buildData failed -> another rebuild is already running!"));
}

}  // namespace
