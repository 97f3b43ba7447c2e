// Drops onto the sidebar: entries onto tags, files and links as new entries.

#include <gtest/gtest.h>

#include "SidebarTestSupport.h"
#include "platform/appkit/DraggingInfo.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/NotificationCenter.h"
#include "sources/MainTableViewItemPathPasteboardWriter.h"
#include "store/StoreConstants.h"

using namespace frelt;
using sidebartest::SidebarTest;
using sidebartest::Strings;

namespace {

namespace op = platform::dragoperation;

// Lets go of entries, files and links over the sidebar and checks both the operation it proposes
// and what the store holds afterwards. A test builds a pasteboard, wraps it in a dragging info and
// hands it to dropAt, which moves over a row, drops and waits for the worker, so the store can be
// read straight away. Two tagged files from SetUp supply the tag rows. Where the row or the
// dispatcher would get in the way, the controller's validateDrop and acceptDrop are called
// directly.
class SidebarDropTest : public SidebarTest {
protected:
    void SetUp() override {
        SidebarTest::SetUp();
        // No entry carries plain "Work", so "Work|Mail" gives a folder row Work without a tag of
        // its own and the tag row Mail below it.
        entry = addFile("plan.txt", {"Work|Mail"});
        addFile("list.txt", {"Home"});
        // The store comes first: the sidebar builds its tag rows from what the store knows by
        // then.
        rebuildStore();
        sidebar->updateContent(true);
        // Observing starts only after the set-up's own files are in, so addedPosts counts from 0
        // for the drop under test.
        added = platform::NotificationCenter::defaultCenter().observe(
            Notifications::datastorageFilesystemObjectAddedOrModified, nullptr,
            [this](const platform::Notification&) { ++addedPosts; });
    }

    using Writers = std::vector<std::shared_ptr<platform::PasteboardWriting>>;
    static std::shared_ptr<platform::DraggingInfo> drag(const Writers& writers,
                                                        platform::DragOperation mask = op::copy) {
        auto pasteboard = platform::Pasteboard::withUniqueName();
        pasteboard->writeObjects(writers);
        return std::make_shared<platform::DraggingInfo>(pasteboard, mask);
    }
    // The source offers every operation, so a proposed copy is the sidebar's own choice and not
    // just the only one on offer.
    std::shared_ptr<platform::DraggingInfo> entryDrag(const std::string& path) const {
        return drag({std::make_shared<MainTableViewItemPathPasteboardWriter>(path)}, op::every);
    }
    // Makes real files, named prefix plus a counter from 0: filesDrag(1, "Work") gives Work0.txt.
    // Entries are later looked up by name, so drops within one test need different prefixes to be
    // told apart.
    std::shared_ptr<platform::DraggingInfo> filesDrag(std::size_t count, const std::string& prefix = "in") {
        Writers writers;
        for (std::size_t i = 0; i < count; ++i)
            writers.push_back(platform::pasteboardWriterForURL(
                platform::URL::fileURL(makeFile("drop/" + prefix + std::to_string(i) + ".txt"))));
        return drag(writers);
    }
    // Each string must parse as a URL, since the result is dereferenced unchecked.
    static std::shared_ptr<platform::DraggingInfo> linksDrag(const Strings& urls) {
        Writers writers;
        for (const auto& url : urls) writers.push_back(platform::pasteboardWriterForURL(*platform::URL::fromString(url)));
        return drag(writers);
    }

    // Where a drag is let go: onto a row, on the line above it, below all rows.
    enum class At { onRow, aboveRow, belowRows };
    struct Dropped {
        platform::DragOperation proposed;
        bool taken;
    };
    // Hovers, drops and drains in one go. With belowRows the named row only supplies the
    // horizontal position, as the vertical one is replaced.
    Dropped dropAt(const std::shared_ptr<platform::DraggingInfo>& info, const std::string& rowName, At at = At::onRow) {
        const long row = rowNamed(rowName);
        // A name that is not shown gives row -1 and would land on row 0, so pass only names of
        // visible rows.
        const platform::Rect r = sidebar->rectOfRow(std::max(0L, row));
        platform::Point p{r.midX(), r.midY()};
        // One point inside the top edge counts as the gap above the row, while the middle counts
        // as the row itself.
        if (at == At::aboveRow) p.y = r.minY() + 1;
        if (at == At::belowRows) p.y = sidebar->rectOfRow(sidebar->numberOfRows() - 1).maxY() + 40;
        platform::DragDispatcher dispatcher(info);
        const auto proposed = dispatcher.moveTo(window, sidebar->convertPointToWindow(p));
        const bool taken = dispatcher.drop();
        // Files dropped are looked at on a worker and added after.
        drain();
        return {proposed, taken};
    }
    Strings tagsOf(const std::string& name) const {
        const auto found =
            store()->allData()->firstWhere([&](const TableViewItem::Ptr& e) { return e->name() == name; });
        return found ? (*found)->tags() : Strings{"<none>"};
    }
    std::size_t entryCount() const { return store()->allData()->count(); }

    TableViewItem::Ptr entry;
    int addedPosts = 0;
    // Declared after addedPosts and so destroyed before it, because the callback writes to that
    // counter.
    platform::Subscription added;
};

TEST_F(SidebarDropTest, AnEntryDroppedOntoATagGetsTheTag) {
    const auto result = dropAt(entryDrag(entry->path()), "Home");
    EXPECT_EQ(result.proposed, op::copy);
    EXPECT_TRUE(result.taken);
    // The new tag goes behind the existing one; nothing is replaced.
    EXPECT_EQ(tagsOf("plan.txt"), (Strings{"Work|Mail", "Home"}));
    EXPECT_TRUE(logs().contains("-> RebuildData - Request initiated: Outlineview Datasource"));
}

TEST_F(SidebarDropTest, AnEntryIsRefusedAnywhereButOnATag) {
    struct Case {
        const char* row;
        At at;
    };
    // Covers a category, a header, a folder, the gap above a tag and the space below all rows.
    // Home itself takes entries, so its two cases fail by position alone.
    for (const auto& c : std::vector<Case>{{"Files", At::onRow},
                                           {"Tags", At::onRow},
                                           {"Work", At::onRow},  // a folder: it has no tag to give
                                           {"Home", At::aboveRow},
                                           {"Home", At::belowRows}}) {
        SCOPED_TRACE(std::string(c.row) + " " + std::to_string(static_cast<int>(c.at)));
        const auto result = dropAt(entryDrag(entry->path()), c.row, c.at);
        EXPECT_EQ(result.proposed, op::none);
        EXPECT_FALSE(result.taken);
    }
    // Checked once after all five drops: a single one that slipped through would show up as an
    // extra tag.
    EXPECT_EQ(tagsOf("plan.txt"), Strings{"Work|Mail"});
}

TEST_F(SidebarDropTest, AnEntryAcceptedOntoAFolderStillAddsNoEmptyTag) {
    // Should a drop reach acceptance without validation, a folder's empty
    // tag is still not given to the entry.
    const auto folder = sidebar->searchForSourceListItem("", SourceListItemContentType::tag);
    ASSERT_TRUE(folder);
    // Index -1 is the outline view's way of saying "on the item" and not between its children.
    EXPECT_FALSE(controller->acceptDrop(*sidebar, entryDrag(entry->path()), folder, -1));
    EXPECT_EQ(tagsOf("plan.txt"), Strings{"Work|Mail"});
}

TEST_F(SidebarDropTest, UpTo25FilesOntoATagBecomeEntriesWithTheTag) {
    auto info = filesDrag(25);
    // One of them is gone by the time it is dropped: skipped, the rest added.
    std::filesystem::remove(root() / "data/drop/in3.txt");
    const std::size_t before = entryCount();
    const auto result = dropAt(info, "Home");
    EXPECT_EQ(result.proposed, op::copy);
    EXPECT_TRUE(result.taken);
    // 25 files were dragged and in3.txt is gone, which leaves 24 new entries.
    EXPECT_EQ(entryCount(), before + 24);
    EXPECT_EQ(tagsOf("in0.txt"), Strings{"Home"});
    EXPECT_EQ(tagsOf("in24.txt"), Strings{"Home"});
    EXPECT_EQ(addedPosts, 1) << "one rebuild and notice per drop";
    EXPECT_TRUE(logs().contains("-> RebuildData - Request initiated: addingFilesystemObjectsToDatabaseFinished"));
}

// One file over the limit refuses the drop as a whole; it is not cut down to the first 25. The
// limit holds on a tag and on a category alike.
TEST_F(SidebarDropTest, TwentySixFilesAreRefusedWhole) {
    const std::size_t before = entryCount();
    for (const char* row : {"Home", "Files"}) {
        const auto result = dropAt(filesDrag(26), row);
        EXPECT_EQ(result.proposed, op::none) << row;
        EXPECT_FALSE(result.taken) << row;
    }
    EXPECT_EQ(entryCount(), before);
    EXPECT_EQ(addedPosts, 0);
}

TEST_F(SidebarDropTest, FilesElsewhereOnTheSidebarBecomeEntriesWithoutTag) {
    for (const char* row : {"Files", "Categories", "Work"}) {
        SCOPED_TRACE(row);
        // The row name doubles as file prefix, so the three drops give Files0.txt, Categories0.txt
        // and Work0.txt.
        const auto result = dropAt(filesDrag(1, row), row);
        EXPECT_EQ(result.proposed, op::copy);
        EXPECT_TRUE(result.taken);
        EXPECT_EQ(tagsOf(std::string(row) + "0.txt"), Strings{});
    }
    // Files are taken below the last row, where a dragged entry is refused.
    EXPECT_TRUE(dropAt(filesDrag(1, "below"), "Home", At::belowRows).taken);
    EXPECT_EQ(tagsOf("below0.txt"), Strings{});

    const auto between = dropAt(filesDrag(1, "between"), "Home", At::aboveRow);
    EXPECT_EQ(between.proposed, op::none);
    EXPECT_EQ(tagsOf("between0.txt"), Strings{"<none>"});
}

TEST_F(SidebarDropTest, OnlyTheFirstOfSeveralLinksIsAdded) {
    const auto result = dropAt(linksDrag({"https://one.example/", "https://two.example/"}), "Home");
    EXPECT_TRUE(result.taken);
    EXPECT_EQ(tagsOf("one.example"), Strings{"Home"});
    EXPECT_EQ(tagsOf("two.example"), Strings{"<none>"});

    EXPECT_TRUE(dropAt(linksDrag({"https://three.example/"}), "Applications").taken);
    EXPECT_EQ(tagsOf("three.example"), Strings{});

    // The same link again is refused by the store: the drop is not taken.
    EXPECT_FALSE(dropAt(linksDrag({"https://three.example/"}), "Files").taken);
}

TEST_F(SidebarDropTest, ADragWithoutItemsIsRefused) {
    const auto empty = std::make_shared<platform::DraggingInfo>(platform::Pasteboard::withUniqueName(), op::copy);
    // Home accepts files and entries, so only the empty pasteboard can be the reason for the
    // refusals below.
    const auto home = sidebar->searchForSourceListItem("Home");
    EXPECT_EQ(controller->validateDrop(*sidebar, empty, home, -1), op::none);
    EXPECT_FALSE(controller->acceptDrop(*sidebar, empty, home, -1));

    // Another outline is not the sidebar.
    platform::OutlineView other;
    // One file onto a tag would be fine in the sidebar; the foreign view alone makes the answer
    // none.
    EXPECT_EQ(controller->validateDrop(other, filesDrag(1), home, -1), op::none);
}

}  // namespace
