// The text view's cut, copy and paste: plain text on the general pasteboard.

#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"

namespace platform {

void TextView::copy() const {
    if (selection_.length == 0) return;
    auto board = Pasteboard::general();
    board->clearContents();
    board->setString(text_.substr(selection_.location, selection_.length), pasteboardtype::string);
}

void TextView::cut() {
    if (!editable_ || selection_.length == 0) return;
    copy();
    replaceCharacters(selection_, "");
}

void TextView::paste() {
    if (!editable_) return;
    auto board = Pasteboard::general();
    if (board->awaitsDesktopContents()) {
        // Another program's copy is asked for without holding the window;
        // the text goes in where the selection is when it comes, if this
        // text is still the one being edited, for the same field.
        const std::weak_ptr<TextView> weak = std::static_pointer_cast<TextView>(shared_from_this());
        const auto window = this->window();
        const std::weak_ptr<TextDelegate> owner = delegate();
        const bool editing = window && window->firstResponder() == shared_from_this();
        board->whenDesktopContentsRead([weak, owner, editing] {
            auto me = weak.lock();
            if (!me || me->delegate() != owner.lock()) return;
            const auto window = me->window();
            if (editing && !(window && window->firstResponder() == me)) return;
            me->paste();
        });
        return;
    }
    if (auto text = board->stringForType(pasteboardtype::string)) replaceCharactersWithIncomingText(selection_, *text);
}

}  // namespace platform
