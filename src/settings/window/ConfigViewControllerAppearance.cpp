/*
 * Edits how the main window and its sidebar look, and which hotkey each sidebar category has.
 * Check boxes, recorders and layout titles share one index, the position in categories(), which
 * leads to the configuration's field for that category. viewWillAppear fills the controls through
 * loadSettings, and viewWillDisappear writes them back through storeSettings. Hotkeys don't wait
 * for that: a recorded combination, or an unticked category, changes the configuration and
 * registers the category hotkeys at once. The preview row is redrawn from the controls, so it
 * shows choices that aren't stored yet.
 */
#include "settings/window/ConfigViewControllerAppearance.h"

#include <cmath>
#include <vector>

#include "app/AppDelegate.h"
#include "hotkeys/HotKeyManager.h"
#include "platform/appkit/Image.h"
#include "platform/foundation/NotificationCenter.h"
#include "settings/RecorderStyle.h"
#include "settings/window/ConfigTabViewController_Settings.h"
#include "settings/window/SettingsLayout.h"
#include "store/StoreConstants.h"

namespace frelt {

using namespace settingslayout;
using platform::Rect;
using Category = ConfigViewControllerAppearance::Category;

namespace {

bool withinUnitRange(float value) { return value >= 0.0f && value <= 1.0f; }  // false for NaN

// Used wherever an intensity lies outside 0 to 1. It equals 20 on the slider's scale of 0 to 100,
// the number loadSettings sets in the same case, so the two must change together.
constexpr float defaultIntensity = 0.2f;

// Between the preview's name and the path beneath it.
constexpr double previewLineGap = 2;

}  // namespace

// The order here is the index into categoryCheckboxes, categoryHotkeys and the titles in
// layOutAppearancePane. Moving an entry without moving its title would put one category's setting
// behind another's label.
const std::array<Category, ConfigViewControllerAppearance::categoryCount>& ConfigViewControllerAppearance::categories() {
    static const std::array<Category, categoryCount> list{Category::files,
                                                           Category::folders,
                                                           Category::URLs,
                                                           Category::recentApplications,
                                                           Category::activeApplications,
                                                           Category::favorites,
                                                           Category::shortcuts};
    return list;
}

bool ConfigViewControllerAppearance::showFlag(const Configuration& c, Category category) {
    switch (category) {
        case Category::files: return c.sidebarCategoriesShowFiles();
        case Category::folders: return c.sidebarCategoriesShowFolders();
        case Category::URLs: return c.sidebarCategoriesShowURLs();
        case Category::recentApplications: return c.sidebarCategoriesShowRecentApplications();
        case Category::activeApplications: return c.sidebarCategoriesShowActiveApplications();
        case Category::favorites: return c.sidebarCategoriesShowFavorites();
        case Category::shortcuts: return c.sidebarCategoriesShowShortcuts();
    }
    // Reached only by a value outside the enumeration, which then counts as not shown.
    return false;
}

void ConfigViewControllerAppearance::setShowFlag(Configuration& c, Category category, bool show) {
    switch (category) {
        case Category::files: c.setSidebarCategoriesShowFiles(show); break;
        case Category::folders: c.setSidebarCategoriesShowFolders(show); break;
        case Category::URLs: c.setSidebarCategoriesShowURLs(show); break;
        case Category::recentApplications: c.setSidebarCategoriesShowRecentApplications(show); break;
        case Category::activeApplications: c.setSidebarCategoriesShowActiveApplications(show); break;
        case Category::favorites: c.setSidebarCategoriesShowFavorites(show); break;
        case Category::shortcuts: c.setSidebarCategoriesShowShortcuts(show); break;
    }
}

// Returns the configuration's own field by reference, so callers can assign through it to store or
// drop a combination. Shortcuts leaves the switch and takes the last return, which also gives
// every path a result.
KeyCombo::Ptr& ConfigViewControllerAppearance::keyCombo(Configuration& c, Category category) {
    switch (category) {
        case Category::files: return c.globalKeyComboCategoriesShowFiles;
        case Category::folders: return c.globalKeyComboCategoriesShowFolders;
        case Category::URLs: return c.globalKeyComboCategoriesShowURLs;
        case Category::recentApplications: return c.globalKeyComboCategoriesShowRecentApplications;
        case Category::activeApplications: return c.globalKeyComboCategoriesShowActiveApplications;
        case Category::favorites: return c.globalKeyComboCategoriesShowFavorites;
        case Category::shortcuts: break;
    }
    return c.globalKeyComboCategoriesShowShortcuts;
}

ConfigViewControllerAppearance::ConfigViewControllerAppearance() {
    // These names must match the action strings in layOutAppearancePane. The controls laid out
    // without an action, such as the small rows check box, are read only when the pane is stored.
    registerAction("checkboxShowCategories_click:",
                   [this](const auto& sender) { checkboxShowCategories_click(sender); });
    registerAction("checkboxShowPathInMainView_click:", [this](const auto&) { refreshPreview(); });
    registerAction("checkboxDrawBorderAroundHotkey_click:", [this](const auto&) { refreshPreview(); });
    registerAction("backgroundColorIntensity_change:", [this](const auto&) {
        // The value is taken from the slider first, because refreshPreview draws with the member
        // and not with the slider.
        backgroundColorIntensity_change();
        refreshPreview();
    });
}

void ConfigViewControllerAppearance::viewWillAppear() {
    ViewController::viewWillAppear();
    (void)HotKeyManager::shared();
    // shared_from_this gives the base type, so the cast is needed to pass this pane as the
    // recorders' delegate.
    const auto self = std::dynamic_pointer_cast<RecordViewDelegate>(shared_from_this());
    // The shortcuts category works on every desktop here, so all seven
    // recorders are styled and follow their checkboxes alike.
    for (const auto& outlet : categoryHotkeys)
        if (auto recorder = outlet.lock()) applyDefaultStyle(*recorder, self);
    loadSettings();
    // Must follow loadSettings, which sets the check boxes this reads. Earlier, the recorders
    // would be enabled by whatever the boxes held the last time.
    for (std::size_t i = 0; i < categoryCount; ++i)
        if (auto recorder = categoryHotkeys[i].lock()) recorder->setEnabled(categoryChecked(i));
    refreshPreview();
    setPreferredContentSize({800, 600});
}

void ConfigViewControllerAppearance::viewWillDisappear() {
    ViewController::viewWillDisappear();
    storeSettings();
}

// A check box that no longer exists counts as unticked. Callers for whom that would be a wrong
// answer, such as storeSettings, test for it first.
bool ConfigViewControllerAppearance::categoryChecked(std::size_t position) const {
    const auto checkbox = categoryCheckboxes[position].lock();
    return checkbox && isOn(*checkbox);
}

// Fills the controls from the configuration and skips those that don't exist. It isn't a pure
// read: a category that is hidden loses its stored combination here.
void ConfigViewControllerAppearance::loadSettings() {
    auto& c = config();
    auto setCheckbox = [](const std::weak_ptr<platform::Button>& outlet, bool on) {
        if (auto checkbox = outlet.lock()) checkbox->setState(stateFor(on));
    };
    setCheckbox(checkboxShowPathInMainView, c.showPathInMainView);
    setCheckbox(checkboxUseSmallModeInMainView, c.useSmallModeInMainView);
    setCheckbox(checkboxShowNumberOfElementInSidebar, c.sidebarCategoriesShowNumberOfElementInSidebar);
    setCheckbox(checkboxDrawBorderAroundHotkey, c.hotkeyBorder);
    setCheckbox(checkboxTranslucentBackgroundRight, c.translucentBackgroundRight);

    for (std::size_t i = 0; i < categoryCount; ++i) {
        const auto category = categories()[i];
        const bool shown = showFlag(c, category);
        setCheckbox(categoryCheckboxes[i], shown);
        // A reference into the configuration, so setting it to null on the next line clears the
        // stored combination and not just a local copy. A category that isn't shown thus holds no
        // hotkey, the same rule storeSettings and updateCategoryHotkey keep.
        auto& combo = keyCombo(c, category);
        if (!shown) combo = nullptr;
        if (auto recorder = categoryHotkeys[i].lock()) recorder->setKeyCombo(shown ? combo : nullptr);
    }

    const float stored = c.entryBackgroundAlphaValue;
    const bool valid = withinUnitRange(stored);
    // A stored 0.35 puts the slider at 35. A stored 1.5 or NaN gives 0.2 and the slider at 20, and
    // the configuration itself keeps the bad value until storeSettings replaces it.
    backgroundColorIntensityValue = valid ? stored : defaultIntensity;
    if (auto slider = backgroundColorIntensity.lock()) slider->setDoubleValue(valid ? double(stored) * 100 : 20.0);

    if (auto popUp = mainWindowWidth.lock()) {
        // The pane can come on screen many times, and without emptying the list first its titles
        // would be added again. The rows follow allMainWindowWidths() because storeSettings turns
        // the selected row's index back into a width; the height list works the same way.
        popUp->removeAllItems();
        for (const auto width : allMainWindowWidths()) popUp->addItemWithTitle(rawValue(width));
        popUp->selectItemWithTitle(rawValue(c.mainWindowWidth));
    }
    if (auto popUp = mainWindowHeight.lock()) {
        popUp->removeAllItems();
        for (const auto height : allMainWindowHeights()) popUp->addItemWithTitle(rawValue(height));
        popUp->selectItemWithTitle(rawValue(c.mainWindowHeight));
    }
    refreshPreview();
}

// Writes the controls back to the configuration and tells the rest of the program. Each
// notification follows the write it concerns, so an observer that reads the configuration finds
// the new value. Apart from the sidebar rebuild, they are posted whether or not the setting
// changed.
void ConfigViewControllerAppearance::storeSettings() {
    auto& c = config();
    auto& center = platform::NotificationCenter::defaultCenter();
    auto read = [](const std::weak_ptr<platform::Button>& outlet, bool& setting) {
        if (auto checkbox = outlet.lock()) setting = isOn(*checkbox);
    };
    read(checkboxShowPathInMainView, c.showPathInMainView);
    center.post(Notifications::showPathInMainViewChanged);
    read(checkboxUseSmallModeInMainView, c.useSmallModeInMainView);
    center.post(Notifications::useSmallModeInMainViewChanged);
    read(checkboxDrawBorderAroundHotkey, c.hotkeyBorder);
    read(checkboxShowNumberOfElementInSidebar, c.sidebarCategoriesShowNumberOfElementInSidebar);
    center.post(Notifications::sidebarCategoriesShowNumberOfElementInSidebarChanged);
    read(checkboxTranslucentBackgroundRight, c.translucentBackgroundRight);

    bool categoriesChanged = false;
    for (std::size_t i = 0; i < categoryCount; ++i) {
        // Without its check box a category would read as unticked, and its flag and combination
        // would be wiped. Skipping it leaves both as stored.
        if (categoryCheckboxes[i].expired()) continue;
        const auto category = categories()[i];
        const bool shown = categoryChecked(i);
        // Compared before the next line overwrites the flag; after it, the two would be equal and
        // no change would be seen. One differing category is enough, and later equal ones don't
        // reset the result.
        categoriesChanged = categoriesChanged || shown != showFlag(c, category);
        setShowFlag(c, category, shown);
        const auto recorder = categoryHotkeys[i].lock();
        // Only a ticked category with a recorder keeps a combination. Unticking Files, for
        // example, stores null even if its recorder still held one.
        keyCombo(c, category) = shown && recorder ? recorder->keyCombo() : nullptr;
    }
    // The sidebar is built from these flags: without a rebuild a ticked
    // category would appear only after some later tag change.
    if (categoriesChanged) center.post(Notifications::visibleTagsRebuildNeeded);

    if (auto popUp = mainWindowWidth.lock()) {
        // The index is negative when nothing is selected. The sign is tested before the cast,
        // since -1 as a size_t would be a huge number. Anything outside the list stores the 700
        // width, and the height below falls back to height70 likewise.
        const long index = popUp->indexOfSelectedItem();
        c.mainWindowWidth = index >= 0 && std::size_t(index) < mainWindowWidthCaseCount
                                ? allMainWindowWidths()[std::size_t(index)]
                                : MainWindowWidth::with700;
    }
    if (auto popUp = mainWindowHeight.lock()) {
        const long index = popUp->indexOfSelectedItem();
        c.mainWindowHeight = index >= 0 && std::size_t(index) < mainWindowHeightCaseCount
                                 ? allMainWindowHeights()[std::size_t(index)]
                                 : MainWindowHeight::height70;
    }
    // Checked again here so that no value outside 0 to 1, nor NaN, reaches the configuration from
    // this pane.
    c.entryBackgroundAlphaValue = withinUnitRange(backgroundColorIntensityValue) ? backgroundColorIntensityValue
                                                                                  : defaultIntensity;
}

void ConfigViewControllerAppearance::backgroundColorIntensity_change() {
    const auto slider = backgroundColorIntensity.lock();
    if (!slider) return;
    // The slider runs from 0 to 100 and the intensity from 0 to 1, so 35 becomes 0.35. The result
    // stays in the member until storeSettings, which lets the preview follow the slider while the
    // configuration keeps the old value.
    const float v = float(slider->doubleValue() / 100.0);
    backgroundColorIntensityValue = withinUnitRange(v) ? v : defaultIntensity;
}

// Redraws the sample row. Intensity, path and border come from the pane's own state, so a click
// shows at once, while the two text colours come from the configuration. The path must be handled
// before the name, whose position depends on whether the path is hidden.
void ConfigViewControllerAppearance::refreshPreview() {
    if (auto background = mainViewPreviewBackground.lock()) {
        background->setAlphaColor(backgroundColorIntensityValue);
        background->setColor(platform::Color::named("System", "systemRedColor", platform::Color::sRGB(1.0, 0.231, 0.188)));
    }
    const auto showPath = checkboxShowPathInMainView.lock();
    if (auto path = mainViewPreviewPath.lock()) {
        path->setTextColor(config().pathColor);
        path->setHidden(!showPath || !isOn(*showPath));
    }
    if (auto name = mainViewPreviewAppName.lock()) {
        name->setTextColor(config().diaplaynameColor);
        // Laid out as an entry row lays out its name: above the path, or in
        // the middle of the row when no line is beneath it.
        const auto path = mainViewPreviewPath.lock();
        const auto row = mainViewPreviewBackground.lock();
        if (path && row) {
            const platform::Rect frame = name->frame();
            // With the frames from layOutAppearancePane, the row spans 420 to 476 and its middle
            // is 448, so a name 20 high goes to 438 when the path is hidden. With the path showing
            // at 450, it goes to 450 - 20 - 2 = 428. Both are measured in the root view, which
            // holds the row and the labels side by side.
            const double y = path->isHidden() ? row->frame().midY() - frame.height() / 2
                                              : path->frame().minY() - frame.height() - previewLineGap;
            name->setFrameOrigin({frame.minX(), y});
        }
    }
    if (auto hotkey = mainViewPreviewHotkey.lock()) {
        hotkey->setTitle("Hotkey");
        const auto border = checkboxDrawBorderAroundHotkey.lock();
        hotkey->setBordered(border && isOn(*border));
    }
}

void ConfigViewControllerAppearance::checkboxShowCategories_click(const std::shared_ptr<platform::Object>& sender) {
    updateCategoryHotkey(sender);
}

// Finds the category whose check box was clicked by comparing objects, then lets its recorder
// follow the box. Ticking only enables the recorder: the show flag is written later by
// storeSettings. Unticking also empties the recorder and the stored combination.
void ConfigViewControllerAppearance::updateCategoryHotkey(const std::shared_ptr<platform::Object>& sender) {
    for (std::size_t i = 0; i < categoryCount; ++i) {
        const auto checkbox = categoryCheckboxes[i].lock();
        if (!checkbox || checkbox != sender) continue;
        if (auto recorder = categoryHotkeys[i].lock()) {
            const bool on = isOn(*checkbox);
            recorder->setEnabled(on);
            if (!on) {
                recorder->setKeyCombo(nullptr);
                // The emptied recorder lets its hotkey go: kept until the pane
                // was left, it stayed registered, and recording it again, in
                // the ticked box again or another category, was refused as in
                // use, though closing would have dropped it.
                keyCombo(config(), categories()[i]) = nullptr;
            }
        }
    }
    // Runs after the loop, so the registration works from a configuration that no longer holds the
    // dropped combination.
    HotKeyManager::shared()->registerHotKeys(HotKeyType::categoryKey);
}

// Compares addresses. A recorder that is gone yields a null pointer, which can't equal the address
// of a live one, so it never matches by accident.
std::optional<std::size_t> ConfigViewControllerAppearance::categoryOfRecorder(const RecordView& recordView) const {
    for (std::size_t i = 0; i < categoryCount; ++i)
        if (categoryHotkeys[i].lock().get() == &recordView) return i;
    return std::nullopt;
}

bool ConfigViewControllerAppearance::recordViewShouldBeginRecording(RecordView& recordView) {
    const auto position = categoryOfRecorder(recordView);
    // Tests whether a position was found, not its value: Files is at position 0 and still counts.
    // A recorder that isn't one of the pane's, or whose category is unticked, may not record.
    return position && categoryChecked(*position);
}

bool ConfigViewControllerAppearance::recordViewCanRecordKeyCombo(RecordView&, const KeyCombo::Ptr& keyCombo) {
    // The null test comes first because the check beside it dereferences the combination.
    return keyCombo && !ConfigTabViewController_Settings::isKeyComboTaken(*keyCombo);
}

void ConfigViewControllerAppearance::recordViewDidChangeKeyCombo(RecordView& recordView,
                                                                 const KeyCombo::Ptr& newCombo) {
    const auto manager = HotKeyManager::shared();
    if (const auto position = categoryOfRecorder(recordView)) {
        // Stored before registering, so the new combination is among those registered. It also
        // becomes visible to isKeyComboTaken right away, which keeps a second recorder from
        // accepting it while the window is still open.
        keyCombo(config(), categories()[*position]) = newCombo;
        manager->registerHotKeys(HotKeyType::categoryKey);
    }
    // Set again after the registration, so the hotkeys remain paused for as long as the settings
    // window shows.
    manager->setHotkeysPaused(true, HotKeyManager::Pauser::settingsWindow);
}

// Nothing is left to do at the end of a recording, as the change itself was stored and registered
// in recordViewDidChangeKeyCombo.
void ConfigViewControllerAppearance::recordViewDidEndRecording(RecordView&) {}

// Builds the pane's views and fills the controller's outlets. Those outlets are weak, so the views
// live through the tree under root, which the controller takes over in the last step. The
// controller must already be owned by a shared_ptr for shared_from_this to work.
void layOutAppearancePane(ConfigViewControllerAppearance& controller) {
    auto root = std::make_shared<platform::View>(Rect(0, 0, 800, 600));
    const auto self = controller.shared_from_this();
    constexpr double left = 40, right = 430;

    addLabel(*root, "Sidebar categories", Rect(left, 20, 340, 20), true);
    // In the order of categories(), since the loop below uses one index for title, check box and
    // recorder.
    static constexpr std::array<const char*, ConfigViewControllerAppearance::categoryCount> titles{
        "Files", "Folders", "URLs", "Recently used applications", "Running applications", "Favorites", "Shortcuts"};
    // Tab goes down the categories, each check box before its recorder, and
    // then down the right-hand column: in reading order it went by the rows'
    // heights, from a recorder to its check box and across to the column
    // beside them. A check box as tall as its recorder is first in its row,
    // so Tab from the tab bar comes to the first check box.
    std::vector<std::shared_ptr<platform::View>> keyOrder;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // Rows are 34 apart and 26 high, leaving a gap of 8. The first starts at 50 and the
        // seventh at 50 + 6 * 34 = 254, ending at 280, clear of the intensity heading at 310.
        const double y = 50 + double(i) * 34;
        auto checkbox = addCheckbox(*root, titles[i], Rect(left, y, 210, 26), self, "checkboxShowCategories_click:");
        controller.categoryCheckboxes[i] = checkbox;
        auto recorder = RecordView::make(Rect(left + 216, y, 140, 26));
        root->addSubview(recorder);
        controller.categoryHotkeys[i] = recorder;
        // The recorder's clear button is a separate stop, so it has to be named here for Tab to
        // reach it between its recorder and the next check box.
        keyOrder.insert(keyOrder.end(), {checkbox, recorder, recorder->clearButton()});
    }

    addLabel(*root, "Main window", Rect(right, 20, 340, 20), true);
    controller.checkboxShowNumberOfElementInSidebar =
        addCheckbox(*root, "Show the number of entries in the sidebar", Rect(right, 52, 340, 22), self);
    controller.checkboxShowPathInMainView =
        addCheckbox(*root, "Show the path of entries", Rect(right, 80, 340, 22), self, "checkboxShowPathInMainView_click:");
    controller.checkboxUseSmallModeInMainView = addCheckbox(*root, "Small entry rows", Rect(right, 108, 340, 22), self);
    controller.checkboxDrawBorderAroundHotkey = addCheckbox(*root, "Draw a border around hotkeys", Rect(right, 136, 340, 22),
                                                            self, "checkboxDrawBorderAroundHotkey_click:");
    controller.checkboxTranslucentBackgroundRight =
        addCheckbox(*root, "Translucent background behind the list", Rect(right, 164, 340, 22), self);

    addLabel(*root, "Window width:", Rect(right, 204, 120, 20));
    controller.mainWindowWidth = addPopUp(*root, Rect(right + 130, 200, 110, 26));
    addLabel(*root, "Window height:", Rect(right, 240, 120, 20));
    controller.mainWindowHeight = addPopUp(*root, Rect(right + 130, 236, 110, 26));

    addLabel(*root, "Colour intensity of entries", Rect(left, 310, 340, 20), true);
    auto slider = std::make_shared<platform::Slider>(Rect(left, 340, 720, 24));
    slider->setMinValue(0);
    slider->setMaxValue(100);
    // Sends the action while the knob is being dragged, so the preview follows the movement and
    // not just its end.
    slider->setContinuous(true);
    slider->setTarget(self);
    slider->setAction("backgroundColorIntensity_change:");
    root->addSubview(slider);
    controller.backgroundColorIntensity = slider;
    for (const auto& outlet : {controller.checkboxShowNumberOfElementInSidebar, controller.checkboxShowPathInMainView,
                               controller.checkboxUseSmallModeInMainView, controller.checkboxDrawBorderAroundHotkey,
                               controller.checkboxTranslucentBackgroundRight})
        keyOrder.push_back(outlet.lock());
    // The slider comes last in the Tab order, as it lies below both columns.
    keyOrder.insert(keyOrder.end(), {controller.mainWindowWidth.lock(), controller.mainWindowHeight.lock(), slider});
    // A missing view is removed before linking, because the loop below dereferences each entry.
    // Its neighbours are then joined directly, so the chain has no gap.
    std::erase(keyOrder, nullptr);
    // Links each view to the one after it. Writing the bound as i + 1 avoids subtracting from a
    // size of zero, and the last view's successor isn't set here.
    for (std::size_t i = 0; i + 1 < keyOrder.size(); ++i) keyOrder[i]->setNextKeyView(keyOrder[i + 1]);

    // The preview: one entry row as the main window draws it.
    addLabel(*root, "Preview", Rect(left, 390, 340, 20), true);
    auto preview = std::make_shared<DrawnMainViewBackground>(Rect(left, 420, 720, 56));
    root->addSubview(preview);
    controller.mainViewPreviewBackground = preview;
    auto icon = std::make_shared<platform::ImageView>(Rect(left + 14, 428, 40, 40));
    icon->setImageScaling(platform::ImageScaling::proportionallyUpOrDown);
    icon->setImage(platform::Image::imageNamed("statusbar-1"));
    root->addSubview(icon);
    controller.mainViewPreviewIcon = icon;
    controller.mainViewPreviewAppName = addLabel(*root, "Frelt", Rect(left + 66, 428, 400, 20), true);
    // Starts at 428 + 20 + 2 = 450, one gap below the name. refreshPreview uses the same gap to
    // put the name back above it, so the preview keeps its place when the path is hidden and shown
    // again.
    controller.mainViewPreviewPath = addLabel(*root, "/usr/share/applications/org.frelt.Frelt.desktop",
                                              Rect(left + 66, 428 + 20 + previewLineGap, 500, 18));
    auto hotkey = std::make_shared<platform::Button>(Rect(left + 620, 434, 80, 26));
    hotkey->setTitle("Hotkey");
    // A picture of a row: nothing to press.
    hotkey->setRefusesFirstResponder(true);
    root->addSubview(hotkey);
    controller.mainViewPreviewHotkey = hotkey;

    controller.setView(root);
}

}  // namespace frelt
