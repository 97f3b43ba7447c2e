#include "platform/appkit/TokenField.h"

#include "platform/appkit/BezierPath.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/TextMetrics.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Text.h"

namespace platform {

void TokenFieldCell::setObjectValue(Value value) {
    if (value.isArray()) Cell::setObjectValue(std::move(value));
}

TokenField::TokenField(Rect frame) : TextField(frame) {
    setCell(std::make_shared<TokenFieldCell>());
    cell()->setObjectValue(Value(ValueArray{}));
    setEditable(true);
    setSelectable(true);
}

std::vector<std::string> TokenField::tokens() {
    std::vector<std::string> out;
    if (const ValueArray* a = objectValue().asArray())
        for (const auto& v : *a)
            if (auto s = v.asString()) out.push_back(*s);
    return out;
}

namespace {
constexpr double kChipGap = 4;
// The least room the editor keeps for typing, however many chips there are.
constexpr double kTypingWidth = 48;
}  // namespace

std::vector<std::pair<std::string, Rect>> TokenField::chips() const {
    std::vector<std::pair<std::string, Rect>> out;
    const ValueArray* list = cell()->objectValue().asArray();
    if (!list) return out;
    const Rect area = TextField::editingRect();
    const Font font = this->font() ? *this->font() : defaultTextFont();
    const double height = std::min(area.height(), 18.0);
    const double y = area.minY() + (area.height() - height) / 2;
    double x = area.minX();
    for (const auto& value : *list) {
        const auto token = value.asString();
        if (!token) continue;
        if (x >= area.maxX()) break;
        const double width = std::min(textMetrics().advanceOfText(*token, font) + 12, area.maxX() - x);
        out.emplace_back(*token, Rect(x, y, width, height));
        x += width + kChipGap;
    }
    return out;
}

Rect TokenField::editingRect() const {
    const Rect area = TextField::editingRect();
    const auto list = chips();
    if (list.empty()) return area;
    const double x = std::max(area.minX(), std::min(list.back().second.maxX() + kChipGap, area.maxX() - kTypingWidth));
    return Rect(x, area.minY(), area.maxX() - x, area.height());
}

void TokenField::drawRect(const Rect& dirtyRect) {
    const auto list = chips();
    auto* context = GraphicsContext::current();
    // Without tokens the text field draws its placeholder.
    if (!context || list.empty()) {
        TextField::drawRect(dirtyRect);
        return;
    }
    const bool editing = currentEditor() != nullptr;
    if (isBezeled()) {
        ControlDrawing d = controlDrawing(bezelKind());
        const auto win = window();
        d.focused = editing && win && win->isKeyWindow();
        context->drawControl(d, bounds());
    }
    // While editing, the chips end where the editor begins.
    const double end = editing ? editingRect().minX() - kChipGap / 2 : TextField::editingRect().maxX();
    for (const auto& [token, rect] : list) {
        if (rect.minX() >= end) break;
        const Rect chip(rect.minX(), rect.minY(), std::min(rect.width(), end - rect.minX()), rect.height());
        context->setFillColor(Color::sRGB(0.0, 0.478, 1.0, 0.22));
        context->fillPath(BezierPath::withRoundedRect(chip, chip.height() / 2, chip.height() / 2));
        drawText(token, chip.insetBy(6, 0));
    }
}

void TokenField::tokensChanged() {
    if (auto editor = currentEditor()) editor->setFrame(editingRect());
    setNeedsDisplay(true);
}

std::shared_ptr<TokenFieldDelegate> TokenField::tokenDelegate() const {
    return std::dynamic_pointer_cast<TokenFieldDelegate>(delegate());
}

std::vector<std::string> TokenField::completionsForTypedText(long* selectedIndex) {
    auto editor = currentEditor();
    auto d = tokenDelegate();
    if (selectedIndex) *selectedIndex = -1;
    if (!editor || !d) return {};
    const ValueArray* current = cell()->objectValue().asArray();
    const long index = current ? static_cast<long>(current->size()) : 0;
    return d->completionsForSubstring(*this, editor->string(), index, selectedIndex);
}

void TokenField::offerCompletions() {
    auto editor = currentEditor();
    auto native = editor ? editor->nativeEditor() : nullptr;
    if (!native) return;
    long selected = -1;
    std::vector<std::string> list;
    if (!editor->string().empty()) list = completionsForTypedText(&selected);
    if (list.empty()) {
        native->offerCompletions({}, -1, {});
        return;
    }
    auto weak = std::weak_ptr<TokenField>(sharedAs<TokenField>());
    native->offerCompletions(list, selected, [weak](const std::string& completion) {
        if (auto field = weak.lock()) field->takeCompletion(completion);
    });
}

void TokenField::takeCompletion(const std::string& completion) {
    auto editor = currentEditor();
    if (!editor) return;
    editor->setString("");
    addTokens({completion});
    textDidChange(Notification{textnotification::didChange, std::any(std::static_pointer_cast<Object>(editor)),
                               editor.get(), {}});
}

void TokenField::addTokens(const std::vector<std::string>& pieces) {
    ValueArray typed;
    for (const auto& p : pieces) {
        std::string token = text::trimmingWhitespaceAndNewlines(p);
        if (!token.empty()) typed.emplace_back(std::move(token));
    }
    if (typed.empty()) return;
    ValueArray current;
    if (const ValueArray* a = cell()->objectValue().asArray()) current = *a;
    ValueArray added = typed;
    if (auto d = tokenDelegate()) added = d->shouldAddObjects(*this, typed, current.size());
    current.insert(current.end(), added.begin(), added.end());
    cell()->setObjectValue(Value(std::move(current)));
    tokensChanged();
}

void TokenField::textDidChange(const Notification& notification) {
    if (auto editor = currentEditor()) {
        const std::string typed = editor->string();
        const std::size_t last = typed.find_last_of(tokenizingCharacters_);
        if (last != std::string::npos) {
            std::vector<std::string> pieces;
            std::size_t start = 0;
            for (std::size_t i = 0; i <= last; ++i) {
                if (tokenizingCharacters_.find(typed[i]) == std::string::npos) continue;
                pieces.push_back(typed.substr(start, i - start));
                start = i + 1;
            }
            editor->setString(typed.substr(last + 1));
            addTokens(pieces);
        }
    }
    TextField::textDidChange(notification);
    offerCompletions();
}

void TokenField::textDidEndEditing(const Notification& notification) {
    if (auto editor = currentEditor()) {
        const std::string typed = editor->string();
        editor->setString("");
        offerCompletions();
        addTokens({typed});
    }
    TextField::textDidEndEditing(notification);
}

bool TokenField::textViewDoCommandBySelector(const std::shared_ptr<TextView>& textView, const Selector& selector) {
    if (selector == "deleteBackward:" && textView && textView->string().empty()) {
        ValueArray current;
        if (const ValueArray* a = cell()->objectValue().asArray()) current = *a;
        if (!current.empty()) {
            current.pop_back();
            cell()->setObjectValue(Value(std::move(current)));
            tokensChanged();
            textDidChange(Notification{textnotification::didChange,
                                       std::any(std::static_pointer_cast<Object>(textView)), textView.get(), {}});
            return true;
        }
    }
    return TextField::textViewDoCommandBySelector(textView, selector);
}

}  // namespace platform
