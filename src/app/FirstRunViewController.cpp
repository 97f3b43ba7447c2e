/*
 * Runs a page controller, as its own delegate, over two enum values. Each value becomes its raw
 * string as identifier, and the identifier is turned back into a page to choose the storyboard
 * scene. When a transition ends, the buttons are set anew from the selected index.
 */
#include "app/FirstRunViewController.h"

#include "app/FreltWindowEnum.h"
#include "app/InterfaceResources.h"
#include "platform/appkit/Window.h"

namespace frelt {

FirstRunViewController::FirstRunViewController() {
    registerAction("btnDismissClick:", [this](const std::shared_ptr<platform::Object>& sender) { btnDismissClick(sender); });
}

void FirstRunViewController::viewDidLoad() {
    platform::PageController::viewDidLoad();
    // shared_from_this needs an owning shared_ptr, which does not exist yet in the constructor.
    setDelegate(std::dynamic_pointer_cast<platform::PageControllerDelegate>(shared_from_this()));
    setArrangedObjects({std::any(FirstRunPageEnum::pageOne), std::any(FirstRunPageEnum::pageTwo)});
    setTransitionStyle(platform::PageControllerTransitionStyle::stackBook);
    // The same state updateButtons gives for index 0 of two pages; that method runs only after a
    // transition.
    if (auto b = btnBack.lock()) b->setHidden(true);
    if (auto b = btnForward.lock()) b->setHidden(false);
    if (auto b = btnDismiss.lock()) b->setHidden(true);
}

std::string FirstRunViewController::pageControllerIdentifierForObject(platform::PageController&, const std::any& object) {
    // An object of another type gives a null pointer here, not an exception; the empty identifier
    // matches neither page.
    if (const auto* page = std::any_cast<FirstRunPageEnum>(&object)) return rawValue(*page);
    return {};
}

std::shared_ptr<platform::ViewController> FirstRunViewController::pageControllerViewControllerForIdentifier(
    platform::PageController&, const std::string& identifier) {
    // An unknown identifier gives nullopt, which equals neither page and so ends in the blank
    // controller.
    const auto page = firstRunPageFromRawValue(identifier);
    if (page == FirstRunPageEnum::pageOne) return loadPage("FirstRunSheet1");
    if (page == FirstRunPageEnum::pageTwo) return loadPage("FirstRunSheet2");
    return std::make_shared<platform::ViewController>();
}

void FirstRunViewController::pageControllerDidEndLiveTransition(platform::PageController& pc) {
    pc.completeTransition();
    updateButtons();
}

std::shared_ptr<platform::ViewController> FirstRunViewController::loadPage(const std::string& sceneIdentifier) {
    if (auto page = instantiateScene<platform::ViewController>(storyboardName, sceneIdentifier)) return page;
    return std::make_shared<platform::ViewController>();
}

void FirstRunViewController::updateButtons() {
    const long count = static_cast<long>(arrangedObjects().size());
    const long index = selectedIndex();
    // With two pages, index 0 keeps these values and index 1 shows Back and Dismiss. Without pages
    // only Dismiss is left, so the dialog can still be closed.
    bool back = false, forward = true, dismiss = false;
    if (count == 0) {
        forward = false;
        dismiss = true;
    } else if (index == count - 1 && index != 0) {
        back = true;
        forward = false;
        dismiss = true;
    }
    // Read before any button is hidden, since the check below compares this responder with the one
    // left afterwards.
    const auto win = view()->window();
    const auto focused = win ? win->firstResponder() : nullptr;
    const auto isButton = [&](const auto& outlet) {
        // The null check keeps an expired outlet from matching when nothing has the focus.
        return focused && focused == std::static_pointer_cast<platform::Responder>(outlet.lock());
    };
    const bool buttonFocused = isButton(btnBack) || isButton(btnForward) || isButton(btnDismiss);
    if (auto b = btnBack.lock()) b->setHidden(!back);
    if (auto b = btnForward.lock()) b->setHidden(!forward);
    if (auto b = btnDismiss.lock()) b->setHidden(!dismiss);
    // A button pressed from the keyboard that its page hides hands the
    // keyboard to the one in the default place, or it would fall to nothing.
    if (buttonFocused && win && win->firstResponder() != focused) {
        // Forward pressed on the first page passes the focus to Dismiss; Back pressed on the
        // second passes it to Forward.
        if (auto b = (forward ? btnForward : btnDismiss).lock(); b && !b->isHidden()) win->makeFirstResponder(b);
    }
}

void FirstRunViewController::btnDismissClick(const std::shared_ptr<platform::Object>&) {
    FreltWindow::closeWindow(FreltWindowEnum::firstRun);
}

}  // namespace frelt
