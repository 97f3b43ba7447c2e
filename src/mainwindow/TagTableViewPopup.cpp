/*
 * Gives the popup its reset action and its tint on showing, and has the manager join the popover
 * to content that is made once and kept in controller_. setupPopover has to run before the popover
 * shows, since it puts in both the content and the delegate through which popoverDidClose reaches
 * the row. The row sets currentIconTag before that, too, as viewWillAppear reads the tag's colour
 * at that moment.
 */
#include "mainwindow/TagTableViewPopup.h"

#include "app/InterfaceResources.h"
#include "hotkeys/RecordView.h"
#include "drawing/controls/ColorSlider.h"

namespace frelt {

TagTableViewPopupViewController::TagTableViewPopupViewController() {
    registerAction("btnDefaultClick:", [this](const std::shared_ptr<platform::Object>&) { resetToDefault(); });
}

void TagTableViewPopupViewController::viewWillAppear() {
    TagAppearancePopupViewController::viewWillAppear();
    isVisible = true;
    // isVisible is set by now, so a popup without a tag still counts as visible.
    if (!currentIconTag) return;
    tintColor = currentIconTag->color();
    applyTintColor();
    if (auto slider = colorSlider.lock()) slider->prepareForColorChoice(shared_from_this());
}

void TagTableViewPopupViewController::viewWillDisappear() {
    isVisible = false;
    TagAppearancePopupViewController::viewWillDisappear();
}

TagTableViewPopupManager::TagTableViewPopupManager() : popover(std::make_shared<platform::Popover>()) {}

std::shared_ptr<TagTableViewPopupViewController> TagTableViewPopupManager::tagTableViewPopupViewController() {
    return instantiateSceneOnce(controller_, TagTableViewPopupViewController::storyboardName,
                                TagTableViewPopupViewController::sceneIdentifier);
}

void TagTableViewPopupManager::setupPopover() {
    const auto controller = tagTableViewPopupViewController();
    if (!controller) return;
    controller->becomeContentOf(popover);
    // Opened by Space on the row's symbol as much as by a click: the keys
    // pressed next reach its first colour, not nowhere until a Tab.
    popover->setChoosesKeyViewWhenShown(true);
    popover->setDelegate(std::dynamic_pointer_cast<platform::PopoverDelegate>(shared_from_this()));
}

void TagTableViewPopupManager::popoverDidClose(const platform::Notification&) {
    // customDelegate is weak: a row that is gone by the time the popover closes is passed over.
    if (auto delegate = customDelegate.lock()) delegate->popupDidClose();
}

bool TagTableView::validateProposedFirstResponder(const std::shared_ptr<platform::Responder>& responder,
                                                  const platform::Event* event) {
    // A responder of another kind, or null, fails the cast and gets the base class's answer.
    return std::dynamic_pointer_cast<RecordView>(responder) != nullptr ||
           TableView::validateProposedFirstResponder(responder, event);
}

}  // namespace frelt
