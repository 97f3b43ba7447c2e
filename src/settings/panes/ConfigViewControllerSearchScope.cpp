/*
 * Shows the default and the own search folders as one table, and lets the user add, remove and
 * unlock own folders. The configuration holds both lists; the pane merges them into rows, and a
 * change is written to the configuration first, then announced by a notification whose observer
 * rebuilds the rows. Whatever touches a folder on disk runs on a global queue and hands its result
 * back to the main queue by value. Cells and pane are held weakly across those hops, and a cell
 * takes an answer only while it still shows the path that was asked about.
 */
#include "settings/panes/ConfigViewControllerSearchScope.h"

#include <algorithm>
#include <functional>

#include "app/AppDelegate.h"
#include "app/FreltManager.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/Workspace.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bookmark.h"
#include "settings/panes/PaneSupport.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/access/SandboxFileAccessPersistDictionary.h"
#include "store/Configuration.h"
#include "store/Logging.h"
#include "store/StoreConstants.h"

namespace frelt {

namespace {

std::shared_ptr<Configuration> configuration() { return AppDelegate::shared()->config; }

platform::URL folderURL(const std::string& path) { return platform::URL::fileURL(path, true); }

bool contains(const std::vector<std::string>& list, const std::string& path) {
    return std::find(list.begin(), list.end(), path) != list.end();
}

// Against the default folders known now: a folder added meanwhile as an
// own one as well is searched once all the same.
bool isListed(const std::string& path) {
    const auto settings = configuration();
    return contains(settings->customSpotlightSearchScope, path) ||
           contains(settings->knownSpotlightDefaultSearchScope(), path);
}

// Writes only while debug logging is on; the outcome of the access test does not depend on it.
void logAccessTest(const platform::URL& url, bool granted) {
    if (!configuration()->debugLogging()) return;
    logDefault(LogLevel::Default,
               granted ? "Access-Test for %{public}@ -> Access possible" : "Access-Test for %{public}@ -> Access denied",
               url.absoluteString());
}

// Asks for read access and logs the answer, then runs `then` on the main
// thread. The folder may lie on a disk that does not answer (a network
// volume): it is looked at on a worker; only the permission
// panel, when access is missing, shows on the main thread, and the folder
// chosen there is looked at on a worker again.
void runAccessTest(const platform::URL& url, std::function<void()> then) {
    using platform::dispatch::Queue;
    const auto sandbox = SandboxFileAccess::shared();
    Queue::global()->async([sandbox, url, then = std::move(then)] {
        const auto examined = sandbox->examine(url, Permissions::readAccess());
        Queue::main()->async([sandbox, examined, then] {
            sandbox->requestAccessLettingWindowAnswer(examined, [sandbox, examined, then](const auto& result) {
                logAccessTest(examined.url, sandbox->answerFor(examined, result).hasAccess);
                // Runs whether access was granted or denied, so a caller that needs the outcome
                // has to look at the folder again, as testAccess does.
                if (then) then();
            });
        });
    });
}

}  // namespace

// --- the row

TableViewCellConfigSearchScope::TableViewCellConfigSearchScope(platform::Rect frame) : platform::TableCellView(frame) {
    registerAction("btnAccessLockedClick:", [this](const auto&) { testAccess(); });
}

// Works on its arguments alone and is static, so it can run on a worker without touching a cell.
// The questions build on each other and stop early: fields not reached keep their false defaults,
// which showAccessState relies on.
TableViewCellConfigSearchScope::AccessState TableViewCellConfigSearchScope::lookAtAccess(const std::string& path,
                                                                                       bool readOnlySystemPath) {
    AccessState state;
    const platform::URL url = folderURL(path);
    state.reachable = panes::isReachable(url);
    if (state.reachable) state.icon = platform::Workspace::shared()->iconForFile(path);
    // A default folder's row looks the same whatever its access, so no permission is looked up for
    // it; an unreachable folder has nothing to ask about.
    if (readOnlySystemPath || !state.reachable) return state;
    const auto access = SandboxFileAccess::shared()->accessInfo(url);
    // Either permission is enough: the mask keeps just the two bits, and a single one left over
    // makes the value nonzero.
    state.accessible = (access.permissions & (Permissions::bookmark() | Permissions::readOnly())).rawValue() != 0;
    // The store is asked only for a closed folder, because showAccessState tests accessible first
    // and would ignore covered otherwise.
    if (!state.accessible)
        state.covered = SandboxFileAccess::shared()->persistanceBookmarkStorage()->bookmarkData(url).has_value();
    return state;
}

// An unreachable folder comes with a null icon, so the placeholder image stands in for it.
void TableViewCellConfigSearchScope::showIcon(const AccessState& state) {
    if (const auto image = imageViewSearchscopePath.lock())
        image->setImage(state.reachable ? state.icon : platform::Image::imageNamed(panes::statusUnknownImage));
}

// The order of the cases matters. A default folder is settled first and stays dark gray even when
// unreachable, leaving the icon as the only sign of that. The lock appears in one case alone: an
// own folder that is reachable, not accessible and not covered by a stored grant.
void TableViewCellConfigSearchScope::showAccessState(const AccessState& state) {
    showIcon(state);
    const auto label = labelSearchScopePath.lock();
    const auto lock = btnAccessLocked.lock();
    auto show = [&](const platform::Color& colour, bool lockShown) {
        if (label) label->setTextColor(colour);
        if (!lock) return;
        lock->setHidden(!lockShown);
        // The path takes the button's room while the button is hidden, as
        // the granted locations' paths do: it was cut short beside nothing.
        if (label) {
            auto frame = label->frame();
            // With the label starting at 30 and a lock from 300 to 320, the width is 300 - 4 - 30
            // = 266 beside a visible lock and 320 - 30 = 290 without it. The label's left edge and
            // the lock's frame stay as they are, so showing the state repeatedly gives the same
            // width.
            frame.size.width = (lockShown ? lock->frame().minX() - 4 : lock->frame().maxX()) - frame.minX();
            label->setFrame(frame);
        }
    };
    if (readOnlySystemPath) return show(panes::darkGrayColor(), false);
    if (!state.reachable) return show(panes::redColor(), false);
    if (state.accessible) return show(panes::controlTextColor(), false);
    show(state.covered ? panes::controlTextColor() : panes::redColor(), !state.covered);
}

void TableViewCellConfigSearchScope::updateAccessState() {
    const std::weak_ptr<TableViewCellConfigSearchScope> weak = sharedAs<TableViewCellConfigSearchScope>();
    // Path and flag are copied here because the table may give the cell to another row while the
    // worker is busy.
    const std::string path = currentPath;
    const bool readOnly = readOnlySystemPath;
    platform::dispatch::Queue::global()->async([weak, path, readOnly] {
        const auto state = lookAtAccess(path, readOnly);
        platform::dispatch::Queue::main()->async([weak, path, state] {
            // A cell reused for /B must not take the late answer for /A; the row for /B has
            // started its own look.
            if (const auto cell = weak.lock(); cell && cell->currentPath == path) cell->showAccessState(state);
        });
    });
}

void TableViewCellConfigSearchScope::testAccess() {
    const std::weak_ptr<TableViewCellConfigSearchScope> weak = sharedAs<TableViewCellConfigSearchScope>();
    const std::string path = currentPath;
    runAccessTest(folderURL(path), [weak, path] {
        // The permission panel can stay open for long, so the cell may be gone or show another
        // folder by now. The state is looked up afresh instead of being derived from the answer.
        if (const auto cell = weak.lock(); cell && cell->currentPath == path) cell->updateAccessState();
    });
}

// --- the pane

ConfigViewControllerSearchScope::ConfigViewControllerSearchScope() {
    registerAction("actionButtonsClick:", [this](const auto& sender) { actionButtonsClick(sender); });
    // Delete in the list does what its Remove button does.
    registerAction(platform::TableView::kDeleteAction, [this](const auto&) { removeSelectedFolder(); });
}

void ConfigViewControllerSearchScope::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    panes::showHelp(markDownTextView, helpFile);
    const auto self = sharedAs<ConfigViewControllerSearchScope>();
    if (auto table = tableViewSpotlightSearchScope.lock()) {
        table->setDelegate(self);
        table->setDataSource(self);
    }
    // The pane keeps the subscription, so a strong reference in the handler would have the pane
    // keep itself alive.
    const std::weak_ptr<ConfigViewControllerSearchScope> weak = self;
    scopeObserver_ = platform::NotificationCenter::defaultCenter().observe(
        Notifications::customSpotlightSearchScopeChanged, nullptr, [weak](const platform::Notification& notification) {
            if (auto pane = weak.lock()) pane->customSpotlightSearchScopeChangeDetectedWith(notification);
        });
}

void ConfigViewControllerSearchScope::viewWillAppear() {
    platform::ViewController::viewWillAppear();
    // The list is rebuilt at each appearance because changes announced while the settings window
    // is closed are ignored by the observer.
    showListAsDefaultFoldersCome();
    setPreferredContentSize({800, 600});
}

void ConfigViewControllerSearchScope::showListAsDefaultFoldersCome() {
    reloadList();
    const std::weak_ptr<ConfigViewControllerSearchScope> weak = sharedAs<ConfigViewControllerSearchScope>();
    configuration()->spotlightDefaultSearchScope([weak](const std::vector<std::string>& folders) {
        if (const auto pane = weak.lock()) pane->defaultFoldersCame(folders);
    });
}

// Compares the default rows on show with the folders that came, order included. When they are
// equal nothing is touched, which spares the table a reload and leaves the selection alone.
void ConfigViewControllerSearchScope::defaultFoldersCame(const std::vector<std::string>& folders) {
    std::vector<std::string> shown;
    for (const auto& entry : searchScopesForConfig)
        if (entry->readonlySystemPath) shown.push_back(entry->path);
    if (shown == folders) return;
    const auto table = tableViewSpotlightSearchScope.lock();
    const long selected = table ? table->selectedRow() : -1;
    // The path has to be remembered before the rebuild, since row numbers shift with the number of
    // default folders: with three of them the first own folder is row 3, with four it is row 4.
    const std::string selectedPath = selected >= 0 && static_cast<std::size_t>(selected) < searchScopesForConfig.size()
                                         ? searchScopesForConfig[static_cast<std::size_t>(selected)]->path
                                         : std::string();
    rebuildSearchScopeList();
    if (!table) return;
    table->reloadData();
    // The rows of the own folders moved: the one selected stays selected.
    platform::IndexSet selection;
    if (!selectedPath.empty())
        for (std::size_t row = 0; row < searchScopesForConfig.size(); ++row)
            if (!searchScopesForConfig[row]->readonlySystemPath && searchScopesForConfig[row]->path == selectedPath) {
                // Default rows are passed over in the search, as the same path can stand in both
                // lists and only its own row may be selected.
                selection = platform::IndexSet{static_cast<long>(row)};
                break;
            }
    // If the path was not found, the set is empty and no row is selected.
    table->selectRowIndexes(selection, false);
    tableViewSelectionDidChange({});
}

// Unlike defaultFoldersCame, this makes no attempt to find the selected folder again after the
// rebuild.
void ConfigViewControllerSearchScope::reloadList() {
    rebuildSearchScopeList();
    if (auto table = tableViewSpotlightSearchScope.lock()) table->reloadData();
    tableViewSelectionDidChange({});
}

// The index in this list is the table's row number, so the table must be reloaded after each call.
// A path that is both a default and an own folder gets two rows.
void ConfigViewControllerSearchScope::rebuildSearchScopeList() {
    searchScopesForConfig.clear();
    const auto settings = configuration();
    for (const auto& path : settings->knownSpotlightDefaultSearchScope())
        searchScopesForConfig.push_back(std::make_shared<SearchScopeEntryForConfig>(path, true));
    for (const auto& path : settings->customSpotlightSearchScope)
        searchScopesForConfig.push_back(std::make_shared<SearchScopeEntryForConfig>(path, false));
}

void ConfigViewControllerSearchScope::actionButtonsClick(const std::shared_ptr<platform::Object>& sender) {
    panes::onSegment(sender, [this] { addFolder(); }, [this] { removeSelectedFolder(); });
}

void ConfigViewControllerSearchScope::addFolder() {
    panes::beginLocationSheet(sharedAs<platform::ViewController>(), false,
                              [](platform::ViewController& pane, platform::ModalResponse response, const auto& urls) {
                                  // The cast relies on the sheet helper handing back the pane it
                                  // was given.
                                  static_cast<ConfigViewControllerSearchScope&>(pane).addChosenFolder(response, urls);
                              });
}

// Takes the first chosen URL only. The work then goes from the reachability check and the grant on
// a worker to the access test, and ends in add on the main thread.
void ConfigViewControllerSearchScope::addChosenFolder(platform::ModalResponse response,
                                                      const std::vector<platform::URL>& urls) {
    if (response != platform::modalresponse::ok || urls.empty()) return;
    const platform::URL url = urls.front();
    const std::string path = url.path();
    if (isListed(path)) return;
    const std::weak_ptr<ConfigViewControllerSearchScope> weak = sharedAs<ConfigViewControllerSearchScope>();
    // Added once the folder has been looked at, off the main thread.
    auto add = [weak, path] {
        // The access test may have run a modal panel: look again.
        if (isListed(path)) return;
        configuration()->customSpotlightSearchScope.push_back(path);
        platform::NotificationCenter::defaultCenter().post(Notifications::customSpotlightSearchScopeChanged);
        // The folder enters the configuration even if the pane is gone by now; only this reload
        // needs the pane. It also does not depend on the settings window being listed as open, as
        // the observer's reload does.
        if (const auto pane = weak.lock()) pane->reloadList();
    };
    platform::dispatch::Queue::global()->async([url, add] {
        const bool reachable = panes::isReachable(url);
        if (reachable) {
            const auto store = SandboxFileAccess::shared()->persistanceBookmarkStorage();
            // A folder the store already covers needs no grant of its own; a
            // grant that cannot be made leaves the access test to ask.
            if (!store->bookmarkData(url))
                if (const auto data = platform::bookmark::create(url)) store->setBookmark(data, url);
        }
        platform::dispatch::Queue::main()->async([url, add, reachable] {
            // An unreachable folder is added without an access test, and its row then shows it in
            // red.
            if (reachable) runAccessTest(url, add);
            else add();
        });
    });
}

void ConfigViewControllerSearchScope::removeSelectedFolder() {
    const auto table = tableViewSpotlightSearchScope.lock();
    const long row = table ? table->selectedRow() : -1;
    // The Delete key leads here too, so there may be no selection, which gives row -1.
    if (row < 0 || static_cast<std::size_t>(row) >= searchScopesForConfig.size()) return;
    auto& own = configuration()->customSpotlightSearchScope;
    // Searched by path because table rows count the default folders as well: with three defaults,
    // row 4 is the own folder at index 1. A path that is not among the own folders ends the
    // removal without a change.
    const auto it = std::find(own.begin(), own.end(), searchScopesForConfig[static_cast<std::size_t>(row)]->path);
    if (it == own.end()) return;
    own.erase(it);
    // The observer shows the list again.
    platform::NotificationCenter::defaultCenter().post(Notifications::customSpotlightSearchScopeChanged);
}

void ConfigViewControllerSearchScope::customSpotlightSearchScopeChangeDetectedWith(const platform::Notification&) {
    const auto open = FreltManager::shared()->openWindowTypes();
    // With the settings window closed nothing is reloaded; viewWillAppear catches up later.
    if (std::find(open.begin(), open.end(), FreltWindowEnum::settings) == open.end()) return;
    reloadList();
}

long ConfigViewControllerSearchScope::numberOfRowsInTableView(platform::TableView& tableView) {
    // An outlet whose table is gone locks to null and so matches no table.
    if (&tableView != tableViewSpotlightSearchScope.lock().get()) return 0;
    return static_cast<long>(searchScopesForConfig.size());
}

std::shared_ptr<platform::View> ConfigViewControllerSearchScope::viewForTableColumn(
    platform::TableView& tableView, const std::shared_ptr<platform::TableColumn>&, long row) {
    if (&tableView != tableViewSpotlightSearchScope.lock().get()) return nullptr;
    if (row < 0 || static_cast<std::size_t>(row) >= searchScopesForConfig.size()) return nullptr;
    const auto cell = std::dynamic_pointer_cast<TableViewCellConfigSearchScope>(
        tableView.makeViewWithIdentifier(TableViewCellConfigSearchScope::identifier, shared_from_this()));
    if (!cell) return nullptr;
    const auto& entry = *searchScopesForConfig[static_cast<std::size_t>(row)];
    cell->currentPath = entry.path;
    cell->readOnlySystemPath = entry.readonlySystemPath;
    if (auto label = cell->labelSearchScopePath.lock()) label->setStringValue(entry.path);
    // Comes after path and flag are set, because it copies both before it leaves the main thread.
    // The path text is shown at once; icon, colour and lock follow.
    cell->updateAccessState();
    return cell;
}

// Keeping default rows unselectable also keeps them away from removal, which works on the selected
// row.
bool ConfigViewControllerSearchScope::shouldSelectRow(platform::TableView&, long row) {
    if (row < 0 || static_cast<std::size_t>(row) >= searchScopesForConfig.size()) return false;
    return !searchScopesForConfig[static_cast<std::size_t>(row)]->readonlySystemPath;
}

// The notification is not read, so the reloading methods call this directly with an empty one to
// bring the buttons in line with the selection.
void ConfigViewControllerSearchScope::tableViewSelectionDidChange(const platform::Notification&) {
    panes::enableRemoveWhileSelected(actionButtons, tableViewSpotlightSearchScope);
}

}  // namespace frelt
