/*
 * Renders a markdown string as an AttributedString in three stages: the line processor gives each
 * line a style, the tokeniser cuts the line into tokens, and appendLine() turns tokens into runs
 * with fonts, colours and paragraph settings. attributedString() drives them, and it gathers
 * reference definitions from the whole text before the first line is tokenised, so a link may come
 * before its definition. The style objects are read while drawing, so a change to one shows in the
 * next rendering. List counters and found tokens live in the object, so one renderer must not
 * render on two threads at once.
 */
#include "markdown/MarkdownRenderer.h"

#include <algorithm>
#include <iterator>

#include "store/TextColors.h"
#include "markdown/MarkdownLogs.h"
#include "markdown/MarkdownRuleTables.h"
#include "markdown/MarkdownText.h"
#include "platform/foundation/ReadFile.h"
#include "platform/foundation/Text.h"

namespace frelt {

using platform::AttributedString;
using platform::Font;
using platform::ParagraphStyle;
using platform::TextAttributes;
using S = MarkdownLineStyle;

// The list is built on the first call and handed out by reference, so an edit to it, or to the two
// lists below, lasts for the rest of the program. The constructor reads all three, so make such
// edits before constructing a renderer.
std::vector<FrontMatterRule>& MarkdownRenderer::frontMatterRules() {
    static std::vector<FrontMatterRule> rules = markdown_rules::defaultFrontMatterRules();
    return rules;
}

std::vector<LineRule>& MarkdownRenderer::lineRules() {
    static std::vector<LineRule> rules = markdown_rules::defaultLineRules();
    return rules;
}

std::vector<CharacterRule>& MarkdownRenderer::characterRules() {
    static std::vector<CharacterRule> rules = markdown_rules::defaultCharacterRules();
    return rules;
}

// The style objects come from their member initialisers, which run before this body, so
// setAllColors() already has something to write to.
MarkdownRenderer::MarkdownRenderer(std::string text)
    : string(std::move(text)),
      lineProcessor_(lineRules(), lineStyling(S::body), frontMatterRules()),
      tokeniser_(characterRules()),
      perfomanceLog_("MarkdownRendererPerformanceLogging", "Markdown Renderer", markdown_logs::rendererPerformance()) {
    // Every style follows the desktop's appearance until a caller sets another colour.
    setAllColors(text_colors::labelColor());
}

// Invalid UTF-8 is refused here, whereas attributedString() accepts any string and passes it
// through validUTF8() first.
std::shared_ptr<MarkdownRenderer> MarkdownRenderer::fromURL(const std::string& path) {
    auto contents = platform::readWholeFile(path);
    if (!contents || !platform::text::isValidUTF8(*contents)) return nullptr;
    return std::make_shared<MarkdownRenderer>(std::move(*contents));
}

// The list is rebuilt on each call, so it follows a style object that a caller has swapped for
// another. None of these pointers may be null, since the setAll methods write through them
// unchecked. A newly added style object must be listed here too, or those methods will pass it by.
std::vector<FontProperties*> MarkdownRenderer::allStyles() const {
    return {h1.get(), h2.get(), h3.get(), h4.get(), h5.get(), h6.get(), body.get(),
            italic.get(), bold.get(), code.get(), link.get(), blockquotes.get(), strikethrough.get()};
}

// Zero is a usable size: font() turns it into the system font size.
void MarkdownRenderer::setAllFontSizes(double size) {
    for (auto* style : allStyles()) style->fontSize = size;
}

void MarkdownRenderer::setAllColors(const platform::Color& c) {
    for (auto* style : allStyles()) style->color = c;
}

// Passing nullopt clears the names, and font() then ends up at the system font.
void MarkdownRenderer::setAllFontNames(const std::optional<std::string>& name) {
    for (auto* style : allStyles()) style->fontName = name;
}

// Settles the name, size and traits in layers: first the line's style, then the character style if
// one is given, and last the system defaults for whatever is still unset. A line style that is not
// a MarkdownLineStyle counts as body, as it does in color() and appendLine().
Font MarkdownRenderer::font(const MarkdownLine& line, std::optional<CharacterStyle> characterOverride) const {
    const FontProperties* lineStyle = body.get();
    switch (asMarkdownLineStyle(line.lineStyle).value_or(S::body)) {
        case S::h1: lineStyle = h1.get(); break;
        case S::h2: lineStyle = h2.get(); break;
        case S::h3: lineStyle = h3.get(); break;
        case S::h4: lineStyle = h4.get(); break;
        case S::h5: lineStyle = h5.get(); break;
        case S::h6: lineStyle = h6.get(); break;
        case S::blockquote: lineStyle = blockquotes.get(); break;
        case S::codeblock: lineStyle = code.get(); break;
        default: break;
    }
    std::optional<std::string> name = lineStyle->fontName;
    double size = lineStyle->fontSize;
    bool isBold = lineStyle->fontStyle == FontStyle::bold || lineStyle->fontStyle == FontStyle::boldItalic;
    bool isItalic = lineStyle->fontStyle == FontStyle::italic || lineStyle->fontStyle == FontStyle::boldItalic;
    // Only the name falls back to the body's; the size does not. With a body named "Serif" at 18
    // and an unnamed h1 at 24, a heading is drawn in "Serif" at 24.
    if (!name) name = body->fontName;

    // A character style replaces the name only when it has one, but its size replaces the line's
    // in every case, even when that size is 0.
    auto takeOver = [&](const FontProperties& style) {
        if (style.fontName) name = style.fontName;
        size = style.fontSize;
    };
    if (characterOverride) {
        switch (*characterOverride) {
            case CharacterStyle::bold: takeOver(*bold); isBold = true; break;
            case CharacterStyle::italic: takeOver(*italic); isItalic = true; break;
            case CharacterStyle::code: takeOver(*code); break;
            case CharacterStyle::link: takeOver(*link); break;
            default: break;
        }
    }
    // This test has to follow the override, because the override may have put a 0 in place of the
    // line's size.
    if (size == 0) size = Font::systemFontSize;

    Font result = Font::systemFont(size);
    // A name that yields no font falls back to the system font at the same size. In the same way,
    // a trait the font cannot supply leaves the result as it was, so a usable font is returned in
    // either case.
    if (name) result = Font::named(*name, size).value_or(Font::systemFont(size));
    if (isItalic)
        if (auto f = result.withSymbolicTraits({.bold = false, .italic = true}, 0)) result = *f;
    if (isBold)
        if (auto f = result.withSymbolicTraits({.bold = true, .italic = false}, 0)) result = *f;
    return result;
}

// The previousH1 and previousH2 styles share the colours of h1 and h2; list styles take the body's
// colour through the default case.
platform::Color MarkdownRenderer::color(const MarkdownLine& line) const {
    switch (asMarkdownLineStyle(line.lineStyle).value_or(S::body)) {
        case S::h1:
        case S::previousH1: return h1->color;
        case S::h2:
        case S::previousH2: return h2->color;
        case S::h3: return h3->color;
        case S::h4: return h4->color;
        case S::h5: return h5->color;
        case S::h6: return h6->color;
        case S::blockquote: return blockquotes->color;
        case S::codeblock: return code->color;
        default: return body->color;
    }
}

// A text passed in replaces the stored string, so a later call without an argument renders that
// text again. The tokens of the last rendering are dropped first, which ends the life of any
// reference into previouslyFoundTokens().
AttributedString MarkdownRenderer::attributedString(const std::optional<std::string>& text) {
    previouslyFoundTokens_.clear();
    // Each rendering numbers its lists from 1: counters left over from the
    // previous rendering would make the same text come out differently when
    // it is shown again.
    orderedListCount_ = orderedListIndentFirstOrderCount_ = orderedListIndentSecondOrderCount_ = 0;
    perfomanceLog_.begin();
    if (text) string = *text;

    AttributedString result;
    lineProcessor_.processEmptyStrings = lineStyling(S::body);
    auto lines = lineProcessor_.process(markdown_text::validUTF8(string));

    std::vector<MarkdownLine> definitions;
    std::vector<MarkdownLine> content;
    for (auto& line : lines) {
        // Definitions are taken out of the content here, so they leave neither text nor an empty
        // line in the result. The test needs only a leading "[" and a "]:" somewhere in the line.
        bool isDefinition = !line.line.empty() && line.line.front() == '[' && line.line.find("]:") != std::string::npos;
        (isDefinition ? definitions : content).push_back(std::move(line));
    }

    // For "[home]: a/b" the first "]:" is at 5, so the key is "[home" without its bracket, and the
    // value runs from 7 to the end and is trimmed to "a/b". A second "]:" in the line cuts the
    // value short. When a key is defined twice, the later definition wins.
    std::map<std::string, std::string> lookup;
    for (const auto& definition : definitions) {
        const auto& text = definition.line;
        std::size_t first = text.find("]:");
        std::size_t second = text.find("]:", first + 2);
        std::string key = text.substr(0, first);
        if (!key.empty()) key.erase(0, 1);
        std::string value = text.substr(first + 2, second == std::string::npos ? std::string::npos : second - first - 2);
        lookup[platform::text::trimmingWhitespaceAndNewlines(key)] = platform::text::trimmingWhitespaceAndNewlines(value);
    }
    perfomanceLog_.logTime("(line processing complete)");
    // The table must be in place before the first process() call below, because the tokeniser
    // resolves reference links from it.
    tokeniser_.metadataLookup = std::move(lookup);

    // All lines are cut into tokens first: their number bounds the number of
    // runs (one per token, one for a list label, one per line break), so the
    // runs of a long text are made in place instead of being copied at every
    // doubling.
    std::vector<std::size_t> tokenEnds;
    // End positions are kept instead of pointers because previouslyFoundTokens_ may move its
    // storage while it grows. Lines with 3 and 2 tokens give the ends 3 and 5, so the second line
    // is drawn from tokens 3 and 4.
    tokenEnds.reserve(content.size());
    for (std::size_t n = 0; n < content.size(); ++n) {
        auto tokens = tokeniser_.process(content[n].line);
        previouslyFoundTokens_.insert(previouslyFoundTokens_.end(), std::make_move_iterator(tokens.begin()),
                                      std::make_move_iterator(tokens.end()));
        tokenEnds.push_back(previouslyFoundTokens_.size());
        perfomanceLog_.logTime("(tokenising complete for line " + std::to_string(n));
    }
    result.reserve(string.size(), previouslyFoundTokens_.size() + 2 * content.size());

    std::size_t first = 0;
    for (std::size_t n = 0; n < content.size(); ++n) {
        // The break goes in front of every line but the first, so the result does not end in an
        // extra newline.
        if (n >= 1) result.append("\n");
        appendLine(result, {previouslyFoundTokens_.data() + first, previouslyFoundTokens_.data() + tokenEnds[n]},
                   content[n]);
        first = tokenEnds[n];
    }
    perfomanceLog_.finish();
    return result;
}

// List styles and code blocks have no case here and get the body's alignment and spacing.
const LineProperties& MarkdownRenderer::lineProperties(MarkdownLineStyle style) const {
    switch (style) {
        case S::h1: return *h1;
        case S::h2: return *h2;
        case S::h3: return *h3;
        case S::h4: return *h4;
        case S::h5: return *h5;
        case S::h6: return *h6;
        case S::blockquote: return *blockquotes;
        default: return *body;
    }
}

// Draws one line outside a full rendering. It moves the same list counters on as
// attributedString() does, so numbering continues from the lines drawn before it.
AttributedString MarkdownRenderer::attributedStringFor(std::vector<Token> tokens, const MarkdownLine& line) {
    AttributedString result;
    appendLine(result, tokens, line);
    return result;
}

// Lines must arrive in document order, since the number of a list item comes from counters that
// the earlier lines left behind.
void MarkdownRenderer::appendLine(AttributedString& result, std::span<const Token> tokens, const MarkdownLine& line) {
    TextAttributes attributes;
    const auto style = asMarkdownLineStyle(line.lineStyle).value_or(S::body);

    std::optional<std::string> listLabel;
    const bool isList = style == S::orderedList || style == S::orderedListIndentFirstOrder ||
                        style == S::orderedListIndentSecondOrder || style == S::unorderedList ||
                        style == S::unorderedListIndentFirstOrder || style == S::unorderedListIndentSecondOrder;
    if (isList) {
        std::string label;
        std::string indent;
        double headIndent = 30;
        // An item advances the counter of its own level and clears the deeper ones, so an item,
        // two indented items and another item are labelled "1.", "1.", "2.", "2.". Indented
        // bullets advance their level's counter as well, although they show the bullet.
        switch (style) {
            case S::orderedList:
                ++orderedListCount_;
                orderedListIndentFirstOrderCount_ = 0;
                orderedListIndentSecondOrderCount_ = 0;
                label = std::to_string(orderedListCount_) + ".";
                break;
            case S::orderedListIndentFirstOrder:
            case S::unorderedListIndentFirstOrder:
                ++orderedListIndentFirstOrderCount_;
                orderedListIndentSecondOrderCount_ = 0;
                label = style == S::orderedListIndentFirstOrder ? std::to_string(orderedListIndentFirstOrderCount_) + "."
                                                                 : bullet;
                indent = "\t";
                headIndent = 60;
                break;
            case S::orderedListIndentSecondOrder:
            case S::unorderedListIndentSecondOrder:
                ++orderedListIndentSecondOrderCount_;
                label = style == S::orderedListIndentSecondOrder
                            ? std::to_string(orderedListIndentSecondOrderCount_) + "."
                            : bullet;
                indent = "\t\t";
                headIndent = 90;
                break;
            default:  // unorderedList
                // A bullet at the top level ends any numbering, so a numbered item after it starts
                // at 1 again.
                orderedListCount_ = orderedListIndentFirstOrderCount_ = orderedListIndentSecondOrderCount_ = 0;
                label = bullet;
                break;
        }
        ParagraphStyle paragraph;
        // Tabs fall every 30 points, and headIndent is 30 for each level plus 30 for the label. At
        // the first indented level, one tab leads to 30, the label follows, and the next tab leads
        // to 60, where wrapped lines start too. Change these numbers together or wrapped text will
        // no longer line up.
        paragraph.tabStops = {{platform::TextAlignment::Left, 30}, {platform::TextAlignment::Left, 30}};
        paragraph.defaultTabInterval = 30;
        paragraph.headIndent = headIndent;
        attributes.paragraphStyle = paragraph;
        listLabel = indent + label + "\t";
    } else {
        // A line that is not a list item restarts the numbering, so a paragraph between two lists
        // makes the second begin at 1.
        orderedListCount_ = orderedListIndentFirstOrderCount_ = orderedListIndentSecondOrderCount_ = 0;
        if (style == S::blockquote) {
            ParagraphStyle paragraph;
            paragraph.firstLineHeadIndent = 20;
            paragraph.headIndent = 20;
            attributes.paragraphStyle = paragraph;
        } else if (style == S::codeblock) {
            ParagraphStyle paragraph;
            paragraph.firstLineHeadIndent = 20;
            attributes.paragraphStyle = paragraph;
        }
    }

    const LineProperties& properties = isList ? static_cast<const LineProperties&>(*body) : lineProperties(style);
    // Starting from the paragraph made above keeps its indents and tab stops; a fresh one would
    // lose them.
    ParagraphStyle paragraph = attributes.paragraphStyle.value_or(ParagraphStyle{});
    if (properties.alignment != platform::TextAlignment::Left) paragraph.alignment = properties.alignment;
    paragraph.lineSpacing = properties.lineSpacing;
    paragraph.paragraphSpacing = properties.paragraphSpacing;
    attributes.paragraphStyle = paragraph;

    // Every token starts from the line's own font and colour.
    const Font lineFont = font(line);
    const platform::Color lineColor = color(line);
    // One attributes object serves all tokens of the line, so link, strikethrough and underline
    // must be cleared here, or they would run on from one token into the next. The paragraph style
    // is left alone because it belongs to the whole line.
    auto startToken = [&] {
        attributes.font = lineFont;
        attributes.link.reset();
        attributes.strikethroughStyle.reset();
        attributes.foregroundColor = lineColor;
        attributes.underlineStyle.reset();
    };
    // A list's label is drawn as a plain token ahead of the line's own.
    if (listLabel) {
        startToken();
        result.append(*listLabel, attributes);
    }

    for (const auto& token : tokens) {
        startToken();

        std::vector<CharacterStyle> styles;
        bool foreign = false;
        // A token with a missing style, or with one that is not a CharacterStyle, is dropped
        // whole, text included.
        for (const auto& s : token.characterStyles) {
            auto characterStyle = s ? asCharacterStyle(*s) : std::nullopt;
            if (!characterStyle) {
                foreign = true;
                break;
            }
            styles.push_back(*characterStyle);
        }
        if (foreign) continue;

        auto has = [&](CharacterStyle c) { return std::find(styles.begin(), styles.end(), c) != styles.end(); };
        // Metadata is found by position: the entry at the index of the style's first occurrence.
        // With the styles bold and link and the metadata "" and "a/b", the link's target is entry
        // 1, "a/b". A list that is too short gives null.
        auto metadataFor = [&](CharacterStyle c) -> const std::string* {
            auto at = static_cast<std::size_t>(std::find(styles.begin(), styles.end(), c) - styles.begin());
            return at < token.metadataStrings.size() ? &token.metadataStrings[at] : nullptr;
        };

        if (!styles.empty()) {
            // Each block below sets font and colour afresh, so where a token has several styles
            // the later block wins, and code comes last. Moving a block changes which style shows.
            if (has(CharacterStyle::italic)) {
                attributes.font = font(line, CharacterStyle::italic);
                attributes.foregroundColor = italic->color;
            }
            if (has(CharacterStyle::bold)) {
                attributes.font = font(line, CharacterStyle::bold);
                attributes.foregroundColor = bold->color;
            }
            if (has(CharacterStyle::link)) {
                // Without a target the token keeps the look it has so far and is not made a link.
                if (const auto* target = metadataFor(CharacterStyle::link)) {
                    attributes.foregroundColor = link->color;
                    attributes.font = font(line, CharacterStyle::link);
                    attributes.link = *target;
                    if (underlineLinks) {
                        attributes.underlineStyle = static_cast<int>(link->underlineStyle);
                        attributes.underlineColor = link->underlineColor();
                    }
                }
            }
            if (has(CharacterStyle::strikethrough)) {
                // font() has no case for strikethrough, so this gives the line's own font.
                attributes.font = font(line, CharacterStyle::strikethrough);
                attributes.strikethroughStyle = static_cast<int>(platform::UnderlineStyle::Single);
                attributes.foregroundColor = strikethrough->color;
            }
            // The attachment stands in for the token: its text is not drawn, and the code block
            // below is skipped.
            if (has(CharacterStyle::image) && applyAttachments_) {
                if (const auto* name = metadataFor(CharacterStyle::image)) {
                    result.append(AttributedString(platform::TextAttachment{*name}));
                    continue;
                }
            }
            if (has(CharacterStyle::code)) {
                attributes.foregroundColor = code->color;
                attributes.font = font(line, CharacterStyle::code);
            }
        }
        result.append(token.outputString(), attributes);
    }
    (void)currentType_;
}

}  // namespace frelt
