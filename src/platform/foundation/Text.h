#pragma once
// Text helpers over UTF-8 std::string, backed by ICU. Case mapping uses the
// root locale (no Turkish or Lithuanian special cases); comparisons that the
// program treats as "the same text" are by Unicode canonical equivalence, so
// "é" typed precomposed and "e" + combining acute are one text.

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// The case of an ASCII letter; every other byte is kept. For keywords, file
// extensions and key names, which are ASCII whatever the user's language:
// the C library maps case by the locale, and in a Turkish one tolower('I')
// and toupper('i') leave the letter as it is.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string asciiLowercased(std::string_view s);
std::string asciiUppercased(std::string_view s);

// `s` with every byte outside printable ASCII, and the backslash, written
// as \xNN: a file name shown whatever bytes it holds, and read back exactly.
std::string asciiEscaped(std::string_view s);

// A byte that ends a line where text is laid out (file names may hold them).
constexpr bool isLineBreak(char c) { return c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
// `s` for a place that shows one line (a row, a title, a line of a list, a
// name quoted in a sentence): each line break a space, byte for byte, so the
// ranges of runs laid over it still fit. A file or application name that
// holds one then shows whole, where the break hid or split what followed it.
std::string onOneLine(std::string s);
// A name put into a sentence, kept apart from it in the ordering of mixed
// directions: wrapped in FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE when
// it holds a right-to-left letter (Hebrew, Arabic, ...). The sentence then
// keeps its own direction and punctuation around the name, even when the
// name comes first, and the name reads in its own direction, its digits
// included. A name without such letters comes back as it is.
std::string isolated(std::string name);

// Root-locale case mapping (full mappings: "ß" upper-cases to "SS").
std::string lowercased(std::string_view s);
std::string uppercased(std::string_view s);

// Case-insensitive substring test as the predicate operator `contains[c]`
// does it: both texts are case-folded (full folding, so "STRASSE" is found in
// "straße") and compared as canonically equivalent texts; i, I, İ and ı are
// one letter, whatever keyboard typed them, and characters that show nothing
// (zero-width spaces and joiners, soft hyphens, direction marks) do not
// count; every blank (a tab, a line break, a no-break space) is a space. A
// match begins where a character the text shows begins and ends before no
// accent of the letter it ends with: "e" is not found in "café", nor the
// flag of 🇸🇩 between those of 🇺🇸🇩🇪. An empty needle is found nowhere, not
// even in an empty text.
bool containsCaseInsensitive(std::string_view haystack, std::string_view needle);
// Whole-text equality under the same folding.
bool equalsCaseInsensitive(std::string_view a, std::string_view b);

// The form in which `contains[c]` compares texts: case-folded, then composed
// (UTF-8; invalid input is repaired).
std::string foldedForSearch(std::string_view s);

// Many texts, folded once into one contiguous buffer, searched as
// containsCaseInsensitive() searches each of them: a list that is searched
// at every keystroke pays for the folding once, and the scan runs over one
// block of memory.
class FoldedTexts {
public:
    void reserve(std::size_t texts, std::size_t bytes);
    void append(std::string_view text);
    // Appends texts [first, last) of `other` as they were folded there.
    void appendFrom(const FoldedTexts& other, std::size_t first, std::size_t last);
    // Removes the texts at `ascending` (indices in ascending order, each
    // once), in place: the others keep their order.
    void remove(const std::vector<std::size_t>& ascending);
    std::size_t size() const { return ends_.size(); }
    std::size_t bytes() const { return buffer_.size(); }

    // Calls `found(i)` once for each text i (in ascending order) that
    // contains `needle` (which is folded here).
    template <class Found>
    void forEachContaining(std::string_view needle, Found&& found) const {
        const std::string folded = foldedForSearch(needle);
        if (folded.empty()) return;
        std::size_t text = 0;
        for (std::size_t from = 0; text < ends_.size();) {
            const std::size_t at = find(folded, from);
            if (at == npos) return;
            while (text < ends_.size() && ends_[text] <= at) ++text;
            if (text == ends_.size()) return;
            const std::size_t end = at + folded.size();
            const std::size_t start = text == 0 ? 0 : ends_[text - 1];
            if (end > ends_[text] || !endsACharacter(end, ends_[text]) || !beginsACharacter(at, start)) {
                from = at + 1;  // across two texts, or inside a character
                continue;
            }
            found(text);
            from = ends_[text];
            ++text;
        }
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t find(std::string_view needle, std::size_t from) const;
    // Whether a match ending at `end` ends a whole character: no combining
    // mark follows it within the text that ends at `textEnd`. Asked once for
    // every text that matches, and nearly always answered by the byte after
    // the match being ASCII (or there being none), here in line.
    bool endsACharacter(std::size_t end, std::size_t textEnd) const {
        if (end >= textEnd || static_cast<unsigned char>(buffer_[end]) < 0x80) return true;
        return noCombiningMarkAt(end, textEnd);
    }
    bool noCombiningMarkAt(std::size_t end, std::size_t textEnd) const;
    // Whether a match beginning at `at` begins a whole character of the
    // text that begins at `textStart`: not the mark of a letter before it,
    // nor the second half of a flag (two flags side by side hold a third
    // one across their halves). Between two ASCII bytes, here in line.
    bool beginsACharacter(std::size_t at, std::size_t textStart) const {
        if (at == textStart ||
            (static_cast<unsigned char>(buffer_[at]) < 0x80 && static_cast<unsigned char>(buffer_[at - 1]) < 0x80))
            return true;
        return characterBeginsAt(at, textStart);
    }
    bool characterBeginsAt(std::size_t at, std::size_t textStart) const;

    std::string buffer_;
    std::vector<std::size_t> ends_;
};

// Canonical equivalence: texts are normalized to NFC and then compared by code
// point; there is no locale collation.
std::string nfc(std::string_view s);
bool canonicallyEqual(std::string_view a, std::string_view b);
// <0, 0 or >0 as `a` orders before, with or after `b`.
int canonicalCompare(std::string_view a, std::string_view b);
std::size_t canonicalHash(std::string_view s);

// Functors for containers keyed by text under canonical equivalence.
struct CanonicalLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return canonicalCompare(a, b) < 0; }
};
struct CanonicalHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return canonicalHash(s); }
};
struct CanonicalEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return canonicallyEqual(a, b); }
};

// Trims white space: Unicode space separators and tab.
std::string trimmingWhitespace(std::string_view s);
// Trims white space and line breaks: all Unicode separators, U+000A..U+000D
// and U+0085.
std::string trimmingWhitespaceAndNewlines(std::string_view s);

// A set of characters allowed unencoded by percentEncoded(). The URL sets
// hold ASCII characters only; alphanumerics() holds every Unicode letter,
// mark and number.
class CharacterSet {
public:
    CharacterSet() = default;
    // The ASCII characters of `chars`.
    explicit CharacterSet(std::string_view chars);

    static const CharacterSet& urlQueryAllowed();
    static const CharacterSet& urlPathAllowed();
    static const CharacterSet& urlHostAllowed();
    static const CharacterSet& urlFragmentAllowed();
    static const CharacterSet& urlUserAllowed();
    static const CharacterSet& urlPasswordAllowed();
    static const CharacterSet& alphanumerics();

    bool contains(char32_t c) const;
    CharacterSet adding(std::string_view chars) const;
    CharacterSet removing(std::string_view chars) const;
    CharacterSet intersecting(const CharacterSet& other) const;
    CharacterSet unioning(const CharacterSet& other) const;

private:
    std::bitset<128> ascii_;
    bool unicodeAlphanumerics_ = false;  // letters, marks and numbers beyond ASCII
};

// Keeps every character in `allowed` and writes every other one as its UTF-8
// octets, each as "%" and two upper-case hexadecimal digits.
std::string percentEncoded(std::string_view s, const CharacterSet& allowed);
// Replaces "%XX" sequences by their octets. nullopt when a "%" is not followed
// by two hexadecimal digits or the result is not valid UTF-8.
std::optional<std::string> percentDecoded(std::string_view s);

// Number of user-perceived characters (extended grapheme clusters): a flag, an
// emoji with a skin-tone modifier, a letter with combining marks count as one.
std::size_t graphemeCount(std::string_view s);
std::vector<std::string> graphemeClusters(std::string_view s);
// Byte offsets of the boundaries between grapheme clusters: 0, each
// boundary, the end (just 0 for empty text).
std::vector<std::size_t> graphemeBoundaries(std::string_view s);
// Byte offsets where a line of `s` may break by the Unicode line-breaking
// rules (after spaces, between ideographs, after hyphens, …): each is where
// the next line would begin, and the last is the end of the text. Text
// without a hard break is expected; empty text has none.
std::vector<std::size_t> lineBreakOpportunities(std::string_view s);

// True when `s` is valid UTF-8.
bool isValidUTF8(std::string_view s);
// True when every byte of `s` is below 0x80.
bool isASCII(std::string_view s);

// A new random (version 4) UUID as "8-4-4-4-12" upper-case hexadecimal.
std::string uuidString();

}  // namespace platform::text
