/*
 * Finds the placeholders in a URL template and swaps them for encoded values. ParsedURL::make
 * accepts a text that has a scheme and still reads as a URL with its placeholders cut out; that
 * check also runs the search, so the parser it holds is left with sorted matches.
 * resolvePlaceholders works from those matches without searching again: it first collects a
 * replacement for each, then writes them into a copy of the text. The template itself stays
 * unchanged and can be resolved anew at the next opening.
 */
#include "sources/urls/URLRegExParser.h"

#include <algorithm>

#include "platform/foundation/RawValue.h"
#include "sources/FileHelpers.h"
#include "sources/urls/URLInputDialog.h"

namespace frelt {

namespace {

// The question may hold word characters and white space only: "%%userInput:Locate%%" matches with
// the question "Locate", while "%%userInput:Where?%%" is no placeholder and stays in the text.
inline constexpr platform::RawValueTable<URLParams, 2> urlParamPatterns{{{
    {URLParams::userInput, R"(\%{2}userInput(\:(?<question>[\w\d\s]*))?\%{2})"},
    {URLParams::selectedFileObjects, R"(\%{2}selectedFileObjects\%{2})"},
}}};

// Compiled once, on first use. The order of the array must agree with the index below, which sends
// every value other than userInput to the second slot; a further placeholder needs a slot and an
// index of its own.
const std::optional<platform::RegularExpression>& compiled(URLParams param) {
    static const std::array<std::optional<platform::RegularExpression>, 2> patterns = {
        platform::RegularExpression::make(rawValue(URLParams::userInput)),
        platform::RegularExpression::make(rawValue(URLParams::selectedFileObjects)),
    };
    return patterns[param == URLParams::userInput ? 0 : 1];
}

// std::string::erase throws for a start beyond the end, hence the test; a length that runs past
// the end is cut off by erase itself.
void eraseRange(std::string& text, const platform::TextRange& range) {
    if (range.location <= text.size()) text.erase(range.location, range.length);
}

}  // namespace

const char* rawValue(URLParams param) { return urlParamPatterns.rawValue(param); }

std::optional<URLParams> urlParamsFromRawValue(std::string_view raw) { return urlParamPatterns.fromRawValue(raw); }

const std::array<URLParams, 2>& allURLParams() {
    static constexpr std::array<URLParams, 2> all = {URLParams::userInput, URLParams::selectedFileObjects};
    return all;
}

// --- Percent-encoding -------------------------------------------------------------------------

namespace urlencoding {

// Both characters are legal in a query, but "&" would end the value and begin the next parameter.
const platform::text::CharacterSet& urlQueryValueAllowed() {
    static const auto set = platform::text::CharacterSet::urlQueryAllowed().removing("&?");
    return set;
}

const platform::text::CharacterSet& urlComponentAllowed() {
    using platform::text::CharacterSet;
    // "+" is allowed in every component, but a query value is read by web
    // servers as a form value, where "+" stands for a space: a search for
    // "c++" would look for "c". "%2B" reads as "+" everywhere.
    static const auto set = urlQueryValueAllowed()
                                .intersecting(CharacterSet::urlPathAllowed())
                                .intersecting(CharacterSet::urlFragmentAllowed())
                                .intersecting(CharacterSet::urlHostAllowed())
                                .removing("+");
    return set;
}

std::string percentEncodedComponent(std::string_view text) {
    return platform::text::percentEncoded(text, urlComponentAllowed());
}

}  // namespace urlencoding

// --- URLRegExParser ----------------------------------------------------------------------------

std::optional<URLRegExParser> URLRegExParser::make(std::string urlString, URLObjects objects) {
    if (urlString.empty()) return std::nullopt;
    URLRegExParser parser;
    parser.currentURLString = std::move(urlString);
    parser.currentObjects = std::move(objects);
    return parser;
}

void URLRegExParser::findMatches() {
    if (currentURLString.empty()) return;
    // Ranges and replacements of an earlier search go too, so a repeated call doesn't list a
    // placeholder twice.
    regExURLMatches.clear();
    for (const URLParams param : allURLParams()) {
        const auto& pattern = compiled(param);
        if (!pattern) continue;
        for (const auto& match : pattern->matches(currentURLString)) {
            const auto range = match.range();
            regExURLMatches.push_back(
                RegExURLMatch{currentURLString.substr(range.location, range.length), range, param, std::nullopt});
        }
    }
}

void URLRegExParser::sortMatches() {
    std::stable_sort(
        regExURLMatches.begin(), regExURLMatches.end(),
        [](const RegExURLMatch& a, const RegExURLMatch& b) { return a.range.location < b.range.location; });
}

std::string URLRegExParser::urlStringWithoutPlaceholders() {
    std::string text = currentURLString;
    findMatches();
    if (regExURLMatches.empty()) return text;
    sortMatches();
    // From the last to the first, so the earlier ranges stay where they were.
    for (auto it = regExURLMatches.rbegin(); it != regExURLMatches.rend(); ++it) eraseRange(text, it->range);
    return text;
}

std::optional<std::string> URLRegExParser::resolvePlaceholders(const std::string& separator) {
    return resolvePlaceholders(separator, showURLInputDialog);
}

// Needs a findMatches beforehand: without matches the text comes back as it is, placeholders
// included.
std::optional<std::string> URLRegExParser::resolvePlaceholders(const std::string& separator, const URLQuestion& ask) {
    std::string text = currentURLString;
    if (regExURLMatches.empty()) return text;
    sortMatches();
    for (auto& match : regExURLMatches) {
        switch (match.urlParam) {
            case URLParams::selectedFileObjects:
                match.replaceWith = selectedFileObjectsText(currentObjects, separator);
                break;
            case URLParams::userInput: {
                std::string question;
                // The match keeps only the whole placeholder, so the pattern runs once more over
                // that piece to reach the named group.
                if (const auto& pattern = compiled(URLParams::userInput)) {
                    if (const auto found = pattern->firstMatch(match.value))
                        question = found->substring(match.value, "question");
                }
                // A missing callback counts as a cancel. An empty answer does not: it replaces the
                // placeholder with nothing.
                const auto answer = ask ? ask(currentURLString, question) : std::nullopt;
                if (!answer) return std::nullopt;
                match.replaceWith = urlencoding::percentEncodedComponent(*answer);
                break;
            }
        }
    }
    // Back to front, because a replacement shifts all that follows it. In
    // "a%%userInput%%b%%userInput%%" the matches begin at 1 and 15; putting "xy" in at 1 first
    // would move the second to 4.
    for (auto it = regExURLMatches.rbegin(); it != regExURLMatches.rend(); ++it) {
        if (!it->replaceWith) continue;
        if (it->range.location > text.size()) continue;
        text.replace(it->range.location, it->range.length, *it->replaceWith);
    }
    return text;
}

std::string URLRegExParser::selectedFileObjectsText(const URLObjects& objects, const std::string& separator) {
    if (!objects || objects->empty()) return {};
    std::string joined;
    bool first = true;
    for (const auto& path : *objects) {
        // Skipped before the separator is added, so an empty path leaves no doubled or leading
        // separator.
        if (path.empty()) continue;
        if (!first) joined += separator;
        joined += path;
        first = false;
    }
    // Encoded after joining, so the separator is encoded as well: "/a" and "/b" joined by a space
    // become "%2Fa%20%2Fb".
    return urlencoding::percentEncodedComponent(joined);
}

// --- ParsedURL ---------------------------------------------------------------------------------

std::optional<ParsedURL> ParsedURL::make(std::string urlString, URLObjects objects) {
    if (urlString.empty()) return std::nullopt;
    ParsedURL parsed;
    parsed.currentURLString = std::move(urlString);
    parsed.currentObjects = std::move(objects);
    // The parser holds its own copies; changing currentURLString here later doesn't reach it.
    parsed.urlRegExParser = URLRegExParser::make(parsed.currentURLString, parsed.currentObjects);
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}

bool ParsedURL::isValid() {
    if (currentURLString.empty()) return false;
    if (!hasURLScheme(platform::text::lowercased(currentURLString))) return false;
    if (!urlRegExParser) return false;
    // Tested without the placeholders because "%%" is no valid percent escape. The call also
    // leaves the matches that resolvePlaceholders relies on.
    const auto url = platform::URL::fromUserString(urlRegExParser->urlStringWithoutPlaceholders());
    if (!url) return false;
    url_ = *url;
    return true;
}

}  // namespace frelt
