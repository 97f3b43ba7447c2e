/*
 * Carries typed text from the search field to the store's filter and reports the end of editing.
 * The field installs its own cell, and that cell supplies the shared editor in which typing takes
 * place. Each change goes to the filter first and then to an optional handler, so the handler runs
 * after the filter has the new text.
 */
#include "mainwindow/MainSearchField.h"

#include "platform/appkit/Window.h"
#include "platform/foundation/SingleInstance.h"
#include "store/DataStorage.h"
#include "store/DataStorageFilterCurrentData.h"

namespace frelt {

MainSearchFieldEditor::MainSearchFieldEditor(platform::Rect frame) : platform::TextView(frame) {
    unregisterDraggedTypes();
    setFieldEditor(true);
}

platform::DragOperation MainSearchFieldEditor::draggingEntered(const std::shared_ptr<platform::DraggingInfo>&) {
    return platform::dragoperation::none;
}

platform::DragOperation MainSearchFieldEditor::draggingUpdated(const std::shared_ptr<platform::DraggingInfo>&) {
    return platform::dragoperation::none;
}

std::shared_ptr<MainSearchFieldEditor> MainSearchFieldCell::sharedFieldEditor() {
    return platform::singleInstance<MainSearchFieldEditor>([] { return std::make_shared<MainSearchFieldEditor>(); });
}

// The view asked for is ignored: whichever one asks gets the same editor, along with the text and
// selection it holds.
std::shared_ptr<platform::TextView> MainSearchFieldCell::fieldEditorForView(const std::shared_ptr<platform::View>&) {
    return sharedFieldEditor();
}

MainSearchField::MainSearchField(platform::Rect frame) : platform::SearchField(frame) {
    setCell(std::make_shared<MainSearchFieldCell>());
    unregisterDraggedTypes();
}

void MainSearchField::textDidChange(const platform::Notification&) {
    DataStorage::shared()->filterCurrentData()->setSearchString(stringValue());
    // Calling an empty std::function throws, so an unset handler is skipped.
    if (textDidChangeHandler) textDidChangeHandler();
}

void MainSearchField::textDidEndEditing(const platform::Notification& notification) {
    validateEditing();
    if (textDidEndEditingHandler) textDidEndEditingHandler(platform::textMovement(notification));
}

bool MainSearchField::isEditing() const {
    const auto editor = currentEditor();
    if (!editor) return false;
    const auto win = window();
    if (!win) return false;
    const auto textView = std::dynamic_pointer_cast<platform::TextView>(win->firstResponder());
    if (!textView) return false;
    // During typing the first responder is the text view, not this field, so ownership is told by
    // its delegate. The cast picks this object's TextDelegate base, giving both sides the same
    // pointer type.
    return textView->delegate().get() == static_cast<const platform::TextDelegate*>(this);
}

void MainSearchField::clearText() {
    // Setting the value would end the editing; the field keeps the focus.
    if (const auto editor = currentEditor()) editor->setString("");
    cell()->setStringValue("");
    setNeedsDisplay(true);
}

}  // namespace frelt
