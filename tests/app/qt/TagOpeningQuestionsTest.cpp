// Every entry of a tag opened by the tag's hotkey, where links among them ask
// the user for a text first: the questions come one at a time and are
// answered with real key events, and the entries open in the tag's order,
// however late the disk answers for the files among them.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "app/ShellScenes.h"
#include "hotkeys/HotKeyManager.h"
#include "keys/Key.h"
#include "keys/KeyCombo.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/carbon/HotKeyService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "sources/icons/IconImages.h"
#include "sources/urls/URLInputDialog.h"
#include "store/DataStorage.h"
#include "store/StoreConstants.h"
#include "store/TagManager.h"
#include "support/SlowDisk.h"
#include "ShellWindowQtTest.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"

using namespace frelt;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

class TagOpeningQuestionsTest : public ShellWithHotkeysQtTest {
protected:

    // The entries stored before the start, all tagged "Asking", in this order.
    static void store(const std::vector<TableViewItem::Ptr>& entries) {
        platform::ArchiveArray stored;
        for (const auto& entry : entries) {
            entry->setTags({"Asking"});
            stored.emplace_back(entry);
        }
        platform::UserDefaults::standard()->set(
            DefaultsKeys::applicationData,
            platform::Value(*platform::KeyedArchiver::archivedData(platform::ArchiveObject(std::move(stored)))));
    }
    static fs::path file(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }
    static bool reachable(const fs::path& path) {
        const auto entry = DataStorage::shared()->entryWithPath(path.string());
        return entry && entry->lastReachableCheck() == true;
    }

    // Starts as the program does, with Ctrl+Alt+K opening every entry of "Asking".
    void launch() {
        const auto delegate = AppDelegate::shared();
        platform::Application::shared()->setDelegate(delegate);
        platform::Application::shared()->finishLaunching();
        const auto tag = TagManager::shared()->tagWithName("Asking");
        ASSERT_TRUE(tag) << "the tag was not made";
        tag->setHotkeyLaunchAll(openAll);
        HotKeyManager::shared()->registerHotKeys(HotKeyType::tagKeyLaunchAll);
    }
    void pressOpenAll() {
        ASSERT_TRUE(service->press(QWERTYKeyCode(openAll->key()), std::uint32_t(openAll->modifiers())))
            << "the tag's hotkey is not registered";
    }

    // What the desktop was asked to open, in order: a file by its name, a link whole.
    Strings opened() const {
        Strings names;
        for (const auto& call : workspace->calls()) {
            if (call.kind == platform::WorkspaceCall::Kind::URLForApplicationToOpenURL ||
                call.kind == platform::WorkspaceCall::Kind::iconForFile)
                continue;
            for (const auto& url : call.urls)
                names.push_back(url.isFileURL() ? fs::path(url.path()).filename().string() : url.absoluteString());
        }
        return names;
    }

    // The questions shown now, in the order they came.
    static std::vector<std::shared_ptr<URLInputViewController>> questionsShown() {
        std::vector<std::shared_ptr<URLInputViewController>> shown;
        for (const auto& window : platform::Application::shared()->windows())
            if (window && window->isVisible())
                if (auto question = std::dynamic_pointer_cast<URLInputViewController>(window->contentViewController()))
                    shown.push_back(question);
        return shown;
    }

    // A question as the user met it: what it asked, what had opened by
    // then, and how many questions stood on the screen.
    struct Met {
        std::string question;
        Strings openedBefore;
        std::size_t questionsStanding = 0;
    };

    const KeyCombo::Ptr openAll = KeyCombo::make(Key::k, platform::modifierflags::control | platform::modifierflags::option);
};

// The tag holds a file, a link that asks, a file on a disk that answers only
// once the first question is up, and another link that asks. The late
// file's opening went on beneath the first question, and the second
// question came over the first: the user answered "Second" first, the late
// file opened before the first link, and the second link before the first.
TEST_F(TagOpeningQuestionsTest, QuestionsComeOneAtATimeAndTheEntriesOpenInTheTagsOrder) {
    const auto note = file(root() / "note.txt");
    const auto late = file(root() / "network/share/late.txt");
    store({TableViewItem::initForExternalNonSpotlightObject(note.string()),
           TableViewItem::initForURL("x-frelt-question://first?q=%%userInput:First%%", "Asking First", ""),
           TableViewItem::initForExternalNonSpotlightObject(late.string()),
           TableViewItem::initForURL("x-frelt-question://second?q=%%userInput:Second%%", "Asking Second", "")});
    launch();
    ASSERT_TRUE(runUntil([&] { return reachable(note) && reachable(late); })) << "the files were never found";

    testsupport::SlowDisk disk(root() / "network", std::chrono::seconds(30));
    std::vector<Met> met;
    std::vector<std::shared_ptr<URLInputViewController>> seen;
    std::shared_ptr<URLInputViewController> reading;
    int ticksRead = 0;
    // The user, at the pace of a person: a question that comes up is read
    // for a while (the disk answers meanwhile), then answered by typing and
    // Return.
    auto user = platform::Timer::make(std::chrono::milliseconds(50), true, [&](platform::Timer&) {
        const auto window = platform::Application::shared()->keyWindow();
        const auto question =
            window ? std::dynamic_pointer_cast<URLInputViewController>(window->contentViewController()) : nullptr;
        if (!question) return;
        const std::string asked = question->labelURL.lock()->stringValue();
        if (question != reading) {
            reading = question;
            ticksRead = 0;
            if (std::find(seen.begin(), seen.end(), question) == seen.end()) {
                seen.push_back(question);
                met.push_back({asked, opened(), questionsShown().size()});
            }
            disk.release();
            return;
        }
        if (disk.waiting() > 0) return;
        // What the disk answered reaches the window while the question is read.
        if (ticksRead++ == 0) (void)platform::dispatch::waitForBackgroundIdle(std::chrono::seconds(5));
        if (ticksRead < 10) return;
        reading = nullptr;
        settle();
        userinput::type(*window, asked == "First" ? "one" : "two");
        userinput::key(*window, Qt::Key_Return);
    });
    platform::RunLoop::main().addTimer(user, platform::RunLoopMode::common);

    pressOpenAll();
    const Strings all{"note.txt", "x-frelt-question://first?q=one", "late.txt", "x-frelt-question://second?q=two"};
    const bool done = runUntil([&] { return opened().size() >= all.size() && questionsShown().empty(); },
                               std::chrono::seconds(20));
    user->invalidate();
    ASSERT_TRUE(done) << "not every entry opened: " << testing::PrintToString(opened());

    EXPECT_EQ(opened(), all);
    ASSERT_EQ(met.size(), 2u);
    EXPECT_EQ(met[0].question, "First");
    EXPECT_EQ(met[0].openedBefore, (Strings{"note.txt"}));
    EXPECT_EQ(met[1].question, "Second");
    EXPECT_EQ(met[1].openedBefore, (Strings{"note.txt", "x-frelt-question://first?q=one", "late.txt"}));
    for (const auto& question : met)
        EXPECT_EQ(question.questionsStanding, 1u) << "\"" << question.question << "\" came over another question";
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

}  // namespace
