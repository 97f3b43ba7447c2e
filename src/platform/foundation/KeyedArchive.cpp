/*
 * Turns object graphs into keyed archives and back. ArchiveObject is a cheap handle on a shared,
 * constant payload, and CodingRegistry finds the decoder for a class name. The archiver numbers
 * objects as they are met, collects the fields of each open object in a stack of frames, and
 * encodedData() then writes the whole property list. The unarchiver checks the outer structure
 * first, then decodes from "root" on demand: objectAt() caches by index, instance() opens a frame,
 * and decoders read from it through the decode methods. The first error sticks and ends the work
 * on either side.
 */
#include "platform/foundation/KeyedArchive.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <mutex>
#include <optional>

#include "platform/foundation/Memory.h"
#include "platform/foundation/PropertyList.h"

namespace platform {

namespace {

constexpr std::int64_t kArchiveVersion = 100000;
// From this size on an archive is decoded into enough memory that readying
// the heap for it first pays.
constexpr std::size_t kLargeArchive = std::size_t{256} << 10;

// asCoded() returns a reference, so for objects of another kind it needs an empty pointer that
// outlives the call.
const std::shared_ptr<Coding> kNoCoded;

// Sets share the array path of instance(), since they too keep their elements in "NS.objects".
// They come back as arrays, so archiving them again records an array class, not a set class.
bool isArrayClass(const std::string& n) {
    return n == "NSArray" || n == "NSMutableArray" || n == "NSSet" || n == "NSMutableSet" || n == "NSOrderedSet" ||
           n == "NSMutableOrderedSet";
}
bool isDictionaryClass(const std::string& n) { return n == "NSDictionary" || n == "NSMutableDictionary"; }
// A name listed here must have its own branch in instance(). classRecord() looks up no decoder for
// these names, so without a branch instance() would reach its last step and call through a null
// pointer.
bool isBuiltinClass(const std::string& n) {
    return isArrayClass(n) || isDictionaryClass(n) || n == "NSDate" || n == "NSURL" || n == "NSString" ||
           n == "NSMutableString" || n == "NSData" || n == "NSMutableData" || n == "NSNull";
}

// A flat charge for each node, so that huge numbers of tiny or empty nodes are bounded as well.
// With the 16 MiB budget of toValue() at most 262,144 nodes fit (16,777,216 / 64).
constexpr std::uint64_t kNodeCost = 64;

// What converting an object costs, its shared parts counted as often as they
// appear, measured once per shared array or dictionary; saturates above
// `limit`. Lets toValue refuse an expansion before building any of it.
std::uint64_t expandedCost(const ArchiveObject& o, std::uint64_t limit, int depth,
                           std::unordered_map<const void*, std::uint64_t>& known) {
    // One above the limit is the answer for "too much"; toValue() refuses whatever exceeds its
    // budget, so excessive depth and excessive size end the same way.
    if (depth > 512) return limit + 1;
    const void* identity = o.identity();
    if (identity) {
        // Without this look-up the measuring itself would take exponential time: thirty arrays,
        // each holding the next one twice, stand for 2^30 leaves but are measured in thirty steps.
        auto it = known.find(identity);
        if (it != known.end()) return it->second;
    }
    std::uint64_t cost = kNodeCost;
    if (const auto* s = o.asString()) cost += s->size();
    if (const auto* d = o.asData()) cost += d->size();
    if (const auto* a = o.asArray())
        for (const auto& e : *a) cost = std::min(limit + 1, cost + expandedCost(e, limit, depth + 1, known));
    // The sum is clamped after each value, as for arrays above, so it cannot wrap round to a small
    // number when a large child is repeated many times.
    if (const auto* d = o.asDictionary())
        for (const auto& [k, e] : *d) cost = std::min(limit + 1, cost + expandedCost(e, limit, depth + 1, known));
    if (identity) known.emplace(identity, cost);
    return cost;
}

// Builds the value while drawing on one budget, passed by reference, that siblings and nested
// levels share. A single node that does not fit or has no Value form abandons the whole tree;
// there is no partial result.
std::optional<Value> toValueBounded(const ArchiveObject& o, std::uint64_t& budget, int depth) {
    if (budget < kNodeCost || depth > 512) return std::nullopt;
    budget -= kNodeCost;
    switch (o.kind()) {
    case ArchiveObject::Kind::Null:
        return Value();
    case ArchiveObject::Kind::String: {
        const auto& s = *o.asString();
        if (budget < s.size()) return std::nullopt;
        budget -= s.size();
        return Value(s);
    }
    case ArchiveObject::Kind::Number: {
        return o.toValue();  // numbers convert without recursion
    }
    case ArchiveObject::Kind::Data: {
        const auto& d = *o.asData();
        if (budget < d.size()) return std::nullopt;
        budget -= d.size();
        return Value(d);
    }
    case ArchiveObject::Kind::Date:
        return Value(*o.asDate());
    case ArchiveObject::Kind::Array: {
        ValueArray a;
        for (const auto& e : *o.asArray()) {
            auto v = toValueBounded(e, budget, depth + 1);
            if (!v) return std::nullopt;
            a.push_back(std::move(*v));
        }
        return Value(std::move(a));
    }
    case ArchiveObject::Kind::Dictionary: {
        ValueDictionary d;
        for (const auto& [k, e] : *o.asDictionary()) {
            // A ValueDictionary is keyed by text, so one pair with another kind of key refuses the
            // whole conversion.
            auto key = k.asString();
            if (!key) return std::nullopt;
            auto v = toValueBounded(e, budget, depth + 1);
            if (!v) return std::nullopt;
            // An archived dictionary is a list of pairs and may name a key twice; here the later
            // pair wins.
            d.insert_or_assign(*key, std::move(*v));
        }
        return Value(std::move(d));
    }
    // URLs and coded objects end here, as a Value has no form for them.
    default:
        return std::nullopt;
    }
}

}  // namespace

// --- ArchiveObject --------------------------------------------------------

ArchiveObject::ArchiveObject(std::string s) : storage_(std::make_shared<const std::string>(std::move(s))) {}
// The payload sits behind a shared pointer to const: copying an ArchiveObject copies no contents,
// and the payload's address serves the archiver as the object's identity.
ArchiveObject::ArchiveObject(platform::Data d) : storage_(std::make_shared<const platform::Data>(std::move(d))) {}
ArchiveObject::ArchiveObject(platform::URL u) : storage_(std::make_shared<const platform::URL>(std::move(u))) {}
ArchiveObject::ArchiveObject(ArchiveArray elements, bool isMutable)
    : storage_(std::make_shared<const ArchiveArray>(std::move(elements))), isMutable_(isMutable) {}
// The mutable flag does not make the pairs changeable here. It picks the class name that the
// archiver records, NSMutableDictionary or NSDictionary.
ArchiveObject::ArchiveObject(ArchiveDictionary pairs, bool isMutable)
    : storage_(std::make_shared<const ArchiveDictionary>(std::move(pairs))), isMutable_(isMutable) {}
ArchiveObject::ArchiveObject(const std::vector<std::string>& strings, bool isMutable) {
    ArchiveArray a;
    a.reserve(strings.size());
    for (const auto& s : strings) a.emplace_back(s);
    storage_ = std::make_shared<const ArchiveArray>(std::move(a));
    isMutable_ = isMutable;
}

// Converts the tree recursively, choosing by the type the value holds. Numbers keep their own
// type, so true does not turn into the integer 1.
ArchiveObject ArchiveObject::fromValue(const Value& value) {
    return std::visit(
        [](const auto& x) -> ArchiveObject {
            using T = std::decay_t<decltype(x)>;
            // A UID becomes null just as an empty value does, so it is dropped and not carried
            // into the object.
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, UID>) return {};
            else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> ||
                               std::is_same_v<T, std::uint64_t>)
                return number(x);
            else if constexpr (std::is_same_v<T, ValueArray>) {
                ArchiveArray a;
                a.reserve(x.size());
                // A null element stays in the list here. The archiver writes it as reference 0 and
                // the reader leaves such elements out, so [1, null, 2] comes back from an archive
                // as [1, 2].
                for (const auto& e : x) a.push_back(fromValue(e));
                return ArchiveObject(std::move(a));
            } else if constexpr (std::is_same_v<T, ValueDictionary>) {
                ArchiveDictionary d;
                d.reserve(x.size());
                for (const auto& [k, e] : x) d.emplace_back(ArchiveObject(k), fromValue(e));
                return ArchiveObject(std::move(d));
            } else {
                return ArchiveObject(x);
            }
        },
        value.storage());
}

// Goes by the position of the alternative in storage_, so these numbers must follow any change to
// the order of that variant. Index 11 is one more number type that stands apart from the others,
// and an index without a case, such as 10, counts as a coded object.
ArchiveObject::Kind ArchiveObject::kind() const {
    switch (storage_.index()) {
    case 0: return Kind::Null;
    case 1: return Kind::String;
    case 2:
    case 3:
    case 4: return Kind::Number;
    case 5: return Kind::Data;
    case 6: return Kind::Date;
    case 7: return Kind::URL;
    case 8: return Kind::Array;
    case 9: return Kind::Dictionary;
    case 11: return Kind::Number;
    default: return Kind::Coded;
    }
}

const std::string* ArchiveObject::asString() const {
    auto p = std::get_if<std::shared_ptr<const std::string>>(&storage_);
    return p ? p->get() : nullptr;
}
std::optional<bool> ArchiveObject::asBool() const {
    if (auto b = std::get_if<bool>(&storage_)) return *b;
    if (auto i = std::get_if<std::int64_t>(&storage_)) return *i != 0;
    if (auto d = std::get_if<double>(&storage_)) return *d != 0;
    if (std::holds_alternative<std::uint64_t>(storage_)) return true;
    return std::nullopt;
}
// A number held as unsigned gives nullopt here, not a wrapped negative value; a caller that
// expects such numbers has to ask asUnsignedInteger().
std::optional<std::int64_t> ArchiveObject::asInteger() const {
    if (auto i = std::get_if<std::int64_t>(&storage_)) return *i;
    if (auto b = std::get_if<bool>(&storage_)) return *b ? 1 : 0;
    if (auto d = std::get_if<double>(&storage_)) return Value(*d).asInteger();
    return std::nullopt;
}
std::optional<std::uint64_t> ArchiveObject::asUnsignedInteger() const {
    if (auto u = std::get_if<std::uint64_t>(&storage_)) return *u;
    // A signed number converts if it is not negative: 5 gives 5, -1 gives nullopt. Booleans and
    // reals do not convert at all.
    if (auto i = std::get_if<std::int64_t>(&storage_); i && *i >= 0) return static_cast<std::uint64_t>(*i);
    return std::nullopt;
}
// Integers of large magnitude are rounded, since a double holds whole numbers exactly up to 2^53:
// 2^53 + 1 comes out as 2^53.
std::optional<double> ArchiveObject::asDouble() const {
    if (auto d = std::get_if<double>(&storage_)) return *d;
    if (auto i = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*i);
    if (auto u = std::get_if<std::uint64_t>(&storage_)) return static_cast<double>(*u);
    if (auto b = std::get_if<bool>(&storage_)) return *b ? 1.0 : 0.0;
    return std::nullopt;
}
const platform::Data* ArchiveObject::asData() const {
    auto p = std::get_if<std::shared_ptr<const platform::Data>>(&storage_);
    return p ? p->get() : nullptr;
}
const platform::Date* ArchiveObject::asDate() const { return std::get_if<platform::Date>(&storage_); }
const platform::URL* ArchiveObject::asURL() const {
    auto p = std::get_if<std::shared_ptr<const platform::URL>>(&storage_);
    return p ? p->get() : nullptr;
}
const ArchiveArray* ArchiveObject::asArray() const {
    auto p = std::get_if<std::shared_ptr<const ArchiveArray>>(&storage_);
    return p ? p->get() : nullptr;
}
const ArchiveDictionary* ArchiveObject::asDictionary() const {
    auto p = std::get_if<std::shared_ptr<const ArchiveDictionary>>(&storage_);
    return p ? p->get() : nullptr;
}
// Callers get an empty pointer, not an error, for an object of another kind and must test it
// before use.
const std::shared_ptr<Coding>& ArchiveObject::asCoded() const {
    auto p = std::get_if<std::shared_ptr<Coding>>(&storage_);
    return p ? *p : kNoCoded;
}

// All or nothing: one element that is no string gives nullopt, not a shortened list, while an
// empty array gives an empty list.
std::optional<std::vector<std::string>> ArchiveObject::asStringArray() const {
    auto a = asArray();
    if (!a) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(a->size());
    for (const auto& e : *a) {
        auto s = e.asString();
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

std::optional<Value> ArchiveObject::toValue() const {
    // Shared arrays may nest so that the tree they stand for is enormous.
    std::uint64_t budget = 16u << 20;
    // Numbers must be answered before the measuring below. toValueBounded() calls back into
    // toValue() for each number it meets, and without this early return the two would call each
    // other without end.
    if (kind() == Kind::Number) {
        if (auto b = std::get_if<bool>(&storage_)) return Value(*b);
        if (auto d = std::get_if<double>(&storage_)) return Value(*d);
        if (auto u = std::get_if<std::uint64_t>(&storage_)) return Value(static_cast<unsigned long long>(*u));
        // The other number types have returned by now, so what is left is a signed integer and
        // asInteger() has a value.
        return Value(*asInteger());
    }
    std::unordered_map<const void*, std::uint64_t> known;
    if (expandedCost(*this, budget, 0, known) > budget) return std::nullopt;
    return toValueBounded(*this, budget, 0);
}

// The identity of an object is the address of its shared payload. Null, numbers and dates are
// stored inline and have none, which is why the archiver writes two equal dates as two objects.
// Returning the owner and not just the address lets a caller keep that address from being reused.
std::shared_ptr<const void> ArchiveObject::identityOwner() const {
    return std::visit(
        [](const auto& x) -> std::shared_ptr<const void> {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, bool> ||
                          std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> ||
                          std::is_same_v<T, platform::Date> || std::is_same_v<T, std::uint64_t>)
                return nullptr;
            else
                return x;
        },
        storage_);
}

const void* ArchiveObject::identity() const { return identityOwner().get(); }

// --- CodingRegistry -------------------------------------------------------

namespace {
struct Registry {
    std::mutex mutex;
    // A std::map keeps its nodes in place when others are inserted. decoder() hands out pointers
    // into it that are used after the lock is released, so a container that moves its elements
    // would not do.
    std::map<std::string, CodingRegistry::Decoder> decoders;  // by canonical name
};
// Created on first use, so that classes can register from static initialisers in other files
// whatever order those run in.
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

void CodingRegistry::registerClass(const std::string& className, Decoder decoder) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Registering a name again replaces its decoder. Both spellings of a name share one entry,
    // because the canonical form is the key here and in decoder().
    r.decoders[canonicalName(className)] = std::move(decoder);
}

const CodingRegistry::Decoder* CodingRegistry::decoder(const std::string& className) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.decoders.find(canonicalName(className));
    // Entries are never removed, so the pointer stays valid.
    return it == r.decoders.end() ? nullptr : &it->second;
}

// Turns the runtime spelling of a class name into the dotted one: in "_TtC5Model4Item" the 5 takes
// "Model", the 4 takes "Item", and the result is "Model.Item". A name that does not fit this
// pattern exactly is returned unchanged, so the function can be applied to any name, also to one
// that is canonical already.
std::string CodingRegistry::canonicalName(const std::string& name) {
    // "_TtC" <length><module> <length><class>
    if (name.rfind("_TtC", 0) != 0) return name;
    std::size_t i = 4;
    std::vector<std::string> parts;
    while (i < name.size() && parts.size() < 2) {
        std::size_t len = 0, digits = 0;
        // At most six digits are read, which keeps the length below 1,000,000 and the
        // multiplication from overflowing on a long run of digits.
        while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && digits < 6) {
            len = len * 10 + static_cast<std::size_t>(name[i] - '0');
            ++i;
            ++digits;
        }
        // The length is compared with what remains, name.size() - i, and not added to i. i does
        // not pass the end, so the subtraction cannot wrap and substr() below gets a full part.
        if (digits == 0 || len == 0 || len > name.size() - i) return name;
        parts.push_back(name.substr(i, len));
        i += len;
    }
    // Text after the second part means a longer form than module and class, and such a name is
    // left as it is.
    if (parts.size() != 2 || i != name.size()) return name;
    return parts[0] + "." + parts[1];
}

// The reverse of canonicalName(): "Model.Item" becomes "_TtC5Model4Item", with the lengths counted
// in bytes. Names without exactly one dot between two non-empty parts, such as "NSDate", ".Item"
// or "A.B.C", pass through unchanged.
std::string CodingRegistry::runtimeName(const std::string& name) {
    const auto dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size() || name.find('.', dot + 1) != std::string::npos)
        return name;
    const std::string module = name.substr(0, dot), cls = name.substr(dot + 1);
    return "_TtC" + std::to_string(module.size()) + module + std::to_string(cls.size()) + cls;
}

// --- KeyedArchiver ----------------------------------------------------------

// The archiver keeps "$objects" as light records and writes the property
// list from them in one pass, in the order a value tree of the archive is
// written, so the bytes do not depend on which way they were made.

KeyedArchiver::KeyedArchiver(ClassNames names) : names_(names) {
    // Slot 0 must hold "$null", since reference 0 means null to both writer and reader. It is not
    // entered in strings_: a real text "$null" in the data then gets a slot of its own and is read
    // back as text, not as null.
    objects_.emplace_back(std::string_view("$null"));
    classKey_ = keyNumber("$class");
}

// Numbers keys in order of first use, and fields carry the number in place of the text. The map is
// keyed from the copy in keys_, not from the argument, whose characters may be gone after the
// call.
std::uint32_t KeyedArchiver::keyNumber(std::string_view key) {
    if (const auto found = keyNumbers_.find(key); found != keyNumbers_.end()) return found->second;
    const auto number = static_cast<std::uint32_t>(keys_.size());
    keys_.emplace_back(key);
    keyNumbers_.emplace(keys_.back(), number);
    return number;
}

// Copies a text into memory that lasts as long as the archiver, because objects_ and strings_ hold
// bare views of it. Texts are packed one behind the other into 64 KiB blocks taken from the arena.
std::string_view KeyedArchiver::keptText(std::string_view text) {
    constexpr std::size_t kBlock = 64 * 1024;
    // Answered apart, as an empty view may hold a null pointer, which memcpy must not be given
    // even for zero bytes.
    if (text.empty()) return std::string_view("", 0);
    if (text.size() > textRoomLeft_) {
        // The rest of the current block is given up when a text does not fit: with 100 bytes left,
        // a text of 300 starts a new block. A text of more than 64 KiB gets a block of exactly its
        // size, which leaves no room behind it.
        const std::size_t size = std::max(kBlock, text.size());
        textRoom_ = static_cast<char*>(arena_.allocate(size, 1));
        textRoomLeft_ = size;
    }
    char* kept = textRoom_;
    std::memcpy(kept, text.data(), text.size());
    textRoom_ += text.size();
    textRoomLeft_ -= text.size();
    return {kept, text.size()};
}

// The memory comes uninitialised, so the caller has to fill every entry. The span stays where it
// is while the recursion that fills it takes more from the same arena.
std::span<std::uint64_t> KeyedArchiver::referenceRoom(std::size_t count) {
    if (count == 0) return {};
    return {static_cast<std::uint64_t*>(arena_.allocate(count * sizeof(std::uint64_t), alignof(std::uint64_t))),
            count};
}

// Equal texts share one slot. The look-up uses the caller's view and the copy is made just for a
// new text; strings_ must be given the kept copy, because its keys have to stay valid for as long
// as the index is used.
UID KeyedArchiver::stringReference(std::string_view text) {
    if (const auto found = strings_.find(text)) return UID{*found};
    const std::string_view kept = keptText(text);
    const std::uint64_t index = objects_.size();
    strings_.tryEmplace(kept, index);
    objects_.emplace_back(kept);
    return UID{index};
}

void KeyedArchiver::encodeString(std::string_view text, std::string_view key) { put(key, stringReference(text)); }

void KeyedArchiver::encodeStringArray(const std::vector<std::string>& strings, std::string_view key) {
    // As reference() writes an array made of these strings: a new array is
    // never one written before.
    UID uid{0};
    // The array's frame is open between beginObject() and finishObject(), so "NS.objects" lands in
    // the array, while the put() after them lands in the object that owns it. In an otherwise
    // empty archive {"a", "b", "a"} gives slot 1 to the array, 2 to "a", 3 to "b", the references
    // 2, 3, 2, and slot 4 to the class. If nesting is too deep, the field keeps reference 0 and
    // error_ is set.
    if (const auto index = beginObject()) {
        const auto refs = referenceRoom(strings.size());
        for (std::size_t i = 0; i < strings.size(); ++i) refs[i] = stringReference(strings[i]).value;
        put("NS.objects", References(refs));
        uid = finishObject(*index, arrayClassReference(false));
    }
    put(key, uid);
}

// Either spelling is read back alike, since the registry compares canonical names.
std::string KeyedArchiver::recordedName(const std::string& name) const {
    return names_ == ClassNames::Runtime ? CodingRegistry::runtimeName(name) : name;
}

// Writes into the innermost open object, or into the top level while none is open. This is how the
// encode calls that a coded object makes inside encodeWithCoder() end up in that object's record
// without naming it.
void KeyedArchiver::put(std::string_view key, FieldValue value) {
    setField(frameDepth_ == 0 ? top_ : frames_[frameDepth_ - 1], keyNumber(key), std::move(value));
}

// A later value under the same key replaces an earlier one.
void KeyedArchiver::setField(Fields& fields, std::uint32_t key, FieldValue value) {
    for (auto& field : fields) {
        if (field.key == key) {
            field.value = std::move(value);
            return;
        }
    }
    fields.push_back(Field{key, std::move(value)});
}

// reference() has finished before put() picks a frame. Objects nested in this one have closed
// theirs by then, so the field goes to the object that is being encoded.
void KeyedArchiver::encodeObject(const ArchiveObject& object, std::string_view key) { put(key, reference(object)); }
void KeyedArchiver::encodeBool(bool value, std::string_view key) { put(key, value); }
void KeyedArchiver::encodeInteger(std::int64_t value, std::string_view key) { put(key, value); }
void KeyedArchiver::encodeDouble(double value, std::string_view key) { put(key, value); }
void KeyedArchiver::encodeFloat(float value, std::string_view key) { put(key, static_cast<double>(value)); }
void KeyedArchiver::encodeBytes(const Data& bytes, std::string_view key) {
    // Copied, because the caller's bytes need not last until encodedData() runs. At least one byte
    // is requested, so that empty data has an address too. The bytes stay in the field itself and
    // get no slot in objects_.
    auto* kept = static_cast<std::uint8_t*>(arena_.allocate(std::max<std::size_t>(bytes.size(), 1), 1));
    std::copy(bytes.begin(), bytes.end(), kept);
    put(key, Bytes{{kept, bytes.size()}});
}

// One record serves all objects of a class. The list of classes given with the first use of a name
// is the one written; for a name already recorded the list is ignored. The size of objects_ taken
// before the insertion is the index the new record gets.
UID KeyedArchiver::classReference(const std::string& name, const std::vector<std::string>& classes) {
    auto [it, inserted] = classes_.try_emplace(name, objects_.size());
    if (inserted) objects_.emplace_back(std::make_unique<const ClassEntry>(ClassEntry{name, classes}));
    return UID{it->second};
}

// Returns the slot of an object and writes the object first if it has none yet. Strings and
// numbers are shared by value, other objects by the identity of their payload. An instance takes
// its slot, then its contents are encoded recursively, then its class is recorded and the frame
// closed.
UID KeyedArchiver::reference(const ArchiveObject& object) {
    using Kind = ArchiveObject::Kind;
    const Kind kind = object.kind();
    if (kind == Kind::Null) return UID{0};
    if (kind == Kind::String) return stringReference(*std::get<std::shared_ptr<const std::string>>(object.storage_));
    if (kind == Kind::Number) {
        // Equal numbers share one object, as equal strings do.
        Value number = *object.toValue();
        // Numbers are matched by type and bit pattern, so true, 1 and 1.0 stay three separate
        // objects and come back with their own types. Comparing bits also keeps 0.0 apart from
        // -0.0 and lets a NaN match itself, which == would not.
        const std::uint64_t bits = std::visit(
            [](const auto& x) -> std::uint64_t {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, double>) return std::bit_cast<std::uint64_t>(x);
                else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> ||
                                   std::is_same_v<T, std::uint64_t>)
                    return static_cast<std::uint64_t>(x);
                else return 0;
            },
            number.storage());
        auto [it, inserted] = numbers_.try_emplace({number.storage().index(), bits}, objects_.size());
        if (inserted) objects_.emplace_back(std::make_unique<const Value>(std::move(number)));
        return UID{it->second};
    }
    const void* identity = object.identity();
    if (identity) {
        if (const auto found = identities_.find(identity)) return UID{*found};
    }
    const std::uint64_t index = objects_.size();
    if (identity) {
        // Entered before the contents are encoded. An object that is reached again from inside
        // itself then finds this index, where the recursion would otherwise not end.
        identities_.tryEmplace(identity, index);
        // Holds the payload until the archiver goes. An encodeWithCoder() may pass a temporary
        // object; if its memory were freed and used for another one, the new object would be taken
        // for the old and lost from the archive.
        identityOwners_.push_back(object.identityOwner());
    }
    // Data needs no frame and no class: the record shares the payload and is written as plain
    // property-list data. Nothing has been added to objects_ since index was taken, so the new
    // record lands exactly there.
    if (kind == Kind::Data) {
        objects_.emplace_back(std::get<std::shared_ptr<const platform::Data>>(object.storage_));
        return UID{index};
    }
    // beginObject() reserves the same slot as index, because no record was added in between. On
    // refusal it has opened no frame, so finishObject() must not be reached.
    if (!beginObject()) return UID{0};
    UID classUID;
    switch (kind) {
    case Kind::Date: {
        static const std::vector<std::string> classes{"NSDate", "NSObject"};
        put("NS.time", object.asDate()->secondsSinceReferenceDate);
        classUID = classReference("NSDate", classes);
        break;
    }
    case Kind::URL: {
        static const std::vector<std::string> classes{"NSURL", "NSObject"};
        // The base is written as null because the text below is the absolute form and needs none
        // to be resolved.
        put("NS.base", UID{0});
        put("NS.relative", reference(ArchiveObject(object.asURL()->absoluteString())));
        classUID = classReference("NSURL", classes);
        break;
    }
    case Kind::Array: {
        const ArchiveArray& elements = *object.asArray();
        const auto refs = referenceRoom(elements.size());
        // The references keep the order of the elements, and an element met before contributes the
        // number it already has. A null element becomes 0.
        for (std::size_t i = 0; i < elements.size(); ++i) refs[i] = reference(elements[i]).value;
        put("NS.objects", References(refs));
        classUID = arrayClassReference(object.isMutable());
        break;
    }
    case Kind::Dictionary: {
        static const std::vector<std::string> immutable{"NSDictionary", "NSObject"};
        static const std::vector<std::string> mutableClasses{"NSMutableDictionary", "NSDictionary", "NSObject"};
        const ArchiveDictionary& pairs = *object.asDictionary();
        const auto keys = referenceRoom(pairs.size());
        const auto values = referenceRoom(pairs.size());
        // Key and value are encoded in turn, so their slots alternate, while the two lists stay
        // parallel: entry i of one belongs to entry i of the other. The reader refuses lists of
        // different length.
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            keys[i] = reference(pairs[i].first).value;
            values[i] = reference(pairs[i].second).value;
        }
        put("NS.keys", References(keys));
        put("NS.objects", References(values));
        classUID = object.isMutable() ? classReference("NSMutableDictionary", mutableClasses)
                                      : classReference("NSDictionary", immutable);
        break;
    }
    default: {
        const auto& coded = object.asCoded();
        // Calls back into the encode methods, whose fields land in the frame opened above. The
        // class is recorded after this, so objects first met among the fields have lower slots
        // than a class that is new.
        coded->encodeWithCoder(*this);
        const std::string className = recordedName(coded->className());
        // The common case once a class has been seen: its superclass names need not be asked for
        // and converted again.
        if (auto it = classes_.find(className); it != classes_.end()) {
            classUID = UID{it->second};
            break;
        }
        std::vector<std::string> classes{className};
        for (const auto& s : coded->superclassNames()) classes.push_back(recordedName(s));
        classUID = classReference(className, classes);
        break;
    }
    }
    return finishObject(index, classUID);
}

UID KeyedArchiver::arrayClassReference(bool isMutable) {
    static const std::vector<std::string> immutable{"NSArray", "NSObject"};
    static const std::vector<std::string> mutableClasses{"NSMutableArray", "NSArray", "NSObject"};
    return isMutable ? classReference("NSMutableArray", mutableClasses) : classReference("NSArray", immutable);
}

std::optional<std::uint64_t> KeyedArchiver::beginObject() {
    // Reserve the slot first: the object's own references come after it, and a
    // reference back to it (a cycle in the graph) finds the slot.
    const std::uint64_t index = objects_.size();
    objects_.emplace_back();
    // The slot is already taken at this point and remains empty, but no frame is opened. The
    // caller must return without finishObject(), which would otherwise close the frame of the
    // enclosing object.
    if (frameDepth_ >= kMaxArchiveDepth) {
        if (error_.empty()) error_ = "objects are nested too deeply to archive";
        return std::nullopt;
    }
    // A frame is cleared and not destroyed when its object is done, so the next object at the same
    // depth reuses its memory. Growing frames_ may move the frames; no reference to one may be
    // kept while nested objects are encoded.
    if (frameDepth_ == frames_.size()) frames_.emplace_back();
    frames_[frameDepth_++].clear();
    return index;
}

// Closes the innermost frame, so the objects nested in this one must have been finished before.
// The fields move from the reusable frame to the arena, where they stay until the archive is
// written.
UID KeyedArchiver::finishObject(std::uint64_t index, UID classUID) {
    Fields& frame = frames_[frameDepth_ - 1];
    setField(frame, classKey_, classUID);
    // Sorted by key as they leave the frame: the positions are sorted, not
    // the fields, each of which would be moved several times. The objects of
    // a class mostly come with the same keys in the same order: the order
    // found for the last of them serves the next one with those keys.
    SortedKeys& last = sortedKeysByClass_[classUID.value];
    // Number and sequence of the keys must both agree, as the stored order consists of positions.
    // The same keys encoded in another sequence are sorted afresh.
    const bool sameKeys = last.keys.size() == frame.size() &&
                          std::equal(frame.begin(), frame.end(), last.keys.begin(),
                                     [](const Field& field, std::uint32_t key) { return field.key == key; });
    if (!sameKeys) {
        last.keys.resize(frame.size());
        for (std::size_t i = 0; i < frame.size(); ++i) last.keys[i] = frame[i].key;
        // order lists positions in the frame by ascending key text. Fields encoded as "name",
        // "age", "$class" give the order 2, 1, 0, because "$" sorts before letters.
        last.order.resize(frame.size());
        for (std::uint32_t i = 0; i < last.order.size(); ++i) last.order[i] = i;
        std::sort(last.order.begin(), last.order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return keys_[frame[a].key] < keys_[frame[b].key]; });
    }
    const std::vector<std::uint32_t>& order = last.order;
    // The arena frees nothing one by one, and a field needs nothing done when it goes.
    static_assert(std::is_trivially_destructible_v<Field>);
    auto* fields = static_cast<Field*>(arena_.allocate(order.size() * sizeof(Field), alignof(Field)));
    // The arena gives raw memory, so each field has to be constructed there; assigning to it would
    // use an object that does not exist yet.
    for (std::size_t i = 0; i < order.size(); ++i) std::construct_at(fields + i, frame[order[i]]);
    // Addressed by index, since objects_ may have grown and moved its records while the contents
    // were encoded.
    objects_[index] = FinishedFields(fields, order.size());
    frame.clear();
    --frameDepth_;
    return UID{index};
}
// Needed for the top level alone: its fields do not pass through finishObject(), which sorts those
// of the other objects.
void KeyedArchiver::sortByKey(Fields& fields) const {
    // The order a value tree keeps a dictionary's keys in.
    std::sort(fields.begin(), fields.end(), [&](const Field& a, const Field& b) { return keys_[a.key] < keys_[b.key]; });
}

// Builds the archive as a tree of values, from the same records that encodedData() writes
// directly. An object refused for its depth appears as null here, where encodedData() reports an
// error.
Value KeyedArchiver::archiveValue() const {
    const auto fieldValue = [](const FieldValue& field) {
        return std::visit(
            [](const auto& x) -> Value {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, References>) {
                    ValueArray refs;
                    refs.reserve(x.size());
                    for (auto r : x) refs.emplace_back(UID{r});
                    return Value(std::move(refs));
                } else if constexpr (std::is_same_v<T, Bytes>) {
                    return Value(Data(x.bytes.begin(), x.bytes.end()));
                } else {
                    return Value(x);
                }
            },
            field);
    };
    const auto dictionary = [&](FinishedFields fields) {
        ValueDictionary d;
        // Putting the fields into a ValueDictionary settles their order, so the top level needs no
        // sorting on this path.
        for (const auto& field : fields) d.insert_or_assign(keys_[field.key], fieldValue(field.value));
        return Value(std::move(d));
    };
    ValueArray objects;
    objects.reserve(objects_.size());
    for (const auto& record : objects_) {
        objects.push_back(std::visit(
            [&](const auto& x) -> Value {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) return Value();
                else if constexpr (std::is_same_v<T, std::string_view>) return Value(std::string(x));
                else if constexpr (std::is_same_v<T, std::unique_ptr<const Value>>) return *x;
                else if constexpr (std::is_same_v<T, std::shared_ptr<const platform::Data>>) return Value(*x);
                else if constexpr (std::is_same_v<T, FinishedFields>) return dictionary(x);
                else return Value(ValueDictionary{{"$classname", x->name}, {"$classes", Value(x->classes)}});
            },
            record));
    }
    return Value(ValueDictionary{{"$archiver", "NSKeyedArchiver"},
                                 {"$version", kArchiveVersion},
                                 {"$top", dictionary(top_)},
                                 {"$objects", std::move(objects)}});
}

std::optional<Data> KeyedArchiver::encodedData(std::string* error) {
    if (error_.empty()) {
        // An empty slot is one that beginObject() reserved and finishObject() has not filled. The
        // message is kept in error_, so a later call fails with it too.
        for (const auto& record : objects_) {
            if (std::holds_alternative<std::monostate>(record)) {
                error_ = "a property list cannot hold a null value";
                break;
            }
        }
    }
    if (!error_.empty()) {
        if (error) *error = error_;
        return std::nullopt;
    }
    using Object = BinaryPropertyListWriter::Object;
    BinaryPropertyListWriter writer;
    reserveRoom(writer);
    std::vector<Object> listRefs;  // one list's at a time
    const auto fieldObject = [&](const FieldValue& field) {
        return std::visit(
            [&](const auto& x) -> Object {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, UID>) return writer.uid(x.value);
                else if constexpr (std::is_same_v<T, bool>) return writer.boolean(x);
                else if constexpr (std::is_same_v<T, std::int64_t>) return writer.integer(x);
                else if constexpr (std::is_same_v<T, double>) return writer.real(x);
                else if constexpr (std::is_same_v<T, Bytes>) return writer.data(x.bytes);
                else {
                    // The list takes its place in the writer before its elements do and gets its
                    // contents afterwards. That parent-first sequence decides the numbering in the
                    // file and must not be changed if the bytes are to stay the same.
                    const Object list = writer.array();
                    listRefs.clear();
                    for (auto r : x) listRefs.push_back(writer.uid(r));
                    writer.setContents(list, listRefs);
                    return list;
                }
            },
            field);
    };
    std::vector<Object> pairs;
    // Each key's string object, once it is written: the writer would find it
    // again by its text for every object.
    constexpr Object kUnwritten = ~Object{0};
    // Indexed by key number. A key used by ten thousand objects is looked up by its text once and
    // taken from here the other times.
    std::vector<Object> keyObjects(keys_.size(), kUnwritten);
    const auto dictionary = [&](FinishedFields fields) {
        const Object dict = writer.dictionary();
        // Keys fill the first half and values the second: two fields give key 0, key 1, value 0,
        // value 1. One buffer is enough for every object, because a field holds a reference or a
        // plain value but no dictionary that would need the buffer at the same time.
        pairs.assign(fields.size() * 2, 0);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            Object& key = keyObjects[fields[i].key];
            if (key == kUnwritten) key = writer.string(keys_[fields[i].key]);
            pairs[i] = key;
            pairs[fields.size() + i] = fieldObject(fields[i].value);
        }
        writer.setContents(dict, pairs);
        return dict;
    };
    // The string records are distinct texts (stringReference() made sure),
    // but for "$null", so one can equal another text of the file only if it
    // equals a key, a class name, "$null" or a text of the top level. Only
    // those go through the writer's search for an equal string; the rest are
    // written as they come.
    std::unordered_set<std::string_view> sharedTexts(keys_.begin(), keys_.end());
    for (const char* text :
         {"$null", "$archiver", "NSKeyedArchiver", "$objects", "$top", "$version", "$classes", "$classname"})
        sharedTexts.insert(text);
    // If the user's data contains the text "NSArray", for instance, it must share the string
    // object of the class name and not be written a second time. The set holds views into the
    // class entries, which do not change while the file is written.
    for (const auto& r : objects_) {
        if (const auto* entry = std::get_if<std::unique_ptr<const ClassEntry>>(&r)) {
            sharedTexts.insert((*entry)->name);
            sharedTexts.insert((*entry)->classes.begin(), (*entry)->classes.end());
        }
    }
    const auto record = [&](const Record& r) {
        return std::visit(
            [&](const auto& x) -> Object {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) return 0;  // refused above
                else if constexpr (std::is_same_v<T, std::string_view>)
                    return sharedTexts.contains(x) ? writer.string(x) : writer.distinctString(x);
                else if constexpr (std::is_same_v<T, std::shared_ptr<const platform::Data>>) return writer.data(*x);
                else if constexpr (std::is_same_v<T, FinishedFields>) return dictionary(x);
                else if constexpr (std::is_same_v<T, std::unique_ptr<const Value>>) {
                    // The type of the stored value picks the writer's call, so a number goes out
                    // as the type it was encoded with.
                    if (x->isBool()) return writer.boolean(*x->asBool());
                    if (x->isReal()) return writer.real(*x->asDouble());
                    if (x->isUnsignedInteger()) return writer.unsignedInteger(*x->asUnsignedInteger());
                    return writer.integer(*x->asInteger());
                } else {
                    // "$classes" sorts before "$classname".
                    const Object dict = writer.dictionary();
                    // Each key's string is made just before its value, and the list before the
                    // names in it. The sequence of these calls fixes the object numbers, as in the
                    // other containers.
                    const Object classesKey = writer.string("$classes");
                    const Object list = writer.array();
                    std::vector<Object> names;
                    names.reserve(x->classes.size());
                    for (const auto& c : x->classes) names.push_back(writer.string(c));
                    writer.setContents(list, names);
                    const Object nameKey = writer.string("$classname");
                    const Object name = writer.string(x->name);
                    // Both keys come first, then the two values in the same order, the layout that
                    // dictionary() uses for its pairs.
                    const Object contents[4] = {classesKey, nameKey, list, name};
                    writer.setContents(dict, contents);
                    return dict;
                }
            },
            r);
    };

    // The top level's keys in their written order: $archiver, $objects, $top, $version.
    const Object root = writer.dictionary();
    // Entries 0 to 3 are the keys and 4 to 7 their values, so the value of key i is at i + 4. They
    // are filled out of sequence because each value is created right after its key.
    Object top[8];
    top[0] = writer.string("$archiver");
    top[4] = writer.string("NSKeyedArchiver");
    top[1] = writer.string("$objects");
    top[5] = writer.array();
    std::vector<Object> objects;
    objects.reserve(objects_.size());
    for (const auto& r : objects_) objects.push_back(record(r));
    // The list was created before its records and can be filled only now that each record has its
    // object.
    writer.setContents(top[5], objects);
    top[2] = writer.string("$top");
    // Sorted as a copy, so that top_ keeps the sequence in which its fields were encoded.
    Fields topFields = top_;
    sortByKey(topFields);
    top[6] = dictionary(topFields);
    top[3] = writer.string("$version");
    top[7] = writer.integer(kArchiveVersion);
    writer.setContents(root, top);
    return writer.finish();
}

// What encodedData() writes, counted from above: every record and field
// becomes at most one object of the writer, a list of references one more
// per reference; a UID takes at most nine bytes. Keys repeat from object to
// object and are written once each, so their texts are left to grow the room.
void KeyedArchiver::reserveRoom(BinaryPropertyListWriter& writer) const {
    constexpr std::size_t kMarker = 10, kScalar = 17, kUID = 9;
    std::size_t objects = 16, strings = 8, references = 16, bytes = 64;
    // An array of three elements, with the fields "NS.objects" and "$class", counts 1 + 2 * 2 + 3
    // = 8 objects, 2 * 2 + 3 = 7 references and 3 * 9 + 17 = 44 bytes.
    const auto countFields = [&](FinishedFields fields) {
        objects += 1 + 2 * fields.size();
        references += 2 * fields.size();
        for (const auto& field : fields) {
            if (const auto* list = std::get_if<References>(&field.value)) {
                objects += list->size();
                references += list->size();
                bytes += kUID * list->size();
            } else if (const auto* data = std::get_if<Bytes>(&field.value)) {
                bytes += kMarker + data->bytes.size();
            } else {
                bytes += kScalar;
            }
        }
    };
    for (const auto& record : objects_) {
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::string_view>) {
                    // Only the few that equal a key or a class name are
                    // looked up by the writer: counted with the keys below.
                    ++objects;
                    // UTF-16 takes at most two bytes for each byte of UTF-8.
                    bytes += kMarker + 2 * x.size();
                } else if constexpr (std::is_same_v<T, std::shared_ptr<const platform::Data>>) {
                    ++objects;
                    bytes += kMarker + x->size();
                } else if constexpr (std::is_same_v<T, std::unique_ptr<const Value>>) {
                    ++objects;
                    bytes += kScalar;
                } else if constexpr (std::is_same_v<T, FinishedFields>) {
                    countFields(x);
                } else if constexpr (std::is_same_v<T, std::unique_ptr<const ClassEntry>>) {
                    // The strings are two keys, the class name and the listed classes; the
                    // references are two keys, two values and one for each listed class. A class
                    // with two names in its list counts 8 objects, 5 strings and 6 references.
                    objects += 6 + x->classes.size();
                    strings += 3 + x->classes.size();
                    references += 4 + x->classes.size();
                }
            },
            record);
    }
    countFields(top_);
    strings += 2 * keys_.size();
    writer.reserve(objects, strings, references, bytes);
}

// Uses a fresh archiver for each call, so slots, shared strings and identities do not carry over
// from one archive to the next.
std::optional<Data> KeyedArchiver::archivedData(const ArchiveObject& root, std::string* error, ClassNames names) {
    KeyedArchiver archiver(names);
    archiver.encodeRootObject(root);
    return archiver.encodedData(error);
}

// --- KeyedUnarchiver --------------------------------------------------------

// What a class record of the file names, resolved once.
struct KeyedUnarchiver::ClassRecord {
    bool named = false;     // has a "$classname"
    std::string className;  // as written
    std::string chosen;     // the class decoded: the first of the record's classes that is known
    const CodingRegistry::Decoder* decoder = nullptr;  // for a class that is not built in
    std::string refusal;    // why objects of this class cannot be decoded here
};

// The list of objects is opened once, and cache_ and inProgress_ get one entry for each of its
// slots, so a single comparison with objectCount_ covers all three. The budget grows with the
// input: 1,000 bytes may expand to 64,000 + 1,048,576 = 1,112,576 bytes. allowed is kept as a
// pointer and must outlive the unarchiver; null means that any known class may be decoded.
KeyedUnarchiver::KeyedUnarchiver(const BinaryPropertyList& plist, Object objects, std::size_t inputSize,
                                 const std::set<std::string>* allowed, std::size_t maximumListCount)
    : plist_(plist),
      objects_(objects),
      objectList_(plist.contents(objects)),
      objectCount_(objectList_.count),
      allowed_(allowed),
      cache_(objectCount_),
      inProgress_(objectCount_, 0),
      budget_(64 * static_cast<std::uint64_t>(inputSize) + (1u << 20)),
      maximumListCount_(maximumListCount) {}

UnarchiveResult KeyedUnarchiver::unarchiveTopLevelObject(const Data& data) { return unarchive(data, nullptr); }

UnarchiveResult KeyedUnarchiver::unarchiveTopLevelObject(std::span<const std::uint8_t> bytes) {
    return unarchive(bytes, nullptr);
}

UnarchiveResult KeyedUnarchiver::unarchiveTopLevelObject(const Data& data, const std::set<std::string>& allowed) {
    // SIZE_MAX stands for no limit on the length of a list; the budget still applies.
    return unarchiveTopLevelObject(data, allowed, SIZE_MAX);
}

UnarchiveResult KeyedUnarchiver::unarchiveTopLevelObject(const Data& data, const std::set<std::string>& allowed,
                                                         std::size_t maximumListCount) {
    std::set<std::string> canonical;
    // Made canonical here as classRecord() does with the names in the file, so the caller may list
    // a class in either spelling.
    for (const auto& name : allowed) canonical.insert(CodingRegistry::canonicalName(name));
    return unarchive(data, &canonical, maximumListCount);
}

// Checks the outer structure step by step, each with its own message, before any object is
// decoded. The later steps rely on the earlier ones: the reader may take it for granted that
// "$objects" is a list and that its first entry is "$null".
UnarchiveResult KeyedUnarchiver::unarchive(std::span<const std::uint8_t> data, const std::set<std::string>* allowed,
                                           std::size_t maximumListCount) {
    using Kind = BinaryPropertyList::Kind;
    UnarchiveResult result;
    std::string error;
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    // Archives are binary; one kept as XML is read into a value and read
    // again from its binary form, so that both take the same checked path.
    std::optional<Data> binary;
    if (bytes.substr(0, 6) != "bplist") {
        auto xml = PropertyList::read(bytes);
        if (xml) binary = PropertyList::write(*xml.value, PropertyListFormat::Binary, &error);
        else error = xml.error;
        if (!binary) {
            result.error = "The data is not a keyed archive: " + error;
            return result;
        }
        // From here on bytes points into binary, which therefore has to live until decoding is
        // done.
        bytes = std::string_view(reinterpret_cast<const char*>(binary->data()), binary->size());
    }
    const auto plist = BinaryPropertyList::open(bytes, error);
    if (!plist) {
        result.error = "The data is not a keyed archive: " + error;
        return result;
    }
    const Object root = plist->top();
    if (plist->kind(root) != Kind::Dictionary) {
        result.error = "The data is not a keyed archive: its top level is not a dictionary";
        return result;
    }
    const auto archiver = plist->find(root, "$archiver");
    if (!archiver || !plist->stringEquals(*archiver, "NSKeyedArchiver")) {
        result.error = "The data is not a keyed archive: \"$archiver\" is not \"NSKeyedArchiver\"";
        return result;
    }
    const auto version = plist->find(root, "$version");
    // The kind is tested as well as the value, so a version stored as the real number 100000.0 is
    // refused.
    if (!version || plist->kind(*version) != Kind::Integer || plist->value(*version) != Value(kArchiveVersion)) {
        result.error = "The keyed archive has an unsupported \"$version\" (expected 100000)";
        return result;
    }
    const auto top = plist->find(root, "$top");
    if (!top || plist->kind(*top) != Kind::Dictionary) {
        result.error = "The keyed archive has no \"$top\" dictionary";
        return result;
    }
    const auto objects = plist->find(root, "$objects");
    // The size is checked before element 0 is read. That element must be "$null", because
    // objectAt() takes reference 0 for null without looking at what is stored there.
    if (!objects || plist->kind(*objects) != Kind::Array || plist->size(*objects) == 0 ||
        !plist->stringEquals(plist->element(*objects, 0), "$null")) {
        result.error = "The keyed archive has no \"$objects\" list beginning with \"$null\"";
        return result;
    }
    // What a large archive decodes to is of about twice its size, in many
    // small pieces.
    std::optional<memory::HeapAhead> ahead;
    // Held in the optional so that it lasts until the function returns, and left out for small
    // input: from 256 KiB on, room for twice the input is asked for, 600 KiB for an archive of 300
    // KiB.
    if (data.size() >= kLargeArchive) ahead.emplace(2 * data.size());
    KeyedUnarchiver unarchiver(*plist, *objects, data.size(), allowed, maximumListCount);
    static const std::string noClass;
    // "$top" is opened as a frame like that of an object, so the same lookup() finds "root" in it.
    // The frame keeps a pointer to the class name, which is why the empty name is static.
    unarchiver.pushFrame(*top, &noClass);
    // An archive without a "root" entry gives a null object and no error.
    if (const auto rootObject = unarchiver.lookup("root")) result.object = unarchiver.object(*rootObject);
    if (unarchiver.failed()) {
        // Whatever was decoded before the failure is dropped, so a caller does not get half an
        // object along with an error.
        result.object = {};
        result.error = "The keyed archive is damaged: " + unarchiver.error_;
        result.listTooLong = unarchiver.listTooLong_;
    }
    return result;
}

// The first message is kept. After it the decode methods return empty values, and complaints that
// follow from those would hide the cause.
void KeyedUnarchiver::failWithError(std::string message) {
    if (error_.empty()) error_ = std::move(message);
}

bool KeyedUnarchiver::charge(std::size_t bytes) {
    // Compared before subtracting, as the budget is unsigned and would wrap round to a huge
    // allowance. Nothing is given back later: the budget bounds the total of what is charged, not
    // what is held at one time.
    if (bytes > budget_) {
        failWithError("the archive expands beyond the allowed size");
        return false;
    }
    budget_ -= bytes;
    return true;
}

// Checks the length first, so that listTooLong_ tells this refusal apart from an exhausted budget.
// Call it before reserving memory, since the count comes from the file. An elementSize of 0
// applies the length limit alone, for a caller that charges the contents itself.
bool KeyedUnarchiver::chargeList(std::uint64_t count, std::size_t elementSize, std::uint64_t index) {
    if (count > maximumListCount_) {
        listTooLong_ = true;
        failWithError("object " + std::to_string(index) + " is a list of " + std::to_string(count) +
                      " elements, more than the " + std::to_string(maximumListCount_) + " allowed");
        return false;
    }
    return charge(count * elementSize);
}

// Lists the keys of one dictionary so that lookup() can search them without going through the
// property list each time. The frame's memory is reused by the next object at this depth.
void KeyedUnarchiver::pushFrame(Object dict, const std::string* className) {
    if (frameCount_ == frames_.size()) frames_.emplace_back();
    Frame& frame = frames_[frameCount_++];
    frame.className = className;
    frame.keys.clear();
    const auto pairs = plist_.contents(dict);
    for (std::uint64_t i = 0; i < pairs.count; ++i) {
        const Object key = plist_.keyAt(pairs, i);
        // The text is noted here if it can be viewed directly in the file. Where it cannot,
        // lookup() falls back on comparing through the property list.
        frame.keys.push_back(Key{plist_.textInPlace(key), key, plist_.valueAt(pairs, i)});
    }
}

std::optional<KeyedUnarchiver::Object> KeyedUnarchiver::lookup(std::string_view key) const {
    // After a failure each key counts as missing, so a decoder that goes on reading gets defaults
    // and comes to its end without decoding more.
    if (frameCount_ == 0 || failed()) return std::nullopt;
    const auto& keys = frames_[frameCount_ - 1].keys;
    // From the back: of a key written twice, the later one counts.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
        if (k->text ? *k->text == key : plist_.stringEquals(k->key, key)) return k->value;
    return std::nullopt;
}

// Gives the name as the file has it, not the superclass that may have been chosen for decoding. A
// decoder used for several classes can tell from it which one was archived.
const std::string& KeyedUnarchiver::currentClassName() const {
    static const std::string none;
    return frameCount_ == 0 ? none : *frames_[frameCount_ - 1].className;
}

bool KeyedUnarchiver::containsValueForKey(std::string_view key) const { return lookup(key).has_value(); }

// A missing key gives a null object and is no failure; a decoder that needs the key has to check
// for null itself.
ArchiveObject KeyedUnarchiver::decodeObject(std::string_view key) {
    const auto v = lookup(key);
    return v ? object(*v) : ArchiveObject();
}

// Reads a string slot without creating or caching an object. nullopt means that the slot is not a
// plain string and records no error, so the caller can try the general way, which reports what is
// wrong.
std::optional<std::string> KeyedUnarchiver::plainString(std::uint64_t index) const {
    if (index == 0 || index >= objectCount_) return std::nullopt;
    if (cache_[index]) {
        const auto* text = cache_[index]->asString();
        return text ? std::optional<std::string>(*text) : std::nullopt;
    }
    const Object o = plist_.element(objectList_, index);
    if (plist_.kind(o) != BinaryPropertyList::Kind::String) return std::nullopt;
    return plist_.string(o);
}

// The short way for a list of plain strings. nullopt mostly means that the list does not qualify
// and the general way should decide; if a limit was hit, failed() is set as well and the caller
// must stop.
std::optional<std::vector<std::string>> KeyedUnarchiver::plainStringArray(Object reference) {
    using Kind = BinaryPropertyList::Kind;
    const auto uid = plist_.uid(reference);
    // A list that was decoded before is left to the general way, which finds it in the cache, and
    // one that lies too deep is left to it as well, so that it reports the error.
    if (!uid || *uid == 0 || *uid >= objectCount_ || cache_[*uid] || depth_ >= kMaxArchiveDepth) return std::nullopt;
    const Object o = plist_.element(objectList_, *uid);
    if (plist_.kind(o) != Kind::Dictionary) return std::nullopt;
    const auto classRef = plist_.find(o, "$class");
    const auto classUID = classRef ? plist_.uid(*classRef) : std::nullopt;
    if (!classUID || *classUID == 0 || *classUID >= objectCount_) return std::nullopt;
    const ClassRecord& record = classRecord(*classUID);
    // The record's refusal is respected here, so the short way does not get round the list of
    // allowed classes; the general way then raises the error.
    if (!record.named || !record.refusal.empty() || !isArrayClass(record.chosen)) return std::nullopt;
    const auto refs = plist_.find(o, "NS.objects");
    if (!refs || plist_.kind(*refs) != Kind::Array) return std::nullopt;
    const auto list = plist_.contents(*refs);
    const std::uint64_t n = list.count;
    // Every element is checked and charged before anything is copied: one
    // long text named a hundred thousand times is a small file that would
    // ask for gigabytes. What the copies will cost is charged here, once.
    std::uint64_t cost = 0;
    // Each text is measured once, however often the list names it.
    std::unordered_map<std::uint64_t, std::uint64_t> measured;
    for (std::uint64_t i = 0; i < n; ++i) {
        const auto element = plist_.uid(plist_.element(list, i));
        if (!element) return std::nullopt;
        if (*element == 0) continue;  // null, left out as arrays leave it out
        if (*element >= objectCount_) return std::nullopt;
        if (const auto known = measured.find(*element); known != measured.end()) {
            // A text is measured once but charged each time the list names it, because each
            // mention becomes a copy: three references to a text of 1,000 bytes cost 3 * (1,000 +
            // sizeof(std::string)).
            cost += known->second;
            continue;
        }
        std::uint64_t size = 0;
        if (cache_[*element]) {
            const auto* text = cache_[*element]->asString();
            if (!text) return std::nullopt;
            size = text->size();
        } else {
            const Object s = plist_.element(objectList_, *element);
            if (plist_.kind(s) != Kind::String) return std::nullopt;
            // A text kept as UTF-16 takes up to three bytes a unit as UTF-8.
            size = plist_.textInPlace(s) ? plist_.size(s) : 3 * plist_.size(s);
        }
        measured.emplace(*element, size + sizeof(std::string));
        cost += size + sizeof(std::string);
    }
    // The element size is 0 because the strings are charged through cost. The length limit applies
    // to n, which still includes null entries.
    if (!chargeList(n, 0, *uid) || !charge(cost)) return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        const auto element = *plist_.uid(plist_.element(list, i));
        if (element == 0) continue;
        // The result can be used without a test: the first loop has shown that each index other
        // than 0 is a string, and nothing has changed the cache since.
        strings.push_back(*plainString(element));
    }
    return strings;
}

std::optional<std::string> KeyedUnarchiver::decodeString(std::string_view key) {
    const auto v = lookup(key);
    if (!v) return std::nullopt;
    // A plain string is read where it lies: there is nothing to share, so
    // it is neither built as an object nor kept.
    if (const auto uid = plist_.uid(*v)) {
        if (auto text = plainString(*uid)) {
            // Charged on each read, not once per slot, since each call makes a new copy of the
            // text.
            if (!charge(text->size())) return std::nullopt;
            return text;
        }
    }
    // Reached for a text held in place and for instances of the string classes. The copy returned
    // is charged on top of the object that object() builds or finds.
    auto o = object(*v);
    auto s = o.asString();
    if (!s || !charge(s->size())) return std::nullopt;
    return *s;
}

std::optional<std::vector<std::string>> KeyedUnarchiver::decodeStringArray(std::string_view key) {
    const auto v = lookup(key);
    if (!v) return std::nullopt;
    // A list of plain strings, as most are, is read where it lies; anything
    // else (and anything wrong with it) takes the general way. Either way
    // the copies are charged before they are made.
    if (auto strings = plainStringArray(*v)) return strings;
    // Tells the two meanings of an empty answer apart: a list that is merely not plain goes on to
    // the general way, one that broke a limit ends here.
    if (failed()) return std::nullopt;
    const auto o = object(*v);
    const auto* elements = o.asArray();
    if (!elements) return std::nullopt;
    std::uint64_t cost = 0;
    for (const auto& e : *elements) {
        const auto* text = e.asString();
        // An element of another kind gives nullopt for the whole list but does not mark the
        // archive as damaged.
        if (!text) return std::nullopt;
        cost += text->size() + sizeof(std::string);
    }
    if (!charge(cost)) return std::nullopt;
    return o.asStringArray();
}

bool KeyedUnarchiver::decodeBool(std::string_view key) {
    using Kind = BinaryPropertyList::Kind;
    const auto found = lookup(key);
    const auto v = found ? number(*found) : std::nullopt;
    if (!v) return false;
    const Kind kind = plist_.kind(*v);
    // A real number gives false whatever its value, and so does a missing key; integers count as
    // true when they are not 0.
    if (kind != Kind::Bool && kind != Kind::Integer) return false;
    return plist_.value(*v).asBool().value_or(false);
}

std::int64_t KeyedUnarchiver::decodeInteger(std::string_view key) {
    using Kind = BinaryPropertyList::Kind;
    const auto found = lookup(key);
    const auto v = found ? number(*found) : std::nullopt;
    if (!v) return 0;
    const Kind kind = plist_.kind(*v);
    // Booleans and reals are accepted besides integers. A number that Value cannot give as a
    // signed 64-bit integer yields 0, the same as a missing key.
    if (kind != Kind::Bool && kind != Kind::Integer && kind != Kind::Real) return 0;
    return plist_.value(*v).asInteger().value_or(0);
}

double KeyedUnarchiver::decodeDouble(std::string_view key) {
    using Kind = BinaryPropertyList::Kind;
    const auto found = lookup(key);
    const auto v = found ? number(*found) : std::nullopt;
    if (!v) return 0;
    const Kind kind = plist_.kind(*v);
    // A boolean is not accepted here, unlike in decodeInteger(): a stored true read as a double
    // gives 0.
    if (kind != Kind::Integer && kind != Kind::Real) return 0;
    return plist_.value(*v).asDouble().value_or(0);
}

float KeyedUnarchiver::decodeFloat(std::string_view key) { return static_cast<float>(decodeDouble(key)); }

std::optional<Data> KeyedUnarchiver::decodeBytes(std::string_view key) {
    const auto v = lookup(key);
    // Matches encodeBytes(), which keeps the bytes in the field: a reference to a data object
    // gives nullopt here. The charge stands last, so it is made for real data alone and before the
    // copy.
    if (!v || plist_.kind(*v) != BinaryPropertyList::Kind::Data || !charge(plist_.size(*v))) return std::nullopt;
    return *plist_.value(*v).asData();
}

std::optional<Data> KeyedUnarchiver::decodeData(std::string_view key) {
    // Bytes held in the field come first, then a reference to a data object. The test of failed()
    // in between keeps data that exceeded the budget from being tried a second time.
    if (auto bytes = decodeBytes(key)) return bytes;
    if (failed()) return std::nullopt;
    const auto o = decodeObject(key);
    const Data* data = o.asData();
    if (!data || !charge(data->size())) return std::nullopt;
    return *data;
}

// A UID is a reference into "$objects" and goes through the cache; anything else is the value
// itself, held in place, and is converted anew each time it is met.
ArchiveObject KeyedUnarchiver::object(Object value) {
    if (const auto uid = plist_.uid(value)) return objectAt(*uid);
    return inlineObject(value);
}

// Our archiver refers to every object, but a file made by another writer may
// hold a key's text, data or whole list in place: read as missing, such a
// file's lists came out empty. What is held in place is read as the
// object it stands for; the elements of a list held in place may in turn be
// references or values. The file was checked for depth and for what it
// expands to when it was opened; each copy is charged all the same, as one
// long text may be named by many elements.
ArchiveObject KeyedUnarchiver::inlineObject(Object value) {
    using Kind = BinaryPropertyList::Kind;
    if (failed()) return {};
    switch (plist_.kind(value)) {
    case Kind::Bool:
    case Kind::Real:
    case Kind::Integer: {
        const Value v = plist_.value(value);
        if (v.isBool()) return ArchiveObject::number(*v.asBool());
        if (v.isReal()) return ArchiveObject::number(*v.asDouble());
        if (v.isInteger()) return ArchiveObject::number(*v.asInteger());
        return ArchiveObject::number(*v.asUnsignedInteger());
    }
    case Kind::Date:
        return ArchiveObject(*plist_.value(value).asDate());
    case Kind::String: {
        std::string text = plist_.string(value);
        if (!charge(text.size() + sizeof(std::string))) return {};
        return ArchiveObject(std::move(text));
    }
    case Kind::Data: {
        if (!charge(plist_.size(value))) return {};
        return ArchiveObject(*plist_.value(value).asData());
    }
    case Kind::Array:
    case Kind::Dictionary:
        break;
    default:
        return {};
    }
    // Shares depth_ with objectAt(), so lists held in place and archived instances count against
    // one limit however they alternate. Without it the recursion could exhaust the stack.
    if (depth_ >= kMaxArchiveDepth) {
        failWithError("objects are nested too deeply");
        return {};
    }
    // Restores the depth on each of the early returns below.
    struct Deeper {
        std::size_t& depth;
        explicit Deeper(std::size_t& d) : depth(++d) {}
        ~Deeper() { --depth; }
    } deeper(depth_);
    const auto contents = plist_.contents(value);
    const std::uint64_t n = contents.count;
    if (plist_.kind(value) == Kind::Array) {
        // There is no slot number to name in a message for a list held in place, so 0 is passed.
        if (!chargeList(n, sizeof(ArchiveObject), 0)) return {};
        ArchiveArray elements;
        elements.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            auto e = object(plist_.element(contents, i));
            if (failed()) return {};
            if (!e.isNull()) elements.push_back(std::move(e));
        }
        return ArchiveObject(std::move(elements));
    }
    if (!chargeList(n, 2 * sizeof(ArchiveObject), 0)) return {};
    ArchiveDictionary pairs;
    pairs.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        auto k = object(plist_.keyAt(contents, i));
        auto v = object(plist_.valueAt(contents, i));
        if (failed()) return {};
        // A pair is dropped as a whole if either half is null. Equal keys are both kept, as the
        // result is a list of pairs.
        if (!k.isNull() && !v.isNull()) pairs.emplace_back(std::move(k), std::move(v));
    }
    return ArchiveObject(std::move(pairs));
}

// Follows a single reference at most and returns the property-list object itself, so reading a
// number builds and caches nothing. A reference out of range or to something else gives nullopt,
// not a failure.
std::optional<KeyedUnarchiver::Object> KeyedUnarchiver::number(Object value) const {
    using Kind = BinaryPropertyList::Kind;
    const auto isNumber = [&](Object o) {
        const Kind kind = plist_.kind(o);
        return kind == Kind::Bool || kind == Kind::Integer || kind == Kind::Real;
    };
    if (isNumber(value)) return value;
    const auto uid = plist_.uid(value);
    if (!uid || *uid == 0 || *uid >= objectCount_) return std::nullopt;
    const Object referred = plist_.element(objectList_, *uid);
    return isNumber(referred) ? std::optional<Object>(referred) : std::nullopt;
}

// Decodes a slot of "$objects" once and answers from the cache afterwards. Instances recurse
// through instance(), whose decoder may come back here for the objects it refers to.
ArchiveObject KeyedUnarchiver::objectAt(std::uint64_t index) {
    using Kind = BinaryPropertyList::Kind;
    if (failed() || index == 0) return {};
    if (index >= objectCount_) {
        failWithError("reference to object " + std::to_string(index) + " but the archive holds only " +
                      std::to_string(objectCount_) + " objects");
        return {};
    }
    // The copy shares its payload with the cached object, so two references to one slot yield the
    // same array or coded object, as in the graph that was archived.
    if (cache_[index]) return *cache_[index];
    // A coded object exists only once its decoder has returned, so a reference back to one in
    // progress has nothing to point to. The archive is refused, where going on would recurse
    // without end.
    if (inProgress_[index]) {
        failWithError("object " + std::to_string(index) + " contains itself");
        return {};
    }
    const Object o = plist_.element(objectList_, index);
    ArchiveObject result;
    switch (plist_.kind(o)) {
    case Kind::Bool:
    case Kind::Real:
    case Kind::Integer: {
        const Value v = plist_.value(o);
        if (v.isBool()) result = ArchiveObject::number(*v.asBool());
        else if (v.isReal()) result = ArchiveObject::number(*v.asDouble());
        else if (v.isInteger()) result = ArchiveObject::number(*v.asInteger());
        else result = ArchiveObject::number(*v.asUnsignedInteger());  // above 2^63 - 1
        break;
    }
    case Kind::String:
        // Not charged: the cache lets each slot be converted once, so these texts are bounded by
        // the size of the file. What is copied out later is charged by the decode methods.
        result = ArchiveObject(plist_.string(o));
        break;
    case Kind::Data:
        result = ArchiveObject(*plist_.value(o).asData());
        break;
    case Kind::Dictionary: {  // an instance of a class
        if (depth_ >= kMaxArchiveDepth) {
            failWithError("objects are nested too deeply");
            return {};
        }
        // The mark and the depth surround nothing but this call. instance() reports errors by
        // returning, so both are undone after a failure too.
        inProgress_[index] = 1;
        ++depth_;
        result = instance(index, o);
        --depth_;
        inProgress_[index] = 0;
        break;
    }
    default:
        // Lists, dates and UIDs lying bare in "$objects" are refused; there a list or date has to
        // be an instance with a class.
        failWithError("object " + std::to_string(index) + " is not an archived object");
        return {};
    }
    if (failed()) return {};
    // Reached on success alone. A null result is stored as well, so a slot that yields nothing is
    // not decoded again at the next reference.
    cache_[index] = result;
    return result;
}

const KeyedUnarchiver::ClassRecord& KeyedUnarchiver::classRecord(std::uint64_t index) {
    using Kind = BinaryPropertyList::Kind;
    // The record is entered before it is examined, so an incomplete one is remembered too, with
    // named still false. Frames hold pointers to className, so the container must not move its
    // records when others are added.
    auto [it, inserted] = classes_.try_emplace(index);
    ClassRecord& record = it->second;
    if (!inserted) return record;
    const Object o = plist_.element(objectList_, index);
    if (plist_.kind(o) != Kind::Dictionary) return record;
    const auto name = plist_.find(o, "$classname");
    if (!name || plist_.kind(*name) != Kind::String) return record;
    record.named = true;
    record.className = plist_.string(*name);
    // The class itself, then its recorded superclasses, as far as one is known.
    std::vector<std::string> candidates{record.className};
    if (const auto classes = plist_.find(o, "$classes"); classes && plist_.kind(*classes) == Kind::Array) {
        for (std::uint64_t i = 0, n = plist_.size(*classes); i < n; ++i) {
            const Object c = plist_.element(*classes, i);
            if (plist_.kind(c) == Kind::String) candidates.push_back(plist_.string(c));
        }
    }
    // The first known name wins. If "App.Sub" has no decoder but its listed superclass "App.Base"
    // has one, the object is decoded as "App.Base", while className keeps "App.Sub".
    for (auto& candidate : candidates) {
        // The built-in test comes first, so a decoder registered under a built-in name is not
        // used, and decoder stays null for such a class.
        if (isBuiltinClass(candidate) || (record.decoder = CodingRegistry::decoder(candidate))) {
            record.chosen = std::move(candidate);
            break;
        }
    }
    // The list of allowed classes is matched against the name written in the file, not the one
    // chosen: a subclass of an allowed class is refused unless listed itself, and built-in classes
    // need listing too. The refusal is stored and not raised, as plainStringArray() may ask before
    // the object is decoded.
    if (record.chosen.empty())
        record.refusal = "cannot decode an object of class \"" + record.className + "\"";
    else if (allowed_ && !allowed_->count(CodingRegistry::canonicalName(record.className)))
        record.refusal = "the class \"" + record.className + "\" is not allowed here";
    return record;
}

ArchiveObject KeyedUnarchiver::instance(std::uint64_t index, Object dict) {
    using Kind = BinaryPropertyList::Kind;
    // The object's keys are what its decoder reads, and what the built-in
    // classes below read.
    pushFrame(dict, nullptr);
    // Closes the frame on each return below. Merely the count goes down, so the frame's storage
    // remains for the next object.
    struct Pop {
        std::size_t& count;
        ~Pop() { --count; }
    } pop{frameCount_};

    const auto classRef = lookup("$class");
    const auto classUID = classRef ? plist_.uid(*classRef) : std::nullopt;
    if (!classUID || *classUID == 0 || *classUID >= objectCount_) {
        failWithError("object " + std::to_string(index) + " has no valid \"$class\"");
        return {};
    }
    const ClassRecord& record = classRecord(*classUID);
    if (!record.named) {
        failWithError("object " + std::to_string(index) + " has a class without \"$classname\"");
        return {};
    }
    if (!record.refusal.empty()) {
        failWithError(record.refusal);
        return {};
    }
    // The frame was opened without a name because "$class" has to be read from it first. The name
    // must be set before any nested object or decoder runs, since currentClassName() follows this
    // pointer without testing it.
    frames_[frameCount_ - 1].className = &record.className;
    const std::string& name = record.chosen;
    auto field = [&](const char* key) { return lookup(key); };
    auto kindOf = [&](const std::optional<Object>& o) { return o ? std::optional<Kind>(plist_.kind(*o)) : std::nullopt; };

    if (isArrayClass(name)) {
        const auto refs = field("NS.objects");
        // A missing list counts as damage and is not read as an empty array.
        if (kindOf(refs) != Kind::Array) {
            failWithError("array object " + std::to_string(index) + " has no \"NS.objects\" list");
            return {};
        }
        const auto list = plist_.contents(*refs);
        const std::uint64_t n = list.count;
        // Charged before the reserve below, so a count that would exceed the limits asks for no
        // memory.
        if (!chargeList(n, sizeof(ArchiveObject), index)) return {};
        ArchiveArray elements;
        elements.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            auto e = object(plist_.element(list, i));
            if (failed()) return {};
            // Arrays cannot hold null; an element whose decoder yielded
            // nothing is left out and the others are kept.
            if (!e.isNull()) elements.push_back(std::move(e));
        }
        // Sets reach this line too, so "NSMutableSet" gives a mutable array.
        return ArchiveObject(std::move(elements), name.rfind("NSMutable", 0) == 0);
    }
    if (isDictionaryClass(name)) {
        const auto keys = field("NS.keys");
        const auto values = field("NS.objects");
        // The loop below runs to the number of keys and reads both lists at the same position, so
        // they have to be equally long.
        if (kindOf(keys) != Kind::Array || kindOf(values) != Kind::Array || plist_.size(*keys) != plist_.size(*values)) {
            failWithError("dictionary object " + std::to_string(index) + " has unmatched \"NS.keys\" and \"NS.objects\"");
            return {};
        }
        const auto keyList = plist_.contents(*keys), valueList = plist_.contents(*values);
        const std::uint64_t n = keyList.count;
        if (!chargeList(n, 2 * sizeof(ArchiveObject), index)) return {};
        ArchiveDictionary pairs;
        pairs.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            auto k = object(plist_.element(keyList, i));
            auto v = object(plist_.element(valueList, i));
            if (failed()) return {};
            if (!k.isNull() && !v.isNull()) pairs.emplace_back(std::move(k), std::move(v));
        }
        return ArchiveObject(std::move(pairs), name == "NSMutableDictionary");
    }
    // Gives a null object, so an NSNull held in an array or dictionary disappears from it when the
    // container is read.
    if (name == "NSNull") return {};
    if (name == "NSDate") {
        const auto t = field("NS.time");
        // Whole seconds may have been stored as an integer; both forms are accepted and become a
        // double below.
        const Value time = kindOf(t) == Kind::Real || kindOf(t) == Kind::Integer ? plist_.value(*t) : Value();
        if (!time.isReal() && !time.isInteger()) {
            failWithError("date object " + std::to_string(index) + " has no \"NS.time\"");
            return {};
        }
        return ArchiveObject(Date{*time.asDouble()});
    }
    if (name == "NSString" || name == "NSMutableString") {
        const auto s = field("NS.string");
        if (kindOf(s) == Kind::String) return ArchiveObject(plist_.string(*s));
        // The text may also be a reference to a string slot. If it is missing or of another kind,
        // the object becomes null and the archive still counts as intact.
        auto referred = s ? object(*s) : ArchiveObject();
        return referred.asString() ? referred : ArchiveObject();
    }
    if (name == "NSData" || name == "NSMutableData") {
        const auto d = field("NS.data");
        if (kindOf(d) == Kind::Data) return ArchiveObject(*plist_.value(*d).asData());
        auto referred = d ? object(*d) : ArchiveObject();
        return referred.asData() ? referred : ArchiveObject();
    }
    if (name == "NSURL") {
        // The archiver here writes the absolute text with a null base. Where a file gives a real
        // base, the relative text is resolved against it.
        const auto relativeRef = field("NS.relative"), baseRef = field("NS.base");
        auto relative = relativeRef ? object(*relativeRef) : ArchiveObject();
        auto base = baseRef ? object(*baseRef) : ArchiveObject();
        // Tested after both parts are decoded, since either may have failed.
        if (failed() || !relative.asString()) return {};
        std::optional<URL> url = base.asURL() ? URL::fromString(*relative.asString(), *base.asURL())
                                              : URL::fromString(*relative.asString());
        // A text that is no URL yields no object rather than a broken one.
        return url ? ArchiveObject(std::move(*url)) : ArchiveObject();
    }

    // The built-in names have all returned above, so the record has a decoder. It reads its fields
    // through the decode methods, from the frame opened at the start of this call.
    std::shared_ptr<Coding> decoded = (*record.decoder)(*this);
    // After a failure the decoder worked with defaults, so what it built is thrown away.
    if (failed()) return {};
    return ArchiveObject(std::move(decoded));
}

}  // namespace platform
