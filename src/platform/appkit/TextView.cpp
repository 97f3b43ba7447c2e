#include "platform/appkit/TextView.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "platform/appkit/Application.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/TextMetrics.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/TextWords.h"

namespace platform {

namespace {
// The start of the character the user sees before `pos`: a whole grapheme
// cluster, so that a flag, an emoji with its skin tone or a letter with its
// accents goes at one Backspace and the caret never stops inside one.
std::size_t previousCharacter(const std::string& s, std::size_t pos) {
    if (pos == 0) return 0;
    const auto bounds = text::graphemeBoundaries(s);
    const auto at = std::lower_bound(bounds.begin(), bounds.end(), pos);
    return at == bounds.begin() ? 0 : *std::prev(at);
}

// Whether key characters are text to insert: not a control character and not
// a function key (the platform gives those characters U+F700 to U+F8FF).
bool isText(const std::string& characters) {
    if (characters.empty()) return false;
    const auto c0 = static_cast<unsigned char>(characters[0]);
    if (c0 < 0x20 || c0 == 0x7f) return false;
    if (c0 == 0xEF && characters.size() >= 3) {
        const unsigned cp = ((c0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(characters[1]) & 0x3Fu) << 6) |
                            (static_cast<unsigned char>(characters[2]) & 0x3Fu);
        if (cp >= 0xF700 && cp <= 0xF8FF) return false;
    }
    return true;
}

// The end of the character the user sees after `pos` (see previousCharacter).
std::size_t nextCharacter(const std::string& s, std::size_t pos) {
    if (pos >= s.size()) return s.size();
    const auto bounds = text::graphemeBoundaries(s);
    const auto after = std::upper_bound(bounds.begin(), bounds.end(), pos);
    return after == bounds.end() ? s.size() : *after;
}

// Whether a piece between word boundaries is a word, not spaces or marks.
bool isWord(std::string_view piece) {
    return std::any_of(piece.begin(), piece.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || std::isalnum(byte);
    });
}

// The end of the word at or after `pos`, past the spaces and marks before it.
std::size_t wordEndAfter(const std::string& s, std::size_t pos) {
    while (pos < s.size()) {
        const auto [from, to] = text::wordAround(s, pos);
        // At a line break the word found is the one before it.
        if (from <= pos && pos < to && isWord(std::string_view(s).substr(from, to - from))) return to;
        pos = to > pos ? to : nextCharacter(s, pos);
    }
    return s.size();
}

// The start of the word before `pos`, past the spaces and marks after it.
std::size_t wordStartBefore(const std::string& s, std::size_t pos) {
    while (pos > 0) {
        const std::size_t before = previousCharacter(s, pos);
        const auto [from, to] = text::wordAround(s, before);
        const bool holds = from <= before && before < to;
        if (holds && isWord(std::string_view(s).substr(from, to - from))) return from;
        pos = holds ? from : before;
    }
    return 0;
}

// The laid-out line holding `offset`: the last that starts at or before it
// (a caret where a line wraps goes at the start of the next). Its index.
std::size_t lineHolding(const std::vector<TextLine>& lines, std::size_t offset) {
    std::size_t found = 0;
    for (std::size_t i = 0; i < lines.size() && lines[i].range.location <= offset; ++i) found = i;
    return found;
}

// Where a line ends: CR, LF, and the line and paragraph separators.
std::size_t lineBreakLength(const std::string& s, std::size_t i) {
    if (s[i] == '\n' || s[i] == '\r') return 1;
    if (s.compare(i, 3, "\u2028") == 0 || s.compare(i, 3, "\u2029") == 0) return 3;
    return 0;
}

// The paragraph holding the byte offset `pos`: from the break before it to
// the break after it, neither included.
std::pair<std::size_t, std::size_t> paragraphAround(const std::string& s, std::size_t pos) {
    std::size_t from = std::min(pos, s.size()), to = from;
    while (from > 0 && s[from - 1] != '\n' && s[from - 1] != '\r') --from;
    while (to < s.size() && s[to] != '\n' && s[to] != '\r') ++to;
    return {from, to};
}

// `text` on one line: the lines it holds joined by `separator` each, without
// the breaks at its ends (a line copied with its newline pastes as the line).
// Tabs go the same way: Tab never types one into a field, and the ones that
// come with cells copied from a table showed as gaps and matched nothing.
std::string oneLine(const std::string& text, const std::string& separator) {
    if (text.find_first_of("\n\r\t\xE2") == std::string::npos) return text;
    std::string out;
    bool pendingBreak = false;
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = text[i] == '\t' ? 1 : lineBreakLength(text, i)) {
            pendingBreak = !out.empty();
            i += n;
            continue;
        }
        if (pendingBreak) out += separator;
        pendingBreak = false;
        out += text[i++];
    }
    return out;
}
// What another program gives is plain text, and only text: bytes that are
// no UTF-8 each become U+FFFD, and control characters other than tabs and
// line breaks (a NUL, a terminal's colour escapes, the C1 controls) are
// left out: none is ever meant in a name, a link or a search, each showed
// as nothing or as a box, and went on into every file the text was saved to.
std::string plainIncomingText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte >= 0x20 ? byte != 0x7F : (byte == '\t' || byte == '\n' || byte == '\r')) out += char(byte);
            ++i;
            continue;
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
        if (length == 0 || i + length > text.size() || !text::isValidUTF8(std::string_view(text).substr(i, length))) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        // U+0080 to U+009F: C2 80 to C2 9F.
        if (!(byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)) out.append(text, i, length);
        i += length;
    }
    return out;
}
}  // namespace

TextView::TextView(Rect frame) : View(frame) {
    // With no text selected, what the owner shows selected (a token field's
    // token) is what the keys copy and cut: the owner is offered them first.
    registerAction("cut:", [this](const std::shared_ptr<Object>&) {
        if (selection_.length == 0 && offerToDelegate("cut:")) return;
        cut();
    });
    registerAction("copy:", [this](const std::shared_ptr<Object>&) {
        if (selection_.length == 0 && offerToDelegate("copy:")) return;
        copy();
    });
    registerAction("paste:", [this](const std::shared_ptr<Object>&) { paste(); });
    registerAction("selectAll:", [this](const std::shared_ptr<Object>& sender) { selectAll(sender); });
}

std::shared_ptr<TextView> TextView::makeFieldEditor() {
    auto editor = std::make_shared<TextView>();
    editor->setFieldEditor(true);
    editor->setRichText(false);
    return editor;
}

void TextView::setString(std::string text) {
    // A text set anew (another field's, or the owner's) has no edits to undo.
    clearUndo();
    text_ = std::move(text);
    attributed_.reset();
    selection_ = {text_.size(), 0};
    setNeedsDisplay(true);
    mirror();
}

void TextView::mirror() {
    if (auto editor = nativeEditor()) editor->textViewDidChange();
}

bool TextView::performNatively(const Event& event) {
    auto editor = nativeEditor();
    return editor && editor->performKey(event);
}

Rect TextView::textRect() const {
    const Rect b = bounds();
    double right = 2;
    const auto clip = superview();
    const auto* scroll = clip ? dynamic_cast<const ScrollView*>(clip->superview().get()) : nullptr;
    if (scroll && scroll->hasVerticalScroller() && scroll->documentView().get() == this)
        right += ScrollView::scrollerThickness;
    return Rect(b.minX() + 2, b.minY(), std::max(0.0, b.width() - 2 - right), b.height());
}

AttributedString TextView::shownText() const {
    // Styled text (a rendered document) is drawn with its own runs.
    if (const auto* styled = std::any_cast<AttributedString>(&attributed_)) return *styled;
    TextAttributes attributes;
    attributes.font = font_.value_or(defaultTextFont());
    attributes.foregroundColor = textColor_.value_or(Color::named("System", "textColor", Color::black()));
    return AttributedString(text_, attributes);
}

void TextView::drawRect(const Rect&) {
    if (nativeEditor() || text_.empty()) return;
    auto* context = GraphicsContext::current();
    if (!context) return;
    const AttributedString shown = shownText();
    const Rect area = textRect();
    if (selection_.length > 0) drawSelection(*context, shown, area);
    context->drawAttributedString(shown, area);
}

void TextView::drawSelection(GraphicsContext& context, const AttributedString& shown, const Rect& area) const {
    const auto win = window();
    const bool focused = win && win->showsKeyboardFocus() && win->firstResponder().get() == this;
    context.setFillColor(focused ? Color::named("System", "selectedTextBackgroundColor", Color::sRGB(0.7, 0.84, 1.0))
                                 : Color::named("System", "unemphasizedSelectedContentBackgroundColor",
                                                Color::calibratedWhite(0.86, 1)));
    const std::size_t from = selection_.location;
    const std::size_t to = selection_.location + selection_.length;
    auto& metrics = textMetrics();
    for (const TextLine& line : metrics.layOut(shown, area)) {
        const std::size_t start = std::max(from, line.range.location);
        const std::size_t end = std::min(to, line.range.end());
        if (start >= end) continue;
        // A line cut short shows no more than its own text.
        const std::size_t shownLength = line.text.length();
        const double x0 = metrics.advance(line.text, {0, std::min(start - line.range.location, shownLength)});
        const double x1 = metrics.advance(line.text, {0, std::min(end - line.range.location, shownLength)});
        context.fillRect(Rect(line.origin.x + x0, line.origin.y, x1 - x0, line.height),
                         CompositingOperation::sourceOver);
    }
}

std::size_t TextView::characterIndexForPoint(Point point) const {
    if (text_.empty()) return 0;
    auto& metrics = textMetrics();
    const auto lines = metrics.layOut(shownText(), textRect());
    if (lines.empty() || point.y < lines.front().origin.y) return 0;
    // The line level with the point, or the last one above it (the point
    // lies in the room between two paragraphs); the pieces of a line with
    // tabs lie side by side: the last one starting left of the point.
    const TextLine* found = nullptr;
    for (const TextLine& line : lines) {
        if (line.origin.y > point.y) break;
        if (found && found->origin.y == line.origin.y && line.origin.x > point.x) continue;
        found = &line;
    }
    if (point.y >= found->origin.y + found->height && found == &lines.back()) return text_.size();
    // The character boundary nearest the point across the line.
    const double x = point.x - found->origin.x;
    const auto boundaries = characterBoundaries(found->text.string());
    std::size_t nearest = 0;
    double before = 0;
    for (const std::size_t boundary : boundaries) {
        const double at = metrics.advance(found->text, {0, boundary});
        if (at >= x) {
            nearest = (at - x < x - before) ? boundary : nearest;
            break;
        }
        nearest = boundary;
        before = at;
    }
    return found->range.location + std::min(nearest, found->range.length);
}

void TextView::setAttributedString(std::any styled, std::string plainText) {
    setString(std::move(plainText));
    attributed_ = std::move(styled);
}

bool TextView::restyle(AttributedString styled) {
    if (styled.string() != text_) return false;
    attributed_ = std::move(styled);
    setNeedsDisplay(true);
    mirror();
    return true;
}

void TextView::setSelectedRange(TextRange range) {
    range.location = std::min(range.location, text_.size());
    range.length = std::min(range.length, text_.size() - range.location);
    if (range == selection_) return;
    selection_ = range;
    if (!nativeEditor()) setNeedsDisplay(true);
    mirror();
}

void TextView::selectAll(const std::shared_ptr<Object>&) { setSelectedRange({0, text_.size()}); }

void TextView::scrollToBeginningOfDocument(const std::shared_ptr<Object>&) {
    // The enclosing clip view shows the top of the document.
    if (auto clip = superview()) clip->setBoundsOrigin({0, 0});
}

void TextView::scrollToEndOfDocument(const std::shared_ptr<Object>&) {
    if (auto clip = superview()) {
        const double y = std::max(0.0, frame().height() - clip->bounds().height());
        clip->setBoundsOrigin({0, y});
    }
}

void TextView::postToDelegate(const std::string& name, int movement) {
    auto me = self();
    Notification n{name, std::any(std::static_pointer_cast<Object>(me)), this, {}};
    if (movement >= 0) n.userInfo[textnotification::textMovementKey] = Value(movement);
    if (auto d = delegate()) {
        if (name == textnotification::didBeginEditing) d->textDidBeginEditing(n);
        else if (name == textnotification::didChange) d->textDidChange(n);
        else if (name == textnotification::didEndEditing) d->textDidEndEditing(n);
    }
    NotificationCenter::defaultCenter().post(n);
}

bool TextView::beginIfNeeded() {
    if (begun_) return true;
    if (auto d = delegate(); d && !d->textShouldBeginEditing(*this)) return false;
    begun_ = true;
    postToDelegate(textnotification::didBeginEditing);
    return true;
}

bool TextView::replaceCharacters(TextRange range, const std::string& text) {
    if (!editable_) return false;
    auto keepAlive = self();
    if (!beginIfNeeded()) return false;
    range.location = std::min(range.location, text_.size());
    range.length = std::min(range.length, text_.size() - range.location);
    if (!restoring_) recordUndo(range, text);
    text_.replace(range.location, range.length, text);
    attributed_.reset();
    selection_ = {range.location + text.size(), 0};
    afterLastEdit_ = selection_;
    markedText_.clear();
    setNeedsDisplay(true);
    mirror();
    postToDelegate(textnotification::didChange);
    return true;
}

bool TextView::replaceCharactersWithIncomingText(TextRange range, const std::string& text) {
    // A field edits one line: what is pasted or dropped into it comes in on
    // one line too, rather than with breaks that the field shows as spaces
    // and the lists that show its value cut off at the first.
    const std::string plain = plainIncomingText(text);
    if (!fieldEditor_) return replaceCharacters(range, plain);
    const auto d = delegate();
    return replaceCharacters(range, oneLine(plain, d ? d->separatorForIncomingLines(*this) : " "));
}

void TextView::insertText(const std::string& text) { replaceCharacters(selection_, text); }

void TextView::recordUndo(TextRange range, const std::string& text) {
    // One character typed, or some deleted, at the caret the edit before
    // left: a character typed over a selection starts a step of typing.
    EditKind kind = EditKind::none;
    if (text.empty() && range.length > 0) kind = EditKind::deleting;
    else if (text::graphemeCount(text) == 1) kind = EditKind::typing;
    const bool goesOn = kind != EditKind::none && kind == lastEdit_ && selection_ == afterLastEdit_ && !undoSteps_.empty();
    lastEdit_ = kind;
    redoSteps_.clear();
    if (!goesOn) undoSteps_.push_back({text_, selection_});
}

void TextView::clearUndo() {
    undoSteps_.clear();
    redoSteps_.clear();
    lastEdit_ = EditKind::none;
}

void TextView::restore(const UndoStep& step) {
    restoring_ = true;
    const bool done = replaceCharacters({0, text_.size()}, step.text);
    restoring_ = false;
    lastEdit_ = EditKind::none;
    if (done) setSelectedRange(step.selection);
}

void TextView::takeStep(std::vector<UndoStep>& from, std::vector<UndoStep>& to) {
    if (!editable_ || from.empty()) return;
    auto keepAlive = self();
    UndoStep step = std::move(from.back());
    from.pop_back();
    to.push_back({text_, selection_});
    restore(step);
}

void TextView::undo() { takeStep(undoSteps_, redoSteps_); }

void TextView::redo() { takeStep(redoSteps_, undoSteps_); }

void TextView::deleteBackward() {
    if (selection_.length > 0) {
        replaceCharacters(selection_, "");
    } else if (selection_.location > 0) {
        const std::size_t start = previousCharacter(text_, selection_.location);
        replaceCharacters({start, selection_.location - start}, "");
    }
}

void TextView::deleteForward() {
    if (selection_.length > 0) {
        replaceCharacters(selection_, "");
    } else if (selection_.location < text_.size()) {
        const std::size_t end = nextCharacter(text_, selection_.location);
        replaceCharacters({selection_.location, end - selection_.location}, "");
    }
}

namespace {
// A text that can only be read is read with the keys that scroll it (see
// ScrollView::scrollByKey). False for other keys and outside a scroll view.
bool scrollReadOnlyText(View& text, const Event& event) {
    for (auto up = text.superview(); up; up = up->superview())
        if (auto scroll = std::dynamic_pointer_cast<ScrollView>(up)) return scroll->scrollByKey(event, text.frame().maxY());
    return false;
}
}  // namespace

void TextView::keyDown(const Event& event) {
    const ModifierFlags flags = event.modifierFlags;
    const bool word = flags & modifierflags::command;
    if (!editable_ && !fieldEditor_ && scrollReadOnlyText(*this, event)) return;
    // Shift with Home and End selects to the ends of the line, with Ctrl to
    // those of the text; the desktop's editor, where it shows the text, does
    // so itself.
    if (!nativeEditor() && (event.keyCode == keycode::home || event.keyCode == keycode::end) &&
        (event.chordModifiers() == modifierflags::shift ||
         event.chordModifiers() == (modifierflags::shift | modifierflags::command))) {
        doCommandBySelector(std::string(event.keyCode == keycode::home ? "moveToBeginningOf" : "moveToEndOf") +
                            (word ? "Document" : "Line") + "AndModifySelection:");
        return;
    }
    switch (event.keyCode) {
        case keycode::returnKey:
        case keycode::keypadEnter: doCommandBySelector("insertNewline:"); return;
        case keycode::tab:
            doCommandBySelector((flags & modifierflags::shift) ? "insertBacktab:" : "insertTab:");
            return;
        case keycode::escape: doCommandBySelector("cancelOperation:"); return;
        // Ctrl with Backspace, Delete, Left and Right works on words, as in
        // every text field of this desktop; the desktop's editor knows where
        // words end in each script.
        case keycode::deleteKey:
            doCommandBySelector(word ? "deleteWordBackward:" : "deleteBackward:");
            return;
        case keycode::forwardDelete:
            doCommandBySelector(word ? "deleteWordForward:" : "deleteForward:");
            return;
        case keycode::leftArrow:
        case keycode::rightArrow:
        case keycode::upArrow:
        case keycode::downArrow: {
            const bool extend = flags & modifierflags::shift;
            const char* name = event.keyCode == keycode::leftArrow    ? (word ? "moveWordLeft" : "moveLeft")
                               : event.keyCode == keycode::rightArrow ? (word ? "moveWordRight" : "moveRight")
                               : event.keyCode == keycode::upArrow    ? "moveUp"
                                                                      : "moveDown";
            doCommandBySelector(std::string(name) + (extend ? "AndModifySelection:" : ":"));
            return;
        }
        default: break;
    }
    if (flags & (modifierflags::command | modifierflags::control)) {
        if ((flags & modifierflags::command) && event.charactersIgnoringModifiers == "a") {
            doCommandBySelector("selectAll:");
            return;
        }
        // The kit keeps the edits (the desktop's editor sees each as a new
        // text and keeps none), so Ctrl+Z and Ctrl+Shift+Z are the kit's
        // (a field may have offered them along the responder chain first).
        if (editable_ && event.chordModifiers() == modifierflags::command && event.charactersIgnoringModifiers == "z") {
            undo();
            return;
        }
        if (editable_ && event.chordModifiers() == (modifierflags::command | modifierflags::shift) &&
            (event.charactersIgnoringModifiers == "Z" || event.charactersIgnoringModifiers == "z")) {
            redo();
            return;
        }
        if (performNatively(event)) return;
        // Without the desktop's editor (a text that can only be selected),
        // the kit copies.
        if (event.chordModifiers() == modifierflags::command && event.charactersIgnoringModifiers == "c" && !nativeEditor()) {
            copy();
            return;
        }
        View::keyDown(event);
        return;
    }
    if (!isText(event.characters)) {
        // No text: function keys (whose characters the platform puts in a
        // private range) and control characters.
        if (performNatively(event)) return;
        View::keyDown(event);
        return;
    }
    insertText(event.characters);
}

bool TextView::offerToDelegate(const Selector& selector) {
    const auto d = delegate();
    return d && d->textViewDoCommandBySelector(self(), selector);
}

void TextView::doCommandBySelector(const Selector& selector) {
    auto me = self();
    if (auto d = delegate(); d && d->textViewDoCommandBySelector(me, selector)) return;
    if (selector == "insertNewline:") {
        if (fieldEditor_) endSessionIfAllowed(textmovement::returnKey);
        else insertText("\n");
    } else if (selector == "insertTab:") {
        // A text that can only be read passes the keyboard on, as Shift-Tab
        // does from any text: a help text reached by Tab must not keep it.
        if (fieldEditor_) endSessionIfAllowed(textmovement::tab);
        else if (!editable_) {
            if (auto w = window()) w->selectNextKeyView(me);
        } else insertText("\t");
    } else if (selector == "insertBacktab:") {
        if (fieldEditor_) endSessionIfAllowed(textmovement::backtab);
        else if (auto w = window()) w->selectPreviousKeyView(me);
    } else if (selector == "cancelOperation:") {
        cancelOperation(me);
    } else if (selector == "deleteBackward:") {
        deleteBackward();
    } else if (selector == "deleteForward:") {
        deleteForward();
    } else if (selector == "moveLeft:") {
        const std::size_t p = selection_.length ? selection_.location : previousCharacter(text_, selection_.location);
        setSelectedRange({p, 0});
    } else if (selector == "moveRight:") {
        const std::size_t p = selection_.length ? selection_.location + selection_.length
                                                : nextCharacter(text_, selection_.location);
        setSelectedRange({p, 0});
    } else if (selector == "moveUp:" || selector == "moveToBeginningOfDocument:") {
        setSelectedRange({0, 0});
    } else if (selector == "moveDown:" || selector == "moveToEndOfDocument:") {
        setSelectedRange({text_.size(), 0});
    } else if (selector == "selectAll:") {
        selectAll();
    } else {
        // Commands the kit has no model of (extending the selection) are the
        // desktop editor's, when one shows the text.
        if (auto event = Application::shared()->currentEvent();
            event && event->type == EventType::keyDown && performNatively(*event))
            return;
        // A text that can only be read has none: the kit extends its
        // selection itself.
        if (!nativeEditor() && extendSelection(selector)) return;
        View::doCommandBySelector(selector);
    }
}

void TextView::endSessionIfAllowed(int movement) {
    // Only an edit is asked whether it may end: a field merely passed
    // through has nothing to be refused, nor to be stored.
    if (auto d = delegate(); d && begun_ && !ending_ && !d->textShouldEndEditing(*this)) return;
    endSession(movement);
}

void TextView::endSession(int movement) {
    if (ending_) return;
    auto me = self();
    auto client = std::dynamic_pointer_cast<Control>(delegate());
    ending_ = true;
    // The window and the control's containers as they are before the
    // delegate hears of the end: what it does (a rename that reloads the
    // table) may take the control out of the window.
    auto win = window();
    const bool hadFocus = win && (win->firstResponder() == me || win->firstResponder() == client);
    std::vector<std::shared_ptr<View>> containers;
    if (client)
        for (auto up = client->superview(); up; up = up->superview()) containers.push_back(up);
    postToDelegate(textnotification::didEndEditing, movement);
    const bool stillEditing = client && client->currentEditor() == me;
    if (movement == textmovement::tab || movement == textmovement::backtab || movement == textmovement::returnKey) {
        // A container of the control (a table) may say where the keyboard
        // goes; else the key view after the control (not after the editor)
        // takes it on Tab, and the control keeps it on Return. The editor
        // lets go of it there.
        // The focus is still the field's, or the end took it away (the
        // delegate reloaded the field's row, which ends its editing).
        const auto focus = win ? win->firstResponder() : nullptr;
        const bool inWindow = win && client && client->window() == win;
        if (hadFocus && (((focus == me || focus == client) && stillEditing) || focus == win)) {
            std::shared_ptr<Responder> next;
            for (const auto& up : containers) {
                if (up->window() == win && (next = up->responderAfterEditing(*client, movement))) break;
            }
            if (!next && inWindow && movement == textmovement::tab) next = client->nextValidKeyView();
            if (!next && inWindow && movement == textmovement::backtab) next = win->keyViewBefore(*client);
            if (next && next != client) win->makeFirstResponder(next);
        }
    }
    if (stillEditing && client->currentEditor() == me) {
        const bool keepsFocus = win && (win->firstResponder() == me || win->firstResponder() == client);
        if (movement != textmovement::other && keepsFocus) {
            // Return (or a Tab with nowhere to go): the field keeps the focus
            // with its text selected, and the next change begins a new session.
            selectAll();
            ending_ = false;
            begun_ = false;
            return;
        }
        client->endEditingSession();
    }
    begun_ = false;
    ending_ = false;
}

bool TextView::becomeFirstResponder() {
    // The selection is drawn in the colour of the text with the keyboard.
    if (selection_.length > 0) setNeedsDisplay(true);
    return true;
}

bool TextView::resignFirstResponder() {
    if (fieldEditor_ && !ending_ && delegate()) {
        // A delegate that refuses to end the edit keeps the focus here.
        if (begun_ && !delegate()->textShouldEndEditing(*this)) return false;
        endSession(textmovement::other);
    }
    if (selection_.length > 0) setNeedsDisplay(true);
    return true;
}

void TextView::mouseDown(const Event& event) {
    if (!selectable_) {
        View::mouseDown(event);
        return;
    }
    const std::size_t at = characterIndexForPoint(convertPointFromWindow(event.locationInWindow));
    // A double click takes the word under the pointer, a triple click its
    // paragraph, as in every text of this desktop; a drag that follows
    // extends from their start.
    if (event.clickCount >= 2 && !(event.modifierFlags & modifierflags::shift)) {
        const auto [from, to] = event.clickCount == 2 ? text::wordAround(text_, at) : paragraphAround(text_, at);
        selectionAnchor_ = from;
        setSelectedRange({from, to - from});
        return;
    }
    if (event.modifierFlags & modifierflags::shift) {
        // From the end of the selection away from the press.
        selectionAnchor_ = at >= selection_.location ? selection_.location : selection_.location + selection_.length;
    } else {
        selectionAnchor_ = at;
    }
    selectBetween(selectionAnchor_, at);
}

void TextView::mouseDragged(const Event& event) {
    if (!selectable_) {
        View::mouseDragged(event);
        return;
    }
    const std::size_t at = characterIndexForPoint(convertPointFromWindow(event.locationInWindow));
    selectBetween(selectionAnchor_, at);
}

void TextView::rightMouseDown(const Event& event) {
    if (!selectable_ || editable_ || nativeEditor()) {
        View::rightMouseDown(event);
        return;
    }
    auto me = self();
    // The keyboard comes here, as for a click, so Ctrl+C copies afterwards too.
    if (auto win = window(); win && win->firstResponder() != me) win->makeFirstResponder(me);
    const std::weak_ptr<TextView> weak = me;
    auto menu = std::make_shared<Menu>();
    menu->setAutoenablesItems(false);
    const auto add = [&](const char* title, const char* key, void (*act)(TextView&)) {
        auto item = menu->addItem(title, [weak, act](const std::shared_ptr<MenuItem>&) {
            if (auto text = weak.lock()) act(*text);
        }, key);
        item->setKeyEquivalentModifierMask(modifierflags::command);
        return item;
    };
    add("Copy", "c", [](TextView& text) { text.copy(); })->setEnabled(selection_.length > 0);
    add("Select All", "a", [](TextView& text) { text.selectAll(); });
    menu->popUp(nullptr, convertPointFromWindow(event.locationInWindow), me);
}

void TextView::selectBetween(std::size_t one, std::size_t other) {
    const std::size_t from = std::min(one, other);
    setSelectedRange({from, std::max(one, other) - from});
}

bool TextView::extendSelection(const Selector& selector) {
    static const std::string suffix = "AndModifySelection:";
    if (selector.size() <= suffix.size() || selector.compare(selector.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string move = selector.substr(0, selector.size() - suffix.size());
    // The selection grows from where it was begun; one made otherwise (Select
    // All, a selection set by the program) grows at its end.
    const std::size_t start = selection_.location, end = start + selection_.length;
    const bool fromEnd = selection_.length > 0 && selectionAnchor_ == end;
    const std::size_t anchor = fromEnd ? end : start;
    const std::size_t focus = fromEnd ? start : end;
    std::size_t to = 0;
    if (move == "moveLeft") to = previousCharacter(text_, focus);
    else if (move == "moveRight") to = nextCharacter(text_, focus);
    else if (move == "moveWordLeft") to = wordStartBefore(text_, focus);
    else if (move == "moveWordRight") to = wordEndAfter(text_, focus);
    else if (move == "moveUp" || move == "moveDown") to = offsetOnNextLine(focus, move == "moveDown");
    else if (move == "moveToBeginningOfLine") to = drawnLineAround(focus).first;
    else if (move == "moveToEndOfLine") to = drawnLineAround(focus).second;
    else if (move == "moveToBeginningOfDocument") to = 0;
    else if (move == "moveToEndOfDocument") to = text_.size();
    else return false;
    if (move != "moveUp" && move != "moveDown") lineGoal_.reset();
    selectionAnchor_ = anchor;
    selectBetween(anchor, to);
    // At the ends of the text its margins show too.
    if (to == 0) scrollToBeginningOfDocument();
    else if (to == text_.size()) scrollToEndOfDocument();
    else scrollOffsetToVisible(to);
    return true;
}

std::size_t TextView::offsetOnNextLine(std::size_t from, bool down) {
    auto& metrics = textMetrics();
    const auto lines = metrics.layOut(shownText(), textRect());
    if (lines.empty()) return down ? text_.size() : 0;
    const std::size_t at = lineHolding(lines, from);
    const TextLine& here = lines[at];
    double x = 0;
    if (lineGoal_ && lineGoal_->offset == from) {
        x = lineGoal_->x;
    } else {
        const std::size_t into = std::min(from - std::min(from, here.range.location), here.text.length());
        x = here.origin.x + metrics.advance(here.text, {0, into});
    }
    // The next line down or up that is not another piece of this one (the
    // parts of a line with tabs lie side by side).
    std::optional<std::size_t> next;
    if (down) {
        for (std::size_t i = at + 1; i < lines.size() && !next; ++i)
            if (lines[i].origin.y > here.origin.y) next = i;
    } else {
        for (std::size_t i = at; i-- > 0 && !next;)
            if (lines[i].origin.y < here.origin.y) next = i;
    }
    // Past the first or the last line: the start or the end of the text.
    if (!next) return down ? text_.size() : 0;
    const std::size_t to = characterIndexForPoint({x, lines[*next].origin.y + lines[*next].height / 2});
    lineGoal_ = LineGoal{to, x};
    return to;
}

std::pair<std::size_t, std::size_t> TextView::drawnLineAround(std::size_t offset) const {
    const auto lines = textMetrics().layOut(shownText(), textRect());
    if (lines.empty()) return {0, text_.size()};
    const double y = lines[lineHolding(lines, offset)].origin.y;
    std::size_t from = text_.size(), to = 0;
    for (const TextLine& line : lines) {
        if (line.origin.y != y) continue;
        from = std::min(from, line.range.location);
        to = std::max(to, line.range.location + line.range.length);
    }
    return {from, std::max(from, to)};
}

void TextView::scrollOffsetToVisible(std::size_t offset) {
    std::shared_ptr<ScrollView> scroll;
    for (auto up = superview(); up && !scroll; up = up->superview()) scroll = std::dynamic_pointer_cast<ScrollView>(up);
    if (!scroll) return;
    const auto lines = textMetrics().layOut(shownText(), textRect());
    if (lines.empty()) return;
    const TextLine& line = lines[lineHolding(lines, offset)];
    const double top = frame().minY() + line.origin.y, bottom = top + line.height;
    const Rect visible = scroll->documentVisibleRect();
    if (top < visible.minY()) scroll->scrollToPoint({visible.minX(), top});
    else if (bottom > visible.maxY()) scroll->scrollToPoint({visible.minX(), bottom - visible.height()});
}

}  // namespace platform
