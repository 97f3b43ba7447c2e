// Building the sidebar's tree, and keeping what the outline shows in step
// with it.

#include <array>
#include <functional>
#include <optional>

#include "app/AppDelegate.h"
#include "mainwindow/MainOutlineView.h"
#include "mainwindow/sidebar/SectionViewCell.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/FailureHook.h"
#include "platform/foundation/Text.h"
#include "store/DataStorage.h"
#include "store/LocalizedStrings.h"
#include "store/Logging.h"
#include "store/TagManager.h"

namespace frelt {

namespace {

using Flag = bool MainOutlineView::*;
using Setting = bool (Configuration::*)() const;
// The kind of entry a category shows only while the data holds one of.
using DataCondition = std::optional<DataStorage::EntryCategory>;

// The category entries in the order of the "Categories" header. A category
// shows while its setting is on (none: always) and, for a data-dependent
// one, the data holds a visible and reachable entry of its kind.
struct Category {
    SourceListItemContentType contentType;
    const LocalizedString* name;
    // Tested before buildData calls through it, as a call through a null member pointer is
    // undefined.
    Setting setting;
    DataCondition data;
    // The outline's member that remembers whether the last build put this entry in;
    // validateCategoryVisibility compares the data with it.
    Flag flag;
};

// Built once, at the first call. Both loops of buildData go through it: one clears the flags, the
// other sets them again as it adds entries. All applications has neither setting nor data
// condition, so a build that gets this far does not leave the Categories header empty.
const std::array<Category, 8>& categories() {
    static const std::array<Category, 8> table{{
        {SourceListItemContentType::allApplications, &L10n::All_Applications, nullptr, std::nullopt,
         &MainOutlineView::rootEntryAllApplicationsAvailable},
        {SourceListItemContentType::allFiles, &L10n::All_Files, &Configuration::sidebarCategoriesShowFiles,
         DataStorage::EntryCategory::files, &MainOutlineView::rootEntryAllFilesAvailable},
        {SourceListItemContentType::allFolders, &L10n::All_Folders, &Configuration::sidebarCategoriesShowFolders,
         DataStorage::EntryCategory::folders, &MainOutlineView::rootEntryAllFoldersAvailable},
        {SourceListItemContentType::allURLs, &L10n::All_URLs, &Configuration::sidebarCategoriesShowURLs,
         DataStorage::EntryCategory::urls, &MainOutlineView::rootEntryAllURLsAvailable},
        {SourceListItemContentType::shortcuts, &L10n::Shortcuts, &Configuration::sidebarCategoriesShowShortcuts,
         DataStorage::EntryCategory::shortcuts, &MainOutlineView::rootEntryAllShortcutsAvailable},
        {SourceListItemContentType::lastUsedApplications, &L10n::lastUsedApplications,
         &Configuration::sidebarCategoriesShowRecentApplications, std::nullopt,
         &MainOutlineView::rootEntryLastUsedApplicationsAvailable},
        {SourceListItemContentType::openApplications, &L10n::openApplications,
         &Configuration::sidebarCategoriesShowActiveApplications, std::nullopt,
         &MainOutlineView::rootEntryOpenApplicationsAvailable},
        {SourceListItemContentType::allFavorites, &L10n::All_Favorites, &Configuration::sidebarCategoriesShowFavorites,
         DataStorage::EntryCategory::favorites, &MainOutlineView::rootEntryAllFavoritesAvailable},
    }};
    return table;
}

// The levels of a tag name that are not blank, as they stand.
std::vector<std::string> nonBlankLevels(const std::vector<std::string_view>& levels) {
    // The trimmed text only decides whether a level counts; what is kept is untrimmed. The levels
    // {"Work", " ", " Mail"} give {"Work", " Mail"}, with the space before Mail still there.
    std::vector<std::string> kept;
    for (const auto level : levels)
        if (!platform::text::trimmingWhitespaceAndNewlines(level).empty()) kept.emplace_back(level);
    return kept;
}

std::vector<std::string> nonBlankLevels(const std::vector<std::string>& levels) {
    // The views point into `levels`, which outlives the call, and the result holds strings of its
    // own.
    return nonBlankLevels(std::vector<std::string_view>(levels.begin(), levels.end()));
}

const char* text(bool value) { return value ? "true" : "false"; }

}  // namespace

// --- building

void MainOutlineView::buildData() {
    platform::assertMainThread("MainOutlineView::buildData");
    log(LogCategory::mainSectionView, LogLevel::Default, "-> buildData");
    // A second build is turned away, not queued. The state is left alone here, since the build
    // under way sets it back itself.
    if (outlineViewStructureState == OutlineViewStructureState::rebuildInProgress) {
        log(LogCategory::mainSectionView, LogLevel::Fault, "buildData failed -> another rebuild is already running!");
        log(LogCategory::mainSectionView, LogLevel::Default, "<- buildData");
        return;
    }
    outlineViewStructureState = OutlineViewStructureState::rebuildInProgress;
    const auto store = DataStorage::shared();
    // Given up before the old tree is touched, so the sidebar can go on showing it. The state has
    // to return to idle on this way out, or later calls of buildData and updateContent would be
    // refused.
    if (store->state() != DatastorageState::idle) {
        log(LogCategory::mainSectionView, LogLevel::Fault, "buildData failed -> DataStorage was not idle!");
        outlineViewStructureState = OutlineViewStructureState::idle;
        log(LogCategory::mainSectionView, LogLevel::Default, "<- buildData");
        return;
    }

    // From here on the old tree cannot be kept, which is why both refusals stand above this line.
    for (const auto& root : *outlineViewStructure->snapshot()) root->removeAllChildren();

    const auto headerCategories =
        SourceListItemSection::make(L10n::Categories.value(), SourceListItemContentType::headerCategories);
    const auto headerTags = SourceListItemSection::make(L10n::Tags.value(), SourceListItemContentType::headerTags);
    // The flags fall first, so a category that either `continue` below skips ends up false without
    // further code.
    for (const auto& category : categories()) this->*category.flag = false;

    const auto config = AppDelegate::shared()->config;
    for (const auto& category : categories()) {
        // A category that is switched off is skipped before the store is asked about its data.
        if (category.setting && !(config.get()->*category.setting)()) continue;
        // As the checks at each keystroke ask: a disk that does not answer
        // must not hold the window as it shows.
        if (category.data && !store->allDataContainsWithoutWaiting(*category.data, checkAgainWhenRefreshed()))
            continue;
        auto entry = SourceListItemFixedEntry::make(category.name->value(), category.contentType);
        // Its header, so that selecting a category can open a collapsed one.
        entry->setParent(headerCategories);
        // Moves `entry` away, so whatever is to be set on it, its parent included, has to be set
        // above.
        headerCategories->appendChild(std::move(entry));
        this->*category.flag = true;
    }

    // Siblings end up in the order in which their names first come up in the snapshot. The levels
    // {B, x}, {A}, {B} give B with x under it, then A; the third name adds no item and only turns
    // the folder B into a tag.
    for (const auto& visible : *TagManager::shared()->allVisibleTags()->snapshot()) {
        const std::string& name = visible->tagName();
        if (name.empty()) continue;
        const auto levels = nonBlankLevels(tagNameLevels(name));
        // A name made of blank levels alone has nothing to show, and buildStructuredTags would log
        // it as an error.
        if (levels.empty()) continue;
        buildStructuredTags(headerTags, name, levels);
    }
    // Built aside and put in place in one step on this thread: the outline
    // reads the tree back at once as the window shows, and queued changes
    // would have it wait for a worker to apply them.
    outlineViewStructure->replaceAllNow({headerCategories, headerTags});

    // Only after the new tree is in place, so that a call arriving during the build is still
    // refused.
    outlineViewStructureState = OutlineViewStructureState::idle;
    log(LogCategory::mainSectionView, LogLevel::Default, "<- buildData");
}

// Puts one tag into the tree below `parent`, or at the top level if that is null, one level per
// call. The first level is looked up among its siblings and made if missing; the rest goes down
// into it. With {Work, Mail, Old} and Work already there, the first call finds Work, the second
// makes Mail as a folder and the third makes Old, which carries originalTag. The full name is
// passed along unchanged because the searches compare it with an item's tag.
void MainOutlineView::buildStructuredTags(const SourceListItem::Ptr& parent, const std::string& originalTag,
                                          const std::vector<std::string>& tagArray) {
    if (tagArray.empty()) {
        log(LogCategory::mainSectionView, LogLevel::Error, "buildStructuredTags - tagArray.isEmpty!");
        return;
    }
    if (originalTag.empty()) {
        log(LogCategory::mainSectionView, LogLevel::Error, "buildStructuredTags - originalTag.isEmpty!");
        return;
    }
    // buildData has filtered its levels already. Doing it here as well keeps a caller with blank
    // levels from making an item without a readable name.
    const auto path = nonBlankLevels(tagArray);
    if (path.empty()) {
        log(LogCategory::mainSectionView, LogLevel::Error, "buildStructuredTags - internalTagArray.isEmpty!");
        return;
    }
    const std::string& head = path.front();
    // Empty when `head` is the last level, which is what decides between tag and folder below.
    const std::vector<std::string> rest(path.begin() + 1, path.end());

    SourceListItem::Ptr found;
    // Names are compared exactly, so levels that differ only in case or outer spaces become
    // separate siblings.
    if (parent) {
        for (const auto& child : parent->children())
            if (child->name() == head) {
                found = child;
                break;
            }
    } else {
        // At the top level the content type counts too, so that a header bearing the same name as
        // the tag is not taken for it.
        found = outlineViewStructure->firstWhere([&](const SourceListItem::Ptr& root) {
            return root->itemContentType() == SourceListItemContentType::tag && root->name() == head;
        }).value_or(nullptr);
    }

    // Only the last level sets a tag. After {Work}, the levels {Work, Mail} pass through Work and
    // leave its tag as it is.
    if (found) {
        // A folder made earlier for a longer name becomes the tag of this one.
        if (rest.empty()) found->setTag(originalTag);
        else buildStructuredTags(found, originalTag, rest);
        return;
    }

    const auto node = SourceListItemTags::make(head);
    // The way up that selectByItem follows to open collapsed folders, and that a cell follows on a
    // rename to put the full path together.
    node->setParent(parent);
    if (rest.empty()) {
        node->setTag(originalTag);
        log(LogCategory::mainSectionView, LogLevel::Default,
            "buildStructuredTags: Created a SourcelistItem as Tag for %{public}@", originalTag);
    } else {
        // The empty tag is the mark of a folder: its cell shows no counter, and a rename does not
        // select it afterwards. A shorter name that comes later can still fill it in.
        node->setTag("");
        log(LogCategory::mainSectionView, LogLevel::Default,
            "buildStructuredTags: Created a SourcelistItem as Folder for %{public}@", head);
    }
    if (parent) {
        parent->appendChild(node);
        log(LogCategory::mainSectionView, LogLevel::Default,
            "buildStructuredTags: - Append SourcelistItem as Child to %{public}@", parent->name());
    } else {
        outlineViewStructure->append(node);
        log(LogCategory::mainSectionView, LogLevel::Default,
            "buildStructuredTags: - Append SourcelistItem to outlineViewStructure");
    }
    // The new node is already linked to its parent here. The next call finds no children in it and
    // makes the next level.
    if (!rest.empty()) buildStructuredTags(node, originalTag, rest);
}

// --- renewal

void MainOutlineView::updateContent(bool forceRebuild) {
    // The renewal goes in fixed steps: note selection, collapsed headers and scroll position,
    // rebuild if asked, reload, open the headers, select again, scroll back. What is noted has to
    // be read before the rebuild and the reload, which replace the items and rows it comes from.
    // outlineViewRenewState names the step under way.
    platform::assertMainThread("MainOutlineView::updateContent");
    // A call that arrives during a build is dropped, not queued, and a pending
    // rebuildDataWithNextReload is dropped with it.
    if (outlineViewStructureState == OutlineViewStructureState::rebuildInProgress) {
        log(LogCategory::mainSectionView, LogLevel::Error, "updateContent cancelled - outlineStructure was not idle!");
        outlineViewRenewState = OutlineViewRenewState::idle;
        rebuildDataWithNextReload = false;
        log(LogCategory::mainSectionView, LogLevel::Default, "<- updateContent");
        return;
    }
    FRELT_LOG(mainSectionView, Default, "-> updateContent %{public}@",
              "[Rows: " + std::to_string(numberOfRows()) + ", Categories collapsed: " + text(collapsedCategories) +
                  ", Tags collapsed: " + text(collapsedTags) + "]");

    // The row number alone does not identify an item after a rebuild, since a category that comes
    // or goes shifts the rows below it. Tag and content type are kept beside it for that reason.
    const long previousRow = selectedRow();
    std::string previousTag;
    SourceListItemContentType previousContentType = SourceListItemContentType::none;
    // The lookup runs before the test for -1, so itemAtRowIfSidebarItem has to accept that value.
    // Without a selection the tag stays empty and the type stays none.
    if (const auto previous = itemAtRowIfSidebarItem(previousRow); previousRow != -1 && previous) {
        previousTag = previous->tag();
        previousContentType = previous->itemContentType();
    }
    collapsedCategories = isHeaderLeftCollapsed(SourceListItemContentType::headerCategories);
    collapsedTags = isHeaderLeftCollapsed(SourceListItemContentType::headerTags);
    // New items come in closed until the headers open again: for a moment the
    // sidebar is two rows high, and a long list scrolled down went back to
    // its top, the selected tag out of sight.
    const auto clip = std::dynamic_pointer_cast<platform::ClipView>(superview());
    // Without a clip view this default point is not used, as the scrolling at the end asks for
    // `clip` again.
    const platform::Point scrolledTo = clip ? clip->bounds().origin : platform::Point{};

    // With neither flag set the present tree stays, and only the rows are made anew from it.
    if (forceRebuild || rebuildDataWithNextReload) {
        log(LogCategory::mainSectionView, LogLevel::Default, "Rebuild the outlineView-Data ...");
        outlineViewRenewState = OutlineViewRenewState::forceBuildData;
        buildData();
    }

    outlineViewRenewState = OutlineViewRenewState::reloadData;
    reloadData();

    outlineViewRenewState = OutlineViewRenewState::expandHeader;
    // The headers open before anything is selected, because rows are counted only for what is
    // open: below a closed header the old row number would meet another item or none.
    setHeaderExpanded(SourceListItemContentType::headerCategories, !collapsedCategories);
    setHeaderExpanded(SourceListItemContentType::headerTags, !collapsedTags);

    outlineViewRenewState = OutlineViewRenewState::selectItem;
    bool reselected = false;
    // The old row is tried first, then the tree is searched. If the item was in row 7 and one
    // category above it has gone, row 7 now holds what was in row 8; the comparison fails and the
    // search finds the item in row 6.
    if (previousRow != -1) {
        const auto item = itemAtRowIfSidebarItem(previousRow);
        if (item && item->tag() == previousTag && item->itemContentType() == previousContentType) {
            log(LogCategory::mainSectionView, LogLevel::Default,
                "- renewContent: Index of the previous selected row found and tag as well as content-type matches. "
                "Selecting row");
            selectRowIndexes(platform::IndexSet{previousRow}, false);
            reselected = true;
        } else {
            log(LogCategory::mainSectionView, LogLevel::Default,
                "- renewContent: Index of the previous selected row found but tag or content-type are invalid. "
                "Searching for correct row ...");
            // An empty tag is refused by this search, so for an item without one the first
            // available entry is chosen below. A search that succeeds may open collapsed parents
            // to reach its item.
            reselected = selectItemWithTagNameAndContentType(previousTag, previousContentType);
        }
    }
    if (!reselected) {
        log(LogCategory::mainSectionView, LogLevel::Default,
            "- renewContent: No previous entry selected or previous selected entry not fount. Selecting first "
            "available entry ...");
        // Idle first: a selection made here is a new one, and the entry table
        // follows it.
        outlineViewRenewState = OutlineViewRenewState::idle;
        // Selects nothing new while both headers are collapsed or a row is still selected, so the
        // sidebar can come out of a renewal without a selection.
        selectFirstAvailableEntry();
    }
    // Comes after the selecting, because selectByItem scrolls on its own and would otherwise undo
    // the restored position.
    if (clip) {
        clip->scrollToPoint(scrolledTo);
        // A selection that moved to another row, or another item chosen
        // instead, is shown; one in its place stays where the person left
        // the list.
        if (selectedRow() >= 0 && !(reselected && selectedRow() == previousRow)) scrollRowToVisible(selectedRow());
    }

    // Resets the state for both ways of selecting above. The request for a rebuild is spent,
    // whether it came from the argument or from the member.
    outlineViewRenewState = OutlineViewRenewState::idle;
    rebuildDataWithNextReload = false;
    log(LogCategory::mainSectionView, LogLevel::Default, "<- updateContent");
}

// The callback holds the outline weakly, so a confirmation still pending does not keep a closed
// sidebar alive. shared_from_this needs an outline already owned by a shared_ptr, so nothing that
// calls this may run in its constructor. validateCategoryVisibility can end in updateContent,
// which asserts the main thread, so the callback has to run there.
std::function<void()> MainOutlineView::checkAgainWhenRefreshed() {
    return [weak = std::weak_ptr<MainOutlineView>(std::static_pointer_cast<MainOutlineView>(shared_from_this()))] {
        const auto outline = weak.lock();
        const auto win = outline ? outline->window() : nullptr;
        if (win && win->isVisible()) outline->validateCategoryVisibility();
    };
}

// Compares what the data holds now with the flags of the last build. A flag that is false although
// files exist means that their category has to come in; one that is true with no file left means
// that it has to go.
void MainOutlineView::validateCategoryVisibility() {
    using EntryCategory = DataStorage::EntryCategory;
    // One row for each category that has a data condition in categories(); the other three depend
    // on a setting at most. A category that gains such a condition needs a row here too, or a
    // change in the data alone would not make it come or go.
    struct Check {
        Setting setting;
        EntryCategory category;
        Flag flag;
        const char* line;
    };
    static const std::array<Check, 5> checks{{
        {&Configuration::sidebarCategoriesShowFavorites, EntryCategory::favorites,
         &MainOutlineView::rootEntryAllFavoritesAvailable,
         "validateCategoryVisibility: allDataContainsFavorites <> rootEntryAllFavoritesAvailable -> updateContent now!"},
        {&Configuration::sidebarCategoriesShowFiles, EntryCategory::files, &MainOutlineView::rootEntryAllFilesAvailable,
         "validateCategoryVisibility: allDataContainsFiles <> rootEntryAllFilesAvailable -> updateContent now!"},
        {&Configuration::sidebarCategoriesShowFolders, EntryCategory::folders,
         &MainOutlineView::rootEntryAllFoldersAvailable,
         "validateCategoryVisibility: allDataContainsFolders <> rootEntryAllFoldersAvailable -> updateContent now!"},
        {&Configuration::sidebarCategoriesShowURLs, EntryCategory::urls, &MainOutlineView::rootEntryAllURLsAvailable,
         "validateCategoryVisibility: allDataContainsURLs <> rootEntryAllURLsAvailable -> updateContent now!"},
        {&Configuration::sidebarCategoriesShowShortcuts, EntryCategory::shortcuts,
         &MainOutlineView::rootEntryAllShortcutsAvailable,
         "validateCategoryVisibility: allDataContainsShortcuts <> rootEntryAllShortcutsAvailable -> updateContent now!"},
    }};
    const auto config = AppDelegate::shared()->config;
    const auto store = DataStorage::shared();
    // Asked at every keystroke: answers the disk would have to confirm are
    // taken as they stand, and the check runs again if the confirmation,
    // made on the worker pool, changes one while the sidebar shows.
    const auto refreshed = checkAgainWhenRefreshed();
    for (const auto& check : checks) {
        // buildData leaves the flag false while the setting is off. Without this test, data that
        // holds such an entry would differ from the flag at each check and force a rebuild each
        // time.
        if (!(config.get()->*check.setting)()) continue;
        if (store->allDataContainsWithoutWaiting(check.category, refreshed) == this->*check.flag) continue;
        log(LogCategory::mainSectionView, LogLevel::Default, check.line);
        // One rebuild sets all the flags anew, so a second category that differs is dealt with by
        // the same build and the loop can end.
        updateContent(true);
        return;
    }
}

// --- redraw

void MainOutlineView::redrawRows(bool selectedOnly) {
    if (numberOfRows() <= 0) return;
    enumerateAvailableRowViews([&](const std::shared_ptr<platform::TableRowView>&, long row) {
        if (selectedOnly && !isRowSelected(row)) return;
        // A cell of another kind, or none at all, gives null here and is left to the drawing of
        // the whole outline below.
        if (auto cell = std::dynamic_pointer_cast<SectionViewCellEntry>(viewAtColumn(0, row, false))) {
            cell->setNeedsDisplay(true);
            // Drawing an entry cell also refreshes its icon, font, counter and layout, since its
            // drawRect calls refreshSubviews.
            cell->display();
        }
    });
    // The outline itself is drawn even with selectedOnly, which limits just the cells that are
    // redrawn one by one.
    setNeedsDisplay(true);
    display();
}

void MainOutlineView::redrawContent() {
    log(LogCategory::mainSectionView, LogLevel::Default, "-> redrawContent");
    redrawRows(false);
    log(LogCategory::mainSectionView, LogLevel::Default, "<- redrawContent");
}

void MainOutlineView::redrawSelected() {
    log(LogCategory::mainSectionView, LogLevel::Default, "-> redrawSelected");
    redrawRows(true);
    log(LogCategory::mainSectionView, LogLevel::Default, "<- redrawSelected");
}

}  // namespace frelt
