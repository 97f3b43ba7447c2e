// Files and links dragged into the main window from other programs, as the
// desktop hands them over: Qt drag events with the MIME data a browser, a
// text editor or a file manager offers, at the window shown by the Qt
// backend (offscreen).

#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/FreltManager.h"
#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "mainwindow/MainOutlineView.h"
#include "mainwindow/MainTableView.h"
#include "mainwindow/MainViewController.h"
#include "mainwindow/sidebar/SourceListItem.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Window.h"
#include "platform/qt/QtMime.h"
#include "sources/MainTableViewItemPathPasteboardWriter.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/access/SandboxFileAccessPersistDictionary.h"
#include "store/DataStorage.h"
#include "store/ProxyTags.h"
#include "store/TableViewItem.h"
#include "support/LookedAtEntry.h"
#include "support/MainWindowSupport.h"
#include "support/SlowDisk.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"

using namespace frelt;

namespace {

using Strings = std::vector<std::string>;

class MainWindowDropInputTest : public QtKitTest {
protected:
    void SetUp() override {
        QtKitTest::SetUp();
        workspace = platform::RecordingWorkspace::make();
        platform::Workspace::setShared(workspace);
        registerInterfaceResources();
        installShellRequests();
    }
    static std::shared_ptr<DataStorage> store() { return DataStorage::shared(); }
    std::shared_ptr<MainViewController> main() { return FreltManager::shared()->viewControllerMain(); }

    // The main window with a link under each of the tags Work and Home.
    void show() {
        for (const char* tag : {"Work", "Home"}) {
            auto entry = mainwindowsupport::link(std::string(tag) + " entry");
            entry->setTags({tag});
            store()->addToAllData(entry);
        }
        store()->rebuildData(RebuildDataReason::datastorageInitialize);
        mainwindowsupport::present(MainWindowState::window);
        window = FreltManager::shared()->windowControllerMain()->window();
        settle();
    }
    // The middle of the sidebar's row showing `name`, in window coordinates.
    platform::Point sidebarRow(const std::string& name) {
        const auto sidebar = main()->sectionView.lock();
        for (long row = 0; row < sidebar->numberOfRows(); ++row) {
            const auto item = std::dynamic_pointer_cast<SourceListItem>(sidebar->itemAtRow(row));
            if (!item || item->name() != name) continue;
            const platform::Rect r = sidebar->rectOfRow(row);
            return sidebar->convertPointToWindow(platform::Point{r.midX(), r.midY()});
        }
        ADD_FAILURE() << "the sidebar shows no " << name;
        return {};
    }
    // The middle of the entry table's row `row`.
    platform::Point tableRow(long row) {
        const auto table = main()->mainTableView.lock();
        EXPECT_LT(row, table->numberOfRows()) << "the list has no such row";
        const platform::Rect r = table->rectOfRow(row);
        return table->convertPointToWindow(platform::Point{r.midX(), r.midY()});
    }
    // The list's row showing `entry`; -1 when it is not listed.
    long rowOf(const TableViewItem::Ptr& entry) {
        const auto table = main()->mainTableView.lock();
        for (long r = 0; r < table->numberOfRows(); ++r)
            if (MainTableView::currentEntry(r) == entry) return r;
        return -1;
    }
    // A click on the sidebar's row of `tag`: the list shows that tag.
    void selectTag(const std::string& tag) {
        userinput::click(*window, sidebarRow(tag));
        settle();
        ASSERT_EQ(main()->sectionView.lock()->selectedTagName(), tag);
    }
    // The tags of the entry at `path`; "<none>" when there is no such entry.
    static Strings tagsOf(const std::string& path) {
        const auto entry = store()->entryWithPath(path);
        return entry ? entry->tags() : Strings{"<none>"};
    }
    // Where the entry at `path` stands among all entries; -1 without one.
    static long placeOf(const std::string& path) {
        const auto at = store()->allData()->firstIndexWhere(
            [&](const TableViewItem::Ptr& entry) { return entry->path() == path; });
        return at ? long(*at) : -1;
    }
    Qt::DropAction dropAt(platform::Point at, const QMimeData& mime,
                          Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
        const Qt::DropAction answered = userinput::drop(*window, at, mime, actions);
        settle();
        return answered;
    }

    // What the workspace was asked to open (icons looked up are not).
    std::size_t openings() const {
        const auto calls = workspace->calls();
        return std::size_t(std::count_if(calls.begin(), calls.end(), [](const platform::WorkspaceCall& call) {
            return call.kind != platform::WorkspaceCall::Kind::iconForFile;
        }));
    }

    // An application "Reader" at `path`, tagged Work, among the entries.
    static TableViewItem::Ptr addReader(const std::filesystem::path& path, const char* exec) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=Reader\nExec=" << exec << "\n";
        auto reader = testsupport::lookedAtApplication(path.string(), "Reader");
        reader->setTags({"Work"});
        store()->addToAllData(reader);
        return reader;
    }
    // The calls that opened what was handed to an application, once there
    // are any (none after two seconds).
    std::vector<platform::WorkspaceCall> openedWithApplication() {
        std::vector<platform::WorkspaceCall> opened;
        const auto withApplication = [](const platform::WorkspaceCall& call) {
            return call.kind == platform::WorkspaceCall::Kind::openURLsWithApplication;
        };
        runUntil([&] {
            const auto calls = workspace->calls();
            opened.clear();
            std::copy_if(calls.begin(), calls.end(), std::back_inserter(opened), withApplication);
            return !opened.empty();
        }, std::chrono::seconds(2));
        return opened;
    }

    std::shared_ptr<platform::RecordingWorkspace> workspace;
    std::shared_ptr<platform::Window> window;
};

// What a browser hands over for a link (the URI list with the link as text
// beside it), and what a text editor or a terminal hands over for a link
// written in its text (the text alone).
struct LinkDrag {
    const char* from;
    bool uriList;
};
const std::vector<LinkDrag> linkDrags = {{"a browser", true}, {"a text editor", false}};

// A file made at `file` as the file manager drags it.
std::unique_ptr<QMimeData> newFileMime(const std::filesystem::path& file) {
    std::ofstream(file) << "x";
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    return mime;
}

std::unique_ptr<QMimeData> linkMime(const LinkDrag& drag, const QString& link) {
    auto mime = std::make_unique<QMimeData>();
    if (drag.uriList) mime->setUrls({QUrl(link)});
    // Text selected in an editor often takes the line's end along.
    mime->setText(drag.uriList ? link : link + QStringLiteral("\n"));
    return mime;
}

// A link dropped onto a tag of the sidebar, or onto the list while a tag is
// shown, becomes an entry with that tag, whichever program it came from: a
// link that came as text alone was refused.
TEST_F(MainWindowDropInputTest, ALinkDroppedOntoATagOrItsListBecomesAnEntryWithTheTag) {
    show();
    for (const auto& drag : linkDrags) {
        SCOPED_TRACE(drag.from);
        const std::string onTag = std::string("https://news.example.com/") + (drag.uriList ? "a" : "b") + "?id=42";
        EXPECT_EQ(dropAt(sidebarRow("Home"), *linkMime(drag, QString::fromStdString(onTag))), Qt::CopyAction);
        EXPECT_EQ(tagsOf(onTag), Strings{"Home"});

        // Onto the list, with only a copy offered: over a row, it is not
        // handed to that row's entry.
        selectTag("Work");
        const std::string onList = std::string("https://www.example.org/") + (drag.uriList ? "c" : "d");
        EXPECT_EQ(dropAt(tableRow(0), *linkMime(drag, QString::fromStdString(onList)), Qt::CopyAction),
                  Qt::CopyAction);
        EXPECT_EQ(tagsOf(onList), Strings{"Work"});
    }
}

// A row of the list dragged onto a sidebar tag, as the list's own drag
// carries it: an entry's row gets the tag, but the row a search lists for a
// tag is no entry and is refused. It was taken: the tag's row became one of
// the other tag's entries, counted and listed under it and opened with its
// entries.
TEST_F(MainWindowDropInputTest, AnEntrysRowDroppedOntoATagGetsTheTagButATagsRowIsRefused) {
    show();
    const auto tagRow = TableViewItem::initForTag("Work", ProxyTags::entryName("Work"));
    store()->addToAllData(tagRow);
    store()->rebuildData(RebuildDataReason::datastorageInitialize);
    settle();
    const std::string workEntry = (*store()->allData()->firstWhere(
                                       [](const TableViewItem::Ptr& e) { return e->name() == "Work entry"; }))
                                      ->path();
    // What the list's drag of the row at `path` hands over.
    const auto rowMime = [](const std::string& path) {
        const auto pasteboard = platform::Pasteboard::withUniqueName();
        pasteboard->writeObjects({std::make_shared<MainTableViewItemPathPasteboardWriter>(path)});
        return platform::qt::mimeDataOf(pasteboard->pasteboardItems().value_or(
            std::vector<std::shared_ptr<platform::PasteboardItem>>{}));
    };
    struct Case {
        const char* row;
        std::string path;
        Qt::DropAction answered;
        Strings tags;
    };
    for (const Case& c : {Case{"an entry's row", workEntry, Qt::CopyAction, Strings{"Work", "Home"}},
                          Case{"a tag's row", "Work", Qt::IgnoreAction, Strings{}}}) {
        SCOPED_TRACE(c.row);
        const auto mime = rowMime(c.path);
        EXPECT_EQ(dropAt(sidebarRow("Home"), *mime, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction), c.answered);
        EXPECT_EQ(tagsOf(c.path), c.tags);
    }
    selectTag("Home");
    Strings listed;
    const auto table = main()->mainTableView.lock();
    for (long r = 0; r < table->numberOfRows(); ++r) listed.push_back(MainTableView::currentEntry(r)->name());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (Strings{"Home entry", "Work entry"}));
}

// Text that is no link (words, a link inside a sentence, two lines) is
// still refused wherever it is dropped, and adds nothing.
TEST_F(MainWindowDropInputTest, TextThatIsNoLinkIsRefused) {
    show();
    selectTag("Work");
    const std::size_t before = store()->allData()->count();
    for (const char* text : {"just some words", "see https://example.org/ for more",
                             "https://example.org/one\nhttps://example.org/two", "note:to-self"}) {
        SCOPED_TRACE(text);
        QMimeData mime;
        mime.setText(QString::fromUtf8(text));
        EXPECT_EQ(dropAt(sidebarRow("Home"), mime), Qt::IgnoreAction);
        EXPECT_EQ(dropAt(tableRow(0), mime, Qt::CopyAction), Qt::IgnoreAction);
    }
    EXPECT_EQ(store()->allData()->count(), before);
}

// Dropped onto an entry that takes drops, a file or a link opens the entry
// with it, and the program it came from is told it was copied: told it was
// moved, a source removes what was dragged (a text editor cuts the link out
// of its text, some file managers delete the file).
TEST_F(MainWindowDropInputTest, WhatIsDroppedOntoAnEntryOpensItAndStaysWhereItCameFrom) {
    show();
    selectTag("Work");
    const auto fileMime = newFileMime(root() / "notes to read.txt");
    const auto link = linkMime(linkDrags.front(), QStringLiteral("https://news.example.com/today"));
    struct Case {
        const char* what;
        const QMimeData& mime;
        Qt::DropActions actions;
    };
    for (const auto& c : std::vector<Case>{{"a file", *fileMime, Qt::CopyAction | Qt::MoveAction},
                                           {"a file", *fileMime, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction},
                                           {"a link", *link, Qt::CopyAction | Qt::MoveAction}}) {
        SCOPED_TRACE(c.what);
        const std::size_t before = openings();
        EXPECT_EQ(dropAt(tableRow(0), c.mime, c.actions), Qt::CopyAction);
        EXPECT_TRUE(runUntil([&] { return openings() > before; }, std::chrono::seconds(2)))
            << "the entry was not opened";
        mainwindowsupport::present(MainWindowState::window);
        settle();
    }
    EXPECT_EQ(store()->allData()->count(), 2u) << "what was dropped onto an entry became an entry";
}

// A link dropped onto an application goes to the application as that link,
// from a browser or from a text editor, beside a file dropped with it. It
// was taken for a path, found missing and left out: the application came up
// empty and nothing said why.
TEST_F(MainWindowDropInputTest, ALinkDroppedOntoAnApplicationReachesItAsTheLink) {
    const auto path = root() / "apps" / "reader.desktop";
    const auto reader = addReader(path, "true %U");
    show();
    selectTag("Work");
    const long row = rowOf(reader);
    ASSERT_GE(row, 0) << "the application is not listed";

    const QString link = QStringLiteral("https://news.example.com/today?a=1");
    for (const auto& drag : linkDrags) {
        SCOPED_TRACE(drag.from);
        workspace->clearCalls();
        EXPECT_EQ(dropAt(tableRow(row), *linkMime(drag, link)), Qt::CopyAction);
        const auto opened = openedWithApplication();
        EXPECT_FALSE(opened.empty()) << ::testing::PrintToString(workspace->callDescriptions());
        for (const auto& call : opened) {
            EXPECT_EQ(call.applicationURL.path(), path.string());
            ASSERT_EQ(call.urls.size(), 1u) << ::testing::PrintToString(workspace->callDescriptions());
            EXPECT_EQ(call.urls.front().string(), link.toStdString());
        }
        mainwindowsupport::present(MainWindowState::window);
        settle();
    }
}

// Files dropped from a disk that does not answer (a network volume, a disk
// still asleep), onto a tag of the sidebar or onto the list while a tag is
// shown: the window takes the next click at once, and the files become
// entries with the tag, in the order dropped, once the disk answers. They
// were looked at on the window's thread, where the hung disk held it.
TEST_F(MainWindowDropInputTest, FilesDroppedFromASlowDiskLeaveTheWindowAnswering) {
    show();
    struct Case {
        const char* onto;
        const char* tag;
        const char* other;
        bool onList;
    };
    for (const auto& c : std::vector<Case>{{"a tag of the sidebar", "Home", "Work", false},
                                           {"the list of a tag", "Work", "Home", true}}) {
        SCOPED_TRACE(c.onto);
        const auto slow = root() / (std::string("slow ") + c.tag);
        std::filesystem::create_directories(slow);
        const Strings paths = {(slow / "plan.txt").string(), (slow / "budget.txt").string()};
        QMimeData mime;
        QList<QUrl> urls;
        for (const auto& path : paths) {
            std::ofstream(path) << "x";
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        }
        mime.setUrls(urls);
        selectTag(c.onList ? c.tag : c.other);
        const platform::Point at = c.onList ? tableRow(0) : sidebarRow(c.tag);

        testsupport::SlowDisk disk(slow);
        EXPECT_EQ(dropAt(at, mime, Qt::CopyAction), Qt::CopyAction);
        ASSERT_TRUE(eventually([&] { return disk.looks() > 0; })) << "the dropped files were never looked at";
        selectTag(c.onList ? c.other : c.tag);
        EXPECT_EQ(tagsOf(paths[0]), Strings{"<none>"}) << "the window answered only once the disk had";
        EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";

        disk.release();
        EXPECT_TRUE(runUntil([&] { return placeOf(paths[0]) >= 0 && placeOf(paths[1]) >= 0; }))
            << "the dropped files never became entries";
        EXPECT_EQ(tagsOf(paths[0]), Strings{c.tag});
        EXPECT_EQ(tagsOf(paths[1]), Strings{c.tag});
        EXPECT_LT(placeOf(paths[0]), placeOf(paths[1])) << "not added in the order dropped";
        EXPECT_EQ(disk.looksOnMainThread(), 0);
    }
}

// A link dragged over a file's row while the file's disk does not answer
// (its answer old enough to be due for a test): the window answers the drag
// and the drop from the answer at hand, the file opens with the link, and
// the disk is asked on the worker pool. Asking whether the row took drops
// held the window at every move of the drag until the disk answered.
TEST_F(MainWindowDropInputTest, ADragOverAFileOnADiskThatDoesNotAnswerLeavesTheWindowAnswering) {
    const auto share = root() / "network";
    std::filesystem::create_directories(share);
    const auto report = share / "report.txt";
    std::ofstream(report) << "x";
    auto file = TableViewItem::initForExternalNonSpotlightObject(report.string());
    file->setTags({"Work"});
    ASSERT_TRUE(file->isReachable());
    store()->addToAllData(file);
    show();
    selectTag("Work");
    const long row = rowOf(file);
    ASSERT_GE(row, 0) << "the file is not listed";

    // Longer than the test waits, so a window that waits is seen to.
    testsupport::SlowDisk disk(share, std::chrono::seconds(3));
    file->reachabilityMayHaveChanged();
    const std::size_t before = openings();
    const auto link = linkMime(linkDrags.front(), QStringLiteral("https://news.example.com/today"));
    EXPECT_EQ(dropAt(tableRow(row), *link), Qt::CopyAction) << "the file did not take the link";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";
    EXPECT_TRUE(eventually([&] { return disk.looks() > 0; })) << "the stale answer was never tested again";
    disk.release();
    EXPECT_TRUE(runUntil([&] { return openings() > before; }, std::chrono::seconds(5)))
        << "the file was not opened with the link";
}

}  // namespace

namespace {

// The files at `paths`, made, as a drag from a file manager carries them.
std::unique_ptr<QMimeData> madeAndDragged(const Strings& paths) {
    QByteArray uriList;
    for (const auto& path : paths) {
        std::ofstream(path) << "x";
        uriList += "file://" + QByteArray::fromStdString(path).toPercentEncoding("/") + "\r\n";
    }
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QStringLiteral("text/uri-list"), uriList);
    return mime;
}

// Files whose names are not UTF-8 (a Latin-1 "é" byte, as old archives and
// other systems leave names behind) dropped onto a tag with a file whose
// name is: that one becomes an entry, the others are left out and the user
// is told why. They became entries whose paths the settings file could only
// keep as other names, which lost their files at the next start.
TEST_F(MainWindowDropInputTest, FilesWhoseNamesAreNotUtf8AreLeftOutOfADropAndSaid) {
    show();
    const auto folder = root() / "dropped";
    std::filesystem::create_directories(folder);
    const std::string kept = (folder / "Bericht.txt").string();
    const Strings refused = {(folder / "caf\xe9.txt").string(), (folder / "\xff-notes").string()};
    QString said;
    const auto alert = userinput::pressInMessageBox("OK", &said);
    EXPECT_EQ(dropAt(sidebarRow("Work"), *madeAndDragged({refused[0], kept, refused[1]}), Qt::CopyAction),
              Qt::CopyAction);
    ASSERT_TRUE(runUntil([&] { return placeOf(kept) >= 0; })) << "the file with a UTF-8 name never became an entry";
    EXPECT_EQ(tagsOf(kept), Strings{"Work"});
    ASSERT_TRUE(runUntil([&] { return !said.isEmpty(); })) << "nobody was told what was left out";
    const QString folderShown = QString::fromStdString(folder.string());
    EXPECT_EQ(said, "Some files were not added\n" + folderShown + "/caf\\xe9.txt\n" + folderShown +
                        "/\\xff-notes\nTheir names are not valid UTF-8, and Frelt keeps file names as text: the "
                        "entry would lose its file at the next start.");
    for (const auto& path : refused) EXPECT_EQ(placeOf(path), -1) << CommandLine::shownName(path);
}

// A whole folder of such names dropped at once, with the one file whose name
// is UTF-8: the first five refused are named and the rest counted, so the
// alert stays within the screen with its button in reach; every name was
// listed, one line each.
TEST_F(MainWindowDropInputTest, ManyNamesThatAreNotUtf8AreCountedPastTheFirstFive) {
    show();
    const auto folder = root() / "archive";
    std::filesystem::create_directories(folder);
    Strings dragged = {(folder / "index.txt").string()};
    for (int i = 0; i < 20; ++i) dragged.push_back((folder / ("r\xe9sum\xe9-" + std::to_string(100 + i))).string());

    QString said;
    const auto alert = userinput::pressInMessageBox("OK", &said);
    EXPECT_EQ(dropAt(sidebarRow("Work"), *madeAndDragged(dragged), Qt::CopyAction), Qt::CopyAction);
    ASSERT_TRUE(runUntil([&] { return !said.isEmpty(); })) << "nobody was told what was left out";
    QString expected = "Some files were not added\n";
    for (int i = 0; i < 5; ++i)
        expected += QString::fromStdString(folder.string()) + "/r\\xe9sum\\xe9-" + QString::number(100 + i) + "\n";
    expected += "and 15 more\nTheir names are not valid UTF-8, and Frelt keeps file names as text: the entry would "
                "lose its file at the next start.";
    EXPECT_EQ(said, expected);
}

}  // namespace

namespace {

// A file whose name is not UTF-8 (a Latin-1 byte from an old disk), dropped
// onto the search field, waits there and goes to the application opened
// next as the name it is, as it does dropped onto the application itself.
// It was left out with a line in the log alone: the window showed no file
// waiting and the application came up empty.
TEST_F(MainWindowDropInputTest, AFileWhoseNameIsNotUtf8ReachesTheApplicationFromTheSearchFieldAsFromItsRow) {
    const auto reader = addReader(root() / "apps" / "reader.desktop", "true %F");
    show();
    const std::string file = (root() / "caf\xe9.txt").string();
    std::ofstream(file) << "x";
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), "file://" + QByteArray::fromStdString(file).toPercentEncoding("/") + "\r\n");

    struct Case {
        const char* where;
        std::function<void()> dropAndOpen;
    };
    const Case cases[] = {
        {"onto the search field, then the application opened",
         [&] {
             const auto search = main()->searchField.lock();
             EXPECT_EQ(dropAt(search->convertPointToWindow({search->bounds().midX(), search->bounds().midY()}), mime,
                              Qt::CopyAction),
                       Qt::CopyAction);
             ASSERT_TRUE(runUntil([&] { return !main()->lblServiceManager.lock()->isHidden(); }))
                 << "the dropped file is not waiting";
             selectTag("Work");
             userinput::doubleClick(*window, tableRow(rowOf(reader)));
         }},
        {"onto the application's row",
         [&] {
             selectTag("Work");
             EXPECT_EQ(dropAt(tableRow(rowOf(reader)), mime), Qt::CopyAction);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        workspace->clearCalls();
        c.dropAndOpen();
        const auto opened = openedWithApplication();
        ASSERT_FALSE(opened.empty()) << ::testing::PrintToString(workspace->callDescriptions());
        for (const auto& call : opened) {
            ASSERT_EQ(call.urls.size(), 1u) << ::testing::PrintToString(workspace->callDescriptions());
            EXPECT_EQ(call.urls.front().path(), file) << call.urls.front().string();
        }
        mainwindowsupport::present(MainWindowState::window);
        settle();
    }
}

// A file whose name holds a line break, dropped onto a tag: its row shows
// the whole name and path, the break as a space, just as the row of the
// file named with a space shows them. Everything after the break was hidden
// below the line: the row said "two" for "two\nlines.txt", and a search for
// "lines" found a row that did not show the word.
TEST_F(MainWindowDropInputTest, AFileNameWithALineBreakShowsWholeOnItsRow) {
    show();
    const auto folder = root() / "breaks";
    std::filesystem::create_directories(folder);
    const Strings names = {"two\nlines.txt", "two lines.txt"};
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& name : names) {
        std::ofstream(folder / name) << "x";
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString((folder / name).string())));
    }
    mime.setUrls(urls);
    EXPECT_EQ(dropAt(sidebarRow("Work"), mime, Qt::CopyAction), Qt::CopyAction);
    ASSERT_TRUE(runUntil([&] {
        return placeOf((folder / names[0]).string()) >= 0 && placeOf((folder / names[1]).string()) >= 0;
    })) << "the dropped files never became entries";
    selectTag("Work");
    const Strings shown = mainwindowsupport::shownNames();
    const auto rowOf = [&](const std::string& name) {
        return long(std::find(shown.begin(), shown.end(), name) - shown.begin());
    };
    ASSERT_LT(rowOf("Work entry"), long(shown.size()));
    ASSERT_LT(rowOf(names[0]), long(shown.size()));
    ASSERT_LT(rowOf(names[1]), long(shown.size()));
    // The selection and the pointer away from both rows.
    userinput::click(*window, tableRow(rowOf("Work entry")));
    settle();

    const auto table = main()->mainTableView.lock();
    const QImage picture = repaintedWhole(widgetOf(*window));
    const auto rowPicture = [&](long row) {
        const platform::Rect r = table->convertRectToView(table->rectOfRow(row), nullptr);
        return picture.copy(QRect(int(r.minX()), int(r.minY()), int(r.width()), int(r.height())));
    };
    EXPECT_EQ(rowPicture(rowOf(names[0])), rowPicture(rowOf(names[1])));
}

// Files dropped onto the search strip wait there for the next entry opened;
// the tip of "Send 2 Objects to:" lists them one on each line, a name with a
// line break on its one line too: the break made it read as two files.
TEST_F(MainWindowDropInputTest, TheTipOfFilesWaitingListsANameWithALineBreakOnOneLine) {
    show();
    const auto folder = root() / "waiting";
    std::filesystem::create_directories(folder);
    QMimeData mime;
    QList<QUrl> urls;
    for (const char* name : {"two\nlines.txt", "other.txt"}) {
        std::ofstream(folder / name) << "x";
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString((folder / name).string())));
    }
    mime.setUrls(urls);
    const auto search = main()->searchField.lock();
    ASSERT_TRUE(search);
    EXPECT_EQ(dropAt(search->convertPointToWindow({search->bounds().midX(), search->bounds().midY()}), mime,
                     Qt::CopyAction),
              Qt::CopyAction);
    const auto label = main()->lblServiceManager.lock();
    ASSERT_TRUE(runUntil([&] { return !label->isHidden(); })) << "the dropped files are not waiting";
    EXPECT_EQ(label->toolTip(), (folder / "two lines.txt").string() + "\n" + (folder / "other.txt").string());
}

// A folder dragged in from the file manager comes without a slash at the end
// of its URL; its grant is the folder's all the same, and covers what is
// dropped from inside it later: one granted location, not two. Kept under
// the URL as dropped, the grant covered nothing beneath it (a folder's URL
// ends in a slash when its files are looked up), so every file dropped from
// it was granted on its own, and the folder chosen in a dialog again.
TEST_F(MainWindowDropInputTest, AFolderDroppedIsGrantedAsAFolderAndCoversWhatIsDroppedFromIt) {
    show();
    const auto folder = root() / "Dropped Folder";
    std::filesystem::create_directories(folder);
    const auto file = folder / "notes.txt";
    std::ofstream(file) << "x";
    const auto storage = SandboxFileAccess::shared()->persistanceBookmarkStorage();
    const auto grants = [&] {
        Strings out;
        storage->forEachBookmark(
            [&](const platform::URL& url, const platform::Data&) { out.push_back(url.absoluteString()); });
        return out;
    };
    ASSERT_TRUE(userinput::dropFiles(*window, sidebarRow("Home"), {folder.string()}));
    ASSERT_TRUE(runUntil([&] { return placeOf(folder.string()) >= 0; })) << "the folder never became an entry";
    drain();
    EXPECT_EQ(grants(), Strings{platform::URL::fileURL(folder.string(), true).absoluteString()});

    ASSERT_TRUE(userinput::dropFiles(*window, sidebarRow("Home"), {file.string()}));
    ASSERT_TRUE(runUntil([&] { return placeOf(file.string()) >= 0; })) << "the file never became an entry";
    drain();
    EXPECT_EQ(grants().size(), 1u) << "the file was granted beside the folder it lies in";
}

}  // namespace

namespace {

// How much of the line just inside `place` (window points) is drawn in the
// accent's blue: the whole of it when the place is framed as a drop's
// target, little of it otherwise (a selected row's blue touches one side).
double framedShare(const QImage& picture, const platform::Rect& place) {
    const int left = int(std::lround(place.minX())) + 1, right = int(std::lround(place.maxX())) - 2;
    const int top = int(std::lround(place.minY())) + 1, bottom = int(std::lround(place.maxY())) - 2;
    const auto blue = [&](int x, int y) {
        const QColor c = picture.pixelColor(x, y);
        return c.blue() > 120 && c.blue() - c.red() > 60;
    };
    // The rounded corners left out.
    constexpr int corner = 6;
    int all = 0, framed = 0;
    for (int x = left + corner; x <= right - corner; ++x) {
        all += 2;
        framed += int(blue(x, top)) + int(blue(x, bottom));
    }
    for (int y = top + corner; y <= bottom - corner; ++y) {
        all += 2;
        framed += int(blue(left, y)) + int(blue(right, y));
    }
    return all ? double(framed) / all : 0;
}

// While a file from the file manager is held over the window, where it
// would land is framed: the tag's row in the sidebar, the whole list when
// it would go to the tag the list shows. Nothing showed it, so a drop
// meant for one tag went unseen onto its neighbour, and a drop onto the
// list could not be told from one that was refused. The frame goes with
// the drag.
TEST_F(MainWindowDropInputTest, WhereAHeldDropWouldLandIsFramedUntilTheDragGoes) {
    show();
    selectTag("Work");
    const auto file = root() / "to be tagged.txt";
    const auto mime = newFileMime(file);
    const auto sidebar = main()->sectionView.lock();
    const auto table = main()->mainTableView.lock();
    const auto sidebarRowPlace = [&](const std::string& name) {
        const long row = sidebar->rowAtPoint(sidebar->convertPointFromWindow(sidebarRow(name)));
        return sidebar->convertRectToView(sidebar->rectOfRow(row), nullptr);
    };
    struct Case {
        const char* over;
        platform::Point at;
        platform::Rect framed;
        Qt::DropActions actions;
    };
    const auto list = table->convertRectToView(table->visibleRect(), nullptr);
    for (const auto& c : std::vector<Case>{
             {"a tag in the sidebar", sidebarRow("Home"), sidebarRowPlace("Home"), Qt::CopyAction | Qt::MoveAction},
             {"the list of the tag shown", tableRow(0), list, Qt::CopyAction}}) {
        SCOPED_TRACE(c.over);
        const QImage before = repaintedWhole(widgetOf(*window));
        EXPECT_LT(framedShare(before, c.framed), 0.5) << "framed before the drag came";
        ASSERT_EQ(userinput::dragOver(*window, c.at, *mime, c.actions), Qt::CopyAction);
        settle();
        EXPECT_GT(framedShare(onScreen(widgetOf(*window)), c.framed), 0.9) << "the drop's place is not framed";
        userinput::dragLeave(*window);
        settle();
        EXPECT_LT(framedShare(onScreen(widgetOf(*window)), c.framed), 0.5) << "the frame stayed after the drag";
    }
    EXPECT_EQ(placeOf(file.string()), -1) << "a drag that was never dropped added the file";
}

}  // namespace

namespace {

// A link dropped onto a tag while a search is typed: the list goes on
// showing what matches the search, and the field its text. The rebuild
// that the drop makes put the category's list back under the text still
// typed, so Return opened an entry the search had not found.
TEST_F(MainWindowDropInputTest, ADropWhileSearchingKeepsTheSearchShown) {
    show();
    userinput::type(*window, QStringLiteral("home"));
    settle();
    ASSERT_EQ(mainwindowsupport::shownNames(), Strings{"Home entry"});
    const std::string link = "https://news.example.com/while-searching";
    EXPECT_EQ(dropAt(sidebarRow("Work"), *linkMime(linkDrags.front(), QString::fromStdString(link))), Qt::CopyAction);
    ASSERT_EQ(tagsOf(link), Strings{"Work"}) << "the link was not added";
    EXPECT_EQ(mainwindowsupport::shownNames(), Strings{"Home entry"});
    const auto field = main()->searchField.lock();
    const auto editor = field->currentEditor();
    EXPECT_EQ(editor ? editor->string() : field->cell()->stringValue(), "home");
}

}  // namespace
