#pragma once
// Keyed archives in the platform's documented layout: a binary property list
// {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": UID},
// "$objects": ["$null", ...]} in which objects refer to each other by UID and
// every object of a class carries "$class" -> {"$classname", "$classes"}.
//
// Model classes take part by deriving from Coding and registering a decoder:
//
//     class KeyCombo : public platform::Coding {
//     public:
//         std::string className() const override { return "frelt.KeyCombo"; }
//         void encodeWithCoder(platform::KeyedArchiver& coder) const override {
//             coder.encodeInteger(key, "key");
//             ...
//         }
//         static std::shared_ptr<KeyCombo> initWithCoder(platform::KeyedUnarchiver& coder);
//     };
//     platform::CodingRegistry::registerClass("frelt.KeyCombo", &KeyCombo::initWithCoder);
//
// Registering "frelt.KeyCombo" also makes the runtime name
// "_TtC5frelt8KeyCombo" decode to the same class.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <span>
#include <vector>

#include "platform/foundation/HashIndex.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ScratchAllocator.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

namespace platform {

class KeyedArchiver;
class KeyedUnarchiver;

// An object that writes itself into a keyed archive.
class Coding {
public:
    virtual ~Coding() = default;
    // The module-qualified class name recorded in archives ("frelt.TableViewItem").
    virtual std::string className() const = 0;
    // The superclasses recorded after the class itself in "$classes".
    virtual std::vector<std::string> superclassNames() const { return {"NSObject"}; }
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

class ArchiveObject;
using ArchiveArray = std::vector<ArchiveObject>;
using ArchiveDictionary = std::vector<std::pair<ArchiveObject, ArchiveObject>>;

// Anything an archive holds as an object: null, a string, a number, data, a
// date, a URL, an array, a dictionary (keys of any object kind, such as URLs)
// or an object of a Coding class. Copies are cheap and share the payload;
// arrays, dictionaries and Coding objects keep their identity, so an object
// reached twice is written once.
class ArchiveObject {
public:
    enum class Kind { Null, String, Number, Data, Date, URL, Array, Dictionary, Coded };

    ArchiveObject() = default;
    ArchiveObject(std::nullptr_t) {}
    ArchiveObject(const char* s) : ArchiveObject(std::string(s)) {}
    ArchiveObject(std::string s);
    ArchiveObject(platform::Data d);
    ArchiveObject(platform::Date d) : storage_(d) {}
    ArchiveObject(platform::URL u);
    ArchiveObject(ArchiveArray elements, bool isMutable = false);
    ArchiveObject(ArchiveDictionary pairs, bool isMutable = false);
    ArchiveObject(const std::vector<std::string>& strings, bool isMutable = false);
    template <class T, class = std::enable_if_t<std::is_base_of_v<Coding, T>>>
    ArchiveObject(std::shared_ptr<T> object) : storage_(coded(std::const_pointer_cast<std::remove_const_t<T>>(std::move(object)))) {}
    // A number object (the platform's number class): booleans, integers, reals.
    static ArchiveObject number(bool b) { return fromStorage(b); }
    static ArchiveObject number(std::int64_t i) { return fromStorage(i); }
    static ArchiveObject number(int i) { return fromStorage(static_cast<std::int64_t>(i)); }
    static ArchiveObject number(double d) { return fromStorage(d); }
    // Integers above 2^63 - 1 stay unsigned; smaller ones are plain integers.
    static ArchiveObject number(std::uint64_t u) {
        return u > static_cast<std::uint64_t>(INT64_MAX) ? fromStorage(u) : fromStorage(static_cast<std::int64_t>(u));
    }
    // Property-list values become strings, numbers, data, dates, arrays and
    // dictionaries with string keys; null stays null. UIDs become null.
    static ArchiveObject fromValue(const Value& value);

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }
    bool isMutable() const { return isMutable_; }

    // Typed access: nullptr / nullopt when the object is of another kind.
    const std::string* asString() const;
    // Number objects only (booleans, integers, reals). An integer that does
    // not fit the type asked for reads as absent.
    std::optional<bool> asBool() const;
    std::optional<std::int64_t> asInteger() const;
    std::optional<std::uint64_t> asUnsignedInteger() const;
    std::optional<double> asDouble() const;
    const platform::Data* asData() const;
    const platform::Date* asDate() const;
    const platform::URL* asURL() const;
    const ArchiveArray* asArray() const;
    const ArchiveDictionary* asDictionary() const;
    const std::shared_ptr<Coding>& asCoded() const;
    template <class T>
    std::shared_ptr<T> as() const {
        return std::dynamic_pointer_cast<T>(asCoded());
    }
    // The strings of an array whose every element is a string.
    std::optional<std::vector<std::string>> asStringArray() const;
    // The object as a property-list value; nullopt when it holds a Coding
    // object, a URL, a dictionary with keys that are not strings, or when
    // shared arrays would expand into more than about 250,000 values.
    std::optional<Value> toValue() const;

    // Same object: equal scalars, or the same shared array, dictionary or object.
    bool isIdenticalTo(const ArchiveObject& other) const { return storage_ == other.storage_; }
    // A stable key of the object's identity for the archiver (0 for scalars).
    const void* identity() const;
    // Keeps the object behind identity() alive (null for plain values).
    std::shared_ptr<const void> identityOwner() const;

private:
    friend class KeyedArchiver;
    friend class KeyedUnarchiver;
    using Storage = std::variant<std::monostate, std::shared_ptr<const std::string>, bool, std::int64_t, double,
                                 std::shared_ptr<const platform::Data>, platform::Date,
                                 std::shared_ptr<const platform::URL>, std::shared_ptr<const ArchiveArray>,
                                 std::shared_ptr<const ArchiveDictionary>, std::shared_ptr<Coding>, std::uint64_t>;
    static Storage coded(std::shared_ptr<Coding> object) {
        if (!object) return Storage();
        return Storage(std::move(object));
    }
    template <class T>
    static ArchiveObject fromStorage(T v) {
        ArchiveObject o;
        o.storage_ = std::move(v);
        return o;
    }
    Storage storage_;
    bool isMutable_ = false;
};

// Writes one keyed archive.
class KeyedArchiver {
public:
    // How Coding classes are named in the archive: "frelt.TableViewItem", or
    // the runtime form "_TtC5frelt13TableViewItem" that export files carry.
    enum class ClassNames { ModuleQualified, Runtime };

    explicit KeyedArchiver(ClassNames names = ClassNames::ModuleQualified);

    // Encoding by key into the object being written (or into "$top" when
    // called outside an object). A later value under the same key replaces
    // an earlier one.
    void encodeObject(const ArchiveObject& object, std::string_view key);
    void encodeBool(bool value, std::string_view key);
    void encodeInteger(std::int64_t value, std::string_view key);
    void encodeDouble(double value, std::string_view key);
    void encodeFloat(float value, std::string_view key);
    // Bytes stored under the key itself rather than as a data object, as
    // colours keep their components.
    void encodeBytes(const Data& bytes, std::string_view key);
    void encodeRootObject(const ArchiveObject& object) { encodeObject(object, "root"); }
    // What encodeObject() writes for a string object of `text`, and for an
    // immutable array of string objects, without making those objects: an
    // archive of many entries encodes several texts for each.
    void encodeString(std::string_view text, std::string_view key);
    void encodeStringArray(const std::vector<std::string>& strings, std::string_view key);

    // The finished archive as a binary property list; nullopt (with a reason
    // in `error`) when it could not be written.
    std::optional<Data> encodedData(std::string* error = nullptr);
    // The archive before it becomes bytes: the top-level dictionary.
    Value archiveValue() const;

    // Archives `root` under "root", as the platform's convenience call does.
    static std::optional<Data> archivedData(const ArchiveObject& root, std::string* error = nullptr,
                                            ClassNames names = ClassNames::ModuleQualified);

private:
    // What an object keeps under a key: a reference, a number, bytes, or a
    // list of references.
    // Bytes and lists of references lie in the archiver's arena, as the
    // fields do: a field is small and needs nothing done when it goes.
    struct Bytes {
        std::span<const std::uint8_t> bytes;
    };
    using References = std::span<const std::uint64_t>;
    using FieldValue = std::variant<UID, bool, std::int64_t, double, Bytes, References>;
    // Keys by number: the same few keys come back in every object.
    struct Field {
        std::uint32_t key;
        FieldValue value;
    };
    using Fields = std::vector<Field>;
    // A finished object's fields, in key order, in the archiver's arena: a
    // large archive has hundreds of thousands.
    using FinishedFields = std::span<const Field>;
    struct ClassEntry {
        std::string name;
        std::vector<std::string> classes;
    };
    // One entry of "$objects": a string, a number, data, an object's keys or
    // a class record; empty only while the object is being written. Small,
    // as there is one for every object: a string's text lies in the arena,
    // and the few numbers and class records apart.
    using Record = std::variant<std::monostate, std::string_view, std::unique_ptr<const Value>,
                                std::shared_ptr<const platform::Data>, FinishedFields,
                                std::unique_ptr<const ClassEntry>>;

    UID reference(const ArchiveObject& object);
    UID stringReference(std::string_view text);
    // An object with keys: its slot in "$objects" first (so that what it
    // refers to comes after it, and a reference back to it finds it), then
    // its fields, then its class. beginObject() gives the slot, or nullopt
    // when objects nest too deeply; finishObject() stores the fields.
    std::optional<std::uint64_t> beginObject();
    UID finishObject(std::uint64_t index, UID classUID);
    UID arrayClassReference(bool isMutable);
    // Keeps a copy of `text` for the archiver's life, in room shared with
    // the other texts, and gives where it lies.
    std::string_view keptText(std::string_view text);
    // Room for `count` references in the arena, to be filled before use.
    std::span<std::uint64_t> referenceRoom(std::size_t count);
    void reserveRoom(BinaryPropertyListWriter& writer) const;
    UID classReference(const std::string& name, const std::vector<std::string>& classes);
    std::string recordedName(const std::string& name) const;
    void put(std::string_view key, FieldValue value);
    static void setField(Fields& fields, std::uint32_t key, FieldValue value);
    void sortByKey(Fields& fields) const;
    std::uint32_t keyNumber(std::string_view key);

    // First, so that it goes last: everything below may hold its memory.
    ScratchArena arena_;
    ClassNames names_;
    std::vector<Record, ScratchAllocator<Record>> objects_;
    // The objects being written, innermost last: the first frameDepth_ of
    // frames_. A finished object's fields leave in a list of their exact
    // size, and its frame keeps its room for the next object at its depth, so
    // writing an object costs one allocation for its fields, not one for each
    // time its list would otherwise grow.
    std::vector<Fields> frames_;
    std::size_t frameDepth_ = 0;
    // For each class, the keys of the last object finished, in the order
    // given, and the order that sorts them.
    struct SortedKeys {
        std::vector<std::uint32_t> keys;
        std::vector<std::uint32_t> order;
    };
    std::unordered_map<std::uint64_t, SortedKeys> sortedKeysByClass_;
    Fields top_;
    HashIndex<const void*> identities_;
    // Objects whose identity is recorded stay alive for the archiver's life:
    // a temporary freed after encoding must not hand its address to another.
    std::vector<std::shared_ptr<const void>> identityOwners_;
    // The keys, each text once, by number; keys_ never moves its texts.
    std::deque<std::string> keys_;
    std::unordered_map<std::string_view, std::uint32_t> keyNumbers_;
    std::uint32_t classKey_ = 0;  // "$class"
    // Keyed by the texts the string records hold.
    HashIndex<std::string_view> strings_;
    // The texts of the string records lie in the arena, in blocks that never move.
    char* textRoom_ = nullptr;
    std::size_t textRoomLeft_ = 0;
    std::map<std::pair<std::size_t, std::uint64_t>, std::uint64_t> numbers_;
    std::unordered_map<std::string, std::uint64_t> classes_;
    std::string error_;
};

// The result of unarchiving: the object, or a reason why the data is not a
// readable archive. A readable archive may still hold null as its root.
struct UnarchiveResult {
    ArchiveObject object;
    std::string error;
    // The archive was refused because one of its lists is longer than the
    // caller allowed (error says so too).
    bool listTooLong = false;
    explicit operator bool() const { return error.empty(); }
};

// How deeply objects may nest inside objects, for writing and reading alike,
// so that whatever the archiver writes the unarchiver reads. Real archives
// stay in single digits.
inline constexpr std::size_t kMaxArchiveDepth = 200;

// Reads one keyed archive. The data is untrusted: every reference, kind and
// depth is checked; a failure anywhere makes the whole archive unreadable
// with a readable reason, while a value of the wrong kind under a key only
// reads as missing.
class KeyedUnarchiver {
public:
    // Top-level unarchiving of the "root" object, without a list of allowed
    // classes (how the program reads its own archives)...
    static UnarchiveResult unarchiveTopLevelObject(const Data& data);
    // The same for bytes held elsewhere, such as a mapped file's.
    static UnarchiveResult unarchiveTopLevelObject(std::span<const std::uint8_t> bytes);
    // ...or refusing any class outside `allowedClassNames` (either name form;
    // strings, numbers and data are always allowed).
    static UnarchiveResult unarchiveTopLevelObject(const Data& data, const std::set<std::string>& allowedClassNames);
    // ...and refusing, before it is built, any list (array or dictionary)
    // of more than `maximumListCount` elements: a file can name one object
    // millions of times at a byte or two each.
    static UnarchiveResult unarchiveTopLevelObject(const Data& data, const std::set<std::string>& allowedClassNames,
                                                   std::size_t maximumListCount);

    // Keyed reads inside a decoder. Absent keys and values of the wrong kind
    // read as null, false, 0 or nullopt. A value reads the same whether the
    // key refers to it in "$objects" (as our archiver writes objects) or
    // holds it in place (as it writes numbers), and so does an element of a
    // list.
    bool containsValueForKey(std::string_view key) const;
    ArchiveObject decodeObject(std::string_view key);
    template <class T>
    std::shared_ptr<T> decodeObjectOfClass(std::string_view key) {
        return decodeObject(key).as<T>();
    }
    std::optional<std::string> decodeString(std::string_view key);
    std::optional<std::vector<std::string>> decodeStringArray(std::string_view key);
    bool decodeBool(std::string_view key);
    std::int64_t decodeInteger(std::string_view key);
    double decodeDouble(std::string_view key);
    float decodeFloat(std::string_view key);
    // Bytes stored under the key itself (encodeBytes); nullopt for anything else.
    std::optional<Data> decodeBytes(std::string_view key);
    // The bytes of a data object under the key, or bytes stored under the key
    // itself; nullopt for anything else. Each copy counts against the
    // archive's size budget: many objects may name one large data object.
    std::optional<Data> decodeData(std::string_view key);

    // The class name recorded for the object being decoded, as written.
    const std::string& currentClassName() const;
    // Set once the archive proved unreadable; decoders may stop early.
    bool failed() const { return !error_.empty(); }
    // Marks the archive unreadable from inside a decoder.
    void failWithError(std::string message);

private:
    using Object = BinaryPropertyList::Object;
    struct ClassRecord;
    // A key of the object being decoded: its text where the file keeps it
    // as is, else the key object to compare through the reader.
    struct Key {
        std::optional<std::string_view> text;
        Object key = 0;
        Object value = 0;
    };
    struct Frame {
        std::vector<Key> keys;
        const std::string* className = nullptr;
    };

    KeyedUnarchiver(const BinaryPropertyList& plist, Object objects, std::size_t inputSize,
                    const std::set<std::string>* allowed, std::size_t maximumListCount);
    static UnarchiveResult unarchive(std::span<const std::uint8_t> data, const std::set<std::string>* allowed,
                                     std::size_t maximumListCount = SIZE_MAX);
    // Charges a list of `count` elements (its slots) before it is built;
    // false when it is too long or too large.
    bool chargeList(std::uint64_t count, std::size_t elementSize, std::uint64_t index);
    // A value under a key or in a list: the object a UID refers to, or the
    // value itself where the file holds it in place (a text, number, data,
    // date, list or dictionary), as writers other than ours keep them.
    ArchiveObject object(Object value);
    ArchiveObject inlineObject(Object value);
    // Where a number under a key lies: in place, or in "$objects" when the
    // key refers to it; nullopt for anything else.
    std::optional<Object> number(Object value) const;
    ArchiveObject objectAt(std::uint64_t index);
    ArchiveObject instance(std::uint64_t index, Object dict);
    const ClassRecord& classRecord(std::uint64_t index);
    // Object `index` when it is a plain string: its text, read where it
    // lies; nullopt for anything else.
    std::optional<std::string> plainString(std::uint64_t index) const;
    // The strings of a referenced list that holds plain strings only (nulls
    // left out); nullopt for anything else.
    std::optional<std::vector<std::string>> plainStringArray(Object reference);
    void pushFrame(Object dict, const std::string* className);
    std::optional<Object> lookup(std::string_view key) const;
    bool charge(std::size_t bytes);

    // The file is read in place: objects are built when first referred to,
    // and the keys of the object being decoded are found without copying.
    const BinaryPropertyList& plist_;
    const Object objects_;
    // Every object is found through this list: where it lies is read once.
    const BinaryPropertyList::Contents objectList_;
    const std::uint64_t objectCount_;
    const std::set<std::string>* allowed_;
    // One of each for every object of the archive: see ScratchAllocator.
    std::vector<std::optional<ArchiveObject>, ScratchAllocator<std::optional<ArchiveObject>>> cache_;
    std::vector<std::uint8_t, ScratchAllocator<std::uint8_t>> inProgress_;
    // The objects being decoded, innermost last; their key lists are kept
    // for the next object at the same depth.
    std::vector<Frame> frames_;
    std::size_t frameCount_ = 0;
    // Each class record of the file is resolved once, however many objects use it.
    std::unordered_map<std::uint64_t, ClassRecord> classes_;
    std::size_t depth_ = 0;
    std::uint64_t budget_;
    const std::size_t maximumListCount_;
    bool listTooLong_ = false;
    std::string error_;
};

// Decoders of Coding classes by class name.
class CodingRegistry {
public:
    using Decoder = std::function<std::shared_ptr<Coding>(KeyedUnarchiver&)>;

    // Registers under the module-qualified name ("frelt.TableViewItem"); the
    // runtime form of the name finds it too. Registering again replaces.
    static void registerClass(const std::string& className, Decoder decoder);
    template <class T>
    static void registerClass(const std::string& className, std::shared_ptr<T> (*init)(KeyedUnarchiver&)) {
        registerClass(className, Decoder([init](KeyedUnarchiver& c) -> std::shared_ptr<Coding> { return init(c); }));
    }
    static const Decoder* decoder(const std::string& className);

    // "_TtC5frelt13TableViewItem" -> "frelt.TableViewItem"; other names unchanged.
    static std::string canonicalName(const std::string& className);
    // "frelt.TableViewItem" -> "_TtC5frelt13TableViewItem"; names without a
    // module unchanged.
    static std::string runtimeName(const std::string& className);
};

}  // namespace platform
