#include "settings/panes/ConfigViewControllerAddModifyURL.h"

#include "app/FreltWindowEnum.h"
#include "platform/appkit/Image.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "settings/panes/PaneSupport.h"
#include "sources/open/OpenObject.h"
#include "sources/urls/DatastorageHandlerURLObjects.h"
#include "sources/urls/OpeningApplication.h"
#include "sources/urls/URLManager.h"
#include "store/DataStorage.h"
#include "store/LocalizedStrings.h"

namespace frelt {

namespace {

using Self = ConfigViewControllerAddModifyURL;

// The position a menu item or a control carries in its tag.
std::optional<long> tagOf(const std::shared_ptr<platform::Object>& sender) {
    if (const auto item = std::dynamic_pointer_cast<platform::MenuItem>(sender)) return item->tag();
    if (const auto view = std::dynamic_pointer_cast<platform::View>(sender)) return view->tag();
    return std::nullopt;
}

template <class T>
std::shared_ptr<T> elementAt(const std::vector<std::shared_ptr<T>>& list, std::optional<long> index) {
    if (!index || *index < 0 || static_cast<std::size_t>(*index) >= list.size()) return nullptr;
    return list[static_cast<std::size_t>(*index)];
}

}  // namespace

ConfigViewControllerAddModifyURL::ConfigViewControllerAddModifyURL()
    : placeholderMenu(std::make_shared<platform::Menu>()), templateMenu(std::make_shared<platform::Menu>()) {
    registerAction("buttonOKClick:", [this](const auto&) { buttonOKClick(); });
    registerAction("buttonCancelClick:", [this](const auto&) { buttonCancelClick(); });
    registerAction("buttonURLTestClick:", [this](const auto&) { buttonURLTestClick(); });
    registerAction("buttonURLReplaceWithTemplateClick:", [this](const auto&) { buttonURLReplaceWithTemplateClick(); });
    registerAction("buttonURLInsertPlaceholderClick:", [this](const auto&) { buttonURLInsertPlaceholderClick(); });
    registerAction("mnu_ReplaceWithTemplate:", [this](const auto& sender) { mnu_ReplaceWithTemplate(sender); });
    registerAction("mnu_InsertPlaceholder:", [this](const auto& sender) { mnu_InsertPlaceholder(sender); });
}

void Self::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    if (auto field = textFieldSiteURL.lock()) field->maxLength = urlMaxLength;
    if (auto field = textFieldSiteTitle.lock()) field->maxLength = titleMaxLength;
    if (auto field = textFieldSiteComment.lock()) field->maxLength = commentMaxLength;
    if (auto field = textFieldSiteURL.lock()) {
        const std::weak_ptr<Self> weak = sharedAs<Self>();
        field->didChangeHandler = [weak] {
            if (auto self = weak.lock()) self->urlTextChanged();
        };
        field->willBecomeFirstResponder = [weak] {
            if (auto self = weak.lock()) self->refreshButtonStates();
        };
        field->didEndEditingHandler = [weak] {
            if (auto self = weak.lock()) {
                if (const auto url = self->textFieldSiteURL.lock())
                    if (const auto editor = url->currentEditor()) self->urlCaret_ = editor->selectedRange();
                self->refreshHostPreview(true);
                self->refreshButtonStates();
            }
        };
    }
}

void Self::viewWillAppear() {
    platform::ViewController::viewWillAppear();
    if (auto field = textFieldSiteURL.lock()) field->setStringValue(newOrModifyURL.value_or(""));
    if (auto field = textFieldSiteTitle.lock()) field->setStringValue(newOrModifyTitle.value_or(""));
    if (auto field = textFieldSiteComment.lock()) field->setStringValue(newOrModifyComment.value_or(""));
    hideErrorlabel();
    buildPlaceholderMenu();
    buildTemplateMenu();
    setPreferredContentSize({750, 325});
}

void Self::viewDidDisappear() {
    platform::ViewController::viewDidDisappear();
    reset();
}

void Self::reset() {
    urlCaret_.reset();
    newOrModifyURL.reset();
    showNewOrModifyURL();
    newOrModifyTitle.reset();
    if (auto field = textFieldSiteTitle.lock()) field->setStringValue("");
    newOrModifyComment.reset();
    if (auto field = textFieldSiteComment.lock()) field->setStringValue("");
    newOrModifyTag.reset();
    referenceTableViewItem.reset();
    loadReferenceItem();
}

// --- filling

void Self::showNewOrModifyURL() {
    if (auto field = textFieldSiteURL.lock()) field->setStringValue(newOrModifyURL.value_or(""));
    colourURL();
    refreshURLStatistics();
    refreshHostPreview(true);
    refreshButtonStates();
}

void Self::loadReferenceItem() {
    if (!referenceTableViewItem || referenceTableViewItem->itemType() != ListviewItemType::url) return;
    newOrModifyURL = referenceTableViewItem->path();
    showNewOrModifyURL();
    newOrModifyTitle = referenceTableViewItem->name();
    if (auto field = textFieldSiteTitle.lock()) field->setStringValue(*newOrModifyTitle);
    newOrModifyComment = referenceTableViewItem->comment();
    if (auto field = textFieldSiteComment.lock()) field->setStringValue(*newOrModifyComment);
}

// --- the URL field and what follows it

void Self::colourURL() {
    const auto field = textFieldSiteURL.lock();
    if (!field) return;
    // While someone types, the same characters only take new colours: the
    // edit and the cursor stay where they are.
    field->setAttributedStringValue(urlAttributedStringParser.attributedString(field->stringValue()));
}

void Self::urlTextChanged() {
    colourURL();
    refreshURLStatistics();
    resetHostPreview();
    refreshButtonStates();
}

void Self::refreshURLStatistics() {
    const auto field = textFieldSiteURL.lock();
    const auto stats = urlTextStats.lock();
    if (!field || !stats) return;
    const auto count = platform::text::graphemeCount(field->stringValue());
    stats->setStringValue(std::to_string(count) + " (max.: " + std::to_string(urlMaxLength) + ")");
}

void Self::refreshButtonStates() {
    const auto field = textFieldSiteURL.lock();
    if (!field) return;
    if (auto button = urlTest.lock()) button->setEnabled(platform::text::graphemeCount(field->stringValue()) >= 4);
    if (auto button = urlInsertPlaceholder.lock()) button->setEnabled(field->isCurrentlyEditing || urlCaret_);
}

void Self::resetHostPreview() {
    if (auto label = urlHostPath.lock()) label->setStringValue("");
    if (auto image = urlHostImage.lock()) image->setImage(platform::Image::imageNamed("toolbar_question"));
    if (auto button = urlTest.lock()) button->setEnabled(false);
}

void Self::refreshHostPreview(bool thenButtonStates) {
    const auto field = textFieldSiteURL.lock();
    if (!field) return;
    // Only the answer for the URL shown last counts.
    const auto turn = ++hostPreviewTurn_;
    const auto url = DatastorageHandlerURLObjects::urlWithoutPlaceholders(DatastorageHandlerURLObjects::trimmingBlanks(field->stringValue()));
    if (!url) return resetHostPreview();
    // The application and its icon may lie on a disk that does not answer:
    // the dialog goes on taking keys while they are looked up.
    lookUpOpeningApplication(*url, [weak = std::weak_ptr<Self>(sharedAs<Self>()), turn,
                                    thenButtonStates](const std::optional<OpeningApplication>& opening) {
        const auto self = weak.lock();
        if (!self || turn != self->hostPreviewTurn_) return;
        if (!opening) {
            self->resetHostPreview();
        } else {
            if (auto label = self->urlHostPath.lock()) label->setStringValue(opening->application.path());
            if (auto image = self->urlHostImage.lock()) image->setImage(opening->icon);
            if (auto button = self->urlTest.lock()) button->setEnabled(true);
        }
        if (thenButtonStates) self->refreshButtonStates();
    });
}

// --- menus

void Self::buildPlaceholderMenu() {
    placeholderMenu->removeAllItems();
    const auto& placeholders = URLManager::shared()->urlPlaceholders;
    for (std::size_t i = 0; i < placeholders.size(); ++i) {
        auto item = placeholderMenu->addItem(placeholders[i]->title, "mnu_InsertPlaceholder:");
        item->setTag(static_cast<long>(i));
        item->setTarget(shared_from_this());
    }
}

void Self::buildTemplateMenu() {
    templateMenu->removeAllItems();
    const auto manager = URLManager::shared();
    manager->cleanUpAndSortTemplates();
    for (std::size_t i = 0; i < manager->urlTemplates.size(); ++i) {
        auto item = templateMenu->addItem(manager->urlTemplates[i]->title, "mnu_ReplaceWithTemplate:");
        item->setTag(static_cast<long>(i));
        item->setTarget(shared_from_this());
    }
}

void Self::popUpMenu(const std::shared_ptr<platform::Menu>& menu, const std::shared_ptr<platform::Button>& button) {
    if (!button) return;
    // Half a button's height below the button, where it leaves the button in
    // sight (y grows downwards here: above its top, the menu covered it).
    // Asked for by the button itself, not by the dialog around it, so that
    // where there is no room below (the dialog at the screen's bottom) the
    // menu goes above the button, not over it.
    const double height = button->bounds().height();
    menu->popUp(nullptr, {button->bounds().minX(), button->bounds().maxY() + height / 2}, button);
}

void Self::buttonURLReplaceWithTemplateClick() { popUpMenu(templateMenu, urlReplaceWithTemplate.lock()); }

void Self::buttonURLInsertPlaceholderClick() { popUpMenu(placeholderMenu, urlInsertPlaceholder.lock()); }

void Self::mnu_ReplaceWithTemplate(const std::shared_ptr<platform::Object>& sender) {
    const auto chosen = elementAt(URLManager::shared()->urlTemplates, tagOf(sender));
    const auto field = textFieldSiteURL.lock();
    if (!chosen || !field) return;
    field->setStringValue(chosen->value);
    // A placeholder goes after the template, wherever the caret was before.
    if (urlCaret_) urlCaret_ = platform::TextRange{chosen->value.size(), 0};
    colourURL();
    refreshURLStatistics();
    refreshHostPreview();
}

void Self::mnu_InsertPlaceholder(const std::shared_ptr<platform::Object>& sender) {
    const auto chosen = elementAt(URLManager::shared()->urlPlaceholders, tagOf(sender));
    const auto field = textFieldSiteURL.lock();
    const auto window = field ? field->window() : nullptr;
    if (!chosen || !window) return;
    // Chosen after the keyboard left the field: the field takes it back,
    // with the caret where it was, and the user types on after the placeholder.
    const bool resume = !field->currentEditor() && urlCaret_;
    if (resume && !window->makeFirstResponder(field)) return;
    const auto editor = std::dynamic_pointer_cast<platform::TextView>(window->fieldEditor(false, field));
    // Only the URL field's own editing session takes the placeholder.
    if (!editor || field->currentEditor() != editor) return;
    if (resume) editor->setSelectedRange(*urlCaret_);
    editor->replaceCharacters(editor->selectedRange(), chosen->value);
    colourURL();
    refreshURLStatistics();
    refreshHostPreview();
}

// --- trying, saving, closing

void Self::buttonURLTestClick() {
    const auto field = textFieldSiteURL.lock();
    if (!field) return;
    OpenObject::shared()->openURLString(DatastorageHandlerURLObjects::trimmingBlanks(field->stringValue()));
}

bool Self::saveURL() {
    auto textOf = [](const std::weak_ptr<CustomTextField>& outlet) {
        const auto field = outlet.lock();
        return field ? DatastorageHandlerURLObjects::trimmingBlanks(field->stringValue()) : std::string();
    };
    const std::string url = textOf(textFieldSiteURL);
    const std::string title = textOf(textFieldSiteTitle);
    const std::string comment = textOf(textFieldSiteComment);
    const auto handler = DataStorage::shared()->URLHandler();
    const AddModifyURLResult result = referenceTableViewItem
                                          ? handler->modifyURLInDatabase(referenceTableViewItem, url, title, comment)
                                          : handler->addURLToDatabase(url, title, comment, newOrModifyTag);
    switch (result) {
        case AddModifyURLResult::success:
        case AddModifyURLResult::nothingChanged:
            return true;
        case AddModifyURLResult::databaseNotIdle:
            return false;
        case AddModifyURLResult::urlInvalid:
            showErrorlabel(L10n::addModifyUrl_URLInvalid);
            return false;
        case AddModifyURLResult::entryAlreadyExists:
            showErrorlabel(L10n::addModifyUrl_EntryAlreadyExists);
            return false;
        case AddModifyURLResult::noTitle:
            showErrorlabel(L10n::addModifyUrl_NoTitle);
            return false;
        case AddModifyURLResult::entryRemoved:
            showErrorlabel(L10n::addModifyUrl_EntryRemoved);
            return false;
    }
    return false;
}

void Self::showErrorlabel(const std::string& message) {
    if (auto label = errorLabel.lock()) {
        label->setStringValue(message);
        label->setTextColor(panes::errorTextColor());
        label->setHidden(false);
    }
    // Each message hides after its own three seconds; an earlier timer may
    // hide a later message early, which is harmless.
    const std::weak_ptr<Self> weak = sharedAs<Self>();
    platform::Timer::scheduled(errorDisplaySeconds, false, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->hideErrorlabel();
    });
}

void Self::hideErrorlabel() {
    if (auto label = errorLabel.lock()) {
        label->setHidden(true);
        label->setStringValue("");
    }
}

void Self::buttonOKClick() {
    if (saveURL()) close();
}

void Self::buttonCancelClick() { close(); }

void Self::close() {
    if (const auto presenter = presentingViewController()) {
        presenter->dismissViewController(sharedAs<platform::ViewController>());
        return;
    }
    if (const auto window = isViewLoaded() ? view()->window() : nullptr) window->close();
}

// --- presenting

namespace {

// The dialog presented as a sheet of `presenting`, or shown in its own
// window; none when it cannot be made.
std::shared_ptr<ConfigViewControllerAddModifyURL> presentDialog(
    const std::shared_ptr<platform::ViewController>& presenting) {
    // A link dialog still open in a window of its own (the main window stays
    // usable beside it) holds what the user typed there, and knows whether
    // it adds a link or changes an entry: it comes to the front as it is.
    // Filled again it would lose the typing; emptied for a new link while it
    // still changed an entry, its OK would write the new link over that entry.
    if (const auto open = FreltWindow::registeredWindowController(FreltWindowEnum::addOrModifyURL)) {
        if (const auto window = open->window(); window && window->isVisible()) {
            window->makeKeyAndOrderFront(nullptr);
            return nullptr;
        }
    }
    // Without the dialog's scene the window manager logs that and nothing opens.
    if (presenting) {
        const auto dialog = std::dynamic_pointer_cast<ConfigViewControllerAddModifyURL>(
            FreltWindow::getViewController(FreltWindowEnum::addOrModifyURL));
        if (dialog) presenting->presentViewControllerAsSheet(dialog);
        return dialog;
    }
    const auto window = FreltWindow::showWindow(false, FreltWindowEnum::addOrModifyURL);
    return window ? std::dynamic_pointer_cast<ConfigViewControllerAddModifyURL>(window->contentViewController())
                  : nullptr;
}

}  // namespace

void AddModifyURLDialogPresenter::presentForNewLink(const std::optional<std::string>& url,
                                                    const std::optional<std::string>& title,
                                                    const std::optional<std::string>& tag,
                                                    const std::shared_ptr<platform::ViewController>& presenting) {
    const auto dialog = presentDialog(presenting);
    if (!dialog) return;
    dialog->newOrModifyURL = url;
    dialog->showNewOrModifyURL();
    dialog->newOrModifyTitle = title;
    if (const auto field = dialog->textFieldSiteTitle.lock()) field->setStringValue(title.value_or(""));
    dialog->newOrModifyComment.reset();
    if (const auto field = dialog->textFieldSiteComment.lock()) field->setStringValue("");
    dialog->newOrModifyTag = tag;
}

void AddModifyURLDialogPresenter::presentForLink(const TableViewItem::Ptr& entry,
                                                 const std::shared_ptr<platform::ViewController>& presenting) {
    const auto dialog = presentDialog(presenting);
    if (!dialog) return;
    dialog->referenceTableViewItem = entry;
    dialog->loadReferenceItem();
}

}  // namespace frelt
