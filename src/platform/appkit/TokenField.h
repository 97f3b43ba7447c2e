#pragma once
// A text field whose value is a list of tokens. While it is edited, the
// field editor holds only the text being typed; typing a tokenizing
// character (a comma by default) or ending the editing turns that text into
// tokens, which the delegate may change or refuse (shouldAddObjects) before
// they are appended. Delete with nothing typed removes the last token; a
// click on a token selects it, and Delete then removes that one (Ctrl+X
// cuts it, Ctrl+C copies it, as its text). Each change of the tokens by
// typing or deleting runs textDidChange, as typing does. While text is
// typed, the desktop's editor offers the delegate's completions of it; the
// one the user picks becomes the token.
//
// The value is the list of tokens (an array of values); a text given to
// the field's cell is not a value of a token field and is ignored.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/TextField.h"

namespace platform {

class TokenField;

enum class TokenStyle : int { defaultStyle = 0, none = 1, rounded = 2, squared = 3, plainSquared = 4 };

class TokenFieldDelegate : public ControlTextEditingDelegate {
public:
    // The tokens to add for `tokens`, typed at `index`; the default adds them
    // as they are.
    virtual ValueArray shouldAddObjects(TokenField& tokenField, const ValueArray& tokens, std::size_t index) {
        (void)tokenField;
        (void)index;
        return tokens;
    }
    // What to offer for the text being typed; `selectedIndex`, when given,
    // receives the one to preselect (-1 for none).
    virtual std::vector<std::string> completionsForSubstring(TokenField& tokenField, const std::string& substring,
                                                             long tokenIndex, long* selectedIndex) {
        (void)tokenField;
        (void)substring;
        (void)tokenIndex;
        (void)selectedIndex;
        return {};
    }
};

class TokenFieldCell : public Cell {
public:
    // Arrays are the tokens; other values are ignored.
    void setObjectValue(Value value) override;
};

class TokenField : public TextField {
public:
    explicit TokenField(Rect frame = {});

    // The tokens as texts (tokens that are not texts are left out).
    std::vector<std::string> tokens();
    const std::string& tokenizingCharacterSet() const { return tokenizingCharacters_; }
    void setTokenizingCharacterSet(std::string characters) { tokenizingCharacters_ = std::move(characters); }
    double completionDelay() const { return completionDelay_; }
    void setCompletionDelay(double d) { completionDelay_ = d; }
    TokenStyle tokenStyle() const { return tokenStyle_; }
    void setTokenStyle(TokenStyle s) { tokenStyle_ = s; }

    // The completions for the text being typed, from the delegate.
    std::vector<std::string> completionsForTypedText(long* selectedIndex = nullptr);
    // The completion the user picked becomes the token in place of the text
    // being typed, as if typed in full and ended with a tokenizing character.
    void takeCompletion(const std::string& completion);

    void textDidChange(const Notification& notification) override;
    void textDidEndEditing(const Notification& notification) override;
    // The bezel, then each token as a rounded chip (the placeholder when
    // there are none); while the field is edited the chips stay, and the
    // field editor shows the text being typed after them. Tokens that do not
    // fit are counted in a "+N" sign: after the first chips, or, while the
    // field is edited, before the last ones, next to where the typing goes.
    void drawRect(const Rect& dirtyRect) override;
    // While some tokens are not shown, all of them, one after another.
    std::string shownToolTip() const override;
    // After the chips: where the field editor types the next token.
    Rect editingRect() const override;
    // The editor types beside the tokens; the placeholder is drawn by the
    // field itself, only while it has none.
    std::string placeholderWhileEditing() const override { return {}; }
    // Left with nothing typed selects the last token, and the one before at
    // each press; Right goes back towards the typing. The chips follow the
    // selected token, so tokens behind the "+N" sign can be reached and
    // taken out too.
    bool textViewDoCommandBySelector(const std::shared_ptr<TextView>& textView, const Selector& selector) override;
    // A click on a token selects it (the field is edited first if it was
    // not); while edited, a click on the "+N" sign selects the token hidden
    // just before the chips; a click elsewhere in the field takes the
    // selection away.
    void mouseDown(const Event& event) override;
    // While edited, a click on a token keeps the editing going: the field
    // editor keeps the keyboard for Delete.
    bool becomesFirstResponderOnClick() const override { return !currentEditor(); }
    // The index of the token a click selected, if any.
    std::optional<std::size_t> selectedToken() const { return selectedToken_; }
    // Lines pasted or dropped in are tokens of their own, as if a
    // tokenizing character ended each.
    std::string separatorForIncomingLines(TextView& textView) override;

private:
    std::shared_ptr<TokenFieldDelegate> tokenDelegate() const;
    // Turns `pieces` into tokens through the delegate and appends them.
    void addTokens(const std::vector<std::string>& pieces);
    // The chips the field shows, left to right, and the sign that counts
    // the tokens without one.
    struct ChipLayout {
        std::vector<std::pair<std::string, Rect>> chips;
        // The index in the field's value of each chip's token.
        std::vector<std::size_t> indices;
        std::size_t hidden = 0;
        Rect sign;
        // The position, among the tokens, of the first chip shown.
        std::size_t firstShown = 0;
    };
    ChipLayout chips() const;
    // The tokens changed while the field is edited: the editor follows the
    // chips.
    void tokensChanged();
    // Offers the completions of the text being typed through the desktop's
    // editor (none when nothing is typed), or withdraws them.
    void offerCompletions();

    // The token at `index` taken out, as Delete takes the last one.
    void removeToken(std::size_t index, const std::shared_ptr<TextView>& textView);
    void selectToken(std::optional<std::size_t> index);

    std::optional<std::size_t> selectedToken_;
    std::string tokenizingCharacters_ = ",";
    double completionDelay_ = 0;
    TokenStyle tokenStyle_ = TokenStyle::defaultStyle;
};

}  // namespace platform
