/*
 * Feeds the sidebar's outline with its tree and cells, decides which rows can be selected, and
 * takes drops. A null outline item stands for the root throughout: its children come from the
 * sidebar's outlineViewStructure, those of other rows from the item itself. A drop passes through
 * two steps that each read the drag anew: validateDrop answers whether and where it may land, and
 * acceptDrop then changes the store. The two must agree on their targets, since validateDrop
 * redirects some drops to the root and acceptDrop takes a null item as a drop on the whole
 * sidebar.
 */
#include "mainwindow/sidebar/SidebarDataSource.h"

#include "mainwindow/DraggingHelpers.h"
#include "mainwindow/MainOutlineView.h"
#include "mainwindow/sidebar/SectionViewCell.h"
#include "mainwindow/sidebar/SectionViewPopup.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Popover.h"
#include "platform/foundation/FailureHook.h"
#include "platform/appkit/TextField.h"
#include "sources/MainTableViewItemPathPasteboardWriter.h"
#include "sources/discovery/DatastorageHandlerFilesystemObjects.h"
#include "sources/urls/DatastorageHandlerURLObjects.h"
#include "store/DataStorage.h"
#include "store/Logging.h"
#include "store/SystemConfiguration.h"

namespace frelt {

namespace {

// Gives null both for the root's null item and for an object of another class, so callers handle
// the two alike.
SourceListItem::Ptr sidebarItem(const platform::OutlineItem& item) {
    return std::dynamic_pointer_cast<SourceListItem>(item);
}

// What a drag carries, as the drop methods read it.
struct Dragged {
    std::shared_ptr<platform::Pasteboard> pasteboard;
    // The path of an entry dragged out of the entry table, if it is one.
    std::optional<std::string> entryPath;
    // The row dragged out of the entry table is a tag's own, which a search
    // lists: its path is the tag's name, and it is no entry to be tagged.
    bool tagRow = false;
    std::optional<std::vector<platform::URL>> fileURLs;
    std::optional<std::vector<platform::URL>> urls;

    // Neither files nor links, or too many files.
    bool carriesNoUsableURLs() const {
        // The limit itself is still allowed: exactly maximumDroppedFiles files pass, one more
        // refuses the whole drop, even if the drag carries links as well.
        return (!fileURLs && !urls) || (fileURLs && fileURLs->size() > SidebarDataSource::maximumDroppedFiles);
    }
};

// None when the outline is no sidebar or the drag carries no items.
std::optional<Dragged> readDrag(platform::OutlineView& outlineView, const std::shared_ptr<platform::DraggingInfo>& info) {
    // The cast serves only as a check that the drag is over the sidebar; the result is not kept.
    if (!dynamic_cast<MainOutlineView*>(&outlineView) || !info) return std::nullopt;
    Dragged dragged{info->draggingPasteboard(), std::nullopt, false, std::nullopt, std::nullopt};
    if (!dragged.pasteboard || !dragged.pasteboard->pasteboardItems()) return std::nullopt;
    dragged.entryPath = dragged.pasteboard->stringForType(mainTableViewItemPathPasteboardType());
    if (dragged.entryPath && !dragged.entryPath->empty()) {
        // A path the store does not know leaves tagRow false, so the row is then handled as an
        // ordinary entry.
        const auto entry = DataStorage::shared()->entryWithPath(*dragged.entryPath);
        dragged.tagRow = entry && entry->itemType() == ListviewItemType::tag;
    }
    dragged.fileURLs = draggedFileURLs(*info);
    dragged.urls = draggedURLs(*info);
    return dragged;
}

// The child index tells a drop on the row itself from one between its children; only the first
// counts. The test for an empty tag keeps out tag folders, which have the content type of a tag
// but no tag to give.
bool isDropOntoTag(const SourceListItem::Ptr& item, long childIndex) {
    return item && item->itemContentType() == SourceListItemContentType::tag && !item->tag().empty() &&
           childIndex == platform::outlineViewDropOnItemIndex;
}

}  // namespace

// Takes the controller as a shared pointer because the same object is handed to the outline in
// three roles: data source, delegate and spring-loading delegate.
void SidebarDataSource::setUpSectionView(const std::shared_ptr<SidebarDataSource>& controller) {
    const auto sidebar = controller ? controller->sectionView.lock() : nullptr;
    if (!sidebar) return;
    sidebar->setDataSource(controller);
    sidebar->setDelegate(controller);
    sidebar->springLoadingOutlineViewDelegate = controller;
    // Expanding the null item with its children opens the whole tree. It has to follow
    // setDataSource, as the outline learns of its rows from there.
    sidebar->expandItem(nullptr, true);
    sidebar->setSelectionHighlightStyle(platform::TableViewSelectionHighlightStyle::regular);
    // A view is offered only drags of the types registered here, so a new kind of drop needs its
    // type in this list as well as a branch in validateDrop and acceptDrop.
    sidebar->registerForDraggedTypes(
        {mainTableViewItemPathPasteboardType(), platform::pasteboardtype::fileURL, platform::pasteboardtype::URL});
    sidebar->setRowHeight(SystemConfiguration::shared()->sidebarRowHeight());
}

// --- the tree

long SidebarDataSource::numberOfChildrenOfItem(platform::OutlineView& outlineView, const platform::OutlineItem& item) {
    // An item that is set answers for itself, with 0 for a leaf; the root falls through to the
    // sidebar's structure.
    if (const auto parent = sidebarItem(item)) return static_cast<long>(parent->children().size());
    const auto* sidebar = dynamic_cast<MainOutlineView*>(&outlineView);
    return sidebar ? static_cast<long>(sidebar->outlineViewStructure->count()) : 0;
}

platform::OutlineItem SidebarDataSource::child(platform::OutlineView& outlineView, long index,
                                               const platform::OutlineItem& item) {
    // The index is not checked here, so it must be below the count that numberOfChildrenOfItem
    // gives for the same parent.
    if (const auto parent = sidebarItem(item)) return parent->children()[static_cast<std::size_t>(index)];
    const auto* sidebar = dynamic_cast<MainOutlineView*>(&outlineView);
    return sidebar ? (*sidebar->outlineViewStructure)[index].value_or(nullptr) : nullptr;
}

bool SidebarDataSource::isItemExpandable(platform::OutlineView&, const platform::OutlineItem& item) {
    const auto entry = sidebarItem(item);
    return entry && entry->hasChildren();
}

// --- rows

bool SidebarDataSource::isGroupItem(platform::OutlineView&, const platform::OutlineItem& item) {
    const auto entry = sidebarItem(item);
    return entry && entry->itemType() == SourceListItemType::header;
}

double SidebarDataSource::heightOfRowByItem(platform::OutlineView&, const platform::OutlineItem& item) {
    const auto entry = sidebarItem(item);
    const auto system = SystemConfiguration::shared();
    // The condition reads as (entry and header), so an item that is no sidebar item gets the
    // normal row height.
    return entry && entry->itemType() == SourceListItemType::header ? system->sidebarRowHeightHeader()
                                                                    : system->sidebarRowHeight();
}

std::shared_ptr<platform::View> SidebarDataSource::viewForTableColumn(platform::OutlineView& outlineView,
                                                                      const std::shared_ptr<platform::TableColumn>&,
                                                                      const platform::OutlineItem& item) {
    const auto entry = sidebarItem(item);
    if (!entry) return nullptr;
    if (entry->itemType() == SourceListItemType::entry) {
        // The outline may hand back a cell that showed another item before, so font, icon size and
        // item are all set on each call. The result is null when no cell of that class is
        // registered under the identifier.
        auto cell = std::dynamic_pointer_cast<SectionViewCellEntry>(
            outlineView.makeViewWithIdentifier(SectionViewCellEntry::identifier, nullptr));
        if (!cell) return nullptr;
        const auto system = SystemConfiguration::shared();
        // Font and icon size come before configure, because binding the item already refreshes the
        // subviews from them.
        cell->textFont = platform::Font::systemFont(system->sidebarTextSize());
        cell->iconSize = system->sidebarIconSize();
        cell->configure(entry);
        return cell;
    }
    // Whatever is not of type entry ends up here and shows just its name.
    auto cell = std::dynamic_pointer_cast<SectionViewCellHeader>(
        outlineView.makeViewWithIdentifier(SectionViewCellHeader::identifier, nullptr));
    if (!cell) return nullptr;
    if (auto name = cell->headerTextField.lock()) name->setStringValue(entry->name());
    return cell;
}

bool SidebarDataSource::shouldSelectItem(platform::OutlineView&, const platform::OutlineItem& item) {
    const auto entry = sidebarItem(item);
    if (!entry) return false;
    switch (entry->itemContentType()) {
    case SourceListItemContentType::none:
    case SourceListItemContentType::headerCategories:
    case SourceListItemContentType::headerTags: return false;
    // Categories and tags share this rule: a row without a tag string, such as a tag folder,
    // cannot be selected.
    default: return !entry->tag().empty();
    }
}

void SidebarDataSource::outlineViewSelectionDidChange(const platform::Notification&) {
    log(LogCategory::mainSectionView, LogLevel::Default, "-> outlineViewSelectionDidChange");
    // An open popup is closed first: its redraws go to the selected row, which is now a different
    // one.
    if (const auto sidebar = sectionView.lock(); sidebar && sidebar->popupMenu->sectionViewPopover->isShown())
        sidebar->popupMenu->sectionViewPopover->close();
    updateMainTableView();
    log(LogCategory::mainSectionView, LogLevel::Default, "<- outlineViewSelectionDidChange");
}

// --- drops

platform::DragOperation SidebarDataSource::validateDrop(platform::OutlineView& outlineView,
                                                        const std::shared_ptr<platform::DraggingInfo>& info,
                                                        const platform::OutlineItem& proposedItem,
                                                        long proposedChildIndex) {
    const auto dragged = readDrag(outlineView, info);
    if (!dragged) return platform::dragoperation::none;
    const auto item = sidebarItem(proposedItem);
    // An entry dragged from the table is settled in this branch, even if its pasteboard holds file
    // or link URLs too. It can only land on a tag, because it is in the store already and a drop
    // elsewhere would add nothing.
    if (dragged->entryPath && !dragged->entryPath->empty()) {
        // A tag folder has no tag to give, and a tag's row takes none.
        return !dragged->tagRow && isDropOntoTag(item, proposedChildIndex) ? platform::dragoperation::copy
                                                                           : platform::dragoperation::none;
    }
    if (dragged->carriesNoUsableURLs()) return platform::dragoperation::none;
    if (isDropOntoTag(item, proposedChildIndex)) return platform::dragoperation::copy;
    // What remains is a drop between rows, which is refused, or one on a row without a tag or on
    // the empty area, which goes to the whole sidebar. A file held over a category, for example,
    // is redirected to the null item, and acceptDrop then adds it with an empty tag.
    if (proposedChildIndex != platform::outlineViewDropOnItemIndex) return platform::dragoperation::none;
    // Onto a category, a header, a folder or the empty area: the whole sidebar.
    outlineView.setDropItem(nullptr, platform::outlineViewDropOnItemIndex);
    return platform::dragoperation::copy;
}

bool SidebarDataSource::acceptDrop(platform::OutlineView& outlineView,
                                   const std::shared_ptr<platform::DraggingInfo>& info,
                                   const platform::OutlineItem& item, long) {
    platform::assertMainThread("MainViewController::acceptDrop");
    const auto dragged = readDrag(outlineView, info);
    if (!dragged) return false;
    // Null for the root as well as for a row that is no tag. The later test (tagItem || !item)
    // separates them: the root is accepted, another kind of row is not.
    const auto tagItem = std::dynamic_pointer_cast<SourceListItemTags>(item);
    const auto store = DataStorage::shared();
    if (dragged->entryPath && tagItem) {
        // Appending the empty tag of a folder would store an empty tag.
        if (tagItem->tag().empty() || dragged->tagRow) return false;
        store->appendTag(*dragged->entryPath, tagItem->tag());
        // The rebuild has to follow appendTag, so that it works from the entry's new tag.
        store->rebuildData(RebuildDataReason::outlineviewDatasource);
        return true;
    }
    if (dragged->carriesNoUsableURLs()) return false;
    // Files are tried before links, so a drag that offers both types is added as files.
    const bool fileURLString = dragged->pasteboard->stringForType(platform::pasteboardtype::fileURL).has_value();
    if (fileURLString && dragged->fileURLs && (tagItem || !item)) {
        store->filesystemHandler()->addDroppedFilesystemObjects(*dragged->fileURLs, tagItem ? tagItem->tag() : "");
        return true;
    }
    const bool urlString = dragged->pasteboard->stringForType(platform::pasteboardtype::URL).has_value();
    if (urlString && dragged->urls && (tagItem || !item)) {
        // Guards front() below. Of several links only the first is added.
        if (dragged->urls->empty()) return false;
        // With no tag under the drop, links pass nullopt, whereas files pass an empty string.
        const auto tag = tagItem ? std::optional<std::string>(tagItem->tag()) : std::nullopt;
        return store->URLHandler()->addURLToDatabase(dragged->urls->front().absoluteString(), "", "", tag) ==
               AddModifyURLResult::success;
    }
    return false;
}

void SidebarDataSource::outlineViewSpringLoadingActivated(const SourceListItem::Ptr& item) {
    // Resting a drag on a row selects that row; the drag itself is not read and nothing is
    // dropped.
    if (const auto sidebar = sectionView.lock()) sidebar->selectByItem(item);
}

}  // namespace frelt
