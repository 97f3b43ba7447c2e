// The open panel on Qt where files and folders may both be chosen: the file
// dialog opens a file, and its "Choose Folder" button takes the folder
// highlighted, or the one shown. The save panel completes a name typed
// without its extension. Driven through the dialog's own widgets.

#include <QAbstractItemView>
#include <QCompleter>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/qt/QtTestSupport.h"
#include "platform/appkit/ModalPresenter.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/appkit/SavePanel.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class QtOpenPanelTest : public QtKitTest {
protected:
    // Runs an open panel for files and folders showing `folder`; `act` works
    // the dialog once it shows and its file list has read the folder (which
    // it does on a thread of its own: a file selected before that is not
    // found). A dialog still open after ten seconds is cancelled, so a fault
    // fails the test instead of hanging it.
    PanelAnswer choose(const std::string& folder, const std::function<void(QFileDialog&)>& act) {
        auto panel = OpenPanel::make();
        panel->setCanChooseFiles(true);
        panel->setCanChooseDirectories(true);
        panel->setDirectoryURL(URL::fileURL(root().string(), true));
        QTimer poll;
        poll.setInterval(20);
        QElapsedTimer clock;
        clock.start();
        bool acted = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                if (clock.elapsed() > 10000) {
                    poll.stop();
                    ADD_FAILURE() << (acted ? "the dialog stayed open" : "the folder's files never showed");
                    dialog->reject();
                    return;
                }
                if (acted) return;
                const QString shown = QString::fromStdString(folder);
                if (dialog->directory().absolutePath() != shown) dialog->setDirectory(shown);
                auto* files = dialog->findChild<QFileSystemModel*>();
                if (!files || files->rowCount(files->index(shown)) == 0) return;
                acted = true;
                act(*dialog);
                return;
            }
        });
        poll.start();
        return panel->runModal() == modalresponse::ok ? PanelAnswer{modalresponse::ok, panel->URLs()} : PanelAnswer{};
    }
    // Clicks the row of `name` in the dialog's list of the folder shown.
    static void clickRow(QFileDialog& dialog, const QString& name) {
        for (auto* view : dialog.findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || !view->model()) continue;
            const QModelIndex parent = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(parent); ++row) {
                const QModelIndex index = view->model()->index(row, 0, parent);
                if (index.data().toString() != name) continue;
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
                return;
            }
        }
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    // How a name reaches the dialog's name field.
    enum class Typing { keyByKey, onePiece };
    // Runs `panel` showing `folder`; once its list has read the folder,
    // `typed` goes into the name field and Return is pressed. Each message
    // box that then comes up goes to `box`, which closes it and answers
    // whether the dialog is to be given up (closed as the user would); a
    // dialog still open after ten seconds fails the test. Whether the panel
    // ended with a choice.
    bool typeIntoPanel(SavePanel& panel, const fs::path& folder, const QString& typed, Typing typing,
                       const std::function<bool(QMessageBox&)>& box) {
        panel.setDirectoryURL(URL::fileURL(folder.string(), true));
        QTimer poll;
        poll.setInterval(20);
        QElapsedTimer clock;
        clock.start();
        bool done = false, giveUp = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible()) continue;
                if (auto* message = qobject_cast<QMessageBox*>(w); message && done) {
                    giveUp = box(*message) || giveUp;
                    return;
                }
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog) continue;
                if (clock.elapsed() > 10000 || giveUp) {
                    if (!giveUp) ADD_FAILURE() << typed.toStdString() << ": the dialog stayed open";
                    poll.stop();
                    dialog->reject();
                    return;
                }
                auto* files = dialog->findChild<QFileSystemModel*>();
                // Not done with the widgets yet once typed: the question may
                // come after the dialog in the list.
                if (done || !files || files->rowCount(files->index(QString::fromStdString(folder.string()))) == 0)
                    continue;
                auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_TRUE(field) << "no name field";
                done = true;
                // Typed from a moment of its own: Return may open the
                // question, which waits for this poll to answer it. One
                // piece of text comes as an input method or a paste gives
                // it, and the dialog's completion stays out of it.
                QTimer::singleShot(0, field, [field, typed, typing] {
                    field->clear();
                    if (typing == Typing::keyByKey) {
                        QTest::keyClicks(field, typed);
                    } else {
                        QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, typed, Qt::NoModifier);
                        QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, typed, Qt::NoModifier);
                    }
                    QTest::keyClick(field, Qt::Key_Return);
                });
                return;
            }
        });
        poll.start();
        const bool chosen = panel.runModal() == modalresponse::ok;
        poll.stop();
        return chosen;
    }
    static void chooseFolder(QFileDialog& dialog) {
        auto* button = dialog.findChild<QPushButton*>(QStringLiteral("chooseFolderButton"));
        ASSERT_TRUE(button) << "no way to choose a folder";
        EXPECT_EQ(button->text(), QStringLiteral("Choose Folder"));
        button->click();
    }
};

TEST_F(QtOpenPanelTest, AFileOrAFolderCanBeChosen) {
    fs::create_directories(root() / "docs/inner");
    std::ofstream(root() / "docs/note.txt") << "x";
    const auto docs = (root() / "docs").string();

    struct Case {
        const char* name;
        std::function<void(QFileDialog&)> act;
        URL expected;
    };
    const Case cases[] = {
        {"the folder shown", [&](QFileDialog& d) { chooseFolder(d); }, URL::fileURL(docs, true)},
        {"the folder highlighted",
         [&](QFileDialog& d) {
             clickRow(d, QStringLiteral("inner"));
             chooseFolder(d);
         },
         URL::fileURL(docs + "/inner", true)},
        {"a file, opened as before",
         [&](QFileDialog& d) {
             clickRow(d, QStringLiteral("note.txt"));
             static_cast<QDialog&>(d).accept();
         },
         URL::fileURL(docs + "/note.txt")},
    };
    for (const auto& c : cases) {
        const auto answer = choose(docs, c.act);
        ASSERT_EQ(answer.response, modalresponse::ok) << c.name;
        ASSERT_EQ(answer.urls.size(), 1u) << c.name;
        EXPECT_EQ(answer.urls.front().path(), c.expected.path()) << c.name;
    }
}

// A folder entered by typing its name and Return (as Add File or Folder's
// dialog is used from the keyboard) leaves no list of completions open: an
// empty one stayed over the dialog, and the next click anywhere in it only
// closed that list, so Choose Folder had to be clicked twice.
TEST_F(QtOpenPanelTest, AFolderEnteredByItsTypedNameTakesTheNextClickAtOnce) {
    fs::create_directories(root() / "docs/inner");
    std::ofstream(root() / "docs/inner/plan.txt") << "x";
    const auto docs = (root() / "docs").string();
    const QString inner = QString::fromStdString(docs + "/inner");
    struct Case {
        const char* name;
        QString typed;
    };
    for (const Case& c : {Case{"its name", QStringLiteral("inner")}, Case{"its name and a slash", QStringLiteral("inner/")}}) {
        SCOPED_TRACE(c.name);
        bool listOpen = false;
        QTimer wait;
        const auto answer = choose(docs, [&](QFileDialog& d) {
            auto* field = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(field) << "no name field";
            QTest::keyClicks(field, c.typed);
            QTest::keyClick(field, Qt::Key_Return);
            // Once the folder is shown with its file, and what follows its
            // showing has run, Choose Folder is clicked as a person would.
            wait.setInterval(20);
            QObject::connect(&wait, &QTimer::timeout, &d, [&wait, &d, &listOpen, inner] {
                auto* files = d.findChild<QFileSystemModel*>();
                if (d.directory().absolutePath() != inner || !files || files->rowCount(files->index(inner)) == 0)
                    return;
                wait.stop();
                QTest::qWait(300);
                auto* field = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                listOpen = field->completer() && field->completer()->popup() && field->completer()->popup()->isVisible();
                auto* button = d.findChild<QPushButton*>(QStringLiteral("chooseFolderButton"));
                ASSERT_TRUE(button) << "no way to choose a folder";
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            });
            wait.start();
        });
        EXPECT_FALSE(listOpen) << "a list of completions stayed open over the dialog";
        ASSERT_EQ(answer.response, modalresponse::ok) << "the click on Choose Folder was lost";
        ASSERT_EQ(answer.urls.size(), 1u);
        EXPECT_EQ(answer.urls.front().path(), inner.toStdString());
    }
}

// The save panel as an export uses it: a name is typed into the dialog's
// name field and Return pressed; a question about replacing a file is
// answered with `replace`.
struct SaveCase {
    const char* name;
    const char* typed;
    const char* existing;  // the file there before, or null for none
    QMessageBox::StandardButton replace;
    const char* expected;  // the file chosen, or null for none
};

// A panel that names no folder (the import's, the backups') opens in the
// user's home, never in the folder the program happened to start from.
TEST_F(QtOpenPanelTest, APanelThatNamesNoFolderOpensInTheHome) {
    const fs::path started = root() / "started-here";
    fs::create_directories(started);
    const auto before = fs::current_path();
    fs::current_path(started);
    for (const bool save : {false, true}) {
        std::shared_ptr<SavePanel> panel;
        if (save) panel = SavePanel::make();
        else panel = OpenPanel::make();
        QString shown;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                shown = dialog->directory().absolutePath();
                poll.stop();
                // Escape, as the user would close it.
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
        });
        poll.start();
        EXPECT_NE(panel->runModal(), modalresponse::ok);
        EXPECT_EQ(fs::path(shown.toStdString()), fs::canonical(home())) << (save ? "save panel" : "open panel");
    }
    fs::current_path(before);
}

// The dialog's list tells each file's kind and icon from its name. It read
// the first bytes of every file whose name said nothing, on the window's
// thread: a file whose read never ends (those of /proc, one on a volume that
// does not answer) held the dialog, and the whole program, for good.
TEST_F(QtOpenPanelTest, TheListDoesNotReadTheFilesItShows) {
    const fs::path folder = root() / "listed";
    fs::create_directories(folder);
    for (const char* name : {"notes.zqx", "README", "plan.txt"}) std::ofstream(folder / name) << "%PDF-1.4\n";
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);

    choose(folder.string(), [](QFileDialog& dialog) {
        // What the list shows, drawn as the screen would draw it: each
        // row's icon and every column, the kind among them.
        for (auto* view : dialog.findChildren<QAbstractItemView*>())
            if (view->isVisible()) view->viewport()->grab();
        dialog.reject();
    });
    std::string opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0) opened += std::string(" ") + event->name;
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    EXPECT_EQ(opened, "") << "the list opened the files it shows";
}

TEST_F(QtOpenPanelTest, ANameTypedWithoutItsExtensionIsCompletedBeforeAReplacementIsAskedFor) {
    const fs::path folder = root() / "exports";
    const SaveCase cases[] = {
        {"a bare name", "mine", nullptr, QMessageBox::NoButton, "mine.ext"},
        {"the extension typed", "mine.ext", nullptr, QMessageBox::NoButton, "mine.ext"},
        {"another extension, followed by the panel's", "mine.txt", nullptr, QMessageBox::NoButton, "mine.txt.ext"},
        {"a bare name of a file there, replaced", "mine", "mine.ext", QMessageBox::Yes, "mine.ext"},
        {"a bare name of a file there, kept", "mine", "mine.ext", QMessageBox::No, nullptr},
        // A dot in the name ("backup 18.12") is no extension of the panel's
        // either: the question is about the file the name is completed to.
        {"a dotted name of a file there, replaced", "mine.txt", "mine.txt.ext", QMessageBox::Yes, "mine.txt.ext"},
        {"a dotted name of a file there, kept", "backup 18.12", "backup 18.12.ext", QMessageBox::No, nullptr},
        {"a dotted name, the uncompleted one there", "mine.txt", "mine.txt", QMessageBox::NoButton, "mine.txt.ext"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "other.ext") << "x";  // so the list has read the folder once it shows a row
        if (c.existing) std::ofstream(folder / c.existing) << "old";
        auto panel = SavePanel::make();
        panel->setAllowedFileTypes({"ext"});
        bool asked = false;
        const bool chosen = typeIntoPanel(*panel, folder, QString::fromUtf8(c.typed), Typing::keyByKey,
                                          [&](QMessageBox& box) {
                                              asked = true;
                                              if (auto* button = box.button(c.replace))
                                                  QTest::mouseClick(button, Qt::LeftButton);
                                              else box.reject();
                                              // Kept open after a "No".
                                              return c.replace == QMessageBox::No;
                                          });
        EXPECT_EQ(asked, c.replace != QMessageBox::NoButton) << c.name;
        if (!c.expected) {
            EXPECT_FALSE(chosen) << c.name;
            continue;
        }
        ASSERT_TRUE(chosen) << c.name;
        EXPECT_EQ(panel->url().path(), (folder / c.expected).string()) << c.name;
    }
}

}  // namespace

namespace {

// A name typed with double quotes in it is that one name, in an open panel
// (Add File or Folder's) as in a save panel; a file named by a part of it
// is not taken instead.
TEST_F(QtOpenPanelTest, ANameTypedWithQuotesIsOneName) {
    const fs::path folder = root() / "quotes";
    struct Case {
        const char* name;
        bool save;
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"a file with quotes in its name", false, "say \"hi\".txt", "say \"hi\".txt"},
        {"a file named in quotes", false, "\"quoted\"", "\"quoted\""},
        {"a new name, saved", true, "my \"best\" list", "my \"best\" list.ext"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Decoys named by a part of the names typed; "other.ext" is shown
        // by the save panel too, so its list has read the folder.
        for (const char* name : {"say \"hi\".txt", "hi", "quoted", "\"quoted\"", "best", "best.ext", "other.ext"})
            std::ofstream(folder / name) << "x";
        std::shared_ptr<SavePanel> panel;
        std::shared_ptr<OpenPanel> open;
        if (c.save) {
            panel = SavePanel::make();
            panel->setAllowedFileTypes({"ext"});
        } else {
            open = OpenPanel::make();
            open->setCanChooseFiles(true);
            open->setCanChooseDirectories(true);
            panel = open;
        }
        QStringList warnings;
        const bool chosen = typeIntoPanel(*panel, folder, QString::fromUtf8(c.typed), Typing::onePiece,
                                          [&](QMessageBox& box) {
                                              warnings << box.text();
                                              box.reject();
                                              return true;
                                          });
        EXPECT_TRUE(warnings.isEmpty()) << c.name << ": " << warnings.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(chosen) << c.name;
        if (open) {
            ASSERT_EQ(open->URLs().size(), 1u) << c.name;
        }
        EXPECT_EQ((open ? open->URLs().front() : panel->url()).path(), (folder / c.expected).string()) << c.name;
    }
}


// A file of another type typed into an open panel that takes only some
// (Import's) is refused with a word, and the dialog stays open for another
// choice: the dialog took it, and the panel then gave up without a word.
TEST_F(QtOpenPanelTest, AFileOfAnotherTypeTypedIntoThePanelIsRefusedWithAWord) {
    const fs::path folder = root() / "types";
    fs::create_directories(folder);
    for (const char* name : {"notes.txt", "saved.csv", "SHOUTED.CSV"}) std::ofstream(folder / name) << "x";
    struct Case {
        const char* typed;
        bool taken;
    };
    for (const Case& c : {Case{"notes.txt", false}, Case{"saved.csv", true}, Case{"SHOUTED.CSV", true}}) {
        const auto open = OpenPanel::make();
        open->setCanChooseFiles(true);
        open->setCanChooseDirectories(false);
        open->setAllowedFileTypes({"csv"});
        QStringList warnings;
        const bool chosen = typeIntoPanel(*open, folder, QString::fromUtf8(c.typed), Typing::onePiece,
                                          [&](QMessageBox& box) {
                                              warnings << box.text();
                                              box.accept();
                                              return true;
                                          });
        if (c.taken) {
            EXPECT_TRUE(warnings.isEmpty()) << c.typed << ": " << warnings.join(QLatin1Char('|')).toStdString();
            ASSERT_TRUE(chosen) << c.typed;
            EXPECT_EQ(open->URLs().front().path(), (folder / c.typed).string());
        } else {
            EXPECT_FALSE(chosen) << c.typed;
            EXPECT_EQ(warnings, QStringList{QStringLiteral("\u201C%1\u201D cannot be chosen here: choose a file ending in .csv.")
                                                 .arg(QString::fromUtf8(c.typed))})
                << c.typed;
        }
    }
}

}  // namespace
