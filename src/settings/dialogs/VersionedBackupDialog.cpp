#include "settings/dialogs/VersionedBackupDialog.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "app/FreltManager.h"
#include "app/FreltWindowEnum.h"
#include "app/InterfaceResources.h"
#include "exchange/ExportImportManager.h"
#include "exchange/ExportVersionedBackup.h"
#include "store/ShowAlert.h"
#include "exchange/ImportData.h"
#include "platform/appkit/Storyboard.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/appkit/TableRowView.h"
#include "platform/appkit/TextField.h"
#include "platform/foundation/URL.h"
#include "settings/dialogs/DialogWindows.h"

namespace frelt {

using platform::Rect;

ConfigViewControllerVersionedBackup::ConfigViewControllerVersionedBackup() {
    registerAction("btnCreateBackupVersionClicked:",
                   [this](const std::shared_ptr<platform::Object>&) { btnCreateBackupVersionClicked(); });
    registerAction("btnRestoreFromBackupClicked:",
                   [this](const std::shared_ptr<platform::Object>&) { btnRestoreFromBackupClicked(); });
}

void ConfigViewControllerVersionedBackup::viewDidLoad() {
    if (const auto table = tableViewVersionedBackups.lock()) {
        const auto self = std::dynamic_pointer_cast<ConfigViewControllerVersionedBackup>(shared_from_this());
        table->setDelegate(self);
        table->setDataSource(self);
    }
    if (markDownTextView) {
        markDownTextView->loadMarkdown(helpResource);
        markDownTextView->showMarkdown(MarkdownStyles::info);
    }
}

void ConfigViewControllerVersionedBackup::viewWillAppear() { reloadBackups(); }

void ConfigViewControllerVersionedBackup::reloadBackups() {
    using platform::dispatch::Queue;
    const std::weak_ptr<ConfigViewControllerVersionedBackup> weak =
        std::dynamic_pointer_cast<ConfigViewControllerVersionedBackup>(shared_from_this());
    const unsigned listing = ++listing_;
    Queue::global()->async([weak, listing, backup = ExportImportManager::shared()->exportVersionedBackup] {
        std::optional<std::vector<Backup>> listed;
        if (const auto files = backup->listBackupFiles()) {
            listed.emplace();
            for (const auto& path : *files) listed->push_back(Backup{path, ExportVersionedBackup::creationDate(path)});
        }
        Queue::main()->async([weak, listing, listed = std::move(listed)] {
            const auto self = weak.lock();
            if (!self || self->listing_ != listing) return;
            const auto table = self->tableViewVersionedBackups.lock();
            // The selection follows the backup chosen, not its row: a new
            // backup comes first and pushes the others down, and Restore
            // then brought back the one above the backup chosen.
            std::optional<std::string> chosen;
            const long row = table ? table->selectedRow() : -1;
            if (row >= 0 && self->backups_ && row < static_cast<long>(self->backups_->size()))
                chosen = (*self->backups_)[static_cast<std::size_t>(row)].path;
            self->backups_ = listed;
            if (self->backups_)
                for (auto& backup : *self->backups_) backup.createdText = formattedCreationDate(backup.created);
            self->fitColumnsToBackups();
            if (table) {
                table->reloadData();
                if (chosen) {
                    long now = -1;
                    for (std::size_t i = 0; listed && i < listed->size(); ++i)
                        if ((*listed)[i].path == *chosen) now = static_cast<long>(i);
                    // One pruned meanwhile is chosen no more.
                    if (now < 0) {
                        table->deselectAll();
                    } else if (now != row) {
                        table->selectRowIndexes({now}, false);
                        table->scrollRowToVisible(now);
                    }
                }
            }
            self->updateRestoreButton();
        });
    });
}

void ConfigViewControllerVersionedBackup::btnCreateBackupVersionClicked() {
    // One at a time: a click while the backup is written makes no second one.
    if (backupBeingWritten_) return;
    const std::weak_ptr<ConfigViewControllerVersionedBackup> weak =
        std::dynamic_pointer_cast<ConfigViewControllerVersionedBackup>(shared_from_this());
    backupBeingWritten_ = true;
    updateRestoreButton();
    // A large store takes seconds to archive and write: the window goes on
    // answering meanwhile, and the list shows the backup once it is there.
    const bool ran = ExportImportManager::shared()->exportVersionedBackup->runBackupSequenceOnWorker(
        [weak](const std::string& whyNot) {
            if (!whyNot.empty()) showAlert("No backup was made", whyNot);
            const auto self = weak.lock();
            if (!self) return;
            self->backupBeingWritten_ = false;
            self->reloadBackups();
        });
    if (ran) return;
    backupBeingWritten_ = false;
    showAlert("No backup was made",
              "The stored data could not be read at this start: a backup of what is left would push out a "
              "backup that holds it.");
    reloadBackups();
}

void ConfigViewControllerVersionedBackup::btnRestoreFromBackupClicked() {
    const auto table = tableViewVersionedBackups.lock();
    if (!table) return;
    const long row = table->selectedRow();
    if (row < 0 || backupBeingWritten_) return;
    if (!backups_ || row >= static_cast<long>(backups_->size())) return;
    const std::string path = (*backups_)[static_cast<std::size_t>(row)].path;
    if (!ImportData::confirmImportWarning()) return;
    FreltManager::shared()->closeAllWindows();
    ExportImportManager::shared()->importData->importFromURL(platform::URL::fileURL(path));
}

void ConfigViewControllerVersionedBackup::updateRestoreButton() {
    const auto button = btnRestoreFromBackup.lock();
    if (!button) return;
    const auto table = tableViewVersionedBackups.lock();
    // Not while Create Backup writes: the import would be refused, after the
    // overwrite question was answered and every window, this one too, closed.
    button->setEnabled(!backupBeingWritten_ && backups_.has_value() && table && table->numberOfSelectedRows() > 0);
}

void ConfigViewControllerVersionedBackup::tableViewSelectionDidChange(const platform::Notification&) {
    updateRestoreButton();
}

long ConfigViewControllerVersionedBackup::numberOfRowsInTableView(platform::TableView&) {
    return backups_ ? static_cast<long>(backups_->size()) : 0;
}

std::shared_ptr<platform::View> ConfigViewControllerVersionedBackup::viewForTableColumn(
    platform::TableView& tableView, const std::shared_ptr<platform::TableColumn>& column, long row) {
    if (!backups_ || row < 0 || row >= static_cast<long>(backups_->size())) return nullptr;
    const Backup& backup = (*backups_)[static_cast<std::size_t>(row)];
    const std::filesystem::path path = backup.path;
    const long position = column ? tableView.columnWithIdentifier(column->identifier()) : -1;
    std::string identifier, text;
    if (position == 0) {
        identifier = cellCreated;
        text = backup.createdText;
    } else if (position == 1) {
        identifier = cellFilename;
        text = path.filename().string();
    }
    const auto cell = std::dynamic_pointer_cast<platform::TableCellView>(
        tableView.makeViewWithIdentifier(identifier, shared_from_this()));
    const auto field = cell ? cell->textField() : nullptr;
    if (!field) return nullptr;
    field->setStringValue(text);
    return cell;
}

std::string ConfigViewControllerVersionedBackup::formattedCreationDate(const std::optional<platform::Date>& date) {
    if (!date) return "\u2013";
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kLong, icu::DateFormat::kLong, icu::Locale::getDefault()));
    if (!format) return "\u2013";
    // The zone the desktop is set to now: ICU keeps the one it found first for
    // the whole run, so after the zone was changed (a journey, a wrong zone
    // set right) every backup was shown at the old zone's hour.
    if (std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
        zone && *zone != icu::TimeZone::getUnknown())
        format->adoptTimeZone(zone.release());
    icu::UnicodeString formatted;
    format->format(date->unixTime() * 1000.0, formatted);
    std::string text;
    formatted.toUTF8String(text);
    return text;
}

// --- the scene

namespace {

// Wide enough for a backup's whole file name (a UUID and the extension, some
// fifty characters) beside its long date: at 620 points the name was cut
// after two thirds of it. The long date of some languages and zones takes
// some 350 points ("18 Δεκεμβρίου 2026 στις 3:18:53 μ.μ. GMT+10:30"),
// which at 760 pushed the name past the list's edge.
constexpr double backupDialogWidth = 800, backupDialogHeight = 520;
// Its text and its list scroll: the window may be smaller, so that it fits a
// low or scaled screen (1024 by 600 at 1.5), where Restore Backup stood off
// the screen's right edge and both buttons below its bottom.
constexpr double backupDialogMinimumWidth = 500, backupDialogMinimumHeight = 360;
constexpr double createdColumnWidth = 280;
constexpr const char* createdColumn = "columnCreated";
constexpr const char* filenameColumn = "columnFilename";
// The text's margin on either side within its cell.
constexpr double cellTextInset = 4;

std::shared_ptr<platform::View> makeTextCell() {
    auto cell = std::make_shared<platform::TableCellView>(Rect(0, 0, 280, 24));
    auto field = platform::TextField::label({});
    field->setFrame(Rect(cellTextInset, 3, 280 - 2 * cellTextInset, 18));
    field->setAutoresizingMask(platform::autoresizing::widthSizable);
    cell->addSubview(field);
    cell->setTextField(field);
    return cell;
}

void layOutVersionedBackupDialog(ConfigViewControllerVersionedBackup& controller) {
    using namespace platform::autoresizing;
    auto root = std::make_shared<platform::View>(Rect(0, 0, backupDialogWidth, backupDialogHeight));
    root->setAutoresizesSubviews(true);

    controller.markDownTextView = addMarkdownView(*root, Rect(16, 16, backupDialogWidth - 32, 170), false);
    // The list below takes what the window grows or shrinks by: the text
    // keeps its height, so the two never run into each other.
    if (const auto clip = controller.markDownTextView->superview())
        if (const auto scroll = clip->superview()) scroll->setAutoresizingMask(widthSizable);

    auto table = std::make_shared<platform::TableView>();
    auto created = std::make_shared<platform::TableColumn>(createdColumn);
    created->setTitle("Created");
    created->setWidth(createdColumnWidth);
    table->addTableColumn(created);
    auto name = std::make_shared<platform::TableColumn>(filenameColumn);
    name->setTitle("File");
    name->setWidth(backupDialogWidth - 32 - createdColumnWidth);
    table->addTableColumn(name);
    table->setRowHeight(24);
    table->registerViewFactory(ConfigViewControllerVersionedBackup::cellCreated, makeTextCell);
    table->registerViewFactory(ConfigViewControllerVersionedBackup::cellFilename, makeTextCell);
    addTableWithTitles(*root, table, Rect(16, 200, backupDialogWidth - 32, backupDialogHeight - 260));

    const auto target = controller.shared_from_this();
    auto create = addButton(*root, "Create Backup", Rect(16, backupDialogHeight - 46, 150, 30), target,
                            "btnCreateBackupVersionClicked:");
    create->setAutoresizingMask(maxXMargin | minYMargin);
    auto restore = addButton(*root, "Restore Backup", Rect(backupDialogWidth - 166, backupDialogHeight - 46, 150, 30), target,
                             "btnRestoreFromBackupClicked:");
    restore->setAutoresizingMask(minXMargin | minYMargin);
    // Return restores the backup chosen in the list, as the default button
    // of a dialog does: a backup chosen with the arrows could otherwise be
    // restored only by a Tab past Create Backup. The overwrite question
    // still comes first, with Cancel as its default; a focused Create
    // Backup takes Return itself.
    restore->setKeyEquivalent("\r");
    // Nothing is selected when the dialog opens.
    restore->setEnabled(false);

    controller.tableViewVersionedBackups = table;
    controller.btnCreateBackupVersion = create;
    controller.btnRestoreFromBackup = restore;
    controller.setView(root);
}

}  // namespace

void ConfigViewControllerVersionedBackup::fitColumnsToBackups() {
    const auto table = tableViewVersionedBackups.lock();
    if (!table) return;
    // A long date (a long month, a zone read as "GMT+5:30", a language
    // that says more) lost its end, the hour's zone first, at a fixed
    // width: 280 points take "December 18, 2026 at 4:36:46 AM UTC" but not
    // "September 22, 2026 at 11:43:20 AM GMT+9:30".
    const auto probe = platform::TextField::label({});
    const auto widthOf = [&](const std::string& text) {
        probe->setStringValue(text);
        return std::ceil(probe->intrinsicContentSize().width) + 2 * cellTextInset;
    };
    double dates = createdColumnWidth, names = 0;
    if (backups_)
        for (const auto& backup : *backups_) {
            dates = std::max(dates, widthOf(backup.createdText));
            names = std::max(names, widthOf(std::filesystem::path(backup.path).filename().string()));
        }
    const auto created = table->tableColumnWithIdentifier(createdColumn);
    const auto file = table->tableColumnWithIdentifier(filenameColumn);
    if (!created || !file) return;
    const double visible = table->visibleRect().width() > 0 ? table->visibleRect().width() : table->frame().width();
    // The file column takes what is left of the list's width, or more with
    // a scroller below.
    const double rest = std::max(visible - dates, names);
    if (created->width() == dates && file->width() == rest) return;
    created->setWidth(dates);
    file->setWidth(rest);
    // The titles above move with the columns.
    table->columnWidthsDidChange();
}

void registerVersionedBackupDialogScenes() {
    registerDialog<ConfigViewControllerVersionedBackup>({backupDialogWidth, backupDialogHeight}, "Versioned Backups",
                                                        layOutVersionedBackupDialog,
                                                        {backupDialogMinimumWidth, backupDialogMinimumHeight});
}

}  // namespace frelt
