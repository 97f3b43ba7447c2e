/*
 * Asks one question in a modal window and returns the typed text. showURLInputDialog makes the
 * window from a registered scene, fills in question and icon, and blocks in the modal run. OK,
 * Cancel and Return only record a response and close the window; the closing then reaches
 * viewWillDisappear, which takes the text from the field and ends the modal run with that
 * response. The response therefore has to be set before the window closes.
 */
#include "sources/urls/URLInputDialog.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/Storyboard.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowController.h"
#include "sources/icons/IconImages.h"
#include "sources/urls/OpeningApplication.h"
#include "sources/urls/URLRegExParser.h"
#include "store/LocalizedStrings.h"

namespace frelt {

namespace {

constexpr const char* kStoryboard = "DialogURLInput";
constexpr const char* kWindowController = "URLInputWindowController";

// Return in the field answers like the OK button.
class ReturnAnswers : public platform::ControlTextEditingDelegate {
public:
    // The controller owns this delegate through fieldDelegate_, so a strong pointer back would
    // keep both alive for good.
    explicit ReturnAnswers(std::weak_ptr<URLInputViewController> owner) : owner_(std::move(owner)) {}
    void controlTextDidEndEditing(const platform::Notification& notification) override {
        // Editing also ends when the focus moves elsewhere, for example with Tab; that must not
        // answer the dialog.
        if (platform::textMovement(notification) != platform::textmovement::returnKey) return;
        if (auto owner = owner_.lock()) owner->btnOKClick();
    }

private:
    std::weak_ptr<URLInputViewController> owner_;
};

std::shared_ptr<platform::Window> windowOf(URLInputViewController& controller) {
    const auto view = controller.view();
    return view ? view->window() : nullptr;
}

}  // namespace

// Frames count from the top: the label ends at 24 + 58 = 82, eight points above the field at 90.
// OK ends at 380 + 80 = 460, flush with the field's right edge at 100 + 360.
void URLInputViewController::loadView() {
    using platform::Rect;
    auto root = std::make_shared<platform::View>(Rect(0, 0, contentWidth, contentHeight));
    auto image = std::make_shared<platform::ImageView>(Rect(20, 20, 64, 64));
    // A template's question can be a sentence: it wraps over the space above
    // the field instead of being cut after its first line.
    auto label = platform::TextField::label("");
    label->setFrame(Rect(100, 24, 360, 58));
    label->setMaximumNumberOfLines(3);
    auto field = platform::TextField::textField();
    field->setFrame(Rect(100, 90, 360, 24));
    auto ok = platform::Button::withTitle(L10n::dialogtext_ok.value());
    ok->setFrame(Rect(380, 170, 80, 28));
    auto cancel = platform::Button::withTitle(L10n::dialogtext_cancel.value());
    cancel->setFrame(Rect(290, 170, 80, 28));
    // The handlers live in buttons that the controller's own view holds, so they take it weakly.
    // shared_from_this needs a controller already held by a shared pointer, as the scene factory
    // makes it.
    const std::weak_ptr<URLInputViewController> weak =
        std::static_pointer_cast<URLInputViewController>(shared_from_this());
    ok->setActionHandler([weak](const std::shared_ptr<platform::Control>& sender) {
        if (auto self = weak.lock()) self->btnOKClick(sender);
    });
    cancel->setActionHandler([weak](const std::shared_ptr<platform::Control>& sender) {
        if (auto self = weak.lock()) self->btnCancelClick(sender);
    });
    for (const std::shared_ptr<platform::View>& v : std::vector<std::shared_ptr<platform::View>>{image, label, field, cancel, ok})
        root->addSubview(v);
    // The members are weak: the view tree owns the controls, and the locals keep them alive until
    // setView has stored the root.
    imageURL = image;
    labelURL = label;
    inputURL = field;
    setView(root);
}

void URLInputViewController::setDialogLabel(std::optional<std::string> label) {
    dialogLabel_ = std::move(label);
    if (!dialogLabel_) return;
    // Called for its effect: the view has to be loaded before labelURL points to anything.
    view();
    if (auto field = labelURL.lock())
        field->setStringValue(dialogLabel_->empty() ? L10n::openURLInput.value() : *dialogLabel_);
}

void URLInputViewController::setDialogURL(std::optional<std::string> url) {
    dialogURL_ = std::move(url);
    if (!dialogURL_) return;
    view();
    // Only the answer for the URL set last counts.
    const auto turn = ++iconTurn_;
    const std::weak_ptr<URLInputViewController> weak =
        std::static_pointer_cast<URLInputViewController>(shared_from_this());
    // Each lookup carries its own turn number. If a second URL is set while the first is still
    // being looked up, iconTurn_ is 2 and the late answer of turn 1 is dropped. The controller may
    // also be gone by then, hence the weak pointer.
    const auto showIcon = [weak, turn](std::shared_ptr<platform::Image> icon) {
        const auto self = weak.lock();
        if (!self || turn != self->iconTurn_) return;
        if (!icon) icon = platform::Image::imageNamed("url_Custom");
        if (auto image = self->imageURL.lock()) image->setImage(icon);
    };
    // The lookup needs a plain URL, so the placeholders come out first. A template that does not
    // parse leaves the target empty and gets the fallback image at once.
    std::optional<platform::URL> target;
    if (auto parsed = ParsedURL::make(*dialogURL_, std::nullopt))
        target = platform::URL::fromUserString(parsed->urlRegExParser->urlStringWithoutPlaceholders());
    if (!target) return showIcon(nullptr);
    // The application and its icon may lie on a disk that does not answer:
    // the dialog takes the answer typed meanwhile, and shows the icon once found.
    lookUpOpeningApplication(*target, [showIcon](const std::optional<OpeningApplication>& opening) {
        showIcon(opening ? opening->icon : nullptr);
    });
}

void URLInputViewController::viewWillAppear() {
    if (const auto window = windowOf(*this)) {
        window->setTitleVisibility(platform::TitleVisibility::hidden);
        // The content reaches under the transparent title bar, and the window can be dragged by
        // its background.
        window->setStyleMask(window->styleMask() | platform::stylemask::fullSizeContentView);
        window->setTitlebarAppearsTransparent(true);
        window->setMovableByWindowBackground(true);
    }
    setPreferredContentSize({contentWidth, contentHeight});
    // Held in a member so that the delegate lives as long as the controller, whatever kind of
    // reference the field keeps.
    fieldDelegate_ = std::make_shared<ReturnAnswers>(std::static_pointer_cast<URLInputViewController>(shared_from_this()));
    if (auto field = inputURL.lock()) field->setDelegate(fieldDelegate_);
}

// Also reached from the Return key, without a sender. The response goes in first, because closing
// leads to viewWillDisappear, which reads it.
void URLInputViewController::btnOKClick(const std::shared_ptr<platform::Object>&) {
    modalResponse = platform::modalresponse::ok;
    if (const auto window = windowOf(*this)) window->close();
}

void URLInputViewController::btnCancelClick(const std::shared_ptr<platform::Object>&) {
    modalResponse = platform::modalresponse::cancel;
    if (const auto window = windowOf(*this)) window->close();
}

void URLInputViewController::viewWillDisappear() {
    const auto app = platform::Application::shared();
    // No response means the window went away without a button or Return; that counts as
    // cancelling.
    if (!modalResponse) {
        dialogResult = std::nullopt;
        app->stopModalWithCode(platform::modalresponse::cancel);
        return;
    }
    // Cancel passes here too and leaves the typed text in dialogResult; showURLInputDialog drops
    // it because the code is not OK.
    if (auto field = inputURL.lock()) dialogResult = field->stringValue();
    app->stopModalWithCode(*modalResponse);
}

void registerURLInputDialogScene() {
    // The dialog shows named images.
    installNamedImages();
    // The factory builds a new window and controller on every run, so no answer or text carries
    // over from an earlier question.
    platform::SceneRegistry::shared()->registerScene(kStoryboard, kWindowController, [] {
        auto window = std::make_shared<platform::Window>(
            platform::Rect(0, 0, URLInputViewController::contentWidth, URLInputViewController::contentHeight));
        auto controller = std::make_shared<platform::WindowController>(window);
        controller->setContentViewController(std::make_shared<URLInputViewController>());
        return controller;
    });
}

// OK with an empty field gives an empty string, which callers can tell from none, the result of
// cancelling or of any failed step below.
std::optional<std::string> showURLInputDialog(const std::string& urlTemplate, const std::string& question) {
    const auto registry = platform::SceneRegistry::shared();
    // A scene already registered under this name is left in place.
    if (!registry->hasStoryboard(kStoryboard)) registerURLInputDialogScene();
    const auto storyboard = platform::Storyboard::storyboardWithName(kStoryboard);
    if (!storyboard) return std::nullopt;
    const auto windowController = storyboard->instantiateControllerWithIdentifier<platform::WindowController>(kWindowController);
    if (!windowController) return std::nullopt;
    const auto window = windowController->window();
    if (!window) return std::nullopt;
    const auto controller = std::dynamic_pointer_cast<URLInputViewController>(window->contentViewController());
    if (!controller) return std::nullopt;
    controller->setDialogLabel(question);
    controller->setDialogURL(urlTemplate);
    // The title bar does not show it, but the window list and the task
    // switcher name the dialog by its question.
    window->setTitle(question.empty() ? L10n::openURLInput.value() : question);
    // Blocks here, with events still handled, until the modal session is stopped.
    const auto response = platform::Application::shared()->runModalForWindow(window);
    // An answer that ended the session without closing the window (a
    // scripted one) leaves it open: it goes now, its answer already given.
    const std::optional<std::string> result = controller->dialogResult;
    // Closing can run viewWillDisappear, which clears dialogResult when no response was recorded;
    // the copy taken above is not affected.
    if (window->isVisible()) window->close();
    if (response == platform::modalresponse::ok) return result;
    return std::nullopt;
}

}  // namespace frelt
