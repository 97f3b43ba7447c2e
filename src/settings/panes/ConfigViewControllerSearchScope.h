#pragma once
// The settings pane of the search scope: the folders in which the search for
// applications looks. The built-in default folders come first and cannot be
// selected or removed; the user's own folders follow, kept in the
// configuration. An own folder is added through an open panel (storing a
// grant for it when the bookmark store has none) and removed again; each own
// row shows whether the program can read its folder, and a lock button on a
// closed folder asks the user for access. A changed list takes effect at the
// next launch. Main thread only; the folders themselves are looked at on
// the worker pool, for the default folders, for the rows, when a folder is
// added and when the lock is clicked (a folder on a network volume may not
// answer).

#include <memory>
#include <string>
#include <vector>

#include "markdown/CustomMarkdownTextView.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/ModalResponse.h"
#include "platform/appkit/SegmentedControl.h"
#include "platform/appkit/TableRowView.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/ViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"

namespace frelt {

// One row of the list.
class SearchScopeEntryForConfig {
public:
    SearchScopeEntryForConfig(std::string path, bool readonlySystemPath)
        : path(std::move(path)), readonlySystemPath(readonlySystemPath) {}
    std::string path;
    // A default folder: neither selectable nor removable.
    bool readonlySystemPath;
};

class TableViewCellConfigSearchScope : public platform::TableCellView {
public:
    static constexpr const char* identifier = "TableViewCellConfigSearchScope";

    explicit TableViewCellConfigSearchScope(platform::Rect frame = {});

    std::string currentPath;
    bool readOnlySystemPath = true;
    std::weak_ptr<platform::TextField> labelSearchScopePath;
    std::weak_ptr<platform::Button> btnAccessLocked;
    std::weak_ptr<platform::ImageView> imageViewSearchscopePath;

    // Icon, path colour and lock button from the folder's state, looked at
    // on a worker (it may lie on a disk that does not answer): shown when the
    // answer comes, unless the row shows another folder by then.
    void updateAccessState();
    // The lock button: asks for access (the permission panel may show),
    // logs the answer and shows the state again. The folder is looked at off
    // the main thread; the row shows the answer when it comes.
    void testAccess();

    // What the row shows of its folder; found on any thread.
    struct AccessState {
        bool reachable = false;
        // Readable, or open through a grant.
        bool accessible = false;
        // Closed, but a stored grant covers it.
        bool covered = false;
        // The folder's icon, when it is reachable: the desktop reads the
        // folder to find it.
        std::shared_ptr<platform::Image> icon;
    };
    static AccessState lookAtAccess(const std::string& path, bool readOnlySystemPath);
    void showAccessState(const AccessState& state);

private:
    void showIcon(const AccessState& state);
};

class ConfigViewControllerSearchScope : public platform::ViewController,
                                        public platform::TableViewDataSource,
                                        public platform::TableViewDelegate {
public:
    static constexpr const char* sceneIdentifier = "ConfigViewControllerSearchScope";
    static constexpr const char* helpFile = "help_SearchScope.md";

    ConfigViewControllerSearchScope();

    std::vector<std::shared_ptr<SearchScopeEntryForConfig>> searchScopesForConfig;
    std::weak_ptr<platform::TableView> tableViewSpotlightSearchScope;
    std::shared_ptr<CustomMarkdownTextView> markDownTextView;
    std::weak_ptr<platform::SegmentedControl> actionButtons;

    void viewDidLoad() override;
    void viewWillAppear() override;

    // The default folders known now, then the own ones; the table is not
    // reloaded.
    void rebuildSearchScopeList();
    // Segment 0 adds a folder, segment 1 removes the selected own folder.
    void actionButtonsClick(const std::shared_ptr<platform::Object>& sender);
    void addChosenFolder(platform::ModalResponse response, const std::vector<platform::URL>& urls);
    void removeSelectedFolder();
    void customSpotlightSearchScopeChangeDetectedWith(const platform::Notification& notification);

    long numberOfRowsInTableView(platform::TableView& tableView) override;
    std::shared_ptr<platform::View> viewForTableColumn(platform::TableView& tableView,
                                                       const std::shared_ptr<platform::TableColumn>& column,
                                                       long row) override;
    bool shouldSelectRow(platform::TableView& tableView, long row) override;
    void tableViewSelectionDidChange(const platform::Notification& notification) override;

private:
    void addFolder();
    void reloadList();
    // Shows the list at once, and again with the default folders when they
    // come: they are looked at on a worker (a data folder may lie on a disk
    // that does not answer).
    void showListAsDefaultFoldersCome();
    // The default folders have come: the list is shown again where they
    // differ from the rows', with the selected own folder kept selected.
    void defaultFoldersCame(const std::vector<std::string>& folders);

    platform::Subscription scopeObserver_;
};

}  // namespace frelt
