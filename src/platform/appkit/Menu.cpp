/*
 * Keeps menus and their items linked as a tree, and turns a pop-up choice or a key press into an
 * item's action. A menu owns its items and an item owns its submenu, while the links back up are
 * weak, so every insertion, removal or submenu change has to update both directions. Popping up
 * refreshes the enabled states, blocks in the presenter, checks the answer and only then runs the
 * action. Enabling and running share one target search, which starts at the view recorded for the
 * current pop-up.
 */
#include "platform/appkit/Menu.h"

#include <algorithm>
#include <cctype>

#include "platform/appkit/Application.h"
#include "platform/appkit/ModalPresenter.h"
#include "platform/appkit/View.h"
#include "platform/foundation/FailureHook.h"
#include "platform/foundation/Text.h"

namespace platform {

// --- MenuItem ----------------------------------------------------------------

MenuItem::MenuItem(std::string title, Selector action, std::string keyEquivalent)
    : title_(std::move(title)), keyEquivalent_(std::move(keyEquivalent)), action_(std::move(action)) {}

MenuItem::MenuItem(std::string title, Handler handler, std::string keyEquivalent)
    : title_(std::move(title)), keyEquivalent_(std::move(keyEquivalent)), handler_(std::move(handler)) {}

// Created disabled, and Menu::update skips separators, so autoenabling never turns one on.
std::shared_ptr<MenuItem> MenuItem::separatorItem() {
    auto item = std::make_shared<MenuItem>();
    item->separator_ = true;
    item->enabled_ = false;
    return item;
}

// Null just detaches the old submenu. If this item is not in a menu yet, the new submenu's
// supermenu stays empty until insertItem fills it in.
void MenuItem::setSubmenu(const std::shared_ptr<Menu>& submenu) {
    if (submenu_) submenu_->supermenu_.reset();
    submenu_ = submenu;
    if (submenu_) submenu_->supermenu_ = menu_;
}

// --- Menu ----------------------------------------------------------------------

Menu::Menu(std::string title) : title_(std::move(title)) {}

// Null past the end, which performActionForItem accepts and answers with false.
std::shared_ptr<MenuItem> Menu::itemAtIndex(std::size_t index) const {
    return index < items_.size() ? items_[index] : nullptr;
}

// Compares pointers, not titles: two items with equal contents are still different items.
long Menu::indexOfItem(const std::shared_ptr<MenuItem>& item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<long>(it - items_.begin());
}

std::shared_ptr<MenuItem> Menu::itemWithTitle(const std::string& title) const {
    for (const auto& item : items_)
        if (!item->isSeparatorItem() && item->title() == title) return item;
    return nullptr;
}

// Separators are not skipped here, and tags default to 0, so looking for 0 finds the first item
// whose tag was never set.
std::shared_ptr<MenuItem> Menu::itemWithTag(long tag) const {
    for (const auto& item : items_)
        if (item->tag() == tag) return item;
    return nullptr;
}

bool Menu::addItem(const std::shared_ptr<MenuItem>& item) { return insertItem(item, items_.size()); }

// The item is freshly made and in no menu, so the insertion cannot be refused and its result is
// not checked.
std::shared_ptr<MenuItem> Menu::addItem(std::string title, Selector action, std::string keyEquivalent) {
    auto item = std::make_shared<MenuItem>(std::move(title), std::move(action), std::move(keyEquivalent));
    addItem(item);
    return item;
}

std::shared_ptr<MenuItem> Menu::addItem(std::string title, MenuItem::Handler handler, std::string keyEquivalent) {
    auto item = std::make_shared<MenuItem>(std::move(title), std::move(handler), std::move(keyEquivalent));
    addItem(item);
    return item;
}

bool Menu::insertItem(const std::shared_ptr<MenuItem>& item, std::size_t index) {
    if (!item) return false;
    // The link is weak: an item whose former menu has been destroyed counts as free and can be
    // inserted.
    if (auto owner = item->menu()) {
        reportFailure("menu item \"" + item->title() + "\" is already in the menu \"" + owner->title() +
                      "\"; remove it there first");
        return false;
    }
    // An index past the end appends: with 3 items, index 10 becomes 3.
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), item);
    // Needs this menu to be held by a shared_ptr already, so items cannot be added from a
    // constructor.
    item->menu_ = std::static_pointer_cast<Menu>(shared_from_this());
    if (item->submenu_) item->submenu_->supermenu_ = item->menu_;
    return true;
}

void Menu::removeItem(const std::shared_ptr<MenuItem>& item) {
    const long index = indexOfItem(item);
    if (index >= 0) removeItemAtIndex(static_cast<std::size_t>(index));
}

void Menu::removeItemAtIndex(std::size_t index) {
    if (index >= items_.size()) return;
    // This copy keeps the item alive after the erase, which may drop the last other reference, so
    // that its links can still be cleared.
    auto item = items_[index];
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    item->menu_.reset();
    if (item->submenu_) item->submenu_->supermenu_.reset();
}

void Menu::removeAllItems() {
    auto items = std::move(items_);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
    items_.clear();
    for (const auto& item : items) {
        item->menu_.reset();
        if (item->submenu_) item->submenu_->supermenu_.reset();
    }
}

std::shared_ptr<Object> Menu::validTargetFor(const std::shared_ptr<MenuItem>& item) const {
    // A live target that does not respond ends the search with null; the responder chain is not
    // tried instead. The chain is used only when no target is set or it has been destroyed.
    if (auto target = item->target()) return target->respondsToAction(item->action()) ? target : nullptr;
    // Without a target: the first responder along the chain that answers.
    std::shared_ptr<Responder> r;
    if (auto view = popUpView_.lock()) r = view;
    for (; r; r = r->nextResponder())
        if (r->respondsToAction(item->action())) return r;
    // Then the key window's chain, the application and its delegate.
    return Application::shared()->targetForAction(item->action(), nullptr, item);
}

// The order matters: an item with a submenu or a callback is enabled without looking for a target,
// so a validator is asked only about items that send a selector.
bool Menu::itemIsEnabledByTarget(const std::shared_ptr<MenuItem>& item) const {
    if (item->isSeparatorItem()) return false;
    if (item->hasSubmenu()) return true;
    if (item->handler()) return true;
    if (item->action().empty()) return false;
    auto target = validTargetFor(item);
    if (!target) return false;
    if (auto validator = std::dynamic_pointer_cast<MenuItemValidation>(target)) return validator->validateMenuItem(item);
    return true;
}

// Covers this menu's own items only; the items of submenus keep their states.
void Menu::update() {
    if (!autoenablesItems_) return;
    for (const auto& item : items_) {
        if (item->isSeparatorItem()) continue;
        item->setEnabled(itemIsEnabledByTarget(item));
    }
}

bool Menu::containsItem(const std::shared_ptr<MenuItem>& item) const {
    for (const auto& i : items_) {
        if (i == item) return true;
        if (i->submenu() && i->submenu()->containsItem(item)) return true;
    }
    return false;
}

// A submenu is searched before the items after its parent: if the first item's submenu holds
// "Copy" and the second item is "Copy" too, the one in the submenu is returned.
std::shared_ptr<MenuItem> Menu::findItemWithTitle(const std::string& title) const {
    for (const auto& i : items_) {
        if (!i->isSeparatorItem() && i->title() == title) return i;
        if (i->submenu())
            if (auto found = i->submenu()->findItemWithTitle(title)) return found;
    }
    return nullptr;
}

bool Menu::popUp(const std::shared_ptr<MenuItem>& positioningItem, Point location, const std::shared_ptr<View>& view) {
    assertMainThread("Menu::popUp");
    // True means an item was chosen, even if nobody handled its action.
    return popUpChoosing(positioningItem, location, view, true) != nullptr;
}

std::shared_ptr<MenuItem> Menu::popUpChoosing(const std::shared_ptr<MenuItem>& positioningItem, Point location,
                                              const std::shared_ptr<View>& view, bool performAction) {
    // Holds a reference so that the menu outlives the delegate calls and the blocking presenter,
    // whatever they release.
    auto self = std::static_pointer_cast<Menu>(shared_from_this());
    if (open_) {
        reportFailure("menu \"" + title_ + "\" popped up while it is open");
        return nullptr;
    }
    // Set before update(), whose target search starts at this view. The delegate comes before
    // update() as well, so that items it adds get their enabled state.
    popUpView_ = view;
    if (auto d = delegate()) d->menuNeedsUpdate(self);
    update();
    open_ = true;
    if (auto d = delegate()) d->menuWillOpen(self);

    auto chosen = ModalPresenter::current()->popUpMenu(*this, positioningItem, location, view);
    if (chosen) {
        // A person can only choose a visible, enabled item of this menu.
        std::string problem;
        if (!containsItem(chosen)) problem = "is not in the menu";
        else if (chosen->isSeparatorItem()) problem = "is a separator";
        else if (!chosen->isEnabled()) problem = "is disabled";
        else if (chosen->isHidden()) problem = "is hidden";
        else if (chosen->hasSubmenu()) problem = "opens a submenu";
        if (!problem.empty()) {
            reportFailure("menu \"" + title_ + "\": the chosen item \"" + chosen->title() + "\" " + problem);
            // A refused choice is treated as no choice: the menu still closes normally and the
            // caller gets null.
            chosen.reset();
        }
    }

    // Cleared before the action runs, so the action may pop up this same menu again.
    open_ = false;
    if (auto d = delegate()) d->menuDidClose(self);
    if (chosen && performAction) {
        // The chosen item may sit in a submenu, and performActionForItem searches from the item's
        // own menu, so that menu needs the view too.
        if (auto owner = chosen->menu()) owner->popUpView_ = view;
        performActionForItem(chosen);
        if (auto owner = chosen->menu(); owner && owner.get() != this) owner->popUpView_.reset();
    }
    popUpView_.reset();
    return chosen;
}

// A callback wins over a selector when both are set. The enabled state is not checked here;
// callers do that first.
bool Menu::performActionForItem(const std::shared_ptr<MenuItem>& item) {
    if (!item || item->isSeparatorItem()) return false;
    if (item->handler()) {
        auto handler = item->handler();  // the handler may replace itself
        handler(item);
        return true;
    }
    if (item->action().empty()) return false;
    if (auto target = item->target()) return target->performAction(item->action(), item);
    // Searches from the menu holding the item, which may be a submenu of this one. An item in no
    // menu and without a target is not handled.
    auto owner = item->menu();
    if (auto target = owner ? owner->validTargetFor(item) : nullptr) return target->performAction(item->action(), item);
    return false;
}

bool Menu::performKeyEquivalent(const Event& event) {
    if (event.type != EventType::keyDown) return false;
    const ModifierFlags relevant = modifierflags::command | modifierflags::option | modifierflags::control |
                                   modifierflags::shift;
    // Modifiers outside these four are ignored in the comparison.
    const ModifierFlags flags = event.modifierFlags & relevant;
    const std::string key = text::asciiLowercased(event.charactersIgnoringModifiers);
    for (const auto& item : items_) {
        // Submenus are tried before the item itself and before later items, so the deeper match
        // wins.
        if (item->submenu() && item->submenu()->performKeyEquivalent(event)) return true;
        if (item->isSeparatorItem() || item->keyEquivalent().empty()) continue;
        ModifierFlags wanted = item->keyEquivalentModifierMask() & relevant;
        const std::string& equivalent = item->keyEquivalent();
        // An upper-case letter as key equivalent means Shift.
        if (equivalent.size() == 1 && std::isupper(static_cast<unsigned char>(equivalent[0])))
            wanted |= modifierflags::shift;
        // Letters compare without case because Shift is matched through the flags: "S" with the
        // default mask needs Command and Shift, so Command with s alone does not match.
        if (text::asciiLowercased(equivalent) != key || wanted != flags) continue;
        // Enabled states may be stale when the menu has not been opened lately, so they are
        // refreshed before being trusted. With autoenabling off this keeps the program's own
        // states.
        update();
        if (!item->isEnabled()) return false;
        return performActionForItem(item);
    }
    return false;
}

}  // namespace platform
