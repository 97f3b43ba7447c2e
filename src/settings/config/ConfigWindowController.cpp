/*
 * Drives the configuration window: toolbar actions and typed searches set values on the store's
 * filter object, and showWindow copies the filter's values back into the controls. Announcements
 * from the store come the other way and either reset the filters or reload the entry table. The
 * pop-ups are read by title but set by position in showWindow, so their items must follow the
 * order of the case arrays. The toolbar strip chooses one or two rows by its width, and the split
 * view controller gives the panes the height that is left.
 */
#include "settings/config/ConfigWindowController.h"

#include "exchange/ExportImportManager.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/NotificationCenter.h"
#include "settings/config/ConfigSearchField.h"
#include "sources/discovery/DatastorageHandlerFilesystemObjects.h"
#include "sources/urls/DatastorageHandlerURLObjects.h"
#include "settings/config/ConfigViewControllerContent.h"
#include "store/DataStorage.h"
#include "store/LocalizedStrings.h"
#include "store/StoreConstants.h"

namespace frelt {

// The title is also a key: chosenCase finds the type again by comparing this text with the
// pop-up's selected item, so the titles must differ from one another in every language.
const std::string& filterTypeTitle(ConfigEnumFilterType type) {
    switch (type) {
        case ConfigEnumFilterType::applications: return L10n::popupButtonEntry_Applications.value();
        case ConfigEnumFilterType::files: return L10n::popupButtonEntry_Files.value();
        case ConfigEnumFilterType::folders: return L10n::popupButtonEntry_Folders.value();
        case ConfigEnumFilterType::urls: return L10n::popupButtonEntry_URLs.value();
        // Leaves the switch for the return below, which also serves a value outside the
        // enumeration.
        case ConfigEnumFilterType::all: break;
    }
    return L10n::popupButtonEntry_All.value();
}

const std::string& filterActiveTitle(ConfigEnumFilterActive active) {
    switch (active) {
        case ConfigEnumFilterActive::activeOnly: return L10n::popupButtonFilter_Active.value();
        case ConfigEnumFilterActive::inactiveOnly: return L10n::popupButtonFilter_Inactive.value();
        case ConfigEnumFilterActive::all: break;
    }
    return L10n::popupButtonFilter_All.value();
}

namespace {

// The case whose title the pop-up's selected item carries, the first case
// when none does; none without a selected item.
template <class Enum, std::size_t N>
std::optional<Enum> chosenCase(const platform::PopUpButton& button, const std::array<Enum, N>& cases,
                               const std::string& (*title)(Enum)) {
    if (!button.selectedItem()) return std::nullopt;
    const std::string selected = button.titleOfSelectedItem();
    for (const auto value : cases) {
        // Titles are compared instead of positions, so items that a layout put in another order
        // are still read correctly.
        if (title(value) == selected) return value;
    }
    return cases.front();
}

template <class Enum, std::size_t N>
void fillIfEmpty(platform::PopUpButton& button, const std::array<Enum, N>& cases, const std::string& (*title)(Enum)) {
    // Items a layout put there already stay as they are.
    if (button.numberOfItems() > 0) return;
    // Items are added in the order of the cases, so the index positionOf finds for a value is also
    // the index of its item.
    for (const auto value : cases) button.addItemWithTitle(title(value));
}

template <class Enum, std::size_t N>
long positionOf(Enum value, const std::array<Enum, N>& cases) {
    for (std::size_t i = 0; i < N; ++i) {
        if (cases[i] == value) return static_cast<long>(i);
    }
    // A value missing from the list selects the first item, the same fallback chosenCase uses when
    // no title matches.
    return 0;
}

}  // namespace

// --- toolbar

void ConfigToolbarView::layOutFilters() {
    const double width = frame().width();
    // The height tells the number of rows: a width of 900 is below 960 and gives 44 + 36 = 80,
    // more than one row's 44, while 960 itself still gives a single row.
    const bool twoRows = heightForWidth(width) > rowHeight;
    // On two rows the pop-ups begin the second one and the search field
    // takes the rest of it; on one, the search field stops short of the
    // pane button at the right end.
    double x = twoRows ? 10 : filtersX;
    const double y = twoRows ? rowHeight : 8;
    // Each pop-up keeps its own width and moves x on only if it exists, so a missing one leaves no
    // gap before the next control.
    if (const auto type = typeFilter.lock()) {
        type->setFrame(platform::Rect(x, y, type->frame().width(), 28));
        x = type->frame().maxX() + 6;
    }
    if (const auto active = activeFilter.lock()) {
        active->setFrame(platform::Rect(x, y, active->frame().width(), 28));
        x = active->frame().maxX() + 10;
    }
    // On two rows 900 wide, with pop-ups of 120 and 100, x runs 10, 136, 246 and the field gets
    // 900 - 246 - 10 = 644. The lower bound of zero keeps a very narrow strip from producing a
    // negative width.
    if (const auto field = search.lock())
        field->setFrame(platform::Rect(x, y, std::max(0.0, width - x - (twoRows ? 10 : 56)), 28));
}

void ConfigToolbarView::resizeSubviewsWithOldSize(platform::Size oldSize) {
    // The inherited resizing goes first, because layOutFilters then overrides the frames it gave
    // the pop-ups and the search field.
    platform::View::resizeSubviewsWithOldSize(oldSize);
    layOutFilters();
    // Fires only when the old and new widths lie on different sides of the limit: 1000 to 950
    // calls it, 950 to 900 does not. A change of height alone never does, so the height
    // arrangedBounds sets in answer cannot start another round.
    if (heightForWidth(oldSize.width) != heightForWidth(frame().width()) && rowsChanged) rowsChanged();
}

// --- split view controller

std::shared_ptr<ConfigViewControllerContent> ConfigSplitViewController::contentController() const {
    // Goes by the controller's type and not by the pane's position, so panes can be added or
    // reordered without a change here.
    for (const auto& item : splitViewItems()) {
        if (auto content = std::dynamic_pointer_cast<ConfigViewControllerContent>(item->viewController()))
            return content;
    }
    return nullptr;
}

void ConfigSplitViewController::loadView() {
    SplitViewController::loadView();
    // Without a strip the split view stays as the base class loaded it, and arrangedBounds gives
    // the panes the whole view.
    if (!toolbarView) return;
    toolbarView->setAutoresizingMask(platform::autoresizing::widthSizable);
    // Added after the panes, so a resize has moved them by the old rows
    // before the strip, resized last, lays them out for its new ones.
    view()->addSubview(toolbarView);
    // The controller owns the strip and the strip owns this callback, so a strong pointer here
    // would keep both alive for good. shared_from_this also requires that a shared pointer already
    // owns the controller when its view loads.
    toolbarView->rowsChanged = [weak = std::weak_ptr<ConfigSplitViewController>(
                                    std::static_pointer_cast<ConfigSplitViewController>(shared_from_this()))] {
        if (const auto self = weak.lock()) self->arrange();
    };
    // The first arrangement has to be asked for, since rowsChanged reports only later changes
    // between one row and two.
    arrange();
}

// Places the strip as well as returning the area for the panes, so each arrangement keeps the two
// in step. In a view of 900 by 600 starting at 0, the strip takes 80 and the panes get y = 80 and
// a height of 520; a view lower than the strip leaves them a height of 0.
platform::Rect ConfigSplitViewController::arrangedBounds() {
    const auto bounds = view()->bounds();
    if (!toolbarView) return bounds;
    const double height = ConfigToolbarView::heightForWidth(bounds.width());
    toolbarView->setFrame(platform::Rect(bounds.minX(), bounds.minY(), bounds.width(), height));
    // Called directly, so the filters are placed even if the strip already had this frame.
    toolbarView->layOutFilters();
    return platform::Rect(bounds.minX(), bounds.minY() + height, bounds.width(), std::max(0.0, bounds.height() - height));
}

// --- window controller

ConfigWindowController::ConfigWindowController(std::shared_ptr<platform::Window> window)
    : defaultFreltWindowController(std::move(window)) {
    // Registers a method that has no use for the sender. The method pointer is captured by copy
    // because the handler runs long after this helper's parameters are gone; showSidebar passes
    // its sender on and is registered separately below.
    auto on = [this](const char* action, void (ConfigWindowController::*method)()) {
        registerAction(action, [this, method](const std::shared_ptr<platform::Object>&) { (this->*method)(); });
    };
    on("configAddURL:", &ConfigWindowController::configAddURL);
    on("configAddExternalObject:", &ConfigWindowController::configAddExternalObject);
    on("configExportData:", &ConfigWindowController::configExportData);
    on("configExportDataAsCSV:", &ConfigWindowController::configExportDataAsCSV);
    on("configImportData:", &ConfigWindowController::configImportData);
    on("configModifyTags:", &ConfigWindowController::configModifyTags);
    on("configFilterPopupButton:", &ConfigWindowController::configFilterPopupButton);
    on("configActivePopupButton:", &ConfigWindowController::configActivePopupButton);
    registerAction("showSidebar:", [this](const std::shared_ptr<platform::Object>& sender) { showSidebar(sender); });
}

std::shared_ptr<ConfigSplitViewController> ConfigWindowController::splitController() const {
    // The cast yields null both when there is no content controller and when it is of another
    // type, so callers need just one test.
    return std::dynamic_pointer_cast<ConfigSplitViewController>(contentViewController());
}

void ConfigWindowController::windowDidLoad() {
    defaultFreltWindowController::windowDidLoad();
    const auto filter = DataStorage::shared()->filterConfigData();
    if (const auto field = searchField.lock()) {
        field->setupSearchMenu();
        // A handler that is already set stays in place. The new one holds the controller weakly,
        // so a field that outlives it does nothing when typed in.
        if (!field->textDidChangeHandler) {
            std::weak_ptr<ConfigWindowController> weakSelf =
                std::static_pointer_cast<ConfigWindowController>(shared_from_this());
            field->textDidChangeHandler = [weakSelf] {
                const auto self = weakSelf.lock();
                if (!self) return;
                if (const auto search = self->searchField.lock())
                    DataStorage::shared()->filterConfigData()->setConfigTableViewSearchString(search->stringValue());
            };
        }
    }
    if (const auto button = filterPopupButton.lock()) fillIfEmpty(*button, allConfigEnumFilterTypeCases, filterTypeTitle);
    if (const auto button = activePopupButton.lock())
        fillIfEmpty(*button, allConfigEnumFilterActiveCases, filterActiveTitle);

    // The callbacks below hold a bare this, so the subscriptions must not outlast the controller;
    // keeping them in its members ties them to it.
    auto& center = platform::NotificationCenter::defaultCenter();
    urlObservation_ = center.observe(Notifications::datastorageURLAddedOrModified, nullptr,
                                     [this](const platform::Notification&) { datastorageURLAddedOrModifiedWith(); });
    filesystemObservation_ =
        center.observe(Notifications::datastorageFilesystemObjectAddedOrModified, nullptr,
                       [this](const platform::Notification&) { datastorageFilesystemObjectAddedOrModifiedWith(); });
    configChangedObservation_ = center.observe(Notifications::currentDataConfigChanged, nullptr,
                                               [this](const platform::Notification&) { currentDataConfigChangedWith(); });
}

void ConfigWindowController::showWindow(const std::shared_ptr<platform::Object>& sender) {
    defaultFreltWindowController::showWindow(sender);
    // The filter outlives the window: the toolbar shows what it holds.
    const auto filter = DataStorage::shared()->filterConfigData();
    if (const auto button = filterPopupButton.lock())
        button->selectItemAtIndex(positionOf(filter->configTableViewFilterType(), allConfigEnumFilterTypeCases));
    if (const auto button = activePopupButton.lock())
        button->selectItemAtIndex(positionOf(filter->configTableViewFilterActive(), allConfigEnumFilterActiveCases));
    if (const auto field = searchField.lock()) {
        field->setPlaceholderString(searchForTitle(filter->configTableViewFilterSearchFor()));
        // The window is made anew for every opening: an empty field over a
        // list still narrowed by the text typed last time hid entries
        // without saying why.
        if (field->stringValue() != filter->configTableViewSearchString())
            field->setStringValue(filter->configTableViewSearchString());
    }
}

void ConfigWindowController::configAddURL() {
    // Any split view controller can host the sheet, so this does not ask for the configuration
    // window's own class as splitController does.
    const auto split = std::dynamic_pointer_cast<platform::SplitViewController>(contentViewController());
    if (!split) return;
    // An empty dialog, as a sheet on this window.
    DataStorage::shared()->URLHandler()->showAddURLDialog("", split);
}

void ConfigWindowController::configAddExternalObject() {
    const auto split = std::dynamic_pointer_cast<platform::SplitViewController>(contentViewController());
    if (!split) return;
    DataStorage::shared()->filesystemHandler()->addFilesystemObjectsWithOpenPanel(split, std::nullopt);
}

void ConfigWindowController::configExportData() { ExportImportManager::shared()->exportDataCommand(); }

void ConfigWindowController::configExportDataAsCSV() {
    // The command copies the list before closing this window empties it.
    ExportImportManager::shared()->exportDataAsCSVCommand(DataStorage::shared()->currentDataConfig());
}

void ConfigWindowController::configImportData() { ExportImportManager::shared()->importDataCommand(); }

void ConfigWindowController::configModifyTags() {
    const auto split = splitController();
    // Tested before the dialog opens, so that it does not open without an entry table to reload.
    // The table's controller is looked up again afterwards and not held across the dialog.
    if (!split || !split->contentController()) return;
    FreltWindow::showWindow(true, FreltWindowEnum::tags);
    // The dialog may have renamed or deleted tags the rows show.
    if (const auto content = split->contentController()) content->reloadDataTable();
}

void ConfigWindowController::configFilterPopupButton() {
    // With no item selected chosenCase returns nothing and the filter keeps its present type.
    const auto button = filterPopupButton.lock();
    if (!button) return;
    // The filter filters again only on a real change.
    if (const auto type = chosenCase(*button, allConfigEnumFilterTypeCases, filterTypeTitle))
        DataStorage::shared()->filterConfigData()->setConfigTableViewFilterType(*type);
}

void ConfigWindowController::configActivePopupButton() {
    const auto button = activePopupButton.lock();
    if (!button) return;
    if (const auto active = chosenCase(*button, allConfigEnumFilterActiveCases, filterActiveTitle))
        DataStorage::shared()->filterConfigData()->setConfigTableViewFilterActive(*active);
}

void ConfigWindowController::showSidebar(const std::shared_ptr<platform::Object>& sender) {
    if (const auto split = std::dynamic_pointer_cast<platform::SplitViewController>(contentViewController()))
        split->toggleSidebar(sender);
}

// Sets each control and the filter separately, so the filter is reset even when a control is gone.
// With hidden entries chosen and "abc" typed, adding a link ends with all visibilities, an empty
// search and the type set to links. What the search looks in stays as it was.
void ConfigWindowController::resetFilters(ConfigEnumFilterType type) {
    const auto filter = DataStorage::shared()->filterConfigData();
    if (const auto button = activePopupButton.lock()) button->selectItemWithTitle(filterActiveTitle(ConfigEnumFilterActive::all));
    filter->setConfigTableViewFilterActive(ConfigEnumFilterActive::all);
    if (const auto field = searchField.lock()) field->setStringValue(std::string());
    // The filter is told directly, without relying on the field's handler to run for text set by
    // code.
    filter->setConfigTableViewSearchString(std::string());
    if (const auto button = filterPopupButton.lock()) button->selectItemWithTitle(filterTypeTitle(type));
    filter->setConfigTableViewFilterType(type);
}

void ConfigWindowController::datastorageURLAddedOrModifiedWith() { resetFilters(ConfigEnumFilterType::urls); }

void ConfigWindowController::datastorageFilesystemObjectAddedOrModifiedWith() {
    // This handler does not learn whether a file or a folder was added, and showing all types
    // covers both.
    resetFilters(ConfigEnumFilterType::all);
}

void ConfigWindowController::currentDataConfigChangedWith() {
    const auto split = splitController();
    const auto content = split ? split->contentController() : nullptr;
    // The loaded test must come before view(), which would otherwise load the view just to find
    // out whether it is hidden.
    if (!content || !content->isViewLoaded() || content->view()->isHidden()) return;
    content->reloadDataTable();
}

}  // namespace frelt
