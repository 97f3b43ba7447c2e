/*
 * Checks how pasteboard contents turn into MIME data for other programs and back into items.
 * Several tests write items to a pasteboard, send them through both conversions with roundTrip,
 * and compare types, strings and file paths at the two ends. Others feed hand-made MIME data to
 * the reading half alone, or query a pasteboard by type with no conversion. Apart from the one
 * named "test", the pasteboards get unique names, so their contents do not mix.
 */
#include <gtest/gtest.h>

#include "platform/appkit/Pasteboard.h"
#include "support/FreltTest.h"

using namespace platform;

namespace {

const std::string kEntryPathType = "org.frelt.Frelt.mainTableViewItemPath";

class PasteboardTest : public FreltTest {};

std::string text(const Data& d) { return std::string(d.begin(), d.end()); }

// Takes the first entry of the type. Returning nullopt for a missing entry keeps "not offered"
// apart from "offered but empty".
std::optional<std::string> mimeText(const std::vector<MimeEntry>& entries, const std::string& type) {
    for (const auto& e : entries)
        if (e.mimeType == type) return text(e.bytes);
    return std::nullopt;
}

// Through the desktop's MIME types and back, as a drag leaving the program
// and coming back in would go.
std::shared_ptr<Pasteboard> roundTrip(const Pasteboard& pasteboard) {
    // Items are added one by one to a new pasteboard, so what a test reads from it can have come
    // through the MIME data alone, never from the source pasteboard.
    auto back = Pasteboard::withUniqueName();
    for (const auto& item : pasteboardItemsFromMimeData(mimeDataFromPasteboardItems(pasteboard.items())))
        back->addItem(item);
    return back;
}

// The paths of the file URL items, read as drop targets read them.
std::vector<std::string> filePaths(const Pasteboard& pasteboard) {
    std::vector<std::string> paths;
    for (const auto& item : pasteboard.items()) {
        auto s = item->stringForType(pasteboardtype::fileURL);
        if (!s) continue;
        auto url = URL::fromString(*s);
        // An unreadable URL still adds an entry, so the comparison fails with the offending string
        // in view instead of a path that is merely missing.
        paths.push_back(url ? url->path() : "<no URL: " + *s + ">");
    }
    return paths;
}

TEST_F(PasteboardTest, FilesSurviveTheDesktopsUriListWithSpacesAndNonAscii) {
    // Besides spaces and non-ASCII letters, the last path holds %, # and ?, which have a meaning
    // of their own in a URL and would cut or change the path if left unescaped.
    const std::vector<std::string> paths = {"/tmp/plain.txt", "/home/u/My Documents/Résumé ✓.pdf",
                                            "/tmp/100% sure #1?.txt"};
    auto pasteboard = Pasteboard::withUniqueName();
    for (const auto& p : paths) pasteboard->writeObjects({pasteboardWriterForURL(URL::fileURL(p))});

    const auto mime = mimeDataFromPasteboardItems(pasteboard->items());
    const auto uriList = mimeText(mime, mimetype::uriList);
    ASSERT_TRUE(uriList);
    // Each URL ends in CRLF, the last one included. Paths are escaped byte by byte from UTF-8, so
    // é becomes %C3%A9.
    EXPECT_EQ(*uriList, URL::fileURL(paths[0]).absoluteString() + "\r\n" + URL::fileURL(paths[1]).absoluteString() +
                            "\r\n" + URL::fileURL(paths[2]).absoluteString() + "\r\n");
    EXPECT_NE(uriList->find("My%20Documents/R%C3%A9sum%C3%A9"), std::string::npos) << *uriList;
    EXPECT_FALSE(mimeText(mime, mimetype::plainText)) << "files carry no text of their own";

    auto back = roundTrip(*pasteboard);
    EXPECT_EQ(filePaths(*back), paths);
    EXPECT_EQ(back->types(), (std::vector<std::string>{pasteboardtype::fileURL, pasteboardtype::filenames}));
    // The file names type gives the paths of all three items as one list, though they were written
    // as separate file URLs.
    EXPECT_EQ(back->propertyListForType(pasteboardtype::filenames), Value(paths));
    EXPECT_FALSE(back->stringForType(pasteboardtype::URL)) << "files are not links";
}

TEST_F(PasteboardTest, LinksAndTextSurviveTheRoundTrip) {
    auto pasteboard = Pasteboard::withUniqueName();
    pasteboard->writeObjects({pasteboardWriterForURL(*URL::fromString("https://example.org/search?q=caf%C3%A9")),
                              pasteboardWriterForURL(*URL::fromString("mailto:someone@example.org"))});
    const auto mime = mimeDataFromPasteboardItems(pasteboard->items());
    // As plain text the links are joined by a single newline with none at the end, unlike the URI
    // list with its CRLF after each line.
    EXPECT_EQ(mimeText(mime, mimetype::plainText), "https://example.org/search?q=caf%C3%A9\nmailto:someone@example.org");
    auto back = roundTrip(*pasteboard);
    ASSERT_EQ(back->items().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back->items()[i]->types(), pasteboard->items()[i]->types());
        EXPECT_EQ(back->items()[i]->stringForType(pasteboardtype::URL),
                  pasteboard->items()[i]->stringForType(pasteboardtype::URL));
    }

    auto words = Pasteboard::withUniqueName();
    words->writeObjects({pasteboardWriterForString("grüße, world")});
    auto wordsBack = roundTrip(*words);
    EXPECT_EQ(wordsBack->stringForType(pasteboardtype::string), "grüße, world");
    EXPECT_EQ(wordsBack->items().size(), 1u);
}

TEST_F(PasteboardTest, TheEntryPathTypeTravelsAsItsOwnMimeType) {
    const std::string path = "/home/u/.local/share/applications/My Editor — Ünïcode.desktop";
    auto item = std::make_shared<PasteboardItem>();
    item->setString(path, kEntryPathType);
    auto pasteboard = Pasteboard::withUniqueName();
    pasteboard->writeObjects({item});

    // A type with no standard counterpart gets its own name behind "application/x-". File URLs
    // answer with an empty string, since they travel in the shared URI list instead.
    EXPECT_EQ(mimeTypeForPasteboardType(kEntryPathType), "application/x-org.frelt.Frelt.mainTableViewItemPath");
    EXPECT_EQ(mimeTypeForPasteboardType(pasteboardtype::fileURL), "");
    const auto mime = mimeDataFromPasteboardItems(pasteboard->items());
    ASSERT_EQ(mime.size(), 1u);
    EXPECT_EQ(mime[0].mimeType, "application/x-org.frelt.Frelt.mainTableViewItemPath");
    EXPECT_EQ(text(mime[0].bytes), path);

    auto back = roundTrip(*pasteboard);
    EXPECT_EQ(back->stringForType(kEntryPathType), path);
    EXPECT_EQ(back->types(), (std::vector<std::string>{kEntryPathType}));
    EXPECT_FALSE(back->stringForType(pasteboardtype::fileURL));

    // Next to files, each item keeps its own path.
    auto mixed = Pasteboard::withUniqueName();
    // Both items carry a file URL and an entry path. Reading "entry /c" from the second item
    // afterwards shows that the two types were paired up again by item and not merged or swapped.
    for (const char* p : {"/a b", "/c"}) {
        auto i = std::make_shared<PasteboardItem>();
        i->setString(URL::fileURL(p).absoluteString(), pasteboardtype::fileURL);
        i->setString(std::string("entry ") + p, kEntryPathType);
        mixed->addItem(i);
    }
    auto mixedBack = roundTrip(*mixed);
    ASSERT_EQ(mixedBack->items().size(), 2u);
    EXPECT_EQ(mixedBack->items()[1]->stringForType(kEntryPathType), "entry /c");
    EXPECT_EQ(filePaths(*mixedBack), (std::vector<std::string>{"/a b", "/c"}));
}

TEST_F(PasteboardTest, WhatOtherProgramsSendIsReadLeniently) {
    // Six lines give three items: the # line, the blank line and "not a url" are skipped. The
    // localhost host is dropped, a bare newline ends a line as well as CRLF does, and an unescaped
    // space or ü is accepted. The plain text sent along adds no item of its own.
    const std::string uriList =
        "# dragged from a file manager\r\n"
        "file://localhost/tmp/a%20b.txt\r\n"
        "file:///tmp/raw space ü.txt\n"
        "\r\n"
        "https://example.org/\r\n"
        "not a url\r\n";
    auto items = pasteboardItemsFromMimeData({{"text/uri-list", Data(uriList.begin(), uriList.end())},
                                              {"text/plain", Data{'i', 'g', 'n', 'o', 'r', 'e', 'd'}},
                                              {"application/x-qt-image", Data{1, 2, 3}}});
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->stringForType(pasteboardtype::fileURL), "file:///tmp/a%20b.txt");
    EXPECT_EQ(URL::fromString(*items[1]->stringForType(pasteboardtype::fileURL))->path(), "/tmp/raw space ü.txt");
    EXPECT_EQ(items[2]->stringForType(pasteboardtype::URL), "https://example.org/");
    // Taking "application/x-" off the image's MIME type would leave "qt-image", so this checks
    // that not every such type is turned back into a pasteboard type.
    for (const auto& item : items) EXPECT_FALSE(item->hasType("qt-image"));

    auto plain = pasteboardItemsFromMimeData({{"text/plain;charset=utf-8", Data{'h', 'i'}}});
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0]->stringForType(pasteboardtype::string), "hi");
    EXPECT_TRUE(pasteboardItemsFromMimeData({}).empty());
}

// Text alone that is one link is that link as well; the text itself stays
// as it came, for a field it is pasted into.
TEST_F(PasteboardTest, TextThatIsOneLinkIsThatLinkTooAndKeepsItsText) {
    struct Case {
        std::string text;
        std::optional<std::string> url, fileURL;
    };
    // The first text is trimmed and its ß escaped for the link, while the string keeps its space
    // and newline. A bare host, an unknown scheme, a link within a sentence and two links yield no
    // link. Neither does mailto: as mere text, although a mailto: link written as a URL survives
    // the round trip above.
    for (const auto& c : std::vector<Case>{
             {" https://de.example.org/wiki/Straße\n", "https://de.example.org/wiki/Stra%C3%9Fe", std::nullopt},
             {"http://localhost:8080/x", "http://localhost:8080/x", std::nullopt},
             {"file:///tmp/a%20b.txt", std::nullopt, "file:///tmp/a%20b.txt"},
             {"example.org", std::nullopt, std::nullopt},
             {"note:later", std::nullopt, std::nullopt},
             {"mailto:someone@example.org", std::nullopt, std::nullopt},
             {"read https://example.org/", std::nullopt, std::nullopt},
             {"https://example.org/a\nhttps://example.org/b", std::nullopt, std::nullopt},
         }) {
        SCOPED_TRACE(c.text);
        const auto items = pasteboardItemsFromMimeData({{"text/plain", Data(c.text.begin(), c.text.end())}});
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->stringForType(pasteboardtype::string), c.text);
        EXPECT_EQ(items[0]->stringForType(pasteboardtype::URL), c.url);
        EXPECT_EQ(items[0]->stringForType(pasteboardtype::fileURL), c.fileURL);
    }
}

TEST_F(PasteboardTest, APasteboardAnswersByTypeFromItsItems) {
    auto pasteboard = Pasteboard::withName("test");
    EXPECT_EQ(Pasteboard::withName("test"), pasteboard);
    EXPECT_FALSE(pasteboard->pasteboardItems()) << "no items: none, not an empty list";
    const long count = pasteboard->changeCount();
    // Clearing raises the count by one even with nothing to clear, and returns the new value. The
    // comparison is relative, so it needs no known starting count.
    EXPECT_EQ(pasteboard->clearContents(), count + 1);

    pasteboard->writeObjects({pasteboardWriterForString("first"), pasteboardWriterForURL(URL::fileURL("/x"))});
    EXPECT_EQ(pasteboard->pasteboardItems()->size(), 2u);
    // The result is a type from the list asked for that some item has: the file item offers no URL
    // type, so the answer is fileURL. stringForType likewise finds the text in whichever item
    // holds it.
    EXPECT_EQ(pasteboard->availableTypeFromArray({pasteboardtype::URL, pasteboardtype::fileURL}), pasteboardtype::fileURL);
    EXPECT_EQ(pasteboard->stringForType(pasteboardtype::string), "first");
    EXPECT_EQ(pasteboard->dataForType(pasteboardtype::string), (Data{'f', 'i', 'r', 's', 't'}));
    EXPECT_FALSE(pasteboard->availableTypeFromArray({kEntryPathType}));

    // A list of paths under the old file names type adds file URL items.
    pasteboard->clearContents();
    EXPECT_TRUE(pasteboard->setPropertyList(Value(std::vector<std::string>{"/one", "/two 2"}), pasteboardtype::filenames));
    EXPECT_EQ(filePaths(*pasteboard), (std::vector<std::string>{"/one", "/two 2"}));
    EXPECT_FALSE(pasteboard->setPropertyList(Value("not a list"), pasteboardtype::filenames));
    // The type asked for must fit the URL: a web address is refused as a file URL but accepted as
    // a plain one.
    EXPECT_FALSE(urlFromPasteboardPropertyList(Value("https://example.org/"), pasteboardtype::fileURL));
    EXPECT_TRUE(urlFromPasteboardPropertyList(Value("https://example.org/"), pasteboardtype::URL));
}

}  // namespace
