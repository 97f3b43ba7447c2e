#pragma once
// Editable text: the text view control, and the field editor controls edit
// in (a text view with `isFieldEditor`, one per window, shared by its text
// fields). Keys reach it as the window's first responder; it turns them into
// text and commands: Return "insertNewline:", Tab "insertTab:", Shift-Tab
// "insertBacktab:", Escape "cancelOperation:", Delete "deleteBackward:",
// the arrows "moveLeft:" ... A field editor ends the editing session on
// Return, Tab and Shift-Tab and when it loses the focus.
//
// It answers the actions "cut:", "copy:" and "paste:" (plain text on the
// general pasteboard; cutting and pasting edit with the editing callbacks)
// and "selectAll:", so that menus and shortcuts sent along the responder
// chain reach the text being edited. With no text selected, "cut:" and
// "copy:" go to the delegate as commands first (a token field cuts and
// copies the token it shows selected).
//
// Undo: the edits since the text was last set (for a field editor: since
// its field began editing) can be taken back and done again, with the
// editing callbacks. Characters typed one after another, and characters
// deleted one after another, go back together; a paste, a cut or a move of
// the caret starts a new step. Ctrl+Z undoes, Ctrl+Shift+Z redoes, when no
// one on the responder chain takes them first.
//
// Styled text: `attributedString` holds the text with its runs (an
// AttributedString, drawn with them) beside the plain text. An edit drops
// the runs; the owner may lay new ones over the same text with `restyle`.
//
// A text view that can be edited is shown by the desktop's editor while it
// has the keyboard (see NativeTextEditor). One that can only be selected (a
// rendered document) stays drawn by the kit, runs and all: a press puts the
// caret at the character nearest it, a drag, a Shift-press or Shift with the
// arrows, Home and End selects from there, the selection is drawn under the
// text, and Command-C copies it.

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/appkit/Control.h"
#include "platform/appkit/View.h"

namespace platform {

class GraphicsContext;

// A range of the text, in bytes of its UTF-8 form.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

// The desktop's own editor showing a text view while the text view is first
// responder (the Qt backend's line edit). It mirrors the text view, and
// reports back what the user does in it that no key event tells the kit
// (input-method text, a paste, a selection made with the mouse) through
// replaceCharactersWithIncomingText, setSelectedRange and the marked-text
// calls, so the editing callbacks run as for typed keys.
class NativeTextEditor {
public:
    virtual ~NativeTextEditor() = default;
    // The kit changed the text, the selection or whether it may be edited.
    virtual void textViewDidChange() = 0;
    // A key the text view has no command of its own for (Home, Shift with
    // an arrow, Ctrl-C and the like): the editor performs it as its desktop
    // does; false when it has no use for it either.
    virtual bool performKey(const Event& event) = 0;
    // Offers `completions` of what is being typed under the editor, the one
    // at `selected` picked ahead (-1: none), as the desktop offers them;
    // `choose` takes the one the user picks. An empty list withdraws the
    // offer. An editor that offers none may ignore it.
    virtual void offerCompletions(const std::vector<std::string>& completions, long selected,
                                  std::function<void(const std::string&)> choose) {
        (void)completions;
        (void)selected;
        (void)choose;
    }
};

class TextView : public View {
public:
    explicit TextView(Rect frame = {});
    // The editor a window hands its text controls.
    static std::shared_ptr<TextView> makeFieldEditor();

    const std::string& string() const { return text_; }
    // Replaces the text without the editing callbacks; the selection goes to the end.
    void setString(std::string text);
    const std::any& attributedString() const { return attributed_; }
    void setAttributedString(std::any styled, std::string plainText);
    // Lays `styled` over the text as it stands, when its text is the same:
    // the selection and the editing session go on. False when it differs.
    bool restyle(AttributedString styled);

    bool isEditable() const { return editable_; }
    void setEditable(bool b) {
        editable_ = b;
        if (b) selectable_ = true;
        mirror();
    }
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool b) { selectable_ = b; if (!b) editable_ = false; }
    bool isFieldEditor() const { return fieldEditor_; }
    void setFieldEditor(bool b) { fieldEditor_ = b; }
    // The grey text a field editor shows while its text is empty: the
    // placeholder of the control it edits, which stays in sight while the
    // caret blinks there (the choice a search field's menu made, say).
    const std::string& placeholderString() const { return placeholder_; }
    void setPlaceholderString(std::string s) {
        if (s == placeholder_) return;
        placeholder_ = std::move(s);
        mirror();
    }
    bool isRichText() const { return richText_; }
    void setRichText(bool b) { richText_ = b; }
    std::shared_ptr<TextDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TextDelegate>& d) { delegate_ = d; }
    const std::optional<Font>& font() const { return font_; }
    void setFont(std::optional<Font> f) { font_ = std::move(f); }
    const std::optional<Color>& textColor() const { return textColor_; }
    void setTextColor(std::optional<Color> c) { textColor_ = std::move(c); }

    TextRange selectedRange() const { return selection_; }
    void setSelectedRange(TextRange range);
    void selectAll(const std::shared_ptr<Object>& sender = nullptr);
    // Shows the start of the text (the enclosing scroll view scrolls to the top).
    void scrollToBeginningOfDocument(const std::shared_ptr<Object>& sender = nullptr);
    void scrollToEndOfDocument(const std::shared_ptr<Object>& sender = nullptr);
    // Whether an editing session saw a change yet (the begin callback ran).
    bool hasBegunEditing() const { return begun_; }

    // --- the desktop's editor (see NativeTextEditor)
    std::shared_ptr<NativeTextEditor> nativeEditor() const { return nativeEditor_.lock(); }
    void setNativeEditor(const std::shared_ptr<NativeTextEditor>& editor) { nativeEditor_ = editor; }
    // Text an input method is composing, not yet part of the text (shown at
    // the selection).
    const std::string& markedText() const { return markedText_; }
    bool hasMarkedText() const { return !markedText_.empty(); }
    void setMarkedText(std::string text) { markedText_ = std::move(text); }
    void unmarkText() { markedText_.clear(); }

    // Where the text is laid out and drawn: the bounds less 2 points on
    // either side, and less the vertical scroller of the scroll view the
    // text view is the document of, which lies over its right edge.
    Rect textRect() const;
    // The character boundary (a byte offset) nearest `point`, in the view's
    // coordinates, in the text as it is drawn.
    std::size_t characterIndexForPoint(Point point) const;

    // The text in the font and colour (or in its runs) over the selection,
    // unless the desktop's editor shows it.
    void drawRect(const Rect& dirtyRect) override;
    Cursor cursor() const override { return selectable_ ? Cursor::iBeam : Cursor::arrow; }

    // --- Responder
    bool acceptsFirstResponder() override { return selectable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Selecting with the mouse (see the top of the file).
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    // A text that can only be read offers Copy and Select All at a right
    // click (one being edited has the desktop editor's own menu).
    void rightMouseDown(const Event& event) override;
    void keyDown(const Event& event) override;
    void insertText(const std::string& text) override;
    void doCommandBySelector(const Selector& selector) override;

    // Editing as a person does it (each runs the editing callbacks).
    void cut();
    void copy() const;
    void paste();
    void deleteBackward();
    void deleteForward();
    void undo();
    void redo();
    // Whether there is an edit for undo (redo) to take back (do again).
    bool canUndo() const { return editable_ && !undoSteps_.empty(); }
    bool canRedo() const { return editable_ && !redoSteps_.empty(); }
    // Replaces `range` with `text`, with the editing callbacks; false when the
    // text view is not editable or the delegate refused to begin.
    bool replaceCharacters(TextRange range, const std::string& text);
    // The same for text from elsewhere (pasted, dropped, or put in by the
    // desktop's editor): a field editor, which holds one line, takes its
    // lines joined by spaces.
    bool replaceCharactersWithIncomingText(TextRange range, const std::string& text);

    // --- kit internals (the control's editing session)
    // Starts a session: the next change runs the begin callback.
    void beginSession() { begun_ = false; ending_ = false; }
    // Ends the session with `movement`: the delegate's textDidEndEditing,
    // then the focus moves as the movement says.
    void endSession(int movement);
    // The same, unless the delegate refuses to end the edit (the keys that
    // end a session ask first).
    void endSessionIfAllowed(int movement);

private:
    bool beginIfNeeded();
    // The delegate's answer to `selector` as a command: true when it took it.
    bool offerToDelegate(const Selector& selector);
    // The text as drawn: its runs, or the plain text in the font and colour.
    AttributedString shownText() const;
    void drawSelection(GraphicsContext& context, const AttributedString& shown, const Rect& area) const;
    // Selects the text between two offsets, in either order.
    void selectBetween(std::size_t one, std::size_t other);
    // The "...AndModifySelection:" commands, without the desktop's editor:
    // the end of the selection away from its anchor moves by a character, a
    // word, a line, to the line's or the text's ends. False for others.
    bool extendSelection(const Selector& selector);
    // Where the end of the selection that moves would go on the line above
    // (`down` false) or below, at the place across it the moves up and down
    // keep to.
    std::size_t offsetOnNextLine(std::size_t from, bool down);
    // The start and end of the line drawn at `offset`.
    std::pair<std::size_t, std::size_t> drawnLineAround(std::size_t offset) const;
    // Scrolls the enclosing scroll view so that the line at `offset` shows.
    void scrollOffsetToVisible(std::size_t offset);
    // Tells the desktop's editor that the text or selection changed.
    void mirror();
    // Hands a key the text view cannot use to the desktop's editor.
    bool performNatively(const Event& event);
    void postToDelegate(const std::string& name, int movement = -1);
    std::shared_ptr<TextView> self() { return std::static_pointer_cast<TextView>(shared_from_this()); }

    std::string text_;
    std::any attributed_;
    bool editable_ = true;
    bool selectable_ = true;
    bool fieldEditor_ = false;
    std::string placeholder_;
    bool richText_ = true;
    std::weak_ptr<TextDelegate> delegate_;
    std::optional<Font> font_;
    std::optional<Color> textColor_;
    TextRange selection_;
    // The end of the selection a drag or a Shift-press selects from.
    std::size_t selectionAnchor_ = 0;
    // The place across the lines that moves up and down keep to, while the
    // moving end is still where the last of them left it.
    struct LineGoal {
        std::size_t offset = 0;
        double x = 0;
    };
    std::optional<LineGoal> lineGoal_;
    bool begun_ = false;
    bool ending_ = false;
    std::weak_ptr<NativeTextEditor> nativeEditor_;
    std::string markedText_;

    // The text and selection before each step that undo takes back.
    struct UndoStep {
        std::string text;
        TextRange selection;
    };
    enum class EditKind { none, typing, deleting };
    // Notes the text before an edit of `range` by `text`, unless it
    // continues the step of the edit before (see the top of the file).
    void recordUndo(TextRange range, const std::string& text);
    void clearUndo();
    // Shows `step`'s text and selection, with the editing callbacks.
    void restore(const UndoStep& step);
    // Restores the last step of `from`, noting the text as it was in `to`.
    void takeStep(std::vector<UndoStep>& from, std::vector<UndoStep>& to);
    std::vector<UndoStep> undoSteps_;
    std::vector<UndoStep> redoSteps_;
    EditKind lastEdit_ = EditKind::none;
    // The selection the last edit left: typing goes on in the same step
    // only from there.
    TextRange afterLastEdit_;
    bool restoring_ = false;
};

}  // namespace platform
