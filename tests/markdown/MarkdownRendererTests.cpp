/*
 * Checks the way from Markdown source to an attributed string with its colours, fonts, paragraph
 * layout, links and images. A renderer is built from text, a test may then change its style
 * objects, and attributedString draws with what they hold at that point. The fixture gives the
 * style objects different colours and flattens the runs to short strings, so a wrong run shows as
 * a wrong entry in a list. Other tests cover repeated rendering, font fallback, file reading,
 * repair of broken UTF-8 and the logs that environment variables switch on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <unicode/utf8.h>

#include "store/TextColors.h"
#include "markdown/MarkdownRenderer.h"
#include "markdown/MarkdownText.h"
#include "platform/foundation/Process.h"
#include "support/FreltTest.h"

namespace frelt {
namespace {

using platform::AttributedString;
using platform::Color;

// Gives every style object a colour of its own so that a run tells which
// style drew it, and describes runs compactly:
//   "text|colour[,B][,I][,mono][,size=N][,link=…][,strike][,ul][,para(…)][,image=…]"
class MarkdownRendererTest : public FreltTest {
protected:
    // The order must match the styles array in makeRenderer, because the index is the only link
    // between a colour and its name. Bold is entry 9, so it is drawn in white 0.09, and colourName
    // turns that back into "bold".
    static constexpr const char* kNames[] = {"h1", "h2", "h3", "h4", "h5", "h6", "body",
                                             "quote", "link", "bold", "italic", "code", "strike"};

    std::shared_ptr<MarkdownRenderer> makeRenderer(const std::string& text) {
        auto r = std::make_shared<MarkdownRenderer>(text);
        // These pointers are borrowed from the renderer, which goes on owning the style objects;
        // the array is needed only while the colours are set.
        FontProperties* styles[] = {r->h1.get(), r->h2.get(), r->h3.get(), r->h4.get(), r->h5.get(),
                                    r->h6.get(), r->body.get(), r->blockquotes.get(), r->link.get(),
                                    r->bold.get(), r->italic.get(), r->code.get(), r->strikethrough.get()};
        // The count of 13 has to equal the length of both lists. The colours are compared exactly
        // in colourName, so both places must compute them with the same expression.
        for (int i = 0; i < 13; ++i) styles[i]->color = Color::calibratedWhite(i / 100.0);
        // Gives code a font name that describe can recognise, so that code runs show ",mono" even
        // when another style supplies the colour.
        r->code->fontName = platform::Font::monospacedSystemFontName;
        return r;
    }

    // "none" marks a run without a colour, such as the line breaks between lines. A colour outside
    // the thirteen becomes "other", so it fails a comparison instead of passing under a wrong
    // name.
    static std::string colourName(const std::optional<Color>& c) {
        if (!c) return "none";
        for (int i = 0; i < 13; ++i)
            if (*c == Color::calibratedWhite(i / 100.0)) return kNames[i];
        return "other";
    }

    static std::vector<std::string> describe(const AttributedString& s) {
        std::vector<std::string> out;
        for (const auto& run : s.runs()) {
            const auto& a = run.attributes;
            std::ostringstream d;
            // The range is applied directly to a std::string, so it counts bytes, not characters:
            // the default bullet alone takes three.
            d << s.string().substr(run.range.location, run.range.length);
            // An image run is described by its name alone, so a link or paragraph style on it
            // would not appear in the result.
            if (a.attachment) {
                d << "|image=" << a.attachment->imageName;
                out.push_back(d.str());
                continue;
            }
            d << "|" << colourName(a.foregroundColor);
            if (a.font) {
                if (a.font->isBold()) d << ",B";
                if (a.font->isItalic()) d << ",I";
                if (a.font->fontName() == platform::Font::monospacedSystemFontName) d << ",mono";
                // Sizes are printed only when they differ from the system size. An expected run
                // without "size=" therefore asserts the system size.
                if (a.font->pointSize() != platform::Font::systemFontSize) d << ",size=" << a.font->pointSize();
            }
            if (a.link) d << ",link=" << *a.link;
            if (a.strikethroughStyle) d << ",strike";
            // The colour printed here belongs to the underline, not to the text; the two are
            // separate attributes.
            if (a.underlineStyle) d << ",ul=" << colourName(a.underlineColor);
            // A paragraph style with default values is treated like a missing one, so plain text
            // carries no para entry.
            if (a.paragraphStyle && *a.paragraphStyle != platform::ParagraphStyle{}) {
                const auto& p = *a.paragraphStyle;
                d << ",para(";
                // Alignment is printed as its enum number. The centred heading expects "align=2",
                // so renumbering the enum would break that case.
                if (p.alignment != platform::TextAlignment::Natural) d << "align=" << static_cast<int>(p.alignment) << " ";
                d << "head=" << p.headIndent << " first=" << p.firstLineHeadIndent;
                // The form is count@first/interval: "tabs=2@30/30" means two stops, the first at
                // 30, and a default interval of 30. An empty list prints 0 as its first stop,
                // which avoids indexing into nothing.
                if (p.tabStops != platform::ParagraphStyle::defaultTabStops())
                    d << " tabs=" << p.tabStops.size() << "@" << (p.tabStops.empty() ? 0 : p.tabStops[0].location)
                      << "/" << p.defaultTabInterval;
                d << ")";
            }
            out.push_back(d.str());
        }
        return out;
    }
};

struct RenderCase {
    const char* name;
    std::string markdown;
    std::string text;
    std::vector<std::string> runs;
    // Changes the renderer before it draws. Most cases leave it null, and an empty std::function
    // tests as false.
    std::function<void(MarkdownRenderer&)> setup = nullptr;
};

// The indent of wrapped lines grows by 30 for each level: 30, 60, 90. The first line stays at 0
// because the leading tabs in the item's own text move it in.
const std::string kList = ",para(head=30 first=0 tabs=2@30/30)";
const std::string kList1 = ",para(head=60 first=0 tabs=2@30/30)";
const std::string kList2 = ",para(head=90 first=0 tabs=2@30/30)";

TEST_F(MarkdownRendererTest, MarkdownBecomesTextAndRuns) {
    // The numbers in the source are not shown; items are counted. A nested item leaves the top
    // count alone, so the next top item is "2.", while an empty line or a top-level bullet starts
    // it again at "1.". Bullets on the deeper levels take a number themselves: "1.", bullet, "3.".
    // Line breaks are runs without a style, and neighbouring ones merge, hence "\n\n|none". In the
    // code block the emphasised part takes the colour of italic but keeps the code font.
    const std::vector<RenderCase> cases = {
        {"paragraphs keep their blank line", "a\n\nb", "a\n\nb", {"a|body", "\n\n|none", "b|body"}},
        {"reference definitions leave nothing", "a\n\n[r]: http://x\nb", "a\n\nb", {"a|body", "\n\n|none", "b|body"}},
        {"ordered items are numbered", "1. a\n1. b\n1. c", "1.\ta\n2.\tb\n3.\tc",
         {"1.\ta|body" + kList, "\n|none", "2.\tb|body" + kList, "\n|none", "3.\tc|body" + kList}},
        {"an empty line restarts numbering", "1. a\n\n1. b", "1.\ta\n\n1.\tb",
         {"1.\ta|body" + kList, "\n\n|none", "1.\tb|body" + kList}},
        {"an unordered item restarts numbering", "1. a\n- b\n1. c", "1.\ta\n\u30FB\tb\n1.\tc",
         {"1.\ta|body" + kList, "\n|none", "\u30FB\tb|body" + kList, "\n|none", "1.\tc|body" + kList}},
        {"nested items keep the top count", "1. a\n\t1. b\n1. c", "1.\ta\n\t1.\tb\n2.\tc",
         {"1.\ta|body" + kList, "\n|none", "\t1.\tb|body" + kList1, "\n|none", "2.\tc|body" + kList}},
        {"first-order bullets advance the first-order count", "\t1. a\n\t- b\n\t1. c",
         "\t1.\ta\n\t\u30FB\tb\n\t3.\tc",
         {"\t1.\ta|body" + kList1, "\n|none", "\t\u30FB\tb|body" + kList1, "\n|none", "\t3.\tc|body" + kList1}},
        {"second-order items", "\t\t- a\n\t\t1. b", "\t\t\u30FB\ta\n\t\t2.\tb",
         {"\t\t\u30FB\ta|body" + kList2, "\n|none", "\t\t2.\tb|body" + kList2}},
        {"own bullet", "* a", "-\ta", {"-\ta|body" + kList}, [](MarkdownRenderer& r) { r.bullet = "-"; }},
        {"quote is indented", "> q", "q", {"q|quote,para(head=20 first=20)"}},
        {"code block is tokenised and indented", "    x *y*", "x y",
         {"x |code,mono,para(head=0 first=20)", "y|italic,I,mono,para(head=0 first=20)"}},
        {"headings take their style", "# T\n## U", "T\nU", {"T|h1", "\n|none", "U|h2"}},
        {"setext headings", "T\n===", "T", {"T|h1"}},
        {"heading alignment", "### T\nb", "T\nb", {"T|h3,para(align=2 head=0 first=0)", "\n|none", "b|body"},
         [](MarkdownRenderer& r) { r.h3->alignment = platform::TextAlignment::Center; }},
        {"bold and italic together draw bold", "***x***", "x", {"x|bold,B"}},
        {"italic heading keeps its slant in bold runs", "# a **b**", "a b", {"a |h1,I", "b|bold,B,I"},
         [](MarkdownRenderer& r) { r.h1->fontStyle = FontStyle::italic; }},
        {"link", "[t](http://u)", "t", {"t|link,link=http://u"}},
        {"underlined link", "[t](u)", "t", {"t|link,link=u,ul=link"},
         [](MarkdownRenderer& r) { r.underlineLinks = true; }},
        {"referenced link", "[t][r]\n[r]: http://ref", "t", {"t|link,link=http://ref"}},
        {"emphasis in a link takes the link font", "[*t*](u)", "t", {"t|link,link=u"}},
        {"code in a link keeps the target", "[`c`](u)", "c", {"c|code,mono,link=u"}},
        {"strikethrough", "~~s~~ `c`", "s c", {"s|strike,strike", " |body", "c|code,mono"}},
        {"image becomes an attachment", "a ![logo](frelt) b", "a \xEF\xBF\xBC b",
         {"a |body", "\xEF\xBF\xBC|image=frelt", " b|body"}},
        {"sizes of the style objects", "a **b**", "a b", {"a |body,size=14", "b|bold,B"},
         [](MarkdownRenderer& r) { r.body->fontSize = 14; }},
        {"a list item that looks like a definition disappears", "- [x]: y\nz", "z", {"z|body"}},
        {"front matter is not shown", "---\ntitle: T\n---\nbody", "body", {"body|body"}},
    };
    for (const auto& c : cases) {
        auto r = makeRenderer(c.markdown);
        // The setup has to run before attributedString, which reads the style objects while
        // drawing.
        if (c.setup) c.setup(*r);
        auto out = r->attributedString();
        EXPECT_EQ(out.string(), c.text) << c.name;
        EXPECT_EQ(describe(out), c.runs) << c.name;
    }
}

TEST_F(MarkdownRendererTest, FoundTokensAreTheLinesOwnWithoutListLabels) {
    auto r = makeRenderer("1. a *b*\n- c\n\n[r]: http://x\nd");
    const auto out = r->attributedString();
    EXPECT_EQ(out.string(), "1.\ta b\n\u30FB\tc\n\nd");
    std::vector<std::string> found;
    for (const auto& token : r->previouslyFoundTokens()) found.push_back(token.outputString());
    // The labels "1.\t" and the bullet are missing here because they are added to the output and
    // not to the tokens. The empty line gives an empty token, and the reference definition gives
    // none.
    EXPECT_EQ(found, (std::vector<std::string>{"a ", "b", "c", "", "d"}));
    // Rendering again finds the same tokens, not twice as many.
    r->attributedString();
    EXPECT_EQ(r->previouslyFoundTokens().size(), found.size());
}

TEST_F(MarkdownRendererTest, DefaultsAreTheSystemFontInTheLabelColour) {
    // Built directly, since makeRenderer would replace the default colours and the code font that
    // are under test.
    MarkdownRenderer r("# a\nb *c* `d` [e](f)");
    auto rendered = r.attributedString();
    for (const auto& run : rendered.runs()) {
        // Line breaks carry no font and are passed over. Where there is a font, the colour is read
        // without a check, so such a run must have one too.
        if (run.attributes.font) {
            EXPECT_EQ(run.attributes.font->fontName(), platform::Font::systemFontName);
            EXPECT_EQ(run.attributes.font->pointSize(), platform::Font::systemFontSize);
            EXPECT_EQ(*run.attributes.foregroundColor, text_colors::labelColor());
        }
    }
    EXPECT_EQ(r.bullet, "\u30FB");
    EXPECT_FALSE(r.underlineLinks);
}

TEST_F(MarkdownRendererTest, FontsFallBackAndCombineTraits) {
    auto r = makeRenderer("");
    MarkdownLine heading("x", lineStyling(MarkdownLineStyle::h2));
    r->body->fontName = "monospace";
    EXPECT_EQ(r->font(heading).fontName(), "monospace");  // a heading without a name takes body's
    // An unknown font name leads to the system font at the heading's own size. Body's name helps
    // only when the heading has no name at all.
    r->h2->fontName = "no such font";
    r->h2->fontSize = 20;
    EXPECT_EQ(r->font(heading), platform::Font::systemFont(20));  // not body's font
    r->h2->fontStyle = FontStyle::boldItalic;
    EXPECT_TRUE(r->font(heading).isBold() && r->font(heading).isItalic());

    MarkdownLine bodyLine("x", lineStyling(MarkdownLineStyle::body));
    r->body->fontSize = 14;
    // Bold does not take over the size of its line: with body at 14 and no size of its own it gets
    // the system size, and after the next change it gets 16. Strikethrough behaves differently and
    // keeps the line's 14.
    EXPECT_EQ(r->font(bodyLine, CharacterStyle::bold).pointSize(), platform::Font::systemFontSize);
    r->bold->fontSize = 16;
    EXPECT_EQ(r->font(bodyLine, CharacterStyle::bold).pointSize(), 16);
    EXPECT_EQ(r->font(bodyLine, CharacterStyle::strikethrough).pointSize(), 14);

    MarkdownLine codeLine("x", lineStyling(MarkdownLineStyle::codeblock));
    // A code line takes its colour and font from the code style object, the same one that inline
    // code uses.
    EXPECT_EQ(r->color(codeLine), r->code->color);
    EXPECT_EQ(r->font(codeLine).fontName(), platform::Font::monospacedSystemFontName);

    r->setAllFontSizes(9);
    EXPECT_EQ(r->blockquotes->fontSize, 9);
    EXPECT_EQ(r->strikethrough->fontSize, 9);
}

// The first call of underlineColor copies the link colour and keeps it. After a read at 0.5, a
// change to 0.7 no longer reaches the underline, so the link colour must be set before anything
// reads it.
TEST_F(MarkdownRendererTest, UnderlineColourIsTakenAtFirstRead) {
    MarkdownRenderer r("");
    r.link->color = Color::calibratedWhite(0.5);
    EXPECT_EQ(r.link->underlineColor(), Color::calibratedWhite(0.5));
    r.link->color = Color::calibratedWhite(0.7);
    EXPECT_EQ(r.link->underlineColor(), Color::calibratedWhite(0.5));
}

// Item counts and found lines have to start afresh on each render, or the second result would
// differ from the first. The paragraph between the items restarts the numbering, so "b" is 1 and
// "c" is 2.
TEST_F(MarkdownRendererTest, RenderingAgainGivesTheSameText) {
    auto r = makeRenderer("1. a\ntext\n1. b\n1. c");
    auto first = r->attributedString();
    EXPECT_EQ(r->attributedString(), first);
    EXPECT_EQ(first.string(), "1.\ta\ntext\n1.\tb\n2.\tc");
    // Passing a text replaces the stored string, so later calls without an argument would render
    // "other".
    EXPECT_EQ(r->attributedString("other").string(), "other");
    EXPECT_EQ(r->string, "other");
}

TEST_F(MarkdownRendererTest, ReferenceDefinitionsParse) {
    // A definition is cut at "]:" and the second piece is the target, so "one ]: two" gives "one".
    // Spaces around the key and the target are trimmed, and of two definitions for one key the
    // last wins. The links stand above their definitions, so the whole text must be searched
    // before they can be resolved.
    auto r = makeRenderer("[a][k] [b][l] [c][m]\n[k]: one ]: two\n[ l ]:  spaced  \n[m]: first\n[m]: second");
    auto runs = describe(r->attributedString());
    EXPECT_EQ(runs, (std::vector<std::string>{"a|link,link=one", " |body", "b|link,link=spaced", " |body",
                                              "c|link,link=second"}));
}

TEST_F(MarkdownRendererTest, FilesMustBeUTF8) {
    auto good = root() / "good.md";
    auto bad = root() / "bad.md";
    // The temporary stream is destroyed at the end of the statement, which writes and closes the
    // file before it is read below.
    std::ofstream(good) << "# Title";
    // The byte E9 opens a three-byte sequence that nothing completes, so the file is not UTF-8. A
    // file like this is refused, while a string with bad bytes is repaired.
    std::ofstream(bad) << "caf\xE9";
    auto r = MarkdownRenderer::fromURL(good.string());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->attributedString().string(), "Title");
    EXPECT_FALSE(MarkdownRenderer::fromURL(bad.string()));
    EXPECT_FALSE(MarkdownRenderer::fromURL((root() / "missing.md").string()));
    // A folder where the file should be is unreadable, not a reason to abort.
    std::filesystem::create_directories(root() / "folder.md");
    EXPECT_FALSE(MarkdownRenderer::fromURL((root() / "folder.md").string()));
}

// Lists start with the bullet; a machine set up by scripts/install-deps has
// a font that draws it, so it never shows as a missing-glyph box.
TEST_F(MarkdownRendererTest, SomeInstalledFontDrawsTheListBullet) {
    const char* fcList = "/usr/bin/fc-list";
    if (!std::filesystem::exists(fcList)) GTEST_SKIP() << "needs fc-list (fontconfig) to ask which fonts draw it";
    MarkdownRenderer renderer("- item");
    // Makes sure that the renderer puts this bullet into its output; otherwise the loop would look
    // for a font for unused text.
    ASSERT_NE(renderer.attributedString().string().find(renderer.bullet), std::string::npos);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(renderer.bullet.data());
    const auto length = static_cast<std::int32_t>(renderer.bullet.size());
    // The loop header has no increment because U8_NEXT moves i past the bytes it has read. It sets
    // c to a negative value on malformed input, which must be ruled out before the cast to
    // unsigned.
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        ASSERT_GE(c, 0);
        char charset[32];
        std::snprintf(charset, sizeof charset, ":charset=%x", static_cast<unsigned>(c));
        // For the default bullet the pattern is ":charset=30fb", and fc-list prints the families
        // that cover it. Empty output means that no installed font does.
        auto result = platform::Process::run(fcList, {charset, "family"});
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->standardOutput.empty())
            << "no installed font has U+" << std::hex << static_cast<unsigned>(c) << " (scripts/install-deps installs one)";
    }
}

TEST(MarkdownTextTest, InvalidUTF8IsReplacedSequenceBySequenceAndTheRestKept) {
    const std::string bad = "\xEF\xBF\xBD";
    // Some literals are split because a hex escape swallows the hex digits after it: "\xFFabc"
    // would be read as one number. A sequence that is cut short costs one replacement for all its
    // bytes, while both bytes of "\xC0\xAF" are replaced separately, as neither can begin a
    // character.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\xC3\xA4 \xE2\x9C\x93 \xF0\x9F\x98\x80", "\xC3\xA4 \xE2\x9C\x93 \xF0\x9F\x98\x80"},
        {"\xFF" "abc", bad + "abc"},
        {"ab\xFF" "cd", "ab" + bad + "cd"},
        {"abc\xFF", "abc" + bad},
        {"a\xFF\xFE" "b", "a" + bad + bad + "b"},
        {"a\xE2\x9C", "a" + bad},                       // cut short at the end
        {"a\xE2\x9C" "b\xC3\xA4", "a" + bad + "b\xC3\xA4"},  // cut short before more text
        {"\xC0\xAF", bad + bad},                          // overlong
        {"x\xC3\xA4\xFFy\xC3\xA4", "x\xC3\xA4" + bad + "y\xC3\xA4"},
    };
    for (const auto& [input, repaired] : cases) EXPECT_EQ(markdown_text::validUTF8(input), repaired) << input;
}

TEST_F(MarkdownRendererTest, InvalidUTF8InAStringIsRepaired) {
    MarkdownRenderer r("a\xFF*b*");
    // The text after the bad byte is still parsed, so the asterisks disappear and only the byte
    // itself is replaced.
    auto out = r.attributedString();
    EXPECT_EQ(out.string(), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace frelt

namespace frelt {
namespace {

// Timing and debug output are switched on by the presence of their variables.
class MarkdownLoggingTest : public FreltTest {
protected:
    // One list serves both for setting and for clearing, so a variable added here is also removed
    // afterwards.
    static constexpr const char* kVariables[] = {
        "MarkdownRendererPerformanceLogging", "MarkdownLineProcessorPerformanceLogging",
        "MarkdownTokeniserPerformanceLogging", "MarkdownScannerScannerPerformanceLogging", "MarkdownTokeniserLogging"};
    // The environment belongs to the whole process. A variable left behind would switch on logging
    // in later tests, and TearDown runs even after a failed assertion.
    void TearDown() override {
        for (const char* v : kVariables) unsetenv(v);
        FreltTest::TearDown();
    }
    bool logged(const std::string& subsystem, const std::string& category, const std::string& prefix) {
        // Calling rfind with position 0 can match only at the start of the message, so the text
        // after the prefix is free to vary. Subsystem and category must match letter for letter.
        for (const auto& r : logs().records())
            if (r.subsystem == subsystem && r.category == category && r.message.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

TEST_F(MarkdownLoggingTest, EnvironmentVariablesSwitchOnTheirLogs) {
    MarkdownRenderer("*a*").attributedString();
    EXPECT_TRUE(logs().records().empty());

    for (const char* v : kVariables) setenv(v, "", 1);
    {
        // The block ends the renderer's life before the logs are read, so messages written during
        // its destruction count as well.
        MarkdownRenderer renderer("*a*");
        renderer.attributedString();
    }
    EXPECT_TRUE(logged("MarkdownRenderer", "Markdown Renderer Performance", "--- TIMER Markdown Renderer began"));
    EXPECT_TRUE(logged("MarkdownLineProcessor", "Markdown Line Processor Performance", "TIMER Line Processor: "));
    EXPECT_TRUE(logged("MarkdownTokeniser", "Peformance", "--- TIMER Tokeniser Total Run Time finished"));
    EXPECT_TRUE(logged("MarkdownScanner", "Markdown Scanner Scanner Peformance", "TIMER Scanner: "));
    EXPECT_TRUE(logged("MarkdownTokeniser", "Tokenising", "RULE: Character Rule with Open tag: *"));
    EXPECT_TRUE(logged("MarkdownTokeniser", "Tokenising", "=====RULE PROCESSING COMPLETE====="));
}

}  // namespace
}  // namespace frelt
