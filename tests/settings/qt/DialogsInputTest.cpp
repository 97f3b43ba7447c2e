// The Tags dialog and the backup dialog worked by hand on the Qt backend:
// tags renamed in their rows by clicks and keys (the question answered in
// its message box), hotkeys recorded, a tag removed, its symbol chosen, a
// backup made and a restore asked for.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <unicode/locid.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <map>
#include <optional>

#include "SettingsInputSupport.h"
#include "drawing/DrawnViews.h"
#include "app/FirstRunViewController.h"
#include "exchange/ExportData.h"
#include "exchange/ExportImportManager.h"
#include "exchange/ExportVersionedBackup.h"
#include "hotkeys/HotKeyManager.h"
#include "hotkeys/RecordView.h"
#include "mainwindow/TagAppearancePopup.h"
#include "mainwindow/TagTableViewPopup.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Beep.h"
#include "platform/appkit/CollectionView.h"
#include "platform/appkit/ContainerViews.h"
#include "platform/appkit/GraphicsContext.h"
#include "drawing/controls/ColorSlider.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/TextView.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "settings/ConfigCells.h"
#include "settings/config/ConfigSearchField.h"
#include "settings/config/ConfigWindowController.h"
#include "sources/icons/IconImages.h"
#include "settings/dialogs/TagsDialog.h"
#include "settings/dialogs/VersionedBackupDialog.h"
#include "settings/window/ConfigTabViewController_Settings.h"
#include "store/DataStorage.h"
#include "store/TagManager.h"
#include "support/SlowDisk.h"

using namespace frelt;
using Strings = std::vector<std::string>;
namespace mf = frelt::modifierflags;

namespace {

class DialogsInputTest : public SettingsInputTest {
protected:
    void SetUp() override {
        SettingsInputTest::SetUp();
        config().loadConfig();
        config().neverRemindMeRenameTagDialog = false;
        config().neverRemindMeRemoveTagDialog = false;
    }
    TableViewItem::Ptr addFile(const std::string& name, const Strings& tags) {
        const auto path = root() / "data" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        auto entry = TableViewItem::initForExternalNonSpotlightObject(path.string());
        entry->setTags(tags);
        EXPECT_EQ(DataStorage::shared()->addToAllData(entry), DataStorage::addResultAdded);
        return entry;
    }
};

class TagsDialogInputTest : public DialogsInputTest {
protected:
    void SetUp() override {
        DialogsInputTest::SetUp();
        addFile("plan.txt", {"Work|Mail"});
        addFile("list.txt", {"Home"});
        DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
        drain();
        window = show(FreltWindowEnum::tags);
        ASSERT_TRUE(window && window->isVisible());
        dialog = std::dynamic_pointer_cast<ConfigViewControllerTags>(window->contentViewController());
        ASSERT_TRUE(dialog);
        table = dialog->tagTableView.lock();
        ASSERT_TRUE(table);
    }
    static Strings registeredNames() {
        Strings names;
        for (const auto& tag : TagManager::shared()->allAvailableTags()->toVector()) names.push_back(tag->tagName());
        return names;
    }
    std::shared_ptr<platform::Button> removeTagButton() const {
        for (const auto& v : dialog->view()->subviews())
            if (auto b = std::dynamic_pointer_cast<platform::Button>(v); b && b->title() == "Remove Tag") return b;
        return nullptr;
    }
    static long rowOf(const std::string& name) {
        const auto names = registeredNames();
        return long(std::find(names.begin(), names.end(), name) - names.begin());
    }
    template <class Cell>
    std::shared_ptr<Cell> cell(const char* column, long row) const {
        return std::dynamic_pointer_cast<Cell>(table->viewAtColumn(table->columnWithIdentifier(column), row, true));
    }
    std::shared_ptr<CustomTextFieldForEditingTags> nameField(const std::string& name) const {
        const auto c = cell<TableViewCellConfigEditTags>(ConfigViewControllerTags::columnEntry, rowOf(name));
        return c ? c->tokenTextfield.lock() : nullptr;
    }
    Strings shownNames() const {
        Strings names;
        for (long row = 0; row < table->numberOfRows(); ++row) {
            const auto c = cell<TableViewCellConfigEditTags>(ConfigViewControllerTags::columnEntry, row);
            names.push_back(c ? c->tokenTextfield.lock()->stringValue() : "<no cell>");
        }
        return names;
    }
    // As a person renames: a click selects the row, a second click on the
    // name edits it, Ctrl+A and the new name replace it, Return commits and
    // the question is answered with `answer`.
    void rename(const std::string& from, const QString& typed, const QString& answer) {
        const auto field = nameField(from);
        ASSERT_TRUE(field);
        if (table->selectedRow() != rowOf(from)) {
            clickOn(field);
            EXPECT_EQ(table->selectedRow(), rowOf(from));
            EXPECT_FALSE(field->currentEditor()) << "the first click only selects";
        }
        clickOn(field);
        ASSERT_TRUE(field->currentEditor()) << "a click on the name of the selected row edits it";
        userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
        userinput::type(*window, typed);
        const auto question = userinput::pressInMessageBox(answer);
        userinput::key(*window, Qt::Key_Return);
        settle();
        EXPECT_TRUE(question->done()) << "no question was asked";
        drain();
    }

    // Two clicks edit the name of `name`'s row; `typed` replaces it.
    void typeOverName(const std::string& name, const QString& typed) {
        const auto field = nameField(name);
        ASSERT_TRUE(field);
        clickOn(field);
        clickOn(field);
        ASSERT_TRUE(field->currentEditor());
        userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
        userinput::type(*window, typed);
    }

    // `input` ends a rename, whose question is answered with OK.
    void answerOKAfter(const std::function<void()>& input) {
        const auto question = userinput::pressInMessageBox("OK");
        input();
        settle();
        ASSERT_TRUE(question->done());
        drain();
        // The offscreen platform now and then leaves the program inactive
        // once the question goes, where a window manager gives the focus
        // back to the dialog.
        if (!window->isKeyWindow()) {
            platform::Application::shared()->activate();
            window->makeKeyWindow();
            settle();
        }
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<ConfigViewControllerTags> dialog;
    std::shared_ptr<TagTableView> table;
};

TEST_F(TagsDialogInputTest, ATagIsRenamedInItsRowAndTheQuestionIsAnsweredByAClick) {
    rename("Work|Mail", "Job|Mail", "Cancel");
    EXPECT_NE(TagManager::shared()->tagWithName("Work|Mail"), nullptr) << "declined: nothing changes";
    EXPECT_EQ(shownNames(), registeredNames()) << "the field shows the old name again";

    rename("Work|Mail", "Job|Mail", "OK");
    const auto names = registeredNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Job|Mail"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Work|Mail"), names.end());
    EXPECT_EQ(shownNames(), names) << "the whole table shows the new names";
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table))
        << "Return gave the keyboard back to the table";
}

// A tag every entry carries, renamed by hand and the dialog closed by
// Escape: the sidebar counts the entries under the new name and shows no
// old one, the search finds the entry that stands for the tag by its new
// name only, the tag's list holds every entry, and the save the change set
// going writes the new name into every stored entry.
TEST_F(TagsDialogInputTest, ATagEveryEntryCarriesRenamedReachesTheSidebarTheSearchAndTheSettingsFile) {
    addFile("notes.txt", {"Home"});
    // The tags stand in the list as entries, as after a launch.
    DataStorage::shared()->setEnableDataProxies(true);
    std::size_t carriers = 0;
    DataStorage::shared()->allData()->forEach([&](const TableViewItem::Ptr& entry) {
        auto tags = entry->tags();
        tags.push_back("Everyone");
        entry->setTags(tags);
        if (entry->shouldSavedToConfig()) ++carriers;
    });
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    table->reloadData();
    settle();
    const auto registry = TagManager::shared();
    ASSERT_TRUE(registry->visibleTagWithName("Everyone"));
    const auto counted = registry->visibleTagWithName("Everyone")->tagUseCounter();
    ASSERT_GE(counted, 3);
    const auto filter = DataStorage::shared()->filterCurrentData();
    const auto shown = [] {
        return DataStorage::shared()->currentData()->map([](const TableViewItem::Ptr& e) { return e->name(); });
    };
    filter->setTagFilter("Everyone");
    const Strings carrying = shown();
    ASSERT_EQ(carrying.size(), std::size_t(counted));
    filter->resetFilter();
    filter->applyFilter();
    config().saveConfigTimerReason.clear();

    rename("Everyone", "Everybody", "OK");
    // As answerOKAfter() does: the offscreen platform may leave the program
    // inactive once the question goes.
    if (!window->isKeyWindow()) {
        platform::Application::shared()->activate();
        window->makeKeyWindow();
        settle();
    }
    userinput::key(*window, Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)));
    drain();

    const auto renamed = registry->visibleTagWithName("Everybody");
    ASSERT_TRUE(renamed) << "the sidebar shows the new name";
    EXPECT_EQ(renamed->tagUseCounter(), counted);
    EXPECT_FALSE(registry->visibleTagWithName("Everyone")) << "and not the old one";
    EXPECT_EQ(registry->visibleTagWithName("Home")->tagUseCounter(), 2) << "the other tags keep their counts";

    config().searchForTags = true;
    filter->setSearchString("every");
    EXPECT_EQ(shown(), Strings{"Tag [Everybody]"});
    filter->setSearchString("");
    filter->setTagFilter("Everybody");
    EXPECT_EQ(shown(), carrying);
    filter->setTagFilter("Everyone");
    EXPECT_TRUE(shown().empty());

    EXPECT_EQ(config().saveConfigTimerReason, "TableViewItem: Tag changed") << "the change sets the save going";
    config().saveConfigTimer()->fire();
    drain();
    const auto archive = config().defaults->dataForKey(DefaultsKeys::applicationData);
    ASSERT_TRUE(archive);
    const auto decoded = platform::KeyedUnarchiver::unarchiveTopLevelObject(*archive);
    ASSERT_TRUE(decoded && decoded.object.asArray());
    std::size_t stored = 0;
    for (const auto& object : *decoded.object.asArray()) {
        const auto entry = object.as<TableViewItem>();
        ASSERT_TRUE(entry);
        const auto tags = entry->tags();
        EXPECT_EQ(std::count(tags.begin(), tags.end(), "Everyone"), 0) << entry->name();
        stored += std::count(tags.begin(), tags.end(), "Everybody");
    }
    EXPECT_EQ(stored, carriers) << "every stored entry carries the new name";
}

TEST_F(TagsDialogInputTest, BothRecordersOfARowTakeAChordAndRefuseOneInUse) {
    const auto used = combo(Key::u, mf::command);
    ASSERT_TRUE(HotKeyCenter::shared()->registerHotKey(HotKey::make("entry", used, HotKey::ActionQueue::main, nullptr)));
    const long row = rowOf("Home");
    const auto home = TagManager::shared()->tagWithName("Home");
    const auto show = cell<TableViewCellConfigEditTagsHotkeyView>(ConfigViewControllerTags::columnHotkey, row);
    const auto launch =
        cell<TableViewCellConfigEditTagsHotkeyLaunchAll>(ConfigViewControllerTags::columnHotkeyLaunchAll, row);
    ASSERT_TRUE(show && launch);

    const auto recorder = show->hotkey.lock();
    clickOn(recorder);
    ASSERT_TRUE(recorder->isRecording);
    userinput::key(*window, Qt::Key_U, Qt::ControlModifier);
    settle();
    EXPECT_EQ(home->hotkey(), nullptr) << "a registered combination is refused";
    userinput::key(*window, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_TRUE(same(home->hotkey(), combo(Key::k, mf::command | mf::shift)));
    EXPECT_EQ(home->hotkeyLaunchAll(), nullptr) << "each cell writes its own hotkey";

    const auto launchRecorder = launch->hotkey.lock();
    clickOn(launchRecorder);
    ASSERT_TRUE(launchRecorder->isRecording);
    userinput::key(*window, Qt::Key_L, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(same(home->hotkeyLaunchAll(), combo(Key::l, mf::command)));
}

// Pressed in a recorder, a combination another hotkey holds is refused with
// a word on why, which stays while the keys are let go and gives way when
// the next try begins: a beep alone left the user guessing.
TEST_F(TagsDialogInputTest, ARecorderSaysACombinationIsInUseUntilTheNextTry) {
    const auto used = combo(Key::u, mf::command);
    ASSERT_TRUE(HotKeyCenter::shared()->registerHotKey(HotKey::make("entry", used, HotKey::ActionQueue::main, nullptr)));
    const auto home = TagManager::shared()->tagWithName("Home");
    const auto recorder =
        cell<TableViewCellConfigEditTagsHotkeyView>(ConfigViewControllerTags::columnHotkey, rowOf("Home"))->hotkey.lock();
    ASSERT_TRUE(recorder);
    clickOn(recorder);
    ASSERT_TRUE(recorder->isRecording);

    const std::size_t beeps = platform::beepCount();
    userinput::key(*window, Qt::Key_U, Qt::ControlModifier);
    settle();
    EXPECT_EQ(recorder->displayedText(), "Ctrl+U is in use") << "the refusal says nothing";
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    EXPECT_TRUE(recorder->isRecording) << "recording goes on for the next try";
    EXPECT_EQ(home->hotkey(), nullptr);
    EXPECT_TRUE(window->isVisible());

    // Ctrl+W, refused too, is the recorder's: it does not close the window.
    ASSERT_TRUE(HotKeyCenter::shared()->registerHotKey(
        HotKey::make("closing", combo(Key::w, mf::command), HotKey::ActionQueue::main, nullptr)));
    userinput::key(*window, Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(window->isVisible()) << "a refused Ctrl+W closed the window";
    EXPECT_EQ(recorder->displayedText(), "Ctrl+W is in use");

    // The next try takes the place of the word.
    userinput::key(*window, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_TRUE(same(home->hotkey(), combo(Key::k, mf::command | mf::shift)));
    EXPECT_EQ(recorder->displayedText(), "Shift+Ctrl+K");
}

TEST_F(TagsDialogInputTest, RecordersThatTookChordsLeaveNoFocusRingsBehind) {
    QWidget* widget = widgetOf(*window);
    ASSERT_NE(widget, nullptr);
    const std::vector<std::shared_ptr<RecordView>> recorders{
        cell<TableViewCellConfigEditTagsHotkeyView>(ConfigViewControllerTags::columnHotkey, rowOf("Home"))->hotkey.lock(),
        cell<TableViewCellConfigEditTagsHotkeyLaunchAll>(ConfigViewControllerTags::columnHotkeyLaunchAll, rowOf("Home"))
            ->hotkey.lock(),
        cell<TableViewCellConfigEditTagsHotkeyView>(ConfigViewControllerTags::columnHotkey, rowOf("Work|Mail"))
            ->hotkey.lock(),
    };
    const std::vector<Qt::Key> keys{Qt::Key_K, Qt::Key_L, Qt::Key_M};
    for (std::size_t i = 0; i < recorders.size(); ++i) {
        ASSERT_TRUE(recorders[i]);
        clickOn(recorders[i]);
        ASSERT_TRUE(recorders[i]->isRecording);
        userinput::key(*window, keys[i], Qt::ControlModifier | Qt::ShiftModifier);
        settle();
        ASSERT_FALSE(recorders[i]->isRecording) << "the chord was not taken";
    }
    EXPECT_TRUE(matchesImage(onScreen(widget), repaintedWhole(widget), "tags-recorder-rings", PictureTolerance{8, 0.0}))
        << "the window shows focus rings it no longer draws";
}

TEST_F(TagsDialogInputTest, RemoveTagTakesTheRowSelectedByAClickOnceTheQuestionIsAnswered) {
    const auto before = registeredNames();
    const long row = rowOf("Home");
    userinput::click(*window, rowPoint(*table, row, 2));
    settle();
    ASSERT_EQ(table->selectedRow(), row);
    const auto remove = removeTagButton();
    ASSERT_TRUE(remove);

    {
        const auto question = userinput::pressInMessageBox("Cancel");
        clickOn(remove);
        EXPECT_TRUE(question->done());
    }
    EXPECT_EQ(registeredNames(), before) << "declined";
    {
        const auto question = userinput::pressInMessageBox("OK");
        clickOn(remove);
        EXPECT_TRUE(question->done());
    }
    drain();
    Strings expected = before;
    expected.erase(expected.begin() + row);
    EXPECT_EQ(registeredNames(), expected);
    EXPECT_EQ(shownNames(), expected);
}

// The question Remove Tag asks, pressed from the keyboard, has the keyboard
// while it shows: the dialog beneath draws no focus ring meanwhile (the
// button's ring beside the question's focused button showed two places that
// seemed to take the keys), and draws it again once the question went.
TEST_F(TagsDialogInputTest, AQuestionThatHasTheKeyboardLeavesNoFocusRingBeneathIt) {
    userinput::click(*window, rowPoint(*table, rowOf("Home"), 2));
    settle();
    const auto remove = removeTagButton();
    ASSERT_TRUE(remove);
    for (int presses = 0; presses < 20 && window->firstResponder() != remove; ++presses) {
        userinput::key(*window, Qt::Key_Tab);
        settle();
    }
    ASSERT_EQ(window->firstResponder(), remove) << "Tab never reached Remove Tag";
    const auto ringDrawn = [&] {
        platform::RecordingGraphicsContext context;
        window->nativePaint(context, window->contentView()->bounds());
        const auto& ops = context.operations();
        return std::any_of(ops.begin(), ops.end(),
                           [](const std::string& op) { return op.rfind("control focusRing", 0) == 0; });
    };
    ASSERT_TRUE(ringDrawn()) << "the focused button shows no ring";

    std::optional<bool> ringWhileAsked;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (ringWhileAsked || !box || !box->isVisible()) return;
        ringWhileAsked = ringDrawn();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    watch.start();
    userinput::key(*window, Qt::Key_Space);
    settle();
    watch.stop();
    ASSERT_TRUE(ringWhileAsked.has_value()) << "Space on Remove Tag asked nothing";
    EXPECT_FALSE(*ringWhileAsked) << "the dialog showed its focus ring beneath the question";
    EXPECT_TRUE(ringDrawn()) << "the ring did not come back once the question went";
}

// From the keyboard: the first letters of a tag's name choose its row and
// Delete asks the same question as Remove Tag.
TEST_F(TagsDialogInputTest, TypingANameChoosesItsRowAndDeleteRemovesItOnceTheQuestionIsAnswered) {
    const auto before = registeredNames();
    userinput::click(*window, rowPoint(*table, 0, 2));
    settle();
    ASSERT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table));
    userinput::type(*window, "ho");
    settle();
    const long row = rowOf("Home");
    ASSERT_EQ(table->selectedRow(), row);
    {
        const auto question = userinput::pressInMessageBox("OK");
        userinput::key(*window, Qt::Key_Delete);
        settle();
        EXPECT_TRUE(question->done()) << "Delete asked nothing";
    }
    drain();
    Strings expected = before;
    expected.erase(expected.begin() + row);
    EXPECT_EQ(registeredNames(), expected);
    EXPECT_EQ(shownNames(), expected);
}

// After a removal the row that took the removed one's place is selected (the
// one above, when the last row went), so Delete or Remove Tag pressed again
// goes on down the list; a question declined leaves the row selected. The
// list was left with no row selected: Delete did nothing more, and Down
// began again at the top.
TEST_F(TagsDialogInputTest, AfterARemovalTheTagThatTookItsPlaceIsSelected) {
    for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta"}) addFile(std::string(name) + ".txt", {name});
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    table->reloadData();
    settle();
    const auto remove = removeTagButton();
    ASSERT_TRUE(remove);
    const auto selectedName = [&]() -> std::string {
        const long row = table->selectedRow();
        const auto names = registeredNames();
        return row >= 0 && row < long(names.size()) ? names[std::size_t(row)] : "<none>";
    };
    userinput::click(*window, rowPoint(*table, rowOf("Bravo"), 2));
    settle();
    ASSERT_EQ(selectedName(), "Bravo");
    ASSERT_EQ(registeredNames().back(), "Delta") << "the tags are not in the order this test expects";

    struct Step {
        const char* how;       // "Delete" or "Remove Tag"
        const char* answer;    // the question's answer
        const char* removed;   // the tag that goes; none when it stays
        const char* selected;  // the tag selected then
    };
    const std::vector<Step> steps{
        {"Delete", "OK", "Bravo", "Charlie"},
        {"Delete", "OK", "Charlie", "Delta"},
        {"Remove Tag", "Cancel", nullptr, "Delta"},
        {"Remove Tag", "OK", "Delta", "Alpha"},  // the last row: the one above
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.how) + " " + step.answer);
        const auto before = registeredNames();
        const auto question = userinput::pressInMessageBox(step.answer);
        if (std::string(step.how) == "Delete")
            userinput::key(*window, Qt::Key_Delete);
        else
            clickOn(remove);
        settle();
        EXPECT_TRUE(question->done()) << "nothing was asked";
        drain();
        Strings expected = before;
        if (step.removed) expected.erase(std::find(expected.begin(), expected.end(), step.removed));
        EXPECT_EQ(registeredNames(), expected);
        EXPECT_EQ(shownNames(), expected);
        EXPECT_EQ(selectedName(), step.selected);
    }
}

// The question Remove Tag asks stands on the right of two monitors when
// that monitor is taken away: it comes onto the one that is left, with its
// buttons, as the program's own windows do. It stayed where no screen
// showed it, and the dialog under it could not be reached either.
TEST_F(TagsDialogInputTest, AQuestionOnAMonitorTakenAwayComesOntoTheOneLeft) {
    const platform::Rect left(0, 0, 1280, 1024), right(1280, 0, 1920, 1080);
    platform::Screen::setScreens({{left, left, "left", 1}, {right, right, "right", 1}});
    userinput::click(*window, rowPoint(*table, rowOf("Home"), 2));
    settle();
    const auto remove = removeTagButton();
    ASSERT_TRUE(remove);

    // Once the question shows: put on the right monitor, that monitor
    // taken away, and answered by a click on its Cancel button.
    std::optional<QRect> onTheRight, afterwards;
    auto answer = platform::Timer::make(std::chrono::milliseconds(20), true, [&](platform::Timer& timer) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        timer.invalidate();
        box->move(int(right.midX()), 400);
        onTheRight = box->frameGeometry();
        platform::Screen::setScreens({{left, left, "left", 1}});
        afterwards = box->frameGeometry();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Cancel")) QTest::mouseClick(button, Qt::LeftButton);
    });
    platform::RunLoop::main().addTimer(answer, platform::RunLoopMode::common);
    clickOn(remove);
    answer->invalidate();
    ASSERT_TRUE(afterwards) << "Remove Tag asked no question";
    EXPECT_GE(onTheRight->left(), int(right.minX()));
    EXPECT_TRUE(QRect(0, 0, int(left.width()), int(left.height())).contains(*afterwards))
        << "the question lies at " << afterwards->x() << ", " << afterwards->y() << " by " << afterwards->width()
        << " x " << afterwards->height();
    EXPECT_FALSE(QApplication::activeModalWidget()) << "its Cancel button was not reached";
}

TEST_F(TagsDialogInputTest, TheSymbolButtonOpensTheTagsPopupWhoseColourIconSliderAndDefaultAreClicked) {
    const auto c = cell<TableViewCellConfigEditTags>(ConfigViewControllerTags::columnEntry, rowOf("Home"));
    ASSERT_TRUE(c);
    ASSERT_FALSE(c->popupMenu->popover->isShown());
    clickOn(c->symbolButton.lock());
    ASSERT_TRUE(runUntil([&] { return c->popupMenu->popover->isShown(); },
                         std::chrono::seconds(2)))
        << "the symbol button showed no popup";

    // In it: a colour circle, then an icon of the grid.
    const auto popup = c->popupMenu->tagTableViewPopupViewController();
    ASSERT_TRUE(popup);
    const auto tag = TagManager::shared()->tagWithName("Home");
    clickOn(popup->colorCircles[0].lock());
    EXPECT_EQ(tag->color(), TagAppearancePopupViewController::presetColors()[0]);
    const auto grid = popup->iconChooseCollectionView.lock();
    ASSERT_TRUE(grid);
    const auto item = grid->itemAtIndexPath({0, 7});
    ASSERT_TRUE(item && item->isViewLoaded());
    clickOn(item->view());
    EXPECT_EQ(tag->tagSymbol(), TagManager::shared()->iconNames()[7]) << "the clicked icon is the tag's";

    // The hue slider dragged from its left end to its middle colours the tag.
    ASSERT_TRUE(c->popupMenu->popover->isShown());
    const auto slider = popup->colorSlider.lock();
    ASSERT_TRUE(slider && slider->window());
    const platform::Rect s = slider->bounds();
    userinput::drag(*slider->window(), slider->convertPointToWindow({s.minX() + 2, s.midY()}),
                    slider->convertPointToWindow({s.midX(), s.midY()}));
    settle();
    ASSERT_TRUE(tag->color()) << "the dragged slider left the tag without a colour";
    EXPECT_EQ(*tag->color(), slider->currentColor());
    EXPECT_NE(*tag->color(), TagAppearancePopupViewController::presetColors()[0]) << "the drag changed nothing";

    // Default gives the tag back its plain symbol and no colour.
    ASSERT_TRUE(c->popupMenu->popover->isShown());
    std::shared_ptr<platform::Button> reset;
    popup->view()->forEachInTree([&](platform::View& v) {
        if (auto* b = dynamic_cast<platform::Button*>(&v); b && b->title() == "Default")
            reset = std::static_pointer_cast<platform::Button>(b->shared_from_this());
    });
    ASSERT_TRUE(reset) << "the popup has no Default button";
    clickOn(reset);
    EXPECT_EQ(tag->tagSymbol(), TagManager::defaultTag);
    EXPECT_FALSE(tag->color()) << "Default kept the colour";
}

// A tag coloured as the selection is (a blue tag under a blue selection)
// keeps a visible symbol when a click selects its row: the symbol drawn in
// the tag's colour vanished into the selection.
TEST_F(TagsDialogInputTest, ASelectedRowsSymbolStandsOutFromTheSelection) {
    const QColor selection = emphasisedSelectionColour();
    const auto tag = TagManager::shared()->tagWithName("Home");
    ASSERT_TRUE(tag && selection.isValid());
    installNamedImages();
    tag->setColor(platform::Color::sRGB(selection.redF(), selection.greenF(), selection.blueF()));
    table->reloadData();
    settle();
    const long row = rowOf("Home");
    userinput::click(*window, rowPoint(*table, row, 2));
    settle();
    ASSERT_EQ(table->selectedRow(), row);
    ASSERT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table));
    const auto symbol = cell<TableViewCellConfigEditTags>(ConfigViewControllerTags::columnEntry, row)->symbolButton.lock();
    ASSERT_TRUE(symbol);
    const platform::Point at = symbol->convertPointToWindow({0, 0});
    const QRect place(int(at.x), int(at.y), int(symbol->bounds().width()), int(symbol->bounds().height()));
    EXPECT_GT(pointsStandingOutFrom(onScreen(widgetOf(*window)), place, selection), 20)
        << "the symbol is lost in the selection";
}

TEST_F(TagsDialogInputTest, TabGoesThroughTheSelectedRowsSymbolNameAndRecordersWhichTakeChordsFromTheKeyboard) {
    const long row = rowOf("Home");
    const auto names = registeredNames();
    const auto home = TagManager::shared()->tagWithName("Home");
    const auto remove = removeTagButton();
    ASSERT_TRUE(remove);
    // The row's controls as it shows them now (a stored hotkey may make its
    // cells afresh).
    const auto nameCell = [&] { return cell<TableViewCellConfigEditTags>(ConfigViewControllerTags::columnEntry, row); };
    const auto recorder = [&](bool launchAll) {
        return launchAll ? cell<TableViewCellConfigEditTagsHotkeyLaunchAll>(ConfigViewControllerTags::columnHotkeyLaunchAll, row)
                               ->hotkey.lock()
                         : cell<TableViewCellConfigEditTagsHotkeyView>(ConfigViewControllerTags::columnHotkey, row)
                               ->hotkey.lock();
    };
    // What has the keyboard, by name.
    const auto focused = [&]() -> std::string {
        auto responder = window->firstResponder();
        if (const auto editor = std::dynamic_pointer_cast<platform::TextView>(responder); editor && editor->isFieldEditor())
            responder = std::dynamic_pointer_cast<platform::Responder>(editor->delegate());
        if (responder == std::static_pointer_cast<platform::Responder>(table)) return "table";
        if (responder == nameCell()->symbolButton.lock()) return "symbol";
        if (responder == nameCell()->tokenTextfield.lock()) return "name";
        if (responder == recorder(false)) return "hotkey";
        if (responder == recorder(true)) return "launch all";
        if (responder == remove) return "Remove Tag";
        // A recorder holding a combination offers its clear button too.
        if (const auto view = std::dynamic_pointer_cast<platform::View>(responder); view && view->superview()) {
            if (view->superview() == recorder(false)) return "hotkey's clear";
            if (view->superview() == recorder(true)) return "launch all's clear";
        }
        return "?";
    };
    const auto tab = [&](Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        userinput::key(*window, Qt::Key_Tab, modifiers);
        settle();
        return focused();
    };

    // The keyboard goes to the list, and the arrows select the row.
    for (int presses = 0; presses < 4 && focused() != "table"; ++presses) tab();
    ASSERT_EQ(focused(), "table");
    while (table->selectedRow() != row) {
        const long before = table->selectedRow();
        userinput::key(*window, before < row ? Qt::Key_Down : Qt::Key_Up);
        settle();
        ASSERT_NE(table->selectedRow(), before) << "the arrows do not move the selection";
    }

    EXPECT_EQ(tab(), "symbol") << "Tab from the list goes into its selected row";
    EXPECT_EQ(tab(), "name");
    EXPECT_EQ(tab(), "hotkey");
    ASSERT_TRUE(recorder(false)->isRecording) << "a recorder reached by Tab records";
    userinput::key(*window, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_TRUE(same(home->hotkey(), combo(Key::k, mf::command | mf::shift)));
    EXPECT_EQ(tab(), "hotkey's clear") << "Tab goes on from the recorder that took the chord";
    EXPECT_EQ(tab(), "launch all");
    ASSERT_TRUE(recorder(true)->isRecording);
    userinput::key(*window, Qt::Key_L, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(same(home->hotkeyLaunchAll(), combo(Key::l, mf::command)));
    EXPECT_EQ(tab(), "launch all's clear");
    EXPECT_EQ(tab(), "Remove Tag") << "past the row's last control Tab leaves the list";
    EXPECT_EQ(table->selectedRow(), row);

    // Shift+Tab from after the list retraces Tab, back into the row at its
    // last control, then out of it the same way, without recording.
    ASSERT_EQ(tab(Qt::ShiftModifier), "launch all's clear") << "Shift+Tab from after the list skipped the row";
    const Strings back{"launch all", "hotkey's clear", "hotkey", "name", "symbol", "table"};
    Strings stops;
    for (std::size_t i = 0; i < back.size(); ++i) stops.push_back(tab(Qt::ShiftModifier));
    EXPECT_EQ(stops, back);
    EXPECT_TRUE(same(home->hotkey(), combo(Key::k, mf::command | mf::shift))) << "Shift+Tab was recorded";
    EXPECT_TRUE(same(home->hotkeyLaunchAll(), combo(Key::l, mf::command))) << "Shift+Tab was recorded";
    EXPECT_EQ(registeredNames(), names) << "passing the name renamed nothing";

    // Space on the symbol reached by Tab opens the tag's popup.
    ASSERT_EQ(tab(), "symbol");
    const auto popover = nameCell()->popupMenu->popover;
    ASSERT_FALSE(popover->isShown());
    userinput::key(*window, Qt::Key_Space);
    EXPECT_TRUE(runUntil([&] { return popover->isShown(); }, std::chrono::seconds(2)))
        << "Space on the symbol showed no popup";
}

// Tab in a tag's symbol popup goes through the colours row by row, then to
// the hue slider and the button at its end that removes the colour, as in an
// entry's popup, and Shift-Tab back: the remove button, beside the two rows
// and halfway down, came between them, and then before the slider.
TEST_F(TagsDialogInputTest, TabGoesThroughTheSymbolPopupsColoursRowByRow) {
    const auto c = cell<TableViewCellConfigEditTags>(ConfigViewControllerTags::columnEntry, rowOf("Home"));
    ASSERT_TRUE(c);
    clickOn(c->symbolButton.lock());
    ASSERT_TRUE(runUntil([&] { return c->popupMenu->popover->isShown(); }, std::chrono::seconds(2)));
    const auto popup = c->popupMenu->tagTableViewPopupViewController();
    const auto popupWindow = popup->view()->window();
    ASSERT_TRUE(popupWindow);
    std::shared_ptr<platform::View> clear;
    popup->view()->forEachInTree([&](platform::View& v) {
        if (dynamic_cast<DrawnButtonDelete*>(&v)) clear = std::static_pointer_cast<platform::View>(v.shared_from_this());
    });
    ASSERT_TRUE(clear);
    std::vector<std::shared_ptr<platform::View>> order;
    for (const auto& circle : popup->colorCircles) order.push_back(circle.lock());
    order.push_back(popup->colorSlider.lock());
    order.push_back(clear);
    expectAtTheSlidersEnd(*popup->colorSlider.lock(), *clear);
    for (int i = 0; i < 40 && popupWindow->firstResponder() != std::static_pointer_cast<platform::Responder>(order[0]); ++i) {
        userinput::key(*popupWindow, Qt::Key_Tab);
        settle();
    }
    ASSERT_EQ(popupWindow->firstResponder(), std::static_pointer_cast<platform::Responder>(order[0]))
        << "Tab never reached the first colour";
    expectTabOrder(*popupWindow, order);
    std::reverse(order.begin(), order.end());
    expectTabOrder(*popupWindow, order, true);
}

// The symbol popup opened from the keyboard (Space on the row's symbol) takes
// the keys at once, in its first colour: they went nowhere until a Tab. The
// arrows and Space there choose a colour; Escape closes the popup and gives
// the keyboard back to the symbol.
TEST_F(TagsDialogInputTest, TheSymbolPopupOpenedByKeyTakesTheKeysAtOnce) {
    const long row = rowOf("Home");
    for (int presses = 0; presses < 4 && window->firstResponder() != std::static_pointer_cast<platform::Responder>(table);
         ++presses) {
        userinput::key(*window, Qt::Key_Tab);
        settle();
    }
    ASSERT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table));
    while (table->selectedRow() != row) {
        const long before = table->selectedRow();
        userinput::key(*window, before < row ? Qt::Key_Down : Qt::Key_Up);
        settle();
        ASSERT_NE(table->selectedRow(), before) << "the arrows do not move the selection";
    }
    userinput::key(*window, Qt::Key_Tab);
    settle();
    const auto c = cell<TableViewCellConfigEditTags>(ConfigViewControllerTags::columnEntry, row);
    ASSERT_TRUE(c);
    const auto symbol = c->symbolButton.lock();
    ASSERT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(symbol));
    userinput::key(*window, Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return c->popupMenu->popover->isShown(); }, std::chrono::seconds(2)))
        << "Space on the symbol showed no popup";
    const auto popup = c->popupMenu->tagTableViewPopupViewController();
    const auto popupWindow = popup->view()->window();
    ASSERT_TRUE(popupWindow && popupWindow->isKeyWindow());
    EXPECT_TRUE(popupWindow->firstResponder() == std::static_pointer_cast<platform::Responder>(popup->colorCircles[0].lock()))
        << "the popup opened with no control taking the keyboard";

    userinput::key(*popupWindow, Qt::Key_Right);
    userinput::key(*popupWindow, Qt::Key_Space);
    settle();
    EXPECT_TRUE(TagManager::shared()->tagWithName("Home")->color() == TagAppearancePopupViewController::presetColors()[1])
        << "the arrow and Space chose no colour";
    userinput::key(*popupWindow, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(c->popupMenu->popover->isShown()) << "Escape left the popup open";
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(symbol))
        << "the keyboard did not come back to the symbol";
}

// The program shows the Tags dialog modal: the symbol popup of a row, shown
// from the dialog, takes clicks and keys as the dialog does. They were
// dropped as input for a window outside the modal session: a colour clicked
// was not taken, and Escape did not close the popup.
TEST_F(TagsDialogInputTest, TheSymbolPopupOfTheModalDialogTakesClicksAndKeys) {
    const auto c = cell<TableViewCellConfigEditTags>(ConfigViewControllerTags::columnEntry, rowOf("Home"));
    ASSERT_TRUE(c);
    const auto app = platform::Application::shared();
    bool shown = false, closedByEscape = false;
    std::optional<platform::Color> chosen;
    QTimer::singleShot(0, [&] {
        // Inside the dialog's modal session.
        EXPECT_EQ(app->modalWindow(), window);
        clickOn(c->symbolButton.lock());
        shown = runUntil([&] { return c->popupMenu->popover->isShown(); }, std::chrono::seconds(2));
        if (shown) {
            const auto popup = c->popupMenu->tagTableViewPopupViewController();
            clickOn(popup->colorCircles[0].lock());
            settle();
            chosen = TagManager::shared()->tagWithName("Home")->color();
            userinput::key(*popup->view()->window(), Qt::Key_Escape);
            closedByEscape = runUntil([&] { return !c->popupMenu->popover->isShown(); }, std::chrono::seconds(2));
        }
        app->stopModal();
    });
    FreltWindow::showWindow(true, FreltWindowEnum::tags);
    ASSERT_TRUE(shown) << "a click on the symbol showed no popup";
    EXPECT_TRUE(chosen.has_value()) << "the colour clicked in the popup was not taken";
    EXPECT_TRUE(closedByEscape) << "Escape did not close the popup";
}

// A rename reloads the table, which hands its rows' views out again: Tab
// from the renamed name goes on in the renamed tag's own row, wherever its
// old field went, and a chord typed there is that tag's. A rename that
// merges two tags leaves the keyboard with the list.
TEST_F(TagsDialogInputTest, TabAfterARenameGoesOnInTheRenamedTagsRow) {
    for (int i = 0; i < 12; ++i) addFile("more" + std::to_string(i) + ".txt", {"Tag " + std::to_string(i)});
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    table->reloadData();
    settle();
    const std::vector<std::pair<std::string, std::pair<Qt::Key, Key>>> rounds{{"Home", {Qt::Key_Y, Key::y}},
                                                                              {"Tag 3", {Qt::Key_U, Key::u}}};
    for (const auto& [from, chord] : rounds) {
        const std::string to = from + " renamed";
        const auto field = nameField(from);
        ASSERT_TRUE(field);
        if (table->selectedRow() != rowOf(from)) clickOn(field);
        clickOn(field);
        ASSERT_TRUE(field->currentEditor());
        userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
        userinput::type(*window, QString::fromStdString(to));
        ASSERT_NO_FATAL_FAILURE(answerOKAfter([this] { userinput::key(*window, Qt::Key_Tab); }));
        ASSERT_TRUE(window->isKeyWindow());
        const long row = rowOf(to);
        ASSERT_LT(row, table->numberOfRows()) << from << " was not renamed";
        const auto recorder =
            cell<TableViewCellConfigEditTagsHotkeyView>(ConfigViewControllerTags::columnHotkey, row)->hotkey.lock();
        EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(recorder))
            << "Tab from the name of " << to << " went elsewhere than its own hotkey";
        // A chord no other test of this run holds.
        userinput::key(*window, chord.first, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        settle();
        const auto typed = combo(chord.second, mf::command | mf::option | mf::shift);
        for (const auto& tag : TagManager::shared()->allAvailableTags()->toVector())
            EXPECT_EQ(same(tag->hotkey(), typed), tag->tagName() == to) << "the chord went to " << tag->tagName();
    }

    // Renamed onto another tag's name, the row goes: the list has the
    // keyboard, and no recorder of a row taking its place records.
    typeOverName("Tag 5", "Tag 6");
    const auto question = userinput::pressInMessageBox("OK");
    userinput::key(*window, Qt::Key_Tab);
    settle();
    ASSERT_TRUE(question->done());
    ASSERT_EQ(TagManager::shared()->tagWithName("Tag 5"), nullptr) << "the tags were not merged";
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table));
}

// A name being typed ends when the user clicks another row's recorder or
// name; the rename asks first and then reloads the table, whose rows' views
// go back to the pool and come out in other rows. The click must not land
// on the view that now stands for another tag: a chord typed next went to a
// tag far down the list, and a name typed next renamed the wrong tag.
TEST_F(TagsDialogInputTest, AClickThatEndsARenameReachesNoOtherTagsControls) {
    for (int i = 0; i < 12; ++i) addFile("more" + std::to_string(i) + ".txt", {"Tag " + std::to_string(i)});
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    table->reloadData();
    settle();
    struct Round {
        std::string from, to;  // the rename typed
        std::string clicked;   // the tag whose control the click that ends it is on
        bool onRecorder;       // its hotkey recorder, else its name
    };
    const std::vector<Round> rounds{{"Tag 5", "Tag 6", "Tag 8", true},
                                    {"Tag 2", "Tag 3", "Tag 9", false},
                                    {"Tag 1", "Tag 1 renamed", "Tag 7", true}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.from + " -> " + round.to);
        const auto field = nameField(round.from);
        ASSERT_TRUE(field);
        if (table->selectedRow() != rowOf(round.from)) clickOn(field);
        clickOn(field);
        ASSERT_TRUE(field->currentEditor());
        userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
        userinput::type(*window, QString::fromStdString(round.to));
        std::shared_ptr<platform::View> target;
        if (round.onRecorder)
            target = cell<TableViewCellConfigEditTagsHotkeyView>(ConfigViewControllerTags::columnHotkey,
                                                                 rowOf(round.clicked))
                         ->hotkey.lock();
        else
            target = nameField(round.clicked);
        ASSERT_TRUE(target);
        ASSERT_NO_FATAL_FAILURE(answerOKAfter([&] { clickOn(target); }));
        ASSERT_NE(TagManager::shared()->tagWithName(round.to), nullptr) << "not renamed";
        const auto before = registeredNames();
        // What the user types next: a chord, then a name and Return.
        userinput::key(*window, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        userinput::key(*window, Qt::Key_A, Qt::ControlModifier);
        userinput::type(*window, "Typed");
        QString asked;
        const auto renameQuestion = userinput::pressInMessageBox("Cancel", &asked);
        userinput::key(*window, Qt::Key_Return);
        settle();
        drain();
        const auto typed = combo(Key::j, mf::command | mf::option | mf::shift);
        for (const auto& tag : TagManager::shared()->allAvailableTags()->toVector()) {
            EXPECT_TRUE(tag->tagName() == round.clicked || !same(tag->hotkey(), typed))
                << "the chord went to " << tag->tagName();
            tag->setHotkey(nullptr);
        }
        if (renameQuestion->done())
            EXPECT_TRUE(!round.onRecorder && asked.contains(QString::fromStdString("'" + round.clicked + "'")))
                << "a rename of another tag than " << round.clicked << " was asked for: " << asked.toStdString();
        EXPECT_EQ(registeredNames(), before);
        // The list has the keyboard for the next round.
        if (const auto responder = window->firstResponder();
            responder != std::static_pointer_cast<platform::Responder>(table))
            window->makeFirstResponder(table);
        settle();
    }
}

TEST_F(TagsDialogInputTest, EscapeInANameTakesBackWhatWasTypedAndASecondOneClosesTheDialog) {
    const auto names = registeredNames();
    const long row = rowOf("Home");
    const auto field = nameField("Home");
    ASSERT_TRUE(field);
    for (int presses = 0; presses < 4 && window->firstResponder() != table; ++presses) {
        userinput::key(*window, Qt::Key_Tab);
        settle();
    }
    ASSERT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table));
    for (int presses = 0; presses < 10 && table->selectedRow() != row; ++presses) {
        userinput::key(*window, table->selectedRow() < row ? Qt::Key_Down : Qt::Key_Up);
        settle();
    }
    ASSERT_EQ(table->selectedRow(), row);
    userinput::key(*window, Qt::Key_Return);
    settle();
    ASSERT_TRUE(field->currentEditor()) << "Return edits the selected row's name";
    userinput::type(*window, "Elsewhere");

    userinput::key(*window, Qt::Key_Escape);
    settle();
    EXPECT_EQ(field->stringValue(), "Home");
    EXPECT_FALSE(field->currentEditor()) << "the edit goes on after Escape";
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table))
        << "the list has not the keyboard back";
    EXPECT_TRUE(window->isVisible()) << "the first Escape only ends the edit";

    userinput::key(*window, Qt::Key_Escape);
    EXPECT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)));
    EXPECT_EQ(registeredNames(), names) << "Escape renamed a tag";
}

// A name typed and left by closing the window with its title bar is the
// rename the user meant: it is asked for, and carried out or not as the
// answer says; it was dropped without a word. A name that is already a tag's
// merges, after the same question.
TEST_F(TagsDialogInputTest, ClosingTheDialogMidRenameAsksAndKeepsWhatWasTyped) {
    struct Case {
        const char* answer;
        QString typed;
        Strings expected;
    };
    const std::vector<Case> cases = {
        {"OK", "Leisure", {"Work|Mail", "Leisure"}},
        {"Cancel", "Leisure", {"Work|Mail", "Home"}},
        {"OK", "Work|Mail", {"Work|Mail"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " answered " + c.answer);
        if (!window->isVisible()) {
            window = show(FreltWindowEnum::tags);
            ASSERT_TRUE(window && window->isVisible());
            dialog = std::dynamic_pointer_cast<ConfigViewControllerTags>(window->contentViewController());
            table = dialog->tagTableView.lock();
        }
        typeOverName("Home", c.typed);
        const auto question = userinput::pressInMessageBox(c.answer);
        widgetOf(*window)->close();
        ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)))
            << "the title bar's close did not close the dialog";
        EXPECT_TRUE(question->done()) << "the rename typed was not asked for";
        drain();
        EXPECT_EQ(registeredNames(), c.expected);
        EXPECT_FALSE(HotKeyManager::shared()->hotkeysPaused());
        if (registeredNames() != Strings{"Work|Mail", "Home"}) {
            // Back to the fixture's tags for the next case.
            for (const auto& entry : DataStorage::shared()->allData()->toVector())
                if (entry->name() == "list.txt") entry->setTags({"Home"});
            DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
            drain();
            for (const auto& name : registeredNames())
                if (name != "Work|Mail" && name != "Home") TagManager::shared()->deleteTag(name);
            drain();
        }
    }
}

TEST_F(TagsDialogInputTest, EscapeClosesTheDialogAndTheHotkeysComeBack) {
    ASSERT_TRUE(HotKeyManager::shared()->hotkeysPaused());
    userinput::key(*window, Qt::Key_Escape);
    EXPECT_TRUE(runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2)));
    EXPECT_FALSE(HotKeyManager::shared()->hotkeysPaused());
}

// --- the backup dialog

// A backup folder that cannot be made: Create Backup says so and names the
// folder; the click did nothing and said nothing.
// A dialog dragged as small as its window lets it keeps its controls inside:
// the Tags dialog could be made so small that its Remove Tag button, and the
// backup dialog's buttons, lay outside it.
TEST_F(DialogsInputTest, ADialogDraggedSmallKeepsItsControlsInside) {
    for (const auto kind : {FreltWindowEnum::tags, FreltWindowEnum::versionedBackup, FreltWindowEnum::hotkeyOverview,
                            FreltWindowEnum::versionHistory}) {
        const auto window = show(kind);
        ASSERT_TRUE(window && window->isVisible()) << int(kind);
        QWidget* widget = widgetOf(*window);
        ASSERT_NE(widget, nullptr);
        // As the window manager does when the user drags a corner.
        widget->resize(100, 100);
        settle();
        const platform::Rect content = window->contentView()->bounds();
        window->contentView()->forEachInTree([&](platform::View& view) {
            if (!dynamic_cast<platform::Button*>(&view) || view.isHiddenOrHasHiddenAncestor() ||
                !view.superview() || view.superview() != window->contentView())
                return;
            const platform::Rect inWindow = view.convertRectToView(view.bounds(), nullptr);
            EXPECT_LE(inWindow.maxX(), content.maxX() + 0.5) << int(kind) << ": a button lies right of the window";
            EXPECT_LE(inWindow.maxY(), content.maxY() + 0.5) << int(kind) << ": a button lies below the window";
        });
        window->close();
        settle();
    }
}

TEST_F(DialogsInputTest, CreateBackupSaysWhyNoBackupWasMade) {
    addFile("kept.txt", {"Work"});
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    const auto folder = platform::Paths::documentsFolder() / "Backup";
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder) << "in the way";
    const auto window = show(FreltWindowEnum::versionedBackup);
    ASSERT_TRUE(window);
    // The folder is listed on a worker.
    drain();
    const auto dialog = std::dynamic_pointer_cast<ConfigViewControllerVersionedBackup>(window->contentViewController());
    ASSERT_TRUE(dialog);

    QString shown;
    const auto failure = userinput::pressInMessageBox("OK", &shown);
    clickOn(dialog->btnCreateBackupVersion.lock());
    EXPECT_TRUE(runUntil([&] { return failure->done(); })) << "the click made no backup and said nothing";
    EXPECT_EQ(shown.toStdString(), "No backup was made\nThe backup folder " + folder.string() + " cannot be made.");
}

TEST_F(DialogsInputTest, ABackupIsMadeByAClickAndARestoreIsAskedForTheRowClicked) {
    addFile("kept.txt", {"Work"});
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    const auto window = show(FreltWindowEnum::versionedBackup);
    ASSERT_TRUE(window);
    // The folder is listed on a worker.
    drain();
    const auto dialog = std::dynamic_pointer_cast<ConfigViewControllerVersionedBackup>(window->contentViewController());
    ASSERT_TRUE(dialog);
    const auto table = dialog->tableViewVersionedBackups.lock();
    const long before = table->numberOfRows();

    clickOn(dialog->btnCreateBackupVersion.lock());
    drain();
    settle();
    ASSERT_EQ(table->numberOfRows(), before + 1) << "Create Backup made no backup";

    const auto restore = dialog->btnRestoreFromBackup.lock();
    EXPECT_FALSE(restore->isEnabled());
    userinput::click(*window, rowPoint(*table, 0));
    settle();
    ASSERT_EQ(table->selectedRow(), 0);
    EXPECT_TRUE(restore->isEnabled()) << "a selected backup can be restored";
    const auto question = userinput::pressInMessageBox("Cancel");
    clickOn(restore);
    EXPECT_TRUE(question->done()) << "restoring did not ask first";
    EXPECT_TRUE(window->isVisible()) << "declined: the dialog stays";
}

// The backups dialog opened while the backup folder is on a disk that does
// not answer (a home on a network volume): the dialog shows at once and
// lists the backups once the disk has answered, and a click on a row then
// offers to restore it. The folder was listed on the window's thread, where
// the hung disk held the window.
TEST_F(DialogsInputTest, TheBackupsDialogOnASlowDiskLeavesTheWindowAnswering) {
    addFile("kept.txt", {"Work"});
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    ASSERT_TRUE(ExportImportManager::shared()->exportVersionedBackup->createBackup());
    testsupport::SlowDisk disk(platform::Paths::documentsFolder() / "Backup");
    const auto window = show(FreltWindowEnum::versionedBackup);
    ASSERT_TRUE(window);
    const auto dialog = std::dynamic_pointer_cast<ConfigViewControllerVersionedBackup>(window->contentViewController());
    ASSERT_TRUE(dialog);
    const auto table = dialog->tableViewVersionedBackups.lock();
    ASSERT_TRUE(eventually([&] { return disk.looks() > 0; })) << "the folder was never listed";
    EXPECT_EQ(table->numberOfRows(), 0) << "the dialog showed only once the disk had answered";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";

    disk.release();
    ASSERT_TRUE(runUntil([&] { return table->numberOfRows() == 1; })) << "the backup was never listed";
    userinput::click(*window, rowPoint(*table, 0));
    settle();
    EXPECT_EQ(table->selectedRow(), 0);
    EXPECT_TRUE(dialog->btnRestoreFromBackup.lock()->isEnabled()) << "the backup clicked cannot be restored";
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

// The backups dialog over one backup of one entry.
class BackupDialogInputTest : public DialogsInputTest {
protected:
    void SetUp() override {
        DialogsInputTest::SetUp();
        addFile("kept.txt", {"Work"});
        DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
        drain();
        ASSERT_TRUE(ExportImportManager::shared()->exportVersionedBackup->createBackup());
        ASSERT_NO_FATAL_FAILURE(open());
        ASSERT_EQ(table->numberOfRows(), 1);
    }
    // Shows the dialog and waits for its list of the backups.
    void open() {
        window = show(FreltWindowEnum::versionedBackup);
        ASSERT_TRUE(window);
        // The folder is listed on a worker.
        drain();
        dialog = std::dynamic_pointer_cast<ConfigViewControllerVersionedBackup>(window->contentViewController());
        ASSERT_TRUE(dialog);
        table = dialog->tableViewVersionedBackups.lock();
        ASSERT_TRUE(runUntil([&] { return table->numberOfRows() > 0; }));
    }
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<ConfigViewControllerVersionedBackup> dialog;
    std::shared_ptr<platform::TableView> table;
};

// Create Backup while the backup folder's disk does not answer (a home on a
// network volume): the folder, the backups in it and the new one's place
// are looked at on a worker, so the window takes a click meanwhile, and the
// new backup shows once the disk answers. The click held the window until
// the disk answered.
TEST_F(BackupDialogInputTest, CreateBackupOnASlowDiskLeavesTheWindowAnswering) {
    testsupport::SlowDisk disk(platform::Paths::documentsFolder() / "Backup", std::chrono::seconds(3));
    clickOn(dialog->btnCreateBackupVersion.lock());
    ASSERT_TRUE(eventually([&] { return disk.looks() > 0; })) << "the folder was never looked at";
    userinput::click(*window, rowPoint(*table, 0));
    settle();
    EXPECT_EQ(table->selectedRow(), 0) << "the window took no click while the disk did not answer";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";

    disk.release();
    EXPECT_TRUE(runUntil([&] { return table->numberOfRows() == 2; })) << "the new backup was never listed";
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

// The same dialog, whose next backup takes its time: the entries' archive
// waits until the test releases it.
class BackupBeingWrittenInputTest : public BackupDialogInputTest {
protected:
    void SetUp() override {
        BackupDialogInputTest::SetUp();
        archive = std::make_unique<SlowEntriesArchive>();
    }
    void TearDown() override {
        archive.reset();
        BackupDialogInputTest::TearDown();
    }
    std::unique_ptr<SlowEntriesArchive> archive;
};

// Create Backup leaves the window answering while the backup is archived
// and written: with ten thousand entries on a busy disk that took seconds,
// in which the window took no click and no key.
TEST_F(BackupBeingWrittenInputTest, TheWindowAnswersWhileABackupIsWritten) {
    clickOn(dialog->btnCreateBackupVersion.lock());
    userinput::click(*window, rowPoint(*table, 0));
    settle();
    const long selected = table->selectedRow();
    archive->release();
    EXPECT_TRUE(runUntil([&] { return table->numberOfRows() == 2; }, std::chrono::seconds(10)))
        << "the new backup does not show once written";
    drain();
    EXPECT_FALSE(archive->heldTheWindow()) << "the window waited while the backup was archived and written";
    EXPECT_TRUE(archive->waitedForRelease());
    EXPECT_EQ(selected, 0) << "a click on a row while the backup was written selected nothing";
}

// A restore asked for while Create Backup still wrote its backup was refused
// only once the overwrite question had been answered and every window, the
// dialog too, closed: nothing was restored, and the dialog had to be opened
// again. Restore is offered once the backup is written.
TEST_F(BackupBeingWrittenInputTest, RestoreIsOfferedOnceTheBackupBeingWrittenIsDone) {
    const auto restore = dialog->btnRestoreFromBackup.lock();
    clickOn(dialog->btnCreateBackupVersion.lock());
    userinput::click(*window, rowPoint(*table, 0));
    settle();
    ASSERT_EQ(table->selectedRow(), 0);
    EXPECT_FALSE(restore->isEnabled()) << "a restore is offered that would be refused";
    const auto question = userinput::pressInMessageBox("Cancel");
    clickOn(restore);
    settle();
    EXPECT_FALSE(question->done()) << "a restore was asked for while the backup was written";
    EXPECT_TRUE(window->isVisible());

    archive->release();
    ASSERT_TRUE(runUntil([&] { return table->numberOfRows() == 2; }, std::chrono::seconds(10)))
        << "the new backup does not show once written";
    drain();
    userinput::click(*window, rowPoint(*table, 1));
    settle();
    ASSERT_EQ(table->selectedRow(), 1);
    EXPECT_TRUE(restore->isEnabled()) << "the backup clicked cannot be restored once the other is written";
    clickOn(restore);
    EXPECT_TRUE(runUntil([&] { return question->done(); })) << "restoring did not ask first";
    EXPECT_TRUE(window->isVisible()) << "declined: the dialog stays";
}

// A backup chosen, then Create Backup: the new backup comes first and pushes
// the chosen one a row down. The selection stayed on the row, so Restore then
// brought back the backup just made (the data as it is now) instead of the
// one chosen. It follows the backup, and Restore restores that one.
TEST_F(BackupBeingWrittenInputTest, TheChosenBackupStaysChosenWhenANewOneIsMade) {
    const auto later = addFile("later.txt", {"Home"})->path();
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    const auto fileShown = [&](long row) {
        const auto cell = std::dynamic_pointer_cast<platform::TableCellView>(table->viewAtColumn(1, row, true));
        return cell && cell->textField() ? cell->textField()->stringValue() : std::string("<no cell>");
    };
    const std::string chosen = fileShown(0);

    userinput::click(*window, rowPoint(*table, 0));
    settle();
    ASSERT_EQ(table->selectedRow(), 0);
    clickOn(dialog->btnCreateBackupVersion.lock());
    archive->release();
    ASSERT_TRUE(runUntil([&] { return table->numberOfRows() == 2; }, std::chrono::seconds(10)))
        << "the new backup does not show once written";
    drain();
    settle();
    ASSERT_EQ(table->numberOfSelectedRows(), 1);
    EXPECT_EQ(fileShown(table->selectedRow()), chosen) << "the selection left the backup chosen";

    const auto restore = dialog->btnRestoreFromBackup.lock();
    ASSERT_TRUE(restore->isEnabled());
    const auto question = userinput::pressInMessageBox("OK");
    clickOn(restore);
    ASSERT_TRUE(question->done()) << "restoring did not ask first";
    const auto restored = [&] {
        return !DataStorage::shared()->entryWithPath(later) && ExportImportManager::shared()->isIdle();
    };
    ASSERT_TRUE(runUntil(restored, std::chrono::seconds(10))) << "the backup made last was restored, not the one chosen";
    EXPECT_TRUE(DataStorage::shared()->entryWithPath((root() / "data" / "kept.txt").string()));
}

// A backup chosen in the list with the keyboard is restored by Return (or
// the keypad's Enter), as the chosen item of a dialog's list is: the key did
// nothing, and the only way on was Tab past Create Backup to Restore Backup.
// Return with nothing chosen asks nothing, and on a focused Create Backup it
// makes a backup, not a restore.
TEST_F(BackupDialogInputTest, ReturnRestoresTheBackupChosenWithTheKeyboard) {
    for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(enter == Qt::Key_Return ? "Return" : "Enter");
        if (!window->isVisible()) ASSERT_NO_FATAL_FAILURE(open());
        const auto later = addFile("later.txt", {"Home"})->path();
        DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
        drain();

        for (int presses = 0; presses < 6 && window->firstResponder() != table; ++presses)
            userinput::key(*window, Qt::Key_Tab);
        ASSERT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(table))
            << "Tab never reached the list of backups";
        table->deselectAll();
        settle();
        // Nothing chosen: nothing to restore, and nothing asked (an unscripted
        // question fails the test).
        userinput::key(*window, enter);
        settle();
        EXPECT_TRUE(window->isVisible());

        userinput::key(*window, Qt::Key_Down);
        settle();
        ASSERT_EQ(table->numberOfSelectedRows(), 1) << "Down chose no backup";
        const auto declined = userinput::pressInMessageBox("Cancel");
        userinput::key(*window, enter);
        EXPECT_TRUE(runUntil([&] { return declined->done(); })) << "the key did not ask to restore the backup chosen";
        EXPECT_TRUE(window->isVisible()) << "declined: the dialog stays";
        EXPECT_TRUE(DataStorage::shared()->entryWithPath(later)) << "declined: nothing is restored";

        const auto confirmed = userinput::pressInMessageBox("OK");
        userinput::key(*window, enter);
        ASSERT_TRUE(runUntil([&] { return confirmed->done(); })) << "the key did not ask to restore the backup chosen";
        const auto restored = [&] {
            return !DataStorage::shared()->entryWithPath(later) && ExportImportManager::shared()->isIdle();
        };
        EXPECT_TRUE(runUntil(restored, std::chrono::seconds(10))) << "the backup chosen was not restored";
        EXPECT_TRUE(DataStorage::shared()->entryWithPath((root() / "data" / "kept.txt").string()));
        EXPECT_FALSE(window->isVisible()) << "the restore closes every window, this one too";
        drain();
    }
}

// With the keyboard on Create Backup, Return presses that button: a backup is
// made, and no restore is asked for although a backup is chosen.
TEST_F(BackupDialogInputTest, ReturnOnCreateBackupMakesABackupAndRestoresNothing) {
    userinput::click(*window, rowPoint(*table, 0));
    settle();
    ASSERT_EQ(table->selectedRow(), 0);
    const auto create = dialog->btnCreateBackupVersion.lock();
    for (int presses = 0; presses < 6 && window->firstResponder() != create; ++presses)
        userinput::key(*window, Qt::Key_Tab);
    ASSERT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(create));
    userinput::key(*window, Qt::Key_Return);
    EXPECT_TRUE(runUntil([&] { return table->numberOfRows() == 2; }, std::chrono::seconds(10)))
        << "Return on Create Backup made no backup";
    drain();
    EXPECT_TRUE(window->isVisible());
}

// The backup's file name and its date show whole in their row: the name
// ran past the table's right edge, cut after two thirds of it, and the
// backups could not be told apart by name.
TEST_F(BackupDialogInputTest, TheDateAndTheFileNameOfABackupShowWhole) {
    for (const long column : {0L, 1L}) {
        SCOPED_TRACE(column);
        const auto cell = std::dynamic_pointer_cast<platform::TableCellView>(table->viewAtColumn(column, 0, true));
        ASSERT_TRUE(cell && cell->textField());
        auto& field = *cell->textField();
        EXPECT_FALSE(field.stringValue().empty());
        EXPECT_LE(field.intrinsicContentSize().width, field.visibleRect().width() + 0.5)
            << "\"" << field.stringValue() << "\" is cut";
    }
}

// The same where the long date says more: a zone the desktop names by its
// offset ("GMT+5:30"), a language with longer words. At a fixed width the
// date lost its end, the zone of the hour first, so the backups' times could
// not be told apart from one zone to another.
TEST_F(BackupDialogInputTest, LongDatesAndTheirZonesShowWholeBesideTheFileName) {
    struct Case {
        const char* locale;
        const char* zone;
    };
    // The language and zone the test began with come back, whatever fails.
    struct Kept {
        icu::Locale locale = icu::Locale::getDefault();
        std::optional<std::string> zone =
            std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
        ~Kept() {
            UErrorCode status = U_ZERO_ERROR;
            icu::Locale::setDefault(locale, status);
            if (zone) setenv("TZ", zone->c_str(), 1);
            else unsetenv("TZ");
            tzset();
        }
    } kept;
    for (const Case c : {Case{"en_US", "Asia/Kolkata"}, Case{"en_AU", "Australia/Adelaide"},
                         Case{"pt_BR", "America/St_Johns"}, Case{"it_IT", "Asia/Kolkata"},
                         Case{"el_GR", "Australia/Adelaide"}}) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.zone);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(c.locale), status);
        setenv("TZ", c.zone, 1);
        tzset();
        window->close();
        drain();
        ASSERT_NO_FATAL_FAILURE(open());
        settle();
        for (const long column : {0L, 1L}) {
            const auto cell = std::dynamic_pointer_cast<platform::TableCellView>(table->viewAtColumn(column, 0, true));
            ASSERT_TRUE(cell && cell->textField());
            auto& field = *cell->textField();
            EXPECT_LE(field.intrinsicContentSize().width, field.visibleRect().width() + 0.5)
                << "\"" << field.stringValue() << "\" is cut";
        }
    }
}

// A restored backup's hotkeys are the ones that work at once: those
// registered stayed the replaced data's until the next start, so an entry's
// combination given since still opened it, the backup's own did nothing, and
// the global hotkey stayed the newer one.
TEST_F(DialogsInputTest, ARestoredBackupsHotkeysWorkAtOnce) {
    const auto service = std::dynamic_pointer_cast<platform::HeadlessHotKeyService>(platform::HotKeyService::shared());
    ASSERT_TRUE(service);
    const auto entryBackedUp = combo(Key::b, mf::command | mf::option);
    const auto entryLater = combo(Key::l, mf::command | mf::option);
    const auto globalBackedUp = combo(Key::space, mf::command | mf::option);
    const auto globalLater = combo(Key::g, mf::command | mf::option);
    const auto entry = addFile("kept.txt", {"Work"});
    entry->setHotkey(entryBackedUp);
    config().globalKeyCombo = globalBackedUp;
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    HotKeyManager::shared()->registerAllHotKeys();
    drain();

    const auto window = show(FreltWindowEnum::versionedBackup);
    ASSERT_TRUE(window);
    // The folder is listed on a worker.
    drain();
    const auto dialog = std::dynamic_pointer_cast<ConfigViewControllerVersionedBackup>(window->contentViewController());
    ASSERT_TRUE(dialog);
    const auto table = dialog->tableViewVersionedBackups.lock();
    clickOn(dialog->btnCreateBackupVersion.lock());
    drain();
    settle();
    ASSERT_EQ(table->numberOfRows(), 1) << "Create Backup made no backup";

    // Changed after the backup, and taken at once.
    entry->setHotkey(entryLater);
    config().globalKeyCombo = globalLater;
    HotKeyManager::shared()->registerHotKeys(HotKeyType::globalHotKey);
    drain();
    ASSERT_TRUE(HotKeyCenter::shared()->isRegistered(*entryLater));
    ASSERT_TRUE(HotKeyCenter::shared()->isRegistered(*globalLater));

    userinput::click(*window, rowPoint(*table, 0));
    settle();
    const auto question = userinput::pressInMessageBox("OK");
    clickOn(dialog->btnRestoreFromBackup.lock());
    ASSERT_TRUE(question->done()) << "restoring did not ask first";
    const auto restored = [this] {
        const auto kept = DataStorage::shared()->entryWithPath((root() / "data" / "kept.txt").string());
        return kept && kept->hotkey() && ExportImportManager::shared()->isIdle();
    };
    ASSERT_TRUE(runUntil(restored, std::chrono::seconds(10))) << "the backup was not restored";
    drain();

    const auto center = HotKeyCenter::shared();
    EXPECT_TRUE(center->isRegistered(*entryBackedUp)) << "the backup's hotkey of the entry does nothing";
    EXPECT_FALSE(center->isRegistered(*entryLater)) << "the hotkey given after the backup still opens the entry";
    EXPECT_TRUE(center->isRegistered(*globalBackedUp)) << "the backup's global hotkey does nothing";
    EXPECT_FALSE(center->isRegistered(*globalLater)) << "the global hotkey set after the backup still works";

    workspace->clearCalls();
    ASSERT_TRUE(service->press(QWERTYKeyCode(entryBackedUp->key()), std::uint32_t(entryBackedUp->modifiers())));
    EXPECT_TRUE(runUntil([&] { return !workspace->calls().empty(); }, std::chrono::seconds(2)))
        << "the restored entry's hotkey opened nothing";
}

// A restore whose save of the settings fails says so each time, also after
// a failed save was told once in this run: that rule keeps the saves made on
// their own from nagging, and left a restore the user clicked for, and then
// waited on, told nothing while its data was never written.
TEST_F(DialogsInputTest, ARestoreWhoseSaveFailsSaysSoEachTime) {
    addFile("kept.txt", {"Work"});
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    ASSERT_TRUE(ExportImportManager::shared()->exportVersionedBackup->createBackup());
    drain();
    auto& defaults = *config().defaults;
    int toldOnTheirOwn = 0;
    defaults.setSaveFailureHandler([&](const std::filesystem::path&, const std::string&) { ++toldOnTheirOwn; });
    const auto settingsFile = defaults.fileURL();
    // The disk is full from here on, for the settings file alone.
    platform::atomicfile::setFaultInjector([settingsFile](platform::atomicfile::Stage stage, const std::filesystem::path& target) {
        return stage == platform::atomicfile::Stage::Write && target == settingsFile ? ENOSPC : 0;
    });
    defaults.set("probe", platform::Value(1));
    ASSERT_FALSE(defaults.synchronize());
    ASSERT_EQ(toldOnTheirOwn, 1) << "the first failed save is told";

    for (int restore = 1; restore <= 2; ++restore) {
        SCOPED_TRACE("restore " + std::to_string(restore));
        const auto window = show(FreltWindowEnum::versionedBackup);
        ASSERT_TRUE(window);
        // The folder is listed on a worker.
        drain();
        const auto dialog =
            std::dynamic_pointer_cast<ConfigViewControllerVersionedBackup>(window->contentViewController());
        ASSERT_TRUE(dialog);
        const auto table = dialog->tableViewVersionedBackups.lock();
        ASSERT_GE(table->numberOfRows(), 1);
        userinput::click(*window, rowPoint(*table, 0));
        settle();
        QStringList shown;
        const auto boxes = userinput::pressInMessageBoxes({"OK", "OK"}, &shown);
        clickOn(dialog->btnRestoreFromBackup.lock());
        EXPECT_TRUE(runUntil([&] { return boxes->done(); }, std::chrono::seconds(10)))
            << "the restore's failed save was not told";
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown[1].toStdString(),
                  "The imported entries and settings could not be saved\nFrelt could not write the settings file " +
                      settingsFile.string() +
                      ": cannot write: No space left on device.\nThe imported entries and settings are in use now, "
                      "but the file keeps the settings saved before the import: Frelt starts with those the next "
                      "time, unless that folder can be written again before it quits.");
        ASSERT_TRUE(runUntil([] { return ExportImportManager::shared()->isIdle(); }, std::chrono::seconds(10)));
        drain();
    }
    // The saves made on their own after the restores' stay quiet.
    defaults.set("probe", platform::Value(2));
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(toldOnTheirOwn, 1) << "a save made on its own told the failure again";
    platform::atomicfile::setFaultInjector(nullptr);
}

// Each window opens with the keyboard in its first field or first control,
// the ring shown there: the first key pressed does what it would after a
// click there, where it used to go nowhere until a Tab.
TEST_F(DialogsInputTest, EveryWindowOpensWithTheKeyboardInItsFirstFieldOrControl) {
    addFile("kept.txt", {"Work"});
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    struct Case {
        FreltWindowEnum kind;
        bool ringed;  // a control ringed, not a field with its caret
        std::function<bool(platform::Window&)> firstKeyActs;
    };
    const std::vector<Case> cases{
        {FreltWindowEnum::settings, true,
         [](platform::Window& w) {
             const auto tabs = std::dynamic_pointer_cast<ConfigTabViewController_Settings>(w.contentViewController());
             const long before = tabs ? tabs->selectedTabViewItemIndex() : -1;
             userinput::key(w, before == 0 ? Qt::Key_Right : Qt::Key_Left);
             settle();
             return tabs && tabs->selectedTabViewItemIndex() != before;
         }},
        {FreltWindowEnum::config, false,
         [](platform::Window& w) {
             userinput::type(w, "kep");
             settle();
             const auto controller = std::dynamic_pointer_cast<ConfigWindowController>(
                 FreltWindow::registeredWindowController(FreltWindowEnum::config));
             const auto field = controller ? controller->searchField.lock() : nullptr;
             const auto editor = field ? field->currentEditor() : nullptr;
             return editor && editor->string() == "kep";
         }},
        {FreltWindowEnum::tags, true,
         [](platform::Window& w) {
             const auto dialog = std::dynamic_pointer_cast<ConfigViewControllerTags>(w.contentViewController());
             const auto table = dialog ? dialog->tagTableView.lock() : nullptr;
             const long before = table ? table->selectedRow() : -2;
             userinput::key(w, before > 0 ? Qt::Key_Up : Qt::Key_Down);
             settle();
             return table && table->selectedRow() != before;
         }},
        {FreltWindowEnum::versionedBackup, true,
         [](platform::Window& w) {
             // The first stop is the text above the list: one Tab goes on
             // to the list.
             const auto dialog = std::dynamic_pointer_cast<ConfigViewControllerVersionedBackup>(w.contentViewController());
             userinput::key(w, Qt::Key_Tab);
             settle();
             return dialog && w.firstResponder() == std::static_pointer_cast<platform::Responder>(
                                                        dialog->tableViewVersionedBackups.lock());
         }},
        {FreltWindowEnum::firstRun, true,
         [](platform::Window& w) {
             const auto pages = std::dynamic_pointer_cast<FirstRunViewController>(w.contentViewController());
             userinput::key(w, Qt::Key_Space);
             settle();
             const auto dismiss = pages ? pages->btnDismiss.lock() : nullptr;
             return dismiss && !dismiss->isHiddenOrHasHiddenAncestor();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.kind));
        const auto window = show(c.kind);
        ASSERT_TRUE(window && window->isKeyWindow());
        EXPECT_NE(window->firstResponder(), std::static_pointer_cast<platform::Responder>(window))
            << "the window opened with nothing focused";
        if (c.ringed) {
            EXPECT_TRUE(window->focusRingView()) << "the focus shows nowhere";
        }
        EXPECT_TRUE(c.firstKeyActs(*window)) << "the first key went nowhere";
        FreltWindow::closeWindow(c.kind);
        settle();
    }
}

// The hotkey overview holds labels alone: the list itself takes the
// keyboard, shows the ring, and is read to its end with the keys that
// scroll, where a long one could be read only with the mouse.
TEST_F(DialogsInputTest, TheHotkeyOverviewIsReadToItsEndFromTheKeyboard) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    const std::vector<ModifierFlags> chords{mf::command | mf::option, mf::command | mf::shift,
                                            mf::command | mf::option | mf::shift};
    for (std::size_t i = 0; i < letters.size() * chords.size(); ++i) {
        const auto entry = addFile("file" + std::to_string(i) + ".txt", {});
        const auto key = keyFromCharacter(std::string(1, letters[i % letters.size()]));
        ASSERT_TRUE(key);
        entry->setHotkey(combo(*key, chords[i / letters.size()]));
    }
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    const auto window = show(FreltWindowEnum::hotkeyOverview);
    ASSERT_TRUE(window && window->isKeyWindow());
    const auto list = std::dynamic_pointer_cast<platform::ScrollView>(window->firstResponder());
    ASSERT_TRUE(list) << "the overview opened with the keyboard nowhere";
    EXPECT_EQ(window->focusRingView(), list) << "the list that has the keyboard shows no focus";
    const double bottom = list->documentView()->frame().height() - list->documentVisibleRect().height();
    ASSERT_GT(bottom, 100) << "the list fits: nothing to scroll";
    expectReadByKeys(*window, *list, bottom, list);
    // The list is the overview's one stop: Tab keeps the keyboard there.
    userinput::key(*window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::Responder>(list));
    userinput::key(*window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(window->isVisible()) << "Escape left the overview open";
}

// The list fills the overview's window: its ring, drawn round it, lay off the
// window and the keyboard seemed to be nowhere. It shows inside the window's
// edge, in the light and the dark look.
TEST_F(DialogsInputTest, TheHotkeyOverviewsRingShowsInsideItsWindowInLightAndDark) {
    const auto entry = addFile("kept.txt", {});
    entry->setHotkey(combo(Key::k, mf::command | mf::option));
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    const auto window = show(FreltWindowEnum::hotkeyOverview);
    ASSERT_TRUE(window && window->isKeyWindow());
    const auto list = std::dynamic_pointer_cast<platform::ScrollView>(window->focusRingView());
    ASSERT_TRUE(list);
    const platform::Rect frame = list->convertRectToView(list->bounds(), nullptr);
    const int left = int(frame.minX()), top = int(frame.minY()), width = int(frame.width()), height = int(frame.height());
    for (const auto& look : {platform::appearance::aqua, platform::appearance::darkAqua}) {
        platform::Application::shared()->setAppearance(look);
        settle();
        const QImage drawn = repaintedWhole(widgetOf(*window));
        // The margin left of the cards, where only the window's background
        // lies unless the ring does; along the list's left, top and bottom.
        const QColor background = drawn.pixelColor(left + 8, top + height / 2);
        for (const QRect edge : {QRect(left, top + height / 4, 6, height / 2), QRect(left + width / 4, top, width / 2, 6),
                                 QRect(left + width / 4, top + height - 6, width / 2, 6)})
            EXPECT_GE(pointsStandingOutFrom(drawn, edge, background), edge.width() + edge.height()) << look;
    }
    platform::Application::shared()->setAppearance(std::nullopt);
}

// Hotkeys read as words here: two hotkeys with all four modifiers were cut
// to the same "Shift+Ctrl+Alt+Sup…", and which one opened which entry could
// not be read. Every hotkey shows whole, the hotkeys' column lines up across
// the cards, and the names beside it stay inside their card.
TEST_F(DialogsInputTest, TheHotkeyOverviewShowsLongHotkeysWhole) {
    const auto all = mf::shift | mf::control | mf::option | mf::command;
    struct Case {
        const char* name;
        Key key;
    };
    const std::vector<Case> cases{{"Page Down", Key::pageDown}, {"Delete", Key::forwardDelete}, {"short", Key::k}};
    for (const auto& one : cases) addFile(std::string(one.name) + ".txt", {})->setHotkey(combo(one.key, all));
    config().globalKeyCombo = combo(Key::space, mf::command | mf::option);
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    const auto window = show(FreltWindowEnum::hotkeyOverview);
    ASSERT_TRUE(window && window->isVisible());

    std::vector<std::string> hotkeys{combo(Key::space, mf::command | mf::option)->displayString()};
    for (const auto& one : cases) hotkeys.push_back(combo(one.key, all)->displayString());
    std::vector<std::shared_ptr<platform::TextField>> hotkeyLabels, nameLabels;
    window->contentView()->forEachInTree([&](platform::View& view) {
        auto* field = dynamic_cast<platform::TextField*>(&view);
        if (!field) return;
        const auto shared = std::static_pointer_cast<platform::TextField>(field->shared_from_this());
        if (std::find(hotkeys.begin(), hotkeys.end(), field->stringValue()) != hotkeys.end())
            hotkeyLabels.push_back(shared);
        for (const auto& one : cases)
            if (field->stringValue() == std::string(one.name) + ".txt") nameLabels.push_back(shared);
    });
    ASSERT_EQ(hotkeyLabels.size(), hotkeys.size());
    ASSERT_EQ(nameLabels.size(), cases.size());
    const double right = hotkeyLabels.front()->convertRectToView(hotkeyLabels.front()->bounds(), nullptr).maxX();
    for (const auto& label : hotkeyLabels) {
        SCOPED_TRACE(label->stringValue());
        EXPECT_GE(label->frame().width() + 0.5, label->intrinsicContentSize().width) << "the hotkey is cut";
        EXPECT_NEAR(label->convertRectToView(label->bounds(), nullptr).maxX(), right, 0.5)
            << "the hotkeys do not line up";
    }
    for (const auto& label : nameLabels) {
        SCOPED_TRACE(label->stringValue());
        const auto frame = label->convertRectToView(label->bounds(), nullptr);
        EXPECT_GT(frame.minX(), right) << "the name lies over the hotkey";
        const auto card = label->superview();
        ASSERT_TRUE(card);
        EXPECT_LE(label->frame().maxX(), card->bounds().maxX() + 0.5) << "the name runs out of its card";
    }
}

// Names that differ only at their ends were cut to the same "A report on
// the quarterly planning of…", and which hotkey opened which entry could not
// be read. A long name wraps in its row, which grows; the hotkey stands by
// its first line and the next row begins below it.
TEST_F(DialogsInputTest, TheHotkeyOverviewShowsLongNamesWhole) {
    const std::string stem = "A report on the quarterly planning of the platform team, with the minutes of every meeting";
    const Strings names{stem + " - January.txt", stem + " - February.txt", "zz short.txt"};
    for (std::size_t i = 0; i < names.size(); ++i)
        addFile(names[i], {})->setHotkey(combo(i == 0 ? Key::j : i == 1 ? Key::f : Key::s, mf::command | mf::option));
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    const auto window = show(FreltWindowEnum::hotkeyOverview);
    ASSERT_TRUE(window && window->isKeyWindow());

    std::map<std::string, std::shared_ptr<platform::TextField>> labels;
    window->contentView()->forEachInTree([&](platform::View& view) {
        if (auto* field = dynamic_cast<platform::TextField*>(&view))
            labels[field->stringValue()] = std::static_pointer_cast<platform::TextField>(field->shared_from_this());
    });
    for (const auto& name : names) ASSERT_TRUE(labels.count(name)) << name;
    const auto shownWhole = [](const platform::TextField& label) {
        const auto needed = label.intrinsicContentSize();
        return label.maximumNumberOfLines() == 1
                   ? needed.width <= label.frame().width() + 0.5
                   : label.preferredMaxLayoutWidth() <= label.editingRect().width() + 0.5 &&
                         needed.height <= label.frame().height() + 0.5;
    };
    const auto inWindow = [](const platform::View& view) { return view.convertRectToView(view.bounds(), nullptr); };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const auto& label = *labels[name];
        EXPECT_TRUE(shownWhole(label)) << "the name is cut";
        ASSERT_TRUE(label.superview());
        EXPECT_LE(label.frame().maxY(), label.superview()->bounds().maxY() + 0.5) << "the name runs out of its card";
        const auto hotkey = labels[combo(name == names[0] ? Key::j : name == names[1] ? Key::f : Key::s,
                                         mf::command | mf::option)->displayString()];
        ASSERT_TRUE(hotkey);
        EXPECT_NEAR(inWindow(*hotkey).minY(), inWindow(label).minY(), 0.5) << "the hotkey is not beside the name";
    }
    // Sorted by name: February, January, then the short one, each below the last.
    EXPECT_GE(inWindow(*labels[names[0]]).minY() + 0.5, inWindow(*labels[names[1]]).maxY()) << "the names overlap";
    EXPECT_GE(inWindow(*labels[names[2]]).minY() + 0.5, inWindow(*labels[names[0]]).maxY()) << "the names overlap";
}

// The desktop switching between its light and dark palette while the
// overview is open, each palette with an accent of its own: the cards kept
// the accent of the palette they were made in. The hotkeys are drawn in the
// accent of the palette now.
TEST_F(DialogsInputTest, TheHotkeyOverviewFollowsTheDesktopsAccentWhenThePaletteSwitches) {
    const RestoresPalette restore;
    const QColor blue(0, 90, 255), orange(255, 140, 0);
    QPalette light = restore.palette, dark = darkSchemeOver(restore.palette);
    light.setColor(QPalette::Highlight, blue);
    dark.setColor(QPalette::Highlight, orange);
    const auto entry = addFile("kept.txt", {});
    entry->setHotkey(combo(Key::k, mf::command | mf::option));
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);
    drain();
    struct Case {
        const char* name;
        QPalette before, after;
        QColor accentBefore, accentAfter;
    };
    for (const Case& c : {Case{"light to dark", light, dark, blue, orange}, Case{"dark to light", dark, light, orange, blue}}) {
        SCOPED_TRACE(c.name);
        QApplication::setPalette(c.before);
        settle();
        const auto window = show(FreltWindowEnum::hotkeyOverview);
        ASSERT_TRUE(window && window->isVisible());
        std::shared_ptr<platform::TextField> hotkey;
        window->contentView()->forEachInTree([&](platform::View& view) {
            if (auto* field = dynamic_cast<platform::TextField*>(&view);
                field && field->stringValue() == entry->hotkey()->displayString())
                hotkey = std::static_pointer_cast<platform::TextField>(field->shared_from_this());
        });
        ASSERT_TRUE(hotkey);
        QApplication::setPalette(c.after);
        settle();

        const QImage drawn = repaintedWhole(widgetOf(*window));
        const platform::Rect frame = hotkey->convertRectToView(hotkey->bounds(), nullptr);
        // The ink of the hotkey's letters in either accent: the two lie on
        // opposite sides of grey, blue above red or red above blue.
        const auto inkIn = [&](const QColor& accent) {
            int count = 0;
            for (int y = int(frame.minY()); y < int(frame.maxY()); ++y)
                for (int x = int(frame.minX()); x < int(frame.maxX()); ++x) {
                    const QColor p = drawn.pixelColor(x, y);
                    const int lean = accent.red() > accent.blue() ? p.red() - p.blue() : p.blue() - p.red();
                    if (lean > 100) ++count;
                }
            return count;
        };
        EXPECT_GE(inkIn(c.accentAfter), 10) << "the hotkey is not drawn in the accent of the palette now";
        EXPECT_EQ(inkIn(c.accentBefore), 0) << "the hotkey kept the accent of the palette it was made in";
        FreltWindow::closeWindow(FreltWindowEnum::hotkeyOverview);
        settle();
    }
}

}  // namespace
