/*
 * Converts property lists between bytes and a tree of Value objects, in a binary format and in
 * XML. For reading, the first bytes pick the format: binary input is validated by Checker inside
 * open() before value() builds the tree by following object references, while XMLReader parses and
 * builds in one recursive descent. For writing, BinaryWriter walks a tree and feeds
 * BinaryPropertyListWriter, which numbers objects as they are added and lays them out in finish();
 * XMLWriter appends indented text to one string. The accessors of BinaryPropertyList do no
 * validation of their own, so they depend on that earlier pass. Failures travel back as an empty
 * optional with a message beside it.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/ReadFile.h"
#include "platform/foundation/Text.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>

// Both formats are read and written by our own code. A binary reader that
// follows shared references without limit lets a few hundred bytes whose
// arrays point at each other expand into billions of nodes: reading here
// checks every offset and reference, refuses cycles and deep nesting, and
// measures what a file expands to before building it. The XML side keeps the
// full range of dates and integers and every character a reader can take
// back, and refuses what XML cannot carry.

namespace platform {

namespace {

// The root counts as depth 0, so a value at depth 512 is accepted and one at 513 refused. The
// binary check, the XML reader and both writers share this limit, which bounds their recursion and
// keeps what one side accepts within reach of the other.
constexpr int kMaxDepth = 512;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

// --- UTF-8 / UTF-16 -------------------------------------------------------

void appendUTF8(std::string& out, char32_t c) {
    // The caller must pass a valid scalar value, since nothing is checked here. The ranges give
    // one to four bytes; U+20AC, for instance, takes the three-byte branch: 0x20AC >> 12 is 2,
    // giving E2, and the next two groups of six bits give 82 and AC.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes UTF-8 leniently: a malformed sequence becomes U+FFFD.
std::u16string utf16FromUTF8(std::string_view s) {
    std::u16string out;
    // One unit per input byte is enough: a four-byte sequence yields two units, and shorter ones
    // yield one.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        // Replacement character and length 1 are the defaults, overwritten only once a whole
        // sequence has proved good. After a failure the scan therefore moves on by a single byte
        // and looks at the next one afresh: E2 82 41 becomes U+FFFD, U+FFFD, "A".
        char32_t c = 0xFFFD;
        std::size_t len = 1;
        if (b0 < 0x80) {
            c = b0;
        } else {
            std::size_t need = b0 >= 0xF0 && b0 < 0xF5 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
            if (need && i + need <= s.size()) {
                // The shift leaves the payload bits of the lead byte: for a need of 2, 3 or 4 the
                // mask is 0x1F, 0x0F or 0x07.
                char32_t v = b0 & (0xFF >> (need + 1));
                bool ok = true;
                for (std::size_t k = 1; k < need; ++k) {
                    const auto b = static_cast<unsigned char>(s[i + k]);
                    if ((b & 0xC0) != 0x80) {
                        ok = false;
                        break;
                    }
                    v = (v << 6) | (b & 0x3F);
                }
                // Two-byte overlong forms need no test here, because lead bytes C0 and C1 already
                // gave a need of 0. E0 80 80 is caught by this line: it decodes to 0, which is
                // below 0x800.
                const bool overlong = (need == 3 && v < 0x800) || (need == 4 && v < 0x10000);
                // Encoded surrogates are refused as well, so a surrogate in the output is always
                // half of a pair made below. repairedUTF8() counts on that.
                if (ok && !overlong && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                    c = v;
                    len = need;
                }
            }
        }
        i += len;
        if (c >= 0x10000) {
            // Splits the scalar into a surrogate pair. U+1F600 leaves 0xF600, whose upper bits are
            // 0x3D and lower ten bits 0x200, giving D83D DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// Text from XML is not checked by libplist; malformed UTF-8 becomes U+FFFD so
// that every string the program holds is valid.
std::string repairedUTF8(std::string_view s) {
    // ASCII is by definition well formed, so the detour through UTF-16 is spared for it.
    if (text::isASCII(s)) return std::string(s);
    const std::u16string u = utf16FromUTF8(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < u.size(); ++i) {
        char32_t c = u[i];
        // The unit after a high surrogate is taken as its partner without a test, which holds
        // because utf16FromUTF8() emits surrogates in pairs only.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        }
        appendUTF8(out, c);
    }
    return out;
}

// --- binary reader -------------------------------------------------------

}  // namespace

// An object's decoded marker. `at` has moved past the marker and past a separate length if there
// is one, so it points at characters, bytes or references. `count` is in the object's own unit:
// UTF-16 units for a 0x6 string, key and value pairs for a dictionary, and 0 for scalars.
struct BinaryPropertyList::Header {
    std::uint64_t at = 0;  // where the payload starts
    std::uint8_t marker = 0;
    std::uint64_t count = 0;  // strings, data, arrays and dictionaries
};

// The one pass over a file before anything is read from it: every object
// reached from the top is looked at once however often it is shared, so a
// file whose few objects stand for billions of values is refused before
// anything is built, and every later read finds what it expects.
class BinaryPropertyList::Checker {
public:
    explicit Checker(const BinaryPropertyList& p)
        : p_(p),
          // What the decoded value may cost, in about bytes of memory. A file
          // that shares nothing stays far below this; sharing may expand a
          // file, but not without end. Capped where no file held in memory
          // reaches, so that a cost always fits in a mark.
          budget_(std::min(kNodeCost * static_cast<std::uint64_t>(p.bytes_.size()) + (std::uint64_t{16} << 20),
                           std::uint64_t{1} << 50)),
          marks_(p.count_, kUnchecked) {}

    // Walks the graph from the top object and then compares the total with the budget. Costs are
    // clamped to one above the budget during the walk, so a clamped total still fails the
    // comparison.
    bool run(std::string& error) {
        auto total = check(p_.top_, 0);
        if (!total) {
            error = error_.empty() ? "binary property list is malformed" : error_;
            return false;
        }
        if (*total > budget_) {
            error = "binary property list expands beyond the allowed size";
            return false;
        }
        return true;
    }

private:
    // Charged once per value in the expanded tree, and also the factor in the budget. A file of
    // 1000 bytes may thus expand to 64,000 plus 16,777,216, that is 16,841,216. Eighteen nested
    // arrays that each name the next one twice, around one boolean, already cost 64 * (2^19 - 1),
    // about 33.5 million, and are refused.
    static constexpr std::uint64_t kNodeCost = 64;
    // What is known of each object, in one word: a whole file's worth of
    // these is fresh memory the start waits for, so it is kept small.
    // Unchecked, being checked (its children are), or checked: then the
    // cost of its value and how deeply the objects below it nest.
    static constexpr std::uint64_t kUnchecked = 0;
    // All bits set. A budget of at most 2^50 shifted by ten bits stays near 2^60, so a finished
    // mark cannot be mistaken for this value.
    static constexpr std::uint64_t kChecking = ~std::uint64_t{0};
    // The low ten bits hold a height up to 1023 and the rest holds the cost. Raising kMaxDepth to
    // 1024 or more would let heights spill into the cost, which the assertion below stops at
    // compile time.
    static constexpr int kHeightBits = 10;  // kMaxDepth fits
    static_assert(kMaxDepth < (1 << kHeightBits));
    static std::uint64_t checked(std::uint64_t cost, int height) {
        // A cost is at least kNodeCost, so a checked mark is never
        // kUnchecked; costs saturate far below where it could be kChecking.
        return cost << kHeightBits | static_cast<std::uint64_t>(height);
    }
    static std::uint64_t costOf(std::uint64_t mark) { return mark >> kHeightBits; }
    static int heightOf(std::uint64_t mark) { return static_cast<int>(mark & ((1u << kHeightBits) - 1)); }

    // Keeps the first message, which comes from the deepest and most specific place; callers
    // further up just pass the empty result on. Returning nullopt_t lets one helper serve
    // functions with different optional types.
    std::nullopt_t bad(const char* message) {
        if (error_.empty()) error_ = message;
        return std::nullopt;
    }

    // Reads the length that follows a marker whose low nibble is 0xF.
    bool length(std::uint64_t& at, std::uint8_t nibble, std::uint64_t& out) const {
        if (nibble != 0xF) {
            out = nibble;
            return true;
        }
        if (!p_.has(at, 1)) return false;
        const std::uint8_t m = p_.byte(at);
        // The length is itself stored as an integer object of 1, 2, 4 or 8 bytes, with the low
        // nibble as the exponent. After a marker of 5F, the bytes 11 01 00 mean two length bytes
        // and a count of 256.
        if ((m & 0xF0) != 0x10 || (m & 0x0F) > 3) return false;
        const std::uint64_t n = std::uint64_t{1} << (m & 0x0F);
        if (!p_.has(at + 1, n)) return false;
        out = p_.be(at + 1, n);
        // Leaves `at` on the first payload byte. The caller passes the header's own position, so
        // the following room check starts at the right place.
        at += 1 + n;
        return true;
    }

    // Bounds-checks what BinaryPropertyList::header() later reads without a test. The offset must
    // lie between the file header and the offset table, and the payload that the count promises
    // must be there. Scalars pass through with a count of 0 and are examined by scalarProblem().
    std::optional<Header> header(std::uint64_t index) {
        const std::uint64_t off = p_.be(p_.tableOffset_ + index * p_.offsetSize_, p_.offsetSize_);
        if (off < kHeaderSize || off >= p_.tableOffset_) return bad("binary property list has an object offset out of range");
        Header h;
        h.at = off;
        h.marker = p_.byte(h.at++);
        const std::uint8_t hi = h.marker >> 4, lo = h.marker & 0x0F;
        switch (hi) {
        case 0x4:
        case 0x5:
        case 0x6: {
            // The comparison with tableOffset_ comes before the doubling and the room check, so an
            // absurd count is turned away before arithmetic on it could wrap around.
            if (!length(h.at, lo, h.count) || h.count > p_.tableOffset_ || !p_.has(h.at, hi == 0x6 ? 2 * h.count : h.count))
                return bad("binary property list is truncated");
            break;
        }
        case 0xA:
        case 0xC:
        case 0xD: {
            if (!length(h.at, lo, h.count)) return bad("binary property list is truncated");
            // A dictionary stores two references per entry, all keys first and then all values, so
            // 3 pairs with 2-byte references need 12 bytes.
            const std::uint64_t refs = hi == 0xD ? 2 : 1;
            if (h.count > p_.tableOffset_ || !p_.has(h.at, h.count * refs * p_.refSize_))
                return bad("binary property list is truncated");
            break;
        }
        default:
            break;
        }
        return h;
    }

    // Checks an object and what it holds; the cost of the value it stands
    // for, its shared parts counted as often as they appear, saturating just
    // above the budget.
    std::optional<std::uint64_t> check(std::uint64_t index, int depth) {
        // References come straight from the file, so the index is tested before marks_ or the
        // offset table is touched.
        if (index >= p_.count_) return bad("binary property list references a missing object");
        if (depth > kMaxDepth) return bad("binary property list is nested too deeply");
        // Looking at the mark first is what makes the pass linear: an object with a finished mark
        // answers from it, and its children are not walked again.
        const std::uint64_t mark = marks_[index];
        if (mark == kChecking) return bad("binary property list contains a cycle");
        if (mark != kUnchecked) {
            // Checked before, perhaps nearer the top: what lies below it must
            // still fit here.
            if (depth + heightOf(mark) > kMaxDepth) return bad("binary property list is nested too deeply");
            return costOf(mark);
        }
        auto h = header(index);
        if (!h) return std::nullopt;
        const std::uint8_t hi = h->marker >> 4;
        // Every object costs kNodeCost even when it holds nothing, which makes a finished mark
        // differ from kUnchecked and gives empty containers a price when they are shared many
        // times.
        std::uint64_t cost = kNodeCost;
        int height = 0;
        // Adds one referenced object to the running cost and height. Clamping after each addition
        // keeps the sum from wrapping however often a large shared part is repeated. The child's
        // mark is finished by the time its height is read; an array around an array around an
        // integer gets heights 2, 1 and 0.
        auto child = [&](std::uint64_t ref) {
            auto c = check(ref, depth + 1);
            if (!c) return false;
            cost = std::min(cost + *c, budget_ + 1);
            height = std::max(height, 1 + heightOf(marks_[ref]));
            return true;
        };
        switch (hi) {
        case 0x4:
        case 0x5:
        case 0x6:
            // Counts UTF-16 units as two bytes, so a 0x6 string of 10 units costs 64 + 20 = 84.
            // The header check has already bounded the count by the file's own size.
            cost += h->count * (hi == 0x6 ? 2 : 1);
            break;
        case 0xA:
        case 0xC:
            // Has to be set before the children are visited. If one of them leads back here, it
            // finds kChecking and reports a cycle; without the mark the recursion would only stop
            // at the depth limit.
            marks_[index] = kChecking;
            for (std::uint64_t i = 0; i < h->count; ++i)
                if (!child(p_.reference(h->at, i))) return std::nullopt;
            break;
        case 0xD:
            marks_[index] = kChecking;
            for (std::uint64_t i = 0; i < h->count; ++i) {
                // The key is checked as an object first and its kind read afterwards, since kind()
                // follows the offset table without testing anything. Values sit h->count
                // references further on.
                const std::uint64_t key = p_.reference(h->at, i);
                if (!child(key)) return std::nullopt;
                if (p_.kind(key) != Kind::String)
                    return bad("binary property list has a dictionary key that is not a string");
                if (!child(p_.reference(h->at, h->count + i))) return std::nullopt;
            }
            break;
        default:
            if (const char* problem = p_.scalarProblem(*h)) return bad(problem);
            break;
        }
        // Replaces kChecking, so that a later reference to the same object counts as sharing and
        // not as a cycle.
        marks_[index] = checked(cost, height);
        return cost;
    }

    const BinaryPropertyList& p_;
    const std::uint64_t budget_;
    // One for every object of the file: see ScratchAllocator.
    std::vector<std::uint64_t, ScratchAllocator<std::uint64_t>> marks_;
    std::string error_;
};

// Validates the trailer, then the object graph, and hands out a list only if both hold. The result
// refers to the given bytes and does not copy them, so they must outlive it and the views taken
// from it.
std::optional<BinaryPropertyList> BinaryPropertyList::open(std::string_view b, std::string& error) {
    if (b.size() < kHeaderSize + kTrailerSize) {
        error = "binary property list is truncated";
        return std::nullopt;
    }
    if (b.substr(0, 8) != "bplist00") {
        error = "not a binary property list (bad header)";
        return std::nullopt;
    }
    BinaryPropertyList p(b);
    // The trailer is the last 32 bytes: widths of offsets and references at 6 and 7, then three
    // 8-byte numbers for the object count, the top object and the start of the offset table. The
    // length test above guarantees that this subtraction cannot go below zero.
    const std::size_t t = b.size() - kTrailerSize;
    p.offsetSize_ = p.byte(t + 6);
    p.refSize_ = p.byte(t + 7);
    const std::uint64_t count = p.be(t + 8, 8);
    const std::uint64_t top = p.be(t + 16, 8);
    const std::uint64_t tableOffset = p.be(t + 24, 8);
    // Comes before the table test, which divides by offsetSize_ and would otherwise divide by zero
    // on a zero width.
    if (p.offsetSize_ < 1 || p.offsetSize_ > 8 || p.refSize_ < 1 || p.refSize_ > 8) {
        error = "binary property list has an invalid trailer";
        return std::nullopt;
    }
    if (count == 0 || top >= count) {
        error = "binary property list has no valid top object";
        return std::nullopt;
    }
    // Dividing the space between table and trailer avoids multiplying an untested count by the
    // width, which could wrap. With 10 bytes of room and 2-byte offsets, at most 5 objects pass.
    if (tableOffset < kHeaderSize || tableOffset > t || count > (t - tableOffset) / p.offsetSize_) {
        error = "binary property list has an invalid offset table";
        return std::nullopt;
    }
    // A 1-byte reference can name 256 objects. The width of 8 is left out because shifting a
    // 64-bit one by 64 places is undefined.
    if (p.refSize_ < 8 && count > (std::uint64_t{1} << (8 * p.refSize_))) {
        error = "binary property list has more objects than its references can reach";
        return std::nullopt;
    }
    // These fields must be set before the Checker is constructed: its constructor sizes the marks
    // from count_, and its walk starts at top_.
    p.count_ = count;
    p.top_ = top;
    p.tableOffset_ = tableOffset;
    if (!Checker(p).run(error)) return std::nullopt;
    return p;
}

// The unchecked twin of Checker::header(). The object must have been reached from the top of a
// list that open() returned; an object the walk did not reach was not examined, and its offset or
// length may point anywhere.
BinaryPropertyList::Header BinaryPropertyList::header(Object o) const {
    Header h;
    h.at = be(tableOffset_ + o * offsetSize_, offsetSize_);
    h.marker = byte(h.at++);
    const std::uint8_t hi = h.marker >> 4, lo = h.marker & 0x0F;
    if (hi == 0x4 || hi == 0x5 || hi == 0x6 || hi == 0xA || hi == 0xC || hi == 0xD) {
        if (lo != 0xF) {
            h.count = lo;
        } else {
            // The checker admitted length integers of 1, 2, 4 or 8 bytes only, so the nibble is
            // used as an exponent directly.
            const std::uint64_t n = std::uint64_t{1} << (byte(h.at) & 0x0F);
            h.count = be(h.at + 1, n);
            h.at += 1 + n;
        }
    }
    return h;
}

// Returns a message, or null when value() can decode the scalar. Used by the checker for markers
// that are neither strings, data nor containers; a marker unknown to value() ends in the last case
// and is refused.
const char* BinaryPropertyList::scalarProblem(const Header& h) const {
    const std::uint8_t hi = h.marker >> 4, lo = h.marker & 0x0F;
    switch (hi) {
    case 0x0:
        return h.marker == 0x08 || h.marker == 0x09 ? nullptr : "binary property list holds an unsupported object";
    case 0x1: {
        if (lo > 4) return "binary property list holds an invalid integer";
        // The nibble is an exponent: 0 to 4 stand for 1, 2, 4, 8 and 16 bytes.
        const std::uint64_t n = std::uint64_t{1} << lo;
        if (!has(h.at, n)) return "binary property list is truncated";
        if (n == 16) {
            // A signed 128-bit integer: the values that fit 64 bits are kept,
            // those from 2^63 to 2^64 - 1 as unsigned values.
            const std::uint64_t high = be(h.at, 8), low = be(h.at + 8, 8);
            // The upper half must be plain sign extension. All zeros allows 0 to 2^64 - 1; all
            // ones is accepted only if the lower half has its top bit set, so that the lower half
            // read as signed gives the same number. All ones in both halves is -1.
            if (high != 0 && !(high == ~std::uint64_t{0} && (low >> 63)))
                return "binary property list holds an integer beyond 64 bits";
        }
        return nullptr;
    }
    case 0x2:
        if (lo != 2 && lo != 3) return "binary property list holds an invalid real";
        return has(h.at, lo == 2 ? 4 : 8) ? nullptr : "binary property list is truncated";
    case 0x3:
        return h.marker == 0x33 && has(h.at, 8) ? nullptr : "binary property list holds an invalid date";
    case 0x8:
        // A UID stores its width minus one in the nibble, so widths run from 1 to 8 bytes.
        return lo <= 7 && has(h.at, lo + 1u) ? nullptr : "binary property list holds an invalid UID";
    default:
        return "binary property list holds an unsupported object";
    }
}

// Looks at the high nibble of the marker alone and skips the length, which makes it cheaper than
// header(). It has the same precondition: the object must have passed the check.
BinaryPropertyList::Kind BinaryPropertyList::kind(Object o) const {
    switch (byte(be(tableOffset_ + o * offsetSize_, offsetSize_)) >> 4) {
    case 0x0: return Kind::Bool;
    case 0x1: return Kind::Integer;
    case 0x2: return Kind::Real;
    case 0x3: return Kind::Date;
    case 0x4: return Kind::Data;
    case 0x8: return Kind::UID;
    case 0xA:
    case 0xC: return Kind::Array;
    case 0xD: return Kind::Dictionary;
    default: return Kind::String;  // 0x5 and 0x6: nothing else passes the check
    }
}

// Entries for an array, pairs for a dictionary, bytes for data and 0x5 strings, UTF-16 units for
// 0x6 strings, and 0 for scalars.
std::uint64_t BinaryPropertyList::size(Object o) const { return header(o).count; }

// For a dictionary the count is the number of pairs, while twice as many references follow the
// position. An object that is not a container gives an empty result, the same as a container
// without entries would to a loop over it.
BinaryPropertyList::Contents BinaryPropertyList::contents(Object o) const {
    const Header h = header(o);
    const std::uint8_t hi = h.marker >> 4;
    if (hi != 0xA && hi != 0xC && hi != 0xD) return {};
    return {h.at, h.count};
}

// The index must be below size(); a larger one would read whatever bytes follow the references.
BinaryPropertyList::Object BinaryPropertyList::element(Object array, std::uint64_t i) const {
    return reference(header(array).at, i);
}

BinaryPropertyList::Object BinaryPropertyList::keyAt(Object dictionary, std::uint64_t i) const {
    return reference(header(dictionary).at, i);
}

// Skips the keys, which come first as a block: in a dictionary of 3 pairs, value 1 is reference 4.
BinaryPropertyList::Object BinaryPropertyList::valueAt(Object dictionary, std::uint64_t i) const {
    const Header h = header(dictionary);
    return reference(h.at, h.count + i);
}

// Searches backwards so that the last of several equal keys wins, just as insert_or_assign() in
// value() lets the later entry replace the earlier one. The cost is linear in the number of pairs,
// and the key is compared in place where possible.
std::optional<BinaryPropertyList::Object> BinaryPropertyList::find(Object dictionary, std::string_view key) const {
    const Header h = header(dictionary);
    if (h.marker >> 4 != 0xD) return std::nullopt;
    for (std::uint64_t i = h.count; i-- > 0;)
        if (stringEquals(reference(h.at, i), key)) return reference(h.at, h.count + i);
    return std::nullopt;
}

std::string BinaryPropertyList::decodedString(const Header& h) const {
    if (h.marker >> 4 == 0x5) {
        // Marked ASCII, yet real writers put UTF-8 here; bytes that are not
        // valid UTF-8 are taken as Latin-1.
        const std::string_view raw = bytes_.substr(h.at, h.count);
        if (text::isValidUTF8(raw)) return std::string(raw);
        std::string s;
        s.reserve(h.count);
        // Each byte becomes the code point of the same number, so a lone E9 turns into C3 A9. The
        // result may be up to twice as long as the reserved size.
        for (unsigned char c : raw) appendUTF8(s, c);
        return s;
    }
    const std::uint64_t n = h.count;
    std::string s;
    s.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        // Units are stored with the high byte first. A high surrogate is joined with the next unit
        // only if that unit is a low one; otherwise the next unit is left in place and decoded by
        // itself on the following round.
        char32_t c = static_cast<char32_t>(be(h.at + 2 * i, 2));
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
            const char32_t d = static_cast<char32_t>(be(h.at + 2 * i + 2, 2));
            if (d >= 0xDC00 && d < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
                ++i;
            }
        }
        // Reached by unpaired halves, since a joined pair is 0x10000 or more. Replacing them keeps
        // the returned text valid UTF-8.
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        appendUTF8(s, c);
    }
    return s;
}

// An object of another kind gives an empty text, so a caller that must tell it from an empty
// string asks kind() first.
std::string BinaryPropertyList::string(Object o) const {
    const Header h = header(o);
    const std::uint8_t hi = h.marker >> 4;
    return hi == 0x5 || hi == 0x6 ? decodedString(h) : std::string();
}

// A view into the list's bytes, given only when the stored form already equals what
// decodedString() would return. Strings stored as UTF-16 and bytes that need the Latin-1
// conversion give nothing, and the caller has to fall back to string().
std::optional<std::string_view> BinaryPropertyList::textInPlace(Object o) const {
    const Header h = header(o);
    if (h.marker >> 4 != 0x5) return std::nullopt;
    const std::string_view raw = bytes_.substr(h.at, h.count);
    if (!text::isASCII(raw) && !text::isValidUTF8(raw)) return std::nullopt;
    return raw;
}

// Like textInPlace(), the view is valid only as long as the bytes given to open().
std::optional<std::string_view> BinaryPropertyList::dataInPlace(Object o) const {
    const Header h = header(o);
    if (h.marker >> 4 != 0x4) return std::nullopt;
    return bytes_.substr(h.at, h.count);
}

// Gives the same answer as comparing string() with the text, but avoids building a string in the
// common cases.
bool BinaryPropertyList::stringEquals(Object o, std::string_view text) const {
    const Header h = header(o);
    const std::uint8_t hi = h.marker >> 4;
    if (hi != 0x5 && hi != 0x6) return false;
    // Converting never makes a text shorter than its stored characters.
    if (h.count > text.size()) return false;
    if (hi == 0x5) {
        const std::string_view raw = bytes_.substr(h.at, h.count);
        // Identical bytes are not enough by themselves: if they are not valid UTF-8, string()
        // would return their Latin-1 conversion, which differs from them.
        if (raw == text) return text::isASCII(raw) || text::isValidUTF8(raw);
        // ASCII decodes to itself, so a difference in the bytes is final. What remains are strings
        // with bytes above 0x7F and UTF-16 strings, which are decoded for the comparison.
        if (text::isASCII(raw)) return false;
    }
    return decodedString(h) == text;
}

std::optional<std::uint64_t> BinaryPropertyList::uid(Object o) const {
    const Header h = header(o);
    if (h.marker >> 4 != 0x8) return std::nullopt;
    return be(h.at, (h.marker & 0x0F) + 1u);
}

// Builds the full tree below an object, with copies of strings and data, so the result does not
// depend on the list's bytes. A shared object is built again for every reference to it; the budget
// and depth limit applied by the checker are what bound the work and the recursion here.
Value BinaryPropertyList::value(Object o) const {
    const Header h = header(o);
    const std::uint8_t hi = h.marker >> 4, lo = h.marker & 0x0F;
    switch (hi) {
    case 0x0:
        return Value(h.marker == 0x09);
    case 0x1: {
        const std::uint64_t n = std::uint64_t{1} << lo;
        if (n == 16) {
            // The checker let through two patterns of the upper half. Zero means the lower half is
            // an unsigned number, and all ones means that it is a negative number in 64-bit two's
            // complement.
            const std::uint64_t high = be(h.at, 8), low = be(h.at + 8, 8);
            if (high == 0) return Value(static_cast<unsigned long long>(low));
            return Value(static_cast<std::int64_t>(low));
        }
        return Value(static_cast<std::int64_t>(be(h.at, n)));  // 8 bytes are signed, fewer are unsigned
    }
    case 0x2:
        // A 4-byte real is reinterpreted as a float first and then widened, since its bit pattern
        // means something else as a double.
        if (lo == 2) return Value(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(be(h.at, 4)))));
        return Value(std::bit_cast<double>(be(h.at, 8)));
    case 0x3:
        return Value(Date{std::bit_cast<double>(be(h.at, 8))});
    case 0x4: {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes_.data() + h.at);
        return Value(Data(p, p + h.count));
    }
    case 0x5:
    case 0x6:
        return Value(decodedString(h));
    case 0x8:
        return Value(UID{be(h.at, lo + 1u)});
    case 0xA:
    case 0xC: {
        ValueArray a;
        a.reserve(h.count);
        for (std::uint64_t i = 0; i < h.count; ++i) a.push_back(value(reference(h.at, i)));
        return Value(std::move(a));
    }
    case 0xD: {
        // A repeated key keeps its last value. string() is safe to use on the keys because the
        // checker has refused dictionaries with keys of another kind.
        ValueDictionary d;
        for (std::uint64_t i = 0; i < h.count; ++i)
            d.insert_or_assign(string(reference(h.at, i)), value(reference(h.at, h.count + i)));
        return Value(std::move(d));
    }
    default:
        return Value();  // nothing else passes the check
    }
}

// --- binary writer -------------------------------------------------------

namespace {

// Appends the low n bytes of v, highest first. Bits above them are dropped, so the caller picks n
// to fit.
template <class Bytes>
void putBE(Bytes& out, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Chooses the shortest width that reads back as the same number. Widths below 8 bytes are read as
// unsigned, so a negative number has to take all 8. 200 becomes 10 C8, 300 becomes 11 01 2C, and
// -1 becomes 13 followed by eight FF bytes.
template <class Bytes>
void putInt(Bytes& out, std::int64_t i) {
    const auto u = static_cast<std::uint64_t>(i);
    if (i >= 0 && u <= 0xFF) out.push_back(0x10), putBE(out, u, 1);
    else if (i >= 0 && u <= 0xFFFF) out.push_back(0x11), putBE(out, u, 2);
    else if (i >= 0 && u <= 0xFFFFFFFFull) out.push_back(0x12), putBE(out, u, 4);
    else out.push_back(0x13), putBE(out, u, 8);
}

// Counts up to 14 fit in the marker's low nibble. The value 15 there announces a separate integer,
// so a count of exactly 15 needs the long form too: an ASCII string of 20 characters starts with
// 5F 10 14.
template <class Bytes>
void putMarker(Bytes& out, std::uint8_t hi, std::uint64_t n) {
    if (n < 15) {
        out.push_back(static_cast<std::uint8_t>(hi << 4 | n));
    } else {
        out.push_back(static_cast<std::uint8_t>(hi << 4 | 0xF));
        putInt(out, static_cast<std::int64_t>(n));
    }
}

}  // namespace

// Turns everything appended to payload_ since `start` into one object and returns its index. A
// caller notes the size first, writes one complete object and calls this before anything else is
// appended. The container field of 0 marks the bytes as finished, to be copied as they are.
BinaryPropertyListWriter::Object BinaryPropertyListWriter::scalar(std::size_t start) {
    entries_.push_back(Entry{start, payload_.size() - start, 0});
    return entries_.size() - 1;
}

// Equal texts share one object. The index is recorded before the object exists, which works
// because distinctString() adds exactly one entry and nothing else is added in between.
BinaryPropertyListWriter::Object BinaryPropertyListWriter::string(std::string_view s) {
    const auto [object, inserted] = strings_.tryEmplace(s, entries_.size());
    if (!inserted) return object;
    return distinctString(s);
}

// Writes the text without looking it up or recording it, so calling this twice with one text
// stores it twice. It suits callers that know their strings differ.
BinaryPropertyListWriter::Object BinaryPropertyListWriter::distinctString(std::string_view s) {
    const std::size_t start = payload_.size();
    bool ascii = true;
    for (unsigned char c : s) ascii = ascii && c < 0x80;
    if (ascii) {
        putMarker(payload_, 0x5, s.size());
        payload_.insert(payload_.end(), s.begin(), s.end());
    } else {
        const auto u = utf16FromUTF8(s);
        // The count is in UTF-16 units and not in bytes, to match what the reader expects: "é" is
        // written as 61 00 E9.
        putMarker(payload_, 0x6, u.size());
        for (char16_t c : u) putBE(payload_, c, 2);
    }
    return scalar(start);
}

BinaryPropertyListWriter::Object BinaryPropertyListWriter::boolean(bool b) {
    const std::size_t start = payload_.size();
    payload_.push_back(b ? 0x09 : 0x08);
    return scalar(start);
}

BinaryPropertyListWriter::Object BinaryPropertyListWriter::integer(std::int64_t i) {
    const std::size_t start = payload_.size();
    putInt(payload_, i);
    return scalar(start);
}

BinaryPropertyListWriter::Object BinaryPropertyListWriter::unsignedInteger(std::uint64_t u) {
    // Beyond INT64_MAX the 8-byte form would be read back as a negative number, so such a value
    // gets 16 bytes with a zero upper half.
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return integer(static_cast<std::int64_t>(u));
    // A signed 128-bit integer, as other writers make it.
    const std::size_t start = payload_.size();
    payload_.push_back(0x14);
    putBE(payload_, 0, 8);
    putBE(payload_, u, 8);
    return scalar(start);
}

// Bit patterns are stored unchanged at full width, so infinities, NaN and negative zero survive
// the way out and back.
BinaryPropertyListWriter::Object BinaryPropertyListWriter::real(double d) {
    const std::size_t start = payload_.size();
    payload_.push_back(0x23);
    putBE(payload_, std::bit_cast<std::uint64_t>(d), 8);
    return scalar(start);
}

BinaryPropertyListWriter::Object BinaryPropertyListWriter::date(Date d) {
    const std::size_t start = payload_.size();
    payload_.push_back(0x33);
    putBE(payload_, std::bit_cast<std::uint64_t>(d.secondsSinceReferenceDate), 8);
    return scalar(start);
}

// Large blocks are remembered as a span and copied once, in finish(), which means the caller must
// keep them alive and unchanged until then. For these entries `start` is an index into largeData_
// and no offset into payload_.
BinaryPropertyListWriter::Object BinaryPropertyListWriter::data(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= kDataByReference) {
        largeData_.push_back(bytes);
        entries_.push_back(Entry{largeData_.size() - 1, bytes.size(), 0x4});
        return entries_.size() - 1;
    }
    const std::size_t start = payload_.size();
    putMarker(payload_, 0x4, bytes.size());
    payload_.insert(payload_.end(), bytes.begin(), bytes.end());
    return scalar(start);
}

BinaryPropertyListWriter::Object BinaryPropertyListWriter::uid(std::uint64_t value) {
    const std::size_t start = payload_.size();
    // Finds the smallest width that holds the value, with at least one byte for 0. Testing n < 8
    // first keeps the shift below 64 bits. 0x1234 becomes 81 12 34.
    int n = 1;
    while (n < 8 && (value >> (8 * n)) != 0) ++n;
    payload_.push_back(static_cast<std::uint8_t>(0x80 | (n - 1)));
    putBE(payload_, value, n);
    return scalar(start);
}

// Hands out the index before the contents are known, so a container can come before its children
// in the numbering. This matters for the root, which must be object 0. Without a later
// setContents() it is written as an empty array.
BinaryPropertyListWriter::Object BinaryPropertyListWriter::array() {
    entries_.push_back(Entry{0, 0, 0xA});
    return entries_.size() - 1;
}

BinaryPropertyListWriter::Object BinaryPropertyListWriter::dictionary() {
    entries_.push_back(Entry{0, 0, 0xD});
    return entries_.size() - 1;
}

// Copies the references into the shared contents_ list and notes where they are. For a dictionary
// the span holds all keys and then all values in the same order, so its length is even; finish()
// writes half of it as the count.
void BinaryPropertyListWriter::setContents(Object container, std::span<const Object> contents) {
    Entry& entry = entries_[container];
    entry.start = contents_.size();
    entry.length = contents.size();
    contents_.insert(contents_.end(), contents.begin(), contents.end());
}

// Room made ahead of time to avoid regrowth while adding. The numbers are estimates, and exceeding
// them costs time but changes nothing in the result.
void BinaryPropertyListWriter::reserve(std::size_t objects, std::size_t strings, std::size_t references,
                                       std::size_t bytes) {
    entries_.reserve(objects);
    strings_.reserve(strings);
    contents_.reserve(references);
    payload_.reserve(bytes);
}

namespace {

// The bytes a marker of putMarker() takes.
std::size_t markerSize(std::uint64_t n) {
    // Must agree with writeMarker() for every count, since finish() computes the table's position
    // from these sizes. From 15 on there are two marker bytes plus the integer: 1 + 1 + 1 = 3 for
    // a count up to 255, then 4, 6 and 10.
    if (n < 15) return 1;
    return n <= 0xFF ? 3 : n <= 0xFFFF ? 4 : n <= 0xFFFFFFFFull ? 6 : 10;
}

// putBE() and putMarker() into room already made.
std::uint8_t* writeBE(std::uint8_t* at, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) *at++ = static_cast<std::uint8_t>(v >> (8 * i));
    return at;
}

std::uint8_t* writeMarker(std::uint8_t* at, std::uint8_t hi, std::uint64_t n) {
    if (n < 15) {
        *at++ = static_cast<std::uint8_t>(hi << 4 | n);
        return at;
    }
    *at++ = static_cast<std::uint8_t>(hi << 4 | 0xF);
    // The widths here are the ones markerSize() assumes. The following byte is an integer marker
    // whose low nibble is the width's exponent.
    const int bytes = n <= 0xFF ? 1 : n <= 0xFFFF ? 2 : n <= 0xFFFFFFFFull ? 4 : 8;
    *at++ = static_cast<std::uint8_t>(0x10 | (bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3));
    return writeBE(at, n, bytes);
}

}  // namespace

// Lays out header, objects, offset table and trailer in two passes over the entries: the first
// measures, the second writes into a buffer of exactly that size. A single boolean gives 8 + 1
// bytes, a table of 1 byte and a trailer of 32, 42 bytes in all.
Data BinaryPropertyListWriter::finish() {
    const std::uint64_t count = entries_.size();
    // Depends on the final number of objects, which is why containers are kept as index lists
    // until now and are not written as they are added.
    const int refSize = count <= 0xFF ? 1 : count <= 0xFFFF ? 2 : count <= 0xFFFFFFFFull ? 4 : 8;
    // Where the objects end first, so that the bytes are made in one piece
    // of the right size and written without a check per byte; each object's
    // offset goes into the table as the object is written.
    std::uint64_t at = kHeaderSize, lastOffset = 0;
    // Repeats the three cases of the writing loop below without writing. A change to how an entry
    // is written must be made in both loops, or the offset table would overlap the objects or
    // leave a gap.
    for (const Entry& entry : entries_) {
        lastOffset = at;
        if (entry.container == 0) at += entry.length;
        else if (entry.container == 0x4) at += markerSize(entry.length) + entry.length;
        else at += markerSize(entry.container == 0xD ? entry.length / 2 : entry.length) + entry.length * refSize;
    }
    const std::uint64_t tableOffset = at;
    // Objects are laid out in increasing positions, so the last one has the largest offset and
    // decides the width of all of them.
    const int offsetSize = lastOffset <= 0xFF ? 1 : lastOffset <= 0xFFFF ? 2 : lastOffset <= 0xFFFFFFFFull ? 4 : 8;
    const std::uint64_t size = tableOffset + count * offsetSize + kTrailerSize;
    Data out;
    scratch::resizeOnHugePages(out, size);
    std::uint8_t* const begin = out.data();
    std::uint8_t* p = begin;
    // Two cursors move through the buffer at once: p through the objects and this one through the
    // table behind them.
    std::uint8_t* offset = begin + tableOffset;
    for (const char c : {'b', 'p', 'l', 'i', 's', 't', '0', '0'}) *p++ = static_cast<std::uint8_t>(c);
    for (const Entry& entry : entries_) {
        offset = writeBE(offset, static_cast<std::uint64_t>(p - begin), offsetSize);
        if (entry.container == 0) {
            p = std::copy_n(payload_.begin() + static_cast<std::ptrdiff_t>(entry.start), entry.length, p);
            continue;
        }
        if (entry.container == 0x4) {
            p = writeMarker(p, 0x4, entry.length);
            p = std::copy_n(largeData_[entry.start].data(), entry.length, p);
            continue;
        }
        // entry.length counts references, which for a dictionary is twice the number of pairs the
        // marker has to state.
        p = writeMarker(p, entry.container, entry.container == 0xD ? entry.length / 2 : entry.length);
        for (std::uint64_t i = 0; i < entry.length; ++i) p = writeBE(p, contents_[entry.start + i], refSize);
    }
    // The offset cursor now stands at the end of the table, where the trailer begins.
    p = offset;
    for (int i = 0; i < 6; ++i) *p++ = 0;
    *p++ = static_cast<std::uint8_t>(offsetSize);
    *p++ = static_cast<std::uint8_t>(refSize);
    p = writeBE(p, count, 8);
    // The top object is fixed at index 0, so the first object given to the writer has to be the
    // root.
    p = writeBE(p, 0, 8);
    writeBE(p, tableOffset, 8);
    return out;
}

namespace {

// A value tree into the writer, in the order every binary property list of
// ours is laid out.
class BinaryWriter {
public:
    // Writes the root as object 0, because add() registers it before its children. The writer
    // keeps its objects afterwards, so one BinaryWriter serves for one document.
    std::optional<Data> write(const Value& root, std::string& error) {
        if (!add(root, 0, error)) return std::nullopt;
        return writer_.finish();
    }

    // As write() walks a dictionary at the top, with data of its own under
    // the keys of `dataInstead`.
    std::optional<Data> write(const ValueDictionary& root,
                              const std::map<std::string, std::span<const std::uint8_t>>& dataInstead,
                              std::string& error) {
        // Keys in dataInstead that the dictionary lacks have no effect, and for a replaced key the
        // original value is not visited at all, so even a null there causes no error. The
        // replacement applies to this top level and not to nested dictionaries.
        if (!addDictionary(root, 0, error, &dataInstead)) return std::nullopt;
        return writer_.finish();
    }

private:
    using Object = BinaryPropertyListWriter::Object;
    using DataInstead = std::map<std::string, std::span<const std::uint8_t>>;

    std::optional<Object> addDictionary(const ValueDictionary& x, int depth, std::string& error,
                                        const DataInstead* instead = nullptr) {
        // Registered before the keys and values are added, which gives the root dictionary index 0
        // and places parents ahead of their children.
        const Object index = writer_.dictionary();
        // Filled from two ends of the layout at once: with 3 pairs, the keys go to slots 0 to 2
        // and the values to slots 3 to 5.
        std::vector<Object> kids(x.size() * 2);
        std::size_t i = 0;
        for (const auto& [key, value] : x) {
            kids[i] = writer_.string(key);
            // Without replacements the iterator is an empty one that must not be compared; the
            // test of `instead` in the next statement comes first for that reason.
            const auto bytes = instead ? instead->find(key) : DataInstead::const_iterator{};
            const auto k = instead && bytes != instead->end() ? std::optional<Object>(writer_.data(bytes->second))
                                                              : add(value, depth + 1, error);
            if (!k) return std::nullopt;
            kids[x.size() + i] = *k;
            ++i;
        }
        writer_.setContents(index, kids);
        return index;
    }

    // Adds a value and everything below it, and returns the object's index. On failure objects
    // already added stay in the writer, and write() returns before finish() so they do not reach
    // the output.
    std::optional<Object> add(const Value& v, int depth, std::string& error) {
        if (depth > kMaxDepth) {
            error = "value is nested too deeply for a property list";
            return std::nullopt;
        }
        return std::visit(
            [&](const auto& x) -> std::optional<Object> {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    error = "a property list cannot hold a null value";
                    return std::nullopt;
                } else if constexpr (std::is_same_v<T, std::string>) {
                    // Shares objects with dictionary keys too: a text used both as a key and as a
                    // value is stored once.
                    return writer_.string(x);
                } else if constexpr (std::is_same_v<T, bool>) {
                    return writer_.boolean(x);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    return writer_.integer(x);
                } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                    return writer_.unsignedInteger(x);
                } else if constexpr (std::is_same_v<T, double>) {
                    return writer_.real(x);
                } else if constexpr (std::is_same_v<T, Date>) {
                    return writer_.date(x);
                } else if constexpr (std::is_same_v<T, Data>) {
                    return writer_.data(x);
                } else if constexpr (std::is_same_v<T, UID>) {
                    return writer_.uid(x.value);
                } else if constexpr (std::is_same_v<T, ValueArray>) {
                    const Object index = writer_.array();
                    // Children are collected locally and handed over together, because nested
                    // containers append to the same shared list while this loop runs, and one
                    // container's references must lie side by side.
                    std::vector<Object> kids;
                    kids.reserve(x.size());
                    for (const auto& e : x) {
                        auto k = add(e, depth + 1, error);
                        if (!k) return std::nullopt;
                        kids.push_back(*k);
                    }
                    writer_.setContents(index, kids);
                    return index;
                } else {
                    return addDictionary(x, depth, error);
                }
            },
            v.storage());
    }

    BinaryPropertyListWriter writer_;
};

// --- dates ----------------------------------------------------------------

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Treats January and February as the end of the previous year, so that a leap day is the last
    // day of its year and the month lengths follow one formula.
    y -= m <= 2;
    // Rounds down for negative years as well. An era is 400 years or 146,097 days, after which the
    // calendar repeats.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Months are numbered from March as 0 to February as 11. For 2001-01-01 the year is now 2000
    // and the month 10, so this gives (1530 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. Going on with 2001-01-01: 5 *
    // 146097 + 306 - 719468 = 11323.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil(). Day 11323 becomes 730791 after the shift, which is era 5 and day
// 306 in it; that leads to month number 10 from March, day 1, and so to 2001-01-01.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered so far before dividing by 365; without that correction the
    // last days of a year could land in the next one.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Seconds from 1970-01-01 to 2001-01-01, the zero point of Date: 11323 days of 86,400 seconds.
constexpr std::int64_t kUnixToReference = 978307200;

// --- XML reader -----------------------------------------------------------

class XMLReader {
public:
    // Works directly on the given text, which must stay alive while parse() runs. The position i_
    // does not go past the end of the text, which the substr() calls rely on, as they would throw
    // otherwise.
    explicit XMLReader(std::string_view s) : s_(s) {}

    // Accepts a value inside a plist element and also a bare value element as the root. One value
    // is allowed, and after it only white space, comments, processing instructions or a document
    // type may follow.
    std::optional<Value> parse(std::string& error) {
        // A UTF-8 byte order mark would otherwise stand before the first tag and make it
        // unrecognizable.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
        std::optional<Value> result;
        if (!skipMisc()) return fail(error);
        std::string name;
        bool empty = false;
        // When there is no tag at all, openTag() reports nothing itself, and the fallback text is
        // used. An unterminated tag has set its own message, which fail() prefers.
        if (!openTag(name, empty)) return fail(error, "not a property list (neither binary nor valid XML)");
        if (name == "plist") {
            if (empty) return fail(error, "property list is empty");
            if (!skipMisc()) return fail(error);
            std::string inner;
            bool innerEmpty = false;
            if (!openTag(inner, innerEmpty)) return fail(error, "property list is empty");
            result = value(inner, innerEmpty, 0);
            if (!result || !skipMisc() || !closeTag("plist")) return fail(error);
        } else {
            result = value(name, empty, 0);
            if (!result) return fail(error);
        }
        if (!skipMisc() || i_ != s_.size()) return fail(error, "XML property list has content after its value");
        return result;
    }

private:
    std::optional<Value> fail(std::string& error, const char* fallback = nullptr) {
        // A message recorded deeper down outranks the caller's fallback, and the general wording
        // is used if neither exists.
        error = !error_.empty() ? error_ : fallback ? fallback : "XML property list is malformed";
        return std::nullopt;
    }
    std::nullopt_t bad(std::string message) {
        // The first message is kept, so later failures on the way out do not hide the cause.
        if (error_.empty()) error_ = "XML property list: " + message;
        return std::nullopt;
    }
    bool badBool(std::string message) {
        bad(std::move(message));
        return false;
    }

    bool startsWith(std::string_view p) const { return s_.substr(i_, p.size()) == p; }
    void skipSpace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    bool skipPast(std::string_view end) {
        const auto at = s_.find(end, i_);
        if (at == std::string_view::npos) return badBool("unterminated markup");
        i_ = at + end.size();
        return true;
    }
    // Whitespace, comments, processing instructions and a document type.
    bool skipMisc() {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                if (!skipPast("-->")) return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>")) return false;
            } else if (startsWith("<!DOCTYPE")) {
                // An internal subset in square brackets may hold declarations with their own ">",
                // so the document type ends at the first ">" outside of brackets. Its content is
                // skipped, and entities declared there stay unknown to text().
                int brackets = 0;
                for (;; ++i_) {
                    if (i_ >= s_.size()) return badBool("unterminated document type");
                    if (s_[i_] == '[') ++brackets;
                    else if (s_[i_] == ']') --brackets;
                    else if (s_[i_] == '>' && brackets <= 0) break;
                }
                ++i_;
            } else {
                return true;
            }
        }
    }

    static bool isNameChar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':';
    }

    // "<name attributes>" or "<name attributes/>" at the current position.
    bool openTag(std::string& name, bool& empty) {
        // Returning false without a message means that no start tag is here, which lets each
        // caller say what it expected. Nothing is consumed in that case.
        if (i_ >= s_.size() || s_[i_] != '<' || i_ + 1 >= s_.size() || !isNameChar(s_[i_ + 1])) return false;
        std::size_t j = i_ + 1;
        while (j < s_.size() && isNameChar(s_[j])) ++j;
        name.assign(s_.substr(i_ + 1, j - i_ - 1));
        char quote = 0;
        for (; j < s_.size(); ++j) {
            const char c = s_[j];
            // Attributes are passed over without being read. Quotes are followed so that a ">"
            // inside an attribute value does not end the tag.
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (j >= s_.size()) return badBool("unterminated tag <" + name + ">");
        empty = s_[j - 1] == '/';
        i_ = j + 1;
        return true;
    }

    bool closeTag(std::string_view name) {
        if (!startsWith("</") || s_.substr(i_ + 2, name.size()) != name) return badBool("expected </" + std::string(name) + ">");
        i_ += 2 + name.size();
        skipSpace();
        // The comparison above matches a prefix, so this test also turns away a longer name: after
        // "dict" in "</dictionary>" comes an "i" and no ">".
        if (i_ >= s_.size() || s_[i_] != '>') return badBool("expected </" + std::string(name) + ">");
        ++i_;
        return true;
    }

    bool appendScalar(std::string& out, std::uint32_t c) {
        // appendUTF8() does not test its argument, so zero, surrogates and numbers beyond U+10FFFF
        // have to be stopped here.
        if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return badBool("invalid character reference");
        appendUTF8(out, c);
        return true;
    }

    // The character data of a text element up to its end tag: entities and
    // character references resolved, CDATA taken as it is, line ends as XML
    // reads them.
    std::optional<std::string> text(std::string_view name) {
        std::string out;
        for (;;) {
            if (i_ >= s_.size()) return bad("unterminated <" + std::string(name) + ">");
            const char c = s_[i_];
            if (c == '<') {
                if (startsWith("<![CDATA[")) {
                    const auto end = s_.find("]]>", i_ + 9);
                    if (end == std::string_view::npos) return bad("unterminated CDATA section");
                    out.append(s_.substr(i_ + 9, end - i_ - 9));
                    i_ = end + 3;
                    continue;
                }
                if (startsWith("<!--")) {
                    if (!skipPast("-->")) return std::nullopt;
                    continue;
                }
                // A "<" that starts neither CDATA nor a comment must be the end tag, so a nested
                // element inside text fails with "expected </...>".
                if (!closeTag(name)) return std::nullopt;
                return repairedUTF8(out);
            }
            if (c == '&') {
                const auto end = s_.find(';', i_);
                // Allows up to 11 characters between "&" and ";", enough for the longest useful
                // reference such as "&#x10FFFF;", and keeps a stray "&" from swallowing text up to
                // a distant semicolon.
                if (end == std::string_view::npos || end - i_ > 12) return bad("malformed entity");
                const std::string_view entity = s_.substr(i_ + 1, end - i_ - 1);
                i_ = end + 1;
                if (entity == "amp") out += '&';
                else if (entity == "lt") out += '<';
                else if (entity == "gt") out += '>';
                else if (entity == "quot") out += '"';
                else if (entity == "apos") out += '\'';
                else if (entity.size() > 1 && entity[0] == '#') {
                    const bool hex = entity[1] == 'x';
                    const std::string_view digits = entity.substr(hex ? 2 : 1);
                    std::uint32_t code = 0;
                    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
                    // Requires that every character was used as a digit, so "&#12a;" fails, as
                    // does a number too large for 32 bits.
                    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size())
                        return bad("malformed character reference");
                    if (!appendScalar(out, code)) return std::nullopt;
                } else {
                    return bad("unknown entity &" + std::string(entity) + ";");
                }
                continue;
            }
            // A literal CR LF or a lone CR becomes one LF. The reference "&#13;" was handled above
            // and keeps its CR, which is how XMLWriter gets one through.
            if (c == '\r') {
                out += '\n';
                ++i_;
                if (i_ < s_.size() && s_[i_] == '\n') ++i_;
                continue;
            }
            out += c;
            ++i_;
        }
    }

    static std::string_view trimmed(std::string_view v) {
        while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
        while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
        return v;
    }

    std::optional<Value> integer(std::string_view t) {
        t = trimmed(t);
        bool negative = false;
        if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
            negative = t[0] == '-';
            t.remove_prefix(1);
        }
        int base = 10;
        // At least one digit must follow the prefix. A bare "0x" is parsed as decimal, stops at
        // the "x" and is reported as malformed.
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            base = 16;
            t.remove_prefix(2);
        }
        std::uint64_t magnitude = 0;
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
        // On overflow from_chars() still consumes all digits, so the position test comes first to
        // separate bad text from a number that is merely too large, which the next test reports.
        if (t.empty() || ptr != t.data() + t.size()) return bad("malformed integer");
        if (ec != std::errc() || (negative && magnitude > (std::uint64_t{1} << 63)))
            return bad("integer out of the 64-bit range");
        // The magnitude may be exactly 2^63 for a negative number. Subtracting in unsigned
        // arithmetic avoids the overflow that negating it as a signed value would cause, and the
        // cast gives INT64_MIN.
        if (negative) return Value(static_cast<std::int64_t>(0 - magnitude));
        return Value(static_cast<unsigned long long>(magnitude));
    }

    std::optional<Value> real(std::string_view t) {
        t = trimmed(t);
        // One spelling is enough for the words compared below and for the exponent letter, so
        // "INF" and "1E5" are read too.
        const std::string lower = text::asciiLowercased(t);
        std::string_view v(lower);
        bool negative = false;
        if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
            negative = v[0] == '-';
            v.remove_prefix(1);
        }
        if (v == "inf" || v == "infinity") return Value(negative ? -HUGE_VAL : HUGE_VAL);
        if (v == "nan") return Value(std::numeric_limits<double>::quiet_NaN());
        double d = 0;
        auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
        if (v.empty() || ec == std::errc::invalid_argument || ptr != v.data() + v.size()) return bad("malformed real");
        // Beyond the range of a double: infinity, or zero for a tiny value.
        if (ec == std::errc::result_out_of_range) d = v.find("e-") != std::string_view::npos ? 0.0 : HUGE_VAL;
        return Value(negative ? -d : d);
    }

    std::optional<Value> date(std::string_view t) {
        t = trimmed(t);
        // YYYY-MM-DDTHH:MM:SSZ
        auto number = [&](std::size_t at, std::size_t n, unsigned& out) {
            // Reads exactly n digits. Parsing into an unsigned number refuses a minus sign, and
            // the final position test refuses a field cut short by another character.
            if (at + n > t.size()) return false;
            auto [ptr, ec] = std::from_chars(t.data() + at, t.data() + at + n, out);
            return ec == std::errc() && ptr == t.data() + at + n;
        };
        unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
        if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' ||
            t[19] != 'Z' || !number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) ||
            !number(14, 2, mi) || !number(17, 2, se))
            return bad("malformed date \"" + std::string(t) + "\"");
        // February is allowed 29 days in every year here; the round trip through civilFromDays()
        // then settles whether the year has that day. 2023-02-29 comes back as 1 March, so its
        // month no longer matches.
        static constexpr unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || se > 59)
            return bad("invalid date \"" + std::string(t) + "\"");
        const std::int64_t days = daysFromCivil(y, mo, d);
        unsigned checkMonth = 0, checkDay = 0;
        std::int64_t checkYear = 0;
        civilFromDays(days, checkYear, checkMonth, checkDay);
        if (checkMonth != mo) return bad("invalid date \"" + std::string(t) + "\"");  // 29 February of a common year
        // The field values are in range by now. 2001-01-01T00:00:00Z gives 978307200 and therefore
        // a Date of 0; earlier moments come out negative.
        const std::int64_t unix = days * 86400 + h * 3600 + mi * 60 + se;
        return Value(Date{static_cast<double>(unix - kUnixToReference)});
    }

    std::optional<Value> data(std::string_view t) {
        Data out;
        // Collects four characters of six bits each and releases them as three bytes. "TWFu"
        // stands for 19, 22, 5 and 46, which combine to 4D 61 6E.
        std::uint32_t bits = 0;
        int count = 0, padding = 0;
        for (char c : t) {
            int v;
            if (c >= 'A' && c <= 'Z') v = c - 'A';
            else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
            else if (c >= '0' && c <= '9') v = c - '0' + 52;
            else if (c == '+') v = 62;
            else if (c == '/') v = 63;
            else if (c == '=') {
                ++padding;
                continue;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                continue;
            } else {
                return bad("malformed base64 data");
            }
            // Once a "=" was seen, only further "=" and white space may follow.
            if (padding) return bad("malformed base64 data");
            bits = (bits << 6) | static_cast<std::uint32_t>(v);
            if (++count == 4) {
                out.push_back(static_cast<std::uint8_t>(bits >> 16));
                out.push_back(static_cast<std::uint8_t>(bits >> 8));
                out.push_back(static_cast<std::uint8_t>(bits));
                bits = 0;
                count = 0;
            }
        }
        // One leftover character carries six bits, too few for a byte. Two leave one byte and
        // three leave two, with the surplus low bits dropped: "TQ==" gives 1232, and 1232 >> 4 is
        // 4D. The leftover count decides this, so the text is decoded alike without its padding.
        if (count == 1) return bad("malformed base64 data");
        if (count == 2) out.push_back(static_cast<std::uint8_t>(bits >> 4));
        if (count == 3) {
            out.push_back(static_cast<std::uint8_t>(bits >> 10));
            out.push_back(static_cast<std::uint8_t>(bits >> 2));
        }
        return Value(std::move(out));
    }

    // The next element inside a container, or false at the container's end tag.
    bool nextChild(std::string_view container, std::string& name, bool& empty, bool& ended) {
        // The return value tells success from failure, and the end tag is a success with `ended`
        // set. In that case name and empty are not touched, so callers look at `ended` first.
        ended = false;
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                if (!skipPast("-->")) return false;
                continue;
            }
            break;
        }
        if (startsWith("</")) {
            if (!closeTag(container)) return false;
            ended = true;
            return true;
        }
        if (!openTag(name, empty)) return badBool("unexpected content in <" + std::string(container) + ">");
        return true;
    }

    // Called with the start tag already consumed and responsible for everything up to and
    // including the end tag, which an empty element does not have.
    std::optional<Value> value(const std::string& name, bool empty, int depth) {
        if (depth > kMaxDepth) return bad("nested too deeply");
        if (name == "true" || name == "false") {
            if (!empty && !closeTag(name)) return std::nullopt;
            return Value(name == "true");
        }
        if (name == "array" || name == "dict") {
            const bool isDict = name == "dict";
            ValueArray a;
            ValueDictionary d;
            if (empty) return isDict ? Value(std::move(d)) : Value(std::move(a));
            for (;;) {
                std::string child;
                bool childEmpty = false, ended = false;
                if (!nextChild(name, child, childEmpty, ended)) return std::nullopt;
                if (ended) break;
                if (!isDict) {
                    auto v = value(child, childEmpty, depth + 1);
                    if (!v) return std::nullopt;
                    a.push_back(std::move(*v));
                    continue;
                }
                // Entries have to alternate between a key and its value. The value is fetched with
                // a second nextChild(), so a dictionary that ends right after a key is reported
                // and not dropped silently.
                if (child != "key") return bad("a dictionary holds <" + child + "> where a <key> belongs");
                std::optional<std::string> key = childEmpty ? std::string() : text("key");
                if (!key) return std::nullopt;
                if (!nextChild(name, child, childEmpty, ended)) return std::nullopt;
                if (ended) return bad("a dictionary key has no value");
                auto v = value(child, childEmpty, depth + 1);
                if (!v) return std::nullopt;
                // A repeated key keeps its last value, the same as in the binary reader.
                d.insert_or_assign(std::move(*key), std::move(*v));
            }
            // Arrays leave before the UID test below, which looks at a finished dictionary.
            // XMLWriter writes a UID in that form, so the two must change together.
            if (!isDict) return Value(std::move(a));
            // XML has no UID element; {CF$UID = n} stands for one.
            if (d.size() == 1 && d.begin()->first == "CF$UID" && d.begin()->second.asUnsignedInteger())
                return Value(UID{*d.begin()->second.asUnsignedInteger()});
            return Value(std::move(d));
        }
        static const char* const kTextElements[] = {"string", "integer", "real", "date", "data"};
        bool known = false;
        for (const char* k : kTextElements) known = known || name == k;
        if (!known) return bad("unknown element <" + name + ">");
        // An empty element is treated as empty text. That is a valid string or data block, while
        // integer(), real() and date() refuse it.
        std::optional<std::string> t = empty ? std::string() : text(name);
        if (!t) return std::nullopt;
        if (name == "string") return Value(std::move(*t));
        if (name == "integer") return integer(*t);
        if (name == "real") return real(*t);
        if (name == "date") return date(*t);
        return data(*t);
    }

    std::string_view s_;
    std::size_t i_ = 0;
    std::string error_;
};

// --- XML writer -----------------------------------------------------------

class XMLWriter {
public:
    std::optional<Data> write(const Value& root, std::string& error) {
        // Assigning here drops the text of an earlier or failed call, so a writer can be used
        // again. The root is written at depth 0, without indentation under the plist element.
        out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
        if (!value(root, 0, error)) return std::nullopt;
        out_ += "</plist>\n";
        return Data(out_.begin(), out_.end());
    }

private:
    void indent(int depth) { out_.append(static_cast<std::size_t>(depth), '\t'); }

    // XML cannot carry most control characters, not even as references, so
    // such a text is refused rather than changed. A carriage return is kept
    // as a reference, since a reader turns a literal one into a line feed.
    bool escaped(const std::string& s, std::string& error) {
        for (unsigned char c : s) {
            switch (c) {
            case '&': out_ += "&amp;"; break;
            case '<': out_ += "&lt;"; break;
            case '>': out_ += "&gt;"; break;
            case '\r': out_ += "&#13;"; break;
            case '\t':
            case '\n': out_ += static_cast<char>(c); break;
            default:
                // Bytes from 0x80 on pass unchanged, as the document is declared as UTF-8. Output
                // already appended is not rolled back on failure; write() discards it.
                if (c < 0x20 || c == 0x7F) {
                    error = "a text with control characters cannot be written in an XML property list";
                    return false;
                }
                out_ += static_cast<char>(c);
            }
        }
        return true;
    }

    bool textElement(const char* name, const std::string& text, int depth, std::string& error) {
        indent(depth);
        out_ += '<';
        out_ += name;
        out_ += '>';
        if (!escaped(text, error)) return false;
        out_ += "</";
        out_ += name;
        out_ += ">\n";
        return true;
    }

    static std::string base64(const Data& d) {
        static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        // Four characters for every started group of three bytes: 1 byte gives 4 and 4 bytes give
        // 8.
        out.reserve((d.size() + 2) / 3 * 4);
        for (std::size_t i = 0; i < d.size(); i += 3) {
            // Missing bytes in the last group count as zero bits, and the characters that would
            // stand for them alone are replaced by "=". The single byte 4D becomes "TQ==".
            const std::uint32_t n = (std::uint32_t{d[i]} << 16) | (i + 1 < d.size() ? std::uint32_t{d[i + 1]} << 8 : 0) |
                                    (i + 2 < d.size() ? std::uint32_t{d[i + 2]} : 0);
            out += kAlphabet[(n >> 18) & 63];
            out += kAlphabet[(n >> 12) & 63];
            out += i + 1 < d.size() ? kAlphabet[(n >> 6) & 63] : '=';
            out += i + 2 < d.size() ? kAlphabet[n & 63] : '=';
        }
        return out;
    }

    static std::optional<std::string> dateText(const Date& date, std::string& error) {
        // The test below is written as a negated range so that NaN, which fails every comparison,
        // is refused as well. It also has to come before the conversion to an integer, which is
        // undefined for a double out of range.
        const double s = date.secondsSinceReferenceDate;
        // Whole seconds of the years 0000 to 9999, all the format can say.
        if (!(s >= -63145526400.0 && s < 252423993600.0)) {
            error = "a date outside the years 0000 to 9999 cannot be written in an XML property list";
            return std::nullopt;
        }
        // The text form ends at whole seconds, so a fraction is an error and not silently rounded
        // away.
        if (s != std::floor(s)) {
            error = "a date with a fraction of a second cannot be written in an XML property list";
            return std::nullopt;
        }
        const std::int64_t unix = static_cast<std::int64_t>(s) + kUnixToReference;
        std::int64_t days = unix / 86400, rest = unix % 86400;
        // Division truncates toward zero, which is wrong for moments before 1970. One second
        // before it gives day 0 and -1; this turns it into day -1 and 86,399, that is
        // 1969-12-31T23:59:59Z.
        if (rest < 0) rest += 86400, days -= 1;
        std::int64_t y = 0;
        unsigned m = 0, d = 0;
        civilFromDays(days, y, m, d);
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(y), m, d,
                      static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                      static_cast<long long>(rest % 60));
        return std::string(buffer);
    }

    static std::string realText(double d) {
        // to_chars() is kept to finite numbers, and these spellings are among the words
        // XMLReader::real() recognizes.
        if (std::isnan(d)) return "nan";
        if (std::isinf(d)) return d > 0 ? "+infinity" : "-infinity";
        char buffer[64];
        // Without a precision this gives the shortest digits that read back as the same double, so
        // no accuracy is lost: 0.1 is written as "0.1".
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
        return std::string(buffer, end);
    }

    // Appends one complete element with its indentation and line break. A failure stops the walk
    // at once and leaves partial text in out_.
    bool value(const Value& v, int depth, std::string& error) {
        if (depth > kMaxDepth) {
            error = "value is nested too deeply for a property list";
            return false;
        }
        return std::visit(
            [&](const auto& x) -> bool {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    error = "a property list cannot hold a null value";
                    return false;
                } else if constexpr (std::is_same_v<T, bool>) {
                    indent(depth);
                    out_ += x ? "<true/>\n" : "<false/>\n";
                    return true;
                } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
                    return textElement("integer", std::to_string(x), depth, error);
                } else if constexpr (std::is_same_v<T, double>) {
                    return textElement("real", realText(x), depth, error);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    return textElement("string", x, depth, error);
                } else if constexpr (std::is_same_v<T, Data>) {
                    return textElement("data", base64(x), depth, error);
                } else if constexpr (std::is_same_v<T, Date>) {
                    auto text = dateText(x, error);
                    return text && textElement("date", *text, depth, error);
                } else if constexpr (std::is_same_v<T, UID>) {
                    // Written as the one-entry dictionary that XMLReader::value() turns back into
                    // a UID. A real dictionary of that exact shape therefore also returns as a
                    // UID.
                    indent(depth);
                    out_ += "<dict>\n";
                    if (!textElement("key", "CF$UID", depth + 1, error) ||
                        !textElement("integer", std::to_string(x.value), depth + 1, error))
                        return false;
                    indent(depth);
                    out_ += "</dict>\n";
                    return true;
                } else if constexpr (std::is_same_v<T, ValueArray>) {
                    indent(depth);
                    if (x.empty()) {
                        out_ += "<array/>\n";
                        return true;
                    }
                    out_ += "<array>\n";
                    for (const auto& e : x)
                        if (!value(e, depth + 1, error)) return false;
                    indent(depth);
                    out_ += "</array>\n";
                    return true;
                } else {
                    indent(depth);
                    if (x.empty()) {
                        out_ += "<dict/>\n";
                        return true;
                    }
                    out_ += "<dict>\n";
                    for (const auto& [k, e] : x) {
                        if (!textElement("key", k, depth + 1, error) || !value(e, depth + 1, error)) return false;
                    }
                    indent(depth);
                    out_ += "</dict>\n";
                    return true;
                }
            },
            v.storage());
    }

    std::string out_;
};

}  // namespace

namespace PropertyList {

PropertyListResult read(std::string_view bytes) {
    PropertyListResult result;
    // Tests the name without the version digits, so a binary file of another version gets the
    // binary reader's message about its header and is not handed to the XML parser.
    if (bytes.size() >= 6 && bytes.substr(0, 6) == "bplist") {
        result.format = PropertyListFormat::Binary;
        // open() fills in the error itself. The list and its views end with this statement's
        // scope, which is fine because value() returns copies.
        if (auto plist = BinaryPropertyList::open(bytes, result.error)) result.value = plist->value(plist->top());
        return result;
    }
    result.format = PropertyListFormat::XML;
    if (bytes.empty()) {
        result.error = "property list is empty";
        return result;
    }
    XMLReader reader(bytes);
    result.value = reader.parse(result.error);
    return result;
}

// Views the same bytes as characters without copying them.
PropertyListResult read(const Data& bytes) {
    return read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

PropertyListResult readFile(const std::string& path) {
    std::string error;
    auto bytes = readWholeFile(path, &error);
    if (!bytes) {
        // When the file cannot be read, its format is unknown, so the format keeps its default and
        // just the error is filled in.
        PropertyListResult r;
        r.error = error;
        return r;
    }
    auto r = read(std::string_view(*bytes));
    if (!r) r.error = path + ": " + r.error;
    return r;
}

// Uses a fresh writer for the call, since both kinds gather state. The caller may pass null for
// the error, and on success the string behind it is left as it was.
std::optional<Data> write(const Value& value, PropertyListFormat format, std::string* error) {
    std::string message;
    std::optional<Data> out = format == PropertyListFormat::Binary ? BinaryWriter().write(value, message)
                                                                   : XMLWriter().write(value, message);
    if (!out && error) *error = message;
    return out;
}

// Spares a caller from copying large blocks into the dictionary. The spans must stay valid during
// this call; afterwards the returned bytes hold their contents.
std::optional<Data> writeBinary(const ValueDictionary& dictionary,
                                const std::map<std::string, std::span<const std::uint8_t>>& dataInstead,
                                std::string* error) {
    std::string message;
    std::optional<Data> out = BinaryWriter().write(dictionary, dataInstead, message);
    if (!out && error) *error = message;
    return out;
}

}  // namespace PropertyList

}  // namespace platform
