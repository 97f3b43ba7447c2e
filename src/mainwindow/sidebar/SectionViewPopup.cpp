/*
 * Runs the popup that edits one sidebar tag. The manager sets the item and row on the controller
 * and then shows the popover; viewWillAppear fills the controls from the tag it finds through the
 * item's tag string. The buttons and recorders act on that same item: a recorded hotkey goes
 * straight to the tag, while a deletion is followed by a rebuild of the stored data. Changes of
 * icon or colour are passed on to the sidebar and the entry table. setupPopover has to run before
 * showSectionPopup, because it gives the popover its content.
 */
#include "mainwindow/sidebar/SectionViewPopup.h"

#include "app/FreltManager.h"
#include "app/InterfaceResources.h"
#include "drawing/controls/ColorSlider.h"
#include "hotkeys/HotKeyCenter.h"
#include "hotkeys/HotKeyManager.h"
#include "mainwindow/MainOutlineView.h"
#include "mainwindow/MainTableView.h"
#include "mainwindow/MainViewController.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Layer.h"
#include "platform/appkit/Popover.h"
#include "platform/appkit/TextField.h"
#include "platform/dispatch/Dispatch.h"
#include "settings/RecorderStyle.h"
#include "store/DataStorage.h"
#include "store/TagManager.h"

namespace frelt {

SectionViewPopupViewController::SectionViewPopupViewController() {
    registerAction("btnLaunchAllClick:", [this](const std::shared_ptr<platform::Object>&) { launchAll(); });
    registerAction("btnDeleteTagClick:", [this](const std::shared_ptr<platform::Object>&) { deleteTag(); });
    registerAction("btnChangeIconClick:", [this](const std::shared_ptr<platform::Object>&) { toggleIconRow(); });
    registerAction("btnDefaultIconClick:", [this](const std::shared_ptr<platform::Object>&) { resetToDefault(); });
}

// Searches by name on each call and keeps no pointer to the tag, so the result follows the
// registry. Callers must handle null, which is also the result when no item is set.
iconTag::Ptr SectionViewPopupViewController::findIconTag() const {
    if (!currentSourcelistItem) return nullptr;
    return TagManager::shared()->tagWithName(currentSourcelistItem->tag());
}

void SectionViewPopupViewController::viewWillAppear() {
    TagAppearancePopupViewController::viewWillAppear();
    isVisible = true;
    // Without a tag nothing below runs, neither the filling of the controls nor the pausing of the
    // hotkeys.
    const auto tag = findIconTag();
    if (!tag) return;
    if (auto panel = backgroundPanel.lock()) setUpPopupBackgroundPanel(*panel);
    if (auto slider = colorSlider.lock()) slider->prepareForColorChoice(shared_from_this());
    // viewDidDisappear must pass the same pauser value, or the hotkeys would stay paused after the
    // popup is gone.
    HotKeyManager::shared()->setHotkeysPaused(true, HotKeyManager::Pauser::tagPopup);
    needsRebuild = false;
    needsRedraw = false;
    // The controller is kept between showings, so an icon row left open last time is closed here:
    // the height goes back to 487 - 200 = 287 points.
    resizePopover(false);
    if (auto label = lblTagName.lock()) label->setStringValue(currentSourcelistItem->name());
    if (auto image = imageTagSymbol.lock()) image->setImage(currentSourcelistItem->icon());
    auto self = std::static_pointer_cast<SectionViewPopupViewController>(shared_from_this());
    if (auto recorder = hotkey.lock()) {
        recorder->setKeyCombo(tag->hotkey());
        applyDefaultStyle(*recorder, self);
    }
    if (auto recorder = hotkeyLaunchAll.lock()) {
        recorder->setKeyCombo(tag->hotkeyLaunchAll());
        applyDefaultStyle(*recorder, self);
    }
    tintColor = tag->color();
    applyTintColor();
}

void SectionViewPopupViewController::viewDidDisappear() {
    TagAppearancePopupViewController::viewDidDisappear();
    HotKeyManager::shared()->setHotkeysPaused(false, HotKeyManager::Pauser::tagPopup);
    isVisible = false;
}

void SectionViewPopupViewController::launchAll() {
    if (!currentSourcelistItem) return;
    // The string is copied into the block, which runs in a later turn of the main queue and so
    // does not depend on which item the controller holds by then.
    const std::string tag = currentSourcelistItem->tag();
    platform::dispatch::Queue::main()->async([tag] { DataStorage::shared()->launchAllEntriesOfTag(tag); });
    if (auto shown = popover.lock()) shown->close();
}

void SectionViewPopupViewController::deleteTag() {
    if (!currentSourcelistItem || currentSourcelistItem->tag().empty()) return;
    const std::string tag = currentSourcelistItem->tag();
    // If the user declines, or the deletion on the next line fails, the popup stays open and no
    // rebuild takes place.
    if (!TagManager::confirmRemoveTag(tag)) return;
    if (!TagManager::shared()->deleteTag(tag)) return;
    needsRebuild = true;
    DataStorage::shared()->rebuildData(RebuildDataReason::sectionViewPopup);
    if (auto shown = popover.lock()) shown->close();
}

void SectionViewPopupViewController::toggleIconRow() {
    const auto stack = stackView.lock();
    if (!stack) return;
    const auto rows = stack->arrangedSubviews();
    if (rows.size() < 3) return;
    // The row's own hidden flag is the state that is toggled: hidden asks for showing, visible for
    // hiding.
    resizePopover(rows[2]->isHidden());
}

void SectionViewPopupViewController::redrawSidebarSelection() {
    needsRedraw = true;
    const auto controller = FreltManager::shared()->viewControllerMain();
    if (!controller || !needsRedraw) return;
    if (auto sidebar = controller->sectionView.lock()) sidebar->redrawSelected();
}

void SectionViewPopupViewController::tagAppearanceDidChange() {
    redrawSidebarSelection();
    // A search may show the tag's own row in the list beside the popup; its
    // symbol is made as the row is filled, so the row is filled again.
    const auto controller = FreltManager::shared()->viewControllerMain();
    const auto table = controller ? controller->mainTableView.lock() : nullptr;
    // A folder's item has an empty tag and so names no row that could be filled again.
    if (table && currentSourcelistItem && !currentSourcelistItem->tag().empty())
        table->iconDidChange(currentSourcelistItem->tag());
}

void SectionViewPopupViewController::resizePopover(bool show) {
    const auto shown = popover.lock();
    const auto stack = stackView.lock();
    if (!shown || !stack) return;
    const auto rows = stack->arrangedSubviews();
    if (rows.size() < 3) return;
    const auto& iconRow = rows[2];
    // Not the row's height now: on a low screen it may have been made lower.
    const double rowHeight = iconRowHeight;
    const platform::Size size = shown->contentSize();
    // Only a resize of the open popover is animated. The flag is cleared again at the end, so the
    // next opening is not animated.
    if (shown->isShown()) shown->setAnimates(true);
    if (show) {
        // The popover grows before the row appears, and below the row is hidden before the popover
        // shrinks, so the visible row never has to fit into the short height. A height that
        // already matches leaves both untouched.
        if (size.height != fullHeight) {
            shown->setContentSize({size.width, fullHeight});
            iconRow->setHidden(false);
        }
    } else if (size.height != fullHeight - rowHeight) {
        iconRow->setHidden(true);
        shown->setContentSize({size.width, fullHeight - rowHeight});
    }
    stack->setNeedsLayout(true);
    stack->layoutSubtreeIfNeeded();
    shown->setAnimates(false);
}

bool SectionViewPopupViewController::recordViewCanRecordKeyCombo(RecordView&, const KeyCombo::Ptr& keyCombo) {
    // A null combination holds nothing to look up and is let through; recordViewDidChangeKeyCombo
    // then hands the null on to the tag.
    return !keyCombo || !HotKeyCenter::shared()->isRegistered(*keyCombo);
}

void SectionViewPopupViewController::recordViewDidChangeKeyCombo(RecordView& recordView,
                                                                  const KeyCombo::Ptr& keyCombo) {
    const auto tag = findIconTag();
    if (!tag) return;
    // Both recorders report here and are told apart by address. A recorder that is gone locks to
    // null, which never equals the address of a reference, so a call from an unknown view changes
    // nothing.
    if (&recordView == hotkey.lock().get()) tag->setHotkey(keyCombo);
    else if (&recordView == hotkeyLaunchAll.lock().get()) tag->setHotkeyLaunchAll(keyCombo);
}

// --- the manager

SectionViewPopupManager::SectionViewPopupManager() : sectionViewPopover(std::make_shared<platform::Popover>()) {}

std::shared_ptr<SectionViewPopupViewController> SectionViewPopupManager::sectionViewPopupViewController() {
    return instantiateSceneOnce(controller_, SectionViewPopupViewController::storyboardName,
                                SectionViewPopupViewController::sceneIdentifier);
}

void SectionViewPopupManager::setupPopover() {
    const auto controller = sectionViewPopupViewController();
    if (!controller) return;
    controller->becomeContentOf(sectionViewPopover);
    // Opened by the Menu key as much as by a click: the keys pressed next
    // reach its first control, not nowhere until a Tab.
    sectionViewPopover->setChoosesKeyViewWhenShown(true);
}

void SectionViewPopupManager::showSectionPopup(const std::shared_ptr<platform::View>& view,
                                               const SourceListItem::Ptr& item, long index) {
    const auto controller = sectionViewPopupViewController();
    if (!controller || !view) return;
    // The item must be set before the popover is shown, since viewWillAppear reads the tag, name
    // and icon from it.
    controller->currentSourcelistItem = item;
    controller->index = index;
    // The row reaches from the window's edge, the cell only from where its
    // depth indents it: anchored at the cell, the popup lay over the
    // sidebar's left side and the parents' disclosure triangles.
    platform::Rect anchor = view->bounds();
    // A null source view means window coordinates, so this is the window's left edge as seen from
    // the cell. For a cell 200 points wide that starts 30 points in, it is -30, and the anchor
    // becomes x = -30 with width 200 - (-30) = 230; the right edge stays at 200.
    const double windowEdge = view->convertPointFromView(platform::Point{0, 0}, nullptr).x;
    if (windowEdge < anchor.minX())
        anchor = platform::Rect(windowEdge, anchor.minY(), anchor.maxX() - windowEdge, anchor.height());
    sectionViewPopover->showRelativeToRect(anchor, view, platform::RectEdge::minX);
}

}  // namespace frelt
