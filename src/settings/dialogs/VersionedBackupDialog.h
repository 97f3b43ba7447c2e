#pragma once
// The versioned backup dialog: the backups, newest first, with the date and
// time each was made; a button that makes one now and one that restores the
// selected one through the import. The backup folder is listed afresh on a
// worker each time the dialog shows and after each backup (the folder may lie
// on a disk that does not answer); rows and actions read that listing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "markdown/CustomMarkdownTextView.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/ViewController.h"
#include "platform/foundation/Value.h"

namespace frelt {

class ConfigViewControllerVersionedBackup : public platform::ViewController,
                                            public platform::TableViewDataSource,
                                            public platform::TableViewDelegate {
public:
    static constexpr const char* storyboardName = "DialogVersionedBackup";
    static constexpr const char* windowControllerIdentifier = "ConfigWindowControllerVersionedBackup";
    static constexpr const char* sceneIdentifier = "ConfigViewControllerVersionedBackup";
    static constexpr const char* cellCreated = "CellCreated";
    static constexpr const char* cellFilename = "CellFilename";
    static constexpr const char* helpResource = "help_versionedBackup.md";

    // Registers the two buttons' actions.
    ConfigViewControllerVersionedBackup();

    std::weak_ptr<platform::TableView> tableViewVersionedBackups;
    std::weak_ptr<platform::Button> btnCreateBackupVersion;
    std::weak_ptr<platform::Button> btnRestoreFromBackup;
    std::shared_ptr<CustomMarkdownTextView> markDownTextView;

    // Connects the table and shows the help text.
    void viewDidLoad() override;
    void viewWillAppear() override;

    // Makes a backup now (list, prune, create), then reloads once it is
    // written; the window answers meanwhile.
    void btnCreateBackupVersionClicked();
    // After the overwrite warning: closes every window, this one too, and
    // imports the selected backup.
    void btnRestoreFromBackupClicked();
    // Enabled exactly when the folder can be listed and a row is selected.
    void updateRestoreButton();

    long numberOfRowsInTableView(platform::TableView& tableView) override;
    std::shared_ptr<platform::View> viewForTableColumn(platform::TableView& tableView,
                                                       const std::shared_ptr<platform::TableColumn>& column,
                                                       long row) override;
    void tableViewSelectionDidChange(const platform::Notification& notification) override;

    // The long date and long time of the user's locale; "–" for a file whose
    // date cannot be read, so its row still shows.
    static std::string formattedCreationDate(const std::optional<platform::Date>& date);

private:
    struct Backup {
        std::string path;
        std::optional<platform::Date> created;
        // The date as the list shows it, formatted once the listing is in.
        std::string createdText;
    };
    // Lists the folder on a worker, then shows the listing.
    void reloadBackups();
    // Widens the date column to the longest date listed, and gives the file
    // column the rest of the list's width, but never less than its longest
    // name.
    void fitColumnsToBackups();

    bool backupBeingWritten_ = false;
    // The folder's backups, newest first, as last listed; none when the
    // folder could not be listed.
    std::optional<std::vector<Backup>> backups_;
    // Only the latest listing asked for is shown.
    unsigned listing_ = 0;
};

void registerVersionedBackupDialogScenes();

}  // namespace frelt
