/*
 * Carries settings between the shared configuration and the controls of one pane, and builds those
 * controls. layOutGeneralPane creates the views and fills the weak outlets; viewWillAppear then
 * loads the controls and viewWillDisappear reads them back, and an outlet whose control is gone is
 * skipped. Pop-ups and settings are matched by position in the configuration's lists, so those
 * lists must keep their order between loading and storing. Clicks arrive under the action names
 * registered in the constructor, which have to equal the strings the layout passes. Answers about
 * the login item come later and are checked against a request counter.
 */
#include "settings/window/ConfigViewControllerGeneral.h"

#include <algorithm>
#include <filesystem>

#include "app/AppDelegate.h"
#include "app/AutoLaunchManager.h"
#include "app/InterfaceResources.h"
#include "hotkeys/HotKeyManager.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "settings/RecorderStyle.h"
#include "settings/window/ConfigTabViewController_Settings.h"
#include "settings/window/SettingsLayout.h"
#include "store/Configuration.h"
#include "store/ShowAlert.h"
#include "store/StoreConstants.h"

namespace frelt {

using namespace settingslayout;
using platform::Rect;

namespace {

// The first position of the value, or -1 when the list lacks it, so the result is no index until
// it has been checked. In {"a", "b"}, "b" gives 1 and "c" gives -1.
template <class T>
long positionOf(const std::vector<T>& list, const T& value) {
    const auto it = std::find(list.begin(), list.end(), value);
    return it == list.end() ? -1 : long(it - list.begin());
}

// The selected position when it lies within a list of `count`.
std::optional<std::size_t> selectedPosition(const platform::PopUpButton& popUp, std::size_t count) {
    const long index = popUp.indexOfSelectedItem();
    // The sign is tested before the cast to an unsigned type. With a count of 3, position 2 passes
    // while 3 and -1 give nothing, so callers may index their list without a further check.
    if (index < 0 || std::size_t(index) >= count) return std::nullopt;
    return std::size_t(index);
}

// Fills a mode pop-up with the descriptions and selects the first whose
// stored value is `current` (none when no record has it).
template <class Record>
void fillModePopUp(platform::PopUpButton& popUp, const std::vector<Record>& records, int current) {
    // The pane loads on each appearance; without clearing, a second one would add the items again.
    popUp.removeAllItems();
    // The items follow the order of the records, which storedMode relies on to get from a position
    // back to a record.
    for (const auto& record : records) popUp.addItemWithTitle(record.description);
    const auto it = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.index == current; });
    if (it != records.end()) popUp.selectItemAtIndex(long(it - records.begin()));
}

// The way back from fillModePopUp: position, then record, then the record's own number. If the
// second record has index 5, choosing it stores 5, not 1. Without a valid selection the result is
// 0.
template <class Record>
int storedMode(const platform::PopUpButton& popUp, const std::vector<Record>& records) {
    const auto position = selectedPosition(popUp, records.size());
    return position ? records[*position].index : 0;
}

// The system's own applications folder: desktop entries installed for all users.
std::optional<std::filesystem::path> systemApplicationsFolder() {
    // The folders are tried in the order given, and the first with an "applications" folder inside
    // wins.
    for (const auto& dir : platform::Paths::dataDirs()) {
        // The form with an error code does not throw, so a folder that cannot be examined is
        // passed over and the next one is tried.
        std::error_code error;
        if (std::filesystem::is_directory(dir / "applications", error)) return dir / "applications";
    }
    return std::nullopt;
}

}  // namespace

// A control finds its handler by these strings alone, so a name changed here must also change in
// layOutGeneralPane. The handlers hold a bare `this` and must not run after the controller is
// gone.
ConfigViewControllerGeneral::ConfigViewControllerGeneral() {
    registerAction("checkboxSearchInTags_click:", [this](const auto&) { checkboxSearchInTags_click(); });
    registerAction("checkboxSearchInTagsSelectionHandling_click:",
                   [this](const auto& sender) { checkboxSearchInTagsSelectionHandling_click(sender); });
    registerAction("checkboxLaunchAtLogin_click:", [this](const auto&) { checkboxLaunchAtLogin_click(); });
    registerAction("buttonSelectAlternateBrowser_click:", [this](const auto&) { buttonSelectAlternateBrowser_click(); });
}

void ConfigViewControllerGeneral::viewWillAppear() {
    ViewController::viewWillAppear();
    (void)HotKeyManager::shared();
    // The recorder gets its delegate here and not in the constructor, because shared_from_this
    // needs a controller that a shared_ptr already owns.
    if (auto recorder = globalHotkey.lock())
        applyDefaultStyle(*recorder, std::dynamic_pointer_cast<RecordViewDelegate>(shared_from_this()));
    loadSettings();
    // Reads the check box that loadSettings has just set, so it has to come after it.
    enableTagChoices();
    showLoginItemState();
    setPreferredContentSize({800, 480});
}

void ConfigViewControllerGeneral::viewWillDisappear() {
    ViewController::viewWillDisappear();
    storeSettings();
}

// Changes only controls, not the configuration. The login check box is left out, since its state
// comes from the autostart entry; showLoginItemState fills it in.
void ConfigViewControllerGeneral::loadSettings() {
    auto& c = config();
    if (auto recorder = globalHotkey.lock()) recorder->setKeyCombo(c.globalKeyCombo);

    auto setCheckbox = [](const std::weak_ptr<platform::Button>& outlet, bool on) {
        if (auto checkbox = outlet.lock()) checkbox->setState(stateFor(on));
    };
    setCheckbox(checkboxMainWindowAnimated, c.mainPopoverAnimated);
    setCheckbox(checkboxSearchInComments, c.searchForComments);
    setCheckbox(checkboxSearchInTags, c.searchForTags);
    setCheckbox(checkboxSearchInTagsLaunchAll, c.selectingTagsInMainWindowLaunchAll);
    // The other half of the exclusive pair shows the alternative.
    setCheckbox(checkboxSearchInTagsView, !c.selectingTagsInMainWindowLaunchAll);
    setCheckbox(checkboxSelectTagsAndCategoriesOnHover, c.selectTagsAndCategoriesOnHover);

    if (auto popUp = popupButtonMenuItem.lock()) {
        popUp->removeAllItems();
        for (const auto& name : c.availableMenubarIcons) {
            popUp->addItemWithTitle(name);
            // The item is looked up by the title it was just given, which is why the title is
            // emptied only at the end of the loop body.
            const auto item = popUp->itemWithTitle(name);
            if (!item) continue;
            // A copy: the named image itself keeps its size elsewhere.
            if (const auto image = platform::Image::imageNamed(name)) {
                auto small = image->copy();
                small->setSize({18, 18});
                item->setImage(small);
            } else {
                // The item stays in the pop-up even without an image, so that positions keep
                // matching the list of icon names.
                item->setImage(nullptr);
            }
            item->setTag(positionOf(c.availableMenubarIcons, name));
            // From here on only the image tells the items apart; storeSettings goes by position
            // and needs no title.
            item->setTitle("");
        }
        // A stored icon that is not in the list gives -1, which max raises to 0: the first icon is
        // shown, and storeSettings will then store that one.
        popUp->selectItemAtIndex(std::max(0L, positionOf(c.availableMenubarIcons, c.menubarIcon)));
    }
    if (auto popUp = popupButtonWindowType.lock()) fillModePopUp(*popUp, c.availableWindowStyles, c.windowViewStyle);
    if (auto popUp = popupButtonClickType.lock()) fillModePopUp(*popUp, c.availableClickTypes, c.clickType);
    if (auto field = textfieldAlternateBrowser.lock()) field->setStringValue(c.alternateFolderBrowser);
}

// The reverse of loadSettings. A control that no longer exists leaves its setting as it was,
// whereas a pop-up that exists but has no valid selection stores a fallback.
void ConfigViewControllerGeneral::storeSettings() {
    auto& c = config();
    if (auto recorder = globalHotkey.lock()) c.globalKeyCombo = recorder->keyCombo();
    if (auto popUp = popupButtonWindowType.lock()) c.windowViewStyle = storedMode(*popUp, c.availableWindowStyles);
    if (auto popUp = popupButtonClickType.lock()) c.clickType = storedMode(*popUp, c.availableClickTypes);
    if (auto popUp = popupButtonMenuItem.lock()) {
        const auto position = selectedPosition(*popUp, c.availableMenubarIcons.size());
        // The selected position is turned back into a name; without a selection the default icon
        // is stored rather than an empty name.
        c.menubarIcon = position ? c.availableMenubarIcons[*position] : Configuration::defaultMenubarIcon;
    }
    // Posted after the icon is stored, so that an observer who reads the configuration finds the
    // new name. It is sent on each store, whether or not the icon changed.
    platform::NotificationCenter::defaultCenter().post(Notifications::menubarIconChanged);

    auto read = [](const std::weak_ptr<platform::Button>& outlet, bool& setting) {
        if (auto checkbox = outlet.lock()) setting = isOn(*checkbox);
    };
    read(checkboxMainWindowAnimated, c.mainPopoverAnimated);
    read(checkboxSearchInComments, c.searchForComments);
    read(checkboxSearchInTags, c.searchForTags);
    // Only this half of the pair is stored; the other check box is derived from it as its opposite
    // when loading.
    read(checkboxSearchInTagsLaunchAll, c.selectingTagsInMainWindowLaunchAll);
    read(checkboxSelectTagsAndCategoriesOnHover, c.selectTagsAndCategoriesOnHover);
    if (auto field = textfieldAlternateBrowser.lock()) c.alternateFolderBrowser = field->stringValue();
}

void ConfigViewControllerGeneral::enableTagChoices() {
    // A missing check box counts as off, which disables both choices.
    const auto searchInTags = checkboxSearchInTags.lock();
    const bool on = searchInTags && isOn(*searchInTags);
    for (const auto& outlet : {checkboxSearchInTagsLaunchAll, checkboxSearchInTagsView})
        if (auto choice = outlet.lock()) choice->setEnabled(on);
}

void ConfigViewControllerGeneral::checkboxSearchInTags_click() {
    // Only enables or disables the pair. Which of the two is chosen stays as it was, so switching
    // the tag search off and on again loses nothing.
    enableTagChoices();
    if (auto checkbox = checkboxSearchInTags.lock()) config().searchForTags = isOn(*checkbox);
}

void ConfigViewControllerGeneral::checkboxSearchInTagsSelectionHandling_click(
    const std::shared_ptr<platform::Object>& sender) {
    const auto launchAll = checkboxSearchInTagsLaunchAll.lock();
    const auto view = checkboxSearchInTagsView.lock();
    // The setting is read from this button, so without it there is nothing to store.
    if (!launchAll) return;
    // Choosing one of the pair unchooses the other; unticking the chosen
    // one chooses the other, so exactly one stays on.
    if (view) {
        // The sender already has its new state here. If `view` was just ticked, isOn(*view) is
        // true and launchAllChosen false: launchAll goes off and view stays on. If `view` was just
        // unticked, launchAllChosen becomes true and the two swap. A sender other than `view` is
        // taken to be launchAll, whose own state then decides.
        const bool launchAllChosen = sender == view ? !isOn(*view) : isOn(*launchAll);
        launchAll->setState(stateFor(launchAllChosen));
        view->setState(stateFor(!launchAllChosen));
    }
    // Read after the pair is settled, so the stored value is the one on screen.
    config().selectingTagsInMainWindowLaunchAll = isOn(*launchAll);
}

// The autostart entry is read and written off the window's thread: a home
// on a disk that does not answer must not hold the settings window. The
// check box shows what the files say once they have answered; a click
// counts from what it showed.
void ConfigViewControllerGeneral::showLoginItemState() {
    // A new number makes earlier requests stale: once the counter has gone from 3 to 4, an answer
    // carrying 3 is dropped.
    const unsigned long request = ++loginItemRequest_;
    // A weak pointer, so that a slow answer does not keep a closed pane alive.
    const std::weak_ptr<ConfigViewControllerGeneral> weak = sharedAs<ConfigViewControllerGeneral>();
    AutoLaunchManager::shared()->lookUpLoginItemEnabled([weak, request](bool enabled) {
        const auto pane = weak.lock();
        // A click since then decides what the box shows.
        if (!pane || request != pane->loginItemRequest_) return;
        if (auto checkbox = pane->checkboxLaunchAtLogin.lock()) checkbox->setState(stateFor(enabled));
    });
}

void ConfigViewControllerGeneral::checkboxLaunchAtLogin_click() {
    const auto checkbox = checkboxLaunchAtLogin.lock();
    if (!checkbox) return;
    // Taken before the request starts, so the write is for the state the user saw at the click.
    const bool wanted = isOn(*checkbox);
    // The counter is shared with showLoginItemState, so a look-up still under way cannot overwrite
    // this click.
    const unsigned long request = ++loginItemRequest_;
    const std::weak_ptr<ConfigViewControllerGeneral> weak = sharedAs<ConfigViewControllerGeneral>();
    AutoLaunchManager::shared()->changeLoginItemEnabled(
        wanted, [weak, request](bool succeeded, bool enabledNow, const std::string& error) {
            // On success the box already shows what was asked for.
            if (succeeded) return;
            // A check box that kept the click would promise what the next
            // login does not do: it shows what the files say, unless a later
            // click has changed them since, and the user learns why.
            const auto pane = weak.lock();
            // Either the pane or its check box may be gone by the time the answer comes.
            const auto box = pane ? pane->checkboxLaunchAtLogin.lock() : nullptr;
            if (box && request == pane->loginItemRequest_) box->setState(stateFor(enabledNow));
            // Not tied to the pane or the request number: the user hears of the failure even when
            // the pane has closed or a later click has been made. The title follows the state
            // reported with the answer, not the one wanted.
            showAlert(enabledNow ? "Frelt still starts when you log in" : "Frelt does not start when you log in",
                      "The desktop's autostart entry could not be changed: " + error + ".");
        });
}

void ConfigViewControllerGeneral::buttonSelectAlternateBrowser_click() {
    auto panel = platform::OpenPanel::make();
    panel->setShowsHiddenFiles(false);
    panel->setCanChooseDirectories(false);
    panel->setCanCreateDirectories(false);
    panel->setAllowsMultipleSelection(false);
    // An application here is its desktop entry.
    panel->setAllowedFileTypes({"desktop"});
    // When no such folder exists, the panel's starting folder is left as it is.
    if (const auto folder = systemApplicationsFolder()) panel->setDirectoryURL(platform::URL::fileURL(folder->string(), true));
    const std::weak_ptr<platform::TextField> field = textfieldAlternateBrowser;
    // The handler holds the panel, which keeps it alive after this method returns, but holds the
    // text field only weakly. A pane whose view is not loaded passes no window.
    panel->beginSheetModal(isViewLoaded() ? view()->window() : nullptr, [panel, field](platform::ModalResponse response) {
        // Cancelling, or an answer without a file, leaves the field untouched.
        if (response != platform::modalresponse::ok || panel->URLs().empty()) return;
        // Only the field changes here; the configuration takes the path over in storeSettings.
        if (auto text = field.lock()) text->setStringValue(panel->URLs().front().path());
    });
}

bool ConfigViewControllerGeneral::recordViewShouldBeginRecording(RecordView& recordView) {
    // When the outlet is empty, get() is null and equals no recorder's address, so recording is
    // refused.
    return &recordView == globalHotkey.lock().get();
}

bool ConfigViewControllerGeneral::recordViewCanRecordKeyCombo(RecordView&, const KeyCombo::Ptr& keyCombo) {
    // The null test must come first, as the combination is dereferenced for the second one.
    return keyCombo && !ConfigTabViewController_Settings::isKeyComboTaken(*keyCombo);
}

void ConfigViewControllerGeneral::recordViewDidChangeKeyCombo(RecordView& recordView, const KeyCombo::Ptr& keyCombo) {
    const auto manager = HotKeyManager::shared();
    if (&recordView == globalHotkey.lock().get()) {
        // Stored before registering, because registerHotKeys is told only the type of hotkey and
        // not the combination.
        config().globalKeyCombo = keyCombo;
        manager->registerHotKeys(HotKeyType::globalHotKey);
    }
    // Runs for any recorder, and after the registration. The pause is held under the settings
    // window's own name; nothing in this class lifts it.
    manager->setHotkeysPaused(true, HotKeyManager::Pauser::settingsWindow);
}

void ConfigViewControllerGeneral::recordViewDidEndRecording(RecordView&) {}

// Needs a controller already owned by a shared_ptr. The outlets are weak, so each control must be
// added to the root, or it would vanish once the local pointers are gone. The root has the same
// 800 by 480 size that viewWillAppear asks for.
void layOutGeneralPane(ConfigViewControllerGeneral& controller) {
    auto root = std::make_shared<platform::View>(Rect(0, 0, 800, 480));
    const auto self = controller.shared_from_this();
    // Labels span 40 to 240 and controls start at 250, which leaves a gap of 10 between the
    // columns.
    constexpr double labelX = 40, labelWidth = 200, controlX = 250;

    addLabel(*root, "Main window:", Rect(labelX, 24, labelWidth, 20));
    controller.popupButtonWindowType = addPopUp(*root, Rect(controlX, 20, 300, 26));
    // Starts at 566, 16 to the right of the pop-up, which ends at 550. It has no action name: its
    // state is read only when the pane stores its settings.
    controller.checkboxMainWindowAnimated =
        addCheckbox(*root, "Animate the popup", Rect(controlX + 316, 22, 200, 22), self);

    addLabel(*root, "Launching:", Rect(labelX, 60, labelWidth, 20));
    controller.popupButtonClickType = addPopUp(*root, Rect(controlX, 56, 300, 26));

    addLabel(*root, "Tray icon:", Rect(labelX, 96, labelWidth, 20));
    controller.popupButtonMenuItem = addPopUp(*root, Rect(controlX, 92, 80, 26));

    addLabel(*root, "Global hotkey:", Rect(labelX, 136, labelWidth, 20));
    // Has no delegate yet; viewWillAppear sets it.
    auto recorder = RecordView::make(Rect(controlX, 132, 180, 26));
    root->addSubview(recorder);
    controller.globalHotkey = recorder;

    addLabel(*root, "Search:", Rect(labelX, 176, labelWidth, 20));
    controller.checkboxSearchInComments = addCheckbox(*root, "Search in comments", Rect(controlX, 174, 400, 22), self);
    controller.checkboxSearchInTags =
        addCheckbox(*root, "Search in tags", Rect(controlX, 200, 400, 22), self, "checkboxSearchInTags_click:");
    // This button and the next send the same action, so the handler has to tell them apart by the
    // sender. Both are indented by 20 to show that they depend on the check box above.
    auto launchAll = addCheckbox(*root, "Opening a found tag launches all its entries", Rect(controlX + 20, 226, 420, 22),
                                 self, "checkboxSearchInTagsSelectionHandling_click:");
    auto view = addCheckbox(*root, "Opening a found tag shows it in the main window", Rect(controlX + 20, 252, 420, 22),
                            self, "checkboxSearchInTagsSelectionHandling_click:");
    for (const auto& choice : {launchAll, view}) choice->setButtonType(platform::ButtonType::radio);
    controller.checkboxSearchInTagsLaunchAll = launchAll;
    controller.checkboxSearchInTagsView = view;

    addLabel(*root, "Sidebar:", Rect(labelX, 292, labelWidth, 20));
    auto hover = addCheckbox(*root, "Select tags and categories by hovering over them", Rect(controlX, 290, 420, 22), self);
    controller.checkboxSelectTagsAndCategoriesOnHover = hover;

    addLabel(*root, "Folder browser:", Rect(labelX, 332, labelWidth, 20));
    auto browser = platform::TextField::textField();
    browser->setFrame(Rect(controlX, 328, 330, 24));
    if (auto cell = browser->cell()) cell->setPlaceholderString("The desktop's file manager");
    root->addSubview(browser);
    controller.textfieldAlternateBrowser = browser;
    auto choose = addButton(*root, "Choose…", Rect(controlX + 340, 326, 100, 28), self, "buttonSelectAlternateBrowser_click:");

    addLabel(*root, "Login:", Rect(labelX, 376, labelWidth, 20));
    auto login = addCheckbox(*root, "Start Frelt when I log in", Rect(controlX, 374, 400, 22), self, "checkboxLaunchAtLogin_click:");
    controller.checkboxLaunchAtLogin = login;

    // The button, taller than the field beside it, starts higher: in reading
    // order Tab reached it before the field it fills.
    hover->setNextKeyView(browser);
    browser->setNextKeyView(choose);
    choose->setNextKeyView(login);

    // The controller takes over the root, and with it the controls, before the local pointers end.
    controller.setView(root);
}

}  // namespace frelt
