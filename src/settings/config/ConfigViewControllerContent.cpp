#include "settings/config/ConfigViewControllerContent.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/AppDelegate.h"
#include "drawing/controls/CustomTokenField.h"
#include "hotkeys/HotKeyManager.h"
#include "hotkeys/RecordView.h"
#include "mainwindow/DraggingHelpers.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "settings/ConfigCells.h"
#include "sources/discovery/DatastorageHandlerFilesystemObjects.h"
#include "sources/icons/IconCacheObject.h"
#include "sources/urls/DatastorageHandlerURLObjects.h"
#include "store/Configuration.h"
#include "store/DataStorage.h"
#include "store/DataStorageFilterConfigData.h"
#include "store/LocalizedStrings.h"
#include "store/Logging.h"
#include "store/StoreConstants.h"

namespace frelt {

namespace {

// The filter's sort column for a column header's sort key.
std::optional<ConfigEnumSortingBy> sortingByForKey(const std::string& key) {
    if (key == "application") return ConfigEnumSortingBy::name;
    if (key == "tags") return ConfigEnumSortingBy::tags;
    if (key == "hotkey") return ConfigEnumSortingBy::hotkey;
    if (key == "comment") return ConfigEnumSortingBy::comment;
    return std::nullopt;
}

// Binds a cell of the table, whichever of the four it is, to `entry`.
void bindCell(const std::shared_ptr<platform::View>& cell, const TableViewItem::Ptr& entry) {
    if (const auto c = std::dynamic_pointer_cast<TableViewCellConfigEntry>(cell)) c->setTableViewItem(entry);
    else if (const auto c = std::dynamic_pointer_cast<TableViewCellConfigTags>(cell)) c->setTableViewItem(entry);
    else if (const auto c = std::dynamic_pointer_cast<TableViewCellConfigHotkey>(cell)) c->setTableViewItem(entry);
    else if (const auto c = std::dynamic_pointer_cast<TableViewCellConfigComment>(cell)) c->setTableViewItem(entry);
}

// The field of the row the user is typing in: the control, its cell's
// column, the editor's text and selection, and the tags the field made of
// what was typed before (they reach the entry only when the edit ends).
struct FieldBeingTyped {
    std::shared_ptr<platform::Control> field;
    long row = -1;
    long column = -1;
    std::string text;
    platform::TextRange selection;
    std::optional<platform::Value> tokens;
    // What the edit is measured against when it ends, and what it followed.
    std::optional<std::vector<std::string>> tokensBeforeEditing;
    std::vector<std::string> currentTokens;
};

std::optional<FieldBeingTyped> fieldBeingTyped(platform::TableView& table) {
    const auto window = table.window();
    const auto editor = window ? std::dynamic_pointer_cast<platform::TextView>(window->firstResponder()) : nullptr;
    if (!editor || !editor->isFieldEditor()) return std::nullopt;
    const auto field = std::dynamic_pointer_cast<platform::Control>(window->fieldEditorClient());
    if (!field || field->currentEditor() != editor || !field->isDescendantOf(table)) return std::nullopt;
    const long row = table.rowForView(*field);
    const long column = table.columnForView(*field);
    if (row < 0 || column < 0) return std::nullopt;
    FieldBeingTyped typing{field, row, column, editor->string(), editor->selectedRange(), std::nullopt, std::nullopt, {}};
    if (const auto tags = std::dynamic_pointer_cast<CustomTokenField>(field)) {
        typing.tokens = tags->cell()->objectValue();
        typing.tokensBeforeEditing = tags->tokensBeforeEditing;
        typing.currentTokens = tags->currentTokens;
    }
    return typing;
}

// The control of `view` (a cell) that edits text, as the user's field was.
std::shared_ptr<platform::Control> textFieldIn(const std::shared_ptr<platform::View>& view) {
    if (!view) return nullptr;
    if (const auto control = std::dynamic_pointer_cast<platform::Control>(view);
        control && control->editsText() && control->isEditable())
        return control;
    for (const auto& subview : view->subviews())
        if (auto found = textFieldIn(subview)) return found;
    return nullptr;
}

bool hasPasteboardItems(const platform::DraggingInfo& info) {
    const auto pasteboard = info.draggingPasteboard();
    return pasteboard && !pasteboard->items().empty();
}

}  // namespace

// --- table

ConfigTableView::ConfigTableView(platform::Rect frame) : TableView(frame) {
    registerForDraggedTypes({platform::pasteboardtype::fileURL, platform::pasteboardtype::URL});
}

ConfigTableView::~ConfigTableView() { unregisterDraggedTypes(); }

bool ConfigTableView::validateProposedFirstResponder(const std::shared_ptr<platform::Responder>& responder,
                                                     const platform::Event* event) {
    // The recorder takes its clicks in any row. The comment and the tags (a
    // token field) look like the fields they are, so a plain click edits
    // them in any row and selects that row as well: were it to select the
    // row only, what the user typed next would go nowhere. A click with
    // Ctrl or Shift still chooses rows, and the labels never take a click
    // from their row.
    if (std::dynamic_pointer_cast<RecordView>(responder)) return true;
    namespace mf = platform::modifierflags;
    const auto control = std::dynamic_pointer_cast<platform::Control>(responder);
    if (control && event && event->type == platform::EventType::leftMouseDown &&
        !(event->modifierFlags & (mf::command | mf::shift | mf::control)) && isEditableField(*control)) {
        if (const long row = rowForView(*control); row >= 0) {
            if (!isRowSelected(row)) userSelectRow(row, event->modifierFlags);
            return true;
        }
    }
    return TableView::validateProposedFirstResponder(responder, event);
}

// --- controller

ConfigViewControllerContent::ConfigViewControllerContent() {
    registerAction("tableViewDoubleClick:", [this](const std::shared_ptr<platform::Object>&) { tableViewDoubleClick(); });
}

TableViewItem::Ptr ConfigViewControllerContent::entryAt(long row) const {
    const auto list = DataStorage::shared()->currentDataConfig();
    if (!list || row < 0) return nullptr;
    return (*list)[row].value_or(nullptr);
}

TableViewItem::Ptr ConfigViewControllerContent::entryOfShownRow(long row) const {
    if (!shownList_ || row < 0) return nullptr;
    const auto shown = shownList_->snapshot();
    return std::size_t(row) < shown->size() ? (*shown)[std::size_t(row)] : nullptr;
}

void ConfigViewControllerContent::postSelection(const platform::IndexSet& rows) {
    platform::NotificationCenter::defaultCenter().post(Notifications::configTableViewSelectionDidChange,
                                                       std::any(rows));
}

void ConfigViewControllerContent::reloadDataTable() {
    const auto table = dataTableView.lock();
    if (!table) return;
    // A row's comment or tags being typed in when the list changes under it
    // (applications installed or removed meanwhile): the reload replaces the
    // row's cells, and the keyboard would leave with the field, the keys
    // typed next going nowhere. The edit is put aside, uncommitted, and goes
    // on in the entry's field where its row is now, with the text and the
    // caret as they were. An entry the list no longer holds keeps what was
    // typed, as the reload's end of the edit gives it.
    auto typing = fieldBeingTyped(*table);
    TableViewItem::Ptr typedFor;
    if (typing) {
        typedFor = entryOfShownRow(typing->row);
        if (typedFor && !rowsHolding({typedFor}).empty()) {
            // The tags offered for what is typed go with the field they were
            // offered for; the field that takes over offers its own.
            if (const auto editor = typing->field->currentEditor())
                if (const auto native = editor->nativeEditor()) native->offerCompletions({}, -1, {});
            typing->field->abortEditing();
        } else {
            typing.reset();
        }
    }
    reloadRows();
    if (!typing) return;
    const auto rows = rowsHolding({typedFor});
    const auto row = rows.firstIndex();
    const auto window = table->window();
    if (!row || !window) return;
    table->scrollRowToVisible(*row);
    const auto field = textFieldIn(table->viewAtColumn(typing->column, *row, true));
    if (!field) return;
    if (typing->tokens) field->setObjectValue(*typing->tokens);
    if (!window->makeFirstResponder(field)) return;
    if (const auto tags = std::dynamic_pointer_cast<CustomTokenField>(field); tags && typing->tokens) {
        tags->tokensBeforeEditing = typing->tokensBeforeEditing;
        tags->currentTokens = typing->currentTokens;
    }
    if (const auto editor = field->currentEditor()) {
        editor->replaceCharacters({0, editor->string().size()}, typing->text);
        if (typing->selection.location + typing->selection.length <= editor->string().size())
            editor->setSelectedRange(typing->selection);
    }
}

void ConfigViewControllerContent::reloadRows() {
    const auto table = dataTableView.lock();
    if (!table) return;
    // Every selected entry, not only the row clicked last: the table reloads
    // whenever the Tags dialog closes or the list changes, and several
    // entries chosen for the inspector were otherwise left with one. An
    // empty list (the window closing) holds none of them: looking for a
    // hundred thousand entries chosen with Ctrl+A in it held the close.
    const auto list = DataStorage::shared()->currentDataConfig();
    const auto selected =
        list && !list->isEmpty() ? selectedEntries(*table) : std::vector<TableViewItem::Ptr>{};
    const auto rowsBefore = table->selectedRowIndexes();
    const auto ends = selected.empty() ? RangeEnds{} : rangeEnds(*table);
    // Clearing the sort descriptors and setting them again sorts the fresh
    // list the way the headers show.
    const auto descriptors = table->sortDescriptors();
    table->setSortDescriptors({});
    table->reloadData();
    const bool restoring = std::exchange(restoringSortOfReload_, true);
    table->setSortDescriptors(descriptors);
    restoringSortOfReload_ = restoring;
    if (!selected.empty()) {
        if (const auto rows = rowsHolding(selected); !rows.empty()) {
            // The table tells of the change itself when there is one.
            table->selectRowIndexes(rows, false);
            restoreRangeEnds(*table, ends);
            // Entries the fresh list sorted elsewhere are shown where they
            // went; left where the view was, the selection was out of sight.
            // A selection that stayed leaves the view where the user put it.
            if (const auto first = rows.firstIndex(); first && !(rows == rowsBefore)) table->scrollRowToVisible(*first);
            return;
        }
    }
    postSelection(table->selectedRowIndexes());
}

std::vector<TableViewItem::Ptr> ConfigViewControllerContent::selectedEntries(platform::TableView& tableView) const {
    std::vector<TableViewItem::Ptr> selected;
    if (!shownList_) return selected;
    const auto shown = shownList_->snapshot();
    for (const long row : tableView.selectedRowIndexes())
        if (row >= 0 && std::size_t(row) < shown->size() && (*shown)[std::size_t(row)])
            selected.push_back((*shown)[std::size_t(row)]);
    return selected;
}

ConfigViewControllerContent::RangeEnds ConfigViewControllerContent::rangeEnds(
    const platform::TableView& tableView) const {
    return {entryOfShownRow(tableView.selectionAnchorRow()), entryOfShownRow(tableView.selectionLeadRow())};
}

void ConfigViewControllerContent::restoreRangeEnds(platform::TableView& tableView, const RangeEnds& ends) const {
    // Selecting the rows again made the last of them both ends: Shift+Up
    // then did nothing to a range grown upwards, and a Shift+click ranged
    // from the wrong end. An end whose entry is no longer chosen stays as
    // the selection left it.
    const auto rowOf = [&](const TableViewItem::Ptr& entry) -> std::optional<long> {
        if (!entry) return std::nullopt;
        const auto row = rowsHolding({entry}).firstIndex();
        return row && tableView.isRowSelected(*row) ? row : std::nullopt;
    };
    const auto anchor = rowOf(ends.anchor);
    const auto lead = ends.lead == ends.anchor ? anchor : rowOf(ends.lead);
    if (!anchor && !lead) return;
    tableView.setSelectionAnchorAndLeadRows(anchor.value_or(tableView.selectionAnchorRow()),
                                            lead.value_or(tableView.selectionLeadRow()));
}

platform::IndexSet ConfigViewControllerContent::rowsHolding(const std::vector<TableViewItem::Ptr>& entries) const {
    platform::IndexSet rows;
    const auto list = DataStorage::shared()->currentDataConfig();
    if (!list) return rows;
    // The same objects, as a rebuild keeps them, are found in one walk; an
    // entry replaced by an equal one (a reload of the stored list) is looked
    // for among the rest.
    std::unordered_set<const TableViewItem*> same;
    for (const auto& entry : entries) same.insert(entry.get());
    const auto listed = list->snapshot();
    std::unordered_set<const TableViewItem*> found;
    for (const auto& entry : *listed)
        if (entry && same.count(entry.get())) found.insert(entry.get());
    std::vector<TableViewItem::Ptr> replaced;
    for (const auto& entry : entries)
        if (!found.count(entry.get())) replaced.push_back(entry);
    for (std::size_t row = 0; row < listed->size(); ++row) {
        const auto& entry = (*listed)[row];
        if (!entry) continue;
        const bool held = found.count(entry.get()) ||
                          std::any_of(replaced.begin(), replaced.end(),
                                      [&](const TableViewItem::Ptr& e) { return e->isEqual(entry.get()); });
        if (held) rows.add(static_cast<long>(row));
    }
    return rows;
}

long ConfigViewControllerContent::numberOfRowsInTableView(platform::TableView&) {
    const auto list = DataStorage::shared()->currentDataConfig();
    shownList_ = list;
    return list ? static_cast<long>(list->count()) : 0;
}

double ConfigViewControllerContent::heightOfRow(platform::TableView&, long) { return rowHeight; }

std::optional<double> ConfigViewControllerContent::heightOfEveryRow(platform::TableView&) { return rowHeight; }

std::shared_ptr<platform::View> ConfigViewControllerContent::viewForTableColumn(
    platform::TableView& tableView, const std::shared_ptr<platform::TableColumn>& column, long row) {
    const auto entry = entryAt(row);
    if (!entry || !column) return nullptr;
    const auto owner = shared_from_this();
    const auto& id = column->identifier();
    auto make = [&]<class Cell>(const char* identifier) -> std::shared_ptr<platform::View> {
        auto cell = std::dynamic_pointer_cast<Cell>(tableView.makeViewWithIdentifier(identifier, owner));
        if (!cell) return nullptr;
        bindCell(cell, entry);
        return cell;
    };
    if (id == "column_Entry") return make.operator()<TableViewCellConfigEntry>(TableViewCellConfigEntry::identifier);
    if (id == "column_Tags") return make.operator()<TableViewCellConfigTags>(TableViewCellConfigTags::identifier);
    if (id == "column_Hotkey") return make.operator()<TableViewCellConfigHotkey>(TableViewCellConfigHotkey::identifier);
    if (id == "column_Comment")
        return make.operator()<TableViewCellConfigComment>(TableViewCellConfigComment::identifier);
    return nullptr;
}

std::optional<std::string> ConfigViewControllerContent::typeSelectString(platform::TableView&,
                                                                        const std::shared_ptr<platform::TableColumn>&,
                                                                        long row) {
    const auto entry = entryAt(row);
    return entry ? entry->name() : std::string();
}

void ConfigViewControllerContent::tableViewSelectionDidChange(const platform::Notification&) {
    if (const auto table = dataTableView.lock()) postSelection(table->selectedRowIndexes());
}

void ConfigViewControllerContent::sortDescriptorsDidChange(platform::TableView& tableView,
                                                           const std::vector<platform::SortDescriptor>&) {
    const auto& descriptors = tableView.sortDescriptors();
    if (descriptors.empty()) return;
    const auto filter = DataStorage::shared()->filterConfigData();
    const auto& first = descriptors.front();
    filter->setConfigTableViewSortingOrder(first.ascending() ? ConfigEnumSortingOrder::ascending
                                                             : ConfigEnumSortingOrder::descending);
    if (const auto by = sortingByForKey(first.key())) filter->setConfigTableViewSortingBy(*by);
    // The selected entries stay selected in their new rows: left on the same
    // row numbers, the selection (and the inspector that edits it) moved to
    // other entries.
    // One walk of each list, so that sorting all of ten thousand selected
    // entries takes no longer than sorting them.
    const auto selected = restoringSortOfReload_ ? std::vector<TableViewItem::Ptr>{} : selectedEntries(tableView);
    const auto ends = selected.empty() ? RangeEnds{} : rangeEnds(tableView);
    filter->applyFilter();
    tableView.reloadData();
    if (selected.empty()) return;
    const auto rows = rowsHolding(selected);
    if (rows.empty()) return;
    tableView.selectRowIndexes(rows, false);
    restoreRangeEnds(tableView, ends);
    // Where the sort took them, in sight.
    if (const auto first = rows.firstIndex()) tableView.scrollRowToVisible(*first);
}

platform::DragOperation ConfigViewControllerContent::validateDrop(platform::TableView& tableView,
                                                                  const std::shared_ptr<platform::DraggingInfo>& info,
                                                                  long, platform::TableViewDropOperation) {
    if (!dynamic_cast<ConfigTableView*>(&tableView) || !info || !hasPasteboardItems(*info))
        return platform::dragoperation::none;
    const auto files = draggedFileURLs(*info);
    const auto links = draggedURLs(*info);
    if ((files && files->size() < maximumDroppedFiles) || (links && !links->empty())) {
        // New entries belong to the whole list, not to a row.
        tableView.setDropRow(-1, platform::TableViewDropOperation::on);
        return platform::dragoperation::copy;
    }
    return platform::dragoperation::none;
}

bool ConfigViewControllerContent::acceptDrop(platform::TableView&, const std::shared_ptr<platform::DraggingInfo>& info,
                                             long, platform::TableViewDropOperation) {
    if (!info || !hasPasteboardItems(*info)) return false;
    const auto store = DataStorage::shared();
    if (const auto files = draggedFileURLs(*info); files && files->size() < maximumDroppedFiles) {
        // Files that cannot be reached are skipped; the rest are added with
        // a grant kept for each, then the data is rebuilt once.
        store->filesystemHandler()->addDroppedFilesystemObjects(*files, std::string());
        return true;
    }
    const auto links = draggedURLs(*info);
    if (!links || links->empty()) return false;
    return store->URLHandler()->addURLToDatabase(links->front().absoluteString(), "", "", std::nullopt) ==
           AddModifyURLResult::success;
}

void ConfigViewControllerContent::tableViewDoubleClick() {
    const auto table = dataTableView.lock();
    if (!table) return;
    const auto entry = entryAt(table->selectedRow());
    if (!entry) return;
    // Only links the user made are edited in the dialog.
    if (entry->itemType() != ListviewItemType::url || entry->itemSource() != ListviewItemSource::other) return;
    DataStorage::shared()->URLHandler()->showModifyURLDialog(
        entry, std::static_pointer_cast<platform::ViewController>(shared_from_this()));
}

void ConfigViewControllerContent::tableViewItemChangedWith(const platform::Notification& notification) {
    const auto window = isViewLoaded() ? view()->window() : nullptr;
    if (!window || !window->isVisible()) return;
    const auto* object = notification.objectAs<std::shared_ptr<TableViewItemChangedNotifyObject>>();
    if (!object || !*object) return;
    const auto& change = **object;
    if (AppDelegate::shared()->config->debugLogging()) {
        log(LogCategory::mainViewController, LogLevel::Default, "Observer tableViewItemChanged was called");
        log(LogCategory::mainViewController, LogLevel::Default, "  - Object: %{public}@", change.path);
        log(LogCategory::mainViewController, LogLevel::Default, "  - NotifyReason: %{public}@",
            change.reason ? std::string(rawValue(*change.reason)) : std::string());
    }
    // A colour or a tag given to every selected entry is a change for each
    // of a hundred thousand entries: looking for each one's row among the
    // shown rows, every path read in a turn on the guarding queue of its own,
    // held the window for half a second. The changes of one turn are looked
    // for together, in one walk of the shown rows, once the turn is over.
    pendingChanges_.push_back(*object);
    if (changedRowsReloadQueued_) return;
    changedRowsReloadQueued_ = true;
    platform::dispatch::Queue::main()->async(
        [weak = std::weak_ptr<ConfigViewControllerContent>(
             std::static_pointer_cast<ConfigViewControllerContent>(shared_from_this()))] {
            if (const auto self = weak.lock()) self->reloadChangedRows();
        });
}

void ConfigViewControllerContent::reloadChangedRows() {
    changedRowsReloadQueued_ = false;
    const auto changes = std::exchange(pendingChanges_, {});
    const auto window = isViewLoaded() ? view()->window() : nullptr;
    const auto table = dataTableView.lock();
    const auto list = DataStorage::shared()->currentDataConfig();
    if (!window || !window->isVisible() || !table || !list) return;
    // Only the rows the table shows have cells; the others are made from
    // their entries when they come into sight.
    const auto entries = list->snapshot();
    std::unordered_map<std::string, long> shown;
    table->enumerateAvailableRowViews([&](const std::shared_ptr<platform::TableRowView>&, long row) {
        if (row >= 0 && static_cast<std::size_t>(row) < entries->size() && (*entries)[std::size_t(row)])
            shown.emplace((*entries)[std::size_t(row)]->path(), row);
    });
    platform::IndexSet rows;
    for (const auto& change : changes)
        if (const auto it = shown.find(change->path); it != shown.end()) rows.add(it->second);
    // The row the keyboard is in is bound afresh in the cells it has: cells
    // replaced take the keyboard with them, and the comment that Tab had just
    // reached from the row's tags (whose change comes here a turn later) took
    // no more typing, nor did anything else in the window.
    const auto held = std::dynamic_pointer_cast<platform::View>(window->firstResponder());
    for (const long row : platform::IndexSet(rows)) {
        const auto rowView = held ? table->rowViewAtRow(row, false) : nullptr;
        if (!rowView || !held->isDescendantOf(*rowView)) continue;
        for (long column = 0; column < table->numberOfColumns(); ++column)
            bindCell(table->viewAtColumn(column, row, false), (*entries)[std::size_t(row)]);
        rows.remove(row);
    }
    if (!rows.empty()) table->reloadDataForRowIndexes(rows, platform::IndexSet::withRange(0, table->numberOfColumns()));
}

long ConfigViewControllerContent::shownRowOf(const std::string& path) const {
    // Only the rows the table shows have cells; the others are made from
    // their entries when they come into sight. A look through the whole
    // list for every change held the window for minutes when ten thousand
    // selected entries were changed at once.
    const auto table = dataTableView.lock();
    const auto list = DataStorage::shared()->currentDataConfig();
    if (!table || !list) return -1;
    const auto entries = list->snapshot();
    long found = -1;
    table->enumerateAvailableRowViews([&](const std::shared_ptr<platform::TableRowView>&, long row) {
        if (found >= 0 || row < 0 || static_cast<std::size_t>(row) >= entries->size()) return;
        const auto& entry = (*entries)[static_cast<std::size_t>(row)];
        if (entry && entry->path() == path) found = row;
    });
    return found;
}

void ConfigViewControllerContent::iconDidChange(const std::string& path) {
    const auto window = isViewLoaded() ? view()->window() : nullptr;
    const auto table = dataTableView.lock();
    if (!window || !window->isVisible() || !table) return;
    const long row = shownRowOf(path);
    const auto cell = std::dynamic_pointer_cast<TableViewCellConfigEntry>(
        table->viewAtColumn(table->columnWithIdentifier("column_Entry"), row, false));
    if (const auto entry = cell ? cell->itemData.lock() : nullptr) cell->setTableViewItem(entry);
}

void ConfigViewControllerContent::viewDidLoad() {
    ViewController::viewDidLoad();
    if (const auto table = dataTableView.lock()) {
        const auto self = std::dynamic_pointer_cast<ConfigViewControllerContent>(shared_from_this());
        table->setDelegate(self);
        table->setDataSource(self);
        table->setTarget(self);
        if (!table->headerView()) table->setHeaderView(std::make_shared<platform::TableHeaderView>());
    }
    itemChangedObservation_ = platform::NotificationCenter::defaultCenter().observe(
        Notifications::tableViewItemChanged, nullptr,
        [this](const platform::Notification& notification) { tableViewItemChangedWith(notification); });
    // A row asks for its icon without waiting for the disk; what the worker
    // pool finds later (a thumbnail, a file gone) arrives here.
    iconObservation_ = platform::NotificationCenter::defaultCenter().observe(
        IconCacheObject::imageDidChangeNotification, nullptr, [this](const platform::Notification& notification) {
            if (const auto* path = notification.objectAs<std::string>()) iconDidChange(*path);
        });
}

void ConfigViewControllerContent::viewWillAppear() {
    ViewController::viewWillAppear();
    HotKeyManager::shared()->setHotkeysPaused(true, HotKeyManager::Pauser::configurationWindow);
    const auto store = DataStorage::shared();
    const auto listBefore = store->currentDataConfig();
    store->rebuildData(RebuildDataReason::configViewContent);
    // The rebuild makes this window's list too: filtering and sorting every
    // entry once more held the window for a tenth of a second more with a
    // hundred thousand entries. Made here only when the rebuild did not run
    // (a save or another rebuild under way, or no entries at all).
    if (store->currentDataConfig() == listBefore) store->filterConfigData()->applyFilter();
    reloadDataTable();
    if (const auto table = dataTableView.lock()) table->setDoubleAction("tableViewDoubleClick:");
    if (const auto window = view()->window()) {
        window->setTitle(L10n::configViewControllerContentWindowTitle.value());
        window->setSubtitle(L10n::configViewControllerContentWindowSubTitle.value());
    }
}

void ConfigViewControllerContent::viewWillDisappear() {
    // A comment or tags still being typed (the window closed by its title
    // bar) belong in the save that follows. Left to end with the window,
    // the edit came after that save, and one in the inspector found its
    // selection already emptied and was written nowhere.
    if (const auto window = view()->window()) window->makeFirstResponder(nullptr);
    ViewController::viewWillDisappear();
}

void ConfigViewControllerContent::viewDidDisappear() {
    const auto store = DataStorage::shared();
    store->rebuildData(RebuildDataReason::configViewContent);
    AppDelegate::shared()->config->saveConfig(false, Configuration::EntryArchiving::onWorker);
    HotKeyManager::shared()->setHotkeysPaused(false, HotKeyManager::Pauser::configurationWindow);
    if (const auto list = store->currentDataConfig()) list->removeAll();
    reloadDataTable();
    ViewController::viewDidDisappear();
}

}  // namespace frelt
