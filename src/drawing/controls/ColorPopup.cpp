#include "drawing/controls/ColorPopup.h"

#include <algorithm>

#include "drawing/Scenes.h"
#include "drawing/controls/ColorSlider.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Popover.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/SingleInstance.h"

namespace frelt {

ColorPopupViewController::ColorPopupViewController() {
    registerAction("clearColor_click:", [this](const std::shared_ptr<platform::Object>&) { removeColor(); });
    registerAction("onChangeColorSlider:", [this](const std::shared_ptr<platform::Object>& sender) {
        if (auto slider = std::dynamic_pointer_cast<ColorSlider>(sender)) applySliderColor(*slider);
    });
}

void ColorPopupViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto self = std::static_pointer_cast<ColorPopupViewController>(shared_from_this());
    for (const auto& outlet : colorCircles)
        if (auto circle = outlet.lock()) circle->setDelegate(self);
}

void ColorPopupViewController::viewWillAppear() {
    ViewController::viewWillAppear();
    setPreferredContentSize({252, 153});
    isVisible = true;
    auto slider = colorSlider.lock();
    if (!slider) return;
    slider->prepareForColorChoice(shared_from_this());
}

void ColorPopupViewController::viewWillDisappear() {
    ViewController::viewWillDisappear();
    isVisible = false;
}

void ColorPopupViewController::removeColor() {
    if (!item) return;
    item->setColor(std::nullopt);
    closePopup();
}

void ColorPopupViewController::applySliderColor(ColorSlider& slider) {
    const platform::Color color = slider.currentColor();
    if (!item) return;
    item->setColor(color);
    // A key moves the knob by one step, and the popover stays for the next
    // one, as it stays through a drag until the mouse is let go: the first
    // arrow closed it, a hundredth of the circle away from where the knob
    // stood, and no other hue could be reached from the keyboard.
    const auto event = platform::Application::shared()->currentEvent();
    if (event && event->type == platform::EventType::keyDown) return;
    closePopup();
}

void ColorPopupViewController::colorCircleSelected(const std::shared_ptr<DrawnColorCircle>&,
                                                   const platform::Color& color) {
    if (!item) return;
    item->setColor(color);
    closePopup();
}

void ColorPopupViewController::closePopup() {
    auto manager = ColorPopupManager::shared();
    if (auto controller = manager->popupViewController()) controller->item.reset();
    manager->colorPopover->close();
}

std::shared_ptr<ColorPopupManager> ColorPopupManager::shared() {
    return platform::singleInstance<ColorPopupManager>([] { return std::make_shared<ColorPopupManager>(); });
}

ColorPopupManager::ColorPopupManager() : colorPopover(std::make_shared<platform::Popover>()) {}

std::shared_ptr<ColorPopupViewController> ColorPopupManager::popupViewController() {
    return instantiateSceneOnce(popupViewController_, ColorPopupViewController::storyboardName,
                                ColorPopupViewController::sceneIdentifier);
}

void ColorPopupManager::showColorPopup(const std::shared_ptr<platform::View>& anchor, const TableViewItem::Ptr& entry,
                                       bool fromKeyboard) {
    auto controller = popupViewController();
    colorPopover->setContentViewController(controller);
    colorPopover->setBehavior(platform::PopoverBehavior::transient);
    colorPopover->setChoosesKeyViewWhenShown(fromKeyboard);
    // Without content there is nothing to show.
    if (!controller || !anchor) return;
    controller->item = entry;
    colorPopover->showRelativeToRect(anchor->bounds(), anchor, platform::RectEdge::minX);
    // The keyboard comes to the colour the entry has, as to the chosen one
    // of any group of choices: it came to the first circle whatever the
    // colour, and the arrows had to find the current one again.
    const auto window = controller->view()->window();
    if (!window || !colorPopover->isShown() || !entry) return;
    const auto chosen = circleShowing(controller->colorCircles, entry->color());
    if (!chosen) return;
    window->setInitialFirstResponder(chosen);
    if (fromKeyboard) window->makeFirstResponder(chosen);
}

}  // namespace frelt
