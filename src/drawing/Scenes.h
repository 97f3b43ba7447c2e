#pragma once
// View controllers made by the scenes of storyboards: the scenes themselves
// are built in code and registered by the shell at launch; the views below
// it ask for them by storyboard and identifier.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/appkit/Storyboard.h"
#include "platform/appkit/View.h"
#include "platform/appkit/ViewController.h"

namespace frelt {

// A view controller made by a scene: `layout` builds its view tree, sets it
// as the controller's view and connects the outlets; the views are then
// woken. Everything else is the controller's own class.
template <class Controller>
class SceneController final : public Controller {
public:
    using Layout = std::function<void(Controller&)>;
    explicit SceneController(Layout layout) : layout_(std::move(layout)) {}

    void loadView() override {
        if (layout_) layout_(*this);
        if (this->isViewLoaded()) this->view()->forEachInTree([](platform::View& v) { v.awakeFromNib(); });
    }

private:
    Layout layout_;
};

template <class Controller>
std::shared_ptr<Controller> makeSceneController(typename SceneController<Controller>::Layout layout) {
    return std::make_shared<SceneController<Controller>>(std::move(layout));
}

// The controller a storyboard's scene makes, as a T; none when the
// storyboard or the scene is missing or fails, or makes something else.
template <class T>
std::shared_ptr<T> instantiateScene(const std::string& storyboard, const std::string& identifier) {
    auto board = platform::Storyboard::storyboardWithName(storyboard);
    return board ? board->instantiateControllerWithIdentifier<T>(identifier) : nullptr;
}

// The controller of a scene made on first use and kept in `slot`, also when
// the scene could not be made: it is not tried again.
template <class T>
std::shared_ptr<T> instantiateSceneOnce(std::optional<std::shared_ptr<T>>& slot, const std::string& storyboard,
                                        const std::string& identifier) {
    if (!slot) slot = instantiateScene<T>(storyboard, identifier);
    return *slot;
}

}  // namespace frelt
