/*
 * Turns the text of a condition, with its arguments, into a tree that can be tested against
 * objects and written out as text again. Predicate::make sends the text through tokenize and then
 * Parser, which builds the nodes from the loosest binding (OR) to the tightest (a single
 * comparison). Errors on the way are thrown as ParseError and end in make, which returns nullopt.
 * The finished nodes are const and held by shared_ptr, so predicates built from other predicates
 * adopt their trees. Evaluation walks the tree with a Subject that says where key paths and SELF
 * are looked up, and describe walks the same tree to write it.
 */
#include "platform/foundation/Predicate.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/Text.h"

namespace platform {

namespace {

// --- Expressions ------------------------------------------------------------

struct Expression {
    enum class Kind { Constant, KeyPath, Self };
    // A default Expression is a constant holding a null Value, which is nil; parseExpression
    // returns it untouched for NIL and NULL.
    Kind kind = Kind::Constant;
    Value constant;       // Constant (a null Value is nil)
    std::string keyPath;  // KeyPath
};

// The operators that compare() carries out. The tokenizer also knows symbols such as "<=", but
// parseComparison refuses them, so an addition here needs a case in compare, in describe and in
// parseComparison.
enum class Operator { Equal, NotEqual, Contains, Matches };
// How a comparison treats its left side: Direct compares it as one value, the others expect a list
// there and compare its elements one by one.
enum class Modifier { Direct, Any, All, None };

// What a predicate is tested against. The two Predicate::evaluate overloads set one pointer and
// leave the other null; both are borrowed for the length of that call.
struct Subject {
    const KeyValueCoding* object = nullptr;
    const Value* self = nullptr;
};

// Looks up one side of a comparison. nullopt means there was nothing to look up, and isNil counts
// it the same as a null Value.
std::optional<Value> evaluateExpression(const Expression& e, const Subject& subject) {
    switch (e.kind) {
        case Expression::Kind::Constant:
            return e.constant;
        case Expression::Kind::Self:
            // An object tested through KeyValueCoding leaves self null, so SELF is nil there; it
            // has a value only when a plain Value is tested.
            if (subject.self) return *subject.self;
            return std::nullopt;
        case Expression::Kind::KeyPath:
            if (subject.object) return subject.object->valueForKeyPath(e.keyPath);
            if (subject.self) return valueForKeyPath(*subject.self, e.keyPath);
            return std::nullopt;
    }
    return std::nullopt;
}

// Both forms of absence are one here, so "name == nil" holds for a lookup that gave nothing as
// well as for one that gave null.
bool isNil(const std::optional<Value>& v) { return !v || v->isNull(); }

// Declared ahead of the overload for optionals, which calls it. Without this line the call below
// would convert its Values back to optionals, pick that overload again and recurse without end.
bool valuesEqual(const Value& a, const Value& b, bool caseInsensitive);

bool valuesEqual(const std::optional<Value>& a, const std::optional<Value>& b, bool caseInsensitive) {
    // nil equals nil and nothing else. Past this line both optionals hold a value, so they can be
    // dereferenced.
    if (isNil(a) || isNil(b)) return isNil(a) && isNil(b);
    return valuesEqual(*a, *b, caseInsensitive);
}

bool valuesEqual(const Value& a, const Value& b, bool caseInsensitive) {
    if (a.isString() && b.isString()) {
        return caseInsensitive ? text::equalsCaseInsensitive(*a.asString(), *b.asString())
                               : text::canonicallyEqual(*a.asString(), *b.asString());
    }
    if (a.isNumber() && b.isNumber()) {
        // Whole numbers are compared as integers because a double cannot tell large ones apart:
        // 9007199254740993 and 9007199254740992 differ here but are the same double. Once one side
        // is real both go through double, so 1 equals 1.0.
        if (!a.isReal() && !b.isReal()) return Value::compareIntegers(a, b) == 0;
        return *a.asDouble() == *b.asDouble();
    }
    if (a.isArray() && b.isArray()) {
        const auto& x = *a.asArray();
        const auto& y = *b.asArray();
        // Order counts: {1, 2} and {2, 1} are not equal. Elements go through this function again,
        // so 1 and 1.0 match inside lists too, and the case option reaches nested text.
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!valuesEqual(x[i], y[i], caseInsensitive)) return false;
        }
        return true;
    }
    if (a.isDictionary() && b.isDictionary()) {
        const auto& x = *a.asDictionary();
        const auto& y = *b.asDictionary();
        if (x.size() != y.size()) return false;
        // Entries are paired by position, which relies on two dictionaries with the same keys
        // being iterated in the same order. The size check above keeps j in range. Keys must match
        // exactly, even when case is ignored for the values.
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first || !valuesEqual(i->second, j->second, caseInsensitive)) return false;
        }
        return true;
    }
    return a == b;
}

// Case-sensitive substring test under canonical equivalence.
bool textContains(const std::string& haystack, const std::string& needle, bool caseInsensitive) {
    if (caseInsensitive) return text::containsCaseInsensitive(haystack, needle);
    // std::string::find would report an empty needle at position 0; here no text contains the
    // empty text.
    if (needle.empty()) return false;
    // Both sides are normalized first, since the search compares bytes: "é" stored as one code
    // point and as "e" with a combining accent would otherwise not find each other.
    return text::nfc(haystack).find(text::nfc(needle)) != std::string::npos;
}

// --- Description helpers ----------------------------------------------------

std::string quoted(const std::string& s) {
    // The escapes written here must be ones tokenize undoes. A single quote needs none, as the
    // text stands in double quotes, and other bytes pass through unchanged.
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// The shortest text that reads back as the same number, whatever the locale.
// A large whole real is written with an exponent, so that it reads back as a
// real and not as an integer out of range.
std::string formatNumber(double d) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    if (ec != std::errc()) return "0";
    std::string text(buffer, end);
    if (text == "-0") return "-0.0";  // "-0" would read back as the integer 0
    // Plain to_chars picks the shorter notation, which for 123456789012345680.0 is the bare
    // digits; it is rewritten as 1.2345678901234568e+17. Smaller whole reals stay bare: 3.0 is
    // written "3" and reads back as the integer 3, which valuesEqual holds equal to 3.0.
    if (std::fabs(d) >= 1e15 && text.find_first_of(".e") == std::string::npos) {
        auto [sciEnd, sciEc] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
        if (sciEc == std::errc()) text.assign(buffer, sciEnd);
    }
    return text;
}

// Words that the format reads as something other than a key path.
bool isKeyword(const std::string& upperWord);

// A key path as the format writes it: a key that is also a keyword gets the
// escape "#" so that it reads back as a key.
std::string describeKeyPath(const std::string& keyPath) {
    // The whole path is compared, not its parts: "size" becomes "#size", while "file.size" stays
    // as it is because the parser does not take it for a keyword either.
    return isKeyword(text::asciiUppercased(keyPath)) ? "#" + keyPath : keyPath;
}

// Writes a constant in the form parseExpression accepts wherever the format has a literal for it.
// Lists recurse, so {1, "a"} comes out as its elements between braces.
std::string describeConstant(const Value& v) {
    if (v.isNull()) return "nil";
    if (auto s = v.asString()) return quoted(*s);
    if (v.isBool()) return *v.asBool() ? "1" : "0";
    if (v.isInteger() || v.isUnsignedInteger()) return v.description();
    if (v.isReal()) return formatNumber(*v.asDouble());
    // The form dateCast reads: a date 1.5 seconds after the reference date is written CAST(1.5,
    // "NSDate").
    if (auto d = v.asDate()) return "CAST(" + formatNumber(d->secondsSinceReferenceDate) + ", \"NSDate\")";
    if (auto a = v.asArray()) {
        std::string out = "{";
        for (std::size_t i = 0; i < a->size(); ++i) {
            if (i) out += ", ";
            out += describeConstant((*a)[i]);
        }
        return out + "}";
    }
    // The format has no literal for the kinds left over, dictionaries among them, so their own
    // description stands in.
    return v.description();
}

std::string describeExpression(const Expression& e) {
    switch (e.kind) {
        case Expression::Kind::Constant: return describeConstant(e.constant);
        case Expression::Kind::KeyPath: return describeKeyPath(e.keyPath);
        case Expression::Kind::Self: return "SELF";
    }
    return {};
}

}  // namespace

// --- Nodes --------------------------------------------------------------------

struct Predicate::Node {
    // One struct serves all kinds of node, and kind decides which of the fields below count; the
    // others keep their defaults.
    enum class Kind { Constant, And, Or, Not, Comparison };
    Kind kind = Kind::Constant;

    bool constant = false;                            // Constant
    // Not has exactly one member, and evaluate and describe take front() without checking. And and
    // Or may have none, when built from an empty list.
    std::vector<std::shared_ptr<const Node>> members;  // And, Or, Not

    Modifier modifier = Modifier::Direct;  // Comparison
    Operator op = Operator::Equal;
    bool caseInsensitive = false;
    Expression left, right;
    // Compiled once by parseComparison with the case option built in. When it is set, compare uses
    // it and does not look at the right-hand value.
    std::optional<RegularExpression> pattern;  // MATCHES with a constant pattern

    bool isCompound() const { return kind == Kind::And || kind == Kind::Or || kind == Kind::Not; }

    // Tests one pair of values. evaluate calls it once for a Direct comparison and once per list
    // element for the others.
    bool compare(const std::optional<Value>& lhs, const std::optional<Value>& rhs) const {
        switch (op) {
            case Operator::Equal: return valuesEqual(lhs, rhs, caseInsensitive);
            // The exact opposite of Equal, nil included: "x != 3" holds when x is nil.
            case Operator::NotEqual: return !valuesEqual(lhs, rhs, caseInsensitive);
            case Operator::Contains: {
                if (isNil(lhs) || isNil(rhs)) return false;
                // Text in text is a substring test; a list on the left is searched for an equal
                // element. Other pairs, such as a text and a number, give false.
                if (lhs->isString() && rhs->isString())
                    return textContains(*lhs->asString(), *rhs->asString(), caseInsensitive);
                if (auto list = lhs->asArray()) {
                    for (const auto& element : *list) {
                        if (valuesEqual(element, *rhs, caseInsensitive)) return true;
                    }
                }
                return false;
            }
            case Operator::Matches: {
                if (isNil(lhs) || !lhs->isString()) return false;
                if (pattern) return pattern->matchesEntirely(*lhs->asString());
                if (isNil(rhs) || !rhs->isString()) return false;
                // Reached when the pattern comes from a key path or SELF and is known only now. It
                // is compiled again at each evaluation, and one that does not compile gives false,
                // since there is no way to report an error here.
                auto re = RegularExpression::make(*rhs->asString(),
                                                  caseInsensitive ? RegularExpression::caseInsensitive : 0u);
                return re && re->matchesEntirely(*lhs->asString());
            }
        }
        return false;
    }

    // Walks the tree and stops at the first member that settles the result, so later members may
    // not be looked at. An And without members is true and an Or without members false.
    bool evaluate(const Subject& subject) const {
        switch (kind) {
            case Kind::Constant: return constant;
            case Kind::And:
                for (const auto& m : members) {
                    if (!m->evaluate(subject)) return false;
                }
                return true;
            case Kind::Or:
                for (const auto& m : members) {
                    if (m->evaluate(subject)) return true;
                }
                return false;
            case Kind::Not: return !members.front()->evaluate(subject);
            case Kind::Comparison: break;
        }
        const auto lhs = evaluateExpression(left, subject);
        const auto rhs = evaluateExpression(right, subject);
        if (modifier == Modifier::Direct) return compare(lhs, rhs);
        // A quantified comparison needs a list on the left. For nil or a value that is not a list
        // the answer is false, even with ALL and NONE.
        const ValueArray* list = isNil(lhs) ? nullptr : lhs->asArray();
        if (!list) return false;
        // With {1, 2} on the left and "== 2", ANY returns true at the 2, ALL returns false at the
        // 1, and NONE returns false at the 2.
        for (const auto& element : *list) {
            const bool holds = compare(element, rhs);
            if (modifier == Modifier::Any && holds) return true;
            if (modifier == Modifier::All && !holds) return false;
            if (modifier == Modifier::None && holds) return false;
        }
        // No element settled it: ANY found none that holds, so false; ALL and NONE met nothing
        // against them, so true. An empty list gives the same answers.
        return modifier != Modifier::Any;
    }

    // Compounds of one member stand for that member.
    const Node& effective() const {
        // Not is never skipped, as it changes the result. The walk also stops at a compound with
        // no members or with several.
        const Node* n = this;
        while ((n->kind == Kind::And || n->kind == Kind::Or) && n->members.size() == 1) n = n->members.front().get();
        return *n;
    }

    // A member of a compound is put in parentheses when it is itself a chain
    // of AND or OR, so that the text reads back with the same grouping.
    std::string describeMember() const {
        // The kind has to be judged on the effective node. NOT around an And whose single member
        // is "a == 1 OR b == 2" would otherwise look like no chain and be written "NOT a == 1 OR b
        // == 2", where NOT covers just the first comparison.
        const Node& n = effective();
        // Compounds without members are written as one word and need no parentheses. Neither does
        // a NOT, which binds tighter than AND and OR.
        const bool chain = (n.kind == Kind::And || n.kind == Kind::Or) && n.members.size() >= 2;
        return chain ? "(" + n.describe() + ")" : n.describe();
    }

    std::string describe() const {
        switch (kind) {
            case Kind::Constant: return constant ? "TRUEPREDICATE" : "FALSEPREDICATE";
            case Kind::And:
            case Kind::Or: {
                // The words match what evaluate gives for an empty compound, so the text keeps the
                // meaning.
                if (members.empty()) return kind == Kind::And ? "TRUEPREDICATE" : "FALSEPREDICATE";
                if (members.size() == 1) return members.front()->describe();
                std::string out;
                for (std::size_t i = 0; i < members.size(); ++i) {
                    if (i) out += kind == Kind::And ? " AND " : " OR ";
                    out += members[i]->describeMember();
                }
                return out;
            }
            case Kind::Not: return "NOT " + members.front()->describeMember();
            case Kind::Comparison: break;
        }
        std::string out;
        // The text is normalized rather than repeated: SOME comes back as ANY, "=" as "==" and
        // "<>" as "!=".
        switch (modifier) {
            case Modifier::Direct: break;
            case Modifier::Any: out += "ANY "; break;
            case Modifier::All: out += "ALL "; break;
            case Modifier::None: out += "NONE "; break;
        }
        out += describeExpression(left);
        switch (op) {
            case Operator::Equal: out += " =="; break;
            case Operator::NotEqual: out += " !="; break;
            case Operator::Contains: out += " CONTAINS"; break;
            case Operator::Matches: out += " MATCHES"; break;
        }
        // Stands right after the operator, where parseComparison looks for it, as in: name
        // CONTAINS[c] "ab".
        if (caseInsensitive) out += "[c]";
        return out + " " + describeExpression(right);
    }
};

namespace {

using NodePtr = std::shared_ptr<const Predicate::Node>;

// --- Tokens -----------------------------------------------------------------

struct Token {
    // Argument is "%@" and KeyArgument is "%K"; both carry no text, their value is fetched when
    // the parser reaches them. End closes each token list.
    enum class Kind { End, Word, Number, String, Argument, KeyArgument, Symbol };
    Kind kind = Kind::End;
    std::string text;   // Word: the word; String: the unescaped text; Symbol: the symbol
    Value number;       // Number
    // Byte position in the format, for error messages; for an escaped word it is that of the "#".
    std::size_t offset = 0;
    bool escaped = false;  // Word written "#word": a key path even when it is a keyword
};

// Nesting of parentheses, NOT and list literals that make() accepts; the
// parser recurses once per level.
constexpr int kMaxNesting = 100;

// Thrown from the tokenizer and the parser and caught in Predicate::make. It does not derive from
// std::exception, and exceptions of other types pass through make.
class ParseError {
public:
    std::string message;
};

// Keywords are ASCII, and read so whatever the locale.
std::string upper(std::string_view s) { return text::asciiUppercased(s); }

// "$" starts a word so that a variable such as "$x" arrives whole and the parser can refuse it by
// name. The cast is needed because the character tests are undefined for negative char values.
bool isWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.';
}

// Splits the format from left to right; each branch leaves i just past its token. For "#size == 3"
// the result is an escaped word "size", the symbol "==", the number 3 and End at offset 10.
std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    auto fail = [&](const std::string& what, std::size_t at) {
        throw ParseError{what + " at offset " + std::to_string(at)};
    };
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token t;
        t.offset = i;
        // "#" counts only right before a word; elsewhere it falls through to the symbols and is
        // refused. i moves past it, so the text holds the bare key.
        if (c == '#' && i + 1 < s.size() && isWordStart(s[i + 1])) {
            t.escaped = true;
            ++i;
        }
        // c is still the "#" of an escaped word, hence the second test.
        if (isWordStart(c) || t.escaped) {
            std::size_t j = i;
            while (j < s.size() && isWordChar(s[j])) ++j;
            t.kind = Token::Kind::Word;
            t.text = std::string(s.substr(i, j - i));
            // A dot cannot begin a word, so a trailing dot and a double dot are the ways left for
            // a path to have an empty part.
            if (t.text.back() == '.' || t.text.find("..") != std::string::npos) fail("malformed key path \"" + t.text + "\"", i);
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   ((c == '-' || c == '+') && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            // The first character, a digit or a sign with a digit behind it, is known to belong to
            // the number. A sign without a digit never gets here and is refused as an unexpected
            // character.
            std::size_t j = i + 1;
            bool real = false;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            if (j + 1 < s.size() && s[j] == '.' && std::isdigit(static_cast<unsigned char>(s[j + 1]))) {
                real = true;
                j += 1;
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            }
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                // k looks ahead and j moves only when the exponent has a digit. In "2e" j stays on
                // the "e", and the check for a word after the number then refuses it.
                std::size_t k = j + 1;
                if (k < s.size() && (s[k] == '-' || s[k] == '+')) ++k;
                if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    real = true;
                    j = k;
                    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
                }
            }
            if (j < s.size() && isWordStart(s[j])) fail("malformed number", i);
            const std::string literal(s.substr(i, j - i));
            t.kind = Token::Kind::Number;
            if (real) {
                double d = 0;
                // std::from_chars takes a leading minus but not a plus, so the plus is stepped
                // over.
                const char* first = literal.c_str() + (literal[0] == '+' ? 1 : 0);
                auto [ptr, ec] = std::from_chars(first, literal.c_str() + literal.size(), d);
                if (ec != std::errc() || ptr != literal.c_str() + literal.size()) fail("number out of range", i);
                t.number = d;
            } else {
                std::int64_t n = 0;
                const char* first = literal.c_str() + (literal[0] == '+' ? 1 : 0);
                const char* last = literal.c_str() + literal.size();
                auto [ptr, ec] = std::from_chars(first, last, n);
                if (ec == std::errc() && ptr == last) {
                    t.number = n;
                } else {
                    // Integers up to 2^64 - 1 are numbers too.
                    unsigned long long u = 0;
                    // Second try for what does not fit a signed 64-bit integer:
                    // 9223372036854775808 is stored as unsigned, while 18446744073709551616 and
                    // -9223372036854775809 are refused.
                    auto [uptr, uec] = std::from_chars(first, last, u);
                    if (literal[0] == '-' || uec != std::errc() || uptr != last) fail("number out of range", i);
                    t.number = u;
                }
            }
            i = j;
        } else if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            std::string value;
            bool closed = false;
            while (j < s.size()) {
                const char d = s[j];
                // The quote that opened the text closes it, so the other kind may stand inside
                // unescaped: 'say "hi"'.
                if (d == c) {
                    closed = true;
                    ++j;
                    break;
                }
                if (d == '\\') {
                    // A lone backslash at the end of the format leaves closed false and is
                    // reported as an unterminated string.
                    if (j + 1 >= s.size()) break;
                    const char e = s[j + 1];
                    switch (e) {
                        case 'n': value += '\n'; break;
                        case 't': value += '\t'; break;
                        case 'r': value += '\r'; break;
                        case '0': value += '\0'; break;
                        // The backslash itself is dropped, so a regular expression has to double
                        // it: "\\d" reaches the pattern as \d, but "\d" as a plain d.
                        default: value += e;  // \" \' \\ and any other character as itself
                    }
                    j += 2;
                    continue;
                }
                value += d;
                ++j;
            }
            if (!closed) fail("unterminated string", i);
            t.kind = Token::Kind::String;
            t.text = std::move(value);
            i = j;
        } else if (c == '%') {
            if (i + 1 < s.size() && s[i + 1] == '@') {
                t.kind = Token::Kind::Argument;
            } else if (i + 1 < s.size() && s[i + 1] == 'K') {
                t.kind = Token::Kind::KeyArgument;
            } else {
                fail("unsupported format specifier \"" + std::string(s.substr(i, 2)) + "\"", i);
            }
            i += 2;
        } else {
            // Longer symbols stand before their own beginnings; with "=" first, "==" would be read
            // as two tokens. Operators that are not supported are listed too, so that the parser
            // can name them in its message.
            static const char* symbols[] = {"==", "!=", "<>", "&&", "||", "<=", ">=", "=<", "=>",
                                            "=",  "!",  "(",  ")",  "[",  "]",  "{",  "}",  ",", "<", ">"};
            bool found = false;
            for (const char* sym : symbols) {
                const std::string_view v(sym);
                // substr stops at the end of the format, so a last "=" is compared as one
                // character and does not read past the text.
                if (s.substr(i, v.size()) == v) {
                    t.kind = Token::Kind::Symbol;
                    t.text = sym;
                    i += v.size();
                    found = true;
                    break;
                }
            }
            if (!found) fail("unexpected character '" + std::string(1, c) + "'", i);
        }
        tokens.push_back(std::move(t));
    }
    // Parser counts on this token: peek and next clamp to the last one, which must exist and be
    // End.
    Token end;
    end.offset = s.size();
    tokens.push_back(end);
    return tokens;
}

// --- Parser -----------------------------------------------------------------

class Parser {
public:
    // The arguments are kept by reference and must outlive the parser.
    Parser(std::vector<Token> tokens, const ValueArray& arguments) : tokens_(std::move(tokens)), arguments_(arguments) {}

    // Reads the whole format. Leftover tokens and unused arguments are errors, so "a == 1 b" fails
    // instead of being cut short.
    NodePtr parse() {
        NodePtr result = parseOr();
        if (peek().kind != Token::Kind::End) fail("unexpected " + describe(peek()));
        if (nextArgument_ != arguments_.size())
            throw ParseError{"too many arguments: the format uses " + std::to_string(nextArgument_) + " of " +
                             std::to_string(arguments_.size())};
        return result;
    }

private:
    const Token& peek(std::size_t ahead = 0) const {
        return tokens_[std::min(position_ + ahead, tokens_.size() - 1)];
    }
    // position_ may run past the list; further calls keep giving End. The token is returned by
    // value, so callers can keep it while they read on.
    Token next() { return tokens_[std::min(position_++, tokens_.size() - 1)]; }

    [[noreturn]] void fail(const std::string& what) const {
        // The offset is that of the next unread token. Code that has already consumed the
        // offending token throws ParseError itself with that token's offset.
        throw ParseError{what + " at offset " + std::to_string(peek().offset)};
    }
    static std::string describe(const Token& t) {
        switch (t.kind) {
            case Token::Kind::End: return "end of format";
            case Token::Kind::Word: return "\"" + t.text + "\"";
            case Token::Kind::Number: return "number " + t.number.description();
            case Token::Kind::String: return "string " + quoted(t.text);
            case Token::Kind::Argument: return "%@";
            case Token::Kind::KeyArgument: return "%K";
            case Token::Kind::Symbol: return "\"" + t.text + "\"";
        }
        return {};
    }

    // The text is uppercased before the comparison, so word must be given in capitals.
    bool isWord(const Token& t, const char* word) const { return t.kind == Token::Kind::Word && upper(t.text) == word; }
    bool isSymbol(const Token& t, const char* sym) const { return t.kind == Token::Kind::Symbol && t.text == sym; }

    static NodePtr compound(Predicate::Node::Kind kind, std::vector<NodePtr> members) {
        auto node = std::make_shared<Predicate::Node>();
        node->kind = kind;
        node->members = std::move(members);
        return node;
    }

    // Loosest level: "a == 1 OR b == 2 AND c == 3" becomes an Or of the first comparison and an
    // And of the other two. Operators in a row make one flat node with many members, and a single
    // member is returned without a node around it.
    NodePtr parseOr() {
        std::vector<NodePtr> members{parseAnd()};
        while (isWord(peek(), "OR") || isSymbol(peek(), "||")) {
            next();
            members.push_back(parseAnd());
        }
        return members.size() == 1 ? members.front() : compound(Predicate::Node::Kind::Or, std::move(members));
    }

    NodePtr parseAnd() {
        std::vector<NodePtr> members{parseNot()};
        while (isWord(peek(), "AND") || isSymbol(peek(), "&&")) {
            next();
            members.push_back(parseNot());
        }
        return members.size() == 1 ? members.front() : compound(Predicate::Node::Kind::And, std::move(members));
    }

    // Counts one level of nesting while it lives.
    class Level {
    public:
        explicit Level(Parser& parser) : parser_(parser) {
            // Counted before the test, so level 100 passes and 101 fails. When this throws, the
            // destructor does not run and depth_ stays raised, but the exception ends the parse.
            if (++parser_.depth_ > kMaxNesting)
                parser_.fail("nested more than " + std::to_string(kMaxNesting) + " levels deep");
        }
        ~Level() { --parser_.depth_; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        Parser& parser_;
    };

    NodePtr parseNot() {
        if (isWord(peek(), "NOT") || isSymbol(peek(), "!")) {
            // Must live until the inner parseNot returns, so that a run of NOTs counts as that
            // many levels.
            Level level(*this);
            next();
            return compound(Predicate::Node::Kind::Not, {parseNot()});
        }
        return parsePrimary();
    }

    NodePtr parsePrimary() {
        // Parentheses leave no node, just the shape of the tree. They group conditions, not
        // operands: "(a) == 1" fails at the ")" where an operator is expected.
        if (isSymbol(peek(), "(")) {
            Level level(*this);
            next();
            NodePtr inner = parseOr();
            if (!isSymbol(peek(), ")")) fail("expected \")\" but found " + describe(peek()));
            next();
            return inner;
        }
        if (isWord(peek(), "TRUEPREDICATE") || isWord(peek(), "FALSEPREDICATE")) {
            auto node = std::make_shared<Predicate::Node>();
            node->kind = Predicate::Node::Kind::Constant;
            node->constant = isWord(next(), "TRUEPREDICATE");
            return node;
        }
        return parseComparison();
    }

    // Reads an optional quantifier, the left side, the operator with its optional "[c]", and the
    // right side, in this order.
    NodePtr parseComparison() {
        auto node = std::make_shared<Predicate::Node>();
        node->kind = Predicate::Node::Kind::Comparison;
        if (isWord(peek(), "ANY") || isWord(peek(), "SOME")) {
            next();
            node->modifier = Modifier::Any;
        } else if (isWord(peek(), "ALL")) {
            next();
            node->modifier = Modifier::All;
        } else if (isWord(peek(), "NONE")) {
            next();
            node->modifier = Modifier::None;
        }
        node->left = parseExpression();

        // Looked at but not consumed, so that the errors below point at the operator; next() after
        // the chain takes it.
        const Token op = peek();
        if (isSymbol(op, "=") || isSymbol(op, "==")) {
            node->op = Operator::Equal;
        } else if (isSymbol(op, "!=") || isSymbol(op, "<>")) {
            node->op = Operator::NotEqual;
        } else if (isWord(op, "CONTAINS")) {
            node->op = Operator::Contains;
        } else if (isWord(op, "MATCHES")) {
            node->op = Operator::Matches;
        } else if (op.kind == Token::Kind::End) {
            fail("expected an operator but the format ended");
        } else {
            fail("unsupported operator " + describe(op));
        }
        next();
        if (isSymbol(peek(), "[")) {
            next();
            const Token flags = next();
            // Exactly a lowercase "c" is accepted, after whichever operator came before; "[cd]" is
            // refused.
            if (flags.kind != Token::Kind::Word || flags.text != "c")
                throw ParseError{"unsupported comparison option " + describe(flags) + " at offset " +
                                 std::to_string(flags.offset)};
            node->caseInsensitive = true;
            if (!isSymbol(peek(), "]")) fail("expected \"]\" but found " + describe(peek()));
            next();
        }
        node->right = parseExpression();

        // A constant pattern, a %@ argument included, is compiled now: a bad one makes
        // Predicate::make fail, and evaluations reuse the result. The case option has to be read
        // by this point.
        if (node->op == Operator::Matches && node->right.kind == Expression::Kind::Constant) {
            const auto* pattern = node->right.constant.asString();
            if (!pattern) fail("MATCHES needs a text pattern, not " + describeConstant(node->right.constant));
            std::string error;
            node->pattern = RegularExpression::make(
                *pattern, node->caseInsensitive ? RegularExpression::caseInsensitive : 0u, &error);
            if (!node->pattern) throw ParseError{error};
        }
        return node;
    }

    // Reads one operand, consuming its first token at once. That is why most errors here are
    // thrown with t's own offset and not through fail.
    Expression parseExpression() {
        const Token t = next();
        Expression e;
        switch (t.kind) {
            case Token::Kind::String:
                e.constant = t.text;
                return e;
            case Token::Kind::Number:
                e.constant = t.number;
                return e;
            case Token::Kind::Argument:
                // The argument goes in as a value and its text is never parsed, so quotes or
                // keywords inside it have no effect on the condition.
                e.constant = argument(t);
                return e;
            case Token::Kind::KeyArgument: {
                const Value key = argument(t);
                if (!key.isString() || key.asString()->empty())
                    throw ParseError{"%K needs a key-path text argument at offset " + std::to_string(t.offset)};
                // Only what the format can write back: names of letters,
                // digits and "_" that do not begin with a digit, joined by dots.
                if (!isWritableKeyPath(*key.asString()))
                    throw ParseError{"%K key path \"" + *key.asString() + "\" is not made of plain names at offset " +
                                     std::to_string(t.offset)};
                // The key is taken as a path without a look at the keywords, so the argument
                // "size" works here although the bare word is refused.
                e.kind = Expression::Kind::KeyPath;
                e.keyPath = *key.asString();
                return e;
            }
            case Token::Kind::Symbol:
                if (t.text == "{") {
                    // Lists may hold lists, and each recursion counts toward kMaxNesting.
                    Level level(*this);
                    return arrayLiteral();
                }
                break;
            case Token::Kind::Word: {
                const std::string word = upper(t.text);
                // Decided before the keyword tests below, so that "#size" gives the key "size".
                if (t.escaped) {
                    if (t.text.find('$') != std::string::npos)
                        throw ParseError{"unsupported variable \"" + t.text + "\" at offset " + std::to_string(t.offset)};
                    e.kind = Expression::Kind::KeyPath;
                    e.keyPath = t.text;
                    return e;
                }
                // CAST is also on the reserved list, so it has to be handled before isReserved
                // refuses it.
                if (word == "CAST") return dateCast(t);
                if (word == "SELF") {
                    e.kind = Expression::Kind::Self;
                    return e;
                }
                if (word == "TRUE" || word == "YES") {
                    e.constant = true;
                    return e;
                }
                if (word == "FALSE" || word == "NO") {
                    e.constant = false;
                    return e;
                }
                if (word == "NIL" || word == "NULL") return e;
                if (isReserved(word))
                    throw ParseError{"unsupported keyword \"" + t.text + "\" at offset " + std::to_string(t.offset)};
                if (t.text.find('$') != std::string::npos)
                    throw ParseError{"unsupported variable \"" + t.text + "\" at offset " + std::to_string(t.offset)};
                e.kind = Expression::Kind::KeyPath;
                e.keyPath = t.text;
                return e;
            }
            case Token::Kind::End:
                throw ParseError{"expected an expression but the format ended"};
        }
        throw ParseError{"expected an expression but found " + describe(t) + " at offset " + std::to_string(t.offset)};
    }

    // Called with the "{" already consumed. "{}" is an empty list; after a comma another element
    // must follow, so "{1,}" is an error.
    Expression arrayLiteral() {
        ValueArray elements;
        if (!isSymbol(peek(), "}")) {
            while (true) {
                Expression element = parseExpression();
                // Values that are known while parsing may be elements: literals, dates, %@
                // arguments and nested lists. Key paths and SELF are refused.
                if (element.kind != Expression::Kind::Constant) fail("a list literal holds constants only");
                elements.push_back(std::move(element.constant));
                if (isSymbol(peek(), ",")) {
                    next();
                    continue;
                }
                break;
            }
        }
        if (!isSymbol(peek(), "}")) fail("expected \"}\" but found " + describe(peek()));
        next();
        Expression e;
        e.constant = std::move(elements);
        return e;
    }

    // CAST(<seconds since 2001>, "NSDate"), the form dates are written in.
    Expression dateCast(const Token& cast) {
        // The word CAST is consumed already. The seconds must be a number written in the format; a
        // %@ is not accepted there.
        if (!isSymbol(next(), "(")) fail("expected \"(\" after CAST");
        const Token seconds = next();
        if (seconds.kind != Token::Kind::Number) fail("CAST needs a number of seconds");
        if (!isSymbol(next(), ",")) fail("expected \",\" in CAST");
        const Token type = next();
        if (type.kind != Token::Kind::String || type.text != "NSDate")
            throw ParseError{"CAST supports only \"NSDate\" at offset " + std::to_string(cast.offset)};
        if (!isSymbol(next(), ")")) fail("expected \")\" after CAST");
        Expression e;
        e.constant = Date{*seconds.number.asDouble()};
        return e;
    }

    // atStart is true where a name must begin, so a dot or a digit there fails. "a.b1" passes;
    // ".a", "a..b", "1a" and "a.1" fail in the loop, and "a." and the empty path at the last line.
    static bool isWritableKeyPath(const std::string& path) {
        bool atStart = true;
        for (char c : path) {
            if (c == '.') {
                if (atStart) return false;
                atStart = true;
                continue;
            }
            const bool letter = std::isalpha(static_cast<unsigned char>(c)) || c == '_';
            if (!letter && !(std::isdigit(static_cast<unsigned char>(c)) && !atStart)) return false;
            atStart = false;
        }
        return !atStart;
    }

    // %@ and %K draw on the same list in the order they stand in the text: "%K == %@" takes the
    // key first, then the value.
    Value argument(const Token& t) {
        if (nextArgument_ >= arguments_.size())
            throw ParseError{"missing argument for " + describe(t) + " at offset " + std::to_string(t.offset)};
        return arguments_[nextArgument_++];
    }

  public:
    static bool isReservedWord(const std::string& word) { return isReserved(word); }

  private:
    // Expects capitals. Words of operators that are not supported, such as BEGINSWITH, are listed
    // so that they give an error instead of passing silently as key paths.
    static bool isReserved(const std::string& word) {
        static const char* reserved[] = {"AND",     "OR",       "NOT",     "ANY",        "SOME",    "ALL",
                                         "NONE",    "CONTAINS", "MATCHES", "LIKE",       "IN",      "BEGINSWITH",
                                         "ENDSWITH", "BETWEEN", "SUBQUERY", "FUNCTION", "CAST",    "TRUEPREDICATE",
                                         "FALSEPREDICATE", "FIRST", "LAST", "SIZE", "UTI-CONFORMS-TO", "UTI-EQUALS"};
        for (const char* r : reserved) {
            if (word == r) return true;
        }
        return false;
    }

    std::vector<Token> tokens_;
    const ValueArray& arguments_;
    std::size_t position_ = 0;
    // Arguments handed out so far; parse() compares it with the size of the list at the end.
    std::size_t nextArgument_ = 0;
    int depth_ = 0;
};

// The literal words are kept apart from the reserved ones because parseExpression accepts them as
// operands. A literal word added there has to be added here too, or describeKeyPath writes a key
// of that name unescaped.
bool isKeyword(const std::string& upperWord) {
    static const char* const values[] = {"SELF", "TRUE", "YES", "FALSE", "NO", "NIL", "NULL"};
    for (const char* v : values)
        if (upperWord == v) return true;
    return Parser::isReservedWord(upperWord);
}

}  // namespace

// error may be null and is written only on failure, so on success it keeps what it held.
std::optional<Predicate> Predicate::make(std::string_view format, const ValueArray& arguments, std::string* error) {
    try {
        Parser parser(tokenize(format), arguments);
        return Predicate(parser.parse());
    } catch (const ParseError& e) {
        if (error) *error = "cannot parse predicate \"" + std::string(format) + "\": " + e.message;
        return std::nullopt;
    }
}

Predicate Predicate::value(bool result) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Constant;
    node->constant = result;
    return Predicate(node);
}

// Takes over the trees of its parts without copying nodes. The node is made even for one part or
// none, unlike in the parser: an empty list gives a predicate that is always true.
Predicate Predicate::andPredicate(std::vector<Predicate> subpredicates) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::And;
    for (auto& p : subpredicates) node->members.push_back(std::move(p.root_));
    return Predicate(node);
}

// Built like andPredicate, but an empty list gives a predicate that is always false.
Predicate Predicate::orPredicate(std::vector<Predicate> subpredicates) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Or;
    for (auto& p : subpredicates) node->members.push_back(std::move(p.root_));
    return Predicate(node);
}

Predicate Predicate::notPredicate(Predicate subpredicate) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Not;
    node->members.push_back(std::move(subpredicate.root_));
    return Predicate(node);
}

// Key paths are looked up on the object, and SELF is nil in this form.
bool Predicate::evaluate(const KeyValueCoding& object) const { return root_->evaluate(Subject{&object, nullptr}); }

// SELF is the value itself, and key paths are looked up inside it.
bool Predicate::evaluate(const Value& self) const { return root_->evaluate(Subject{nullptr, &self}); }

std::string Predicate::predicateFormat() const { return root_->describe(); }

}  // namespace platform
