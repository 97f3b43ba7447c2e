/*
 * Writes property lists as binary and XML, reads them back and compares whole values, so a kind,
 * sign or byte lost on the way makes a test fail. Three sources of input keep the reader and
 * writer from merely agreeing with each other: byte strings assembled by hand with handMade,
 * fixture files loaded from disk through fixture, and a Python script that reads the output.
 * Refused input has to give an empty result together with an error text. Tests that need files of
 * their own put them under root().
 */
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <fstream>

#include "platform/foundation/Process.h"
#include "support/FixedBytes.h"
#include "support/FreltTest.h"

using namespace platform;
using frelt::test::fixedPattern;
using frelt::test::fnv1a;

namespace {

// Both round-trip tests compare against this value, so a kind added here is covered in both
// formats. The date has a half second, which the XML test has to replace first. The cast before
// the shift matters: shifting a plain int by 40 bits is undefined.
Value sample() {
    return Value(ValueDictionary{
        {"string", "plain"},
        {"unicode", "Grüße 👋 ∑"},
        {"empty", ""},
        {"int", 42},
        {"negative", -7},
        {"big", static_cast<long long>(1) << 40},
        {"min", std::numeric_limits<long long>::min()},
        {"real", 0.25},
        {"true", true},
        {"false", false},
        {"date", Date{123456.5}},
        {"data", Data{0, 1, 2, 255}},
        {"uid", UID{300}},
        {"array", ValueArray{1, "two", ValueArray{}, ValueDictionary{}}},
        {"nested", ValueDictionary{{"a", ValueArray{ValueDictionary{{"b", 1.5}}}}}},
    });
}

// Takes a view with its own length, so a std::string holding zero bytes is copied whole, which
// handMade relies on. A bare literal would end at its first zero byte.
Data bytes(std::string_view s) { return Data(s.begin(), s.end()); }

// A settings file's shape, with data on both sides of the size from which
// the writer copies data only at the end.
ValueDictionary settingsFixture() {
    // The data adds up to 70000 + 65535 + 65536 + 40 + 80000 = 281111 bytes, which leaves 308 of
    // the expected 281419 for everything else. TagData is one byte shorter than urlTemplateData,
    // so the two fall on either side of 65536.
    ValueDictionary d;
    d["ApplicationData"] = Value(fixedPattern(70000, 1));
    d["TagData"] = Value(fixedPattern(65535, 2));
    d["urlTemplateData"] = Value(fixedPattern(65536, 3));
    d["small"] = Value(fixedPattern(40, 4));
    d["flag"] = Value(true);
    d["count"] = Value(std::int64_t{123456});
    d["ratio"] = Value(0.75);
    d["name"] = Value(std::string("Ünïcødé ✓ name"));
    // The 80000 bytes sit inside an array, so large data is also written where it is not the
    // direct value of a top-level key.
    d["list"] = Value(ValueArray{Value(std::string("a")), Value(fixedPattern(80000, 5)), Value(std::int64_t{-3})});
    return d;
}

class PropertyListTest : public FreltTest {};

// Stored settings files are read by earlier versions, and a save that
// finds a value unchanged compares bytes: the bytes written stay those that
// earlier versions wrote for the same values.
TEST_F(PropertyListTest, BinaryFilesKeepTheBytesEarlierVersionsWrote) {
    const auto written = PropertyList::write(Value(settingsFixture()), PropertyListFormat::Binary);
    ASSERT_TRUE(written);
    // Size and hash belong to exactly the values in settingsFixture: changing any length, seed,
    // key or number there changes the expected bytes too.
    EXPECT_EQ(written->size(), 281419u);
    EXPECT_EQ(fnv1a(*written), 0x551f94f68df06e64ull);
    EXPECT_EQ(PropertyList::read(*written).value, Value(settingsFixture()));

    // The same file with the data of some keys given from elsewhere (as a
    // save gives the data it left in the previous file).
    ValueDictionary without = settingsFixture();
    // Lengths and seeds repeat those in settingsFixture and must stay in step with it, or the
    // comparison with the first file fails for no fault of the writer.
    const Data application = fixedPattern(70000, 1), templates = fixedPattern(65536, 3), small = fixedPattern(40, 4);
    without["ApplicationData"] = Value(Data{});
    without["urlTemplateData"] = Value(Data{9, 9});
    without["small"] = Value(Data{});
    // Two of the values replaced here are empty and one holds two bytes. Equal output shows that
    // neither their content nor their length reaches the file. The key "small" covers data given
    // from elsewhere that is far below the large size.
    const auto instead = PropertyList::writeBinary(
        without, {{"ApplicationData", application}, {"urlTemplateData", templates}, {"small", small}});
    ASSERT_TRUE(instead);
    EXPECT_EQ(*instead, *written);

    std::string error;
    // The null is one level down, inside an array, so the writer has to notice it while walking
    // the contents and not just at the top.
    EXPECT_FALSE(PropertyList::writeBinary({{"a", Value(ValueArray{Value()})}}, {}, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(PropertyListTest, BinaryRoundTripKeepsEveryKind) {
    std::string error;
    auto data = PropertyList::write(sample(), PropertyListFormat::Binary, &error);
    ASSERT_TRUE(data) << error;
    ASSERT_EQ(std::string(data->begin(), data->begin() + 8), "bplist00");
    auto back = PropertyList::read(*data);
    ASSERT_TRUE(back) << back.error;
    // read is not told the format; it works it out from the bytes and reports it.
    EXPECT_EQ(back.format, PropertyListFormat::Binary);
    EXPECT_EQ(*back.value, sample());
}

TEST_F(PropertyListTest, XMLRoundTripKeepsEveryKind) {
    // XML dates carry whole seconds only.
    Value v = sample();
    (*v.asDictionary())["date"] = Date{123456};
    std::string error;
    auto data = PropertyList::write(v, PropertyListFormat::XML, &error);
    ASSERT_TRUE(data) << error;
    // Guards against a writer that ignores the requested format: binary output would also survive
    // the round trip below.
    EXPECT_NE(std::string(data->begin(), data->end()).find("<plist"), std::string::npos);
    auto back = PropertyList::read(*data);
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(back.format, PropertyListFormat::XML);
    EXPECT_EQ(*back.value, v);
}

TEST_F(PropertyListTest, ReadsXMLWrittenByHand) {
    auto r = PropertyList::read(std::string_view(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>name</key><string>x &amp; y</string><key>n</key><integer>-3</integer>
<key>list</key><array><true/><real>1.5</real></array></dict></plist>)"));
    ASSERT_TRUE(r) << r.error;
    // The line breaks between elements leave no trace in the value, and the entity in the first
    // string arrives as a plain ampersand.
    EXPECT_EQ(*r.value, Value(ValueDictionary{{"name", "x & y"}, {"n", -3}, {"list", ValueArray{true, 1.5}}}));
}

TEST_F(PropertyListTest, MalformedUTF8InXMLIsRepaired) {
    // The literal is split before the b because b is a hex digit and would otherwise become part
    // of the \xFF escape.
    auto r = PropertyList::read(std::string_view("<plist><dict><key>k\xE7y</key><string>a\xFF" "b</string></dict></plist>"));
    ASSERT_TRUE(r) << r.error;
    // Each bad byte becomes one U+FFFD and its neighbours survive. 0xE7 opens a three-byte
    // sequence, but the y after it cannot continue one, so only 0xE7 is replaced and the y is
    // kept.
    EXPECT_EQ(*r.value, Value(ValueDictionary{{"k\uFFFDy", "a\uFFFDb"}})) << r.value->description();
}

TEST_F(PropertyListTest, NullCannotBeWritten) {
    for (auto format : {PropertyListFormat::Binary, PropertyListFormat::XML}) {
        // Declared inside the loop so that the message from the first format cannot satisfy the
        // check for the second.
        std::string error;
        EXPECT_FALSE(PropertyList::write(Value(ValueArray{1, Value()}), format, &error));
        EXPECT_NE(error.find("null"), std::string::npos);
    }
}

TEST_F(PropertyListTest, ManyObjectsUseWiderReferences) {
    ValueArray many;
    // The numbers all differ, so sharing equal values cannot shrink the file: 70000 integers and
    // the array make 70001 objects, more than the 65536 that two-byte references can tell apart.
    for (int i = 0; i < 70000; ++i) many.emplace_back(i);
    auto data = PropertyList::write(Value(many), PropertyListFormat::Binary);
    ASSERT_TRUE(data);
    auto back = PropertyList::read(*data);
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(*back.value, Value(many));
}

TEST_F(PropertyListTest, ReadFileNamesAMissingFile) {
    auto r = PropertyList::readFile("/nonexistent/frelt/x.plist");
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("/nonexistent/frelt/x.plist"), std::string::npos);

    // A folder opens but cannot be read: an error naming it, never an exception.
    const auto folder = root() / "folder.plist";
    std::filesystem::create_directories(folder);
    auto fromFolder = PropertyList::readFile(folder.string());
    EXPECT_FALSE(fromFolder);
    EXPECT_NE(fromFolder.error.find(folder.string()), std::string::npos) << fromFolder.error;
}

// Builds a binary property list from raw objects (each a byte string) with
// one-byte references and offsets.
Data handMade(const std::vector<std::string>& objects, std::uint64_t top = 0) {
    // The layout is the header, the objects, one offset for each object, then a 32-byte trailer.
    // The first object therefore starts at offset 8.
    std::string out = "bplist00";
    std::vector<std::size_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(out.size());
        out += o;
    }
    const std::size_t table = out.size();
    // An offset is cut to one byte, so every object must start below 256. The longest list used
    // here, forty three-byte arrays and an integer, has its last object at 8 + 120 = 128.
    for (auto o : offsets) out.push_back(static_cast<char>(o));
    // The trailer starts here: six zero bytes, the width of an offset, the width of a reference,
    // then three eight-byte numbers for the object count, the top object and the position of the
    // offset table.
    out.append(6, '\0');
    out.push_back(1);
    out.push_back(1);
    // Highest byte first: 300 comes out as six zero bytes, then 1, then 44.
    auto be64 = [&](std::uint64_t v) {
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    be64(objects.size());
    be64(top);
    be64(table);
    return bytes(out);
}

TEST_F(PropertyListTest, MalformedBinaryInputFailsCleanly) {
    auto valid = *PropertyList::write(sample(), PropertyListFormat::Binary);
    struct Case {
        const char* name;
        Data data;
    };
    // The high half of a marker gives the kind and the low half a count. A1 05 is an array of one
    // reference to object 5, in a file with a single object. 5F 10 FF announces 255 characters
    // where three follow. D1 01 01 is one pair whose key and value are both object 1, an integer.
    // The explicit lengths keep zero bytes, as in A1 00, from ending the string early.
    std::vector<Case> cases = {
        {"empty", {}},
        {"header only", bytes("bplist00")},
        {"truncated", Data(valid.begin(), valid.begin() + static_cast<long>(valid.size() / 2))},
        {"reference past the end", handMade({std::string("\xA1\x05", 2)})},
        {"top object out of range", handMade({std::string("\x10\x01", 2)}, 3)},
        {"array containing itself", handMade({std::string("\xA1\x00", 2)})},
        {"indirect cycle", handMade({std::string("\xA1\x01", 2), std::string("\xA1\x00", 2)})},
        {"string longer than the file", handMade({std::string("\x5F\x10\xFF", 3) + "abc"})},
        {"dictionary with a number key", handMade({std::string("\xD1\x01\x01", 3), std::string("\x10\x01", 2)})},
        {"unknown marker", handMade({std::string("\x70", 1)})},
        {"garbage", bytes("this is not a property list")},
    };
    for (const auto& c : cases) {
        auto r = PropertyList::read(c.data);
        EXPECT_FALSE(r) << c.name;
        // A bare failure is not enough: each refusal must also carry a reason.
        EXPECT_FALSE(r.error.empty()) << c.name;
    }
}

TEST_F(PropertyListTest, SharedArraysCannotExpandWithoutBound) {
    // Forty arrays that each hold the next one twice stand for 2^40 nodes.
    std::vector<std::string> objects;
    // Array i refers twice to object i + 1, and object 40 is the integer 1. References point only
    // forward, so there is no cycle to detect; the whole file takes just 203 bytes.
    for (int i = 0; i < 40; ++i) objects.push_back(std::string{'\xA2', static_cast<char>(i + 1), static_cast<char>(i + 1)});
    objects.push_back(std::string("\x10\x01", 2));
    auto r = PropertyList::read(handMade(objects));
    EXPECT_FALSE(r);
    // The wording proves that the growth limit refused the file and not some other check.
    EXPECT_NE(r.error.find("expands"), std::string::npos) << r.error;
}

TEST_F(PropertyListTest, SharedStringsAreRead) {
    // Writers share equal strings between containers; that is not a cycle.
    auto r = PropertyList::read(handMade({std::string("\xA3\x01\x01\x02", 4), "\x51x", std::string("\xA1\x01", 2)}));
    ASSERT_TRUE(r) << r.error;
    // Object 0 lists objects 1, 1 and 2; object 1 is the string "x" and object 2 an array holding
    // object 1 again. The string is thus reached three times from two containers.
    EXPECT_EQ(*r.value, Value(ValueArray{"x", "x", ValueArray{"x"}}));
}

TEST_F(PropertyListTest, DeepNestingIsRefused) {
    std::string xml = "<plist version=\"1.0\">";
    // Every tag is closed, so depth alone is the reason for refusing this text.
    for (int i = 0; i < 5000; ++i) xml += "<array>";
    for (int i = 0; i < 5000; ++i) xml += "</array>";
    xml += "</plist>";
    EXPECT_FALSE(PropertyList::read(std::string_view(xml)));

    Value deep = ValueArray{};
    // Each pass wraps the previous value once, giving 601 nested arrays. The writer has to refuse
    // this by itself, since the value never went through the reader.
    for (int i = 0; i < 600; ++i) deep = Value(ValueArray{deep});
    std::string error;
    EXPECT_FALSE(PropertyList::write(deep, PropertyListFormat::Binary, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(FRELT_SOURCE_DIR) / "tests/platform/foundation/fixtures";

// Uses EXPECT because ASSERT returns without a value and cannot be used in a function that returns
// one. On failure the caller gets null, so its own comparison fails as well instead of reading an
// empty result.
Value fixture(const std::string& name) {
    auto r = PropertyList::readFile((kFixtures / name).string());
    EXPECT_TRUE(r) << name << ": " << r.error;
    return r ? *r.value : Value();
}

}  // namespace

// The fixtures were written by an independent writer (make_fixtures.py).
TEST_F(PropertyListTest, IntegersKeepTheFullSignedAndUnsignedRange) {
    // The number 1 << 63 is one more than the largest signed value. The largest unsigned value and
    // -1 have the same 64 bits, so a reader that loses the sign information confuses those two.
    const Value expected(ValueDictionary{
        {"max_signed", std::numeric_limits<std::int64_t>::max()},
        {"min_unsigned_only", std::uint64_t{1} << 63},
        {"max_unsigned", std::numeric_limits<std::uint64_t>::max()},
        {"min_signed", std::numeric_limits<std::int64_t>::min()},
        {"minus_one", -1},
    });
    for (const char* name : {"integers.bplist", "integers.xml"}) {
        const Value v = fixture(name);
        EXPECT_EQ(v, expected) << name << ": " << v.description();
        EXPECT_FALSE(v["max_unsigned"].asInteger()) << "a value beyond the signed range never wraps";
        EXPECT_EQ(v["max_unsigned"].asUnsignedInteger(), std::numeric_limits<std::uint64_t>::max());
        for (auto format : {PropertyListFormat::Binary, PropertyListFormat::XML}) {
            // Each fixture is written in both formats, so a value read from binary also goes
            // through XML and the other way round.
            auto again = PropertyList::read(*PropertyList::write(v, format));
            ASSERT_TRUE(again) << again.error;
            EXPECT_EQ(*again.value, expected) << name;
        }
    }
    // Sixteen-byte integers hold signed values; what needs more than 64 bits is refused.
    const std::string sixteen = "\x14" + std::string(16, '\xFF');
    // Marker 14 means an integer of 2^4 = 16 bytes; with every bit set it is -1 in two's
    // complement.
    EXPECT_EQ(PropertyList::read(handMade({sixteen})).value, Value(-1));
    // The 1 is the eighth of sixteen bytes, with eight zero bytes after it, so the number is 2^64,
    // the first that no unsigned 64-bit integer can hold.
    auto beyond = PropertyList::read(handMade({"\x14" + std::string(7, '\0') + '\x01' + std::string(8, '\0')}));
    EXPECT_FALSE(beyond);
    EXPECT_NE(beyond.error.find("64 bits"), std::string::npos) << beyond.error;
}

TEST_F(PropertyListTest, DatesKeepTheirFullRange) {
    // Dates count seconds from the start of 2001. Year 1 lies 2000 Gregorian years earlier: 730485
    // days of 86400 seconds, or 63113904000. The two edges are the limits of a signed 32-bit
    // number.
    const Value expected(ValueDictionary{
        {"year_1", Date{-63113904000.0}},
        {"year_1900", Date{-3182153385.0}},
        {"edge_low", Date{-2147483648.0}},
        {"edge_high", Date{2147483647.0}},
        {"year_2100", Date{3129235199.0}},
        {"year_9999", Date{252423993599.0}},
    });
    for (const char* name : {"dates.xml", "dates.bplist"}) EXPECT_EQ(fixture(name), expected) << name;
    auto xml = PropertyList::write(expected, PropertyListFormat::XML);
    ASSERT_TRUE(xml);
    const std::string text(xml->begin(), xml->end());
    EXPECT_NE(text.find("<date>0001-01-01T00:00:00Z</date>"), std::string::npos) << text;
    // The year 2100 has no 29 February, so this is the last second of the month; a wrong leap rule
    // shows up around here.
    EXPECT_NE(text.find("<date>2100-02-28T23:59:59Z</date>"), std::string::npos) << text;
    EXPECT_EQ(*PropertyList::read(*xml).value, expected);
    // Not a date: the day does not exist, or the text is no date at all.
    for (const char* bad : {"2023-02-29T00:00:00Z", "2023-13-01T00:00:00Z", "2023-01-01 00:00:00", "yesterday"}) {
        // 2023 is not a leap year and has no month 13; the third text lacks the T and the Z.
        const std::string doc = std::string("<plist><date>") + bad + "</date></plist>";
        EXPECT_FALSE(PropertyList::read(std::string_view(doc))) << bad;
    }
}

TEST_F(PropertyListTest, AsciiMarkedStringsHoldingUTF8ReadAsUTF8) {
    // UTF-8 has to be tried before Latin-1, because any bytes can be read as Latin-1: the two
    // bytes of ü would come out as two characters.
    EXPECT_EQ(fixture("ascii-utf8.bplist")["name"], Value("Grüße, café"));
    // Bytes that are no UTF-8 are still taken as Latin-1.
    EXPECT_EQ(PropertyList::read(handMade({"\x52\xE9t"})).value, Value("\xC3\xA9t"));
}

TEST_F(PropertyListTest, ContainersSharedManyTimesAreRead) {
    // 1,286 references to one ten-key dictionary in 1.6 KB.
    const Value v = fixture("shared.bplist");
    ASSERT_TRUE(v.isArray());
    // The counterpart of the forty doubled arrays: 1286 × 10 = 12860 pairs is heavy sharing that
    // the growth limit must still let through.
    ASSERT_EQ(v.asArray()->size(), 1286u);
    EXPECT_EQ(v.asArray()->back()["key9"], Value("value 9 of ten"));
}

TEST_F(PropertyListTest, XMLWritesEdgeValuesSoTheyReadBackOrRefusesThem) {
    struct Case {
        const char* name;
        Value value;
        const char* refusal;  // nullptr: must read back equal
    };
    // A raw carriage return would come back as a line feed, since XML parsers normalise line ends,
    // so it has to be written in escaped form. The embedded NUL needs its explicit length of 3.
    // The last date, 3e11, is beyond the 252423993599 seconds that still fall in the year 9999.
    const Case cases[] = {
        {"carriage return", Value("a\rb\r\nc"), nullptr},
        {"markup characters", Value("<a href=\"x\">&amp;</a>"), nullptr},
        {"negative zero", Value(-0.0), nullptr},
        {"infinity", Value(-HUGE_VAL), nullptr},
        {"largest UID", Value(UID{std::numeric_limits<std::uint64_t>::max()}), nullptr},
        {"whole date before 2001", Value(Date{-1000.0}), nullptr},
        {"embedded NUL", Value(std::string("a\0b", 3)), "control characters"},
        {"control character", Value("bell\x07"), "control characters"},
        {"control character in a key", Value(ValueDictionary{{"k\x01", 1}}), "control characters"},
        {"fractional date before 2001", Value(Date{-0.5}), "fraction of a second"},
        {"date past the year 9999", Value(Date{3e11}), "0000 to 9999"},
    };
    for (const auto& c : cases) {
        const Value wrapped(ValueArray{c.value});
        std::string error;
        auto xml = PropertyList::write(wrapped, PropertyListFormat::XML, &error);
        // A refused value leaves no text to read back, so the case ends once the reason has been
        // checked.
        if (c.refusal) {
            EXPECT_FALSE(xml) << c.name;
            EXPECT_NE(error.find(c.refusal), std::string::npos) << c.name << ": " << error;
            continue;
        }
        ASSERT_TRUE(xml) << c.name << ": " << error;
        auto back = PropertyList::read(*xml);
        ASSERT_TRUE(back) << c.name << ": " << back.error;
        EXPECT_EQ(*back.value, wrapped) << c.name << ": " << std::string(xml->begin(), xml->end());
        if (c.value.isReal()) {
            // Needed besides the comparison above because -0.0 == 0.0 holds, so a lost minus sign
            // would pass there unnoticed.
            EXPECT_EQ(std::signbit(*(*back.value->asArray())[0].asDouble()), std::signbit(*c.value.asDouble()));
        }
    }
}

TEST_F(PropertyListTest, XMLRealsBeyondTheRangeOfADoubleReadAsInfinityOrZero) {
    // Doubles end near 1.8e308 and the smallest above zero is about 4.9e-324. Numbers outside that
    // span are accepted as the nearest end and are not treated as malformed.
    EXPECT_EQ(PropertyList::read(std::string_view("<plist><real>1e400</real></plist>")).value, Value(HUGE_VAL));
    EXPECT_EQ(PropertyList::read(std::string_view("<plist><real>-1e400</real></plist>")).value, Value(-HUGE_VAL));
    EXPECT_EQ(PropertyList::read(std::string_view("<plist><real>1e-400</real></plist>")).value, Value(0.0));
}

// Our writer's output, read by an independent reader.
TEST_F(PropertyListTest, AnIndependentReaderReadsWhatWeWrite) {
    const char* python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) GTEST_SKIP() << "needs python3 (its plistlib reads our files)";
    const Value v(ValueDictionary{
        {"cr", "a\rb"},
        {"date", Date{-3182153385.0}},
        {"max_unsigned", std::numeric_limits<std::uint64_t>::max()},
        {"min_signed", std::numeric_limits<std::int64_t>::min()},
        {"negative_zero", -0.0},
        {"text", "Grüße <&>"},
        {"uid", UID{std::numeric_limits<std::uint64_t>::max()}},
    });
    // Lines follow the order of the keys. The uid line is left out because only the binary file
    // has it; "uid" sorts last, so it can simply be appended. The date is 36831 days before 2001
    // less 45015 seconds, which gives 12:30:15 on 1 March 1900.
    const std::string expected =
        "cr: string 'a\\rb'\n"
        "date: date 1900-03-01T12:30:15\n"
        "max_unsigned: integer 18446744073709551615\n"
        "min_signed: integer -9223372036854775808\n"
        "negative_zero: real -0.0\n"
        "text: string 'Grüße <&>'\n";
    for (auto format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        const bool xml = format == PropertyListFormat::XML;
        Value written = v;
        // XML keeps a UID as {CF$UID = n}, which the other reader shows as a dictionary.
        if (xml) written.asDictionary()->erase("uid");
        auto bytes = PropertyList::write(written, format);
        ASSERT_TRUE(bytes);
        const auto file = root() / (xml ? "ours.xml" : "ours.bplist");
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before the script opens it; a named stream could still hold unwritten
        // bytes.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                    static_cast<std::streamsize>(bytes->size()));
        auto result = Process::run(python, {(kFixtures / "check_plist.py").string(), file.string()});
        ASSERT_TRUE(result);
        const std::string out(result->standardOutput.begin(), result->standardOutput.end());
        const std::string err(result->standardError.begin(), result->standardError.end());
        // The script's error output is shown here, since a script that failed would otherwise
        // leave only a puzzling difference in the text below.
        EXPECT_EQ(result->terminationStatus, 0) << err;
        EXPECT_EQ(out, expected + (xml ? "" : "uid: uid 18446744073709551615\n")) << (xml ? "XML" : "binary");
    }
}
