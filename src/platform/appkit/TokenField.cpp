/*
 * Shows an array of string values as rounded chips and turns typed text into further ones. The
 * cell's array is the store of the tokens; chips() lays them out afresh from it for drawing, hit
 * testing, the tool tip and the editor's place. Typing reaches textDidChange, which hands finished
 * pieces to addTokens; that asks the delegate, stores a new array and has tokensChanged move the
 * editor. Deleting, cutting and selecting come through textViewDoCommandBySelector and mouseDown.
 * The selected token is held as a position in the array, not among the visible chips, and a change
 * of the typed text clears it.
 */
#include "platform/appkit/TokenField.h"

#include <algorithm>

#include "platform/appkit/BezierPath.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/TextMetrics.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Text.h"

namespace platform {

// A value that is not an array is dropped, so a plain string set on the cell leaves the tokens as
// they were.
void TokenFieldCell::setObjectValue(Value value) {
    if (value.isArray()) Cell::setObjectValue(std::move(value));
}

TokenField::TokenField(Rect frame) : TextField(frame) {
    setCell(std::make_shared<TokenFieldCell>());
    cell()->setObjectValue(Value(ValueArray{}));
    setEditable(true);
    setSelectable(true);
}

// Values that are not strings are skipped, so a position in the result can differ from the one in
// the array: "a", 5, "b" gives "b" position 1 here but 2 there.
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

// Measures every string token, then either places all of them or picks a run that fits beside a
// "+n" sign. It starts from the base class's editing rectangle, because this class's own
// editingRect() calls chips() and the two would recurse. The result's indices give each chip's
// position in the array, which selection and removal work with.
TokenField::ChipLayout TokenField::chips() const {
    ChipLayout out;
    const ValueArray* list = cell()->objectValue().asArray();
    if (!list) return out;
    const Rect area = TextField::editingRect();
    const Font font = this->font() ? *this->font() : defaultTextFont();
    const double height = std::min(area.height(), 18.0);
    const double y = area.minY() + (area.height() - height) / 2;
    std::vector<std::pair<std::string, double>> all;
    std::vector<std::size_t> indexOf;
    // Starting one gap below zero counts gaps only between chips: widths 40 and 50 give -4 + 44 +
    // 54 = 94.
    double whole = -kChipGap;
    for (std::size_t v = 0; v < list->size(); ++v) {
        if (const auto token = (*list)[v].asString()) {
            // The 12 is the 6 units of padding on either side that drawRect insets the text by.
            all.emplace_back(*token, textMetrics().advanceOfText(*token, font) + 12);
            indexOf.push_back(v);
            whole += all.back().second + kChipGap;
        }
    }
    if (all.empty()) return out;
    const bool editing = currentEditor() != nullptr;
    // While edited, the typing needs its room after the chips.
    const double room = area.width() - (editing ? kTypingWidth + kChipGap : 0);
    if (whole <= room) {
        double x = area.minX();
        for (std::size_t i = 0; i < all.size(); ++i) {
            out.chips.emplace_back(all[i].first, Rect(x, y, all[i].second, height));
            out.indices.push_back(indexOf[i]);
            x += all[i].second + kChipGap;
        }
        return out;
    }
    // Not all fit: whole chips as many as fit beside the sign, at least one
    // (cut to the room left).
    auto signWidth = [&](std::size_t hidden) {
        return textMetrics().advanceOfText("+" + std::to_string(hidden), font) + 12;
    };
    std::size_t shown = 0;
    double used = 0;
    // The first chip is taken unchecked, the others only if the sign still fits after them. With
    // room 120, three chips of 40 and a sign of 24, two need 88 + 24 = 112 and fit, the third does
    // not, and the sign reads "+1". While editing, the count runs from the last token backwards.
    for (std::size_t n = 1; n <= all.size(); ++n) {
        const auto& width = editing ? all[all.size() - n].second : all[n - 1].second;
        const double next = used + width + kChipGap;
        if (n > 1 && next + signWidth(all.size() - n) > room) break;
        used = next;
        shown = n;
    }
    std::size_t first = editing ? all.size() - shown : 0;
    // A token selected behind the sign (by Left or a click on the sign) is
    // brought into sight: the chips then begin with it.
    const auto selected = std::find(indexOf.begin(), indexOf.end(), selectedToken_.value_or(list->size()));
    if (editing && selected != indexOf.end() && std::size_t(selected - indexOf.begin()) < first) {
        first = std::size_t(selected - indexOf.begin());
        shown = 0;
        used = 0;
        // Counts again, forwards from the selected token. Tokens may now be out of sight on both
        // sides, and the sign counts them together: of five, showing the third and fourth gives
        // "+3".
        for (std::size_t n = 1; first + n <= all.size(); ++n) {
            const double next = used + all[first + n - 1].second + kChipGap;
            if (n > 1 && next + signWidth(all.size() - n) > room) break;
            used = next;
            shown = n;
        }
    }
    out.firstShown = first;
    out.hidden = all.size() - shown;
    // A lone token too wide for the field hides none: no sign, and the
    // token has the sign's room too.
    const double sign = out.hidden > 0 ? signWidth(out.hidden) : 0;
    const double signRoom = out.hidden > 0 ? sign + kChipGap : 0;
    const double chipsRoom = std::max(0.0, room - signRoom);
    if (editing) {
        // Scrolled to the end, where typing adds and Backspace takes away.
        out.sign = Rect(area.minX(), y, sign, height);
        double x = area.minX() + signRoom;
        for (std::size_t i = first; i < first + shown; ++i) {
            // Only a lone chip that was taken unchecked can be cut here; where several are shown,
            // the loop above has made sure that they fit.
            const double width = std::min(all[i].second, area.minX() + signRoom + chipsRoom - x);
            out.chips.emplace_back(all[i].first, Rect(x, y, std::max(0.0, width), height));
            out.indices.push_back(indexOf[i]);
            x += width + kChipGap;
        }
    } else {
        double x = area.minX();
        for (std::size_t i = 0; i < shown; ++i) {
            const double width = std::min(all[i].second, area.minX() + chipsRoom - x);
            out.chips.emplace_back(all[i].first, Rect(x, y, std::max(0.0, width), height));
            out.indices.push_back(indexOf[i]);
            x += width + kChipGap;
        }
        out.sign = Rect(x, y, sign, height);
    }
    return out;
}

// Puts the editor one gap after the last chip but keeps it kTypingWidth wide where the area
// allows. In an area from 0 to 200, a last chip ending at 90 gives x = 94. Before an editor exists
// the chips may use the full width, and one ending at 190 is then held to x = 152. An area
// narrower than the typing width is given whole.
Rect TokenField::editingRect() const {
    const Rect area = TextField::editingRect();
    const auto layout = chips();
    if (layout.chips.empty()) return area;
    const double x = std::max(area.minX(), std::min(layout.chips.back().second.maxX() + kChipGap, area.maxX() - kTypingWidth));
    return Rect(x, area.minY(), area.maxX() - x, area.height());
}

void TokenField::drawRect(const Rect& dirtyRect) {
    const auto layout = chips();
    auto* context = GraphicsContext::current();
    // Without tokens the text field draws its placeholder.
    if (!context || layout.chips.empty()) {
        TextField::drawRect(dirtyRect);
        return;
    }
    const bool editing = currentEditor() != nullptr;
    // The base class's drawing is not called on this path, so the bezel and its focus state have
    // to be drawn here, before the chips.
    if (isBezeled()) {
        ControlDrawing d = controlDrawing(bezelKind());
        const auto win = window();
        d.focused = editing && win && win->showsKeyboardFocus();
        context->drawControl(d, bounds());
    }
    for (std::size_t i = 0; i < layout.chips.size(); ++i) {
        const auto& [token, chip] = layout.chips[i];
        if (chip.width() <= 0) continue;
        // The selected token, which Delete takes, stands out.
        const bool selected = editing && selectedToken_ == layout.indices[i];
        context->setFillColor(Color::sRGB(0.0, 0.478, 1.0, selected ? 0.55 : 0.22));
        context->fillPath(BezierPath::withRoundedRect(chip, chip.height() / 2, chip.height() / 2));
        drawText(token, chip.insetBy(6, 0));
    }
    if (layout.hidden > 0) {
        // Outlined, not filled: it counts tokens, it is none of them.
        auto outline = BezierPath::withRoundedRect(layout.sign.insetBy(0.5, 0.5), layout.sign.height() / 2 - 0.5,
                                                   layout.sign.height() / 2 - 0.5);
        context->setStrokeColor(Color::sRGB(0.0, 0.478, 1.0, 0.6));
        context->strokePath(outline);
        drawText("+" + std::to_string(layout.hidden), layout.sign.insetBy(6, 0));
    }
}

// When the sign stands for hidden tokens, the tool tip lists all tokens, shown ones included, as
// in "a, b, c"; otherwise the field's own tool tip stays.
std::string TokenField::shownToolTip() const {
    if (chips().hidden == 0) return TextField::shownToolTip();
    std::string all;
    if (const ValueArray* list = cell()->objectValue().asArray())
        for (const auto& value : *list)
            if (const auto token = value.asString()) all += (all.empty() ? "" : ", ") + *token;
    return all;
}

// Has to follow each change of the array: the chips' total width decides where the editor begins,
// so its frame is set again along with the redraw.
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
    // Set before the early returns, so the caller reads "none selected" even when there is no
    // editor or delegate to ask.
    if (selectedIndex) *selectedIndex = -1;
    if (!editor || !d) return {};
    const ValueArray* current = cell()->objectValue().asArray();
    // The position the typed token would take, as new tokens are appended at the end.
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
    // The empty list is passed on as well, so that suggestions offered for earlier text do not
    // stay up.
    if (list.empty()) {
        native->offerCompletions({}, -1, {});
        return;
    }
    // The callback holds the field weakly: it does not keep the field alive, and a choice made
    // after the field is gone does nothing.
    auto weak = std::weak_ptr<TokenField>(sharedAs<TokenField>());
    native->offerCompletions(list, selected, [weak](const std::string& completion) {
        if (auto field = weak.lock()) field->takeCompletion(completion);
    });
}

// Replaces the typed beginning with the chosen completion. The completion goes straight to
// addTokens without being split, so one containing a tokenizing character stays a single token.
// The change is then announced by calling textDidChange, which finds the editor empty and so
// withdraws the list of suggestions.
void TokenField::takeCompletion(const std::string& completion) {
    auto editor = currentEditor();
    if (!editor) return;
    editor->setString("");
    addTokens({completion});
    textDidChange(Notification{textnotification::didChange, std::any(std::static_pointer_cast<Object>(editor)),
                               editor.get(), {}});
}

// Trims the pieces and appends those that are not blank; if none is left, the delegate is not
// asked and nothing is redrawn. What the delegate returns is appended in place of the typed
// pieces, so it can change, drop or add tokens. Duplicates are not filtered here.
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
    // Typing goes on after the tokens, not in place of the selected one.
    if (selectedToken_) selectToken(std::nullopt);
    if (auto editor = currentEditor()) {
        const std::string typed = editor->string();
        // Everything up to the last tokenizing character is finished: with a comma as that
        // character, "a,b,c" yields the pieces "a" and "b" and leaves "c" in the editor. With no
        // tokenizing characters set nothing is found, and the text stays as typed.
        const std::size_t last = typed.find_last_of(tokenizingCharacters_);
        if (last != std::string::npos) {
            std::vector<std::string> pieces;
            std::size_t start = 0;
            for (std::size_t i = 0; i <= last; ++i) {
                if (tokenizingCharacters_.find(typed[i]) == std::string::npos) continue;
                pieces.push_back(typed.substr(start, i - start));
                start = i + 1;
            }
            // The rest goes back before the tokens are added, so that the delegate, and whatever
            // else addTokens sets off, finds the finished pieces gone from the editor.
            editor->setString(typed.substr(last + 1));
            addTokens(pieces);
        }
    }
    TextField::textDidChange(notification);
    offerCompletions();
}

// Text still in the editor becomes a token even without a tokenizing character after it. It is
// read before the editor is emptied, the emptied editor makes offerCompletions withdraw its list,
// and the base class comes last, so it finds the token already added.
void TokenField::textDidEndEditing(const Notification& notification) {
    selectToken(std::nullopt);
    if (auto editor = currentEditor()) {
        const std::string typed = editor->string();
        editor->setString("");
        offerCompletions();
        addTokens({typed});
    }
    TextField::textDidEndEditing(notification);
}

std::string TokenField::separatorForIncomingLines(TextView& textView) {
    // The characters are told apart byte by byte: only a one-byte one can end a token.
    if (tokenizingCharacters_.empty() || static_cast<unsigned char>(tokenizingCharacters_[0]) >= 0x80)
        return TextField::separatorForIncomingLines(textView);
    // Lines joined with this character are split again in textDidChange: "a" and "b" joined as
    // "a,b" become the token "a" and the typed rest "b".
    return tokenizingCharacters_.substr(0, 1);
}

void TokenField::selectToken(std::optional<std::size_t> index) {
    if (selectedToken_ == index) return;
    selectedToken_ = index;
    setNeedsDisplay(true);
}

// Takes a position in the array; one past the end changes nothing. The array is copied, shortened
// and stored whole, as the cell offers it only for reading here. The closing textDidChange also
// drops any selection, which matters because later tokens have moved down by one.
void TokenField::removeToken(std::size_t index, const std::shared_ptr<TextView>& textView) {
    ValueArray current;
    if (const ValueArray* a = cell()->objectValue().asArray()) current = *a;
    if (index >= current.size()) return;
    current.erase(current.begin() + static_cast<std::ptrdiff_t>(index));
    cell()->setObjectValue(Value(std::move(current)));
    tokensChanged();
    textDidChange(Notification{textnotification::didChange, std::any(std::static_pointer_cast<Object>(textView)),
                               textView.get(), {}});
}

// The order of the checks matters. Moving and copying come first because they need the selection;
// after them any command clears it, and only a deletion then uses the remembered position. What is
// not handled goes to the base class.
bool TokenField::textViewDoCommandBySelector(const std::shared_ptr<TextView>& textView, const Selector& selector) {
    const ValueArray* tokens = cell()->objectValue().asArray();
    const std::size_t count = tokens ? tokens->size() : 0;
    if (selector == "moveLeft:" && textView && textView->string().empty() && count > 0) {
        // Without a selection the start is just past the last token: with three tokens, Left
        // selects 2, then 1, then 0, and stays there. The command is still reported as handled,
        // since the empty editor has nowhere to move to.
        const std::size_t at = selectedToken_.value_or(count);
        if (at > 0) selectToken(at - 1);
        return true;
    }
    if (selector == "moveRight:" && selectedToken_) {
        const std::size_t next = *selectedToken_ + 1;
        // Going right from the last token selects none, which brings the user back to typing.
        selectToken(next < count ? std::optional<std::size_t>(next) : std::nullopt);
        return true;
    }
    // A selected token is what Ctrl+C copies and Ctrl+X cuts: nothing typed
    // is selected then, and the keys did nothing while the token stood out.
    if ((selector == "copy:" || selector == "cut:") && selectedToken_ && textView) {
        const std::size_t selected = *selectedToken_;
        const auto token = selected < count ? (*tokens)[selected].asString() : nullptr;
        if (!token) return false;
        auto board = Pasteboard::general();
        board->clearContents();
        board->setString(*token, pasteboardtype::string);
        // In a text view that is not editable, a cut only copies, yet it still counts as handled.
        if (selector == "cut:" && textView->isEditable()) {
            selectToken(std::nullopt);
            removeToken(selected, textView);
        }
        return true;
    }
    const bool deletes = selector == "deleteBackward:" || selector == "deleteWordBackward:";
    // A selected token goes with Backspace or Delete; any other command
    // leaves it and takes the selection away.
    if (const auto selected = selectedToken_) {
        selectToken(std::nullopt);
        if (textView && (deletes || selector == "deleteForward:" || selector == "deleteWordForward:")) {
            removeToken(*selected, textView);
            return true;
        }
    }
    // With nothing typed, Backspace (and Ctrl+Backspace, which takes a word)
    // takes the last token.
    if (deletes && textView && textView->string().empty()) {
        if (const ValueArray* a = cell()->objectValue().asArray(); a && !a->empty()) {
            removeToken(a->size() - 1, textView);
            return true;
        }
    }
    return TextField::textViewDoCommandBySelector(textView, selector);
}

void TokenField::mouseDown(const Event& event) {
    const Point p = locationOf(event);
    auto tokenAt = [&p](const ChipLayout& layout) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < layout.chips.size(); ++i)
            if (layout.chips[i].second.width() > 0 && layout.chips[i].second.contains(p)) return layout.indices[i];
        return std::nullopt;
    };
    // The layout is taken before the base class handles the click, because starting to edit
    // rearranges the chips and the click has to be matched with what was on screen.
    const auto before = chips();
    auto clicked = tokenAt(before);
    const bool wasEditing = currentEditor() != nullptr;
    // The sign stands for the tokens out of sight: a click on it brings
    // the one just before the chips into sight, selected.
    if (wasEditing && !clicked && before.hidden > 0 && before.firstShown > 0 && before.sign.contains(p)) {
        // Turns a place among the string tokens into a position in the array. For "a", 5, "b", "c"
        // with firstShown 2, the token sought is "b", found at array position 2 because the number
        // is not counted.
        std::size_t position = 0;
        if (const ValueArray* list = cell()->objectValue().asArray()) {
            for (std::size_t v = 0; v < list->size(); ++v) {
                if (!(*list)[v].asString()) continue;
                if (position + 1 == before.firstShown) clicked = v;
                ++position;
            }
        }
    }
    TextField::mouseDown(event);
    if (!currentEditor()) return;
    // Edited now, the field shows its last tokens: the one clicked is
    // selected only while it is still in sight.
    if (clicked && !wasEditing) {
        const auto shown = chips().indices;
        if (std::find(shown.begin(), shown.end(), *clicked) == shown.end()) return selectToken(std::nullopt);
    }
    // A click beside the chips arrives here without a token and so clears the selection.
    selectToken(clicked);
}

}  // namespace platform
