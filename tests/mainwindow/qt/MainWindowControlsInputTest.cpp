// The main window's controls worked with the mouse and keys on the Qt
// backend (offscreen): rows clicked, the entry popup opened by a right click
// and every control in it, the menu button, and the sidebar's rows.

#include <QAction>
#include <QApplication>
#include <QPalette>
#include <QImage>
#include <QMenu>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "app/AppDelegate.h"
#include "app/FreltManager.h"
#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "drawing/DrawnViews.h"
#include "drawing/controls/ColorSlider.h"
#include "drawing/controls/CustomTextField.h"
#include "drawing/controls/CustomTokenField.h"
#include "keys/Key.h"
#include "keys/KeyCombo.h"
#include "hotkeys/HotKeyManager.h"
#include "hotkeys/RecordView.h"
#include "mainwindow/MainOutlineView.h"
#include "mainwindow/MainSearchField.h"
#include "mainwindow/MainTableView.h"
#include "mainwindow/MainViewController.h"
#include "mainwindow/MainWindowFocus.h"
#include "mainwindow/sidebar/SectionViewCell.h"
#include "mainwindow/sidebar/SourceListItem.h"
#include "mainwindow/TableViewPopup.h"
#include "mainwindow/TableViewCellMainWindow.h"
#include "mainwindow/TableViewRowMainWindow.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/Popover.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/ThumbnailGenerator.h"
#include "platform/appkit/StatusItem.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/TextMetrics.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/carbon/HotKeyService.h"
#include "platform/foundation/Bookmark.h"
#include "platform/qt/QtImages.h"
#include "platform/qt/ThumbnailGenerator.h"
#include "settings/ConfigCells.h"
#include "settings/dialogs/VersionedBackupDialog.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/icons/IconCache.h"
#include "settings/panes/ConfigViewControllerAddModifyURL.h"
#include "store/DataStorage.h"
#include "store/DataStorageFilterCurrentData.h"
#include "store/ProxyTags.h"
#include "store/StoreConstants.h"
#include "store/TagManager.h"
#include "store/LocalizedStrings.h"
#include "app/FreltWindowEnum.h"
#include "mainwindow/sidebar/SectionViewPopup.h"
#include "mainwindow/TagAppearancePopup.h"
#include "platform/appkit/CollectionView.h"
#include "support/AccessRestriction.h"
#include "support/BusyWorkers.h"
#include "support/Contrast.h"
#include "support/MainWindowSupport.h"
#include "support/PostCounter.h"
#include "support/SidebarSupport.h"
#include "support/qt/QtTestSupport.h"
#include "support/SlowDisk.h"
#include "support/qt/QtUserInput.h"
#include "support/LookedAtEntry.h"

using namespace frelt;
using Strings = std::vector<std::string>;
namespace mf = frelt::modifierflags;

namespace {

struct WindowItem;

class MainWindowControlsInputTest : public QtKitTest {
protected:
    // Each of `items`, chosen from the menu button's menu on a screen of
    // `frame` whose desktop leaves `visible`, opens its window wholly there.
    void expectWindowsOpenWhollyOn(platform::Rect frame, platform::Rect visible, const std::vector<WindowItem>& items);

    void SetUp() override {
        QtKitTest::SetUp();
        workspace = platform::RecordingWorkspace::make();
        platform::Workspace::setShared(workspace);
        platform::HotKeyService::setShared(std::make_shared<platform::HeadlessHotKeyService>());
        registerInterfaceResources();
        installShellRequests();
    }
    static std::shared_ptr<DataStorage> store() { return DataStorage::shared(); }
    void showWith(const std::vector<TableViewItem::Ptr>& entries) {
        store()->allData()->removeAll();
        for (const auto& entry : entries) store()->addToAllData(entry);
        store()->rebuildData(RebuildDataReason::datastorageInitialize);
        mainwindowsupport::present(MainWindowState::window);
        window = FreltManager::shared()->windowControllerMain()->window();
        ASSERT_TRUE(window && window->isKeyWindow());
        store()->filterCurrentData()->resetFilter();
        store()->filterCurrentData()->applyFilter();
        settle();
    }
    // Sixty links, each with a tag of its own ("Entry 100" with "Tag 100"
    // and on), in a window too low for all of their rows or the tags'.
    void showSixtyTaggedEntries() {
        std::vector<TableViewItem::Ptr> entries;
        for (int i = 0; i < 60; ++i) {
            auto entry = mainwindowsupport::link("Entry " + std::to_string(100 + i));
            entry->setTags({"Tag " + std::to_string(100 + i)});
            entries.push_back(entry);
        }
        showWith(entries);
        window->setFrame(platform::Rect(610, 160, 700, 756), false);
        settle();
    }
    std::shared_ptr<MainViewController> main() { return FreltManager::shared()->viewControllerMain(); }
    std::shared_ptr<MainTableView> table() { return main()->mainTableView.lock(); }
    platform::Point rowPoint(long row) {
        const platform::Rect r = table()->rectOfRow(row);
        return table()->convertPointToWindow(platform::Point{r.midX(), r.midY()});
    }
    static Strings shownNames() {
        Strings names;
        for (const auto& entry : *store()->currentData()->snapshot()) names.push_back(entry->name());
        return names;
    }
    // A right click on the entry's row and a click in its popup's tags: the
    // popup, the keyboard in that field (none when it shows another entry).
    std::shared_ptr<TableViewPopupViewController> editTagsInPopupOf(const TableViewItem::Ptr& entry) {
        long row = 0;
        while (row < table()->numberOfRows() && MainTableView::currentEntry(row) != entry) ++row;
        userinput::rightClick(*window, rowPoint(row));
        settle();
        const auto popup = table()->popupMenu->tableViewPopupViewController();
        if (popup->item != entry) {
            ADD_FAILURE() << "the popup shows another entry";
            return nullptr;
        }
        clickOn(popup->tags.lock());
        EXPECT_TRUE(popup->tags.lock()->currentEditor()) << "the tags took no keyboard";
        return popup;
    }
    // The sidebar's row showing `name`, -1 when none does; and a click on it.
    long sidebarRowOf(const std::string& name) {
        const auto sidebar = main()->sectionView.lock();
        for (long row = 0; row < sidebar->numberOfRows(); ++row) {
            const auto item = std::dynamic_pointer_cast<SourceListItem>(sidebar->itemAtRow(row));
            if (item && item->name() == name) return row;
        }
        return -1;
    }
    // The main window with an entry tagged Mail and one without tags; the
    // Mail tag's row in the sidebar.
    long showWithMailTag() {
        auto mail = mainwindowsupport::link("Mail entry");
        mail->setTags({"Mail"});
        showWith({mail, mainwindowsupport::link("Other")});
        return sidebarRowOf("Mail");
    }
    void clickSidebarRow(long row) {
        const auto sidebar = main()->sectionView.lock();
        const platform::Rect r = sidebar->rectOfRow(row);
        userinput::click(*window, sidebar->convertPointToWindow(platform::Point{r.midX(), r.midY()}));
        settle();
    }
    // A right click on a tag's sidebar row; what shows the tag's popup.
    auto rightClickSidebarRow(long row) {
        const auto sidebar = main()->sectionView.lock();
        const platform::Rect r = sidebar->rectOfRow(row);
        userinput::rightClick(*window, sidebar->convertPointToWindow(platform::Point{r.midX(), r.midY()}));
        settle();
        return sidebar->popupMenu;
    }
    static void clickOn(const std::shared_ptr<platform::View>& view) {
        ASSERT_TRUE(view && view->window()) << "the control is not in a window";
        userinput::click(*view);
        settle();
    }
    // The popup a right click on a tag's sidebar row opens, its icons shown
    // by a click on Icon…; none when the popup or its icons did not show.
    std::shared_ptr<SectionViewPopupViewController> tagPopupWithIcons(long row) {
        const auto manager = rightClickSidebarRow(row);
        if (!manager->sectionViewPopover->isShown()) {
            ADD_FAILURE() << "a right click on a tag opens its popup";
            return nullptr;
        }
        const auto popup = manager->sectionViewPopupViewController();
        std::shared_ptr<platform::Button> iconButton;
        popup->view()->forEachInTree([&](platform::View& v) {
            if (auto* b = dynamic_cast<platform::Button*>(&v); b && b->title() == "Icon…")
                iconButton = std::static_pointer_cast<platform::Button>(b->shared_from_this());
        });
        if (!iconButton) {
            ADD_FAILURE() << "the popup has no Icon…";
            return nullptr;
        }
        if (popup->iconChooseCollectionView.lock()->isHiddenOrHasHiddenAncestor()) clickOn(iconButton);
        const auto grid = popup->iconChooseCollectionView.lock();
        if (!grid || grid->isHiddenOrHasHiddenAncestor()) {
            ADD_FAILURE() << "Icon… did not show the icons";
            return nullptr;
        }
        return popup;
    }

    // The link dialog, once it shows.
    static std::shared_ptr<platform::Window> linkDialog() {
        std::shared_ptr<platform::Window> found;
        runUntil([&] {
            for (const auto& w : platform::Application::shared()->windows())
                if (w->isVisible() && w->title() == "Link") found = w;
            return found != nullptr;
        }, std::chrono::seconds(2));
        return found;
    }
    // Edit Link in the popup a right click opens on the row: the link dialog.
    std::shared_ptr<platform::Window> editLinkOfRow(long row) {
        userinput::rightClick(*window, rowPoint(row));
        settle();
        clickOn(table()->popupMenu->tableViewPopupViewController()->btnModifyURL.lock());
        return linkDialog();
    }
    // Alpha and Beta listed, Edit Link on Alpha, and "Alpha renamed" typed
    // over its title (selected as the dialog opens); no fields when no link
    // dialog came.
    struct LinkBeingEdited {
        TableViewItem::Ptr entry;
        std::shared_ptr<platform::Window> dialog;
        std::shared_ptr<ConfigViewControllerAddModifyURL> fields;
    };
    LinkBeingEdited renameAlphaBesideBeta() {
        LinkBeingEdited link{TableViewItem::initForURL("https://example.org/alpha", "Alpha", ""), nullptr, nullptr};
        showWith({link.entry, TableViewItem::initForURL("https://example.org/beta", "Beta", "")});
        link.dialog = editLinkOfRow(0);
        if (!link.dialog) return link;
        link.fields = std::dynamic_pointer_cast<ConfigViewControllerAddModifyURL>(link.dialog->contentViewController());
        if (link.fields) userinput::type(*link.dialog, "Alpha renamed");
        return link;
    }
    // Types `text` over the dialog's field with the keyboard and confirms the
    // dialog with Return.
    static void retypeAndConfirm(platform::Window& dialog, const QString& text) {
        userinput::key(dialog, Qt::Key_A, Qt::ControlModifier);
        userinput::type(dialog, text);
        userinput::key(dialog, Qt::Key_Return);
        settle();
        ASSERT_TRUE(runUntil([&] { return !dialog.isVisible(); }, std::chrono::seconds(2))) << "the dialog stayed";
    }

    // A right click on a row for its popup: the Mail tag's row in the
    // sidebar (`tagRow`) or the first entry's row.
    struct RowPopup {
        std::shared_ptr<platform::Popover> popover;
        std::shared_ptr<platform::TableView> rows;
        long row = 0;
    };
    RowPopup rightClickRowForPopup(bool tag, long tagRow) {
        if (tag) return {rightClickSidebarRow(tagRow)->sectionViewPopover, main()->sectionView.lock(), tagRow};
        userinput::rightClick(*window, rowPoint(0));
        settle();
        return {table()->popupMenu->tableViewPopover, table(), 0};
    }
    // What is wrong with where the popup shows, none when it lies wholly on
    // one screen, clear of its row, its arrow's tip at the row's edge.
    std::string placementFault(const RowPopup& shown) {
        using platform::Rect;
        const Rect r = shown.rows->rectOfRow(shown.row);
        const platform::Point origin = shown.rows->convertPointToWindow(r.origin);
        const Rect row(window->frame().minX() + origin.x, window->frame().minY() + origin.y, r.width(), r.height());
        const Rect f = shown.popover->window()->frame();
        const auto edge = shown.popover->window()->arrowEdge();
        if (!edge) return "no arrow";
        const double at = shown.popover->window()->arrowPosition(), length = platform::PopoverWindow::arrowLength;
        platform::Point tip;
        switch (*edge) {
            case platform::RectEdge::minX: tip = {f.minX() - length, f.minY() + at}; break;
            case platform::RectEdge::maxX: tip = {f.maxX() + length, f.minY() + at}; break;
            case platform::RectEdge::minY: tip = {f.minX() + at, f.minY() - length}; break;
            case platform::RectEdge::maxY: tip = {f.minX() + at, f.maxY() + length}; break;
        }
        std::ostringstream out;
        const auto screens = platform::Screen::screens();
        if (std::none_of(screens.begin(), screens.end(), [&](const auto& on) { return on->frame().contains(f); }))
            out << "not wholly on a screen; ";
        if (!f.intersection(row).isEmpty()) out << "the popup covers its row; ";
        if (!Rect(row.minX() - 1, row.minY() - 1, row.width() + 2, row.height() + 2).contains(tip))
            out << "the arrow points beside its row; ";
        if (out.str().empty()) return "";
        out << "popup at " << f.minX() << ", " << f.minY() << " by " << f.width() << " x " << f.height()
            << ", arrow tip at " << tip.x << ", " << tip.y << "; row at " << row.minX() << ", " << row.minY()
            << " by " << row.width() << " x " << row.height();
        return out.str();
    }

    std::shared_ptr<platform::RecordingWorkspace> workspace;
    std::shared_ptr<platform::Window> window;
};

TEST_F(MainWindowControlsInputTest, AClickSelectsARowAndADoubleClickOpensIt) {
    AppDelegate::shared()->config->clickType = 0;  // open with a double click
    showWith({mainwindowsupport::link("Alpha"), mainwindowsupport::link("Beta")});
    userinput::click(*window, rowPoint(1));
    settle();
    EXPECT_EQ(table()->selectedRow(), 1);
    EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::entryTable);
    workspace->clearCalls();
    userinput::doubleClick(*window, rowPoint(1));
    settle();
    EXPECT_TRUE(runUntil([&] { return !workspace->calls().empty(); }, std::chrono::seconds(2)))
        << "the double click opened nothing";
}

// Launching with a single click, a person used to double clicks double
// clicks a tag the search found: the first click shows the tag's entries in
// the list, and the second, landing on the row now under the pointer, opens
// nothing. A later single click still opens the row it lands on.
TEST_F(MainWindowControlsInputTest, WithSingleClicksTheSecondClickOfADoubleClickOpensNothingMore) {
    const auto config = AppDelegate::shared()->config;
    config->clickType = 1;
    config->searchForTags = true;
    config->selectingTagsInMainWindowLaunchAll = false;
    auto alpha = mainwindowsupport::link("Alpha");
    alpha->setTags({"Work"});
    sidebarsupport::addVisibleTags({"Work"});
    showWith({TableViewItem::initForTag("Work", "Work"), alpha, mainwindowsupport::link("Beta")});
    userinput::type(*window, "Work");
    settle();
    ASSERT_FALSE(shownNames().empty());
    ASSERT_EQ(shownNames().front(), "Work");
    workspace->clearCalls();

    userinput::doubleClick(*window, rowPoint(0));
    settle();
    EXPECT_TRUE(runUntil([&] { return shownNames() == Strings{"Alpha"}; }, std::chrono::seconds(2)))
        << "the tag was not shown: " << ::testing::PrintToString(shownNames());
    runUntil([] { return false; }, std::chrono::milliseconds(300));  // an opening would come meanwhile
    EXPECT_TRUE(workspace->calls().empty()) << "the second click opened " << ::testing::PrintToString(workspace->callDescriptions());

    userinput::click(*window, rowPoint(0));
    settle();
    EXPECT_TRUE(runUntil([&] { return !workspace->calls().empty(); }, std::chrono::seconds(2)))
        << "a single click opened nothing";
}

// A file on a disk that does not answer (a hung network volume), just
// reported remounted: a right click opens its popup at once, not once the
// disk answers, and Open Folder is offered when the disk has answered.
TEST_F(MainWindowControlsInputTest, TheEntryPopupOfAFileOnAHungDiskOpensWithoutWaitingForIt) {
    const auto file = root() / "slow" / "Report.txt";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "figures";
    const auto entry = TableViewItem::initForExternalNonSpotlightObject(file.string());
    showWith({entry, mainwindowsupport::link("Beta")});
    const Strings names = shownNames();
    const long row = std::find(names.begin(), names.end(), "Report.txt") - names.begin();
    ASSERT_LT(row, static_cast<long>(names.size()));
    testsupport::SlowDisk disk(root() / "slow");
    entry->reachabilityMayHaveChanged();  // as the volume change does

    userinput::rightClick(*window, rowPoint(row));
    settle();
    const auto manager = table()->popupMenu;
    ASSERT_TRUE(manager->tableViewPopover && manager->tableViewPopover->isShown());
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the popup waited for the disk";
    const auto showInFolder = manager->tableViewPopupViewController()->btnShowInFinder.lock();
    disk.release();
    EXPECT_TRUE(runUntil([&] { return showInFolder->isEnabled(); })) << "the disk answered; the file is there";

    // Open Folder as the disk stops answering again: the window answers
    // meanwhile, and the folder is shown once the disk does.
    testsupport::SlowDisk hungAgain(root() / "slow");
    entry->reachabilityMayHaveChanged();
    workspace->clearCalls();
    clickOn(showInFolder);
    EXPECT_EQ(hungAgain.looksOnMainThread(), 0) << "Open Folder waited for the disk";
    hungAgain.release();
    EXPECT_TRUE(runUntil([&] { return !workspace->calls().empty(); })) << "the folder was never shown";
}

// A picture on a disk that does not answer, under a granted folder: the
// window takes the next click at once, and the picture's thumbnail is asked
// for once the disk has answered. Whether the picture can have one, its
// access and the grant were looked at again on the window's thread, where
// the hung disk held the window.
TEST_F(MainWindowControlsInputTest, APicturesThumbnailOnAHungDiskLeavesTheWindowAnswering) {
    AppDelegate::shared()->config->setDebugLogging(true);
    const auto folder = root() / "slow";
    const auto picture = folder / "Holiday.png";
    std::filesystem::create_directories(folder);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
    ASSERT_TRUE(SandboxFileAccess::shared()->persistPermission(platform::URL::fileURL(folder.string(), true)));
    const std::string started = "Thumbnail creation started for: " + platform::URL::fileURL(picture.string()).absoluteString();

    const auto entry = TableViewItem::initForExternalNonSpotlightObject(picture.string());
    testsupport::SlowDisk disk(folder);
    showWith({entry, mainwindowsupport::link("Beta")});
    ASSERT_TRUE(eventually([&] { return disk.looks() > 0; })) << "the picture was never looked at";
    const Strings names = shownNames();
    const long beta = std::find(names.begin(), names.end(), "Beta") - names.begin();
    ASSERT_LT(beta, static_cast<long>(names.size()));
    userinput::click(*window, rowPoint(beta));
    settle();
    EXPECT_EQ(table()->selectedRow(), beta) << "the click selected nothing";
    EXPECT_FALSE(logs().contains(started)) << "the window answered only once the disk had";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";

    disk.release();
    EXPECT_TRUE(runUntil([&] { return logs().contains(started); })) << "no thumbnail was asked for";
    drain();
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the thumbnail's access was looked at on the window's thread";
}

// A picture's thumbnail in the list on a screen of 1.5 and of 2 pixels to
// the point, beside one of 1: it was made with a pixel to the point and blown
// up on the finer screens, its fine lines drawn as a grey blur. The row now
// draws the picture's own lines there.
TEST_F(MainWindowControlsInputTest, APicturesThumbnailIsSharpOnAScaledScreen) {
    platform::ThumbnailGenerator::setShared(std::make_shared<platform::qt::FreedesktopThumbnailGenerator>());
    for (const double scale : {1.5, 2.0}) {
        SCOPED_TRACE("a screen of " + std::to_string(scale) + " pixels to the point");
        const platform::Rect plain(0, 0, 1280, 1024), fine(1280, 0, 1280, 1024);
        platform::Screen::setScreens({{plain, plain, "plain", 1}, {fine, fine, "fine", scale}});
        // Lines one pixel wide on the finer screen, across the row's 48 points.
        const int pixels = static_cast<int>(48 * scale);
        QImage lines(pixels, pixels, QImage::Format_RGB32);
        for (int x = 0; x < pixels; ++x)
            for (int y = 0; y < pixels; ++y) lines.setPixel(x, y, x % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        const auto picture = root() / ("Lines at " + std::to_string(pixels) + ".png");
        ASSERT_TRUE(lines.save(QString::fromStdString(picture.string()), "PNG"));
        const auto entry = TableViewItem::initForExternalNonSpotlightObject(picture.string());
        showWith({entry});
        const auto cell = std::dynamic_pointer_cast<TableViewCellMainWindow>(table()->viewAtColumn(0, 0, false));
        ASSERT_TRUE(cell);
        const auto object = IconCache::shared()->cachedObject(platform::URL::fileURL(picture.string()));
        ASSERT_TRUE(runUntil([&] {
            return object && object->source() == IconCacheObjectSource::thumbnail && cell->image.lock()->image() &&
                   cell->image.lock()->image() == object->image(true);
        })) << "the row never showed the thumbnail";

        const auto shown = cell->image.lock();
        const platform::Size size = shown->frame().size;
        const QImage drawn = platform::qt::pixmapOfImage(*shown->image(), QSizeF(size.width, size.height), scale).toImage();
        ASSERT_EQ(drawn.width(), pixels) << "the row's icon is not 48 points wide";
        // Every pixel is near black or white, as in the picture; a picture
        // blown up gives a grey of both.
        int grey = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (const int l = QColor(drawn.pixel(x, y)).lightness(); l > 60 && l < 195) ++grey;
        EXPECT_LT(grey, drawn.width() * drawn.height() / 20) << grey << " of the thumbnail's pixels are grey";
    }
}

TEST_F(MainWindowControlsInputTest, EveryControlOfTheEntryPopupWorksByHand) {
    const auto entry = mainwindowsupport::link("Alpha");
    showWith({entry, mainwindowsupport::link("Beta")});
    const auto manager = table()->popupMenu;
    std::shared_ptr<TableViewPopupViewController> popup;
    std::shared_ptr<platform::Window> popupWindow;
    // A right click on the row opens its popup (again, when an edit that
    // ended closed it).
    auto open = [&] {
        if (manager->tableViewPopover && manager->tableViewPopover->isShown()) return;
        userinput::rightClick(*window, rowPoint(0));
        settle();
        ASSERT_TRUE(manager->tableViewPopover && manager->tableViewPopover->isShown())
            << "a right click on a row opens its popup";
        popup = manager->tableViewPopupViewController();
        ASSERT_EQ(popup->item, entry);
        popupWindow = popup->view()->window();
        ASSERT_TRUE(popupWindow);
    };

    // The recorder.
    open();
    const auto recorder = popup->hotkey.lock();
    clickOn(recorder);
    ASSERT_TRUE(recorder->isRecording);
    userinput::key(*popupWindow, Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
    settle();
    ASSERT_TRUE(entry->hotkey());
    EXPECT_EQ(*entry->hotkey(), *KeyCombo::make(Key::g, mf::command | mf::option));

    // The star, a colour circle, the slider, the clear button.
    open();
    clickOn(popup->checkboxFavorite.lock());
    EXPECT_TRUE(entry->isFavorite());
    EXPECT_TRUE(FreltManager::shared()->viewControllerMain()->sectionView.lock()->rootEntryAllFavoritesAvailable)
        << "the sidebar shows the Favorites at once";
    open();
    clickOn(popup->colorCircles[2].lock());
    EXPECT_EQ(entry->color(), popup->colorCircles[2].lock()->color());
    open();
    const auto slider = popup->colorSlider.lock();
    const platform::Rect s = slider->bounds();
    userinput::drag(*popupWindow, slider->convertPointToWindow({s.minX() + 2, s.midY()}),
                    slider->convertPointToWindow({s.midX(), s.midY()}));
    settle();
    EXPECT_EQ(entry->color(), slider->currentColor()) << "the dragged slider colours the entry";
    open();
    for (const auto& v : popup->view()->subviews())
        if (auto clear = std::dynamic_pointer_cast<DrawnButtonDelete>(v)) clickOn(clear);
    EXPECT_TRUE(popup->backgroundPreview.lock()->isHidden()) << "the clear button left the colour";
    EXPECT_NE(entry->color(), slider->currentColor());

    // The comment: clicked into, typed, Return.
    open();
    clickOn(popup->comment.lock());
    ASSERT_TRUE(popup->comment.lock()->currentEditor());
    userinput::type(*popupWindow, "daily");
    userinput::key(*popupWindow, Qt::Key_Return);
    settle();
    EXPECT_EQ(entry->comment(), "daily");

    // The tags: typed, Tab ends.
    open();
    clickOn(popup->tags.lock());
    ASSERT_TRUE(popup->tags.lock()->currentEditor());
    userinput::type(*popupWindow, "news");
    userinput::key(*popupWindow, Qt::Key_Tab);
    settle();
    EXPECT_EQ(entry->tags(), Strings{"news"});

    // Edit Link opens the link dialog for the entry.
    open();
    ASSERT_TRUE(popup->btnModifyURL.lock()->isEnabled());
    clickOn(popup->btnModifyURL.lock());
    EXPECT_TRUE(runUntil([&] {
        for (const auto& w : platform::Application::shared()->windows())
            if (w->isVisible() && w->title() == "Link") return true;
        return false;
    }, std::chrono::seconds(2))) << "Edit Link showed no link dialog";
}

// The colour bar at the left of an entry popup's preview shows whole, from
// its top to its bottom: Hide and Open Folder began over it and hid a strip
// of it.
TEST_F(MainWindowControlsInputTest, TheEntryPopupsColourBarShowsWholeBesideItsButtons) {
    const auto entry = mainwindowsupport::link("Alpha");
    showWith({entry, mainwindowsupport::link("Beta")});
    const auto manager = table()->popupMenu;
    userinput::rightClick(*window, rowPoint(0));
    settle();
    ASSERT_TRUE(manager->tableViewPopover && manager->tableViewPopover->isShown());
    const auto popup = manager->tableViewPopupViewController();
    const auto popupWindow = popup->view()->window();
    clickOn(popup->colorCircles[0].lock());
    ASSERT_TRUE(entry->color());
    const auto preview = popup->backgroundPreview.lock();
    ASSERT_FALSE(preview->isHidden());

    const QImage drawn = repaintedWhole(widgetOf(*popupWindow));
    const platform::EdgeInsets e = popupWindow->decorationInsets();
    const platform::Rect frame = preview->convertRectToView(preview->bounds(), nullptr);
    // The bar's middle column, between its rounded ends.
    const int x = int(frame.minX() + e.left + 6.5);
    const int top = int(frame.minY() + e.top) + 8, bottom = int(frame.maxY() + e.top) - 8;
    const QColor bar = drawn.pixelColor(x, top);
    EXPECT_EQ(pointsStandingOutFrom(drawn, QRect(x, top, 1, bottom - top), bar), 0)
        << "something covers the colour bar";
    for (const auto& button : {popup->btnHide.lock(), popup->btnShowInFinder.lock()})
        EXPECT_GE(button->convertRectToView(button->bounds(), nullptr).minX(), frame.minX() + 10)
            << button->title() << " begins over the colour bar";
}

// A colour given in the entry popup to an entry far down the list shows in
// its row, which is found among the rows in sight: the list was looked
// through up to the entry, each entry's path read on its own, so the further
// down the entry, the longer the click held the window.
TEST_F(MainWindowControlsInputTest, AColourGivenFarDownTheListFindsItsRowAmongThoseInSight) {
    constexpr long count = 400;
    std::vector<TableViewItem::Ptr> entries;
    for (long i = 0; i < count; ++i) entries.push_back(mainwindowsupport::link("Entry " + std::to_string(1000 + i)));
    showWith(entries);
    const auto list = std::dynamic_pointer_cast<platform::ClipView>(table()->superview());
    ASSERT_TRUE(list);
    long last = -1, inSight = 0;
    for (int i = 0; i < 10 && last < count - 1; ++i) {
        userinput::wheel(*window, userinput::centreOf(*list), 100);
        settle();
        last = -1;
        inSight = 0;
        table()->enumerateAvailableRowViews([&](const std::shared_ptr<platform::TableRowView>&, long row) {
            last = std::max(last, row);
            ++inSight;
        });
    }
    ASSERT_EQ(last, count - 1) << "the wheel did not take the list to its end";
    const auto entry = MainTableView::currentEntry(last);
    ASSERT_TRUE(entry);
    userinput::rightClick(*window, rowPoint(last));
    settle();
    const auto popup = table()->popupMenu->tableViewPopupViewController();
    const auto circle = popup->colorCircles[4].lock();
    const auto turnsBefore = threadsafe::turnsOnThisThread();
    clickOn(circle);
    const auto turns = threadsafe::turnsOnThisThread() - turnsBefore;
    EXPECT_EQ(entry->color(), circle->color());
    EXPECT_LT(turns, std::uint64_t(count / 2)) << "the list was looked through for the changed entry";
    const auto row = std::dynamic_pointer_cast<TableViewRowMainWindow>(table()->rowViewAtRow(last, false));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->backgroundView()->isHidden()) << "the row shows no tint of the new colour";
    EXPECT_GT(inSight, 3);
}

// The entry popup's favourite star, not chosen, stands out from the popup
// in a light and in a dark appearance, as the popup's other drawn buttons
// do: its outline was a pale grey, on a light popup hardly darker than it.
TEST_F(MainWindowControlsInputTest, TheEntryPopupsFavouriteStarStandsOutInLightAndDark) {
    const auto entry = mainwindowsupport::link("Alpha");
    showWith({entry});
    for (const auto& look : {platform::appearance::aqua, platform::appearance::darkAqua}) {
        platform::Application::shared()->setAppearance(look);
        userinput::rightClick(*window, rowPoint(0));
        settle();
        const auto popover = table()->popupMenu->tableViewPopover;
        ASSERT_TRUE(popover && popover->isShown()) << look;
        const auto star = table()->popupMenu->tableViewPopupViewController()->checkboxFavorite.lock();
        ASSERT_TRUE(star && !star->isChecked) << look;
        const auto popupWindow = star->window();
        QWidget* widget = widgetOf(*popupWindow);
        ASSERT_NE(widget, nullptr);
        const QImage drawn = widget->grab().toImage();
        // The star's frame in the widget, which holds the popup's arrow too;
        // its corner shows the popup's background.
        const platform::EdgeInsets e = popupWindow->decorationInsets();
        const platform::Rect frame = star->convertRectToView(star->bounds(), nullptr);
        const int left = int(frame.minX() + e.left), top = int(frame.minY() + e.top);
        const int background = drawn.pixelColor(left, top).lightness();
        int strong = 0;
        for (int y = top; y < int(frame.maxY() + e.top); ++y)
            for (int x = left; x < int(frame.maxX() + e.left); ++x)
                if (std::abs(drawn.pixelColor(x, y).lightness() - background) >= 80) ++strong;
        EXPECT_GE(strong, 40) << look << ": points of the star's outline that stand out from the popup";
        popover->close();
        settle();
    }
    platform::Application::shared()->setAppearance(std::nullopt);
}

// The desktop switching between light and dark while a row's popup is open:
// the path under the entry's name kept the grey chosen for the palette that
// was, darker on the dark popup than its own grey, lighter on the light one.
TEST_F(MainWindowControlsInputTest, TheEntryPopupsPathFollowsTheDesktopSwitchingBetweenLightAndDark) {
    const RestoresPalette restore;
    const QPalette dark = darkSchemeOver(restore.palette);
    struct Case {
        const char* name;
        QPalette before, after;
        platform::AppearanceName look;
    };
    for (const Case& c : {Case{"light to dark", restore.palette, dark, platform::appearance::darkAqua},
                          Case{"dark to light", dark, restore.palette, platform::appearance::aqua}}) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.before);
        showWith({mainwindowsupport::link("Alpha")});
        userinput::rightClick(*window, rowPoint(0));
        settle();
        const auto popover = table()->popupMenu->tableViewPopover;
        const auto path = table()->popupMenu->tableViewPopupViewController()->appPath.lock();
        ASSERT_TRUE(popover->isShown() && path && path->window());
        QApplication::setPalette(c.after);
        settle();

        const int drawnGrey = inkLightness(widgetOf(*path->window())->grab().toImage(), *path);
        const auto grey = NamedColors::shared()->colorNamed("AppPath", c.look);
        ASSERT_TRUE(grey);
        const auto rgba = grey->sRGBComponents();
        ASSERT_TRUE(rgba);
        const int wanted = QColor::fromRgbF(float(rgba->red), float(rgba->green), float(rgba->blue)).lightness();
        EXPECT_NEAR(drawnGrey, wanted, 12) << "the path is drawn in the grey of the palette now";
        popover->close();
        FreltManager::shared()->closeMainWindow();
        settle();
    }
}

// The colour circles Tab reaches take Space and Return, as buttons do.
TEST_F(MainWindowControlsInputTest, AColourCircleReachedByTabTakesSpaceAndReturn) {
    const auto entry = mainwindowsupport::link("Alpha");
    showWith({entry, mainwindowsupport::link("Beta")});
    userinput::rightClick(*window, rowPoint(0));
    settle();
    const auto popup = table()->popupMenu->tableViewPopupViewController();
    const auto popupWindow = popup->view()->window();
    ASSERT_TRUE(popupWindow);
    // Tabs from wherever the popup starts until `circle` has the focus.
    auto tabTo = [&](const std::shared_ptr<DrawnColorCircle>& circle) {
        for (int i = 0; i < 40 && popupWindow->firstResponder() != circle; ++i) {
            userinput::key(*popupWindow, Qt::Key_Tab);
            settle();
        }
        return popupWindow->firstResponder() == circle;
    };
    for (const auto& [index, key] : {std::pair{1, Qt::Key_Space}, std::pair{2, Qt::Key_Return}}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        const auto circle = popup->colorCircles[std::size_t(index)].lock();
        ASSERT_TRUE(tabTo(circle)) << "Tab does not reach the circle";
        userinput::key(*popupWindow, key);
        settle();
        EXPECT_EQ(entry->color(), circle->color());
        EXPECT_TRUE(table()->popupMenu->tableViewPopover->isShown()) << "a colour leaves the popup open";
    }
}

// The path in the entry popup can be selected with the mouse, to be
// copied, but Tab passes it by: reached by Tab it looked like a field to
// type in.
TEST_F(MainWindowControlsInputTest, TabPassesTheEntryPopupsPathWhichAClickStillSelects) {
    showWith({mainwindowsupport::link("Alpha")});
    userinput::rightClick(*window, rowPoint(0));
    settle();
    const auto popup = table()->popupMenu->tableViewPopupViewController();
    const auto popupWindow = popup->view()->window();
    ASSERT_TRUE(popupWindow);
    const auto path = popup->appPath.lock();
    const auto comment = popup->comment.lock();
    ASSERT_TRUE(path && comment);
    // The control that has the keyboard, through the field editor.
    const auto focused = [&] {
        auto responder = popupWindow->firstResponder();
        if (const auto editor = std::dynamic_pointer_cast<platform::TextView>(responder); editor && editor->isFieldEditor())
            responder = std::dynamic_pointer_cast<platform::Responder>(editor->delegate());
        return responder;
    };
    for (const auto modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        bool reachedComment = false;
        for (int i = 0; i < 40; ++i) {
            userinput::key(*popupWindow, Qt::Key_Tab, modifiers);
            settle();
            ASSERT_NE(focused(), std::static_pointer_cast<platform::Responder>(path)) << "Tab stopped on the path";
            reachedComment = reachedComment || focused() == std::static_pointer_cast<platform::Responder>(comment);
        }
        EXPECT_TRUE(reachedComment) << "Tab went round without the comment";
    }
    clickOn(path);
    EXPECT_TRUE(path->currentEditor()) << "a click no longer lets the path be selected";
}

// Tab in the entry popup, opened from the keyboard, goes down the fields
// and colours on its right and then through the entry's own buttons on its
// left, and Shift-Tab the other way: the favourite star came between the
// two rows of colours, and the buttons between the colours and the slider.
TEST_F(MainWindowControlsInputTest, TabGoesThroughTheEntryPopupColumnByColumn) {
    const auto notes = home() / "notes.txt";
    std::ofstream(notes) << "x";
    const auto withHotkey = mainwindowsupport::link("Beta");
    withHotkey->setHotkey(KeyCombo::make(Key::b, mf::command | mf::shift));
    for (const auto& entry : {mainwindowsupport::link("Alpha"), TableViewItem::initForExternalNonSpotlightObject(notes.string()), withHotkey}) {
        SCOPED_TRACE(entry->name());
        showWith({entry});
        userinput::key(*window, Qt::Key_Down);
        settle();
        ASSERT_EQ(table()->selectedRow(), 0);
        userinput::key(*window, Qt::Key_Menu);
        settle();
        const auto popover = table()->popupMenu->tableViewPopover;
        ASSERT_TRUE(popover && popover->isShown());
        const auto popup = table()->popupMenu->tableViewPopupViewController();
        const auto popupWindow = popup->view()->window();
        ASSERT_TRUE(popupWindow);
        const auto recorder = popup->hotkey.lock();
        std::vector<std::shared_ptr<platform::View>> expected{popup->comment.lock(), popup->tags.lock(), recorder};
        // A hotkey set shows its clear button, which Tab reaches next.
        if (recorder->clearButton()->canBecomeKeyView()) expected.push_back(recorder->clearButton());
        for (const auto& circle : popup->colorCircles) expected.push_back(circle.lock());
        expected.push_back(popup->colorSlider.lock());
        // The colour's remove button and the entry's buttons, those that
        // can be used for this entry.
        for (const auto& view : popup->view()->subviews())
            if (std::dynamic_pointer_cast<DrawnButtonDelete>(view)) {
                expectAtTheSlidersEnd(*popup->colorSlider.lock(), *view);
                expected.push_back(view);
            }
        for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
                 popup->checkboxFavorite.lock(), popup->btnHide.lock(), popup->btnDelete.lock(),
                 popup->btnShowInFinder.lock(), popup->btnModifyURL.lock()})
            if (view->canBecomeKeyView()) expected.push_back(view);
        // Round the popup and back to the comment, then back the other way.
        expected.push_back(expected.front());
        expectTabOrder(*popupWindow, expected);
        std::reverse(expected.begin(), expected.end());
        expectTabOrder(*popupWindow, expected, true);
        popover->close();
        settle();
    }
}

// A long path in the entry popup wraps onto the three lines its label
// allows and no more: a fourth one went on past them, cut off unmarked.
TEST_F(MainWindowControlsInputTest, TheEntryPopupShowsALongPathOnThreeLinesAtMost) {
    std::string url = "https://downloads.example.org";
    for (const char* part : {"/releases", "/desktop-applications", "/launcher", "/nightly-builds", "/2026-12-13",
                             "/linux-x86_64", "/packages", "/archive", "/with-a-rather-long-name-indeed.tar.gz"})
        url += part;
    showWith({TableViewItem::initForURL(url, "Alpha", "")});
    userinput::rightClick(*window, rowPoint(0));
    settle();
    ASSERT_TRUE(table()->popupMenu->tableViewPopover && table()->popupMenu->tableViewPopover->isShown());
    const auto path = table()->popupMenu->tableViewPopupViewController()->appPath.lock();
    ASSERT_TRUE(path && path->window());
    ASSERT_EQ(path->stringValue(), url);
    QWidget* widget = widgetOf(*path->window());
    ASSERT_TRUE(widget);
    const QImage picture = repaintedWhole(widget);
    // The picture holds the arrow's room too, on whichever side it is.
    const platform::Rect inContent = path->convertRectToView(path->bounds(), nullptr);
    const platform::EdgeInsets e = path->window()->decorationInsets();
    const platform::Rect box(inContent.minX() + e.left, inContent.minY() + e.top, inContent.width(),
                             inContent.height());
    const double line = platform::textMetrics().lineHeight(
        platform::AttributedString("x", platform::TextAttributes{.font = platform::Font::systemFont(11)}));
    ASSERT_GT(box.height(), 3 * line + 2) << "the label has room for more than three lines";
    // Ink: a pixel far from the one at the label's left edge in its row.
    const auto inked = [&](double from, double to) {
        for (int y = int(box.minY() + from); y < int(box.minY() + to); ++y) {
            const QColor edge = picture.pixelColor(int(box.minX()), y);
            for (int x = int(box.minX()); x < int(box.maxX()); ++x) {
                const QColor p = picture.pixelColor(x, y);
                if (std::abs(p.lightness() - edge.lightness()) > 60) return true;
            }
        }
        return false;
    };
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(inked((k + 0.3) * line, (k + 0.7) * line)) << "line " << k + 1;
    EXPECT_FALSE(inked(3 * line + 1, box.height())) << "a fourth line";
}

// Typing part of a tag's name into the entry popup's tags offers the tags
// that hold it; the one chosen by key or by click is the entry's tag, in its
// own case, and no second tag comes of what was typed.
TEST_F(MainWindowControlsInputTest, TheEntryPopupsTagsOfferTheKnownTagsWhileTyping) {
    auto travel = mainwindowsupport::link("Trip");
    travel->setTags({"Travel", "Mail"});
    const auto entry = mainwindowsupport::link("Alpha");
    showWith({entry, travel});
    ASSERT_TRUE(TagManager::shared()->tagWithName("Travel"));
    const auto manager = table()->popupMenu;
    struct Case {
        const char* how;
        std::function<void(platform::Window&)> choose;
    };
    const Case cases[] = {
        {"Down and Return",
         [](platform::Window& w) {
             userinput::key(w, Qt::Key_Down);
             userinput::key(w, Qt::Key_Return);
         }},
        {"a click", [](platform::Window&) { EXPECT_TRUE(userinput::clickInShownList(QStringLiteral("Travel"))); }},
    };
    for (const Case& c : cases) {
        entry->setTags({});
        long row = 0;
        while (row < table()->numberOfRows() && MainTableView::currentEntry(row) != entry) ++row;
        userinput::rightClick(*window, rowPoint(row));
        settle();
        ASSERT_TRUE(manager->tableViewPopover && manager->tableViewPopover->isShown()) << c.how;
        const auto popup = manager->tableViewPopupViewController();
        ASSERT_EQ(popup->item, entry);
        const auto popupWindow = popup->view()->window();
        clickOn(popup->tags.lock());
        ASSERT_TRUE(popup->tags.lock()->currentEditor()) << c.how;
        userinput::type(*popupWindow, "trav");
        EXPECT_EQ(userinput::shownList(), Strings{"Travel"}) << c.how;
        c.choose(*popupWindow);
        settle();
        EXPECT_EQ(popup->tags.lock()->tokens(), Strings{"Travel"}) << c.how;
        userinput::key(*popupWindow, Qt::Key_Tab);
        settle();
        EXPECT_EQ(entry->tags(), Strings{"Travel"}) << c.how;
        EXPECT_FALSE(TagManager::shared()->tagWithName("trav")) << c.how << ": a tag made of what was typed";
        if (manager->tableViewPopover->isShown()) manager->tableViewPopover->close();
        settle();
    }
}

// The tags the field holds already, the entry's own and those taken while
// typing, are not offered: taken again, the field refused them.
TEST_F(MainWindowControlsInputTest, TheEntryPopupsTagsOfferNoTagTheFieldHoldsAlready) {
    auto other = mainwindowsupport::link("Trip");
    other->setTags({"Travel", "Trains", "Tram"});
    const auto entry = mainwindowsupport::link("Alpha");
    entry->setTags({"Travel"});
    showWith({entry, other});
    const auto popup = editTagsInPopupOf(entry);
    ASSERT_TRUE(popup);
    const auto popupWindow = popup->view()->window();
    userinput::type(*popupWindow, "tra");
    EXPECT_EQ(userinput::shownList(), (Strings{"Trains", "Tram"})) << "Travel is the entry's tag already";
    userinput::key(*popupWindow, Qt::Key_Down);
    userinput::key(*popupWindow, Qt::Key_Return);
    settle();
    EXPECT_EQ(popup->tags.lock()->tokens(), (Strings{"Travel", "Trains"}));
    userinput::type(*popupWindow, "TRA");
    EXPECT_EQ(userinput::shownList(), Strings{"Tram"}) << "nor the one just taken, in any case";
    userinput::key(*popupWindow, Qt::Key_Escape);
    if (table()->popupMenu->tableViewPopover->isShown()) table()->popupMenu->tableViewPopover->close();
    settle();
}

// A tag typed as separators alone names nothing: the field takes no token
// and no nameless tag joins the tags (one that could be neither renamed nor
// removed).
TEST_F(MainWindowControlsInputTest, TheEntryPopupsTagsTakeNoNamelessTag) {
    const auto entry = mainwindowsupport::link("Alpha");
    entry->setTags({"Travel"});
    showWith({entry});
    for (const char* typed : {"|", "| |", " || | "}) {
        const auto popup = editTagsInPopupOf(entry);
        ASSERT_TRUE(popup);
        const auto popupWindow = popup->view()->window();
        userinput::type(*popupWindow, typed);
        userinput::key(*popupWindow, Qt::Key_Return);
        settle();
        EXPECT_EQ(popup->tags.lock()->tokens(), Strings{"Travel"}) << '"' << typed << '"';
        EXPECT_EQ(entry->tags(), Strings{"Travel"}) << '"' << typed << '"';
        for (const auto& tag : *TagManager::shared()->allAvailableTags()->snapshot())
            EXPECT_FALSE(tag->tagName().empty()) << "a nameless tag from \"" << typed << '"';
        if (table()->popupMenu->tableViewPopover->isShown()) table()->popupMenu->tableViewPopover->close();
        settle();
    }
}

TEST_F(MainWindowControlsInputTest, DeleteInTheEntryPopupRemovesALinkTheUserMade) {
    const auto entry = mainwindowsupport::link("Alpha");
    showWith({entry, mainwindowsupport::link("Beta")});
    userinput::rightClick(*window, rowPoint(0));
    settle();
    const auto popup = table()->popupMenu->tableViewPopupViewController();
    ASSERT_TRUE(table()->popupMenu->tableViewPopover->isShown());
    ASSERT_TRUE(popup->btnDelete.lock()->isEnabled());
    const auto question = userinput::pressInMessageBox("OK");
    clickOn(popup->btnDelete.lock());
    runUntil([&] { return question->done(); }, std::chrono::milliseconds(500));
    drain();
    EXPECT_TRUE(runUntil([&] { return shownNames() == Strings{"Beta"}; }, std::chrono::seconds(2)))
        << "the link is still listed";
}

// The list's last entry deleted in its popup: the choice goes to the entry
// now last, in view where the user was, not to the first entry at the other
// end of the list. One deleted higher up leaves the choice on its row.
TEST_F(MainWindowControlsInputTest, DeletingAnEntryInItsPopupLeavesTheChoiceWhereItWas) {
    std::vector<TableViewItem::Ptr> entries;
    for (int i = 10; i < 50; ++i) entries.push_back(mainwindowsupport::link("Entry " + std::to_string(i)));
    showWith(entries);
    const auto t = table();
    const auto deleteInPopupOf = [&](long row) {
        t->scrollRowToVisible(row);
        settle();
        userinput::rightClick(*window, rowPoint(row));
        settle();
        ASSERT_TRUE(t->popupMenu->tableViewPopover->isShown());
        const auto question = userinput::pressInMessageBox("OK");
        clickOn(t->popupMenu->tableViewPopupViewController()->btnDelete.lock());
        runUntil([&] { return question->done(); }, std::chrono::milliseconds(500));
        drain();
        ASSERT_TRUE(runUntil([&] { return t->numberOfRows() == long(entries.size()) - 1; }, std::chrono::seconds(2)))
            << "the entry is still listed";
        entries.pop_back();
    };

    const long last = t->numberOfRows() - 1;
    deleteInPopupOf(last);
    EXPECT_EQ(t->selectedRow(), last - 1) << "the choice left the end of the list";
    EXPECT_TRUE(t->visibleRect().contains(t->rectOfRow(last - 1))) << "the chosen row is out of view";
    EXPECT_EQ(MainTableView::currentEntry(t->selectedRow())->name(), "Entry 48");

    deleteInPopupOf(20);
    EXPECT_EQ(t->selectedRow(), 20);
    EXPECT_EQ(MainTableView::currentEntry(20)->name(), "Entry 31");
}

// A link renamed in its dialog sorts elsewhere in a list of the same
// entries: every row then shows the entry a click on it opens and edits.
TEST_F(MainWindowControlsInputTest, ALinkRenamedInItsDialogTakesItsNewPlaceInTheRows) {
    const auto alpha = mainwindowsupport::link("Alpha");
    showWith({alpha, mainwindowsupport::link("Beta"), mainwindowsupport::link("Gamma")});
    ASSERT_EQ(shownNames(), (Strings{"Alpha", "Beta", "Gamma"}));
    const auto dialog = editLinkOfRow(0);
    ASSERT_TRUE(dialog) << "Edit Link showed no link dialog";
    userinput::type(*dialog, "Zulu");  // the title, selected as the dialog opens
    userinput::key(*dialog, Qt::Key_Return);
    settle();
    ASSERT_TRUE(runUntil([&] { return shownNames() == Strings{"Beta", "Gamma", "Zulu"}; }, std::chrono::seconds(2)));
    settle();

    Strings drawn;
    for (long row = 0; row < 3; ++row) {
        const auto cell = table()->entryCellAtRow(row);
        const auto entry = cell ? cell->item.lock() : nullptr;
        drawn.push_back(entry ? entry->name() : "");
    }
    EXPECT_EQ(drawn, shownNames()) << "the rows show the entries in another order than they open them";
    EXPECT_EQ(MainTableView::currentEntry(table()->selectedRow()), alpha) << "the renamed link is no longer selected";
    if (table()->popupMenu->tableViewPopover->isShown()) userinput::key(*window, Qt::Key_Escape);
    settle();
    userinput::rightClick(*window, rowPoint(2));
    settle();
    EXPECT_EQ(table()->popupMenu->tableViewPopupViewController()->item, alpha)
        << "a right click on the renamed link's row edits another entry";
}

// A link's hotkey opens the URL the link holds now, after its URL was
// changed in the link dialog, not nothing.
TEST_F(MainWindowControlsInputTest, ALinksHotkeyOpensTheURLItsDialogGaveIt) {
    const auto service = std::dynamic_pointer_cast<platform::HeadlessHotKeyService>(platform::HotKeyService::shared());
    ASSERT_TRUE(service);
    const auto entry = mainwindowsupport::link("Alpha");
    const auto combo = KeyCombo::make(Key::m, mf::command | mf::shift);
    entry->setHotkey(combo);
    showWith({entry, mainwindowsupport::link("Beta")});
    HotKeyManager::shared()->registerHotKeys(HotKeyType::userDefinedKey);

    const auto dialog = editLinkOfRow(0);
    ASSERT_TRUE(dialog) << "Edit Link showed no link dialog";
    userinput::key(*dialog, Qt::Key_Tab);  // from the title to the URL
    retypeAndConfirm(*dialog, "https://renamed.example/");
    ASSERT_EQ(entry->path(), "https://renamed.example/");

    workspace->clearCalls();
    ASSERT_TRUE(service->press(QWERTYKeyCode(combo->key()), std::uint32_t(combo->modifiers())))
        << "the hotkey is no longer registered";
    EXPECT_TRUE(runUntil([&] { return !workspace->calls().empty(); }, std::chrono::seconds(2)))
        << "the hotkey opened nothing";
    const auto calls = workspace->callDescriptions();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
        return call.rfind("openURL https://renamed.example/", 0) == 0;
    })) << ::testing::PrintToString(calls);
}

// A link whose browser lies on a disk that does not answer (a home on a
// network volume): its dialog opens and takes the keys at once, and shows
// the browser once the disk has answered. The browser and its icon were
// looked at on the window's thread as the dialog showed the link, where the
// hung disk held it.
TEST_F(MainWindowControlsInputTest, TheLinkDialogOfALinkWhoseBrowserIsOnASlowDiskTakesTheKeysAtOnce) {
    const auto folder = root() / "slow";
    std::filesystem::create_directories(folder);
    const auto browser = folder / "browser.desktop";
    std::ofstream(browser) << "[Desktop Entry]\nType=Application\nName=Browser\nExec=browser\n";
    workspace->defaultApplicationsByExtension["html"] = platform::URL::fileURL(browser.string());
    showWith({TableViewItem::initForURL("https://example.org/page.html", "Alpha", ""), mainwindowsupport::link("Beta")});
    testsupport::SlowDisk disk(folder);

    const auto dialog = editLinkOfRow(0);
    ASSERT_TRUE(dialog) << "Edit Link showed no link dialog";
    const auto fields = std::dynamic_pointer_cast<ConfigViewControllerAddModifyURL>(dialog->contentViewController());
    ASSERT_TRUE(fields);
    userinput::type(*dialog, "Zulu");  // the title, selected as the dialog opens
    settle();
    EXPECT_EQ(fields->textFieldSiteTitle.lock()->stringValue(), "Zulu") << "the dialog took no keys";
    EXPECT_EQ(fields->urlHostPath.lock()->stringValue(), "") << "the dialog answered only once the disk had";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the dialog waited for the disk";

    disk.release();
    EXPECT_TRUE(runUntil([&] { return fields->urlHostPath.lock()->stringValue() == browser.string(); }))
        << "the browser is never shown";
    EXPECT_TRUE(fields->urlTest.lock()->isEnabled());
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

// What the link dialog changed stays: the entry popup it was opened from
// neither shows the old values nor writes them back.
TEST_F(MainWindowControlsInputTest, ACommentChangedInTheLinkDialogSurvivesTheEntryPopup) {
    const auto entry = mainwindowsupport::link("Alpha", "old comment");
    showWith({entry, mainwindowsupport::link("Beta")});
    const auto dialog = editLinkOfRow(0);
    const auto popup = table()->popupMenu->tableViewPopupViewController();
    ASSERT_TRUE(dialog) << "Edit Link showed no link dialog";
    const auto fields = std::dynamic_pointer_cast<ConfigViewControllerAddModifyURL>(dialog->contentViewController());
    ASSERT_TRUE(fields);
    clickOn(fields->textFieldSiteComment.lock());
    retypeAndConfirm(*dialog, "new comment");
    ASSERT_EQ(entry->comment(), "new comment");

    EXPECT_FALSE(table()->popupMenu->tableViewPopover->isShown()) << "the popup stayed, showing the entry as it was";
    if (table()->popupMenu->tableViewPopover->isShown()) {
        // What a person does in it next: into the comment field and out.
        clickOn(popup->comment.lock());
        clickOn(popup->tags.lock());
    }
    EXPECT_EQ(entry->comment(), "new comment");
}

// The main window stays usable beside a link dialog in a window of its own.
// Asked there for a link again, by Add URL in the menu or Edit Link on
// another row, the open dialog comes back to the front as it is: it was
// filled again, losing what was typed, and when emptied for a new link it
// still changed the entry it had shown, whose URL its OK then overwrote.
TEST_F(MainWindowControlsInputTest, AnOpenLinkDialogComesBackAsItIsWhenALinkIsAskedForAgain) {
    const std::vector<std::pair<std::string, std::function<void()>>> asks{
        {"Add URL in the menu",
         [this] {
             const auto choice = userinput::chooseInMenu(QString::fromStdString(L10n::mainMenu_AddURL.value()));
             clickOn(main()->viewMenu.lock());
             EXPECT_TRUE(choice->done()) << "a click on the menu button showed no menu";
         }},
        {"Edit Link on another row",
         [this] {
             userinput::rightClick(*window, rowPoint(1));
             settle();
             clickOn(table()->popupMenu->tableViewPopupViewController()->btnModifyURL.lock());
         }},
    };
    for (const auto& [ask, askAgain] : asks) {
        SCOPED_TRACE(ask);
        const auto [alpha, dialog, fields] = renameAlphaBesideBeta();
        ASSERT_TRUE(dialog) << "Edit Link showed no link dialog";
        ASSERT_TRUE(fields);
        settle();

        askAgain();
        settle();
        EXPECT_TRUE(dialog->isVisible() && dialog->isKeyWindow()) << "the dialog stayed behind the main window";
        EXPECT_EQ(fields->textFieldSiteTitle.lock()->stringValue(), "Alpha renamed") << "what was typed is gone";
        EXPECT_EQ(fields->textFieldSiteURL.lock()->stringValue(), "https://example.org/alpha")
            << "the dialog no longer shows the URL its OK changes";

        // Its OK changes the link it shows, and nothing else.
        clickOn(fields->textFieldSiteTitle.lock());
        retypeAndConfirm(*dialog, "Alpha renamed");
        EXPECT_EQ(alpha->name(), "Alpha renamed");
        EXPECT_EQ(alpha->path(), "https://example.org/alpha");
        const auto beta = store()->entryWithPath("https://example.org/beta");
        ASSERT_TRUE(beta);
        EXPECT_EQ(beta->name(), "Beta");
        EXPECT_EQ(store()->allData()->snapshot()->size(), 2u);
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

// The link dialog stays open beside the main window, where its entry can be
// deleted meanwhile. OK closed the dialog as if the change had been saved,
// though it went to an entry in no list. It now says why nothing is saved
// and stays open; Escape closes it.
TEST_F(MainWindowControlsInputTest, OKInTheDialogOfALinkDeletedMeanwhileSaysSo) {
    const auto [alpha, dialog, fields] = renameAlphaBesideBeta();
    ASSERT_TRUE(dialog) << "Edit Link showed no link dialog";
    ASSERT_TRUE(fields);

    userinput::rightClick(*window, rowPoint(0));
    settle();
    const auto popup = table()->popupMenu->tableViewPopupViewController();
    const auto question = userinput::pressInMessageBox("OK");
    clickOn(popup->btnDelete.lock());
    runUntil([&] { return question->done(); }, std::chrono::milliseconds(500));
    drain();
    ASSERT_TRUE(runUntil([&] { return shownNames() == Strings{"Beta"}; }, std::chrono::seconds(2)));

    dialog->makeKeyAndOrderFront(nullptr);
    settle();
    userinput::key(*dialog, Qt::Key_Return);
    settle();
    EXPECT_TRUE(dialog->isVisible()) << "OK closed the dialog as if the link had been saved";
    const auto error = fields->errorLabel.lock();
    EXPECT_TRUE(error && !error->isHidden() && error->stringValue() == L10n::addModifyUrl_EntryRemoved.value());
    EXPECT_EQ(shownNames(), Strings{"Beta"});
    EXPECT_FALSE(store()->entryWithPath("https://example.org/alpha"));
    userinput::key(*dialog, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(dialog->isVisible());
}

// A link or a comment longer than its field takes (imported, or dropped)
// is edited without losing its end: the field cut it to its limit at the
// first key, and a typo mended at the end of a long link lost the rest.
TEST_F(MainWindowControlsInputTest, ATextLongerThanItsFieldTakesKeepsItsEndWhenEdited) {
    const std::string url = "https://example.org/?q=" + std::string(3100, 'a') + "b";
    const std::string comment = std::string(150, 'c') + "d";
    const auto entry = TableViewItem::initForURL(url, "Long", comment);
    showWith({entry});

    // The link's URL, its last letter typed again.
    const auto dialog = editLinkOfRow(0);
    ASSERT_TRUE(dialog) << "Edit Link showed no link dialog";
    const auto fields = std::dynamic_pointer_cast<ConfigViewControllerAddModifyURL>(dialog->contentViewController());
    ASSERT_TRUE(fields);
    clickOn(fields->textFieldSiteURL.lock());
    for (const auto key : {Qt::Key_End, Qt::Key_Backspace, Qt::Key_E}) userinput::key(*dialog, key);
    userinput::key(*dialog, Qt::Key_Return);
    settle();
    ASSERT_TRUE(runUntil([&] { return !dialog->isVisible(); }, std::chrono::seconds(2))) << "the dialog stayed";
    EXPECT_EQ(entry->path(), url.substr(0, url.size() - 1) + "e");

    // The comment, in the entry's popup.
    userinput::rightClick(*window, rowPoint(0));
    settle();
    const auto popup = table()->popupMenu->tableViewPopupViewController();
    const auto field = popup->comment.lock();
    clickOn(field);
    ASSERT_TRUE(field->currentEditor());
    for (const auto key : {Qt::Key_End, Qt::Key_Backspace, Qt::Key_E}) userinput::key(*field->window(), key);
    userinput::key(*field->window(), Qt::Key_Return);
    settle();
    EXPECT_EQ(entry->comment(), comment.substr(0, comment.size() - 1) + "e");
}

// The menu button's items that open a window, and the window each opens.
struct WindowItem {
    const LocalizedString* item;
    FreltWindowEnum opens;
};
const std::vector<WindowItem>& windowItems() {
    static const std::vector<WindowItem> items{
        {&L10n::mainMenu_showInfo, FreltWindowEnum::info},
        {&L10n::mainMenu_showHotkeyOverview, FreltWindowEnum::hotkeyOverview},
        {&L10n::mainMenu_showSettings, FreltWindowEnum::settings},
        {&L10n::mainMenu_showPreferences, FreltWindowEnum::config},
        {&L10n::mainMenu_showVersionHistory, FreltWindowEnum::versionHistory},
        {&L10n::mainMenu_showTags, FreltWindowEnum::tags},
    };
    return items;
}

void MainWindowControlsInputTest::expectWindowsOpenWhollyOn(platform::Rect frame, platform::Rect visible,
                                                            const std::vector<WindowItem>& items) {
    platform::Screen::setScreens({{frame, visible, "small", 1}});
    for (const auto& [item, kind] : items) {
        SCOPED_TRACE(item->value() + " on " + std::to_string(int(visible.width())) + " by " +
                     std::to_string(int(visible.height())));
        showWith({mainwindowsupport::link("Alpha")});
        const auto choice = userinput::chooseInMenu(QString::fromStdString(item->value()));
        clickOn(main()->viewMenu.lock());
        EXPECT_TRUE(choice->done()) << "a click on the menu button showed no menu";
        std::shared_ptr<platform::Window> opened;
        EXPECT_TRUE(runUntil([&] {
            if (const auto controller = FreltWindow::registeredWindowController(kind)) opened = controller->window();
            return opened && opened->isVisible();
        }, std::chrono::seconds(2))) << "the item did not open its window";
        if (opened) {
            const platform::Rect f = opened->frame();
            EXPECT_TRUE(f.minX() >= visible.minX() && f.minY() >= visible.minY() && f.maxX() <= visible.maxX() &&
                        f.maxY() <= visible.maxY())
                << "the window lies at " << f.minX() << ", " << f.minY() << " by " << f.width() << " x "
                << f.height();
        }
        opened.reset();
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

TEST_F(MainWindowControlsInputTest, TheMenuButtonsItemsOpenTheirWindows) {
    for (const auto& c : windowItems()) {
        SCOPED_TRACE(c.item->value());
        showWith({mainwindowsupport::link("Alpha")});
        const auto button = main()->viewMenu.lock();
        ASSERT_TRUE(button);
        const auto choice = userinput::chooseInMenu(QString::fromStdString(c.item->value()));
        clickOn(button);
        EXPECT_TRUE(choice->done()) << "a click on the menu button showed no menu";
        EXPECT_TRUE(runUntil([&] {
            const auto open = FreltManager::shared()->openWindowTypes();
            return std::find(open.begin(), open.end(), c.opens) != open.end();
        }, std::chrono::seconds(2))) << "the item did not open its window";
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

// The overview, the About and the What's new windows stay open beside the
// main window, which comes over them as it is used. Chosen again in the menu
// button's menu, each comes back to the front with the keyboard, one window
// still: it stayed behind and the choice seemed to do nothing. The overview
// then lists the hotkeys in force: one given to an entry in its popup
// meanwhile was missing from it.
TEST_F(MainWindowControlsInputTest, AWindowChosenAgainInTheMenuComesToTheFrontAsItIsNow) {
    const auto entry = mainwindowsupport::link("Alpha");
    const std::vector<WindowItem> items{{&L10n::mainMenu_showHotkeyOverview, FreltWindowEnum::hotkeyOverview},
                                        {&L10n::mainMenu_showInfo, FreltWindowEnum::info},
                                        {&L10n::mainMenu_showVersionHistory, FreltWindowEnum::versionHistory}};
    const std::vector<Key> letters{Key::g, Key::h, Key::i};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& [item, kind] = items[i];
        SCOPED_TRACE(item->value());
        showWith({entry, mainwindowsupport::link("Beta")});
        const auto choose = [&] {
            const auto choice = userinput::chooseInMenu(QString::fromStdString(item->value()));
            clickOn(main()->viewMenu.lock());
            EXPECT_TRUE(choice->done()) << "a click on the menu button showed no menu";
            settle();
        };
        const auto shownOfKind = [&] {
            std::vector<std::shared_ptr<platform::Window>> shown;
            for (const auto& w : platform::Application::shared()->windows())
                if (w->isVisible() && FreltWindow::kindOfWindow(*w) == kind) shown.push_back(w);
            return shown;
        };
        choose();
        ASSERT_EQ(shownOfKind().size(), 1u) << "the item did not open its window";
        const auto opened = shownOfKind().front();
        ASSERT_TRUE(opened->isKeyWindow());

        // Back in the main window: an entry's popup, where the entry gets a
        // hotkey, and Escape, which leaves the keyboard in the main window.
        userinput::rightClick(*window, rowPoint(0));
        settle();
        const auto popup = table()->popupMenu->tableViewPopupViewController();
        ASSERT_TRUE(popup && popup->item == entry) << "a right click on the row opened no popup";
        const auto popupWindow = popup->view()->window();
        ASSERT_TRUE(popupWindow);
        clickOn(popup->hotkey.lock());
        userinput::key(*popupWindow, Qt::Key(Qt::Key_G + int(i)), Qt::ControlModifier | Qt::AltModifier);
        settle();
        const auto given = KeyCombo::make(letters[i], mf::command | mf::option);
        ASSERT_TRUE(entry->hotkey() && *entry->hotkey() == *given)
            << "the popup's recorder took no hotkey: " << (entry->hotkey() ? entry->hotkey()->displayString() : "none");
        if (table()->popupMenu->tableViewPopover->isShown()) userinput::key(*popupWindow, Qt::Key_Escape);
        settle();
        ASSERT_TRUE(window->isKeyWindow());
        ASSERT_FALSE(opened->isKeyWindow());

        choose();
        EXPECT_EQ(shownOfKind(), std::vector<std::shared_ptr<platform::Window>>{opened}) << "not the one window";
        EXPECT_TRUE(opened->isKeyWindow()) << "the window stayed behind the main window";
        const auto ordered = platform::Application::shared()->orderedWindows();
        EXPECT_TRUE(!ordered.empty() && ordered.front() == opened) << "the window is not in front";
        if (kind == FreltWindowEnum::hotkeyOverview) {
            Strings labels;
            opened->contentView()->forEachInTree([&](platform::View& view) {
                if (auto* field = dynamic_cast<platform::TextField*>(&view)) labels.push_back(field->stringValue());
            });
            const auto row = std::find(labels.begin(), labels.end(), given->displayString());
            EXPECT_TRUE(row != labels.end() && row + 1 != labels.end() && row[1] == "Alpha")
                << "the overview does not list the hotkey " << given->displayString() << " given to Alpha";
            // The list, which scrolls by keys, keeps the keyboard.
            EXPECT_TRUE(std::dynamic_pointer_cast<platform::ScrollView>(opened->firstResponder()))
                << "the keyboard is no longer in the list";
        }
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

// Without a tray the menu button's menu offers what only the tray's menu has
// (the backups, export and import). A panel that starts after the program
// brings the tray, and with it those commands: the menu kept them, greyed
// out, until the tray's own menu had once been opened. A panel that crashes
// or loses its tray takes the tray away again: the menu offers them again
// until a tray comes back.
// No tray while it lives; the tray is back once it is gone.
struct WithoutTray {
    WithoutTray() { platform::StatusBar::systemStatusBar()->setAvailable(false); }
    ~WithoutTray() { platform::StatusBar::systemStatusBar()->setAvailable(true); }
    WithoutTray(const WithoutTray&) = delete;
    WithoutTray& operator=(const WithoutTray&) = delete;
};

TEST_F(MainWindowControlsInputTest, TheMenuButtonsMenuFollowsATrayThatComesAndGoes) {
    const auto bar = platform::StatusBar::systemStatusBar();
    const WithoutTray withoutTray;
    const auto import = QString::fromStdString(L10n::mainMenu_import.value());
    const struct {
        const char* name;
        void (*change)(platform::StatusBar&);
        bool tray;
    } steps[] = {
        {"without a tray", [](platform::StatusBar&) {}, false},
        {"with the tray that came", [](platform::StatusBar& b) { b.trayBecameAvailable(); }, true},
        {"after the tray went away", [](platform::StatusBar& b) { b.trayWentAway(); }, false},
        {"with the tray that came back", [](platform::StatusBar& b) { b.trayBecameAvailable(); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(*bar);
        showWith({mainwindowsupport::link("Alpha")});
        std::vector<QString> offered, greyed;
        const auto look = userinput::lookInMenu([&](QMenu& menu) {
            for (QAction* action : menu.actions()) {
                if (action->isSeparator()) continue;
                offered.push_back(action->text());
                if (!action->isEnabled()) greyed.push_back(action->text());
            }
        });
        clickOn(main()->viewMenu.lock());
        EXPECT_TRUE(look->done()) << "a click on the menu button showed no menu";
        EXPECT_EQ(std::count(offered.begin(), offered.end(), import), step.tray ? 0 : 1);
        EXPECT_TRUE(greyed.empty()) << greyed.front().toStdString() << " is offered greyed out";
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

// The backups item stores the settings before its dialog shows, but the
// entries are archived on a worker: with a hundred thousand of them the
// dialog came two seconds after the click. Here the worker pool is busy, so
// an archive made on the main thread is the only one stored before the pool
// is let go.
TEST_F(MainWindowControlsInputTest, TheBackupsItemOpensItsDialogWithoutArchivingTheEntriesOnTheMainThread) {
    const WithoutTray withoutTray;
    const auto config = AppDelegate::shared()->config;
    config->loadConfig();
    showWith({mainwindowsupport::link("Alpha")});
    config->saveConfig(false);
    const auto before = config->defaults->dataForKey(DefaultsKeys::applicationData);
    ASSERT_TRUE(before);
    store()->addToAllData(mainwindowsupport::link("Beta"));
    // Loaded, as a start loads them.
    SandboxFileAccess::shared()->persistanceBookmarkStorage();
    drain();

    testsupport::BusyWorkers busy;
    ASSERT_TRUE(busy.allHeld());
    const auto choice = userinput::chooseInMenu(QString::fromStdString(L10n::mainMenu_showVersionedBackup.value()));
    clickOn(main()->viewMenu.lock());
    EXPECT_TRUE(choice->done()) << "a click on the menu button showed no menu";
    const auto open = FreltManager::shared()->openWindowTypes();
    EXPECT_NE(std::find(open.begin(), open.end(), FreltWindowEnum::versionedBackup), open.end());
    EXPECT_EQ(config->defaults->dataForKey(DefaultsKeys::applicationData), before)
        << "the entries were archived on the main thread";
    EXPECT_FALSE(busy.release()) << "the dialog waited for the worker pool";
    drain();
    EXPECT_NE(config->defaults->dataForKey(DefaultsKeys::applicationData), before) << "the entries were not stored";
    FreltManager::shared()->closeAllWindows();
    settle();
}

// Modify Data in the menu shows the configuration window with its list made
// once: the rebuild of the store makes it, and the window filtered and sorted
// every entry again on its own, a tenth of a second more on the main thread
// with a hundred thousand entries. With no entries the rebuild makes no list
// and the window still makes its own.
TEST_F(MainWindowControlsInputTest, ModifyDataMakesTheConfigurationListOnce) {
    for (const bool withEntries : {true, false}) {
        SCOPED_TRACE(withEntries ? "with entries" : "without entries");
        showWith({mainwindowsupport::link("Alpha"), mainwindowsupport::link("Beta")});
        if (!withEntries) {
            store()->allData()->removeAll();
            drain();
        }
        PostCounter changed(Notifications::currentDataConfigChanged);
        PostCounter unchanged(Notifications::currentDataConfigNotChangedWithLastRequest);
        const auto choice = userinput::chooseInMenu(QString::fromStdString(L10n::mainMenu_showPreferences.value()));
        clickOn(main()->viewMenu.lock());
        EXPECT_TRUE(choice->done()) << "a click on the menu button showed no menu";
        settle();
        const auto open = FreltManager::shared()->openWindowTypes();
        ASSERT_NE(std::find(open.begin(), open.end(), FreltWindowEnum::config), open.end());
        EXPECT_EQ(changed.count + unchanged.count, 1) << "the configuration window's list was made more than once";
        const auto list = store()->currentDataConfig();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->count(), withEntries ? 2u : 0u);
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

// The hotkey's showings while every worker is busy (a start's checks, a long
// import): the window comes at once, whole. Each part of it that was rebuilt
// or looked up as it showed went through changes left queued for a worker
// and then read back, so the showing waited for one; here the workers give
// up first, and tell.
class ShowingWhileWorkersAreBusy : public MainWindowControlsInputTest {
protected:
    void SetUp() override {
        MainWindowControlsInputTest::SetUp();
        mainwindowsupport::registerShell();
        AppDelegate::shared()->config->globalKeyCombo = combo;
        HotKeyManager::shared()->registerHotKeys(HotKeyType::globalHotKey);
    }
    void setEntries(const std::vector<TableViewItem::Ptr>& entries) {
        store()->allData()->removeAll();
        for (const auto& entry : entries) store()->addToAllData(entry);
        store()->rebuildData(RebuildDataReason::datastorageInitialize);
        drain();
    }
    // Presses the hotkey with the pool held; false when the showing waited
    // for it.
    bool showByHotkeyWhileBusy() {
        testsupport::BusyWorkers busy;
        EXPECT_TRUE(busy.allHeld());
        const auto service =
            std::dynamic_pointer_cast<platform::HeadlessHotKeyService>(platform::HotKeyService::shared());
        EXPECT_TRUE(service->press(QWERTYKeyCode(combo->key()), std::uint32_t(combo->modifiers())));
        EXPECT_TRUE(runUntil([] { return mainWindowIsVisible(FreltManager::shared()->mainWindowState()); }))
            << "the hotkey showed no window";
        window = FreltManager::shared()->windowControllerMain()->window();
        settle();
        return !busy.release();
    }
    void hide() {
        FreltManager::shared()->closeMainWindow();
        settle();
        drain();
    }
    static Strings sidebarNames(MainOutlineView& sidebar) {
        Strings names;
        for (long row = 0; row < sidebar.numberOfRows(); ++row)
            if (const auto item = std::dynamic_pointer_cast<SourceListItem>(sidebar.itemAtRow(row)))
                names.push_back(item->name());
        return names;
    }
    const KeyCombo::Ptr combo = KeyCombo::make(Key::space, mf::option);
};

TEST_F(ShowingWhileWorkersAreBusy, TheSidebarShowsItsTagsAtEveryShowing) {
    auto work = mainwindowsupport::link("Alpha");
    work->setTags({"Work"});
    setEntries({work, mainwindowsupport::link("Beta")});

    EXPECT_TRUE(showByHotkeyWhileBusy()) << "the first showing waited for a worker";
    const auto sidebar = main()->sectionView.lock();
    ASSERT_TRUE(sidebar);
    const Strings first = sidebarNames(*sidebar);
    EXPECT_NE(std::find(first.begin(), first.end(), "Work"), first.end()) << ::testing::PrintToString(first);

    // A tag that became visible while the window was away rebuilds the
    // sidebar at the next showing.
    hide();
    sidebarsupport::addVisibleTags({"Home|Garden"});
    drain();
    EXPECT_TRUE(showByHotkeyWhileBusy()) << "the next showing waited for a worker";
    const Strings next = sidebarNames(*sidebar);
    for (const char* name : {"Work", "Home"})
        EXPECT_NE(std::find(next.begin(), next.end(), name), next.end())
            << name << " is missing: " << ::testing::PrintToString(next);
}

// An application's row adds its file to the icon cache the first time it is
// made, as the first showing after a start does for every row on screen,
// while the cache's own check still adds thousands on the workers. Each add
// went to the worker pool and every look-up after it waited for that: the
// showing's later rows waited for a worker.
TEST_F(ShowingWhileWorkersAreBusy, TheRowsOfApplicationsNewToTheIconCacheShowAtOnce) {
    std::vector<TableViewItem::Ptr> files;
    for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"}) {
        const auto path = home() / (std::string(name) + ".desktop");
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=true\n";
        files.push_back(testsupport::lookedAtApplication(path.string(), name));
    }
    setEntries(files);
    // The check after the rebuild found them all; the next start's cache is empty.
    IconCache::shared()->removeAllObjects();
    drain();

    EXPECT_TRUE(showByHotkeyWhileBusy()) << "the showing waited for the icon cache's writes";
    const auto list = table();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->numberOfRows(), 4) << ::testing::PrintToString(shownNames());
    for (long row = 0; row < list->numberOfRows(); ++row) {
        const auto cell = std::dynamic_pointer_cast<TableViewCellMainWindow>(list->viewAtColumn(0, row, false));
        ASSERT_TRUE(cell) << "row " << row << " was not made";
        const auto image = cell->image.lock();
        EXPECT_TRUE(image && image->image()) << "row " << row << " shows no icon";
    }
    for (const auto& file : files)
        EXPECT_TRUE(IconCache::shared()->cachedObject(platform::URL::fileURL(file->path())))
            << file->path() << " was not added to the cache";
}

// On a small or scaled screen each window the menu button opens lies wholly
// on it: the hotkey overview, 700 points high and no lower, stood out below
// a screen of 1366 by 768 at 1.25 and of 1280 by 1024 at 1.5, the
// configuration window out to the right.
TEST_F(MainWindowControlsInputTest, OnASmallScreenTheMenuButtonsWindowsOpenWhollyOnIt) {
    for (const platform::Rect screen : {platform::Rect(0, 0, 1093, 614), platform::Rect(0, 0, 853, 683),
                                        platform::Rect(0, 0, 800, 600)})
        expectWindowsOpenWhollyOn(screen, screen, windowItems());
}

// A screen of 1024 by 600 at 1.5 (683 by 400 points), with a panel 24
// points high: the dialogs whose text or list scrolls fit on it. The Tags
// dialog (420 points high) and the backups (760 by 520) stood out past its
// edges, Remove Tag and Restore Backup with them.
TEST_F(MainWindowControlsInputTest, OnALowScreenTheDialogsThatScrollOpenWhollyOnIt) {
    const std::vector<WindowItem> scrolling{
        {&L10n::mainMenu_showInfo, FreltWindowEnum::info},
        {&L10n::mainMenu_showHotkeyOverview, FreltWindowEnum::hotkeyOverview},
        {&L10n::mainMenu_showVersionHistory, FreltWindowEnum::versionHistory},
        {&L10n::mainMenu_showTags, FreltWindowEnum::tags},
        {&L10n::mainMenu_showVersionedBackup, FreltWindowEnum::versionedBackup},
    };
    expectWindowsOpenWhollyOn(platform::Rect(0, 0, 683, 400), platform::Rect(0, 0, 683, 376), scrolling);
}

// The backups dialog made lower and higher than it opens: its text and its
// list never run into each other, and the list keeps a few rows in sight.
// Both grew with the window, the text over the list's titles; made low
// enough for a small screen, the text shrank to a line above an empty band.
TEST_F(MainWindowControlsInputTest, TheBackupsDialogsTextAndListKeepApartAtAnySize) {
    showWith({mainwindowsupport::link("Alpha")});
    const auto choice = userinput::chooseInMenu(QString::fromStdString(L10n::mainMenu_showVersionedBackup.value()));
    clickOn(main()->viewMenu.lock());
    ASSERT_TRUE(choice->done()) << "a click on the menu button showed no menu";
    std::shared_ptr<platform::WindowController> controller;
    ASSERT_TRUE(runUntil([&] {
        controller = FreltWindow::registeredWindowController(FreltWindowEnum::versionedBackup);
        return controller && controller->window() && controller->window()->isVisible();
    }, std::chrono::seconds(2))) << "the item did not open its window";
    const auto window = controller->window();
    const auto dialog = std::dynamic_pointer_cast<ConfigViewControllerVersionedBackup>(controller->contentViewController());
    ASSERT_TRUE(dialog);
    const auto table = dialog->tableViewVersionedBackups.lock();
    ASSERT_TRUE(table && table->headerView() && table->superview() && table->superview()->superview());
    // Each scrolls in a scroll view, the text's and the list's.
    const auto textBox = dialog->markDownTextView->superview()->superview();
    const auto listBox = table->superview()->superview();
    ASSERT_TRUE(textBox);
    for (const double height : {360.0, 520.0, 800.0}) {
        SCOPED_TRACE("at a height of " + std::to_string(int(height)));
        const platform::Rect f = window->frame();
        window->setFrame(platform::Rect(f.minX(), f.minY(), 600, height), true);
        settle();
        const platform::Rect text = textBox->frame(), titles = table->headerView()->frame();
        EXPECT_LE(text.maxY(), titles.minY()) << "the text reaches down to " << text.maxY() << ", the list's titles begin at "
                                              << titles.minY();
        EXPECT_GE(text.height(), 100) << "the text shows a line or two";
        EXPECT_GE(listBox->frame().height(), 3 * table->rowHeight()) << "the list shows fewer than three rows";
    }
}

// Where a right click on an entry's or a tag's row opens its popup, with the
// main window at the screen's edges: wholly on the screen, clear of the
// row, on the side where it fits, its arrow's tip at the row's edge.
TEST_F(MainWindowControlsInputTest, ARowsPopupOpensBesideItsRowOnTheSideWhereItFits) {
    using platform::Rect;
    using platform::RectEdge;
    struct Case {
        const char* what;
        std::vector<Rect> screens;
        Rect window;
        bool tag;          // the Mail tag's sidebar row, else the first entry's row
        RectEdge arrowOn;  // the popup's side its arrow is on
    };
    const Rect small(0, 0, 1024, 600), large(0, 0, 1920, 1080);
    const std::vector<Rect> twoSideBySide{Rect(0, 0, 960, 1080), Rect(960, 0, 960, 1080)};
    const Case cases[] = {
        {"entry, window in the middle", {large}, Rect(610, 160, 700, 756), false, RectEdge::maxX},
        {"entry, window at the left edge", {large}, Rect(0, 160, 700, 756), false, RectEdge::minX},
        {"entry, window at the left of a small screen", {small}, Rect(0, 0, 700, 560), false, RectEdge::minY},
        {"entry, window at the right of a small screen", {small}, Rect(324, 0, 700, 560), false, RectEdge::minY},
        {"entry, window low on a small screen", {small}, Rect(0, 380, 700, 220), false, RectEdge::maxY},
        {"entry, window across two monitors", twoSideBySide, Rect(700, 160, 700, 756), false, RectEdge::maxX},
        {"tag, window in the middle", {large}, Rect(610, 160, 700, 756), true, RectEdge::maxX},
        {"tag, window at the left edge", {large}, Rect(0, 160, 700, 756), true, RectEdge::minX},
        {"tag, window at the left of a small screen", {small}, Rect(0, 0, 700, 560), true, RectEdge::minX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<platform::ScreenDescription> screens;
        for (const Rect& screen : c.screens) screens.push_back({screen, screen, "screen", 1});
        platform::Screen::setScreens(screens);
        const long tagRow = showWithMailTag();
        ASSERT_GE(tagRow, 0);
        window->setFrame(c.window, false);
        settle();
        const RowPopup shown = rightClickRowForPopup(c.tag, tagRow);
        ASSERT_TRUE(shown.popover->isShown()) << "a right click on the row opened no popup";
        const std::string fault = placementFault(shown);
        EXPECT_TRUE(fault.empty()) << fault;
        EXPECT_EQ(shown.popover->window()->arrowEdge(), c.arrowOn) << "the popup opened on another side";
        shown.popover->close();
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

// A window dragged by its title bar takes no click of the program's: a
// popup shown from it stayed where it was, pointing at nothing, and the
// window went from under it. It goes along with its row.
TEST_F(MainWindowControlsInputTest, ARowsPopupGoesAlongWithItsWindowDraggedAway) {
    const platform::Rect screen(0, 0, 1920, 1080);
    platform::Screen::setScreens({{screen, screen, "screen", 1}});
    for (const bool tag : {false, true}) {
        SCOPED_TRACE(tag ? "tag" : "entry");
        const long tagRow = showWithMailTag();
        ASSERT_GE(tagRow, 0);
        window->setFrame(platform::Rect(610, 160, 700, 756), false);
        settle();
        const RowPopup shown = rightClickRowForPopup(tag, tagRow);
        ASSERT_TRUE(shown.popover->isShown()) << "a right click on the row opened no popup";
        // What the window manager does as the title bar is dragged.
        QWidget* widget = widgetOf(*window);
        ASSERT_NE(widget, nullptr);
        for (const QPoint to : {QPoint(400, 100), QPoint(900, 250)}) {
            const platform::Point before = window->frame().origin;
            widget->move(to);
            settle();
            ASSERT_FALSE(window->frame().origin == before) << "the window did not move";
            ASSERT_TRUE(shown.popover->isShown());
            const std::string fault = placementFault(shown);
            EXPECT_TRUE(fault.empty()) << "window at " << to.x() << ", " << to.y() << ": " << fault;
        }
        shown.popover->close();
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

// A popup shown from a row stayed where it was while the list under it
// was scrolled, beside rows that were not its own. It goes along with its
// row, and closes once the row has gone out of sight.
TEST_F(MainWindowControlsInputTest, ARowsPopupGoesAlongWithItsRowWhenTheListScrolls) {
    const platform::Rect screen(0, 0, 1920, 1080);
    platform::Screen::setScreens({{screen, screen, "screen", 1}});
    for (const bool tag : {false, true}) {
        SCOPED_TRACE(tag ? "tag" : "entry");
        showSixtyTaggedEntries();
        const long tagRow = sidebarRowOf("Tag 100");
        ASSERT_GE(tagRow, 0);
        const RowPopup shown = rightClickRowForPopup(tag, tagRow);
        ASSERT_TRUE(shown.popover->isShown()) << "a right click on the row opened no popup";
        const auto list = std::dynamic_pointer_cast<platform::ClipView>(shown.rows->superview());
        ASSERT_TRUE(list);
        const platform::Point over = userinput::centreOf(*list);

        userinput::swipe(*window, over, 40, true);
        settle();
        ASSERT_EQ(list->bounds().minY(), 40) << "the list did not scroll";
        ASSERT_TRUE(shown.popover->isShown()) << "the popup closed while its row was in sight";
        const std::string fault = placementFault(shown);
        EXPECT_TRUE(fault.empty()) << fault;

        userinput::wheel(*window, over, 10);
        settle();
        ASSERT_GT(list->bounds().minY(), shown.rows->rectOfRow(shown.row).maxY());
        EXPECT_FALSE(shown.popover->isShown()) << "the popup stayed with its row out of sight";
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

// A right click on a row half hidden at the list's edge opened its popup
// pointing at the hidden half, beside nothing the user could see (the Menu
// key scrolled the row into sight first). The row comes into sight first.
TEST_F(MainWindowControlsInputTest, ARightClickOnAHalfHiddenRowBringsItIntoSightForItsPopup) {
    const platform::Rect screen(0, 0, 1920, 1080);
    platform::Screen::setScreens({{screen, screen, "screen", 1}});
    for (const bool tag : {false, true}) {
        SCOPED_TRACE(tag ? "tag" : "entry");
        showSixtyTaggedEntries();
        const std::shared_ptr<platform::TableView> rows =
            tag ? std::static_pointer_cast<platform::TableView>(main()->sectionView.lock())
                : std::static_pointer_cast<platform::TableView>(table());
        const auto list = std::dynamic_pointer_cast<platform::ClipView>(rows->superview());
        ASSERT_TRUE(list);
        // The row the list's lower edge cuts, with at least 8 points of it on
        // either side; the list is scrolled a little when its edge falls
        // between two rows.
        const auto halfHiddenRow = [&] {
            const double edge = list->bounds().maxY();
            for (long row = 0; row < rows->numberOfRows(); ++row) {
                const platform::Rect r = rows->rectOfRow(row);
                if (r.minY() < edge - 8 && r.maxY() > edge + 8) return row;
            }
            return -1L;
        };
        if (halfHiddenRow() < 0) {
            userinput::swipe(*window, userinput::centreOf(*list), 20, true);
            settle();
        }
        const long row = halfHiddenRow();
        ASSERT_GE(row, 0) << "no row is cut by the list's edge";
        const platform::Rect cut = rows->rectOfRow(row);
        const platform::Point inSight{cut.midX(), (cut.minY() + list->bounds().maxY()) / 2};
        userinput::rightClick(*window, rows->convertPointToWindow(inSight));
        settle();

        const auto popover = tag ? main()->sectionView.lock()->popupMenu->sectionViewPopover
                                 : table()->popupMenu->tableViewPopover;
        ASSERT_TRUE(popover->isShown()) << "a right click on the row opened no popup";
        EXPECT_TRUE(list->bounds().contains(rows->rectOfRow(row))) << "the row stayed half hidden";
        const std::string fault = placementFault({popover, rows, row});
        EXPECT_TRUE(fault.empty()) << fault;
        popover->close();
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

TEST_F(MainWindowControlsInputTest, TabReachesTheMenuButtonWhichSpaceAndReturnOpen) {
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Return");
        showWith({mainwindowsupport::link("Alpha")});
        const auto button = main()->viewMenu.lock();
        ASSERT_TRUE(button);
        ASSERT_EQ(currentFirstResponderKind(), FirstResponderKind::searchField);
        // Search field, list, menu button, sidebar, and round to the field.
        userinput::key(*window, Qt::Key_Tab);
        settle();
        EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::entryTable);
        userinput::key(*window, Qt::Key_Tab);
        settle();
        ASSERT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(button))
            << "Tab from the list does not reach the menu button";
        EXPECT_EQ(window->focusRingView(), button) << "the focused menu button shows no ring";
        const auto choice = userinput::chooseInMenu(QString::fromStdString(L10n::mainMenu_showInfo.value()));
        userinput::key(*window, key);
        settle();
        EXPECT_TRUE(choice->done()) << "the key showed no menu";
        EXPECT_TRUE(runUntil([&] {
            const auto open = FreltManager::shared()->openWindowTypes();
            return std::find(open.begin(), open.end(), FreltWindowEnum::info) != open.end();
        }, std::chrono::seconds(2))) << "the item chosen did not open its window";
        FreltManager::shared()->closeAllWindows();
        settle();
    }
    // From the menu button on to the sidebar (Shift+Tab goes back), and
    // round to the search field.
    showWith({mainwindowsupport::link("Alpha")});
    userinput::key(*window, Qt::Key_Tab);
    userinput::key(*window, Qt::Key_Tab);
    userinput::key(*window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::sidebar) << "Tab does not reach the sidebar";
    EXPECT_TRUE(main()->sectionView.lock()->selectedRow() >= 0) << "the sidebar shows its focus on no row";
    userinput::key(*window, Qt::Key_Backtab, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(main()->viewMenu.lock()))
        << "Shift+Tab does not go back to the menu button";
    userinput::key(*window, Qt::Key_Tab);
    userinput::key(*window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::searchField) << "Tab goes on round to the search field";
    // And back again from the search field, also with text typed into it.
    for (const char* typed : {"", "al"}) {
        SCOPED_TRACE(std::string("typed \"") + typed + "\"");
        if (*typed) {
            userinput::type(*window, QString::fromUtf8(typed));
            settle();
        }
        ASSERT_EQ(currentFirstResponderKind(), FirstResponderKind::searchField);
        userinput::key(*window, Qt::Key_Backtab, Qt::ShiftModifier);
        settle();
        EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::sidebar)
            << "Shift+Tab from the search field does not go back to the sidebar";
        userinput::key(*window, Qt::Key_Tab);
        settle();
    }
}

// The menu button's items that do not open a window of their own: the two
// that add an entry, the two web pages, and Quit.
TEST_F(MainWindowControlsInputTest, TheMenuButtonsAddWebAndQuitItemsWorkByHand) {
    auto choose = [&](const LocalizedString& item) {
        SCOPED_TRACE(item.value());
        if (!window || !window->isVisible()) showWith({mainwindowsupport::link("Alpha")});
        const auto choice = userinput::chooseInMenu(QString::fromStdString(item.value()));
        clickOn(main()->viewMenu.lock());
        EXPECT_TRUE(choice->done()) << "a click on the menu button showed no menu";
    };
    showWith({mainwindowsupport::link("Alpha")});

    // Add URL: the link dialog.
    choose(L10n::mainMenu_AddURL);
    EXPECT_TRUE(runUntil([&] {
        for (const auto& w : platform::Application::shared()->windows())
            if (w->isVisible() && w->title() == "Link") return true;
        return false;
    }, std::chrono::seconds(2))) << "Add URL showed no link dialog";
    FreltManager::shared()->closeAllWindows();
    for (const auto& w : platform::Application::shared()->windows())
        if (w->isVisible() && w->title() == "Link") w->close();
    settle();
    window.reset();

    // Add File or Folder: the file chosen in the file dialog becomes an entry.
    const auto file = home() / "notes.txt";
    std::ofstream(file) << "x";
    {
        const auto answer = userinput::answerFileDialog(QString::fromStdString(file.string()));
        choose(L10n::mainMenu_AddFileOrFolder);
        EXPECT_TRUE(runUntil([&] { return answer->done(); }, std::chrono::seconds(5)))
            << "Add File or Folder showed no file dialog";
    }
    drain();
    EXPECT_TRUE(runUntil([&] {
        for (const auto& entry : *store()->allData()->snapshot())
            if (entry->path() == file.string()) return true;
        return false;
    }, std::chrono::seconds(2))) << "the chosen file is not an entry";
    window.reset();

    // The help and the website open in the browser.
    for (const auto* item : {&L10n::mainMenu_showManual, &L10n::mainMenu_showWebsite}) {
        workspace->clearCalls();
        choose(*item);
        EXPECT_TRUE(runUntil([&] { return !workspace->calls().empty(); }, std::chrono::seconds(2)))
            << item->value() << " opened nothing";
        window.reset();
    }

    // Quit asks the application to end (the test's process goes on).
    ASSERT_FALSE(platform::Application::shared()->hasTerminated());
    choose(L10n::mainMenu_quit);
    EXPECT_TRUE(runUntil([&] { return platform::Application::shared()->hasTerminated(); }, std::chrono::seconds(2)))
        << "Quit did not end the application";
}

// "Notes.txt" and "notes.txt" are two files: the one chosen in Add File or
// Folder becomes an entry beside the other, and both are listed.
TEST_F(MainWindowControlsInputTest, AddFileOrFolderTakesAFileWhoseNameDiffersOnlyInCaseFromAnEntrys) {
    const auto held = home() / "Notes.txt";
    const auto chosen = home() / "notes.txt";
    std::ofstream(held) << "held";
    std::ofstream(chosen) << "chosen";
    const auto entry = TableViewItem::initForExternalNonSpotlightObject(held.string());
    showWith({entry});

    const auto answer = userinput::answerFileDialog(QString::fromStdString(chosen.string()));
    const auto choice = userinput::chooseInMenu(QString::fromStdString(L10n::mainMenu_AddFileOrFolder.value()));
    clickOn(main()->viewMenu.lock());
    ASSERT_TRUE(choice->done()) << "a click on the menu button showed no menu";
    ASSERT_TRUE(runUntil([&] { return answer->done(); }, std::chrono::seconds(5))) << "no file dialog";
    drain();
    EXPECT_TRUE(runUntil([&] { return store()->currentData()->count() == 2; }, std::chrono::seconds(2)))
        << "the chosen file is not listed";
    Strings names = shownNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"Notes.txt", "notes.txt"}));
    EXPECT_EQ(store()->entryWithPath(held.string()), entry);
    const auto added = store()->entryWithPath(chosen.string());
    ASSERT_TRUE(added);
    EXPECT_EQ(added->path(), chosen.string());
}

// Add File or Folder hides the main window before its dialog: the first file
// or the first folder added there brings its category into the sidebar when
// the hotkey shows the window again. It came only with the next keystroke in
// the search field, or the next start.
TEST_F(MainWindowControlsInputTest, TheFirstFileOrFolderAddedShowsItsCategoryWhenTheHotkeyBringsTheWindowBack) {
    mainwindowsupport::registerShell();
    const auto combo = KeyCombo::make(Key::space, mf::option);
    AppDelegate::shared()->config->globalKeyCombo = combo;
    HotKeyManager::shared()->registerHotKeys(HotKeyType::globalHotKey);
    const auto service = std::dynamic_pointer_cast<platform::HeadlessHotKeyService>(platform::HotKeyService::shared());
    AppDelegate::shared()->config->setSidebarCategoriesShowFiles(true);
    AppDelegate::shared()->config->setSidebarCategoriesShowFolders(true);

    struct Case {
        const char* name;
        bool folder;
        const LocalizedString& category;
    };
    for (const Case& c : {Case{"Budget.txt", false, L10n::All_Files}, Case{"Projects", true, L10n::All_Folders}}) {
        SCOPED_TRACE(c.name);
        const auto added = home() / c.name;
        if (c.folder) std::filesystem::create_directories(added);
        else std::ofstream(added) << "figures";
        showWith({mainwindowsupport::link("Alpha")});
        ASSERT_EQ(sidebarRowOf(c.category.value()), -1) << "no entry of the category yet";

        const auto answer = userinput::answerFileDialog(QString::fromStdString(added.string()));
        const auto choice = userinput::chooseInMenu(QString::fromStdString(L10n::mainMenu_AddFileOrFolder.value()));
        clickOn(main()->viewMenu.lock());
        ASSERT_TRUE(choice->done()) << "a click on the menu button showed no menu";
        ASSERT_TRUE(runUntil([&] { return answer->done(); }, std::chrono::seconds(5))) << "no file dialog";
        ASSERT_TRUE(runUntil([&] { return store()->entryWithPath(added.string()) != nullptr; }))
            << "the chosen location is not an entry";
        drain();
        ASSERT_FALSE(mainWindowIsVisible(FreltManager::shared()->mainWindowState()))
            << "the dialog was to come without the main window";

        ASSERT_TRUE(service->press(QWERTYKeyCode(combo->key()), std::uint32_t(combo->modifiers())));
        ASSERT_TRUE(runUntil([] { return mainWindowIsVisible(FreltManager::shared()->mainWindowState()); }))
            << "the hotkey showed no window";
        window = FreltManager::shared()->windowControllerMain()->window();
        settle();
        drain();
        settle();
        EXPECT_GE(sidebarRowOf(c.category.value()), 0) << "the sidebar shows no " << c.category.value();
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

// A file that only a grant lets us read, chosen in Add File or Folder, on a
// disk that stops answering as its folder is chosen in the permission panel:
// the window brought back meanwhile takes a click at once, and the file
// becomes an entry once the disk has answered. The grant was kept and the
// file looked at again on the window's thread, where the hung disk held it.
TEST_F(MainWindowControlsInputTest, AFolderGrantedForAFileAddedOnASlowDiskLeavesTheWindowAnswering) {
    const auto folder = root() / "slow";
    const auto file = folder / "Granted report.txt";
    std::filesystem::create_directories(folder);
    std::ofstream(file) << "figures";
    std::filesystem::create_directories(root() / "elsewhere");
    const testsupport::AccessRestriction restriction({root() / "elsewhere"});
    showWith({mainwindowsupport::link("Alpha"), mainwindowsupport::link("Beta")});

    const auto chosen = userinput::answerFileDialog(QString::fromStdString(file.string()));
    std::optional<testsupport::SlowDisk> disk;
    const auto panel =
        userinput::answerFileDialog(QString::fromStdString(folder.string()), [&] { disk.emplace(folder); }, "Allow Access");
    const auto choice = userinput::chooseInMenu(QString::fromStdString(L10n::mainMenu_AddFileOrFolder.value()));
    clickOn(main()->viewMenu.lock());
    ASSERT_TRUE(choice->done()) << "a click on the menu button showed no menu";
    ASSERT_TRUE(runUntil([&] { return chosen->done(); })) << "no file dialog";
    ASSERT_TRUE(runUntil([&] { return panel->done(); })) << "the permission panel never showed";
    ASSERT_TRUE(eventually([&] { return disk->looks() > 0; })) << "the folder chosen was never looked at";
    mainwindowsupport::present(MainWindowState::window);
    window = FreltManager::shared()->windowControllerMain()->window();
    settle();
    userinput::click(*window, rowPoint(1));
    settle();
    EXPECT_EQ(table()->selectedRow(), 1) << "the click selected nothing";
    EXPECT_FALSE(store()->entryWithPath(file.string())) << "the window answered only once the disk had";
    EXPECT_EQ(disk->looksOnMainThread(), 0) << "the window waited for the disk";

    disk->release();
    EXPECT_TRUE(runUntil([&] { return store()->entryWithPath(file.string()) != nullptr; }))
        << "the file never became an entry";
    drain();
    EXPECT_EQ(disk->looksOnMainThread(), 0) << "the grant's access was begun on the window's thread";
    EXPECT_TRUE(SandboxFileAccess::shared()->persistanceBookmarkStorage()->bookmarkData(platform::URL::fileURL(file.string())))
        << "the grant was not kept";
}

TEST_F(MainWindowControlsInputTest, AClickOnASidebarRowFiltersTheList) {
    auto work = mainwindowsupport::link("Work entry");
    work->setTags({"Work"});
    auto home = mainwindowsupport::link("Home entry");
    home->setTags({"Home"});
    showWith({work, home});
    const auto sidebar = main()->sectionView.lock();
    const long workRow = sidebarRowOf("Work");
    ASSERT_GE(workRow, 0) << "the tag is not in the sidebar";
    clickSidebarRow(workRow);
    EXPECT_EQ(sidebar->selectedRow(), workRow);
    EXPECT_EQ(shownNames(), Strings{"Work entry"});
}

// A selected tag's symbol in the sidebar is drawn light on the selection,
// as its name is: one in the tag's colour vanished when that colour was the
// selection's (a blue tag), and a plain one stayed dark on it.
TEST_F(MainWindowControlsInputTest, ASelectedSidebarTagsSymbolIsLightOnTheSelection) {
    auto travel = mainwindowsupport::link("Travel entry");
    travel->setTags({"Travel"});
    auto home = mainwindowsupport::link("Home entry");
    home->setTags({"Home"});
    showWith({travel, home});
    const QColor selection = emphasisedSelectionColour();
    const auto coloured = TagManager::shared()->tagWithName("Travel");
    ASSERT_TRUE(coloured && selection.isValid());
    coloured->setColor(platform::Color::sRGB(selection.redF(), selection.greenF(), selection.blueF()));
    const auto sidebar = main()->sectionView.lock();
    for (const std::string name : {"Travel", "Home"}) {
        const long row = sidebarRowOf(name);
        ASSERT_GE(row, 0) << name << " is not in the sidebar";
        clickSidebarRow(row);
        ASSERT_EQ(sidebar->selectedRow(), row);
        const auto cell = std::dynamic_pointer_cast<SectionViewCellEntry>(sidebar->viewAtColumn(0, row, false));
        const auto icon = cell ? cell->imageViewCellIcon.lock() : nullptr;
        ASSERT_TRUE(icon);
        const platform::Point at = icon->convertPointToWindow({0, 0});
        const QRect place(int(at.x), int(at.y), int(icon->bounds().width()), int(icon->bounds().height()));
        const QImage drawn = onScreen(widgetOf(*window));
        int light = 0;
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x)
                if (drawn.pixelColor(x, y).lightness() > selection.lightness() + 80) ++light;
        EXPECT_GT(light, 20) << name << ": the symbol is not light on the selection";
    }
}

// A selected tag's count of entries in the sidebar is drawn light on the
// selection, as its name is, and dark again once another row is chosen: it
// stayed dark on the blue selection, unlike everything else in its row.
TEST_F(MainWindowControlsInputTest, ASelectedSidebarTagsCountIsLightOnTheSelection) {
    auto travel = mainwindowsupport::link("Travel entry");
    travel->setTags({"Travel"});
    auto home = mainwindowsupport::link("Home entry");
    home->setTags({"Home"});
    showWith({travel, home});
    AppDelegate::shared()->config->sidebarCategoriesShowNumberOfElementInSidebar = true;
    const auto sidebar = main()->sectionView.lock();
    const long travelRow = sidebarRowOf("Travel"), homeRow = sidebarRowOf("Home");
    ASSERT_TRUE(travelRow >= 0 && homeRow >= 0) << "the tags are not in the sidebar";
    // The points of Travel's count lighter and darker than what is behind it.
    auto inkOfCount = [&](int& light, int& dark) {
        light = dark = 0;
        const auto cell = std::dynamic_pointer_cast<SectionViewCellEntry>(sidebar->viewAtColumn(0, travelRow, false));
        const auto counter = cell ? cell->buttonUsageCounter.lock() : nullptr;
        ASSERT_TRUE(counter && !counter->isHidden()) << "Travel shows no count";
        const platform::Point at = counter->convertPointToWindow({0, 0});
        const QRect place(int(at.x), int(at.y), int(counter->bounds().width()), int(counter->bounds().height()));
        const QImage drawn = onScreen(widgetOf(*window));
        const int behind = drawn.pixelColor(place.topLeft()).lightness();
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x) {
                const int l = drawn.pixelColor(x, y).lightness();
                if (l > behind + 80) ++light;
                if (l < behind - 80) ++dark;
            }
    };
    int light = 0, dark = 0;
    clickSidebarRow(travelRow);
    ASSERT_EQ(sidebar->selectedRow(), travelRow);
    inkOfCount(light, dark);
    EXPECT_GT(light, 4) << "the count is not light on the selection";
    EXPECT_EQ(dark, 0) << "the count is dark on the selection";
    clickSidebarRow(homeRow);
    ASSERT_EQ(sidebar->selectedRow(), homeRow);
    inkOfCount(light, dark);
    EXPECT_GT(dark, 4) << "the count of a row no longer chosen is not dark on the sidebar";
    EXPECT_EQ(light, 0);
}

// An entry's colour bar stays in sight on the selection of its row: a bar
// in the selection's own blue vanished into it. A light ring sets it off
// while the row has the focused selection, and only then.
TEST_F(MainWindowControlsInputTest, ASelectedEntrysColourBarStandsOutOnTheSelection) {
    const QColor selection = emphasisedSelectionColour();
    ASSERT_TRUE(selection.isValid());
    auto blue = mainwindowsupport::link("Alpha");
    blue->setColor(platform::Color::sRGB(selection.redF(), selection.greenF(), selection.blueF()));
    showWith({blue, mainwindowsupport::link("Beta")});
    // The first row's bar and what lies round it, as the window shows it.
    auto roundTheBar = [&] {
        const auto row = std::dynamic_pointer_cast<TableViewRowMainWindow>(table()->rowViewAtRow(0, false));
        if (!row) return QImage();
        const platform::Rect bar = row->backgroundView()->frame();
        const platform::Point at = row->convertPointToWindow({bar.minX(), bar.minY()});
        return onScreen(widgetOf(*window)).copy(QRect(int(at.x), int(at.y) + 4, 14, int(bar.height()) - 8));
    };
    auto lightPoints = [&](const QImage& picture) {
        int light = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixelColor(x, y).lightness() > selection.lightness() + 80) ++light;
        return light;
    };
    userinput::click(*window, rowPoint(1));
    settle();
    ASSERT_EQ(table()->selectedRow(), 1);
    const QImage unselected = roundTheBar();
    userinput::click(*window, rowPoint(0));
    settle();
    ASSERT_EQ(table()->selectedRow(), 0);
    ASSERT_EQ(currentFirstResponderKind(), FirstResponderKind::entryTable);
    EXPECT_GT(lightPoints(roundTheBar()), 20) << "the bar is not set off from the selection";
    userinput::click(*window, rowPoint(1));
    settle();
    ASSERT_EQ(table()->selectedRow(), 1);
    EXPECT_EQ(roundTheBar(), unselected) << "the row looks other than before it was selected";
}

TEST_F(MainWindowControlsInputTest, TheArrowsGoThroughTheSidebarPastItsHeaders) {
    auto work = mainwindowsupport::link("Work entry");
    work->setTags({"Work"});
    showWith({work, mainwindowsupport::link("Other")});
    const auto sidebar = main()->sectionView.lock();
    const auto nameAt = [&](long row) {
        const auto item = std::dynamic_pointer_cast<SourceListItem>(sidebar->itemAtRow(row));
        return item ? item->name() : std::string();
    };
    // Left from the empty search field: the first category.
    userinput::key(*window, Qt::Key_Left);
    settle();
    ASSERT_EQ(currentFirstResponderKind(), FirstResponderKind::sidebar);
    const long first = sidebar->selectedRow();
    ASSERT_GE(first, 0);
    // Down goes from category to category and over the tags' header to the tag.
    std::vector<long> visited{first};
    for (int presses = 0; presses < sidebar->numberOfRows(); ++presses) {
        userinput::key(*window, Qt::Key_Down);
        settle();
        if (sidebar->selectedRow() == visited.back()) break;
        visited.push_back(sidebar->selectedRow());
    }
    ASSERT_EQ(nameAt(visited.back()), "Work") << "Down stopped at " << nameAt(visited.back());
    EXPECT_EQ(shownNames(), Strings{"Work entry"}) << "the tag reached by the keys filters the list";
    for (std::size_t i = 1; i < visited.size(); ++i)
        EXPECT_EQ(visited[i], visited[i - 1] + 1 + (nameAt(visited[i]) == "Work" ? 1 : 0))
            << "Down passed over " << nameAt(visited[i - 1] + 1);
    // And Up back over the header.
    userinput::key(*window, Qt::Key_Up);
    settle();
    EXPECT_EQ(sidebar->selectedRow(), visited[visited.size() - 2]);
    EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::sidebar);
}

// Left closes a tag with tags under it and Right opens it again, as in any
// tree; Left on a tag inside another goes up to it, and Right from an open
// tag or a tag without tags under it goes on to the list. Both did nothing
// to a tag (Right always left for the list).
TEST_F(MainWindowControlsInputTest, LeftAndRightCloseAndOpenATagInTheSidebar) {
    auto work = mainwindowsupport::link("Work entry");
    work->setTags({"Work", "Work|Mail", "Work|Projects|Frelt"});
    showWith({work, mainwindowsupport::link("Other")});
    const auto sidebar = main()->sectionView.lock();
    const auto workItem = [&] { return sidebar->itemAtRow(sidebarRowOf("Work")); };
    ASSERT_GE(sidebarRowOf("Work"), 0);
    if (!sidebar->isItemExpanded(workItem())) sidebar->expandItem(workItem());
    settle();
    ASSERT_GE(sidebarRowOf("Mail"), 0);
    clickSidebarRow(sidebarRowOf("Mail"));
    ASSERT_EQ(currentFirstResponderKind(), FirstResponderKind::sidebar);
    const auto selectedName = [&] {
        const auto item = std::dynamic_pointer_cast<SourceListItem>(sidebar->itemAtRow(sidebar->selectedRow()));
        return item ? item->name() : std::string("<none>");
    };
    struct Step {
        Qt::Key key;
        const char* selected;  // the sidebar's selection after the key
        bool workOpen;
        FirstResponderKind focus;
    };
    const std::vector<Step> steps = {
        {Qt::Key_Left, "Work", true, FirstResponderKind::sidebar},    // up from a tag inside
        {Qt::Key_Left, "Work", false, FirstResponderKind::sidebar},   // closes
        {Qt::Key_Left, "Work", false, FirstResponderKind::sidebar},   // at the top: stays
        {Qt::Key_Right, "Work", true, FirstResponderKind::sidebar},   // opens
        {Qt::Key_Right, "Work", true, FirstResponderKind::entryTable}, // open: on to the list
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("key " + std::to_string(i + 1));
        userinput::key(*window, step.key);
        settle();
        EXPECT_EQ(selectedName(), step.selected);
        EXPECT_EQ(sidebar->isItemExpanded(workItem()), step.workOpen);
        EXPECT_EQ(sidebarRowOf("Mail") >= 0, step.workOpen) << "the rows do not follow the tag";
        EXPECT_EQ(currentFirstResponderKind(), step.focus);
    }
}

// A click on the disclosure triangle of a tag with the selected tag under
// it: the tag that closes takes the selection and the list shows its
// entries. The selected row went with the rows that closed, and the list
// gave way to the first category's, far from where the person was.
TEST_F(MainWindowControlsInputTest, ClosingATagOverTheSelectedOneSelectsIt) {
    struct Case {
        const char* selected;  // clicked first
        const char* closed;    // its triangle clicked then
        const char* selectedAfter;
        const char* listed;  // an entry the list shows after
    };
    for (const Case& c : {Case{"Frelt", "Work", "Work", "Work entry"}, Case{"Mail", "Work", "Work", "Work entry"},
                          Case{"Home", "Work", "Home", "Home entry"}}) {
        SCOPED_TRACE(std::string(c.selected) + " selected, " + c.closed + " closed");
        auto work = mainwindowsupport::link("Work entry");
        work->setTags({"Work", "Work|Mail", "Work|Projects|Frelt"});
        auto home = mainwindowsupport::link("Home entry");
        home->setTags({"Home"});
        showWith({work, home});
        const auto sidebar = main()->sectionView.lock();
        ASSERT_GE(sidebarRowOf(c.closed), 0);
        sidebar->expandItem(sidebar->itemAtRow(sidebarRowOf(c.closed)), true);
        settle();
        ASSERT_GE(sidebarRowOf(c.selected), 0);
        clickSidebarRow(sidebarRowOf(c.selected));
        ASSERT_EQ(main()->sectionViewSelectedItem ? main()->sectionViewSelectedItem->name() : "", c.selected);

        const long closedRow = sidebarRowOf(c.closed);
        const platform::Rect triangle = sidebar->frameOfOutlineCellAtRow(closedRow);
        ASSERT_FALSE(triangle.isEmpty());
        userinput::click(*window, sidebar->convertPointToWindow(platform::Point{triangle.midX(), triangle.midY()}));
        settle();

        EXPECT_FALSE(sidebar->isItemExpanded(sidebar->itemAtRow(closedRow))) << "the tag closed";
        const auto selected = std::dynamic_pointer_cast<SourceListItem>(sidebar->itemAtRow(sidebar->selectedRow()));
        EXPECT_EQ(selected ? selected->name() : "<none>", c.selectedAfter);
        EXPECT_EQ(main()->sectionViewSelectedItem ? main()->sectionViewSelectedItem->name() : "", c.selectedAfter)
            << "the list follows the selection";
        const Strings listed = shownNames();
        EXPECT_TRUE(std::find(listed.begin(), listed.end(), c.listed) != listed.end())
            << c.listed << " is not in " << ::testing::PrintToString(listed);
        FreltManager::shared()->switchMainWindow();
        settle();
    }
}

// A tag added while the sidebar is scrolled down a long list of tags (a
// tag given to an entry in its popup): the sidebar is built anew, and it
// went back to its top, the selected tag out of sight though the list
// still showed its entries. It stays where it was.
TEST_F(MainWindowControlsInputTest, ATagAddedWhileTheSidebarIsScrolledLeavesItWhereItWas) {
    std::vector<TableViewItem::Ptr> entries;
    for (int i = 10; i < 70; ++i) {
        auto entry = mainwindowsupport::link("Entry " + std::to_string(i));
        entry->setTags({"Tag " + std::to_string(i)});
        entries.push_back(entry);
    }
    showWith(entries);
    const auto sidebar = main()->sectionView.lock();
    const auto scroll = main()->leftScrollView.lock();
    ASSERT_TRUE(sidebar && scroll);
    const platform::Rect shown = scroll->documentVisibleRect();
    userinput::wheel(*window, sidebar->convertPointToWindow(platform::Point{shown.midX(), shown.midY()}), 8);
    settle();
    const platform::Rect scrolled = scroll->documentVisibleRect();
    ASSERT_GT(scrolled.minY(), 200) << "the wheel scrolls the sidebar";
    const long row = sidebar->rowAtPoint(platform::Point{scrolled.midX(), scrolled.midY()});
    const auto item = std::dynamic_pointer_cast<SourceListItem>(sidebar->itemAtRow(row));
    ASSERT_TRUE(item && item->itemContentType() == SourceListItemContentType::tag);
    const std::string tag = item->tag();
    clickSidebarRow(row);
    ASSERT_EQ(shownNames(), Strings{"Entry " + tag.substr(4)});

    const auto popup = editTagsInPopupOf(entries[std::size_t(std::stoi(tag.substr(4)) - 10)]);
    ASSERT_TRUE(popup);
    const auto popupWindow = popup->view()->window();
    ASSERT_TRUE(popupWindow);
    userinput::type(*popupWindow, "Zulu");
    userinput::key(*popupWindow, Qt::Key_Return);
    settle();
    if (table()->popupMenu->tableViewPopover->isShown()) table()->popupMenu->tableViewPopover->close();
    settle();
    ASSERT_NE(TagManager::shared()->tagWithName("Zulu"), nullptr) << "the tag was added";

    const auto selected = std::dynamic_pointer_cast<SourceListItem>(sidebar->itemAtRow(sidebar->selectedRow()));
    EXPECT_EQ(selected ? selected->tag() : "<none>", tag);
    EXPECT_EQ(scroll->documentVisibleRect().minY(), scrolled.minY()) << "the sidebar stays where it was";
    EXPECT_TRUE(liesWithin(sidebar->rectOfRow(sidebar->selectedRow()), scroll->documentVisibleRect()))
        << "the selected tag is in sight";
}

// F2 on the sidebar's selected tag edits its name in place, as a double
// click on it does: Return renames it once the question is answered (a tag
// inside another keeps its place), Escape takes back what was typed and
// leaves the keyboard with the sidebar and the window shown. F2 did nothing,
// so a tag could not be renamed in the sidebar from the keyboard.
TEST_F(MainWindowControlsInputTest, F2RenamesTheSidebarsSelectedTagInPlace) {
    struct Case {
        const char* tag;      // the name the sidebar shows
        const char* typed;    // what is typed over it
        Qt::Key ending;       // Return or Escape
        Strings tagsAfter;    // the entry's tags then
        const char* shownAfter;  // the name the selected row then shows
    };
    const std::vector<Case> cases{
        {"Mail", "Post", Qt::Key_Return, {"Post", "Work", "Work|Projects"}, "Post"},
        {"Projects", "Plans", Qt::Key_Return, {"Mail", "Work", "Work|Plans"}, "Plans"},
        {"Mail", "Never kept", Qt::Key_Escape, {"Mail", "Work", "Work|Projects"}, "Mail"},
    };
    const auto sorted = [](Strings names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " -> " + c.typed);
        auto entry = mainwindowsupport::link("Tagged entry");
        entry->setTags({"Mail", "Work", "Work|Projects"});
        showWith({entry, mainwindowsupport::link("Other")});
        const auto sidebar = main()->sectionView.lock();
        if (const auto work = sidebar->itemAtRow(sidebarRowOf("Work")); !sidebar->isItemExpanded(work))
            sidebar->expandItem(work);
        settle();
        const long row = sidebarRowOf(c.tag);
        ASSERT_GE(row, 0) << "the tag is not in the sidebar";
        clickSidebarRow(row);
        ASSERT_EQ(currentFirstResponderKind(), FirstResponderKind::sidebar);

        userinput::key(*window, Qt::Key_F2);
        settle();
        const auto cell = std::dynamic_pointer_cast<SectionViewCellEntry>(sidebar->viewAtColumn(0, row, false));
        ASSERT_TRUE(cell);
        const auto caption = cell->textFieldCellCaption.lock();
        ASSERT_TRUE(caption && caption->currentEditor()) << "F2 did not edit the tag's name";
        EXPECT_EQ(caption->currentEditor()->string(), c.tag);
        // The whole name is selected: what is typed replaces it.
        userinput::type(*window, QString::fromUtf8(c.typed));
        std::shared_ptr<userinput::ModalAnswer> question;
        if (c.ending == Qt::Key_Return) question = userinput::pressInMessageBox("OK");
        userinput::key(*window, c.ending);
        settle();
        if (question) EXPECT_TRUE(question->done()) << "the rename was not asked for";
        EXPECT_EQ(sorted(entry->tags()), c.tagsAfter);
        EXPECT_TRUE(window->isVisible()) << "the window went with the edit";
        EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::sidebar);
        const auto selected = std::dynamic_pointer_cast<SourceListItem>(sidebar->itemAtRow(sidebar->selectedRow()));
        ASSERT_TRUE(selected);
        EXPECT_EQ(selected->name(), c.shownAfter) << "the renamed tag is not the one selected";
    }

    // A category's name is not the user's to change: F2 there edits nothing.
    clickSidebarRow(1);
    ASSERT_EQ(currentFirstResponderKind(), FirstResponderKind::sidebar);
    userinput::key(*window, Qt::Key_F2);
    settle();
    EXPECT_EQ(currentFirstResponderKind(), FirstResponderKind::sidebar);
}

TEST_F(MainWindowControlsInputTest, TheMenuKeyAndShiftF10OpenTheSelectedRowsPopup) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : {Case{"Menu", Qt::Key_Menu, Qt::NoModifier}, Case{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}}) {
        SCOPED_TRACE(c.name);
        auto mail = mainwindowsupport::link("Mail entry");
        mail->setTags({"Mail"});
        const auto other = mainwindowsupport::link("Other");
        showWith({mail, other});
        // The list: Down from the search field selects the second entry.
        userinput::key(*window, Qt::Key_Down);
        settle();
        ASSERT_EQ(currentFirstResponderKind(), FirstResponderKind::entryTable);
        ASSERT_EQ(table()->selectedRow(), 1);
        const auto entryPopup = table()->popupMenu;
        userinput::key(*window, c.key, c.modifiers);
        settle();
        ASSERT_TRUE(entryPopup->tableViewPopover->isShown()) << "the key opened no popup for the entry";
        EXPECT_EQ(entryPopup->tableViewPopupViewController()->item, shownNames()[1] == "Other" ? other : mail);
        entryPopup->tableViewPopover->close();
        settle();

        // The sidebar: the tag reached by the arrows.
        const auto sidebar = main()->sectionView.lock();
        userinput::key(*window, Qt::Key_Left);
        settle();
        ASSERT_EQ(currentFirstResponderKind(), FirstResponderKind::sidebar);
        for (long row = sidebar->selectedRow(); row < sidebar->numberOfRows(); ++row) {
            const auto item = std::dynamic_pointer_cast<SourceListItem>(sidebar->itemAtRow(sidebar->selectedRow()));
            if (item && item->name() == "Mail") break;
            userinput::key(*window, Qt::Key_Down);
            settle();
        }
        const auto item = std::dynamic_pointer_cast<SourceListItem>(sidebar->itemAtRow(sidebar->selectedRow()));
        ASSERT_TRUE(item && item->name() == "Mail") << "the arrows did not reach the tag";
        userinput::key(*window, c.key, c.modifiers);
        settle();
        EXPECT_TRUE(sidebar->popupMenu->sectionViewPopover->isShown()) << "the key opened no popup for the tag";
        sidebar->popupMenu->sectionViewPopover->close();
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

// The entry popup, however it opens, takes the keyboard in its comment: the
// keys typed went nowhere until a Tab. Escape closes it, the comment typed is
// kept, and the keyboard is back in the list with the row it was on.
TEST_F(MainWindowControlsInputTest, TheEntryPopupOpensWithTheKeyboardInItsCommentAndEscapeGivesItBack) {
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const std::vector<Case> cases{
        {"right click", [this] { userinput::rightClick(*window, rowPoint(1)); }},
        {"Menu key", [this] { userinput::key(*window, Qt::Key_Menu); }},
        {"Shift+F10", [this] { userinput::key(*window, Qt::Key_F10, Qt::ShiftModifier); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showWith({mainwindowsupport::link("Alpha"), mainwindowsupport::link("Beta")});
        userinput::key(*window, Qt::Key_Down);
        settle();
        const auto list = std::static_pointer_cast<platform::Responder>(table());
        ASSERT_EQ(window->firstResponder(), list);
        ASSERT_EQ(table()->selectedRow(), 1);
        const auto entry = store()->currentData()->snapshot()->at(1);
        c.open();
        settle();
        const auto popover = table()->popupMenu->tableViewPopover;
        ASSERT_TRUE(popover->isShown());
        const auto popupWindow = popover->window();
        ASSERT_TRUE(popupWindow && popupWindow->isKeyWindow());
        const auto comment = table()->popupMenu->tableViewPopupViewController()->comment.lock();
        ASSERT_TRUE(comment);
        userinput::type(*popupWindow, "daily");
        settle();
        const auto editor = comment->currentEditor();
        EXPECT_TRUE(editor && editor->string() == "daily") << "the keys typed went nowhere";

        userinput::key(*popupWindow, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(popover->isShown()) << "Escape left the popup open";
        EXPECT_EQ(entry->comment(), "daily") << "the comment typed was lost";
        EXPECT_TRUE(window->isKeyWindow());
        EXPECT_EQ(window->firstResponder(), list) << "the keyboard did not come back to the list";
        EXPECT_EQ(table()->selectedRow(), 1);
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

// Escape in the entry popup while Tab has the keyboard on the hotkey's clear
// button closes the popup, as it does from every other control there, and
// clears nothing: the recorder took the Escape for itself and the popup stayed.
TEST_F(MainWindowControlsInputTest, EscapeOnTheHotkeysClearButtonClosesTheEntryPopup) {
    showWith({mainwindowsupport::link("Alpha"), mainwindowsupport::link("Beta")});
    userinput::key(*window, Qt::Key_Down);
    settle();
    const auto entry = MainTableView::currentEntry(table()->selectedRow());
    ASSERT_TRUE(entry);
    userinput::key(*window, Qt::Key_Menu);
    settle();
    const auto popover = table()->popupMenu->tableViewPopover;
    ASSERT_TRUE(popover->isShown());
    const auto popupWindow = popover->window();
    const auto recorder = table()->popupMenu->tableViewPopupViewController()->hotkey.lock();
    ASSERT_TRUE(popupWindow && recorder);
    // From the comment past the tags into the recorder, which records.
    userinput::key(*popupWindow, Qt::Key_Tab);
    userinput::key(*popupWindow, Qt::Key_Tab);
    settle();
    ASSERT_TRUE(recorder->isRecording);
    userinput::key(*popupWindow, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    ASSERT_TRUE(entry->hotkey()) << "the recorder took no hotkey";
    userinput::key(*popupWindow, Qt::Key_Tab);
    settle();
    const auto focused = std::dynamic_pointer_cast<platform::View>(popupWindow->firstResponder());
    ASSERT_TRUE(focused && focused->superview() == recorder) << "Tab did not reach the clear button";

    userinput::key(*popupWindow, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(popover->isShown()) << "Escape left the popup open";
    EXPECT_TRUE(entry->hotkey()) << "Escape cleared the hotkey";
}

// The sidebar's tag popup, opened by a right click or from the keyboard,
// takes the keyboard in its first control: the keys pressed went nowhere
// until a Tab. Space there shows the icons to choose from.
TEST_F(MainWindowControlsInputTest, TheSidebarTagPopupOpensWithTheKeyboardInItsFirstControl) {
    struct Case {
        const char* name;
        bool byKey;
    };
    for (const Case& c : {Case{"right click", false}, Case{"Menu key", true}}) {
        SCOPED_TRACE(c.name);
        const long row = showWithMailTag();
        const auto sidebar = main()->sectionView.lock();
        ASSERT_GE(row, 0) << "the tag is not in the sidebar";
        const platform::Rect r = sidebar->rectOfRow(row);
        const platform::Point inRow = sidebar->convertPointToWindow(platform::Point{r.midX(), r.midY()});
        if (c.byKey) {
            userinput::click(*window, inRow);
            settle();
            ASSERT_EQ(currentFirstResponderKind(), FirstResponderKind::sidebar);
            userinput::key(*window, Qt::Key_Menu);
        } else {
            userinput::rightClick(*window, inRow);
        }
        settle();
        const auto manager = sidebar->popupMenu;
        ASSERT_TRUE(manager->sectionViewPopover->isShown());
        const auto popupWindow = manager->sectionViewPopover->window();
        ASSERT_TRUE(popupWindow && popupWindow->isKeyWindow());
        const auto popup = manager->sectionViewPopupViewController();
        std::shared_ptr<platform::Button> icon;
        popup->view()->forEachInTree([&](platform::View& v) {
            if (auto* b = dynamic_cast<platform::Button*>(&v); b && b->title() == "Icon…")
                icon = std::static_pointer_cast<platform::Button>(b->shared_from_this());
        });
        ASSERT_TRUE(icon);
        EXPECT_EQ(popupWindow->firstResponder(), std::static_pointer_cast<platform::Responder>(icon))
            << "the popup opened with no control taking the keyboard";
        const auto grid = popup->iconChooseCollectionView.lock();
        ASSERT_TRUE(grid);
        const bool gridShown = !grid->isHiddenOrHasHiddenAncestor();
        userinput::key(*popupWindow, Qt::Key_Space);
        settle();
        EXPECT_NE(!grid->isHiddenOrHasHiddenAncestor(), gridShown) << "Space in the popup went nowhere";
        manager->sectionViewPopover->close();
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

// Tab in a sidebar tag's popup goes through the colours row by row, the
// icons when they show, the hue slider and the button at the slider's end
// that removes the colour, as in an entry's popup, and Shift-Tab back: the
// remove button, beside the two rows and halfway down them, came between the
// rows, and then before the slider.
TEST_F(MainWindowControlsInputTest, TabGoesThroughTheTagPopupsColoursRowByRow) {
    for (const bool iconsShown : {false, true}) {
        SCOPED_TRACE(iconsShown ? "icons shown" : "icons hidden");
        const long row = showWithMailTag();
        const auto sidebar = main()->sectionView.lock();
        ASSERT_GE(row, 0) << "the tag is not in the sidebar";
        const platform::Rect r = sidebar->rectOfRow(row);
        userinput::click(*window, sidebar->convertPointToWindow(platform::Point{r.midX(), r.midY()}));
        settle();
        userinput::key(*window, Qt::Key_Menu);
        settle();
        const auto manager = sidebar->popupMenu;
        ASSERT_TRUE(manager->sectionViewPopover->isShown());
        const auto popupWindow = manager->sectionViewPopover->window();
        const auto popup = manager->sectionViewPopupViewController();
        std::shared_ptr<platform::View> icon, clear, defaultIcon;
        popup->view()->forEachInTree([&](platform::View& v) {
            const auto view = std::static_pointer_cast<platform::View>(v.shared_from_this());
            if (auto* b = dynamic_cast<platform::Button*>(&v); b && b->title() == "Icon…") icon = view;
            if (auto* b = dynamic_cast<platform::Button*>(&v); b && b->title() == "Default Icon") defaultIcon = view;
            if (dynamic_cast<DrawnButtonDelete*>(&v)) clear = view;
        });
        ASSERT_TRUE(icon && clear && defaultIcon);
        ASSERT_EQ(popupWindow->firstResponder(), std::static_pointer_cast<platform::Responder>(icon));
        if (iconsShown) {
            userinput::key(*popupWindow, Qt::Key_Space);
            settle();
            ASSERT_FALSE(popup->iconChooseCollectionView.lock()->isHiddenOrHasHiddenAncestor());
            ASSERT_EQ(popupWindow->firstResponder(), std::static_pointer_cast<platform::Responder>(icon));
        }
        std::vector<std::shared_ptr<platform::View>> order{icon};
        for (const auto& circle : popup->colorCircles) order.push_back(circle.lock());
        if (iconsShown) {
            order.push_back(popup->iconChooseCollectionView.lock());
            order.push_back(defaultIcon);
        }
        order.push_back(popup->colorSlider.lock());
        order.push_back(clear);
        expectAtTheSlidersEnd(*popup->colorSlider.lock(), *clear);
        expectTabOrder(*popupWindow, order);
        std::reverse(order.begin(), order.end());
        expectTabOrder(*popupWindow, order, true);
        manager->sectionViewPopover->close();
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

// Escape while a recorder of a tag's popup records takes the recording back
// and leaves the keyboard, and its ring, on the recorder: the keyboard went
// to the popup's window, where no control showed it and Tab started over.
// Space records again; a second Escape closes the popup, as from any other
// control, and the hotkey stays as it was throughout.
TEST_F(MainWindowControlsInputTest, EscapeInATagPopupsRecorderLeavesTheKeyboardThere) {
    const long row = showWithMailTag();
    ASSERT_GE(row, 0);
    const auto tag = TagManager::shared()->tagWithName("Mail");
    ASSERT_TRUE(tag);
    tag->setHotkey(KeyCombo::make(Key::j, mf::command | mf::option));
    const auto manager = rightClickSidebarRow(row);
    ASSERT_TRUE(manager->sectionViewPopover->isShown());
    const auto popup = manager->sectionViewPopupViewController();
    const auto popupWindow = popup->view()->window();
    for (const auto& recorder : {popup->hotkey.lock(), popup->hotkeyLaunchAll.lock()}) {
        ASSERT_TRUE(recorder);
        clickOn(recorder);
        ASSERT_TRUE(recorder->isRecording);
        userinput::key(*popupWindow, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(recorder->isRecording) << "Escape went on recording";
        EXPECT_TRUE(manager->sectionViewPopover->isShown()) << "the first Escape closed the popup";
        EXPECT_EQ(popupWindow->firstResponder(), std::static_pointer_cast<platform::Responder>(recorder))
            << "the keyboard left the recorder";
        EXPECT_EQ(popupWindow->focusRingView(), std::static_pointer_cast<platform::View>(recorder))
            << "no control shows the keyboard";
        userinput::key(*popupWindow, Qt::Key_Space);
        settle();
        EXPECT_TRUE(recorder->isRecording) << "Space did not record again";
        userinput::key(*popupWindow, Qt::Key_Escape);
        settle();
    }
    userinput::key(*popupWindow, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(manager->sectionViewPopover->isShown()) << "Escape from the recorder left the popup open";
    EXPECT_TRUE(tag->hotkey() && *tag->hotkey() == *KeyCombo::make(Key::j, mf::command | mf::option));
    EXPECT_FALSE(tag->hotkeyLaunchAll());
}

// A right click on a sidebar tag opens its popup: both recorders take a
// chord, the colour circles, clear button, hue slider, icon grid and Default
// Icon change the tag, Launch All opens the tag's entries, Delete Tag asks
// first.
TEST_F(MainWindowControlsInputTest, TheSidebarTagPopupsControlsWorkByHand) {
    auto mail = mainwindowsupport::link("Mail entry");
    mail->setTags({"Mail"});
    showWith({mail, mainwindowsupport::link("Other")});
    const auto sidebar = main()->sectionView.lock();
    auto rowOf = [&](const std::string& name) {
        for (long row = 0; row < sidebar->numberOfRows(); ++row) {
            const auto item = std::dynamic_pointer_cast<SourceListItem>(sidebar->itemAtRow(row));
            if (item && item->name() == name) return row;
        }
        return -1L;
    };
    const auto manager = sidebar->popupMenu;
    auto open = [&] {
        const long row = rowOf("Mail");
        ASSERT_GE(row, 0) << "the tag is not in the sidebar";
        const platform::Rect r = sidebar->rectOfRow(row);
        userinput::rightClick(*window, sidebar->convertPointToWindow(platform::Point{r.midX(), r.midY()}));
        settle();
        ASSERT_TRUE(manager->sectionViewPopover->isShown()) << "a right click on a tag opens its popup";
    };
    auto buttonTitled = [&](const std::string& title) {
        std::shared_ptr<platform::Button> found;
        manager->sectionViewPopupViewController()->view()->forEachInTree([&](platform::View& v) {
            if (auto* b = dynamic_cast<platform::Button*>(&v); b && b->title() == title)
                found = std::static_pointer_cast<platform::Button>(b->shared_from_this());
        });
        EXPECT_TRUE(found) << "no button " << title;
        return found;
    };
    const auto tag = TagManager::shared()->tagWithName("Mail");
    ASSERT_TRUE(tag);

    open();
    auto popup = manager->sectionViewPopupViewController();
    auto popupWindow = popup->view()->window();
    for (const auto& [recorder, key] : {std::pair{popup->hotkey.lock(), Qt::Key_M}, {popup->hotkeyLaunchAll.lock(), Qt::Key_N}}) {
        clickOn(recorder);
        ASSERT_TRUE(recorder->isRecording);
        userinput::key(*popupWindow, key, Qt::ControlModifier | Qt::ShiftModifier);
        settle();
    }
    EXPECT_TRUE(tag->hotkey() && *tag->hotkey() == *KeyCombo::make(Key::m, mf::command | mf::shift));
    EXPECT_TRUE(tag->hotkeyLaunchAll() && *tag->hotkeyLaunchAll() == *KeyCombo::make(Key::n, mf::command | mf::shift));

    auto reopenIfClosed = [&] {
        if (manager->sectionViewPopover->isShown()) return;
        mainwindowsupport::present(MainWindowState::window);
        window = FreltManager::shared()->windowControllerMain()->window();
        settle();
        open();
    };

    // A colour circle, then the clear button takes the colour away.
    clickOn(popup->colorCircles[0].lock());
    EXPECT_EQ(tag->color(), TagAppearancePopupViewController::presetColors()[0]);
    reopenIfClosed();
    std::shared_ptr<platform::View> clear;
    popup->view()->forEachInTree([&](platform::View& v) {
        if (dynamic_cast<DrawnButtonDelete*>(&v)) clear = std::static_pointer_cast<platform::View>(v.shared_from_this());
    });
    ASSERT_TRUE(clear) << "the popup has no clear button";
    clickOn(clear);
    EXPECT_FALSE(tag->color()) << "the clear button left the colour";

    // "Icon…" shows the icon grid, whose clicked icon is the tag's.
    reopenIfClosed();
    const auto grid = popup->iconChooseCollectionView.lock();
    ASSERT_TRUE(grid);
    clickOn(buttonTitled("Icon…"));
    ASSERT_FALSE(grid->isHiddenOrHasHiddenAncestor()) << "Icon… did not show the icons";
    const auto icon = grid->itemAtIndexPath({0, 5});
    ASSERT_TRUE(icon && icon->isViewLoaded());
    clickOn(icon->view());
    EXPECT_EQ(tag->tagSymbol(), TagManager::shared()->iconNames()[5]);

    // The hue slider dragged to its middle colours the tag.
    reopenIfClosed();
    const auto slider = popup->colorSlider.lock();
    ASSERT_TRUE(slider && slider->window());
    const platform::Rect s = slider->bounds();
    userinput::drag(*slider->window(), slider->convertPointToWindow({s.minX() + 2, s.midY()}),
                    slider->convertPointToWindow({s.midX(), s.midY()}));
    settle();
    EXPECT_EQ(tag->color(), slider->currentColor()) << "the dragged slider did not colour the tag";

    // "Default Icon" (under the grid) gives back the plain symbol and no colour.
    reopenIfClosed();
    if (grid->isHiddenOrHasHiddenAncestor()) clickOn(buttonTitled("Icon…"));
    clickOn(buttonTitled("Default Icon"));
    EXPECT_EQ(tag->tagSymbol(), TagManager::defaultTag);
    EXPECT_FALSE(tag->color()) << "Default Icon kept the colour";

    reopenIfClosed();
    workspace->clearCalls();
    clickOn(buttonTitled("Launch All"));
    drain();
    EXPECT_TRUE(runUntil([&] { return !workspace->calls().empty(); }, std::chrono::seconds(2)))
        << "Launch All opened nothing";

    if (!manager->sectionViewPopover->isShown()) {
        mainwindowsupport::present(MainWindowState::window);
        window = FreltManager::shared()->windowControllerMain()->window();
        settle();
        open();
    }
    const auto question = userinput::pressInMessageBox("OK");
    clickOn(buttonTitled("Delete Tag"));
    runUntil([&] { return question->done(); }, std::chrono::seconds(1));
    drain();
    EXPECT_TRUE(question->done()) << "deleting did not ask";
    EXPECT_FALSE(TagManager::shared()->tagWithName("Mail"));
}


// Deleting a tag whose name begins with a number and goes on in Hebrew asks
// about it with the name read right to left, the number at its right, as
// the name is shown everywhere else; the English sentence around it keeps
// its order. Unset apart, the number took the sentence's direction and
// stood at the left.
TEST_F(MainWindowControlsInputTest, TheQuestionBeforeDeletingAHebrewTagReadsTheNameInItsOwnOrder) {
    const std::string name = "2024 \u05D3\u05D5\u05D7";
    auto report = mainwindowsupport::link("Report entry");
    report->setTags({name});
    showWith({report, mainwindowsupport::link("Other")});
    const auto sidebar = main()->sectionView.lock();
    long row = -1;
    for (long r = 0; r < sidebar->numberOfRows() && row < 0; ++r) {
        const auto item = std::dynamic_pointer_cast<SourceListItem>(sidebar->itemAtRow(r));
        if (item && item->name() == name) row = r;
    }
    ASSERT_GE(row, 0) << "the tag is not in the sidebar";
    const platform::Rect r = sidebar->rectOfRow(row);
    userinput::rightClick(*window, sidebar->convertPointToWindow(platform::Point{r.midX(), r.midY()}));
    settle();
    const auto manager = sidebar->popupMenu;
    ASSERT_TRUE(manager->sectionViewPopover->isShown()) << "a right click on a tag opens its popup";
    std::shared_ptr<platform::Button> remove;
    manager->sectionViewPopupViewController()->view()->forEachInTree([&](platform::View& v) {
        if (auto* b = dynamic_cast<platform::Button*>(&v); b && b->title() == "Delete Tag")
            remove = std::static_pointer_cast<platform::Button>(b->shared_from_this());
    });
    ASSERT_TRUE(remove);

    QString said;
    const auto question = userinput::pressInMessageBox("Cancel", &said);
    clickOn(remove);
    runUntil([&] { return question->done(); }, std::chrono::seconds(2));
    drain();
    ASSERT_TRUE(question->done()) << "deleting did not ask";
    EXPECT_TRUE(TagManager::shared()->tagWithName(name)) << "kept, as Cancel was pressed";
    const QString hebrew = QString::fromUtf8("\u05D3\u05D5\u05D7");
    ASSERT_TRUE(said.contains(hebrew) && said.contains(QStringLiteral("will be deleted"))) << said.toStdString();
    EXPECT_GT(visualX(said, QStringLiteral("2024")), visualX(said, hebrew)) << "the number left the name's order: " << said.toStdString();
    EXPECT_LT(visualX(said, QStringLiteral("The entry")), visualX(said, QStringLiteral("2024"))) << said.toStdString();
    EXPECT_GT(visualX(said, QStringLiteral("will be")), visualX(said, QStringLiteral("2024"))) << said.toStdString();
}

// On a screen lower than the tag popup with its icons shown (1024 by 600 at
// a scale of 1.5, 1366 by 768 at 2) the popup lies wholly on it and its
// buttons at the bottom are there to click: it kept its 487 points, and
// Launch All and Delete Tag lay below the screen's edge.
TEST_F(MainWindowControlsInputTest, OnALowScreenTheTagPopupWithItsIconsFitsAndKeepsItsButtonsInReach) {
    for (const platform::Rect screen : {platform::Rect(0, 0, 683, 400), platform::Rect(0, 0, 683, 384)}) {
        SCOPED_TRACE(std::to_string(int(screen.width())) + " by " + std::to_string(int(screen.height())));
        platform::Screen::setScreens({{screen, screen, "low", 1}});
        const long row = showWithMailTag();
        const auto sidebar = main()->sectionView.lock();
        ASSERT_GE(row, 0) << "the tag is not in the sidebar";
        sidebar->scrollRowToVisible(row);
        settle();
        const auto manager = rightClickSidebarRow(row);
        ASSERT_TRUE(manager->sectionViewPopover->isShown()) << "a right click on a tag opens its popup";
        const auto popup = manager->sectionViewPopupViewController();
        const auto popupWindow = popup->view()->window();
        ASSERT_TRUE(popupWindow);
        std::map<std::string, std::shared_ptr<platform::Button>> buttons;
        popup->view()->forEachInTree([&](platform::View& v) {
            if (auto* b = dynamic_cast<platform::Button*>(&v); b && !b->title().empty())
                buttons[b->title()] = std::static_pointer_cast<platform::Button>(b->shared_from_this());
        });
        ASSERT_TRUE(buttons.count("Icon…") && buttons.count("Launch All") && buttons.count("Delete Tag"));
        clickOn(buttons["Icon…"]);
        ASSERT_FALSE(popup->iconChooseCollectionView.lock()->isHiddenOrHasHiddenAncestor())
            << "Icon… did not show the icons";

        const platform::Rect f = popupWindow->frame();
        EXPECT_TRUE(f.minX() >= screen.minX() && f.minY() >= screen.minY() && f.maxX() <= screen.maxX() &&
                    f.maxY() <= screen.maxY())
            << "the popup lies at " << f.minX() << ", " << f.minY() << " by " << f.width() << " x " << f.height();
        const platform::Rect inside = popupWindow->contentView()->bounds();
        for (const auto& [title, button] : buttons) {
            const platform::Rect b = button->convertRectToView(button->bounds(), nullptr);
            EXPECT_TRUE(inside.contains(b.origin) && b.maxX() <= inside.maxX() + 0.5 && b.maxY() <= inside.maxY() + 0.5)
                << title << " lies outside the popup at " << b.minX() << ", " << b.minY();
        }
        workspace->clearCalls();
        clickOn(buttons["Launch All"]);
        drain();
        EXPECT_TRUE(runUntil([&] { return !workspace->calls().empty(); }, std::chrono::seconds(2)))
            << "Launch All was not reached";
        if (manager->sectionViewPopover->isShown()) manager->sectionViewPopover->close();
        FreltManager::shared()->closeAllWindows();
        settle();
    }
}

// Every button of the tag popup that Tab reaches shows its whole ring: the
// buttons at the popup's edges (Icon…, which has the keyboard as the popup
// opens, Launch All and Delete Tag) stood at the edges of their rows, which
// cut the ring off on that side.
TEST_F(MainWindowControlsInputTest, TheTagPopupsButtonsShowTheirWholeFocusRing) {
    const long row = showWithMailTag();
    ASSERT_GE(row, 0) << "the tag is not in the sidebar";
    const auto manager = rightClickSidebarRow(row);
    ASSERT_TRUE(manager->sectionViewPopover->isShown()) << "a right click on a tag opens its popup";
    const auto popupWindow = manager->sectionViewPopupViewController()->view()->window();
    std::set<std::string> ringed;
    for (int i = 0; i < 40 && ringed.size() < 3; ++i) {
        const auto ring = popupWindow->focusRingView();
        if (const auto button = std::dynamic_pointer_cast<platform::Button>(ring); button && !button->title().empty()) {
            ringed.insert(button->title());
            // The ring's room round the button, in each view it is drawn in.
            platform::Rect around = button->focusRingMaskBounds().insetBy(-4, -4);
            for (std::shared_ptr<platform::View> v = button; v->superview(); v = v->superview()) {
                around = v->convertRectToView(around, v->superview());
                const platform::Rect room = v->superview()->bounds();
                EXPECT_TRUE(around.minX() >= room.minX() && around.maxX() <= room.maxX() &&
                            around.minY() >= room.minY() && around.maxY() <= room.maxY())
                    << button->title() << "'s ring is cut off";
            }
        }
        userinput::key(*popupWindow, Qt::Key_Tab);
        settle();
    }
    EXPECT_EQ(ringed, (std::set<std::string>{"Icon…", "Launch All", "Delete Tag"}));
    manager->sectionViewPopover->close();
}

// The tag popup's icons by keyboard: Tab reaches the grid, which shows a
// ring round it, and the arrows walk the grid, each icon reached becoming
// the tag's and drawn as chosen. Before, the grid took the keyboard but
// showed no ring and did nothing with the arrows.
TEST_F(MainWindowControlsInputTest, TheArrowsWalkTheTagPopupsIconsAndEachOneReachedIsTheTags) {
    const long row = showWithMailTag();
    ASSERT_GE(row, 0) << "the tag is not in the sidebar";
    const auto popup = tagPopupWithIcons(row);
    ASSERT_TRUE(popup);
    const auto manager = main()->sectionView.lock()->popupMenu;
    const auto popupWindow = popup->view()->window();
    const auto grid = popup->iconChooseCollectionView.lock();

    for (int i = 0; i < 40 && popupWindow->firstResponder() != grid; ++i) {
        userinput::key(*popupWindow, Qt::Key_Tab);
        settle();
    }
    ASSERT_EQ(popupWindow->firstResponder(), grid) << "Tab never reached the icons";
    const auto ring = popupWindow->focusRingView();
    ASSERT_TRUE(ring) << "the icons took the keyboard without a ring";
    const platform::Rect ringed = ring->convertRectToView(ring->bounds(), nullptr);
    const platform::Rect inside = popupWindow->contentView()->bounds();
    EXPECT_TRUE(inside.contains(ringed.origin) && ringed.maxY() <= inside.maxY() + 0.5)
        << "the ring lies out of sight, at " << ringed.minY() << " to " << ringed.maxY();

    const auto tag = TagManager::shared()->tagWithName("Mail");
    ASSERT_TRUE(tag);
    const auto& names = TagManager::shared()->iconNames();
    const long perRow = static_cast<long>(grid->collectionViewLayout()->itemsPerRow(grid->bounds().width()));
    ASSERT_GT(perRow, 2);
    ASSERT_GT(static_cast<long>(names.size()), 2 * perRow);
    struct Step {
        Qt::Key key;
        long reached;
    };
    for (const Step step : {Step{Qt::Key_Right, 0}, Step{Qt::Key_Right, 1}, Step{Qt::Key_Down, 1 + perRow},
                            Step{Qt::Key_Left, perRow}, Step{Qt::Key_Up, 0}, Step{Qt::Key_Up, 0}}) {
        SCOPED_TRACE(step.reached);
        userinput::key(*popupWindow, step.key);
        settle();
        EXPECT_EQ(tag->tagSymbol(), names[static_cast<std::size_t>(step.reached)]);
        EXPECT_EQ(grid->selectionIndexPaths(), (std::set<platform::IndexPath>{{0, step.reached}}));
        const auto chosen = std::dynamic_pointer_cast<platform::Box>(grid->itemAtIndexPath({0, step.reached})->view());
        ASSERT_TRUE(chosen);
        EXPECT_FALSE(chosen->isTransparent()) << "the icon reached is not drawn as chosen";
    }
    EXPECT_EQ(popupWindow->firstResponder(), grid) << "the arrows took the keyboard away from the icons";
    manager->sectionViewPopover->close();
}

// A tag's own row in the list, there while a search finds the tag, shows
// the colour and the icon given in the tag's popup at once, as the tag's
// sidebar row does: it went on showing the old ones until the list was next
// filled, the popup shown beside it with the new ones.
TEST_F(MainWindowControlsInputTest, ATagsRowInTheListFollowsItsPopupAtOnce) {
    auto mail = mainwindowsupport::link("Mail entry");
    mail->setTags({"Mail"});
    const auto tagEntry = TableViewItem::initForTag("Mail", ProxyTags::entryName("Mail"));
    showWith({mail, mainwindowsupport::link("Other"), tagEntry});
    // The tag chosen in the sidebar, then a search typed there that finds it.
    const long row = sidebarRowOf("Mail");
    ASSERT_GE(row, 0) << "the tag is not in the sidebar";
    clickSidebarRow(row);
    userinput::type(*window, "Mai");
    settle();
    // The view that shows the tag's symbol in its row of the list.
    const auto symbolInList = [&]() -> std::shared_ptr<platform::ImageView> {
        long at = 0;
        while (at < table()->numberOfRows() && MainTableView::currentEntry(at) != tagEntry) ++at;
        const auto cell = at < table()->numberOfRows() ? table()->entryCellAtRow(at) : nullptr;
        return cell ? cell->imageOverlay.lock() : nullptr;
    };
    // How many points of that symbol the screen shows near `colour`.
    const auto pointsNear = [&](const platform::Color& colour) {
        const auto symbol = symbolInList();
        const auto c = colour.sRGBComponents();
        if (!symbol || !c) return 0;
        const platform::Rect r = symbol->convertRectToView(symbol->bounds(), nullptr);
        const QImage picture =
            onScreen(widgetOf(*window)).copy(QRectF(r.minX(), r.minY(), r.width(), r.height()).toAlignedRect());
        int near = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor p = picture.pixelColor(x, y);
                if (std::abs(p.redF() - c->red) + std::abs(p.greenF() - c->green) + std::abs(p.blueF() - c->blue) < 0.25)
                    ++near;
            }
        return near;
    };
    ASSERT_TRUE(symbolInList()) << "the search shows no row of the tag";

    const auto manager = rightClickSidebarRow(row);
    ASSERT_TRUE(manager->sectionViewPopover->isShown()) << "a right click on a tag opens its popup";
    const auto popup = manager->sectionViewPopupViewController();
    ASSERT_TRUE(symbolInList()) << "the tag's row left the list as its popup opened";
    std::shared_ptr<platform::Button> iconButton;
    popup->view()->forEachInTree([&](platform::View& v) {
        if (auto* b = dynamic_cast<platform::Button*>(&v); b && b->title() == "Icon…")
            iconButton = std::static_pointer_cast<platform::Button>(b->shared_from_this());
    });
    ASSERT_TRUE(iconButton);
    const auto tag = TagManager::shared()->tagWithName("Mail");
    ASSERT_TRUE(tag);
    const auto& colours = TagAppearancePopupViewController::presetColors();
    struct Case {
        const char* name;
        std::function<void()> choose;
        platform::Color colour;
    };
    const std::vector<Case> cases{
        {"the blue circle", [&] { clickOn(popup->colorCircles[2].lock()); }, colours[2]},
        {"the red circle", [&] { clickOn(popup->colorCircles[0].lock()); }, colours[0]},
        {"an icon, in red",
         [&] {
             clickOn(iconButton);
             const auto grid = popup->iconChooseCollectionView.lock();
             ASSERT_TRUE(grid && !grid->isHiddenOrHasHiddenAncestor()) << "Icon… did not show the icons";
             const auto icon = grid->itemAtIndexPath({0, 5});
             ASSERT_TRUE(icon && icon->isViewLoaded());
             clickOn(icon->view());
             ASSERT_EQ(tag->tagSymbol(), TagManager::shared()->iconNames()[5]);
         },
         colours[0]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.choose();
        ASSERT_TRUE(manager->sectionViewPopover->isShown());
        const auto symbol = symbolInList();
        ASSERT_TRUE(symbol);
        EXPECT_TRUE(symbol->image() && symbol->image()->name() == tag->tagSymbol())
            << "the tag's row in the list shows another symbol than the tag's";
        EXPECT_GT(pointsNear(c.colour), 10) << "the tag's row in the list is not in the colour chosen";
    }
    manager->sectionViewPopover->close();
}

// The icon chosen in the tag popup stays readable on the mark that shows it
// chosen, in the tag's own colour, in light and dark: the mark's light tint
// of the selection colour was drawn as the solid selection colour, on which
// a blue tag's line drawing all but vanished.
TEST_F(MainWindowControlsInputTest, TheIconChosenInTheTagPopupStandsOutFromItsMark) {
    const long row = showWithMailTag();
    ASSERT_GE(row, 0) << "the tag is not in the sidebar";
    for (const auto& look : {platform::appearance::aqua, platform::appearance::darkAqua}) {
        SCOPED_TRACE(look);
        platform::Application::shared()->setAppearance(look);
        const auto popup = tagPopupWithIcons(row);
        ASSERT_TRUE(popup);
        const auto manager = main()->sectionView.lock()->popupMenu;
        const auto popupWindow = popup->view()->window();
        clickOn(popup->colorCircles[2].lock());  // blue, as the selection is
        const auto grid = popup->iconChooseCollectionView.lock();
        // The first icon, a tag drawn in lines.
        const auto chosen = grid->itemAtIndexPath({0, 0})->view();
        clickOn(chosen);
        ASSERT_EQ(grid->selectionIndexPaths(), (std::set<platform::IndexPath>{{0, 0}}));
        const auto tag = TagManager::shared()->tagWithName("Mail");
        ASSERT_TRUE(tag && tag->color());

        const QImage drawn = repaintedWhole(widgetOf(*popupWindow));
        const platform::EdgeInsets e = popupWindow->decorationInsets();
        const platform::Rect frame = chosen->convertRectToView(chosen->bounds(), nullptr);
        // The mark is what most of the cell shows; the drawing's strongest
        // point against it is its ink.
        std::map<QRgb, int> seen;
        for (int y = int(frame.minY() + e.top) + 2; y < int(frame.maxY() + e.top) - 2; ++y)
            for (int x = int(frame.minX() + e.left) + 2; x < int(frame.maxX() + e.left) - 2; ++x)
                ++seen[drawn.pixel(x, y)];
        ASSERT_FALSE(seen.empty());
        const QRgb mark =
            std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        auto rgba = [](QRgb c) { return platform::Color::RGBA{qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0, 1}; };
        double best = 1;
        for (const auto& [colour, count] : seen) {
            const double l1 = contrast::luminance(rgba(colour)), l2 = contrast::luminance(rgba(mark));
            best = std::max(best, (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05));
        }
        EXPECT_GE(best, 2.0) << "the chosen icon against its mark (" << qRed(mark) << ", " << qGreen(mark) << ", "
                             << qBlue(mark) << ")";
        manager->sectionViewPopover->close();
        settle();
    }
    platform::Application::shared()->setAppearance(std::nullopt);
}

// For an application the search found: Open Folder shows it in the file
// manager (or says it cannot), Hide takes it out of the list.
TEST_F(MainWindowControlsInputTest, OpenFolderAndHideInTheEntryPopupOfAFoundApplication) {
    const auto path = home() / "apps" / "atlas.desktop";
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=Atlas\n";
    const auto atlas = testsupport::lookedAtApplication(path.string(), "Atlas");
    showWith({atlas, mainwindowsupport::link("Beta")});
    const auto manager = table()->popupMenu;
    auto open = [&] {
        long row = -1;
        const auto names = shownNames();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == "Atlas") row = long(i);
        ASSERT_GE(row, 0);
        userinput::rightClick(*window, rowPoint(row));
        settle();
        ASSERT_TRUE(manager->tableViewPopover->isShown());
    };
    open();
    auto popup = manager->tableViewPopupViewController();
    ASSERT_TRUE(popup->btnShowInFinder.lock()->isEnabled());
    workspace->clearCalls();
    clickOn(popup->btnShowInFinder.lock());
    EXPECT_TRUE(runUntil([&] { return !workspace->calls().empty(); }, std::chrono::seconds(2)))
        << "Open Folder asked the desktop for nothing";
    const auto reopen = [&] {
        if (!manager->tableViewPopover->isShown()) {
            mainwindowsupport::present(MainWindowState::window);
            window = FreltManager::shared()->windowControllerMain()->window();
            settle();
            open();
        }
        popup = manager->tableViewPopupViewController();
    };

    // A desktop with no way to show a folder (no file manager, no
    // application for folders): that is said, not left to a window that
    // never comes.
    reopen();
    workspace->selectFileSucceeds = false;
    QString said;
    const auto alert = userinput::pressInMessageBox("OK", &said);
    clickOn(popup->btnShowInFinder.lock());
    EXPECT_TRUE(runUntil([&] { return alert->done(); }, std::chrono::seconds(3))) << "nothing was said";
    EXPECT_TRUE(said.startsWith("The folder could not be opened\n" + QString::fromStdString(path.string()) + ": "))
        << said.toStdString();
    workspace->selectFileSucceeds = true;

    reopen();
    ASSERT_TRUE(popup->btnHide.lock()->isEnabled());
    clickOn(popup->btnHide.lock());
    drain();
    EXPECT_FALSE(atlas->isVisible()) << "Hide left the entry visible";
}

}  // namespace

