#pragma once
// The body of the configuration window: a table with one row per entry of
// the store's configuration list, in the list's order, whose cells edit the
// entries in place. Its controller is the table's data source and delegate:
// it reads the list afresh for every question, reloads an entry's row when
// the entry announces a change, turns a click on a column header into the
// filter's sort order, opens the link dialog on a double click on a link the
// user made, and takes files and links dropped onto the table as new
// entries. While the window shows, hotkeys are paused; the data is rebuilt
// when it comes and when it goes, and the configuration saved when it goes.
//
// The table posts "configTableViewSelectionDidChange" with its selected row
// indexes (a platform::IndexSet) whenever the selection changes, and after
// a reload that found no entry to select again.

#include <memory>
#include <vector>

#include "platform/appkit/TableView.h"
#include "platform/appkit/ViewController.h"
#include "platform/foundation/Subscription.h"
#include "store/DataStorage.h"
#include "store/TableViewItem.h"

namespace frelt {

// The configuration window's table: takes drags of file URLs and URLs, and
// lets clicks reach its cells' text fields, token fields and recorders.
class ConfigTableView : public platform::TableView {
public:
    explicit ConfigTableView(platform::Rect frame = {});
    ~ConfigTableView() override;

    bool validateProposedFirstResponder(const std::shared_ptr<platform::Responder>& responder,
                                        const platform::Event* event) override;
};

class ConfigViewControllerContent : public platform::ViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate {
public:
    static constexpr const char* sceneIdentifier = "ConfigViewControllerContent";
    static constexpr double rowHeight = 40.0;
    // A drag of this many files or more is not taken as files.
    static constexpr std::size_t maximumDroppedFiles = 25;

    ConfigViewControllerContent();

    std::weak_ptr<ConfigTableView> dataTableView;

    // Reloads every row; the entries that were selected stay selected where
    // they are now.
    void reloadDataTable();

    // --- data source and delegate
    long numberOfRowsInTableView(platform::TableView& tableView) override;
    double heightOfRow(platform::TableView& tableView, long row) override;
    std::optional<double> heightOfEveryRow(platform::TableView& tableView) override;
    std::shared_ptr<platform::View> viewForTableColumn(platform::TableView& tableView,
                                                       const std::shared_ptr<platform::TableColumn>& column,
                                                       long row) override;
    // The entry's name, read without making the row's cells.
    std::optional<std::string> typeSelectString(platform::TableView& tableView,
                                                const std::shared_ptr<platform::TableColumn>& column,
                                                long row) override;
    void tableViewSelectionDidChange(const platform::Notification& notification) override;
    void sortDescriptorsDidChange(platform::TableView& tableView,
                                  const std::vector<platform::SortDescriptor>& oldDescriptors) override;
    platform::DragOperation validateDrop(platform::TableView& tableView,
                                         const std::shared_ptr<platform::DraggingInfo>& info, long row,
                                         platform::TableViewDropOperation dropOperation) override;
    bool acceptDrop(platform::TableView& tableView, const std::shared_ptr<platform::DraggingInfo>& info, long row,
                    platform::TableViewDropOperation dropOperation) override;
    // The table's double action ("tableViewDoubleClick:").
    void tableViewDoubleClick();
    // "tableViewItemChanged": while the window shows, the shown rows of the
    // changed entries are reloaded once the main queue comes to it, all the
    // changes of one turn together.
    void tableViewItemChangedWith(const platform::Notification& notification);
    // An entry's icon, or the answer whether its file can be reached, came
    // in from the worker pool: its shown row shows them.
    void iconDidChange(const std::string& path);

    // --- lifecycle
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void viewDidDisappear() override;

private:
    void postSelection(const platform::IndexSet& rows);
    TableViewItem::Ptr entryAt(long row) const;
    // The entry of a row as the table shows it now, from the list the rows
    // were counted from.
    TableViewItem::Ptr entryOfShownRow(long row) const;
    // Reloads every row and selects the entries selected before again.
    void reloadRows();
    // The entries of the selected rows, read from the list the table shows.
    std::vector<TableViewItem::Ptr> selectedEntries(platform::TableView& tableView) const;
    // The entries where the range chosen with Shift began and where it
    // last reached, read from the list the table shows, and those rows
    // given back to the table from the list it shows now.
    struct RangeEnds {
        TableViewItem::Ptr anchor, lead;
    };
    RangeEnds rangeEnds(const platform::TableView& tableView) const;
    void restoreRangeEnds(platform::TableView& tableView, const RangeEnds& ends) const;
    // The rows of the configuration list that hold these entries (or, for
    // one the list no longer holds, an equal entry).
    platform::IndexSet rowsHolding(const std::vector<TableViewItem::Ptr>& entries) const;
    // The first row the table shows whose entry has `path`; -1 when none.
    long shownRowOf(const std::string& path) const;

    // Reloads the shown rows whose entries have a path of pendingChanges_.
    void reloadChangedRows();

    platform::Subscription itemChangedObservation_;
    // The changes heard since the rows were last reloaded for them, and
    // whether that reload is already on the main queue.
    std::vector<std::shared_ptr<TableViewItemChangedNotifyObject>> pendingChanges_;
    bool changedRowsReloadQueued_ = false;
    platform::Subscription iconObservation_;
    // The list the rows were last counted from. The filter replaces the
    // store's list before anyone hears of it, so the selected row's entry is
    // read from the list the table was showing.
    std::shared_ptr<DataStorage::EntryArray> shownList_;
    // Set while reloadDataTable gives the table its sort back: the entries
    // selected before the reload are chosen again there, not by the rows
    // they held in the list that was replaced.
    bool restoringSortOfReload_ = false;
};

}  // namespace frelt
