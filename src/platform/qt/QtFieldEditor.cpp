#include "platform/qt/QtFieldEditor.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QIcon>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>
#include <cctype>

#include "platform/appkit/Application.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/linux/X11SelectionReader.h"
#include "platform/foundation/Text.h"
#include "platform/qt/QtGraphicsContext.h"
#include "platform/qt/QtInput.h"
#include "platform/qt/QtText.h"

namespace platform::qt {

namespace {

// Transparent editors: the kit draws the field's bezel and background.
void makeTransparent(QWidget* w) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    w->setPalette(palette);
    w->setAutoFillBackground(false);
    w->setAttribute(Qt::WA_MacShowFocusRect, false);
}

// The first byte offset at a character start at or before `i`.
std::size_t characterStart(const std::string& s, std::size_t i) {
    while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

}  // namespace

QtFieldEditor::QtFieldEditor(QWidget* host, std::weak_ptr<Window> window) : host_(host), window_(std::move(window)) {}

QtFieldEditor::~QtFieldEditor() {
    if (auto tv = textView_.lock(); tv && tv->nativeEditor().get() == this) tv->setNativeEditor(nullptr);
    if (host_ && host_->window()) host_->window()->removeEventFilter(this);
    delete completions_.data();
    // Their destruction moves the focus; nothing of it is ours to hear.
    for (QWidget* editor : {static_cast<QWidget*>(line_.data()), static_cast<QWidget*>(plain_.data())}) {
        if (!editor) continue;
        editor->removeEventFilter(this);
        if (plainViewport_) plainViewport_->removeEventFilter(this);
        editor->disconnect(this);
        delete editor;
    }
}

QWidget* QtFieldEditor::editorWidget() const {
    if (line_ && line_->isVisible()) return line_;
    if (plain_ && plain_->isVisible()) return plain_;
    return nullptr;
}

bool QtFieldEditor::isShowing() const { return !textView_.expired(); }

bool QtFieldEditor::shows(const TextView& textView) {
    // A text that can only be selected stays the kit's, which draws its
    // runs (the editor would show it plain and laid out anew); a field
    // editor shows its field's text, also when that may not be edited.
    return textView.isSelectable() && (textView.isFieldEditor() || textView.isEditable());
}

void QtFieldEditor::firstResponderChanged(const std::shared_ptr<Responder>& responder) {
    auto textView = std::dynamic_pointer_cast<TextView>(responder);
    if (textView && !shows(*textView)) textView.reset();
    if (textView == textView_.lock()) return;
    detach();
    if (textView) attach(textView);
}

void QtFieldEditor::makeLineEditor() {
    if (line_ || !host_) return;
    line_ = new QLineEdit(host_);
    // Shown by attach only: made ahead, it would otherwise show with the window.
    line_->hide();
    line_->setFrame(false);
    // The kit sets a field's text from the left edge, whatever its direction
    // (a right-to-left paragraph reads right to left within it); the line
    // edit, by itself, sets a right-to-left text against its right edge, so
    // the words jumped across the field as the edit began and ended.
    line_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    makeTransparent(line_);
    line_->installEventFilter(this);
    connect(line_, &QLineEdit::textEdited, this, [this](const QString& text) { pullText(text); });
    connect(line_, &QLineEdit::selectionChanged, this, [this] { pullSelection(); });
    connect(line_, &QLineEdit::cursorPositionChanged, this, [this] { pullSelection(); });
}

void QtFieldEditor::attach(const std::shared_ptr<TextView>& textView) {
    if (!host_) return;
    textView_ = textView;
    QWidget* editor = nullptr;
    if (textView->isFieldEditor()) {
        makeLineEditor();
        editor = line_;
    } else {
        if (!plain_) {
            plain_ = new QPlainTextEdit(host_);
            plain_->setFrameStyle(0);
            makeTransparent(plain_);
            plain_->viewport()->setAutoFillBackground(false);
            plain_->installEventFilter(this);
            plainViewport_ = plain_->viewport();
            plainViewport_->installEventFilter(this);
            connect(plain_, &QPlainTextEdit::textChanged, this, [this] {
                if (!syncing_) pullText(plain_->toPlainText());
            });
            connect(plain_, &QPlainTextEdit::cursorPositionChanged, this, [this] { pullSelection(); });
        }
        editor = plain_;
    }
    editor->setFont(qFont(textView->font().value_or(defaultTextFont())));
    pushTextColour();
    textView->setNativeEditor(shared_from_this());
    push();
    reposition(offsetX_, offsetY_);
    editor->show();
    takeFocus();
    textView->setNeedsDisplay(true);
}

void QtFieldEditor::detach() {
    hideCompletions();
    auto textView = textView_.lock();
    textView_.reset();
    if (textView && textView->nativeEditor().get() == this) {
        textView->setNativeEditor(nullptr);
        textView->unmarkText();
        textView->setNeedsDisplay(true);
    }
    const bool hadFocus = (line_ && line_->hasFocus()) || (plain_ && plain_->hasFocus());
    if (line_) line_->hide();
    if (plain_) plain_->hide();
    if (hadFocus && host_) host_->setFocus(Qt::OtherFocusReason);
}

void QtFieldEditor::reposition(double offsetX, double offsetY) {
    offsetX_ = offsetX;
    offsetY_ = offsetY;
    auto textView = textView_.lock();
    QWidget* editor = textView ? (textView->isFieldEditor() ? static_cast<QWidget*>(line_) : plain_) : nullptr;
    if (!editor) return;
    if (textView->isHiddenOrHasHiddenAncestor() || !textView->window()) {
        editor->hide();
        return;
    }
    const Rect b = textView->visibleRect();
    const Point origin = textView->convertPointToWindow(b.origin);
    const QRect geometry = QRectF(origin.x + offsetX, origin.y + offsetY, b.width(), b.height()).toAlignedRect();
    if (editor->geometry() != geometry) editor->setGeometry(geometry);
    if (!editor->isVisible()) editor->show();
}

void QtFieldEditor::takeFocus() {
    QWidget* editor = editorWidget();
    if (!editor || !host_) return;
    auto window = window_.lock();
    if (!window || !window->isKeyWindow()) return;
    // Qt ends the composition in the widget the focus leaves (it commits
    // what is composed and resets the input method) unless the focus goes
    // to a popup: so it goes on in the editor.
    editor->setFocus(keepComposition_ ? Qt::PopupFocusReason : Qt::OtherFocusReason);
}

QString QtFieldEditor::widgetText() const {
    if (line_ && line_->isVisible()) return line_->text();
    if (plain_ && plain_->isVisible()) return plain_->toPlainText();
    return {};
}

void QtFieldEditor::push() {
    auto textView = textView_.lock();
    if (!textView) return;
    syncing_ = true;
    const std::string& s = textView->string();
    const QString text = toQString(s);
    const TextRange range = textView->selectedRange();
    const int start = indexOfByteOffset(s, range.location);
    const int end = indexOfByteOffset(s, range.location + range.length);
    if (textView->isFieldEditor() && line_) {
        if (line_->text() != text) line_->setText(text);
        const QString placeholder = toQString(textView->placeholderString());
        if (line_->placeholderText() != placeholder) line_->setPlaceholderText(placeholder);
        line_->setReadOnly(!textView->isEditable());
        if (end > start) line_->setSelection(start, end - start);
        else line_->setCursorPosition(start);
    } else if (plain_) {
        if (plain_->toPlainText() != text) plain_->setPlainText(text);
        plain_->setReadOnly(!textView->isEditable());
        QTextCursor cursor = plain_->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        plain_->setTextCursor(cursor);
    }
    syncing_ = false;
    pushStyle();
}

void QtFieldEditor::pushTextColour() {
    auto textView = textView_.lock();
    QWidget* editor = textView ? (textView->isFieldEditor() ? static_cast<QWidget*>(line_) : plain_) : nullptr;
    if (!editor) return;
    const auto window = window_.lock();
    const AppearanceName appearance = window ? window->effectiveAppearance() : appearance::aqua;
    const QColor colour =
        qColor(textView->textColor().value_or(Color::named("System", "textColor", Color::black())), appearance);
    QPalette palette = editor->palette();
    if (palette.isBrushSet(QPalette::Active, QPalette::Text) && palette.color(QPalette::Text) == colour) return;
    palette.setColor(QPalette::Text, colour);
    colouring_ = true;
    editor->setPalette(palette);
    colouring_ = false;
}

void QtFieldEditor::pushStyle() {
    auto textView = textView_.lock();
    if (!textView || !textView->isFieldEditor() || !line_) return;
    const auto* styled = std::any_cast<AttributedString>(&textView->attributedString());
    if (styled && styled->string() != textView->string()) styled = nullptr;
    const auto window = window_.lock();
    const AppearanceName appearance = window ? window->effectiveAppearance() : appearance::aqua;
    // A line edit shows runs only as an input method's formats: formats
    // with no text being composed lie over its own text. Their places count
    // from the cursor. None clears what an earlier text had.
    QList<QInputMethodEvent::Attribute> attributes;
    QFont font = qFont(textView->font().value_or(defaultTextFont()));
    if (styled) {
        const auto indexes = indexesOfByteOffsets(styled->string());
        const int cursor = line_->cursorPosition();
        // The runs' font, when they share one, is the editor's.
        if (!styled->runs().empty() && styled->runs().front().attributes.font) {
            const auto& first = *styled->runs().front().attributes.font;
            const bool shared = std::all_of(styled->runs().begin(), styled->runs().end(),
                                            [&](const AttributeRun& run) { return run.attributes.font == first; });
            if (shared) font = qFont(first);
        }
        for (const auto& run : styled->runs()) {
            const TextAttributes& a = run.attributes;
            QTextCharFormat format;
            if (a.foregroundColor) format.setForeground(qColor(*a.foregroundColor, appearance));
            if (a.backgroundColor) format.setBackground(qColor(*a.backgroundColor, appearance));
            if (a.underlineStyle && *a.underlineStyle != 0) {
                format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
                if (a.underlineColor) format.setUnderlineColor(qColor(*a.underlineColor, appearance));
            }
            if (a.strikethroughStyle && *a.strikethroughStyle != 0) format.setFontStrikeOut(true);
            if (!format.isValid() || format.properties().isEmpty()) continue;
            const int start = indexes[run.range.location];
            const int end = indexes[run.range.end()];
            attributes.append(QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, start - cursor, end - start,
                                                           QVariant::fromValue(QTextFormat(format))));
        }
    }
    if (line_->font() != font) line_->setFont(font);
    if (attributes.isEmpty() && !styled_) return;
    styled_ = !attributes.isEmpty();
    // A read-only line edit takes no input method events.
    const bool readOnly = line_->isReadOnly();
    if (readOnly) line_->setReadOnly(false);
    syncing_ = true;
    passThrough_ = true;
    QInputMethodEvent event(QString(), attributes);
    QCoreApplication::sendEvent(line_, &event);
    passThrough_ = false;
    syncing_ = false;
    if (readOnly) line_->setReadOnly(true);
}

void QtFieldEditor::pullText(const QString& qtext) {
    auto textView = textView_.lock();
    if (!textView || syncing_) return;
    const std::string old = textView->string();
    const std::string now = fromQString(qtext);
    if (old == now) return;
    // One replacement: what lies between the common start and the common end.
    std::size_t prefix = 0;
    while (prefix < old.size() && prefix < now.size() && old[prefix] == now[prefix]) ++prefix;
    prefix = characterStart(old, prefix);
    std::size_t suffix = 0;
    while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
           old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && (static_cast<unsigned char>(old[old.size() - suffix]) & 0xC0) == 0x80) --suffix;
    syncing_ = true;
    const bool done = textView->replaceCharactersWithIncomingText({prefix, old.size() - prefix - suffix},
                                                                  now.substr(prefix, now.size() - prefix - suffix));
    syncing_ = false;
    // Refused (not editable, or the delegate would not begin): show the
    // kit's text again. Accepted: the kit may have changed it in its
    // callbacks; show what it holds, with the editor's caret.
    if (textView_.lock() != textView) return;
    if (!done || textView->string() != now) {
        push();
        return;
    }
    pullSelection();
    // The owner may have coloured the new text.
    pushStyle();
}

void QtFieldEditor::pullSelection() {
    auto textView = textView_.lock();
    if (!textView || syncing_) return;
    const std::string& s = textView->string();
    int start = 0, end = 0;
    if (textView->isFieldEditor() && line_) {
        if (line_->hasSelectedText()) {
            start = line_->selectionStart();
            end = start + int(line_->selectedText().size());
        } else {
            start = end = line_->cursorPosition();
        }
    } else if (plain_) {
        const QTextCursor c = plain_->textCursor();
        start = c.selectionStart();
        end = c.selectionEnd();
    }
    const std::size_t from = byteOffsetOfIndex(s, start);
    const std::size_t to = byteOffsetOfIndex(s, end);
    syncing_ = true;
    textView->setSelectedRange({from, to - from});
    syncing_ = false;
}

void QtFieldEditor::offerSelection(const TextView& textView) {
    const TextRange range = textView.selectedRange();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (range.length == 0 || !clipboard->supportsSelection()) return;
    clipboard->setText(toQString(textView.string().substr(range.location, range.length)), QClipboard::Selection);
}

void QtFieldEditor::pasteSelection() {
    auto textView = textView_.lock();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!textView || !textView->isEditable() || !clipboard->supportsSelection()) return;
    const std::weak_ptr<TextView> weakText = textView;
    const std::weak_ptr<QtFieldEditor> weakEditor = weak_from_this();
    auto insert = [weakText, weakEditor](const std::string& text) {
        auto editor = weakEditor.lock();
        auto view = weakText.lock();
        // The field may have ended its editing while the owner was asked.
        if (!editor || !view || editor->textView_.lock() != view || text.empty()) return;
        view->replaceCharactersWithIncomingText(view->selectedRange(), text);
    };
    // Our own selection, or no X11: the toolkit has it at once.
    if (clipboard->ownsSelection() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        insert(fromQString(clipboard->text(QClipboard::Selection)));
        return;
    }
    dispatch::Queue::global()->async([insert] {
        const auto entries = platform::x11::readSelection(
            "PRIMARY", [](const std::string& type) { return type == mimetype::plainText || type == "text/plain"; },
            std::chrono::seconds(5));
        std::string text;
        if (entries) {
            // The text the owner names as UTF-8 before one in no named charset.
            for (const auto& entry : *entries) {
                if (entry.mimeType != mimetype::plainText && !text.empty()) continue;
                text.assign(entry.bytes.begin(), entry.bytes.end());
                if (entry.mimeType == mimetype::plainText) break;
            }
        }
        dispatch::Queue::main()->async([insert, text] { insert(text); });
    });
}

void QtFieldEditor::textViewDidChange() {
    if (auto textView = textView_.lock(); textView && !shows(*textView)) {
        detach();
        return;
    }
    if (!syncing_) push();
}

bool QtFieldEditor::performKey(const Event& event) {
    QWidget* editor = editorWidget();
    if (!currentKey_ || !editor) return false;
    passThrough_ = true;
    // A shortcut on a layout without Latin letters reaches the editor as the
    // Latin letter the kit read it as (Ctrl+C copies on a Russian layout).
    int key = currentKey_->key();
    const std::string& latin = event.charactersIgnoringModifiers;
    if ((currentKey_->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && key > 0x7f &&
        latin.size() == 1 && std::isalpha(static_cast<unsigned char>(latin[0])))
        key = Qt::Key_A + (platform::text::asciiLower(latin[0]) - 'a');
    QKeyEvent copy(currentKey_->type(), key, currentKey_->modifiers(), currentKey_->nativeScanCode(),
                   currentKey_->nativeVirtualKey(), currentKey_->nativeModifiers(), currentKey_->text(),
                   currentKey_->isAutoRepeat(), currentKey_->count());
    // The editor's own paste reads the clipboard through the toolkit, which
    // holds the window until the clipboard's owner answers (five seconds
    // when it hangs): the kit's paste asks without holding it.
    if (copy.type() == QEvent::KeyPress && copy.matches(QKeySequence::Paste)) {
        passThrough_ = false;
        if (auto textView = textView_.lock()) textView->paste();
        return true;
    }
    // To the editor alone: Qt's delivery would hand a key the editor ignores
    // on to its parent, the window's widget, which gives it to the kit again,
    // whose text view hands it back here, for ever. Refused, it returns to
    // the kit's responder chain instead, which takes it up to the window.
    static_cast<QObject*>(editor)->event(&copy);
    passThrough_ = false;
    return copy.isAccepted();
}

QListWidget* QtFieldEditor::completionList() const {
    return completions_ && completions_->isVisible() ? completions_.data() : nullptr;
}

void QtFieldEditor::hideCompletions() {
    choose_ = nullptr;
    if (completions_) completions_->hide();
}

void QtFieldEditor::offerCompletions(const std::vector<std::string>& completions, long selected,
                                     std::function<void(const std::string&)> choose) {
    if (completions.empty() || !choose || !line_ || !line_->isVisible() || textView_.expired()) {
        hideCompletions();
        return;
    }
    if (!completions_) {
        // A window of its own, so that the list may reach past the small
        // window the field sits in; one that never takes the keyboard from
        // the line edit or the activation from the window.
        completions_ = new QListWidget(host_);
        completions_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        completions_->setAttribute(Qt::WA_ShowWithoutActivating);
        completions_->setFocusPolicy(Qt::NoFocus);
        completions_->viewport()->setFocusPolicy(Qt::NoFocus);
        completions_->setSelectionMode(QAbstractItemView::SingleSelection);
        completions_->setUniformItemSizes(true);
        completions_->setMouseTracking(true);
        completions_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(completions_, &QListWidget::clicked, this,
                [this](const QModelIndex& index) { chooseCompletion(index.row()); });
        // The pointer picks what it moves over, as the keys do.
        connect(completions_, &QListWidget::entered, completions_,
                [list = completions_.data()](const QModelIndex& index) { list->setCurrentRow(index.row()); });
        // Put away when the field's window goes or the program loses the
        // keyboard, rather than left floating over other windows.
        if (QWidget* top = host_->window()) top->installEventFilter(this);
    }
    completions_->setFont(line_->font());
    completions_->clear();
    for (const auto& completion : completions) completions_->addItem(toQString(completion));
    const int count = completions_->count();
    completions_->setCurrentRow(selected >= 0 && selected < count ? int(selected) : -1);
    choose_ = std::move(choose);

    // Under the line edit, where the token is typed; above it when the
    // screen ends below.
    const int frame = 2 * completions_->frameWidth();
    const int rows = std::min(count, 8);
    const int height = rows * completions_->sizeHintForRow(0) + frame;
    int width = completions_->sizeHintForColumn(0) + frame + 8;
    if (count > rows) width += completions_->verticalScrollBar()->sizeHint().width();
    width = std::clamp(width, std::max(line_->width(), 120), 420);
    QPoint at = line_->mapToGlobal(QPoint(0, line_->height()));
    if (QScreen* screen = line_->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.y() + height > room.bottom() + 1) at.setY(line_->mapToGlobal(QPoint(0, 0)).y() - height);
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - width)));
    }
    completions_->setGeometry(QRect(at, QSize(width, height)));
    if (completions_->currentRow() >= 0) completions_->scrollToItem(completions_->currentItem());
    else completions_->scrollToTop();
    completions_->show();
}

void QtFieldEditor::chooseCompletion(int row) {
    if (!completions_ || row < 0 || row >= completions_->count()) return;
    const std::string completion = fromQString(completions_->item(row)->text());
    // Taking it changes the text, which offers anew: the callback must not
    // be the one replaced while it runs.
    auto choose = std::move(choose_);
    hideCompletions();
    if (choose) choose(completion);
}

bool QtFieldEditor::completionKey(QKeyEvent& key) {
    QListWidget* list = completionList();
    if (!list || (key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const int row = list->currentRow();
    const int last = list->count() - 1;
    switch (key.key()) {
        case Qt::Key_Down: list->setCurrentRow(std::min(row + 1, last)); break;
        case Qt::Key_Up: list->setCurrentRow(row < 0 ? last : std::max(row - 1, 0)); break;
        case Qt::Key_PageDown: list->setCurrentRow(std::min(std::max(row, 0) + 7, last)); break;
        case Qt::Key_PageUp: list->setCurrentRow(std::max(row - 7, 0)); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            // Nothing picked: the key does what it does without the list.
            if (row < 0) return false;
            chooseCompletion(row);
            break;
        case Qt::Key_Escape: hideCompletions(); break;
        default: return false;
    }
    return true;
}

bool QtFieldEditor::eventFilter(QObject* watched, QEvent* event) {
    if (completions_ && host_ && watched == host_->window()) {
        // A click elsewhere in the window (a button, a row, a token) puts the
        // list away too: the field may go on being edited, and a list left
        // over it would take the next Tab or Return for a completion.
        if (event->type() == QEvent::Hide || event->type() == QEvent::WindowDeactivate ||
            event->type() == QEvent::Move || event->type() == QEvent::MouseButtonPress)
            hideCompletions();
        return false;
    }
    if (plainViewport_ && watched == plainViewport_.data()) {
        // The text view's mouse goes to its viewport: a middle click pastes
        // as in a line edit (below).
        if (event->type() != QEvent::MouseButtonRelease ||
            static_cast<QMouseEvent*>(event)->button() != Qt::MiddleButton)
            return false;
        pasteSelection();
        return true;
    }
    if (watched != line_ && watched != plain_) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (passThrough_) return false;
            auto window = window_.lock();
            if (!window) return false;
            auto* key = static_cast<QKeyEvent*>(event);
            if (watched == line_) {
                if (event->type() == QEvent::KeyPress && completionKey(*key)) {
                    completionKeyDown_ = key->key();
                    return true;
                }
                if (event->type() == QEvent::KeyRelease && completionKeyDown_ && key->key() == completionKeyDown_) {
                    completionKeyDown_ = 0;
                    return true;
                }
            }
            // Shift+F10 asks for the field's menu, at the caret, as the Menu
            // key does on this desktop; Qt turns only the Menu key into that
            // request, and Shift+F10 did nothing in a field. Only while the
            // field has the kit's keyboard: the line edit may keep Qt's focus
            // after the keyboard went to a list, whose Shift+F10 is its own.
            const auto editing = textView_.lock();
            if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_F10 &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier && editing &&
                window->firstResponder() == std::static_pointer_cast<Responder>(editing)) {
                auto* widget = static_cast<QWidget*>(watched);
                const QPoint at = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
                QContextMenuEvent request(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at), key->modifiers());
                QCoreApplication::sendEvent(widget, &request);
                return true;
            }
            auto textView = textView_.lock();
            const std::string textBefore = textView ? textView->string() : std::string();
            QKeyEvent* outer = std::exchange(currentKey_, key);
            Application::shared()->sendEvent(keyEvent(*key, window));
            currentKey_ = outer;
            // Ctrl+A is the kit's: the line edit only shows the selection it
            // made, and does not offer it as the X selection as it does one
            // made with its own keys. A shortcut that leaves text selected
            // without changing it (the text may have been selected already
            // when the field took the keyboard) offers it here.
            if (event->type() == QEvent::KeyPress && (key->modifiers() & Qt::ControlModifier) && textView &&
                textView == textView_.lock() && textView->string() == textBefore)
                offerSelection(*textView);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            // The middle button pastes the X selection where its press put
            // the caret: through the kit, which asks the selection's owner
            // without holding the window (the editor's own paste waits for
            // the answer, five seconds when the owner hangs).
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::MiddleButton) return false;
            if (line_ && watched == line_) line_->deselect();
            pasteSelection();
            return true;
        }
        case QEvent::ContextMenu: {
            auto textView = textView_.lock();
            if (watched != line_ || !textView) return false;
            // Undo and Redo are the kit's: the line edit is handed each text
            // anew and keeps no edits, so its Undo stood greyed out after
            // typing while Ctrl+Z undid.
            const std::weak_ptr<TextView> weak = textView;
            std::unique_ptr<QMenu> menu;
            if (line_->isReadOnly() || !textView->isEditable()) {
                // Nothing to paste into: the line edit's menu reads no clipboard.
                menu.reset(line_->createStandardContextMenu());
            } else {
                // The line edit's own menu reads the clipboard to grey out
                // Paste, which holds the window until the clipboard's owner
                // answers (five seconds when it hangs); this one is the same
                // menu, and its actions are the kit's.
                menu = std::make_unique<QMenu>();
                const bool selected = textView->selectedRange().length > 0;
                const bool hidden = line_->echoMode() != QLineEdit::Normal;
                auto add = [&](const QString& title, QKeySequence::StandardKey key, const char* icon, bool enabled,
                               std::function<void(TextView&)> act) {
                    const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
                    QAction* action = menu->addAction(shortcut.isEmpty() ? title : title + u'\t' + shortcut);
                    action->setEnabled(enabled);
                    const QIcon picture = QIcon::fromTheme(QLatin1String(icon));
                    if (!picture.isNull()) action->setIcon(picture);
                    connect(action, &QAction::triggered, this, [weak, act = std::move(act)] {
                        if (auto text = weak.lock()) act(*text);
                    });
                };
                add(QLineEdit::tr("&Undo"), QKeySequence::Undo, "edit-undo", textView->canUndo(),
                    [](TextView& text) { text.undo(); });
                add(QLineEdit::tr("&Redo"), QKeySequence::Redo, "edit-redo", textView->canRedo(),
                    [](TextView& text) { text.redo(); });
                menu->addSeparator();
                add(QLineEdit::tr("Cu&t"), QKeySequence::Cut, "edit-cut", selected && !hidden,
                    [](TextView& text) { text.cut(); });
                add(QLineEdit::tr("&Copy"), QKeySequence::Copy, "edit-copy", selected && !hidden,
                    [](TextView& text) { text.copy(); });
                add(QLineEdit::tr("&Paste"), QKeySequence::Paste, "edit-paste", true,
                    [](TextView& text) { text.paste(); });
                add(QLineEdit::tr("Delete"), QKeySequence::UnknownKey, "edit-delete", selected,
                    [](TextView& text) { text.replaceCharacters(text.selectedRange(), ""); });
                menu->addSeparator();
                add(QLineEdit::tr("Select All"), QKeySequence::SelectAll, "edit-select-all", !textView->string().empty(),
                    [](TextView& text) { text.selectAll(nullptr); });
            }
            menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        case QEvent::ApplicationPaletteChange:
        case QEvent::PaletteChange:
            // The desktop changed its palette (the evening switch to dark):
            // the text being typed, and its coloured runs, were given the
            // colours of the appearance that was; the window's appearance
            // has followed the palette before its widgets hear of it.
            if (colouring_) return false;
            pushTextColour();
            pushStyle();
            return false;
        case QEvent::ShortcutOverride:
            // Every key is the kit's first; no shortcut of Qt's takes it.
            event->accept();
            return true;
        case QEvent::InputMethod: {
            if (passThrough_) return false;
            if (!static_cast<QInputMethodEvent*>(event)->commitString().isEmpty()) {
                deliverKeysTypedBefore();
                // Those keys may have ended the edit (Tab, a click's
                // shortcut) and moved the keyboard elsewhere: the text goes
                // where the keyboard is now, as it would have been typed.
                if (watched != editorWidget()) {
                    QObject* now = QGuiApplication::focusObject();
                    if (now && now != watched) QCoreApplication::sendEvent(now, event);
                    return true;
                }
            }
            // The editor first (its committed text reaches the kit as an
            // edit, which ends any marked text), then what is still composed.
            passThrough_ = true;
            QCoreApplication::sendEvent(watched, event);
            passThrough_ = false;
            if (auto textView = textView_.lock())
                textView->setMarkedText(fromQString(static_cast<QInputMethodEvent*>(event)->preeditString()));
            return true;
        }
        case QEvent::FocusOut:
        case QEvent::FocusIn: {
            if (passThrough_) return false;
            // A line edit drops its selection when a click elsewhere in the
            // window takes Qt's focus, as a click on one of the kit's buttons
            // does while the field stays first responder: the field keeps
            // the selection the user made, and shows it again on coming back.
            passThrough_ = true;
            const bool syncing = std::exchange(syncing_, true);
            QCoreApplication::sendEvent(watched, event);
            syncing_ = syncing;
            passThrough_ = false;
            if (event->type() == QEvent::FocusIn && !syncing_) push();
            return true;
        }
        default: return false;
    }
}

}  // namespace platform::qt
