/*
 * Tests keyed archiving in both directions: object graphs become property list bytes through
 * KeyedArchiver, come back through KeyedUnarchiver, and are compared as objects, as value trees or
 * byte for byte. Small Coding classes write themselves in encodeWithCoder and are rebuilt by a
 * static initWithCoder, which is found by the class name registered in CodingRegistry, so
 * registering has to come before reading. Broken and foreign archives are made by reading good
 * bytes into a Value tree, changing the tree and writing it again, or by building the tree by
 * hand. The registry outlives a single test: the suite registers its classes once, and some tests
 * add names of their own.
 */
#include "platform/foundation/KeyedArchive.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/PropertyList.h"
#include "support/FixedBytes.h"
#include "support/FreltTest.h"

using namespace platform;
using frelt::test::fixedPattern;
using frelt::test::fnv1a;

namespace {

// A small model class in the shape the program's own classes take.
class Combo : public Coding {
public:
    std::int64_t key = 0;
    std::uint64_t modifiers = 0;
    bool doubled = false;
    std::string className() const override { return "frelt.KeyCombo"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        // The number lies in the record itself rather than in an object of its own;
        // SharedObjectsAreWrittenOnceAndStayShared counts combos by looking for an integer under
        // this key.
        coder.encodeInteger(key, "key");
        // The coder takes signed integers. The cast here and the one back in initWithCoder cancel
        // out, so a mask with its top bit set survives the trip too.
        coder.encodeInteger(static_cast<std::int64_t>(modifiers), "modifiers");
        coder.encodeBool(doubled, "doubledModifiers");
    }
    // Combo has no required key and so never yields null. An integer whose stored value is of the
    // wrong kind reads as 0, which the case "a reference to a text is no number" shows with its
    // "0+256".
    static std::shared_ptr<Combo> initWithCoder(KeyedUnarchiver& coder) {
        auto c = std::make_shared<Combo>();
        c->key = coder.decodeInteger("key");
        c->modifiers = static_cast<std::uint64_t>(coder.decodeInteger("modifiers"));
        c->doubled = coder.decodeBool("doubledModifiers");
        return c;
    }
};

// An entry with required texts, a list, an object that may be null and a flag. The suite reads it
// back through initWithCoder below, whichever class wrote the record, as long as the record
// carries this class name.
class Item : public Coding {
public:
    std::string name, path;
    std::vector<std::string> tags;
    // Null when the entry has no key combination. Several entries may point to one Combo, and that
    // sharing has to survive archiving.
    std::shared_ptr<Combo> hotkey;
    bool visible = true;
    std::string className() const override { return "frelt.TableViewItem"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(name, "name");
        coder.encodeObject(path, "path");
        // The vector is turned into an archive object made for this call alone, so it has no
        // lasting address by which the archiver could know it again.
        coder.encodeObject(tags, "tags");
        // A null pointer still writes the key, as a reference to object 0, the "$null" entry.
        // Leaving the key out would change the bytes.
        coder.encodeObject(hotkey, "hotkey");
        // Passed as a number object, so the record holds a reference to it, unlike Combo's
        // encodeBool, which puts the flag in place. Swapping the two calls would change the
        // archive's layout.
        coder.encodeObject(ArchiveObject::number(visible), "isVisible");
    }
    // Yields nothing without a name, as the program's entries do.
    static std::shared_ptr<Item> initWithCoder(KeyedUnarchiver& coder) {
        auto name = coder.decodeString("name");
        auto path = coder.decodeString("path");
        // A null result is not an error: a list leaves the element out, and a root decodes as
        // null. An empty name counts as none, while an empty path is accepted.
        if (!name || !path || name->empty()) return nullptr;
        auto item = std::make_shared<Item>();
        item->name = *name;
        item->path = *path;
        // A missing list and one holding something other than texts both end up empty here; the
        // difference that decodeStringArray makes between no list and an empty list is lost on
        // purpose of the fallback.
        item->tags = coder.decodeStringArray("tags").value_or(std::vector<std::string>{});
        // Gives null both for the null reference and for an object of another kind, such as a
        // text, so a wrong value costs the entry its hotkey but not the entry itself.
        item->hotkey = coder.decodeObjectOfClass<Combo>("hotkey");
        auto visible = coder.decodeObject("isVisible").asBool();
        // An entry is visible unless a readable flag says otherwise. Tests that want to prove the
        // flag was read must therefore store false, since true is also the fallback.
        item->visible = visible.value_or(true);
        return item;
    }
};

// The same entry handing its texts to the archiver as they lie.
class DirectItem : public Item {
public:
    // Uses the same keys in the same order as Item and inherits its class name, so the two must
    // give identical bytes and both read back as Item. A change to Item's keys has to be made here
    // as well.
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeString(name, "name");
        coder.encodeString(path, "path");
        coder.encodeStringArray(tags, "tags");
        coder.encodeObject(hotkey, "hotkey");
        coder.encodeObject(ArchiveObject::number(visible), "isVisible");
    }
};

// Keeps bytes under a key of its own, as colours keep their components.
class Blob : public Coding {
public:
    Data bytes;
    std::string className() const override { return "frelt.Blob"; }
    void encodeWithCoder(KeyedArchiver& coder) const override { coder.encodeBytes(bytes, "bytes"); }
    static std::shared_ptr<Blob> initWithCoder(KeyedUnarchiver& coder) {
        auto b = std::make_shared<Blob>();
        // Bytes must lie under the key itself. A reference to a data object yields nothing here,
        // so such a Blob decodes as null instead of as an empty one.
        auto bytes = coder.decodeBytes("bytes");
        if (!bytes) return nullptr;
        b->bytes = std::move(*bytes);
        return b;
    }
};

class KeyedArchiveTest : public FreltTest {
protected:
    // Runs once before the first test of the suite. The names must match what className returns,
    // because that is what the archive records and what the unarchiver looks up.
    static void SetUpTestSuite() {
        CodingRegistry::registerClass("frelt.Blob", &Blob::initWithCoder);
        CodingRegistry::registerClass("frelt.KeyCombo", &Combo::initWithCoder);
        CodingRegistry::registerClass("frelt.TableViewItem", &Item::initWithCoder);
    }

    // Writes and reads in one step. It returns a value, so it can't use the ASSERT macros; a
    // failure is recorded with EXPECT and an empty object is returned, which the caller's own
    // checks then have to cope with.
    static ArchiveObject roundTrip(const ArchiveObject& o) {
        std::string error;
        auto data = KeyedArchiver::archivedData(o, &error);
        EXPECT_TRUE(data) << error;
        if (!data) return {};
        auto r = KeyedUnarchiver::unarchiveTopLevelObject(*data);
        EXPECT_TRUE(r) << r.error;
        return r.object;
    }

    // These two open an archive as a plain value tree and close it again, which lets a test look
    // at or change single records. Neither checks for failure, so the input must be a readable
    // property list and a writable value.
    static Value archiveValue(const Data& d) { return *PropertyList::read(d).value; }
    static Data archiveBytes(const Value& v) { return *PropertyList::write(v, PropertyListFormat::Binary); }
};

std::shared_ptr<Item> makeItem(std::string name) {
    auto item = std::make_shared<Item>();
    item->name = std::move(name);
    // Built from item->name because the parameter has already been moved from: "alpha" gives
    // "/usr/share/applications/alpha.desktop".
    item->path = "/usr/share/applications/" + item->name + ".desktop";
    // Two tags rather than one, so that this list can be told from the one-element list that the
    // sharing test counts.
    item->tags = {"work", "tools|dev"};
    return item;
}

// Entries (texts given both ways, a shared key combination), bytes under a
// key and data objects on both sides of the size from which the writer
// copies data only at the end, numbers, a date, a URL and a dictionary.
ArchiveObject archiveFixture() {
    // One Combo for entries 1 and 3, so that reading back can check that the two still point to a
    // single object.
    auto combo = std::make_shared<Combo>();
    combo->key = 40;
    combo->modifiers = 1u << 20;
    ArchiveArray list;
    for (int i = 0; i < 4; ++i) {
        // Odd entries use the direct text calls and even ones the object calls. The result has
        // type shared_ptr<Item>, since only the derived pointer converts to the base;
        // encodeWithCoder is virtual and still picks the right form.
        auto item = i % 2 ? std::make_shared<DirectItem>() : std::make_shared<Item>();
        item->name = "Entry " + std::to_string(i);
        item->path = "/usr/share/applications/entry" + std::to_string(i) + ".desktop";
        item->tags = {"work", "tools|dev", "ünï ✓"};
        if (i % 2) item->hotkey = combo;
        // Only entry 2 is hidden, so both values of the flag occur in the archive.
        item->visible = i != 2;
        list.emplace_back(std::static_pointer_cast<Item>(item));
    }
    // Positions matter to the test that reads this back: entries take 0 to 3, the two Blobs 4 and
    // 5, the data objects 6 and 7, two numbers 8 and 9, then the date, the URL and the dictionary
    // at 12.
    auto large = std::make_shared<Blob>();
    large->bytes = fixedPattern(70000, 6);
    auto small = std::make_shared<Blob>();
    small->bytes = fixedPattern(12, 7);
    list.emplace_back(large);
    list.emplace_back(small);
    list.emplace_back(fixedPattern(100000, 8));
    list.emplace_back(fixedPattern(30, 9));
    list.push_back(ArchiveObject::number(0.5));
    list.push_back(ArchiveObject::number(7));
    list.emplace_back(Date{700000000.25});
    list.emplace_back(*URL::fromString("https://example.org/a?b=c"));
    list.emplace_back(ArchiveDictionary{{ArchiveObject("key"), ArchiveObject("value")},
                                        {ArchiveObject("blob"), ArchiveObject(fixedPattern(65536, 10))}},
                      true);
    // The outer list is mutable, as is the dictionary inside it, so the mutable container classes
    // are part of the pinned bytes too.
    return ArchiveObject(std::move(list), true);
}

// The stored archives are read by earlier versions, and a save compares
// the new archive's bytes with the stored ones to know whether anything
// changed: an archive of the same objects keeps the bytes earlier versions
// wrote, and reads back.
TEST_F(KeyedArchiveTest, ArchivesKeepTheBytesEarlierVersionsWrote) {
    CodingRegistry::registerClass("frelt.TableViewItem", &Item::initWithCoder);
    // Changing the fixture, its order or its patterns changes these numbers. The 20 bytes between
    // the rows can be checked by hand: runtime names are longer by 6 for TableViewItem and by 5
    // each for KeyCombo and Blob, and the last two reach 15 characters or more, which costs each 2
    // bytes for a separate length in the binary format: 16 + 4 = 20.
    const struct {
        KeyedArchiver::ClassNames names;
        std::size_t size;
        std::uint64_t hash;
    } cases[] = {
        {KeyedArchiver::ClassNames::ModuleQualified, 237363, 0x96cc7b6ff6fd402dull},
        {KeyedArchiver::ClassNames::Runtime, 237383, 0xfd42d165d8d82019ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names == KeyedArchiver::ClassNames::Runtime ? "runtime names" : "module names");
        std::string error;
        const auto data = KeyedArchiver::archivedData(archiveFixture(), &error, c.names);
        ASSERT_TRUE(data) << error;
        // Size and hash are both checked without stopping, so a failure tells whether the length
        // changed or just the content.
        EXPECT_EQ(data->size(), c.size);
        EXPECT_EQ(fnv1a(*data), c.hash);

        const auto read = KeyedUnarchiver::unarchiveTopLevelObject(*data);
        ASSERT_TRUE(read) << read.error;
        const auto* list = read.object.asArray();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), 13u);
        // Entry 1 was written by a DirectItem but is read as an Item, because both record the same
        // class name.
        const auto entry = (*list)[1].as<Item>();
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, "Entry 1");
        EXPECT_EQ(entry->tags, (std::vector<std::string>{"work", "tools|dev", "ünï ✓"}));
        ASSERT_TRUE(entry->hotkey);
        EXPECT_EQ(entry->hotkey.get(), (*list)[3].as<Item>()->hotkey.get()) << "still shared";
        ASSERT_TRUE((*list)[4].as<Blob>());
        EXPECT_EQ((*list)[4].as<Blob>()->bytes, fixedPattern(70000, 6));
        EXPECT_EQ((*list)[5].as<Blob>()->bytes, fixedPattern(12, 7));
        EXPECT_EQ(*(*list)[6].asData(), fixedPattern(100000, 8));
        EXPECT_EQ(*(*list)[7].asData(), fixedPattern(30, 9));
        // An archive dictionary is a sequence of pairs indexed by position, so [1] is the second
        // pair of the fixture, whose key is "blob".
        EXPECT_EQ(*(*(*list)[12].asDictionary())[1].second.asData(), fixedPattern(65536, 10));
    }
}

TEST_F(KeyedArchiveTest, BuiltinClassesRoundTrip) {
    EXPECT_EQ(*roundTrip("text").asString(), "text");
    EXPECT_EQ(*roundTrip("ünïcødé ✓").asString(), "ünïcødé ✓");
    EXPECT_EQ(roundTrip(ArchiveObject::number(true)).asBool(), true);
    EXPECT_EQ(roundTrip(ArchiveObject::number(-12)).asInteger(), -12);
    // 0.125 and the date's 700000000.25 have exact binary forms, so plain equality is the right
    // test; a rounded value would point to a loss on the way.
    EXPECT_EQ(roundTrip(ArchiveObject::number(0.125)).asDouble(), 0.125);
    EXPECT_EQ(*roundTrip(Data{1, 2, 3}).asData(), (Data{1, 2, 3}));
    EXPECT_EQ(*roundTrip(Date{700000000.25}).asDate(), Date{700000000.25});
    EXPECT_EQ(*roundTrip(*URL::fromString("https://example.org/a?b=c")).asURL(),
              *URL::fromString("https://example.org/a?b=c"));
    EXPECT_EQ(*roundTrip(URL::fileURL("/home/u/Documents/", true)).asURL(), URL::fileURL("/home/u/Documents/", true));
    EXPECT_TRUE(roundTrip(nullptr).isNull());

    // Mutability is a property of the archived class and has to come back as written: lists are
    // immutable unless the second argument says otherwise.
    auto array = roundTrip(ArchiveObject(std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(array.isMutable());
    EXPECT_EQ(array.asStringArray(), (std::vector<std::string>{"a", "b"}));
    auto mutableArray = roundTrip(ArchiveObject(ArchiveArray{"x"}, true));
    EXPECT_TRUE(mutableArray.isMutable());
    EXPECT_EQ(mutableArray.asStringArray(), (std::vector<std::string>{"x"}));

    auto dict = roundTrip(ArchiveObject(ArchiveDictionary{{"k", ArchiveObject::number(1)}, {"l", "v"}}));
    ASSERT_TRUE(dict.asDictionary());
    EXPECT_EQ(*dict.toValue(), Value(ValueDictionary{{"k", 1}, {"l", "v"}}));
}

TEST_F(KeyedArchiveTest, DictionaryFromURLToDataRoundTrips) {
    // The shape of the bookmark file.
    ArchiveDictionary grants{{URL::fileURL("/", true), Data{1}}, {URL::fileURL("/home/u/", true), Data{2, 3}}};
    // Kept in a variable because the loop reads through pointers into it. The pairs are compared
    // by position, so their order must survive as well as their contents.
    auto back = roundTrip(ArchiveObject(grants, true));
    ASSERT_TRUE(back.asDictionary());
    ASSERT_EQ(back.asDictionary()->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(*(*back.asDictionary())[i].first.asURL(), *grants[i].first.asURL());
        EXPECT_EQ(*(*back.asDictionary())[i].second.asData(), *grants[i].second.asData());
    }
}

TEST_F(KeyedArchiveTest, NestedArraysAndDictionariesRoundTrip) {
    Value v(ValueDictionary{{"list", ValueArray{1, ValueArray{"deep", ValueDictionary{{"x", 2.5}}}, true}},
                            {"date", Date{1.0}},
                            {"data", Data{9}}});
    // toValue may yield nothing, in which case the comparison with v fails rather than being
    // skipped.
    EXPECT_EQ(roundTrip(ArchiveObject::fromValue(v)).toValue(), v);
}

TEST_F(KeyedArchiveTest, ModelObjectsRoundTripWithNullAndNestedObjects) {
    auto a = makeItem("alpha");
    a->hotkey = std::make_shared<Combo>();
    a->hotkey->key = 49;
    a->hotkey->modifiers = 1 << 20;
    // False is the telling value: true would also come out if the flag had been lost, because Item
    // falls back to it.
    a->visible = false;
    auto b = makeItem("beta");
    auto back = roundTrip(ArchiveObject(ArchiveArray{a, b}));
    ASSERT_TRUE(back.asArray());
    ASSERT_EQ(back.asArray()->size(), 2u);
    auto a2 = (*back.asArray())[0].as<Item>();
    auto b2 = (*back.asArray())[1].as<Item>();
    ASSERT_TRUE(a2 && b2);
    EXPECT_EQ(a2->name, "alpha");
    EXPECT_EQ(a2->tags, a->tags);
    EXPECT_FALSE(a2->visible);
    ASSERT_TRUE(a2->hotkey);
    EXPECT_EQ(a2->hotkey->key, 49);
    EXPECT_EQ(a2->hotkey->modifiers, 1u << 20);
    // A null hotkey must come back as null, not as a default Combo with key 0.
    EXPECT_EQ(b2->hotkey, nullptr);
    EXPECT_TRUE(b2->visible);
}

TEST_F(KeyedArchiveTest, ListsMadeWhileEncodingKeepTheirOwnContents) {
    // Each entry encodes its tags from a list made on the spot and freed
    // right after; a freed list's address must not pass for the next one.
    ArchiveArray items;
    for (int i = 0; i < 200; ++i) {
        auto item = makeItem("item" + std::to_string(i));
        // One distinct tag per entry makes a mix-up visible: if the second list were taken for the
        // first, "item1" would come back with "tag0".
        item->tags = {"tag" + std::to_string(i)};
        items.emplace_back(item);
    }
    auto back = roundTrip(ArchiveObject(items));
    ASSERT_TRUE(back.asArray());
    ASSERT_EQ(back.asArray()->size(), 200u);
    for (int i = 0; i < 200; ++i) {
        auto item = (*back.asArray())[static_cast<std::size_t>(i)].as<Item>();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->tags, std::vector<std::string>{"tag" + std::to_string(i)});
    }
}

// Looks at sharing from both sides: the stored table must hold one record for an object used
// twice, and the decoded graph must point to one object again. Either could fail while the
// contents still compared equal.
TEST_F(KeyedArchiveTest, SharedObjectsAreWrittenOnceAndStayShared) {
    auto combo = std::make_shared<Combo>();
    auto a = makeItem("a"), b = makeItem("b");
    a->hotkey = combo;
    b->hotkey = combo;
    ArchiveObject inner(ArchiveArray{"s"});
    // The two copies of inner stand for the same array, so the archiver has to recognise the
    // second one instead of writing it again.
    auto data = *KeyedArchiver::archivedData(ArchiveObject(ArchiveArray{a, b, inner, inner}));

    // Copied, not bound by reference: the tree that archiveValue returns is gone at the end of
    // this statement.
    const auto objects = *archiveValue(data)["$objects"].asArray();
    int combos = 0, innerArrays = 0;
    for (const auto& o : objects) {
        if (o["key"].isInteger()) ++combos;
        // A length of one singles out inner: the root list has four elements, and the tag lists
        // from makeItem have two each.
        if (auto refs = o["NS.objects"].asArray(); refs && refs->size() == 1) ++innerArrays;
    }
    EXPECT_EQ(combos, 1);
    EXPECT_EQ(innerArrays, 1);

    auto r = KeyedUnarchiver::unarchiveTopLevelObject(data);
    ASSERT_TRUE(r) << r.error;
    const auto& list = *r.object.asArray();
    EXPECT_EQ(list[0].as<Item>()->hotkey, list[1].as<Item>()->hotkey);
    // Equal contents would not be enough here; the two elements must be the same object.
    EXPECT_TRUE(list[2].isIdenticalTo(list[3]));
}

TEST_F(KeyedArchiveTest, LayoutMatchesTheDocumentedFormatObjectByObject) {
    auto item = std::make_shared<Item>();
    item->name = "n";
    item->path = "p";
    item->tags = {"t"};
    // The numbers come from the order of the walk. The root is 1, the entry 2, its texts 3 and 4,
    // its tag list 5 and the tag 6. That inner list is the first one finished, so the NSArray
    // record gets 7 and the root reuses it; the flag is 8 and the entry's own class record 9.
    auto data = *KeyedArchiver::archivedData(ArchiveObject(ArchiveArray{item}));
    // The format's opening mark, followed by its version. The tree comparison below would hold for
    // an XML property list just as well.
    ASSERT_EQ(std::string(data.begin(), data.begin() + 8), "bplist00");

    const Value archive = archiveValue(data);
    EXPECT_EQ(archive["$archiver"], Value("NSKeyedArchiver"));
    EXPECT_EQ(archive["$version"], Value(100000));
    EXPECT_EQ(archive["$top"], Value(ValueDictionary{{"root", UID{1}}}));
    const ValueArray expected{
        "$null",
        // 1: the root array; a class record follows the objects it describes
        ValueDictionary{{"NS.objects", ValueArray{UID{2}}}, {"$class", UID{7}}},
        // 2: the entry, a null hotkey pointing at $null
        ValueDictionary{{"name", UID{3}},
                        {"path", UID{4}},
                        {"tags", UID{5}},
                        {"hotkey", UID{0}},
                        {"isVisible", UID{8}},
                        {"$class", UID{9}}},
        "n",
        "p",
        ValueDictionary{{"NS.objects", ValueArray{UID{6}}}, {"$class", UID{7}}},
        "t",
        ValueDictionary{{"$classname", "NSArray"}, {"$classes", ValueArray{"NSArray", "NSObject"}}},
        true,
        ValueDictionary{{"$classname", "frelt.TableViewItem"}, {"$classes", ValueArray{"frelt.TableViewItem", "NSObject"}}},
    };
    // Order of the table follows the archiver's walk; compare it whole.
    const auto& objects = *archive["$objects"].asArray();
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(objects.size(), expected.size()) << archive.description();
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(objects[i], expected[i]) << "object " << i;
}

TEST_F(KeyedArchiveTest, RuntimeClassNamesReachTheSameClass) {
    // The name is built from parts with their lengths in front: "frelt" has 5 characters and
    // "TableViewItem" 13, hence "5frelt13TableViewItem" after the prefix.
    EXPECT_EQ(CodingRegistry::runtimeName("frelt.TableViewItem"), "_TtC5frelt13TableViewItem");
    EXPECT_EQ(CodingRegistry::runtimeName("frelt.ExportImportData"), "_TtC5frelt16ExportImportData");
    EXPECT_EQ(CodingRegistry::canonicalName("_TtC5frelt7iconTag"), "frelt.iconTag");
    // The length 99 runs past the end of the name, so this isn't a well-formed runtime name and is
    // handed back unchanged, as is a name without the prefix.
    EXPECT_EQ(CodingRegistry::canonicalName("_TtC5frelt99x"), "_TtC5frelt99x");
    EXPECT_EQ(CodingRegistry::canonicalName("NSColor"), "NSColor");

    // Driving the archiver by hand takes two steps: encode the root, then ask for the bytes.
    KeyedArchiver archiver(KeyedArchiver::ClassNames::Runtime);
    archiver.encodeRootObject(makeItem("x"));
    const auto data = *archiver.encodedData();
    const auto objects = *archiveValue(data)["$objects"].asArray();
    bool found = false;
    for (const auto& o : objects) found = found || o["$classname"] == Value("_TtC5frelt13TableViewItem");
    EXPECT_TRUE(found);
    // Item is registered under its module name alone, so this succeeds only if the runtime name in
    // the archive is brought back to that form before the lookup.
    auto r = KeyedUnarchiver::unarchiveTopLevelObject(data);
    ASSERT_TRUE(r) << r.error;
    ASSERT_TRUE(r.object.as<Item>());
    EXPECT_EQ(r.object.as<Item>()->name, "x");
}

TEST_F(KeyedArchiveTest, AllowListRefusesOtherClasses) {
    auto data = *KeyedArchiver::archivedData(ArchiveObject(ArchiveArray{makeItem("x")}));
    // The archive holds module names while the list gives the entry's class in its runtime form;
    // both forms name the same class. NSArray is needed for the root and for the entry's tags.
    EXPECT_TRUE(KeyedUnarchiver::unarchiveTopLevelObject(data, {"NSArray", "_TtC5frelt13TableViewItem"}));
    // A list of texts is an object of a class too.
    const auto alone = *KeyedArchiver::archivedData(ArchiveObject(makeItem("x")));
    // The root's class is allowed, but its tags are an NSArray and that isn't, so the refusal
    // reaches down to nested objects.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveTopLevelObject(alone, {"frelt.TableViewItem"}));
    auto refused = KeyedUnarchiver::unarchiveTopLevelObject(data, {"NSArray"});
    EXPECT_FALSE(refused);
    // The error has to name the refused class, so that a caller can tell what was missing from the
    // list.
    EXPECT_NE(refused.error.find("frelt.TableViewItem"), std::string::npos) << refused.error;
}

TEST_F(KeyedArchiveTest, WrongKindsReadAsMissing) {
    // An entry whose values all have the wrong kind: strings where numbers
    // belong and the reverse, a string array holding a number.
    KeyedArchiver archiver;
    // Takes the class name of Item without being one, so that Item::initWithCoder is run on values
    // an Item could not have written. The name and path are left readable, because without them
    // there would be no entry to look at.
    struct Odd : Coding {
        std::string className() const override { return "frelt.TableViewItem"; }
        void encodeWithCoder(KeyedArchiver& c) const override {
            c.encodeObject("n", "name");
            c.encodeObject("p", "path");
            c.encodeObject(ArchiveArray{"ok", ArchiveObject::number(3)}, "tags");
            c.encodeObject("not a combo", "hotkey");
            c.encodeObject("yes", "isVisible");
        }
    };
    auto data = *KeyedArchiver::archivedData(std::make_shared<Odd>());
    auto r = KeyedUnarchiver::unarchiveTopLevelObject(data);
    // A value of the wrong kind is not damage to the archive: the decoding succeeds and the entry
    // falls back to its defaults.
    ASSERT_TRUE(r) << r.error;
    auto item = r.object.as<Item>();
    ASSERT_TRUE(item);
    // One number among the tags makes the whole list unreadable as texts; "ok" isn't kept on its
    // own.
    EXPECT_TRUE(item->tags.empty());
    EXPECT_EQ(item->hotkey, nullptr);
    // The text "yes" is not taken for a flag, so this true is Item's fallback.
    EXPECT_TRUE(item->visible);
    EXPECT_EQ(r.object.as<Combo>(), nullptr);
}

TEST_F(KeyedArchiveTest, ElementsWhoseDecoderYieldsNothingAreLeftOut) {
    // An empty name makes Item::initWithCoder return null for the first entry, so "kept" moves up
    // to index 0. Positions in a decoded list need not match those in the archive.
    auto data = *KeyedArchiver::archivedData(ArchiveObject(ArchiveArray{makeItem(""), makeItem("kept")}));
    auto r = KeyedUnarchiver::unarchiveTopLevelObject(data);
    ASSERT_TRUE(r) << r.error;
    ASSERT_EQ(r.object.asArray()->size(), 1u);
    EXPECT_EQ((*r.object.asArray())[0].as<Item>()->name, "kept");
}

TEST_F(KeyedArchiveTest, MissingRootIsNullNotAnError) {
    KeyedArchiver archiver;
    // Success and a null object go together here, so a caller that needs a root must test the
    // object as well as the result.
    auto r = KeyedUnarchiver::unarchiveTopLevelObject(*archiver.encodedData());
    EXPECT_TRUE(r) << r.error;
    EXPECT_TRUE(r.object.isNull());
}

TEST_F(KeyedArchiveTest, MalformedArchivesFailCleanly) {
    const Data good = *KeyedArchiver::archivedData(ArchiveObject(ArchiveArray{makeItem("x")}));
    const Value base = archiveValue(good);
    // Each case starts from a fresh copy of the good tree, so one change can't carry over into the
    // next and each archive is broken in one known place.
    auto edited = [&](auto change) {
        Value v = base;
        change(*v.asDictionary());
        return archiveBytes(v);
    };
    auto objects = [](ValueDictionary& d) -> ValueArray& { return *d["$objects"].asArray(); };

    struct Case {
        const char* name;
        Data data;
    };
    // Object 1 is the root list and object 2 its entry; other numbers are looked up from the
    // records. Cutting 10 bytes off the file breaks its 32-byte trailer, without which the object
    // table can't be found. The number 4000000000 still fits in 32 bits but lies far beyond the
    // table.
    const std::vector<Case> cases = {
        {"not a property list", Data{'x', 'y', 'z'}},
        {"truncated file", Data(good.begin(), good.begin() + static_cast<long>(good.size()) - 10)},
        {"not a dictionary", archiveBytes(Value(ValueArray{1}))},
        {"wrong $archiver", edited([](ValueDictionary& d) { d["$archiver"] = "Other"; })},
        {"wrong $version", edited([](ValueDictionary& d) { d["$version"] = 99999; })},
        {"$version as text", edited([](ValueDictionary& d) { d["$version"] = "100000"; })},
        {"missing $top", edited([](ValueDictionary& d) { d.erase("$top"); })},
        {"$top of the wrong kind", edited([](ValueDictionary& d) { d["$top"] = ValueArray{}; })},
        {"missing $objects", edited([](ValueDictionary& d) { d.erase("$objects"); })},
        {"$objects without $null", edited([&](ValueDictionary& d) { objects(d)[0] = "x"; })},
        {"bad root UID", edited([](ValueDictionary& d) { d["$top"] = ValueDictionary{{"root", UID{999}}}; })},
        {"bad element UID", edited([&](ValueDictionary& d) {
             *objects(d)[1].asDictionary() = ValueDictionary{{"NS.objects", ValueArray{UID{4000000000}}},
                                                             {"$class", (*objects(d)[1].asDictionary())["$class"]}};
         })},
        {"array containing itself", edited([&](ValueDictionary& d) {
             (*objects(d)[1].asDictionary())["NS.objects"] = ValueArray{UID{1}};
         })},
        {"bad $class UID", edited([&](ValueDictionary& d) { (*objects(d)[1].asDictionary())["$class"] = UID{77}; })},
        {"$class not a reference", edited([&](ValueDictionary& d) { (*objects(d)[1].asDictionary())["$class"] = 3; })},
        {"class record without name", edited([&](ValueDictionary& d) {
             // The class record's number depends on the archiver's walk, so it is read from the
             // root instead of being written out. The list and the entry's tags share this record.
             const auto cls = (*objects(d)[1].asDictionary())["$class"].asUID()->value;
             objects(d)[cls] = ValueDictionary{{"$classes", ValueArray{}}};
         })},
        {"unknown class", edited([&](ValueDictionary& d) {
             const auto cls = (*objects(d)[1].asDictionary())["$class"].asUID()->value;
             objects(d)[cls] = ValueDictionary{{"$classname", "Mystery"}, {"$classes", ValueArray{"Mystery"}}};
         })},
        {"array without NS.objects", edited([&](ValueDictionary& d) { (*objects(d)[1].asDictionary()).erase("NS.objects"); })},
        {"NS.objects of the wrong kind", edited([&](ValueDictionary& d) { (*objects(d)[1].asDictionary())["NS.objects"] = "x"; })},
        {"object that is a bare array", edited([&](ValueDictionary& d) { objects(d)[1] = ValueArray{}; })},
        {"object that is a UID", edited([&](ValueDictionary& d) { objects(d)[1] = UID{1}; })},
        // Texts, numbers and lists may be held in place, objects of a class not.
        {"entry held in place", edited([&](ValueDictionary& d) {
             (*objects(d)[1].asDictionary())["NS.objects"] = ValueArray{objects(d)[2]};
         })},
        // Texts and lists of texts inside the entry (object 2).
        {"name reference beyond the objects", edited([&](ValueDictionary& d) {
             (*objects(d)[2].asDictionary())["name"] = UID{4000000000};
         })},
        {"tag reference beyond the objects", edited([&](ValueDictionary& d) {
             const auto tags = (*objects(d)[2].asDictionary())["tags"].asUID()->value;
             (*objects(d)[tags].asDictionary())["NS.objects"] = ValueArray{UID{4000000000}};
         })},
        {"tag list holding the entry itself", edited([&](ValueDictionary& d) {
             // The entry is still being decoded when it asks for its tags, so this leads back into
             // an unfinished object. Unlike a number among the tags, which reads as a missing
             // list, it has to fail the archive.
             const auto tags = (*objects(d)[2].asDictionary())["tags"].asUID()->value;
             (*objects(d)[tags].asDictionary())["NS.objects"] = ValueArray{UID{2}};
         })},
        {"tag list of an unknown class", edited([&](ValueDictionary& d) {
             const auto tags = (*objects(d)[2].asDictionary())["tags"].asUID()->value;
             // The new record goes at the end so that the others keep their numbers, and the next
             // line takes its number as size minus one. Appending may move the records, so they
             // are looked up again and only the number in tags is carried across.
             objects(d).push_back(ValueDictionary{{"$classname", "Mystery"}, {"$classes", ValueArray{"Mystery"}}});
             (*objects(d)[tags].asDictionary())["$class"] = UID{objects(d).size() - 1};
         })},
    };
    for (const auto& c : cases) {
        auto r = KeyedUnarchiver::unarchiveTopLevelObject(c.data);
        // Three things hold for a failed read: the result is false, there is an error text, and no
        // partly decoded object is handed out. EXPECT lets the remaining cases run after a miss.
        EXPECT_FALSE(r) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
        EXPECT_TRUE(r.object.isNull()) << c.name;
    }
}

// Our archiver refers to every object but numbers; another writer may hold a
// text, a list or data in place under its key or in a list, or refer to a
// number. Each reads as what it stands for: read as missing, an import of
// such a file brought empty lists.
TEST_F(KeyedArchiveTest, ValuesHeldInPlaceOrByReferenceReadAlike) {
    auto item = makeItem("Editor");
    item->hotkey = std::make_shared<Combo>();
    item->hotkey->key = 49;
    item->hotkey->modifiers = 0x100;
    const Value base = archiveValue(*KeyedArchiver::archivedData(ArchiveObject(ArchiveArray{item})));
    // Object 1 is the list, 2 the entry.
    const auto edited = [&](auto change) {
        // The callback gets the top dictionary, the object table and the entry, which are
        // references into one fresh copy of the tree. The last one goes stale as soon as the table
        // grows.
        Value v = base;
        auto& objects = *(*v.asDictionary())["$objects"].asArray();
        change(*v.asDictionary(), objects, *objects[2].asDictionary());
        return archiveBytes(v);
    };
    // Flattens what was decoded into one line so that a case can state its whole expectation as a
    // text. The unchanged archive gives the name, the path, "work;tools|dev;", "visible=1" and
    // "49+256", the latter because 0x100 is 256; "-" would stand for no hotkey.
    const auto describe = [](const ArchiveObject& root) -> std::string {
        const auto* list = root.asArray();
        if (!list || list->size() != 1) return "no list of one";
        const auto e = (*list)[0].as<Item>();
        if (!e) return "no entry";
        std::string tags;
        for (const auto& t : e->tags) tags += t + ";";
        return e->name + " | " + e->path + " | " + tags + " | visible=" + std::to_string(e->visible) + " | " +
               (e->hotkey ? std::to_string(e->hotkey->key) + "+" + std::to_string(e->hotkey->modifiers) : "-");
    };
    const std::string path = "/usr/share/applications/Editor.desktop";
    using Objects = ValueArray;
    struct Case {
        const char* what;
        std::function<void(ValueDictionary&, Objects&, ValueDictionary&)> change;
        std::string read;
    };
    // Each row changes one thing and expects the rest of the line to stay as in the first row. In
    // the list "x", UID{0}, "y" the null reference is dropped, which gives "x;y;".
    const std::vector<Case> cases{
        {"as written", [](auto&, auto&, auto&) {}, "Editor | " + path + " | work;tools|dev; | visible=1 | 49+256"},
        {"texts in place",
         [](auto&, auto&, ValueDictionary& e) {
             e["name"] = "Writer";
             e["path"] = "/opt/writer";
         },
         "Writer | /opt/writer | work;tools|dev; | visible=1 | 49+256"},
        {"a list of texts in place", [](auto&, auto&, ValueDictionary& e) { e["tags"] = ValueArray{"a", "b|c"}; },
         "Editor | " + path + " | a;b|c; | visible=1 | 49+256"},
        {"a list object holding its texts in place",
         [](auto&, Objects& o, ValueDictionary& e) {
             (*o[e["tags"].asUID()->value].asDictionary())["NS.objects"] = ValueArray{"x", UID{0}, "y"};
         },
         "Editor | " + path + " | x;y; | visible=1 | 49+256"},
        {"a flag in place", [](auto&, auto&, ValueDictionary& e) { e["isVisible"] = false; },
         "Editor | " + path + " | work;tools|dev; | visible=0 | 49+256"},
        {"numbers by reference",
         [](auto&, Objects& o, ValueDictionary& e) {
             // Appending moves the objects: `e` is not used after it.
             const auto combo = e["hotkey"].asUID()->value;
             // With n objects before, 50 becomes object n and 0x200 object n + 1; the size is then
             // n + 2, so size - 2 and size - 1 name them. The result reads "50+512".
             o.push_back(Value(50));
             o.push_back(Value(0x200));
             (*o[combo].asDictionary())["key"] = UID{o.size() - 2};
             (*o[combo].asDictionary())["modifiers"] = UID{o.size() - 1};
         },
         "Editor | " + path + " | work;tools|dev; | visible=1 | 50+512"},
        {"a reference to a text is no number",
         [](auto&, Objects& o, ValueDictionary& e) {
             (*o[e["hotkey"].asUID()->value].asDictionary())["key"] = e["name"];
         },
         "Editor | " + path + " | work;tools|dev; | visible=1 | 0+256"},
        {"the root list in place", [](ValueDictionary& d, auto&, auto&) { d["$top"] = ValueDictionary{{"root", ValueArray{UID{2}}}}; },
         "Editor | " + path + " | work;tools|dev; | visible=1 | 49+256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = KeyedUnarchiver::unarchiveTopLevelObject(edited(c.change));
        ASSERT_TRUE(r) << r.error;
        EXPECT_EQ(describe(r.object), c.read);
    }

    // Whatever a root held in place holds, as a value.
    const Value plain(ValueDictionary{{"list", ValueArray{1, "two", Data{3}, ValueDictionary{{"k", 2.5}}}}});
    // The root is replaced by a dictionary with no class record, so it must be read as plain data,
    // including the nested list, the data and the inner dictionary. The objects left from base are
    // not referred to.
    Value root = base;
    (*root.asDictionary())["$top"] = ValueDictionary{{"root", plain}};
    const auto r = KeyedUnarchiver::unarchiveTopLevelObject(archiveBytes(root));
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.object.toValue(), plain);
}

TEST_F(KeyedArchiveTest, CyclesThroughModelObjectsAreRefused) {
    // An entry whose hotkey refers back to the entry itself.
    const Data good = *KeyedArchiver::archivedData(makeItem("x"));
    Value v = archiveValue(good);
    // Here the entry itself is the root, so it is object 1, not 2 as in the tests that wrap it in
    // a list.
    auto& objects = *(*v.asDictionary())["$objects"].asArray();
    (*objects[1].asDictionary())["hotkey"] = UID{1};
    auto r = KeyedUnarchiver::unarchiveTopLevelObject(archiveBytes(v));
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("contains itself"), std::string::npos) << r.error;
}

TEST_F(KeyedArchiveTest, ExcessiveDepthIsRefused) {
    // "$null" takes number 0, so the array made in round i of the loop becomes object i and can
    // refer to its successor as i + 1 before that one exists.
    ValueArray objects{"$null"};
    // A plain chain with no cycle in it: what must stop the reader is the depth alone, and the
    // error text tells this apart from an object that contains itself.
    const std::uint64_t n = 1000;
    for (std::uint64_t i = 1; i <= n; ++i) {
        ValueArray next = i < n ? ValueArray{UID{i + 1}} : ValueArray{};
        objects.emplace_back(ValueDictionary{{"NS.objects", next}, {"$class", UID{n + 1}}});
    }
    // Comes right after the n arrays and so is object n + 1, the number that their "$class"
    // entries already name.
    objects.emplace_back(ValueDictionary{{"$classname", "NSArray"}, {"$classes", ValueArray{"NSArray", "NSObject"}}});
    Value archive(ValueDictionary{{"$archiver", "NSKeyedArchiver"},
                                  {"$version", 100000},
                                  {"$top", ValueDictionary{{"root", UID{1}}}},
                                  {"$objects", objects}});
    auto r = KeyedUnarchiver::unarchiveTopLevelObject(archiveBytes(archive));
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("too deeply"), std::string::npos) << r.error;
}

TEST_F(KeyedArchiveTest, SharedArraysDoNotExpandWithoutBound) {
    // Thirty-two arrays that each hold the next one twice: decoding shares
    // them, and turning the result into a plain value stops at a limit.
    ValueArray objects{"$null"};
    const std::uint64_t n = 32;
    for (std::uint64_t i = 1; i <= n; ++i) {
        // Array i can be reached in 2^(i-1) ways, so the last of the 32 would appear 2^31 =
        // 2147483648 times in a fully expanded tree, although the archive holds just 34 objects.
        ValueArray next = i < n ? ValueArray{UID{i + 1}, UID{i + 1}} : ValueArray{};
        objects.emplace_back(ValueDictionary{{"NS.objects", next}, {"$class", UID{n + 1}}});
    }
    objects.emplace_back(ValueDictionary{{"$classname", "NSArray"}, {"$classes", ValueArray{"NSArray"}}});
    Value archive(ValueDictionary{{"$archiver", "NSKeyedArchiver"},
                                  {"$version", 100000},
                                  {"$top", ValueDictionary{{"root", UID{1}}}},
                                  {"$objects", objects}});
    auto r = KeyedUnarchiver::unarchiveTopLevelObject(archiveBytes(archive));
    // Decoding must succeed, since 32 levels are no deeper than allowed and each array is built
    // once. Only the conversion to a plain value would copy, and it yields nothing instead of a
    // shortened tree.
    ASSERT_TRUE(r) << r.error;
    EXPECT_FALSE(r.object.toValue());
}

// Wraps a table of objects in a valid header. The caller supplies the leading "$null" and the
// class records, and by default object 1 is the root.
Value handMadeArchive(ValueArray objects, std::uint64_t root = 1) {
    return Value(ValueDictionary{{"$archiver", "NSKeyedArchiver"},
                                 {"$version", 100000},
                                 {"$top", ValueDictionary{{"root", UID{root}}}},
                                 {"$objects", std::move(objects)}});
}

TEST_F(KeyedArchiveTest, WhateverTheArchiverWritesTheUnarchiverReads) {
    // Level 1 is the empty array itself and each round wraps it once more, so nested(3) is an
    // array in an array in an array.
    auto nested = [](std::size_t levels) {
        ArchiveObject o = ArchiveArray{};
        for (std::size_t i = 1; i < levels; ++i) o = ArchiveArray{o};
        return o;
    };
    auto deepest = roundTrip(nested(kMaxArchiveDepth));
    std::size_t levels = 0;
    // Walks down along the first elements and counts the arrays passed, the empty innermost one
    // included. If the round trip failed, the object is no array and the count stays 0.
    for (const ArchiveObject* o = &deepest; o && o->asArray(); o = o->asArray()->empty() ? nullptr : &o->asArray()->front())
        ++levels;
    EXPECT_EQ(levels, kMaxArchiveDepth);

    std::string error;
    // One level more has to be refused when writing. Were it accepted, the result would be an
    // archive that the unarchiver turns down, noticed only when the data is needed.
    EXPECT_FALSE(KeyedArchiver::archivedData(nested(kMaxArchiveDepth + 1), &error));
    EXPECT_NE(error.find("too deeply"), std::string::npos) << error;
}

TEST_F(KeyedArchiveTest, BytesAreStoredUnderTheKeyItself) {
    auto blob = std::make_shared<Blob>();
    blob->bytes = Data{0, 1, 2, 0xFF};
    const Data data = *KeyedArchiver::archivedData(blob);
    const Value archive = archiveValue(data);
    const auto& objects = *archive["$objects"].asArray();
    // The root's number is taken from "$top" instead of being assumed.
    const Value& record = objects[archive["$top"]["root"].asUID()->value];
    EXPECT_EQ(record["bytes"], Value(blob->bytes));  // not a reference to a data object
    // as returns a shared pointer, so the Blob outlives the temporary result it is taken from.
    auto back = KeyedUnarchiver::unarchiveTopLevelObject(data).object.as<Blob>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bytes, blob->bytes);

    // A data object is no bytes under the key, and the other way round.
    const Value byReference = handMadeArchive(
        {"$null", ValueDictionary{{"bytes", UID{2}}, {"$class", UID{3}}}, Data{1, 2},
         ValueDictionary{{"$classname", "frelt.Blob"}, {"$classes", ValueArray{"frelt.Blob", "NSObject"}}}});
    // decodeBytes finds a reference where it wants bytes, Blob::initWithCoder returns null, and
    // the root becomes null without an error.
    auto r = KeyedUnarchiver::unarchiveTopLevelObject(archiveBytes(byReference));
    EXPECT_TRUE(r) << r.error;
    EXPECT_TRUE(r.object.isNull());
}

TEST_F(KeyedArchiveTest, NullObjectsDecodeAsNull) {
    // Written by an independent writer (fixtures/make_fixtures.py): an array
    // of a null object and a string.
    auto file = PropertyList::readFile(FRELT_SOURCE_DIR "/tests/platform/foundation/fixtures/null-in-array.bplist");
    ASSERT_TRUE(file) << file.error;
    // The file is parsed first and written again as a binary list, so the unarchiver sees its
    // records and not necessarily its original bytes.
    auto r = KeyedUnarchiver::unarchiveTopLevelObject(archiveBytes(*file.value));
    ASSERT_TRUE(r) << r.error;
    // asStringArray passes over the null element, which is why one text is left and not two.
    EXPECT_EQ(r.object.asStringArray(), std::vector<std::string>{"after"});

    const Value rootNull = handMadeArchive(
        {"$null", ValueDictionary{{"$class", UID{2}}}, ValueDictionary{{"$classname", "NSNull"}, {"$classes", ValueArray{"NSNull", "NSObject"}}}});
    auto n = KeyedUnarchiver::unarchiveTopLevelObject(archiveBytes(rootNull));
    EXPECT_TRUE(n) << n.error;
    // A record whose class is NSNull stands for null just as a reference to object 0 does, and
    // counts as a successful read.
    EXPECT_TRUE(n.object.isNull());
}

// Writes keys outside ASCII beside an entry's own, and reads them back.
class Wide : public Coding {
public:
    std::int64_t number = -1;
    std::optional<std::string> text, prefix;
    std::string className() const override { return "frelt.TableViewItem"; }
    // The two wide keys share their beginning: "grö" starts "größe", and "gr", which initWithCoder
    // also asks for, starts both but is never written. A lookup that compared just a part of the
    // key would mix them up.
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeObject("n", "name");
        c.encodeObject("p", "path");
        c.encodeObject(ArchiveArray{"ok"}, "tags");
        c.encodeObject("wide", "größe");
        c.encodeInteger(7, "grö");
    }
    static std::shared_ptr<Wide> initWithCoder(KeyedUnarchiver& c) {
        auto w = std::make_shared<Wide>();
        w->number = c.decodeInteger("grö");
        w->text = c.decodeString("größe");
        w->prefix = c.decodeString("gr");
        return w;
    }
};

TEST_F(KeyedArchiveTest, KeysBeyondASCIIAndArchivesKeptAsXMLDecode) {
    // A key outside ASCII is stored as UTF-16, not as the text it is looked
    // up by; and an archive may have been kept as an XML property list.
    const Data binary = *KeyedArchiver::archivedData(ArchiveArray{std::make_shared<Wide>(), makeItem("second")});
    const Data xml = *PropertyList::write(archiveValue(binary), PropertyListFormat::XML);
    for (const Data* data : {&binary, &xml}) {
        auto r = KeyedUnarchiver::unarchiveTopLevelObject(*data);
        ASSERT_TRUE(r) << r.error;
        ASSERT_EQ(r.object.asArray()->size(), 2u);
        // The record was written by Wide but names Item's class, so Item reads it. It ignores the
        // keys it doesn't know, and the missing hotkey and flag fall back to their defaults.
        const auto first = (*r.object.asArray())[0].as<Item>();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->name, "n");
        EXPECT_EQ(first->tags, std::vector<std::string>{"ok"});
        EXPECT_EQ((*r.object.asArray())[1].as<Item>()->name, "second");
    }

    // Read by a class of its own, the wide keys are found by their text, and
    // only whole keys are.
    CodingRegistry::registerClass("frelt.WideReader", &Wide::initWithCoder);
    Value renamed = archiveValue(*KeyedArchiver::archivedData(std::make_shared<Wide>()));
    // Renames each class record in the table, the tag list's NSArray among them. That goes
    // unnoticed because Wide::initWithCoder never asks for the tags.
    for (auto& o : *(*renamed.asDictionary())["$objects"].asArray())
        if (o["$classname"].asString()) (*o.asDictionary())["$classname"] = "frelt.WideReader";
    auto r = KeyedUnarchiver::unarchiveTopLevelObject(archiveBytes(renamed));
    ASSERT_TRUE(r) << r.error;
    const auto wide = r.object.as<Wide>();
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->number, 7);
    EXPECT_EQ(wide->text, "wide");
    EXPECT_EQ(wide->prefix, std::nullopt);
}

TEST_F(KeyedArchiveTest, UnsignedIntegersBeyondTheSignedRangeRoundTrip) {
    const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    auto back = roundTrip(ArchiveArray{ArchiveObject::number(largest), ArchiveObject::number(std::uint64_t{5})});
    ASSERT_TRUE(back.asArray());
    const auto& a = *back.asArray();
    // 2^64 - 1 doesn't fit a signed integer, so it can be had through the unsigned accessor but
    // asInteger yields nothing. The 5 beside it was also given as unsigned and reads as signed all
    // the same.
    EXPECT_EQ(a[0].asUnsignedInteger(), largest);
    EXPECT_FALSE(a[0].asInteger()) << "never wrapped to a negative number";
    EXPECT_EQ(a[1].asInteger(), 5);
    EXPECT_EQ(a[0].toValue(), Value(largest));
}

}  // namespace

namespace {

// Whatever a test puts under its keys.
class Holder : public Coding {
public:
    // A list of pairs instead of a map, so that the test's own order is the order in which the
    // keys are written.
    std::vector<std::pair<std::string, ArchiveObject>> values;
    std::string className() const override { return "frelt.Holder"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        for (const auto& [key, value] : values) coder.encodeObject(value, key);
    }
};

}  // namespace

TEST_F(KeyedArchiveTest, TextsAndListsOfTextsReadAlikeHoweverTheyAreHeld) {
    using Strings = std::vector<std::string>;
    // Each decoded record: the texts read under "text" and the list read
    // under "list"; "seen" is read as an object first when present, so the
    // same list or text is then found already decoded.
    struct Read {
        std::optional<std::string> text;
        std::optional<Strings> list;
    };
    // Stands in for Holder on the reading side and keeps what the two text calls returned. It is
    // never archived itself, so its encodeWithCoder has nothing to do.
    struct Reader : Coding {
        Read read;
        std::string className() const override { return "frelt.Holder"; }
        void encodeWithCoder(KeyedArchiver&) const override {}
    };
    // The lambda captures nothing, so it may stay in the registry after this test has returned.
    // Holder has no decoder of its own, which makes this registration necessary before the first
    // read.
    CodingRegistry::registerClass("frelt.Holder", CodingRegistry::Decoder([](KeyedUnarchiver& c) -> std::shared_ptr<Coding> {
                                      auto r = std::make_shared<Reader>();
                                      (void)c.decodeObject("seen");
                                      // Must follow the read of "seen": in the case "decoded
                                      // before" that read leaves the list and the text already
                                      // decoded, and these calls then meet finished objects
                                      // instead of raw records.
                                      r->read = {c.decodeString("text"), c.decodeStringArray("list")};
                                      return r;
                                  }));
    // Used under two keys in one case. Being the same object, it is written once and both keys
    // refer to it.
    const ArchiveObject shared(ArchiveArray{"s", "t"});
    const ArchiveObject sharedText("shared text");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, ArchiveObject>> values;
        std::optional<std::string> text;
        std::optional<Strings> list;
    };
    // A key left out of a row is expected to read as nothing. An empty list is still a list and
    // gives Strings{}, whereas a list with a number or a list in it gives nothing at all, not the
    // texts that would fit.
    const std::vector<Case> cases{
        {"plain", {{"text", "größe"}, {"list", ArchiveArray{"a", "b"}}}, "größe", Strings{"a", "b"}},
        {"nulls left out", {{"list", ArchiveArray{"a", nullptr, "b"}}}, std::nullopt, Strings{"a", "b"}},
        {"mutable list", {{"list", ArchiveObject(Strings{"m"}, true)}}, std::nullopt, Strings{"m"}},
        {"empty list", {{"list", ArchiveArray{}}}, std::nullopt, Strings{}},
        {"decoded before", {{"seen", ArchiveArray{shared, sharedText}}, {"text", sharedText}, {"list", shared}},
         "shared text", Strings{"s", "t"}},
        {"a number is no text", {{"text", ArchiveObject::number(3)}, {"list", ArchiveArray{"a", ArchiveObject::number(3)}}},
         std::nullopt, std::nullopt},
        {"a list is no text", {{"text", ArchiveArray{"a"}}, {"list", ArchiveArray{ArchiveArray{"a"}}}}, std::nullopt,
         std::nullopt},
        {"a text is no list", {{"list", "a"}}, std::nullopt, std::nullopt},
        {"a dictionary is no list", {{"list", ArchiveDictionary{{"k", "v"}}}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto holder = std::make_shared<Holder>();
        holder->values = c.values;
        const auto r = KeyedUnarchiver::unarchiveTopLevelObject(*KeyedArchiver::archivedData(ArchiveObject(holder)));
        ASSERT_TRUE(r) << r.error;
        const auto reader = r.object.as<Reader>();
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->read.text, c.text);
        EXPECT_EQ(reader->read.list, c.list);
    }
}

TEST_F(KeyedArchiveTest, ArchivesAreTheBytesOfTheirValueTreeWritten) {
    // The archiver writes its property list straight from its own records;
    // the bytes must be those of the archive's value tree written the
    // ordinary way, whatever the objects: texts beyond ASCII, texts that are
    // also keys, class names or the top level's keys, numbers of every kind,
    // data, dates, URLs, mutable and immutable lists and dictionaries, bytes
    // under keys, a key written twice, values at the top level, and enough
    // objects for wider references.
    auto blob = std::make_shared<Blob>();
    blob->bytes = Data{0, 1, 2, 0xFF};
    auto combo = std::make_shared<Combo>();
    combo->key = -7;
    combo->modifiers = 1u << 20;
    auto item = makeItem("naïve");
    item->hotkey = combo;
    ArchiveArray many;
    // The index is taken modulo 280, so the last 20 rounds repeat "text 0" to "text 19". The 280
    // distinct texts alone are more than one-byte references can number.
    for (int i = 0; i < 300; ++i) many.emplace_back("text " + std::to_string(i % 280));
    ArchiveDictionary byURL{{ArchiveObject(*URL::fromString("https://example.org/a")), ArchiveObject(Data{9})},
                            {ArchiveObject("NS.objects"), ArchiveObject("$classes")}};
    // Chosen to upset any shortcut in the writer: 0.0 and -0.0 compare equal but differ in their
    // bits, one integer lies beyond the signed range, combo appears both alone and inside item,
    // and the text "$null" must not be confused with the null object.
    const ArchiveObject graph(ArchiveArray{
        item, makeItem("b"), blob, combo, ArchiveObject(std::move(many), true), ArchiveObject(std::move(byURL), true),
        ArchiveObject(Date{12345.5}), ArchiveObject(*URL::fromString("file:///tmp/x%20y")),
        ArchiveObject::number(true), ArchiveObject::number(false), ArchiveObject::number(std::int64_t{-1}),
        ArchiveObject::number(std::int64_t{1} << 40), ArchiveObject::number(0.0), ArchiveObject::number(-0.0),
        ArchiveObject::number(std::uint64_t{0xFFFFFFFFFFFFFFF0ull}), ArchiveObject("$null"), ArchiveObject("name"),
        ArchiveObject("NSMutableArray"), ArchiveObject("$version"), ArchiveObject(Data{}),
        ArchiveObject(ArchiveDictionary{})});

    for (const auto names : {KeyedArchiver::ClassNames::ModuleQualified, KeyedArchiver::ClassNames::Runtime}) {
        KeyedArchiver archiver(names);
        archiver.encodeRootObject(graph);
        archiver.encodeBool(true, "flag");
        archiver.encodeInteger(1, "count");
        archiver.encodeInteger(2, "count");
        archiver.encodeDouble(0.25, "ratio");
        archiver.encodeBytes(Data{1, 2}, "bytes");
        const auto written = archiver.encodedData();
        ASSERT_TRUE(written);
        // Both calls go to the same archiver, so asking for the bytes must leave its records in
        // place for archiveValue.
        EXPECT_EQ(*written, archiveBytes(archiver.archiveValue()));
        // Checks the other direction as well: the bytes, once parsed, give the archiver's own
        // tree.
        EXPECT_EQ(archiveValue(*written), archiver.archiveValue());
    }
}

// Texts and lists of texts handed over as they lie are written as their
// objects are, byte for byte: texts met before (as texts or in lists), empty
// ones, texts beyond ASCII, texts that are also keys, empty lists and lists
// repeating a text, and more text than one block of the archiver's room.
TEST_F(KeyedArchiveTest, TextsHandedOverAsTheyLieAreWrittenAsTheirObjectsAre) {
    const std::string longText(70000, 'x');
    const std::vector<std::vector<std::string>> tagLists = {
        {}, {"work", "work"}, {"", "na\u00efve"}, {"name", "$null", "tools|dev"}, {longText}, {"item 3"}};
    // Builds the same graph twice, differing only in the class of the entries and so in the calls
    // that hand over their texts. It is compared as bytes and never decoded, so the empty names,
    // which Item would refuse when reading, do no matter here.
    auto graph = [&](bool direct) {
        ArchiveArray list{ArchiveObject("work"), ArchiveObject::number(true)};
        for (int i = 0; i < 12; ++i) {
            std::shared_ptr<Item> item = direct ? std::make_shared<DirectItem>() : std::make_shared<Item>();
            // Entries 3, 7 and 11 have no name, 0, 5 and 10 are "naïve", and the others repeat
            // after seven: 1 and 8 are both "item 1". Repeats are wanted, since a text met again
            // must be found whichever way it was first handed over.
            item->name = i % 4 == 3 ? "" : (i % 5 == 0 ? "na\u00efve" : "item " + std::to_string(i % 7));
            // Entry 6's path is a distinct text that begins with all of longText, itself a tag of
            // entries 4 and 10. The other paths repeat every three entries.
            item->path = i == 6 ? longText + "/" + std::to_string(i) : "/p/" + std::to_string(i % 3);
            item->tags = tagLists[i % tagLists.size()];
            // Entries 1, 5 and 9 each get a Combo of their own. The contents are equal but the
            // objects aren't shared, so three records are written.
            if (i % 4 == 1) item->hotkey = std::make_shared<Combo>();
            list.emplace_back(item);
        }
        // Comes last so that a text first met inside a tag list is met again as an object.
        list.emplace_back("tools|dev");
        return ArchiveObject(std::move(list));
    };
    for (const auto names : {KeyedArchiver::ClassNames::ModuleQualified, KeyedArchiver::ClassNames::Runtime}) {
        std::string error;
        const auto asObjects = KeyedArchiver::archivedData(graph(false), &error, names);
        ASSERT_TRUE(asObjects) << error;
        const auto asTheyLie = KeyedArchiver::archivedData(graph(true), &error, names);
        ASSERT_TRUE(asTheyLie) << error;
        EXPECT_EQ(*asTheyLie, *asObjects);

        KeyedArchiver archiver(names);
        archiver.encodeRootObject(graph(true));
        archiver.encodeString("top text", "text");
        // These calls work at the top level too, outside any object. "top text" has just been
        // written as a text and "work" lies in the root graph, so the list is made of texts
        // already known.
        archiver.encodeStringArray({"top text", "work"}, "texts");
        const auto written = archiver.encodedData();
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, archiveBytes(archiver.archiveValue()));
    }
}

TEST_F(KeyedArchiveTest, ArchiveBytesStayAsTheyWere) {
    // One small archive, byte for byte as earlier versions wrote it: files
    // already exported must keep comparing equal to a fresh export.
    auto item = makeItem("x");
    // A Combo left at its defaults, so zeros and a false flag are part of the pinned bytes.
    item->hotkey = std::make_shared<Combo>();
    const auto data = *KeyedArchiver::archivedData(ArchiveObject(ArchiveArray{item}), nullptr,
                                                   KeyedArchiver::ClassNames::Runtime);
    static const char* const expected =
        "62706c6973743030d40103363a0204373b592461726368697665725f100f4e534b65796564417263686976657258246f"
        "626a65637473ad05060c18191a1f2021272f323355246e756c6cd20709080a5624636c61737380085a4e532e6f626a65"
        "637473a10b8002d6070e101214160d0f11131517800c56686f746b6579800959697356697369626c65800b546e616d65"
        "8003547061746880045474616773800551785f10212f7573722f73686172652f6170706c69636174696f6e732f782e64"
        "65736b746f70d207091b1c8008a21d1e8006800754776f726b59746f6f6c737c646576d2222623245824636c61737365"
        "73a22425574e534172726179584e534f626a6563745a24636c6173736e616d65d407292b2d282a2c2e800a5f1010646f"
        "75626c65644d6f6469666965727308536b65791000596d6f646966696572731000d222263031a231255f10135f547443"
        "356672656c74384b6579436f6d626f09d222263435a235255f10195f547443356672656c7431335461626c6556696577"
        "4974656d5424746f70d1383954726f6f748001582476657273696f6e12000186a000080011001b002d00360044004a00"
        "4f0056005800630065006700740076007d007f0089008b0090009200970099009e00a000a200c600cb00cd00d000d200"
        "d400d900e300e800f100f400fc010501100119011b012e012f01330135013f014101460149015f016001650168018401"
        "89018c01910193019c0000000000000201000000000000003c000000000000000000000000000001a1";
    std::string hex;
    for (auto b : data) {
        static const char digits[] = "0123456789abcdef";
        // The high half of the byte comes first: 0x62 gives "6" and then "2". Comparing hex texts
        // keeps a failure readable and shows where the bytes part.
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    EXPECT_EQ(hex, expected);
}
