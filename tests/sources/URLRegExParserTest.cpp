// URL templates: which texts are URLs, how placeholders are found, asked for
// and replaced, and which characters an inserted value keeps.

#include "sources/urls/URLRegExParser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/FreltTest.h"

using namespace frelt;
using Strings = std::vector<std::string>;

namespace {

// Answers questions from a list, in order; none answers "cancel".
struct ScriptedQuestions {
    // Matched to the questions by position. A nullopt among them cancels at that question.
    std::vector<std::optional<std::string>> answers;
    Strings asked;
    // The returned function refers to this object, which must therefore outlive it and stay in
    // place.
    URLQuestion asker() {
        return [this](const std::string&, const std::string& question) -> std::optional<std::string> {
            // Recorded before the answer is looked up, so the size is the question's number
            // counted from 1: the first question reads answers[0]. A question that gets no answer
            // is recorded too.
            asked.push_back(question);
            if (asked.size() > answers.size()) return std::nullopt;
            return answers[asked.size() - 1];
        };
    }
};

class URLRegExParserTest : public FreltTest {};

TEST_F(URLRegExParserTest, PatternsAreTheStoredRawValues) {
    EXPECT_EQ(std::string(rawValue(URLParams::userInput)), R"(\%{2}userInput(\:(?<question>[\w\d\s]*))?\%{2})");
    EXPECT_EQ(std::string(rawValue(URLParams::selectedFileObjects)), R"(\%{2}selectedFileObjects\%{2})");
    // 46 is 5 for each of the two "\%{2}", 9 for "userInput" and 27 for the optional question
    // group. It guards against an escape being lost when the pattern is edited.
    EXPECT_EQ(std::string(rawValue(URLParams::userInput)).size(), 46u);
    EXPECT_EQ(urlParamsFromRawValue(rawValue(URLParams::selectedFileObjects)), URLParams::selectedFileObjects);
    // The lookup wants the pattern itself; a text that the pattern would match is not a raw value.
    EXPECT_EQ(urlParamsFromRawValue("%%userInput%%"), std::nullopt);
}

TEST_F(URLRegExParserTest, ParsedURLAcceptsTemplatesWhoseRestIsAURL) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"https://example.org/search?q=%%userInput:Search term%%", true},
        {"x-app://%%userInput%%", true},
        {"mailto:someone@example.org", true},
        {"tel:01234567890", true},
        {"shortcuts://run-shortcut?name=X&input=%%selectedFileObjects%%", true},
        {"", false},
        {"no scheme at all", false},
        // Nothing is left but the placeholder: no scheme.
        {"%%userInput%%", false},
        {"https://example.org/a\nb", false},
        {"https://exa mple.org", false},
        // Not placeholders (wrong case, a question with punctuation): they
        // stay in the text, and "%%" makes it no URL.
        {"x-app://%%UserInput%%", false},
        {"x-app://%%userInput:What?%%", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = ParsedURL::make(c.text);
        EXPECT_EQ(parsed.has_value(), c.accepted);
        if (parsed) {
            // Holds for texts without any placeholder too, such as the "tel:" case, so callers can
            // resolve every accepted URL in the same way.
            ASSERT_TRUE(parsed->urlRegExParser);
            EXPECT_FALSE(parsed->url().isEmpty());
        }
    }
}

TEST_F(URLRegExParserTest, MatchesAreFoundByKindThenSortedByPosition) {
    auto parser = URLRegExParser::make("x:%%selectedFileObjects%%/%%userInput:B%%/%%userInput%%");
    ASSERT_TRUE(parser);
    parser->findMatches();
    Strings found;
    for (const auto& m : parser->regExURLMatches) found.push_back(m.value);
    // The search goes kind by kind, so both questions come before the file placeholder although
    // that one stands leftmost.
    EXPECT_EQ(found, (Strings{"%%userInput:B%%", "%%userInput%%", "%%selectedFileObjects%%"}));

    parser->sortMatches();
    found.clear();
    for (const auto& m : parser->regExURLMatches) found.push_back(m.value + "@" + std::to_string(m.range.location));
    // The positions follow from the lengths: "x:" takes 2, the file placeholder 23 and "/" 1,
    // giving 26; the question adds 15 and another "/" 1, giving 42. This order is what makes
    // questions appear from left to right.
    EXPECT_EQ(found, (Strings{"%%selectedFileObjects%%@2", "%%userInput:B%%@26", "%%userInput%%@42"}));
    // What remains is "x:" and the two slashes that stood between the placeholders.
    EXPECT_EQ(parser->urlStringWithoutPlaceholders(), "x://");
}

TEST_F(URLRegExParserTest, TemplatesResolveWithAnswersAndObjects) {
    struct Case {
        const char* name;
        std::string text;
        URLObjects objects;
        std::vector<std::optional<std::string>> answers;
        // Empty when a question is cancelled; a partly filled URL is never returned.
        std::optional<std::string> resolved;
        Strings asked;
    };
    // In the worked example the answer "a b&c" becomes a%20b%26c, and the two paths are joined by
    // a line break that is encoded as %0A. Answers and paths differ in one point: the answer
    // "a+b=c/d" keeps its "/" as a query value, while file paths get %2F even after the "?".
    const std::vector<Case> cases = {
        {"worked example", "x-search://find?q=%%userInput:Search term%%&in=%%selectedFileObjects%%",
         Strings{"/tmp/x", "/tmp/y"}, {"a b&c"}, "x-search://find?q=a%20b%26c&in=%2Ftmp%2Fx%0A%2Ftmp%2Fy",
         {"Search term"}},
        {"question without colon or words asks with an empty question", "x-app://%%userInput%%/%%userInput:%%",
         std::nullopt, {"1", "2"}, "x-app://1/2", {"", ""}},
        {"placeholder at the start", "%%selectedFileObjects%%mailto:a@example.org", std::nullopt, {},
         "mailto:a@example.org", {}},
        {"two questions, left first, the same one twice", "x:%%userInput:Q%%-%%userInput:Q%%", std::nullopt,
         {"left", "right"}, "x:left-right", {"Q", "Q"}},
        {"an empty answer removes the placeholder", "x-app://a%%userInput%%b", std::nullopt, {""}, "x-app://ab", {""}},
        {"answers are inserted encoded", "x-app://%%userInput%%", std::nullopt, {"Az09!$'()*+,-.:=_~ ä/?;%"},
         "x-app://Az09!$'()*%2B,-.:=_~%20%C3%A4%2F%3F%3B%25", {""}},
        {"a query value keeps its plus signs and other marks", "https://search.example/?q=%%userInput%%&lang=en",
         std::nullopt, {"c++ & \"C#\" 100% a+b=c/d"},
         "https://search.example/?q=c%2B%2B%20%26%20%22C%23%22%20100%25%20a%2Bb=c%2Fd&lang=en", {""}},
        {"cancelling the first question asks nothing more", "x:%%userInput:A%%/%%userInput:B%%", std::nullopt,
         {std::nullopt, "never"}, std::nullopt, {"A"}},
        {"cancelling a later question replaces nothing", "x:%%userInput:A%%/%%userInput:B%%", std::nullopt,
         {"a", std::nullopt}, std::nullopt, {"A", "B"}},
        {"file list joined by the separator", "x-app://open?f=%%selectedFileObjects%%", Strings{"/a b", "", "/c"}, {},
         "x-app://open?f=%2Fa%20b%0A%2Fc", {}},
        {"no objects remove the placeholder", "shortcuts://run-shortcut?name=X&input=%%selectedFileObjects%%",
         std::nullopt, {}, "shortcuts://run-shortcut?name=X&input=", {}},
        {"an empty list removes it too", "x:%%selectedFileObjects%%", Strings{}, {}, "x:", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = ParsedURL::make(c.text, c.objects);
        ASSERT_TRUE(parsed);
        ScriptedQuestions questions{c.answers, {}};
        // The separator is encoded along with the paths. Empty paths are dropped before joining,
        // so "/a b", "" and "/c" yield a single %0A.
        EXPECT_EQ(parsed->urlRegExParser->resolvePlaceholders("\n", questions.asker()), c.resolved);
        // Checks how far the asking went: after a cancelled first question "B" must not appear,
        // even though an answer for it is waiting.
        EXPECT_EQ(questions.asked, c.asked);
    }
}

TEST_F(URLRegExParserTest, TextBeforeAPlaceholderInAnyScriptDoesNotShiftIt) {
    // Not a URL (our URLs hold no raw non-ASCII), so the parser is used
    // directly, as the question dialog and the colouring see such texts.
    auto parser =
        URLRegExParser::make("x-app://Grüße/日本/ü?q=%%userInput:Q%%&f=%%selectedFileObjects%%", Strings{"/ä"});
    ASSERT_TRUE(parser);
    // A parser made directly needs its matches searched for; the tests that go through
    // ParsedURL::make() resolve without this call.
    parser->findMatches();
    ScriptedQuestions questions{{"1"}, {}};
    // Before the first placeholder the text has 7 more UTF-8 bytes than characters: one each for
    // "ü", "ß" and "ü", two each for "日" and "本". Mixing the two ways of counting would replace
    // the wrong piece.
    EXPECT_EQ(parser->resolvePlaceholders("\n", questions.asker()), "x-app://Grüße/日本/ü?q=1&f=%2F%C3%A4");
    // Asked after resolving and still correct, so resolving leaves the template as it was.
    EXPECT_EQ(parser->urlStringWithoutPlaceholders(), "x-app://Grüße/日本/ü?q=&f=");
}

TEST_F(URLRegExParserTest, ResolvingAgainAsksAgain) {
    auto parsed = ParsedURL::make("x-app://%%userInput:Again%%");
    ASSERT_TRUE(parsed);
    ScriptedQuestions questions{{"a", "b"}, {}};
    EXPECT_EQ(parsed->urlRegExParser->resolvePlaceholders("\n", questions.asker()), "x-app://a");
    // The second call takes the next answer from the same list. Had the first result been stored
    // in the parser, no placeholder would be left to ask about.
    EXPECT_EQ(parsed->urlRegExParser->resolvePlaceholders("\n", questions.asker()), "x-app://b");
    EXPECT_EQ(questions.asked, (Strings{"Again", "Again"}));
}

TEST_F(URLRegExParserTest, OnlyCharactersEveryComponentAllowsStayUnencoded) {
    std::string kept;
    // Tries each printable ASCII character alone, from the space to "~", and collects those that
    // encoding leaves unchanged.
    for (char c = 0x20; c < 0x7F; ++c)
        if (urlencoding::percentEncodedComponent(std::string(1, c)) == std::string(1, c)) kept += c;
    // In ASCII order, as the loop meets them. "+" is missing because many readers of a query take
    // it for a space, so it has to become %2B.
    EXPECT_EQ(kept, "!$'()*,-.0123456789:=ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~");

    // Each ASCII character gives one escape, while "ä" gives two, one for each of its UTF-8 bytes.
    EXPECT_EQ(urlencoding::percentEncodedComponent(" \n&/?;%ä"), "%20%0A%26%2F%3F%3B%25%C3%A4");
    EXPECT_FALSE(urlencoding::urlQueryValueAllowed().contains(U'&'));
    EXPECT_FALSE(urlencoding::urlQueryValueAllowed().contains(U'?'));
    // Here the query set is wider than the component encoding above, which turns "/" into %2F. "&"
    // stays out of both, since it would start a new parameter.
    EXPECT_TRUE(urlencoding::urlQueryValueAllowed().contains(U'/'));
}

}  // namespace
