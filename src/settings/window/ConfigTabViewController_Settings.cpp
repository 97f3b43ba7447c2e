/*
 * Runs the settings window: one tab per pane, a segmented bar to switch them, and the window's
 * size fitted to the pane shown. The scene factory adds the panes before the view loads, and
 * loadView builds the bar from them. Each change of tab goes through willSelectTabViewItem and
 * didSelectTabViewItem, which take the old pane out of the shared scroll view and call
 * fitSelectedPane for the new one. Hotkeys are paused while the window is up; on its closing the
 * configuration is saved, the hotkeys are registered and the pause ends.
 */
#include "settings/window/ConfigTabViewController_Settings.h"

#include <algorithm>

#include "app/AppDelegate.h"
#include "app/FreltWindowEnum.h"
#include "app/InterfaceResources.h"
#include "hotkeys/HotKeyCenter.h"
#include "hotkeys/HotKeyManager.h"
#include "platform/appkit/Storyboard.h"
#include "platform/appkit/Window.h"
#include "settings/PaneScrolling.h"
#include "settings/window/ConfigViewControllerAdvanced.h"
#include "settings/window/ConfigViewControllerAppearance.h"
#include "settings/window/ConfigViewControllerGeneral.h"
#include "store/Configuration.h"

namespace frelt {

using platform::Rect;

// The order here is the order of the tabs. Each identifier must be registered under
// storyboardName: three of them are at the end of this file, the three list panes in
// registerSettingsPaneScenes.
const std::array<ConfigTabViewController_Settings::Pane, 6>& ConfigTabViewController_Settings::panes() {
    static const std::array<Pane, 6> list{{
        {"ConfigViewControllerGeneral", "General"},
        {"ConfigViewControllerAppearance", "Appearance"},
        {"ConfigViewControllerSandboxAccess", "Granted Locations"},
        {"ConfigViewControllerURLTemplates", "URL Templates"},
        {"ConfigViewControllerAdvanced", "Advanced"},
        {"ConfigViewControllerSearchScope", "Search Scope"},
    }};
    return list;
}

ConfigTabViewController_Settings::ConfigTabViewController_Settings() {
    setPreferredContentSize({800, 480 + tabBarHeight});
    // The bar in loadView sends its action by this same name.
    registerAction("tabBarClick:", [this](const std::shared_ptr<platform::Object>&) { tabBarClick(); });
}

void ConfigTabViewController_Settings::addPanes() {
    for (const auto& pane : panes()) {
        auto controller = instantiateScene<platform::ViewController>(storyboardName, pane.sceneIdentifier);
        // A scene that cannot be made is left out, so a tab's index may differ from its place in
        // panes(). Use the item's identifier to find a certain pane.
        if (!controller) continue;
        auto item = platform::TabViewItem::tabViewItemWithViewController(controller);
        item->setLabel(pane.label);
        item->setIdentifier(pane.sceneIdentifier);
        addTabViewItem(item);
    }
}

void ConfigTabViewController_Settings::loadView() {
    TabViewController::loadView();
    const auto container = view();
    auto bar = std::make_shared<platform::SegmentedControl>(Rect(16, 8, container->bounds().width() - 32, 24));
    bar->setAutoresizingMask(platform::autoresizing::widthSizable);
    bar->setTrackingMode(platform::SegmentSwitchTracking::selectOne);
    // The segments are counted once, here, so the panes have to be added before the view loads.
    // Segment and tab share one index, on which tabBarClick and didSelectTabViewItem rely.
    const auto& items = tabViewItems();
    bar->setSegmentCount(long(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) bar->setLabel(items[i]->label(), long(i));
    bar->setSelectedSegment(selectedTabViewItemIndex());
    bar->setTarget(shared_from_this());
    bar->setAction("tabBarClick:");
    container->addSubview(bar);
    // The outlet is weak; the container owns the bar.
    tabBar = bar;
    fitSelectedPane();
}

void ConfigTabViewController_Settings::viewWillAppear() {
    TabViewController::viewWillAppear();
    // Paired with the release in saveAndRegister, which has to name the same pauser.
    HotKeyManager::shared()->setHotkeysPaused(true, HotKeyManager::Pauser::settingsWindow);
    // A hotkey another program held may be free by now.
    HotKeyManager::shared()->retryRefusedHotKeys();
}

void ConfigTabViewController_Settings::viewDidAppear() {
    TabViewController::viewDidAppear();
    // The pane set its size as it appeared, after this controller's own call.
    fitSelectedPane();
    if (const auto window = view()->window()) {
        // The watch holds the controller weakly, so it does not keep a closed settings window's
        // controller alive.
        std::weak_ptr<ConfigTabViewController_Settings> weak =
            std::static_pointer_cast<ConfigTabViewController_Settings>(shared_from_this());
        // Moving the keyboard to a control outside the visible part of a scrolled pane, with Tab
        // for instance, brings that control into sight. The watch lasts until viewDidDisappear
        // cancels it.
        firstResponderWatch_ = window->observeFirstResponder(
            [weak](const std::shared_ptr<platform::Responder>& responder) {
                if (const auto self = weak.lock()) self->scrollToFirstResponder(responder);
            },
            false);
    }
}

void ConfigTabViewController_Settings::viewDidDisappear() {
    firstResponderWatch_.cancel();
    TabViewController::viewDidDisappear();
    // Last, so that what the shown pane tidies or writes back on leaving is in the configuration
    // when it is saved.
    saveAndRegister();
}

// Saves first, then registers the five kinds of hotkeys, and ends the pause only when all are
// done, so that none comes back to life in the middle of the change.
void ConfigTabViewController_Settings::saveAndRegister() {
    AppDelegate::shared()->config->saveConfig(false, Configuration::EntryArchiving::onWorker);
    const auto manager = HotKeyManager::shared();
    for (const auto type : {HotKeyType::categoryKey, HotKeyType::tagKey, HotKeyType::tagKeyLaunchAll,
                            HotKeyType::userDefinedKey, HotKeyType::globalHotKey})
        manager->registerHotKeys(type);
    manager->setHotkeysPaused(false, HotKeyManager::Pauser::settingsWindow);
}

void ConfigTabViewController_Settings::storeShownPane() {
    // Only the shown one: a pane left earlier wrote back as it went, and its
    // controls may since have fallen behind the configuration (an import).
    const auto item = selectedTabViewItem();
    const auto pane = item ? item->viewController() : nullptr;
    // A pane whose view was never loaded has no controls to read.
    if (!pane || !pane->isViewLoaded()) return;
    // At most one of the three casts fits. The list panes match none and are passed over; the URL
    // templates, for one, are edited directly in the shared list.
    if (const auto general = std::dynamic_pointer_cast<ConfigViewControllerGeneral>(pane)) general->storeSettings();
    if (const auto appearance = std::dynamic_pointer_cast<ConfigViewControllerAppearance>(pane))
        appearance->storeSettings();
    if (const auto advanced = std::dynamic_pointer_cast<ConfigViewControllerAdvanced>(pane)) advanced->storeSettings();
}

// Asks the registered hotkeys first and then the configuration, because a combination set in this
// window is registered only after it closes. One stored for a category a moment ago is thus found
// for the next category too. The combination's own holder is not excepted: asking about the one it
// already has gives true.
bool ConfigTabViewController_Settings::isKeyComboTaken(const KeyCombo& keyCombo) {
    if (HotKeyCenter::shared()->isRegistered(keyCombo)) return true;
    auto& config = *AppDelegate::shared()->config;
    // An unset combination is null and matches nothing.
    auto holds = [&](const KeyCombo::Ptr& held) { return held && *held == keyCombo; };
    if (holds(config.globalKeyCombo)) return true;
    for (const auto category : ConfigViewControllerAppearance::categories())
        if (holds(ConfigViewControllerAppearance::keyCombo(config, category))) return true;
    return false;
}

void ConfigTabViewController_Settings::willSelectTabViewItem(const std::shared_ptr<platform::TabViewItem>& item) {
    TabViewController::willSelectTabViewItem(item);
    // The tab controller takes the pane that goes out of the window by its
    // place there.
    takePaneOutOfScroll();
}

void ConfigTabViewController_Settings::didSelectTabViewItem(const std::shared_ptr<platform::TabViewItem>& item) {
    TabViewController::didSelectTabViewItem(item);
    // Keeps the bar right when the tab was changed by code and not by a click.
    if (auto bar = tabBar.lock()) bar->setSelectedSegment(selectedTabViewItemIndex());
    // A tab can be selected before the view exists, while the panes are being added; fitting then
    // would load the view too early. loadView does the fitting itself.
    if (isViewLoaded()) fitSelectedPane();
}

void ConfigTabViewController_Settings::tabBarClick() {
    if (auto bar = tabBar.lock()) setSelectedTabViewItemIndex(bar->selectedSegment());
}

namespace {

// The panes whose controls stand at fixed places for their preferred size;
// the others stretch their lists with the window.
bool keepsItsSize(const platform::ViewController& pane) {
    return dynamic_cast<const ConfigViewControllerGeneral*>(&pane) ||
           dynamic_cast<const ConfigViewControllerAppearance*>(&pane) ||
           dynamic_cast<const ConfigViewControllerAdvanced*>(&pane);
}

}  // namespace

// Puts the selected pane's view back directly into the container and hides the scroll view, which
// is kept for the next pane that needs it. Without a scroll view there is nothing to undo. The
// frame and mask of the pane are left as they are; fitSelectedPane sets them.
void ConfigTabViewController_Settings::takePaneOutOfScroll() {
    const auto scroll = paneScroll.lock();
    if (!scroll || !isViewLoaded()) return;
    const auto item = selectedTabViewItem();
    const auto pane = item && item->viewController()->isViewLoaded() ? item->viewController()->view() : nullptr;
    if (pane && pane->superview() != view()) {
        // A move within the window; the keyboard stays where it was.
        const auto window = view()->window();
        // Noted before the move, as taking a view out of its parent can cost it the keyboard. It
        // is given back only when the holder lies in this pane and did lose it.
        const auto holder = window ? std::dynamic_pointer_cast<platform::View>(window->firstResponder()) : nullptr;
        view()->addSubview(pane);
        if (holder && holder->isDescendantOf(*pane) && window->firstResponder() != holder) window->makeFirstResponder(holder);
    }
    scroll->setHidden(true);
}

void ConfigTabViewController_Settings::scrollToFirstResponder(const std::shared_ptr<platform::Responder>& responder) {
    // Does nothing until a pane has needed the scroll view for the first time.
    if (const auto scroll = paneScroll.lock()) scrollIntoSight(*scroll, std::dynamic_pointer_cast<platform::View>(responder));
}

// Sizes the window to the selected pane and then places the pane in the room the screen really
// left. Runs on loading, on appearing and after each change of tab, so it must give the same
// result when repeated.
void ConfigTabViewController_Settings::fitSelectedPane() {
    const auto item = selectedTabViewItem();
    if (!item) return;
    const auto pane = item->viewController();
    const auto container = view();
    auto size = pane->preferredContentSize();
    // A pane without a preferred size takes the room it finds, which leaves the window's size
    // unchanged.
    if (size.width <= 0 || size.height <= 0) size = {container->bounds().width(), container->bounds().height() - tabBarHeight};
    const platform::Size whole{size.width, size.height + tabBarHeight};
    setPreferredContentSize(whole);
    // Without a window of its own the pane gets all it asks for, so it never scrolls in that case.
    platform::Size room{whole.width, size.height};
    const auto window = container->window();
    if (window && window->contentView() == container) {
        // Grow or shrink the window downwards from where its top stands,
        // but never off its screen: a pane too tall for the room below moves
        // the window up, one too tall for the screen is made shorter (its
        // list with it; the buttons under the list stay in sight).
        const auto frame = window->frame();
        window->setFrame(Rect(frame.origin, whole), true);
        if (window->isVisible()) window->fitOnScreen();
        // Read back after the fitting, since the screen may have cut the height. A pane of 800 by
        // 700 in a window held to 600 plus the bar gets a room of 800 by 600. The frame is taken
        // as the content's size, with nothing deducted for a title bar.
        room = {window->frame().width(), std::max(0.0, window->frame().height() - tabBarHeight)};
    } else {
        container->setFrameSize(whole);
    }
    // In that example a fixed pane stays 700 high inside a scroll view of 600, while a list pane
    // goes to the other branch and is made 600 high.
    if (keepsItsSize(*pane) && (room.width < size.width || room.height < size.height)) {
        // The screen is too small for it: it keeps its size and scrolls.
        auto scroll = paneScroll.lock();
        if (!scroll) {
            scroll = std::make_shared<platform::ScrollView>(Rect(0, tabBarHeight, room.width, room.height));
            scroll->setHasVerticalScroller(true);
            scroll->setHasHorizontalScroller(true);
            scroll->setDrawsBackground(false);
            scroll->setAutoresizingMask(platform::autoresizing::widthSizable | platform::autoresizing::heightSizable);
            container->addSubview(scroll);
            paneScroll = scroll;
        }
        scroll->setHidden(false);
        scroll->setFrame(Rect(0, tabBarHeight, room.width, room.height));
        // The pane must not shrink with the scroll view around it, or there would be nothing to
        // scroll.
        pane->view()->setAutoresizingMask(platform::autoresizing::notSizable);
        pane->view()->setFrame(Rect(0, 0, size.width, size.height));
        // A pane already in the scroll view is not put in again. Otherwise the move could take the
        // keyboard from its control, so the holder is noted and restored as in
        // takePaneOutOfScroll.
        if (scroll->documentView() != pane->view()) {
            const auto holder = window ? std::dynamic_pointer_cast<platform::View>(window->firstResponder()) : nullptr;
            scroll->setDocumentView(pane->view());
            if (holder && holder->isDescendantOf(*pane->view()) && window->firstResponder() != holder)
                window->makeFirstResponder(holder);
        }
    } else {
        // First, because the frame set below is in the container's coordinates, starting under the
        // bar.
        takePaneOutOfScroll();
        // The pane follows the window when it is fitted to its screen on showing.
        pane->view()->setAutoresizingMask(platform::autoresizing::widthSizable | platform::autoresizing::heightSizable);
        pane->view()->setFrame(Rect(0, tabBarHeight, room.width, room.height));
    }
    // The bar as wide as the window stands, so that every tab is in sight.
    if (auto bar = tabBar.lock()) bar->setFrame(Rect(16, 8, room.width - 32, 24));
}

namespace {

std::shared_ptr<platform::Object> makeSettingsWindowController() {
    auto window = std::make_shared<platform::Window>(Rect(0, 0, 800, 480 + ConfigTabViewController_Settings::tabBarHeight),
                                                     platform::stylemask::titled | platform::stylemask::closable |
                                                         platform::stylemask::miniaturizable);
    window->setTitle("Settings");
    auto controller = defaultFreltWindowController::withWindow(window);
    auto content = instantiateScene<platform::ViewController>(ConfigTabViewController_Settings::storyboardName,
                                                               ConfigTabViewController_Settings::sceneIdentifier);
    if (content) controller->setContentViewController(content);
    // The window opens with the keyboard on the bar of its tabs, as a tabbed
    // window on the desktop does; its first field lies far down one pane.
    if (const auto tabs = std::dynamic_pointer_cast<ConfigTabViewController_Settings>(content))
        window->setInitialFirstResponder(tabs->tabBar.lock());
    // Last, so that the window is centred at the size its content gave it.
    window->center();
    return controller;
}

}  // namespace

// Registers the window, its tab controller and the three panes with fixed controls. The factories
// run only when a scene is asked for, so the tab controller's may stand before those of its panes.
void registerSettingsWindowScenes() {
    auto scenes = platform::SceneRegistry::shared();
    const std::string board = ConfigTabViewController_Settings::storyboardName;
    scenes->registerScene(board, ConfigTabViewController_Settings::windowControllerIdentifier,
                          makeSettingsWindowController);
    scenes->registerScene(board, ConfigTabViewController_Settings::sceneIdentifier, [] {
        auto tabs = std::make_shared<ConfigTabViewController_Settings>();
        // The panes are added here and not in the constructor, when the controller is already
        // owned by a shared_ptr and its view is not yet loaded.
        tabs->addPanes();
        return tabs;
    });
    scenes->registerScene(board, "ConfigViewControllerGeneral",
                          [] { return makeSceneController<ConfigViewControllerGeneral>(layOutGeneralPane); });
    scenes->registerScene(board, "ConfigViewControllerAppearance",
                          [] { return makeSceneController<ConfigViewControllerAppearance>(layOutAppearancePane); });
    scenes->registerScene(board, "ConfigViewControllerAdvanced",
                          [] { return makeSceneController<ConfigViewControllerAdvanced>(layOutAdvancedPane); });
}

}  // namespace frelt
