/*
 * Shows one entry in a popup and writes the user's changes back to it. The entry must be set
 * before the view appears: viewWillAppear fills the controls from it and pauses the hotkeys, and
 * viewDidDisappear lets them run again. A new colour or comment redraws the selected row, while
 * changed tags, the favourite mark, hiding and deleting rebuild the data and close the popup.
 * Questions to the disk run on a worker queue and answer on the main one. The manager joins the
 * controller and its popover, which the closing methods rely on.
 */
#include "mainwindow/TableViewPopup.h"

#include <algorithm>

#include "app/AppDelegate.h"
#include "app/FreltManager.h"
#include "app/InterfaceResources.h"
#include "drawing/controls/ColorSlider.h"
#include "drawing/controls/CustomTextField.h"
#include "drawing/controls/CustomTokenField.h"
#include "hotkeys/HotKeyCenter.h"
#include "hotkeys/HotKeyManager.h"
#include "platform/appkit/Layer.h"
#include "mainwindow/MainTableView.h"
#include "mainwindow/MainViewController.h"
#include "platform/foundation/Text.h"
#include "settings/RecorderStyle.h"
#include "sources/icons/IconCache.h"
#include "sources/urls/DatastorageHandlerURLObjects.h"
#include "store/DataStorage.h"
#include "store/TagManager.h"

namespace frelt {

using platform::Color;

namespace {

// No colour and the clear colour mean the same to the preview; the clear button stores the second.
bool isClearOrNone(const std::optional<Color>& color) { return !color || *color == Color::clear(); }

}  // namespace

// --- TableViewPopupViewController

TableViewPopupViewController::TableViewPopupViewController() {
    // Turns a method without parameters into a handler that ignores its sender.
    auto action = [this](void (TableViewPopupViewController::*method)()) {
        return [this, method](const std::shared_ptr<platform::Object>&) { (this->*method)(); };
    };
    registerAction("onChangeColorSlider:", action(&TableViewPopupViewController::onChangeColorSlider));
    registerAction("btnClearColorClick:", [this](const std::shared_ptr<platform::Object>&) { setEntryColor(Color::clear()); });
    registerAction("checkboxFavoriteClick:", action(&TableViewPopupViewController::checkboxFavoriteClick));
    registerAction("btnHideClick:", action(&TableViewPopupViewController::btnHideClick));
    registerAction("btnShowInFinderClick:", action(&TableViewPopupViewController::btnShowInFinderClick));
    registerAction("btnDeleteClick:", action(&TableViewPopupViewController::btnDeleteClick));
    registerAction("btnModifyURLClick:", action(&TableViewPopupViewController::btnModifyURLClick));
}

void TableViewPopupViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    // shared_from_this needs a shared owner, which does not exist yet in the constructor, so the
    // delegates are connected here.
    const auto self = std::static_pointer_cast<TableViewPopupViewController>(shared_from_this());
    for (const auto& outlet : colorCircles)
        if (auto circle = outlet.lock()) circle->setDelegate(self);
    if (auto recorder = hotkey.lock()) {
        recorder->setBackgroundColor(Color::named("System", "controlBackgroundColor", Color::white()));
        recorder->setBorderColor(Color::named("System", "controlColor", Color::white()));
        recorder->setBorderWidth(1.0);
    }
    if (auto field = tags.lock()) {
        // Held weakly: the field belongs to the controller's own view, and a strong pointer in its
        // handler could keep the two alive through each other.
        field->didEndEditingHandler = [weak = std::weak_ptr<TableViewPopupViewController>(self)] {
            if (auto controller = weak.lock()) controller->tagsDidEndEditing();
        };
    }
}

void TableViewPopupViewController::viewWillAppear() {
    platform::ViewController::viewWillAppear();
    isVisible = true;
    // Without an entry the controls keep their last contents and the hotkeys are not paused.
    if (!item) return;
    // Keys pressed while the popup is open, such as a combination being recorded, must not set off
    // hotkeys. The pause is made in the popup's own name, and viewDidDisappear lifts it under the
    // same one.
    HotKeyManager::shared()->setHotkeysPaused(true, HotKeyManager::Pauser::entryPopup);
    needsRebuild = false;
    needsRedraw = false;
    const auto self = std::static_pointer_cast<TableViewPopupViewController>(shared_from_this());

    if (auto panel = backgroundPanelLeft.lock()) setUpPopupBackgroundPanel(*panel);
    if (auto slider = colorSlider.lock()) slider->prepareForColorChoice(self);
    updateBackgroundPreview();
    if (auto name = appName.lock()) name->setStringValue(item->name());
    if (auto pathField = appPath.lock()) {
        // As it is, line breaks included: the field is selected and copied
        // from, and a copy must name the file.
        pathField->setStringValue(item->path());
        pathField->setTextColor(NamedColors::shared()->colorFollowingAppearance("AppPath"));
    }
    if (auto icon = appImage.lock()) icon->setImage(IconCache::shared()->icon(item));
    if (auto field = tags.lock()) {
        field->setObjectValue(platform::Value(item->tags()));
        // The token field is its own delegate; the controller hears of the end of editing through
        // the handler set in viewDidLoad.
        field->setDelegate(field);
        field->internalTagManager = TagManager::shared();
    }
    if (auto field = comment.lock()) {
        field->setObjectValue(platform::Value(item->comment()));
        field->maxLength = 100;
        field->setDelegate(self);
    }
    if (auto recorder = hotkey.lock()) {
        recorder->setKeyCombo(item->hotkey());
        applyDefaultStyle(*recorder, self);
    }
    if (auto box = checkboxFavorite.lock()) {
        box->isChecked = item->isFavorite();
        box->setNeedsDisplay(true);
    }
    // Entries with the source "other" can be deleted, and modified if they are links, but not
    // hidden; for entries of other sources it is the other way round.
    const bool manual = item->itemSource() == ListviewItemSource::other;
    if (auto button = btnHide.lock()) button->setEnabled(!manual);
    if (auto button = btnShowInFinder.lock()) {
        // What the disk said last, never a wait for it: a right click on an
        // entry of a hung network volume would hold the window until the
        // volume answered. An answer that is not fresh is asked for again on
        // the worker pool, and the button follows it.
        const bool physical = item->isPhysicalEntry();
        const auto now = platform::dispatch::clock::now();
        bool stale = false;
        // An entry whose state is not known yet counts as out of reach, so the button stays off
        // until the check below says otherwise.
        button->setEnabled(physical && item->cachedReachability(now, stale).value_or(false));
        const auto testedAt = item->lastReachableCheckDateTime();
        // An entry that was never tested has no time and so is not fresh.
        const bool fresh =
            testedAt && now - *testedAt <= platform::dispatch::seconds(TableViewItem::reachableCacheSeconds);
        // The task owns the entry but not the controller, so a slow disk does not keep the popup
        // alive.
        if (physical && !fresh)
            platform::dispatch::Queue::global()->async([weak = std::weak_ptr(self), shown = item] {
                const bool found = shown->isReachable();
                platform::dispatch::Queue::main()->async([weak, shown, found] {
                    const auto controller = weak.lock();
                    // By the time the answer arrives the popup may show another entry; an answer
                    // about the earlier one must not switch this button.
                    if (!controller || controller->item != shown) return;
                    if (auto button = controller->btnShowInFinder.lock()) button->setEnabled(found);
                });
            });
    }
    if (auto button = btnDelete.lock()) button->setEnabled(manual);
    if (auto button = btnModifyURL.lock()) button->setEnabled(manual && item->itemType() == ListviewItemType::url);
}

// Lifts the pause however the popup was closed, by a button here or by itself, and also when no
// entry had been set.
void TableViewPopupViewController::viewDidDisappear() {
    platform::ViewController::viewDidDisappear();
    HotKeyManager::shared()->setHotkeysPaused(false, HotKeyManager::Pauser::entryPopup);
    isVisible = false;
}

void TableViewPopupViewController::updateBackgroundPreview() {
    const auto preview = backgroundPreview.lock();
    if (!preview) return;
    // A missing entry is treated as one with the clear colour, so both end with the preview
    // hidden.
    const std::optional<Color> color = item ? item->color() : std::optional<Color>(Color::clear());
    if (isClearOrNone(color)) {
        preview->setColor(Color::clear());
        preview->setHidden(true);
    } else {
        preview->setColor(color);
        preview->setAlphaColor(AppDelegate::shared()->config->entryBackgroundAlphaValue);
        preview->setHidden(false);
    }
    preview->setNeedsDisplay(true);
    // Drawn at once instead of at the next pass, so the preview keeps up with the slider.
    preview->displayIfNeeded();
}

// The slider, the circles and the clear button all end here. Without an entry just the preview is
// reset; with one, the entry is changed first, because the preview and the row read the colour
// from it.
void TableViewPopupViewController::setEntryColor(const std::optional<Color>& color) {
    if (!item) {
        if (auto preview = backgroundPreview.lock()) {
            preview->setColor(Color::clear());
            preview->setHidden(true);
        }
        return;
    }
    item->setColor(color);
    updateBackgroundPreview();
    needsRedraw = true;
    redrawSelectedRow();
}

void TableViewPopupViewController::onChangeColorSlider() {
    if (auto slider = colorSlider.lock()) setEntryColor(slider->currentColor());
}

void TableViewPopupViewController::colorCircleSelected(const std::shared_ptr<DrawnColorCircle>&, const Color& color) {
    setEntryColor(color);
}

void TableViewPopupViewController::controlTextDidEndEditing(const platform::Notification& notification) {
    const auto field = comment.lock();
    // Only the end of editing in the comment field counts, and only while there is an entry to
    // take the text.
    if (!field || platform::notificationObject<CustomTextField>(notification) != field || !item) return;
    const auto* text = field->objectValue().asString();
    if (!text) return;
    // Written even if nothing was typed, so the popup must be gone before anything else edits this
    // entry's comment.
    item->setComment(*text);
    needsRedraw = true;
    redrawSelectedRow();
}

void TableViewPopupViewController::tagsDidEndEditing() {
    const auto field = tags.lock();
    if (!item || !field) return;
    const auto* tokens = field->objectValue().asArray();
    // A value that is not a list leaves the entry's tags as they are.
    if (!tokens) return;
    std::vector<std::string> newTags;
    for (const auto& token : *tokens) {
        const auto* text = token.asString();
        // Gives up altogether instead of skipping the token, so the entry never ends up with part
        // of a list.
        if (!text) return;  // not a list of texts
        // Blank tokens are dropped and the others kept untrimmed: "work", "  ", "home" becomes
        // "work", "home".
        if (!platform::text::trimmingWhitespace(*text).empty()) newTags.push_back(*text);
    }
    // The comparison minds the order, so tags that were only rearranged are stored too. With no
    // change the popup stays open, and leaving the field costs no rebuild.
    if (newTags == item->tags()) return;
    item->setTags(newTags);
    rebuildAndClose();
}

void TableViewPopupViewController::checkboxFavoriteClick() {
    if (!item) return;
    item->setIsFavorite(!item->isFavorite());
    if (auto box = checkboxFavorite.lock()) {
        // Read back from the entry, so the box shows what was really stored.
        box->isChecked = item->isFavorite();
        box->setNeedsDisplay(true);
    }
    rebuildAndClose();
}

void TableViewPopupViewController::btnHideClick() {
    // The button is disabled for these entries as well; the check here holds for any other way the
    // action is called.
    if (!item || item->itemSource() == ListviewItemSource::other) return;
    item->setIsVisible(false);
    rebuildAndClose();
}

void TableViewPopupViewController::btnDeleteClick() {
    if (!item) return;
    // If the entry could not be moved, nothing is rebuilt and the popup stays open.
    if (!DataStorage::shared()->moveToTrash(item->path())) return;
    rebuildAndClose();
}

void TableViewPopupViewController::btnShowInFinderClick() {
    if (!item) return;
    // Tested on the worker pool, as the button's state is: the disk may not
    // answer, and the window must. Shown in the file manager when it does
    // (the answer is then fresh, and showing it looks at the disk no more).
    platform::dispatch::Queue::global()->async([shown = item] {
        if (!shown->isReachable()) return;
        platform::dispatch::Queue::main()->async([shown] { shown->showInFinder(); });
    });
}

void TableViewPopupViewController::btnModifyURLClick() {
    if (!item) return;
    // The link dialog edits the entry from here on. The popup goes, as a
    // transient one does when another window takes the keyboard: left open it
    // would show the entry as it was, and its comment field, merely clicked
    // into and left, would write the old comment over the dialog's.
    closePopover();
    DataStorage::shared()->URLHandler()->showModifyURLDialog(item, nullptr);
    needsRedraw = true;
    redrawSelectedRow();
}

bool TableViewPopupViewController::recordViewShouldBeginRecording(RecordView&) { return true; }

// Refuses an empty combination and one that is already registered, so two entries do not end up
// with the same hotkey.
bool TableViewPopupViewController::recordViewCanRecordKeyCombo(RecordView&, const KeyCombo::Ptr& keyCombo) {
    return keyCombo && !HotKeyCenter::shared()->isRegistered(*keyCombo);
}

void TableViewPopupViewController::recordViewDidChangeKeyCombo(RecordView&, const KeyCombo::Ptr& keyCombo) {
    // Stored as soon as it changes, with no rebuild; a null combination is passed on as it is.
    if (item) item->setHotkey(keyCombo);
}

void TableViewPopupViewController::recordViewDidEndRecording(RecordView&) {}

// The rebuild is asked for while the popup is still open, so the hotkeys are still paused at that
// point: viewDidDisappear is what resumes them.
void TableViewPopupViewController::rebuildAndClose() {
    needsRebuild = true;
    DataStorage::shared()->rebuildData(RebuildDataReason::tableViewPopup);
    closePopover();
}

// Redraws whatever row is selected in the main table, not a row looked up by entry. It does
// nothing while there is no main controller or table.
void TableViewPopupViewController::redrawSelectedRow() {
    const auto controller = FreltManager::shared()->viewControllerMain();
    if (!controller) return;
    if (auto table = controller->mainTableView.lock()) table->redrawSelected();
}

void TableViewPopupViewController::closePopover() {
    // The pointer is set by setupPopover; before that, or once the popover is gone, closing does
    // nothing.
    if (auto shown = popover.lock()) shown->close();
}

// --- TableViewPopupManager

TableViewPopupManager::TableViewPopupManager() : tableViewPopover(std::make_shared<platform::Popover>()) {}

std::shared_ptr<TableViewPopupViewController> TableViewPopupManager::tableViewPopupViewController() {
    return instantiateSceneOnce(controller_, storyboardname::main, TableViewPopupViewController::sceneIdentifier);
}

void TableViewPopupManager::setupPopover() {
    const auto controller = tableViewPopupViewController();
    // If the scene gives no controller, the popover is left without content and without the
    // settings below.
    if (!controller) return;
    tableViewPopover->setContentViewController(controller);
    // A transient popover closes by itself when the user clicks elsewhere, without passing through
    // closePopover, so clean-up belongs in viewDidDisappear.
    tableViewPopover->setBehavior(platform::PopoverBehavior::transient);
    tableViewPopover->setAnimates(false);
    tableViewPopover->setAppearance(std::nullopt);
    // Opened by the Menu key as much as by a click: the keys typed next go
    // into the comment, not nowhere until a Tab.
    tableViewPopover->setChoosesKeyViewWhenShown(true);
    // The way back from the controller, needed by closePopover. It is a weak pointer, so the
    // popover and its content do not own each other.
    controller->popover = tableViewPopover;
}

}  // namespace frelt
