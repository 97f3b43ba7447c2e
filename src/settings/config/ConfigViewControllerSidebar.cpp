#include "settings/config/ConfigViewControllerSidebar.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "drawing/controls/ColorSlider.h"
#include "drawing/controls/CustomTextField.h"
#include "drawing/controls/CustomTokenField.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "settings/ConfigCells.h"
#include "settings/PaneScrolling.h"
#include "store/DataStorage.h"
#include "store/StoreConstants.h"
#include "store/TagManager.h"

namespace frelt {

namespace {

TableViewItem::Ptr entryAt(const std::shared_ptr<DataStorage::EntryArray>& list, long index) {
    return list ? (*list)[index].value_or(nullptr) : nullptr;
}

std::set<std::string> asSet(const std::vector<std::string>& tags) { return {tags.begin(), tags.end()}; }

// What the selection shares of one field, read from at most
// `maximumCompared` entries: `read` of the entry at the lowest index when
// every entry gives an equal value (`same`), else none. A missing entry
// gives `read(nullptr)`.
template <class T>
std::optional<T> sharedValue(const std::optional<platform::IndexSet>& indexes, std::size_t maximumCompared,
                             const std::function<T(const TableViewItem::Ptr&)>& read,
                             const std::function<bool(const T&, const T&)>& same) {
    if (!indexes || indexes->empty() || indexes->count() > maximumCompared) return std::nullopt;
    const auto list = DataStorage::shared()->currentDataConfig();
    std::optional<T> first;
    for (const long index : *indexes) {
        T value = read(entryAt(list, index));
        if (!first) first = std::move(value);
        else if (!same(*first, value)) return std::nullopt;
    }
    return first;
}

}  // namespace

ConfigViewControllerSidebar::ConfigViewControllerSidebar() {
    registerAction("onChangeColorSlider:", [this](const std::shared_ptr<platform::Object>& sender) {
        if (auto slider = std::dynamic_pointer_cast<ColorSlider>(sender)) onChangeColorSlider(*slider);
    });
    registerAction("clearColorClick:", [this](const std::shared_ptr<platform::Object>&) { clearColorClick(); });
    registerAction("setToVisibleClick:", [this](const std::shared_ptr<platform::Object>&) { setToVisibleClick(); });
    registerAction("setToInvisibleClick:", [this](const std::shared_ptr<platform::Object>&) { setToInvisibleClick(); });
}

void ConfigViewControllerSidebar::setCurrentIndexSet(const std::optional<platform::IndexSet>& indexes) {
    if (indexes == currentIndexSet_) return;
    currentIndexSet_ = indexes;
    refreshTokenField();
    refreshCommentField();
}

void ConfigViewControllerSidebar::viewDidLoad() {
    ViewController::viewDidLoad();
    const auto self = std::dynamic_pointer_cast<ConfigViewControllerSidebar>(shared_from_this());
    for (const auto& weakCircle : colorCircles) {
        if (auto circle = weakCircle.lock()) circle->setDelegate(self);
    }
    selectionObservation_ = platform::NotificationCenter::defaultCenter().observe(
        Notifications::configTableViewSelectionDidChange, nullptr,
        [this](const platform::Notification& notification) { configTableViewSelectionDidChangeWith(notification); });
    if (auto field = modifyComment.lock()) {
        field->maxLength = commentMaxLength;
        field->setDelegate(self);
    }
    itemChangedObservation_ = platform::NotificationCenter::defaultCenter().observe(
        Notifications::tableViewItemChanged, nullptr,
        [this](const platform::Notification& notification) { tableViewItemChangedWith(notification); });
}

void ConfigViewControllerSidebar::tableViewItemChangedWith(const platform::Notification& notification) {
    if (applyingEdit_ || !currentIndexSet_ || currentIndexSet_->empty()) return;
    const auto* object = notification.objectAs<std::shared_ptr<TableViewItemChangedNotifyObject>>();
    if (!object || !*object || !(*object)->reason) return;
    const auto reason = *(*object)->reason;
    if (reason != TableViewItemChangeReason::tagChanged && reason != TableViewItemChangeReason::commentChanged) return;
    if (currentIndexSet_->count() > maximumCompared) {
        // Above the bound the fields show nothing whatever the entries hold,
        // but for what the user gave all of them last. Once an entry changes
        // elsewhere (its row, the Tags dialog) that may hold for none of
        // them any more, so the field goes back to showing nothing. Which
        // entry changed is not looked up: with many chosen, every change of
        // a tag on all of them comes here once per entry.
        if (reason == TableViewItemChangeReason::tagChanged) {
            const auto field = modifyToken.lock();
            const auto shown = field ? tokenFieldTexts(field->objectValue()) : std::nullopt;
            if (shown && !shown->empty()) refreshTokenField();
        } else if (const auto field = modifyComment.lock(); field && !field->stringValue().empty()) {
            refreshCommentField();
        }
        return;
    }
    bool selected = false;
    forEachSelected([&](const TableViewItem::Ptr& entry) { selected = selected || entry->path() == (*object)->path; });
    if (!selected) return;
    if (reason == TableViewItemChangeReason::tagChanged) refreshTokenField();
    else refreshCommentField();
}

void ConfigViewControllerSidebar::viewWillAppear() {
    ViewController::viewWillAppear();
    if (auto field = modifyToken.lock()) {
        field->setDelegate(field);
        field->internalTagManager = TagManager::shared();
        if (!field->didEndEditingAndValueWasChangedHandler) {
            std::weak_ptr<ConfigViewControllerSidebar> weakSelf =
                std::static_pointer_cast<ConfigViewControllerSidebar>(shared_from_this());
            field->didEndEditingAndValueWasChangedHandler = [weakSelf] {
                if (auto inspector = weakSelf.lock()) inspector->applyTags();
            };
        }
        if (!field->didEndEditingHandler) {
            std::weak_ptr<ConfigViewControllerSidebar> weakSelf =
                std::static_pointer_cast<ConfigViewControllerSidebar>(shared_from_this());
            field->didEndEditingHandler = [weakSelf] {
                if (auto inspector = weakSelf.lock()) inspector->showSelectionAfterEdit();
            };
        }
    }
    if (auto slider = colorSlider.lock()) slider->prepareForColorChoice(shared_from_this());
}

void ConfigViewControllerSidebar::configTableViewSelectionDidChangeWith(const platform::Notification& notification) {
    const auto* indexes = notification.objectAs<platform::IndexSet>();
    const auto rows = indexes ? std::optional<platform::IndexSet>(*indexes) : std::nullopt;
    if (rows != currentIndexSet_) {
        setCurrentIndexSet(rows);
        return;
    }
    // The same rows told again come from a reload that found none of the
    // chosen entries in the new list (another filter chosen, a link added):
    // the rows kept their place but may hold other entries now, and the
    // fields would go on showing, and writing back, the ones gone.
    refreshTokenField();
    refreshCommentField();
}

void ConfigViewControllerSidebar::refreshTokenField() {
    const auto field = modifyToken.lock();
    // A field being typed in keeps what the user typed: a new value would
    // throw that away, also when the rows chosen only moved (a sort).
    if (!field || field->currentEditor()) return;
    using Tags = std::vector<std::string>;
    // Tags compare as sets; the entry at the lowest index shows its order.
    const auto tags = sharedValue<Tags>(
        currentIndexSet_, maximumCompared, [](const TableViewItem::Ptr& e) { return e ? e->tags() : Tags{}; },
        [](const Tags& a, const Tags& b) { return asSet(a) == asSet(b); });
    field->setObjectValue(tokenFieldValue(tags.value_or(Tags{})));
    tokenEntries_ = selectedEntries();
}

void ConfigViewControllerSidebar::refreshCommentField() {
    const auto field = modifyComment.lock();
    // A field being typed in keeps what the user typed.
    if (!field || field->currentEditor()) return;
    const auto comment = sharedValue<std::string>(
        currentIndexSet_, maximumCompared, [](const TableViewItem::Ptr& e) { return e ? e->comment() : std::string(); },
        [](const std::string& a, const std::string& b) { return a == b; });
    commentShown_ = comment.value_or(std::string());
    field->setStringValue(commentShown_);
    commentEntries_ = selectedEntries();
}

std::shared_ptr<DrawnColorCircle> ConfigViewControllerSidebar::colorCircleEnteredFrom(const platform::View& from,
                                                                                    bool forward) const {
    const auto isCircle = [this](const platform::View* view) {
        return std::any_of(colorCircles.begin(), colorCircles.end(),
                           [view](const auto& outlet) { return view && outlet.lock().get() == view; });
    };
    // Inside the grid Tab goes on circle by circle.
    const auto window = from.window();
    if (!window || isCircle(&from)) return nullptr;
    const auto next = forward ? from.nextValidKeyView() : window->keyViewBefore(from);
    if (!isCircle(next.get())) return nullptr;
    const auto shared = sharedValue<std::optional<platform::Color>>(
        currentIndexSet_, maximumCompared,
        [](const TableViewItem::Ptr& e) { return e ? e->color() : std::optional<platform::Color>(); },
        [](const std::optional<platform::Color>& a, const std::optional<platform::Color>& b) { return a == b; });
    const auto chosen = circleShowing(colorCircles, shared.value_or(std::nullopt));
    return chosen && chosen->canBecomeKeyView() ? chosen : nullptr;
}

void ConfigViewControllerSidebar::viewDidAppear() {
    ViewController::viewDidAppear();
    const auto window = view()->window();
    if (!window) return;
    std::weak_ptr<ConfigInspectorView> weak = std::dynamic_pointer_cast<ConfigInspectorView>(view());
    firstResponderWatch_ = window->observeFirstResponder(
        [weak](const std::shared_ptr<platform::Responder>& responder) {
            if (const auto root = weak.lock()) root->scrollIntoSight(std::dynamic_pointer_cast<platform::View>(responder));
        },
        false);
}

void ConfigViewControllerSidebar::viewDidDisappear() {
    firstResponderWatch_.cancel();
    ViewController::viewDidDisappear();
}

void ConfigInspectorView::resizeSubviewsWithOldSize(platform::Size oldSize) {
    platform::View::resizeSubviewsWithOldSize(oldSize);
    fitControls();
}

std::shared_ptr<platform::ScrollView> ConfigInspectorView::controlsScroll() const {
    return scroll_ && scroll_->superview().get() == this ? scroll_ : nullptr;
}

void ConfigInspectorView::scrollIntoSight(const std::shared_ptr<platform::View>& view) {
    if (const auto scroll = controlsScroll()) frelt::scrollIntoSight(*scroll, view);
}

void ConfigInspectorView::fitControls() {
    const platform::Rect b = bounds();
    const bool low = controlsHeight > 0 && b.height() < controlsHeight;
    auto scroll = controlsScroll();
    if (low == bool(scroll)) {
        if (scroll) scroll->documentView()->setFrameSize({b.width(), controlsHeight});
        return;
    }
    // A move within the window: the keyboard stays where it was. A field
    // being typed in ends its edit as it moves (what was typed is kept) and
    // takes the keyboard again.
    const auto window = this->window();
    auto holder = window ? std::dynamic_pointer_cast<platform::View>(window->firstResponder()) : nullptr;
    if (const auto editor = std::dynamic_pointer_cast<platform::TextView>(holder); editor && editor->isFieldEditor())
        holder = std::dynamic_pointer_cast<platform::View>(editor->delegate());
    if (low) {
        if (!scroll_) {
            scroll_ = std::make_shared<platform::ScrollView>(b);
            scroll_->setHasVerticalScroller(true);
            scroll_->setHasHorizontalScroller(false);
            scroll_->setDrawsBackground(false);
            scroll_->setAutoresizingMask(platform::autoresizing::widthSizable | platform::autoresizing::heightSizable);
            scroll_->setDocumentView(std::make_shared<platform::View>(platform::Rect(0, 0, b.width(), controlsHeight)));
        }
        const auto document = scroll_->documentView();
        document->setFrameSize({b.width(), controlsHeight});
        for (const auto& control : std::vector<std::shared_ptr<platform::View>>(subviews()))
            document->addSubview(control);
        scroll_->setFrame(b);
        addSubview(scroll_);
        scroll_->scrollToTop();
    } else {
        for (const auto& control : std::vector<std::shared_ptr<platform::View>>(scroll->documentView()->subviews()))
            addSubview(control);
        scroll->removeFromSuperview();
    }
    if (holder && holder->isDescendantOf(*this) && window->firstResponder() != holder) window->makeFirstResponder(holder);
}

std::shared_ptr<platform::Responder> ConfigInspectorView::responderAfterEditing(const platform::View& field,
                                                                                int movement) {
    if (movement != platform::textmovement::tab && movement != platform::textmovement::backtab) return nullptr;
    const auto controller = inspector.lock();
    return controller ? controller->colorCircleEnteredFrom(field, movement == platform::textmovement::tab) : nullptr;
}

void ConfigViewControllerSidebar::forEachSelected(const std::function<void(const TableViewItem::Ptr&)>& body) const {
    if (!currentIndexSet_) return;
    const auto list = DataStorage::shared()->currentDataConfig();
    for (const long index : *currentIndexSet_) {
        if (auto entry = entryAt(list, index)) body(entry);
    }
}

ConfigViewControllerSidebar::Entries ConfigViewControllerSidebar::selectedEntries() const {
    Entries entries;
    const auto list = DataStorage::shared()->currentDataConfig();
    if (!currentIndexSet_ || !list) return entries;
    const auto listed = list->snapshot();
    for (const long index : *currentIndexSet_)
        if (index >= 0 && std::size_t(index) < listed->size() && (*listed)[std::size_t(index)])
            entries.push_back((*listed)[std::size_t(index)]);
    return entries;
}

ConfigViewControllerSidebar::Entries ConfigViewControllerSidebar::stillHeld(const Entries& entries) {
    Entries held;
    if (entries.empty()) return held;
    const auto all = DataStorage::shared()->allData()->snapshot();
    std::unordered_set<const TableViewItem*> listed;
    for (const auto& entry : *all)
        if (entry) listed.insert(entry.get());
    for (const auto& entry : entries) {
        if (listed.count(entry.get())) {
            held.push_back(entry);
            continue;
        }
        // Removed, or replaced by an equal entry when the list was read anew.
        const auto it = std::find_if(all->begin(), all->end(),
                                     [&](const TableViewItem::Ptr& e) { return e && entry->isEqual(e.get()); });
        if (it != all->end()) held.push_back(*it);
    }
    return held;
}

void ConfigViewControllerSidebar::showSelectionAfterEdit() {
    // The field still has its editor while it ends; it can be shown afresh
    // only once that is gone.
    platform::dispatch::Queue::main()->async(
        [weak = std::weak_ptr<ConfigViewControllerSidebar>(
             std::static_pointer_cast<ConfigViewControllerSidebar>(shared_from_this()))] {
            const auto self = weak.lock();
            if (!self) return;
            const auto chosen = self->selectedEntries();
            if (self->tokenEntries_ != chosen) self->refreshTokenField();
            if (self->commentEntries_ != chosen) self->refreshCommentField();
        });
}

void ConfigViewControllerSidebar::applyTags() {
    const auto field = modifyToken.lock();
    if (!field) return;
    const auto tokens = tokenFieldTexts(field->objectValue());
    if (!tokens || !currentIndexSet_) return;
    // The edit is what differs from the tokens the field held when the user
    // began it. A mixed or large selection shows fewer tags than its entries
    // hold (often none); the tags it did not show were never the user's to
    // lose, so such an entry only gains what was typed and loses what was
    // taken out.
    const TagFieldEdit edit(field->tokensBeforeEditing.value_or(std::vector<std::string>{}), nonBlankTokens(*tokens));
    // The field goes on showing what was typed, not what the entries now share.
    const EditGuard guard(applyingEdit_);
    for (const auto& entry : stillHeld(tokenEntries_)) {
        const auto held = entry->tags();
        if (auto kept = edit.appliedTo(held); asSet(kept) != asSet(held)) entry->setTags(kept);
    }
}

bool ConfigViewControllerSidebar::controlTextShouldEndEditing(const std::shared_ptr<platform::Control>& control,
                                                              const std::shared_ptr<platform::TextView>&) {
    const auto field = modifyComment.lock();
    if (!field || control != field) return true;
    // Without a selection there is nowhere to put the text yet.
    if (!currentIndexSet_) return false;
    const std::string text = field->stringValue();
    // Typed and taken back, the field asks nothing of the entries: over
    // entries whose comments differ, or more than it compares, it shows none,
    // and writing that back emptied every one of their comments.
    showSelectionAfterEdit();
    if (text == commentShown_) return true;
    commentShown_ = text;
    const EditGuard guard(applyingEdit_);
    for (const auto& entry : stillHeld(commentEntries_)) entry->setComment(text);
    return true;
}

void ConfigViewControllerSidebar::cancelOperation(const std::shared_ptr<platform::Object>& sender) {
    // The window's own answer to Escape, closing it, threw the typing away
    // together with the window: a field of several entries is not the place
    // where one key should cost the user both.
    for (const std::shared_ptr<platform::Control>& field :
         {std::shared_ptr<platform::Control>(modifyToken.lock()), std::shared_ptr<platform::Control>(modifyComment.lock())}) {
        if (field && field->cancelEditing()) return;
    }
    ViewController::cancelOperation(sender);
}

void ConfigViewControllerSidebar::applyColor(const std::optional<platform::Color>& color) {
    // The setter announces only a real change.
    forEachSelected([&](const TableViewItem::Ptr& entry) { entry->setColor(color); });
}

void ConfigViewControllerSidebar::colorCircleSelected(const std::shared_ptr<DrawnColorCircle>&,
                                                      const platform::Color& color) {
    applyColor(color);
}

void ConfigViewControllerSidebar::onChangeColorSlider(ColorSlider& slider) { applyColor(slider.currentColor()); }

void ConfigViewControllerSidebar::clearColorClick() { applyColor(std::nullopt); }

void ConfigViewControllerSidebar::setToVisibleClick() {
    forEachSelected([](const TableViewItem::Ptr& entry) { entry->setIsVisible(true); });
}

void ConfigViewControllerSidebar::setToInvisibleClick() {
    forEachSelected([](const TableViewItem::Ptr& entry) {
        // Hiding takes the hotkey away too (the entry does both).
        if (entry->couldBeHidden()) entry->setIsVisible(false);
    });
}

}  // namespace frelt
