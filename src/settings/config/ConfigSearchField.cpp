/*
 * Turns typing and menu picks in a search field into settings of the store's configuration filter.
 * The chosen kind of search is kept nowhere but in the placeholder text, which is matched against
 * the localized titles to get the choice back. Typing, Escape and a menu pick all meet in one
 * method that hands text and choice to the filter and then runs the owner's handler.
 */
#include "settings/config/ConfigSearchField.h"

#include "platform/appkit/Menu.h"
#include "platform/appkit/TextView.h"
#include "store/DataStorage.h"
#include "store/LocalizedStrings.h"

namespace frelt {

const std::string& searchForTitle(ConfigEnumFilterSearchFor searchFor) {
    switch (searchFor) {
        case ConfigEnumFilterSearchFor::tag: return L10n::customSearchField_SearchForTag.value();
        case ConfigEnumFilterSearchFor::comment: return L10n::customSearchField_SearchForComment.value();
        case ConfigEnumFilterSearchFor::path: return L10n::customSearchField_SearchForPath.value();
        // Leaves the switch, so a value outside the four cases gets the name title too.
        case ConfigEnumFilterSearchFor::name: break;
    }
    return L10n::customSearchField_SearchForName.value();
}

ConfigSearchField::ConfigSearchField(platform::Rect frame) : SearchField(frame) {
    // The string must equal the action given to the menu items in setupSearchMenu().
    registerAction("changeSearchFieldItem:",
                   [this](const std::shared_ptr<platform::Object>& sender) { changeSearchFieldItem(sender); });
}

void ConfigSearchField::setupSearchMenu() {
    if (searchMenuTemplate()) return;
    auto menu = std::make_shared<platform::Menu>("Menu");
    for (const auto searchFor : allConfigEnumFilterSearchForCases) {
        auto item = menu->addItem(searchForTitle(searchFor), "changeSearchFieldItem:");
        // Needs the field to be owned by a shared_ptr already, so the constructor can't build this
        // menu.
        item->setTarget(shared_from_this());
    }
    setSearchMenuTemplate(menu);
}

ConfigEnumFilterSearchFor ConfigSearchField::searchForFromPlaceholder() const {
    for (const auto searchFor : allConfigEnumFilterSearchForCases) {
        // Compares localized text: a placeholder set to anything but one of these titles searches
        // by name.
        if (searchForTitle(searchFor) == placeholderString()) return searchFor;
    }
    return ConfigEnumFilterSearchFor::name;
}

void ConfigSearchField::searchTextChanged() {
    // Each setter filters again only when its value really changed.
    const auto filter = DataStorage::shared()->filterConfigData();
    filter->setConfigTableViewSearchString(stringValue());
    filter->setConfigTableViewFilterSearchFor(searchForFromPlaceholder());
    if (textDidChangeHandler) textDidChangeHandler();
}

void ConfigSearchField::textDidChange(const platform::Notification&) { searchTextChanged(); }

void ConfigSearchField::textDidEndEditing(const platform::Notification&) {
    if (textDidEndEditingHandler) textDidEndEditingHandler();
}

void ConfigSearchField::cancelOperation(const std::shared_ptr<platform::Object>& sender) {
    // An empty field has no search to take back: Escape is then the
    // window's, which closes, as it does from the list and, at a second
    // Escape, from the fields beside it. The window opens with the keyboard
    // here, where Escape did nothing at all.
    const auto editor = currentEditor();
    // During an edit the editor's text decides, not the field's own value.
    if ((editor ? editor->string() : stringValue()).empty()) {
        platform::Responder::cancelOperation(sender);
        return;
    }
    SearchField::cancelOperation(sender);
    // Comes after the base class's handling, because it reads stringValue() afresh.
    searchTextChanged();
}

void ConfigSearchField::changeSearchFieldItem(const std::shared_ptr<platform::Object>& sender) {
    if (!searchFieldCell()) return;
    const auto item = std::dynamic_pointer_cast<platform::MenuItem>(sender);
    const std::string title = item ? item->title() : std::string();
    if (title == placeholderString()) return;
    // Must precede the call below, which reads the choice from the placeholder: picking the tag
    // title over the name title makes searchForFromPlaceholder() return tag, with the typed text
    // unchanged.
    setPlaceholderString(title);
    searchTextChanged();
}

}  // namespace frelt
