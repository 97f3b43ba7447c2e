// Drops onto the entry table and rows dragged out of it.

#include <algorithm>

#include "mainwindow/DraggingHelpers.h"
#include "mainwindow/MainTableView.h"
#include "mainwindow/MainViewController.h"
#include "mainwindow/TableViewPopup.h"
#include "sources/FileHelpers.h"
#include "sources/MainTableViewItemPathPasteboardWriter.h"
#include "sources/discovery/DatastorageHandlerFilesystemObjects.h"
#include "sources/urls/DatastorageHandlerURLObjects.h"
#include "store/DataStorage.h"
#include "store/DataStorageFilterCurrentData.h"
#include "store/StoreConstants.h"

namespace frelt {

namespace {

// A drop of more files or links than this is refused (a handful is meant).
constexpr std::size_t dropLimit = 25;

bool copyOnly(const platform::DraggingInfo& info) {
    return info.draggingSourceOperationMask() == platform::dragoperation::copy;
}

bool hasItems(const platform::DraggingInfo& info) {
    const auto pasteboard = info.draggingPasteboard();
    return pasteboard && pasteboard->pasteboardItems().has_value();
}

// Asked at every move of a drag over the list, on the window's thread: the
// answer at hand decides, as it decides whether the row shows at all, and a
// stale one is tested again on the worker pool. A file on a disk that does
// not answer held the window while the drag passed over its row.
bool takesDrop(const TableViewItem& entry) {
    TableViewItem::AnswersWithoutWaiting answers;
    const bool takes = entry.acceptsDrop();
    TableViewItem::refreshStale(answers.stale, answers.now(),
                                [] { DataStorage::shared()->filterCurrentData()->filterAgain(); });
    return takes;
}

}  // namespace

platform::DragOperation MainViewController::validateDrop(platform::TableView& tableView,
                                                         const std::shared_ptr<platform::DraggingInfo>& info, long,
                                                         platform::TableViewDropOperation dropOperation) {
    using platform::dragoperation::none;
    auto* table = dynamic_cast<MainTableView*>(&tableView);
    if (!table || dropOperation != platform::TableViewDropOperation::on || !info || !hasItems(*info)) return none;
    const auto files = draggedFileURLs(*info);
    const auto links = draggedURLs(*info);
    if (!files && !links) return none;

    if (const auto row = table->currentDraggingRow; row && !copyOnly(*info)) {
        if (const auto entry = MainTableView::currentEntry(*row); entry && takesDrop(*entry)) {
            info->setAnimatesToDestination(true);
            table->setDraggingDestinationFeedbackStyle(platform::TableViewDraggingDestinationFeedbackStyle::none);
            if (*row < table->numberOfRows()) table->selectRowIndexes(platform::IndexSet::withIndex(*row), false);
            return platform::dragoperation::move;
        }
    }
    const auto outline = sectionView.lock();
    if (outline && outline->isTagSelected() && ((files && files->size() < dropLimit) || links)) {
        table->setDropRow(-1, platform::TableViewDropOperation::on);
        table->setDraggingDestinationFeedbackStyle(platform::TableViewDraggingDestinationFeedbackStyle::regular);
        return platform::dragoperation::copy;
    }
    return none;
}

bool MainViewController::acceptDrop(platform::TableView&, const std::shared_ptr<platform::DraggingInfo>& info,
                                    long row, platform::TableViewDropOperation) {
    if (!info || !hasItems(*info)) return false;
    const auto files = draggedFileURLs(*info);
    const auto links = draggedURLs(*info);
    if (!files && !links) return false;
    const auto table = mainTableView.lock();
    if (!table) return false;

    // Onto one entry: it opens with what was dropped.
    if (!copyOnly(*info) && row != -1) {
        if (row >= 0 && row < table->numberOfRows()) table->selectRowIndexes(platform::IndexSet::withIndex(row), false);
        std::vector<std::string> arguments;
        if (files) {
            for (const auto& url : *files) arguments.push_back(url.path());
        } else {
            for (const auto& url : *links) arguments.push_back(url.absoluteString());
        }
        const long selected = table->selectedRow();
        if (selected >= 0 && !table->popupMenu->tableViewPopover->isShown())
            if (const auto entry = MainTableView::currentEntry(selected)) entry->executeWithArguments(arguments);
        return true;
    }

    // Onto the list while a tag is selected: new entries with that tag.
    const auto outline = sectionView.lock();
    const auto tag = outline ? outline->selectedTagName() : std::nullopt;
    if (!tag) return false;
    const auto store = DataStorage::shared();
    if (files && files->size() < dropLimit) {
        store->filesystemHandler()->addDroppedFilesystemObjects(*files, *tag);
        return true;
    }
    if (links && links->size() < dropLimit)
        return store->URLHandler()->addURLToDatabase(links->front().absoluteString(), "", "", *tag) ==
               AddModifyURLResult::success;
    return false;
}

std::shared_ptr<platform::PasteboardWriting> MainViewController::pasteboardWriterForRow(platform::TableView&,
                                                                                       long row) {
    if (row < 0) return nullptr;
    const auto entry = MainTableView::currentEntry(row);
    if (!entry) return nullptr;
    return std::make_shared<MainTableViewItemPathPasteboardWriter>(entry->path());
}

}  // namespace frelt
