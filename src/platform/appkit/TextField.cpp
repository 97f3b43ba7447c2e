/*
 * Sizes and paints text fields and labels, and adds a magnifier menu, clearing and
 * send-while-typing to search fields. Measuring, painting and the search layout all start from the
 * same inset text rectangle, so a change to the insets moves all three. The text lives in the
 * cell, but while a field editor is active the field paints only its surroundings and leaves the
 * text to the editor. Search settings live in the search field's own cell, and the field's
 * accessors forward to it.
 */
#include "platform/appkit/TextField.h"

#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/TableRowView.h"
#include "platform/appkit/TextMetrics.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"

namespace platform {

TextField::TextField(Rect frame) : Control(frame) {
    setEditable(true);
}

std::shared_ptr<TextField> TextField::textField(std::string text) {
    auto f = std::make_shared<TextField>();
    f->setStringValue(std::move(text));
    return f;
}

// With bezel and background off, the text inset drops to 2 at the sides and 0 above and below, and
// drawRect may recolour the text on a selected row.
std::shared_ptr<TextField> TextField::label(std::string text) {
    auto f = std::make_shared<TextField>();
    f->setEditable(false);
    f->setSelectable(false);
    f->setBezeled(false);
    f->setDrawsBackground(false);
    f->setStringValue(std::move(text));
    return f;
}

// Measures the text, then adds whatever editingRect() takes off the bounds. That call is virtual,
// so a bezelled search field also reserves its button room. Example: a bezelled 100 by 30 field
// has an inner 92 by 24, so text of 50.2 by 16 gives 51 + 8 = 59 wide and 16 + 6 = 22 high.
Size TextField::intrinsicContentSize() const {
    const bool singleLine = maximumNumberOfLines_ == 1;
    AttributedString text(cell()->stringValue(), textAttributes(std::nullopt, singleLine));
    if (const auto* styled = shownAttributedStringValue()) {
        // Its runs may have fonts of their own.
        const auto paragraph = textAttributes(std::nullopt, singleLine).paragraphStyle;
        text = *styled;
        // The loop walks the runs of the original while changing the copy. A run's own font stays,
        // and only runs without one get the field's font.
        for (const auto& run : styled->runs()) {
            TextAttributes fill;
            if (!run.attributes.font) fill.font = textAttributes().font;
            fill.paragraphStyle = paragraph;
            text.addAttributes(fill, run.range);
        }
    }
    const double wrap = singleLine ? 0 : preferredMaxLayoutWidth_;
    auto& metrics = textMetrics();
    // A negative line count is raised to 0, meaning no limit; cast directly it would become a huge
    // unsigned number.
    if (!singleLine)
        text = metrics.limitedToLines(text, wrap, static_cast<std::size_t>(std::max(0L, maximumNumberOfLines_)));
    const Size s = metrics.sizeOfText(text, wrap);
    const Rect inner = editingRect();
    const double padX = bounds().width() - inner.width(), padY = bounds().height() - inner.height();
    return {std::ceil(s.width) + std::max(4.0, padX), std::max(21.0, std::ceil(s.height) + padY)};
}

// The bezel wins when both bezel and border are set. A bezelled 100 by 22 field at the origin
// gives (4, 3, 92, 16).
Rect TextField::editingRect() const {
    const Rect b = bounds();
    return bezeled_ ? b.insetBy(4, 3) : (bordered_ ? b.insetBy(3, 2) : b.insetBy(2, 0));
}

void TextField::drawRect(const Rect&) {
    auto* context = GraphicsContext::current();
    if (!context) return;
    const Rect b = bounds();
    if (bezeled_) {
        ControlDrawing d = controlDrawing(bezelKind());
        // The focus shows in the window that has the keyboard only.
        const auto win = window();
        d.focused = currentEditor() != nullptr && win && win->showsKeyboardFocus();
        context->drawControl(d, b);
    } else {
        if (drawsBackground_ && backgroundColor_ && backgroundColor_->alphaComponent() > 0) {
            context->setFillColor(*backgroundColor_);
            context->fillRect(b, CompositingOperation::sourceOver);
        }
        if (bordered_) {
            context->setStrokeColor(Color::named("System", "separatorColor", Color::calibratedWhite(0, 0.25)));
            // Half a unit inwards, a stroke one unit wide stays wholly inside the bounds.
            BezierPath border = BezierPath::withRect(b.insetBy(0.5, 0.5));
            context->strokePath(border);
        }
    }
    if (currentEditor()) return;  // the field editor shows the text
    const long lines = maximumNumberOfLines_;
    const std::string text = cell()->stringValue();
    // On an emphasised selection a label's text in the system's colours
    // turns to the colour that reads on the selection. A field that draws its
    // own bezel or background keeps its colour: the selection is not what is
    // behind its text.
    std::optional<Color> colour;
    const bool ownBackground =
        bezeled_ || (drawsBackground_ && backgroundColor_ && backgroundColor_->alphaComponent() > 0);
    // Only a direct parent counts, so a label nested deeper in the cell view keeps its colour. So
    // does text with an explicit colour outside the catalog.
    if (auto cellView = std::dynamic_pointer_cast<TableCellView>(superview());
        !ownBackground && cellView && cellView->backgroundStyle() == BackgroundStyle::emphasized &&
        (!textColor() || textColor()->space() == Color::Space::Catalog))
        colour = Color::named("System", "alternateSelectedControlTextColor", Color::white());
    // Once the selection colour is chosen, styled text takes the plain branch below, so one colour
    // covers the whole string.
    if (const auto* styled = shownAttributedStringValue(); styled && !text.empty() && !colour) {
        drawAttributedText(*styled, editingRect(), lines);
    } else if (!text.empty()) {
        drawText(text, editingRect(), colour, lines);
    } else if (!placeholderString().empty()) {
        drawText(placeholderString(), editingRect(),
                 Color::named("System", "placeholderTextColor", Color::calibratedWhite(0, 0.25)), lines);
    }
}

// The accessors below find this cell by a dynamic cast. If a cell of another type is set later,
// getters return null or false and setters do nothing.
SearchField::SearchField(Rect frame) : TextField(frame) {
    setCell(std::make_shared<SearchFieldCell>());
}

std::shared_ptr<Menu> SearchField::searchMenuTemplate() const {
    auto c = searchFieldCell();
    return c ? c->searchMenuTemplate() : nullptr;
}

void SearchField::setSearchMenuTemplate(std::shared_ptr<Menu> menu) {
    if (auto c = searchFieldCell()) c->setSearchMenuTemplate(std::move(menu));
}

bool SearchField::sendsWholeSearchString() const {
    auto c = searchFieldCell();
    return c && c->sendsWholeSearchString();
}

void SearchField::setSendsWholeSearchString(bool b) {
    if (auto c = searchFieldCell()) c->setSendsWholeSearchString(b);
}

// For the bezelled 100 by 22 field, (4, 3, 92, 16) becomes (22, 3, 56, 16). The width stops at 0
// when the inner width is under 36.
Rect SearchField::editingRect() const {
    const Rect r = TextField::editingRect();
    if (!isBezeled()) return r;
    // The magnifier's room at the start, the clear button's at the end.
    return Rect(r.minX() + 18, r.minY(), std::max(0.0, r.width() - 36), r.height());
}

Rect SearchField::searchButtonRect() const {
    if (!isBezeled()) return {};
    // Calls the base version by name, because the override has already moved the start by 18. With
    // a bezel inset of 4 the button is 4 + 18 = 22 wide, ending where the text begins.
    const Rect inner = TextField::editingRect();
    return Rect(bounds().minX(), bounds().minY(), inner.minX() + 18 - bounds().minX(), bounds().height());
}

void SearchField::mouseDown(const Event& event) {
    // The magnifier shows the search menu, below the field; the choice's
    // action runs as the menu closes. The text keeps the keyboard focus.
    if (auto menu = searchMenuTemplate(); menu && isEnabled() && searchButtonRect().contains(locationOf(event))) {
        // shared_from_this() needs the field to be owned by a shared_ptr.
        auto me = std::static_pointer_cast<View>(shared_from_this());
        menu->popUp(nullptr, Point{bounds().minX(), bounds().maxY()}, me);
        return;
    }
    TextField::mouseDown(event);
}

// Clears the editor as well as the cell, since reading the field's value copies the typed text
// back into the cell. Both are emptied before the action is sent, so its receiver reads an empty
// search.
void SearchField::cancelOperation(const std::shared_ptr<Object>&) {
    if (auto editor = currentEditor()) editor->setString("");
    cell()->setStringValue("");
    setNeedsDisplay(true);
    sendAction();
}

void SearchField::textDidChange(const Notification& notification) {
    Control::textDidChange(notification);
    // Sends here only if the field is neither continuous nor waiting for the whole string.
    if (!isContinuous() && !sendsWholeSearchString()) sendAction();
}

void SearchField::textDidEndEditing(const Notification& notification) {
    // The search field sends its action on Return only (the base does).
    Control::textDidEndEditing(notification);
}

}  // namespace platform
