/*
 * Checks how entries survive being written to a keyed archive and read back. Hand-made records go
 * through decodeRecord, which wraps their fields in a FakeRecord and sends them through roundTrip,
 * so the decoder also meets missing, mistyped and outdated values. The tests run from single
 * records to whole lists, where decoded colours are shared and the looks at the file system are
 * handed to workers. What a record decodes to can depend on the disk, so the files, folders and
 * applications are made before any decoding starts.
 */
#include <algorithm>
#include <cmath>

#include "TableViewItemTestSupport.h"
#include "platform/foundation/Text.h"
#include "keys/KeyCombo.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/graphics/Color.h"

using namespace frelt;
namespace mf = frelt::modifierflags;
using platform::ArchiveObject;
using Strings = std::vector<std::string>;

namespace {

// A failed archiving is reported here and gives back an empty result. Callers therefore still test
// the result before they use its object.
platform::UnarchiveResult roundTrip(const ArchiveObject& root,
                                    platform::KeyedArchiver::ClassNames names = platform::KeyedArchiver::ClassNames::ModuleQualified) {
    std::string error;
    const auto data = platform::KeyedArchiver::archivedData(root, &error, names);
    EXPECT_TRUE(data) << error;
    // EXPECT_TRUE records the failure but does not leave the function, and ASSERT_TRUE cannot be
    // used in a function that returns a value. Without this return the line below would
    // dereference an empty result.
    if (!data) return {};
    return platform::KeyedUnarchiver::unarchiveTopLevelObject(*data);
}

// Gives back null when no entry came out of the record. That is a legal outcome here, so the
// caller decides whether it is expected; what must succeed in either case is the unarchiving as a
// whole, tested on the next lines.
TableViewItem::Ptr decodeRecord(const Fields& fields) {
    const auto result = roundTrip(ArchiveObject(std::make_shared<FakeRecord>(fields)));
    EXPECT_TRUE(result) << result.error;
    return result.object.as<TableViewItem>();
}

}  // namespace

// Fills an entry with a value for every archived field and two that are not archived, then sends
// it through the archive once for each way of writing class names. Both ways must give the same
// entry.
TEST_F(EntryTest, ArchiveRoundTripKeepsTheArchivedFields) {
    auto item = TableViewItem::initForSpotlightApp(makeApplication("apps/ed.desktop", "Ed"), "Ed");
    item->setTags({"Work", "Mail|Inbox"});
    item->setComment("note");
    item->setColor(platform::Color::calibratedRGB(0.5, 0.25, 1));
    item->setHotkey(KeyCombo::make(Key::k, mf::command | mf::shift));
    item->setIsFavorite(true);
    item->setIsVisible(false);
    // Hiding an entry drops its hotkey, so the one set above is gone by now. Setting it again
    // after the hiding gives an entry that is hidden and has a hotkey, and both must come through
    // the archive.
    item->setHotkey(KeyCombo::make(Key::k, mf::command));
    // The last-used date and the found-by flag describe the running session and are not archived.
    // The original has both set, so the checks below would notice if either came back.
    item->setLastUsedDate(platform::Date{42});
    item->setIsFoundBySpotlight(true);

    for (auto names : {platform::KeyedArchiver::ClassNames::ModuleQualified, platform::KeyedArchiver::ClassNames::Runtime}) {
        // Made before the decoding, so that a post caused by filling in the fields would be
        // caught.
        ChangeRecorder changes;
        const auto result = roundTrip(ArchiveObject(item), names);
        ASSERT_TRUE(result) << result.error;
        const auto decoded = result.object.as<TableViewItem>();
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(changes.posts.empty());
        EXPECT_TRUE(decoded->initialized());
        // isEqual compares path, name, hotkey, comment, colour, tags, visibility, favourite and
        // source. The type is no part of it, which is why it gets a check of its own below.
        EXPECT_TRUE(item->isEqual(decoded));
        EXPECT_EQ(decoded->tags(), item->tags());
        EXPECT_EQ(decoded->itemType(), ListviewItemType::application);
        EXPECT_EQ(decoded->itemSource(), ListviewItemSource::spotlight);
        EXPECT_FALSE(decoded->isVisible());
        EXPECT_TRUE(decoded->isFavorite());
        ASSERT_TRUE(decoded->color());
        EXPECT_EQ(*decoded->color(), *item->color());
        // The lower-cased copies are not among the keys tested in the next test, so the decoder
        // has to derive them from the name and the path.
        EXPECT_EQ(decoded->nameLowercased(), "ed");
        EXPECT_EQ(decoded->pathLowercased(), platform::text::lowercased(item->path()));
        EXPECT_FALSE(decoded->lastUsedDate());
        EXPECT_FALSE(decoded->isFoundBySpotlight());
        // Decoding is silent, but the finished entry must report changes like any other. Exactly
        // one reason also shows that nothing held back during the decoding is posted late.
        decoded->setComment("later");
        EXPECT_EQ(changes.reasons(), Strings{"commentChanged"});
    }
}

// Looks at the archive itself instead of a decoded entry. A link without colour and hotkey must
// still write both keys, so that every record has the same set of keys.
TEST_F(EntryTest, EveryRecordHoldsAllTenKeysWithNullForMissingValues) {
    auto item = TableViewItem::initForURL("https://x.org", "X", "");
    platform::KeyedArchiver archiver;
    archiver.encodeRootObject(ArchiveObject(item));
    const platform::Value archive = archiver.archiveValue();
    const auto* objects = archive["$objects"].asArray();
    ASSERT_TRUE(objects);
    const platform::ValueDictionary* record = nullptr;
    // A keyed archive is a flat table whose objects refer to each other by index, so the record is
    // found by its content: it is the dictionary with a "path" key.
    for (const auto& object : *objects)
        if (object.asDictionary() && object.asDictionary()->count("path")) record = object.asDictionary();
    ASSERT_TRUE(record);
    for (const char* key : {"name", "path", "tags", "comment", "itemTypeRawValue", "itemSourceRawValue", "color",
                            "hotkey", "isVisible", "favorite"})
        EXPECT_TRUE(record->count(key)) << key;
    // Index 0 of the table is the archive's null object. A missing value is a reference to it, not
    // an absent key.
    EXPECT_EQ(record->at("color"), platform::Value(platform::UID{0}));
    EXPECT_EQ(record->at("hotkey"), platform::Value(platform::UID{0}));
}

// A record can be damaged or out of date, and the decoder still makes a usable entry of it. An
// unreadable type becomes unknown and an unreadable source becomes other. Stored files and folders
// are compared with the disk, and nothing of this may post a change.
TEST_F(EntryTest, DecoderFallsBackAndRepairs) {
    const auto app = makeApplication("apps/now-an-app.desktop", "App");
    const auto folder = makeFolder("now-a-folder");
    const auto file = makeFile("plain.txt");
    // Only the path is built; no file is made there.
    const auto gone = (root() / "gone.txt").string();
    struct Case {
        const char* what;
        Fields fields;
        ListviewItemType type;
        ListviewItemSource source;
        bool visible;
    };
    // The source is "spotlight" because entries from it may be hidden. In the two hidden cases
    // with a bad or missing source it is then the fallback to other that makes the entry visible
    // again.
    const auto base = validFields(file, "file", "spotlight");
    // The disk decides between file, folder and application: a stored "folder" whose path is now
    // an application decodes as application. A path that is gone says nothing, so "file" stays
    // file. A stored "application" is kept even when its path is gone. A stored "url" needs a
    // scheme: "example.org" turns unknown, while "mailto:" is enough.
    const std::vector<Case> cases{
        {"valid file", base, ListviewItemType::file, ListviewItemSource::spotlight, true},
        {"bad type string", with(base, "itemTypeRawValue", "Folder"), ListviewItemType::unknown, ListviewItemSource::spotlight, true},
        {"type of the wrong kind", with(base, "itemTypeRawValue", ArchiveObject::number(1)), ListviewItemType::unknown, ListviewItemSource::spotlight, true},
        {"type missing", with(base, "itemTypeRawValue", std::nullopt), ListviewItemType::unknown, ListviewItemSource::spotlight, true},
        {"bad source, hidden", with(with(base, "itemSourceRawValue", "Tags"), "isVisible", ArchiveObject::number(false)),
         ListviewItemType::file, ListviewItemSource::other, true},
        {"source missing, hidden", with(with(base, "itemSourceRawValue", std::nullopt), "isVisible", ArchiveObject::number(false)),
         ListviewItemType::file, ListviewItemSource::other, true},
        {"hidden application from the search", with(validFields(app, "application", "spotlight"), "isVisible", ArchiveObject::number(false)),
         ListviewItemType::application, ListviewItemSource::spotlight, false},
        {"visibility missing", with(base, "isVisible", std::nullopt), ListviewItemType::file, ListviewItemSource::spotlight, true},
        {"folder that is now an application", validFields(app, "folder", "other"), ListviewItemType::application, ListviewItemSource::other, true},
        {"file that is now a folder", validFields(folder, "file", "other"), ListviewItemType::folder, ListviewItemSource::other, true},
        {"file that no longer exists", validFields(gone, "file", "other"), ListviewItemType::file, ListviewItemSource::other, true},
        {"link without a scheme", validFields("example.org", "url", "other"), ListviewItemType::unknown, ListviewItemSource::other, true},
        {"link with a scheme", validFields("mailto:someone@example.org", "url", "other"), ListviewItemType::url, ListviewItemSource::other, true},
        {"application kept as decoded", validFields(gone, "application", "spotlight"), ListviewItemType::application, ListviewItemSource::spotlight, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChangeRecorder changes;
        const auto item = decodeRecord(c.fields);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->itemType(), c.type);
        EXPECT_EQ(item->itemSource(), c.source);
        EXPECT_EQ(item->isVisible(), c.visible);
        EXPECT_TRUE(changes.posts.empty());
    }
}

// Each optional field gets a value of a kind it cannot use. Such a field must come back as if its
// key were missing, without costing the rest of the entry.
TEST_F(EntryTest, DecoderTreatsValuesOfTheWrongKindAsMissing) {
    auto fields = validFields("https://x.org", "url", "other");
    fields = with(fields, "color", ArchiveObject("red"));
    fields = with(fields, "hotkey", ArchiveObject(std::make_shared<platform::Color>(platform::Color::white())));
    // One number among the strings is enough to lose the list: "a" is not kept, and the tags come
    // back empty.
    fields = with(fields, "tags", ArchiveObject(platform::ArchiveArray{ArchiveObject("a"), ArchiveObject::number(2)}));
    fields = with(fields, "comment", ArchiveObject::number(3));
    fields = with(fields, "favorite", ArchiveObject("yes"));
    const auto item = decodeRecord(fields);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->color());
    EXPECT_FALSE(item->hotkey());
    EXPECT_TRUE(item->tags().empty());
    EXPECT_EQ(item->comment(), "");
    EXPECT_FALSE(item->isFavorite());

    // Name and path are all an entry needs. The type stays unknown although the path has a scheme,
    // because a missing type is not worked out from the path.
    const auto bare = decodeRecord({{"name", "N"}, {"path", "https://x.org"}});
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->isVisible());
    EXPECT_FALSE(bare->isFavorite());
    EXPECT_TRUE(bare->tags().empty());
    EXPECT_EQ(bare->itemType(), ListviewItemType::unknown);
    EXPECT_EQ(bare->itemSource(), ListviewItemSource::other);
}

// Separates two ways of getting no entry. A name or path that is missing, null or not a string
// logs a failure; an empty string is refused without a word in the log.
TEST_F(EntryTest, RecordsWithoutUsableNameOrPathYieldNoEntry) {
    const auto base = validFields("https://x.org", "url", "other");
    struct Case {
        const char* what;
        Fields fields;
        bool logsFailure;
    };
    const std::vector<Case> cases{
        {"name missing", with(base, "name", std::nullopt), true},
        {"path missing", with(base, "path", std::nullopt), true},
        {"path not a string", with(base, "path", ArchiveObject::number(7)), true},
        {"name null", with(base, "name", ArchiveObject(nullptr)), true},
        {"empty name", with(base, "name", ""), false},
        {"empty path", with(base, "path", ""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the message of an earlier case would still be found, and the two cases with
        // an empty string, which expect none, would fail.
        logs().clear();
        EXPECT_FALSE(decodeRecord(c.fields));
        EXPECT_EQ(logs().contains("Init of Entry failed!"), c.logsFailure);
    }
    // An entry with an empty name is written like any other, and read back as none.
    auto unnamed = TableViewItem::initForURL("https://x.org", "", "");
    const auto result = roundTrip(ArchiveObject(unnamed));
    // The archive as a whole reads without an error; what is missing is the entry inside it.
    ASSERT_TRUE(result);
    EXPECT_FALSE(result.object.as<TableViewItem>());
}

TEST_F(EntryTest, ColoursThatDifferInAnyArchivedBitStayApartWhenDecoded) {
    // Decoded colours that equal earlier ones are shared between entries;
    // colours that compare equal but archive differently must not be.
    using platform::Color;
    // The first two are the same colour and may be shared. The others differ in ways a loose
    // comparison can miss: the same components in another colour space, 0.0 against -0.0, another
    // alpha, and one named colour with two different third arguments or none.
    const std::vector<Color> colours{
        Color::sRGB(0.5, 0.25, 1),          Color::sRGB(0.5, 0.25, 1),
        Color::deviceRGB(0.5, 0.25, 1),     Color::calibratedRGB(0.5, 0.25, 1),
        Color::sRGB(0.0, 0.25, 1),          Color::sRGB(-0.0, 0.25, 1),
        Color::sRGB(0.5, 0.25, 1, 0.5),     Color::calibratedWhite(0.5),
        Color::calibratedWhite(0.5, 0.5),   Color::deviceWhite(0.5),
        Color::named("System", "controlAccentColor", Color::sRGB(1, 0, 0)),
        Color::named("System", "controlAccentColor", Color::sRGB(0, 0, 1)),
        Color::named("System", "controlAccentColor"),
    };
    platform::ArchiveArray entries;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // Entry i carries colour i, and the order of the list is what pairs the decoded entries
        // with the originals below.
        auto entry = TableViewItem::initForURL("https://example.org/" + std::to_string(i), "E", "");
        entry->setColor(colours[i]);
        entries.emplace_back(entry);
    }
    std::string error;
    const auto stored = platform::KeyedArchiver::archivedData(ArchiveObject(entries), &error);
    ASSERT_TRUE(stored) << error;
    // Twice: the second decode meets colours the first one left to share.
    for (int round = 0; round < 2; ++round) {
        const auto result = platform::KeyedUnarchiver::unarchiveTopLevelObject(*stored);
        ASSERT_TRUE(result) << result.error;
        const auto* decoded = result.object.asArray();
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->size(), colours.size());
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const auto colour = decoded->at(i).as<TableViewItem>()->color();
            ASSERT_TRUE(colour) << i;
            EXPECT_EQ(colour->space(), colours[i].space()) << i;
            // 0.0 == -0.0 holds, so comparing the values would not tell them apart; the sign bit
            // does. A colour without components counts as 0.0 on both sides.
            EXPECT_EQ(std::signbit(colour->components().empty() ? 0.0 : colour->components()[0]),
                      std::signbit(colours[i].components().empty() ? 0.0 : colours[i].components()[0]))
                << i;
        }
        // Equal bytes cover what the checks above leave out, such as the alpha, the later
        // components and the third argument of the named colours.
        const auto again = platform::KeyedArchiver::archivedData(ArchiveObject(*decoded), &error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(*again, *stored) << "the decoded entries archive differently";
    }
}

// The record in the middle lacks its path and yields no entry. That must not fail the list, and
// its neighbours must keep their order.
TEST_F(EntryTest, OneUndecodableRecordLeavesTheRestOfAListReadable) {
    auto first = TableViewItem::initForURL("https://a.org", "A", "");
    auto last = TableViewItem::initForURL("https://c.org", "C", "");
    const auto broken = std::make_shared<FakeRecord>(with(validFields("https://b.org", "url", "other"), "path", std::nullopt));
    const auto result = roundTrip(ArchiveObject(platform::ArchiveArray{ArchiveObject(first), ArchiveObject(broken), ArchiveObject(last)}));
    ASSERT_TRUE(result) << result.error;
    const auto* array = result.object.asArray();
    ASSERT_TRUE(array);
    // The broken element is skipped if the list holds a place for it, so the test does not depend
    // on whether it does.
    Strings decoded;
    for (const auto& element : *array)
        if (auto item = element.as<TableViewItem>()) decoded.push_back(item->path());
    EXPECT_EQ(decoded, (Strings{"https://a.org", "https://c.org"}));
}

TEST_F(EntryTest, FileLooksTakenOnTheWorkersReachEveryEntryInItsOwnOrder) {
    // More records than fit in two batches, the kinds in a pattern that
    // shows any status handed to the wrong entry; links take no look.
    const auto app = makeApplication("apps/became-an-app.desktop", "App");
    const auto folder = makeFolder("became-a-folder");
    const auto file = makeFile("still-a-file.txt");
    const auto gone = (root() / "gone.txt").string();
    struct Kind {
        Fields fields;
        ListviewItemType type;
    };
    // In three of the five kinds the stored type differs from what the disk says, so the right
    // answer can only come from the look at that entry's own path. The missing path keeps its
    // stored "folder", and the link keeps "url".
    const std::vector<Kind> kinds{
        {validFields(folder, "file", "other"), ListviewItemType::folder},
        {validFields(app, "folder", "other"), ListviewItemType::application},
        {validFields("https://example.org", "url", "other"), ListviewItemType::url},
        {validFields(gone, "folder", "other"), ListviewItemType::folder},
        {validFields(file, "folder", "other"), ListviewItemType::file},
    };
    // Unless batchSize divides 37, the last batch is only part full, and the finishing has to see
    // to it as well.
    const std::size_t count = 2 * EntryFileChecks::batchSize + 37;
    platform::ArchiveArray records;
    // The kinds repeat every five records: record 7 gets kind 7 % 5 = 2, the link. The check below
    // uses the same sum.
    for (std::size_t i = 0; i < count; ++i)
        records.emplace_back(std::make_shared<FakeRecord>(kinds[i % kinds.size()].fields));
    const auto data = *platform::KeyedArchiver::archivedData(ArchiveObject(records));

    // The same data is decoded twice: once with an explicit finish(), once leaving the rest to the
    // destructor. Both must give the same types.
    for (const bool finishedByDestructor : {false, true}) {
        SCOPED_TRACE(finishedByDestructor ? "finished by the destructor" : "finished");
        // Lives outside the block, because the entries are looked at only after checks is gone.
        platform::UnarchiveResult result;
        {
            // From its construction this object is the current one. The decoding gets no reference
            // to it, so it has to exist before the decoding starts.
            EntryFileChecks checks;
            EXPECT_EQ(EntryFileChecks::current(), &checks);
            result = platform::KeyedUnarchiver::unarchiveTopLevelObject(data);
            if (!finishedByDestructor) checks.finish();
        }
        // Whichever way it was finished, nothing may stay registered, or a later decoding would
        // meet a destroyed object.
        EXPECT_EQ(EntryFileChecks::current(), nullptr);
        ASSERT_TRUE(result) << result.error;
        const auto& entries = *result.object.asArray();
        ASSERT_EQ(entries.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto entry = entries[i].as<TableViewItem>();
            const auto& kind = kinds[i % kinds.size()];
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->itemType(), kind.type) << "entry " << i;
        }
    }
}
