// The start on a desktop where a disk does not answer: a data folder named
// in $XDG_DATA_DIRS on a network volume or a sleeping disk, or the root
// folder whose grant the start takes up. The program comes up, its hotkey
// shows the window and the window takes the keys while the disk hangs; what
// lies on that disk follows once it has answered.

#include <QImage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/FreltManager.h"
#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "app/ShellScenes.h"
#include "hotkeys/HotKeyManager.h"
#include "keys/Key.h"
#include "keys/KeyCombo.h"
#include "mainwindow/MainSearchField.h"
#include "mainwindow/MainViewController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/appkit/ThemeIcons.h"
#include "platform/appkit/Window.h"
#include "platform/carbon/HotKeyService.h"
#include "platform/foundation/Bookmark.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/FileIcons.h"
#include "platform/qt/IconTheme.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/access/SandboxFileAccessPersistDictionary.h"
#include "sources/discovery/ProxySpotlightQueryFS.h"
#include "sources/discovery/SpotlightQueryFS.h"
#include "sources/icons/IconCache.h"
#include "sources/icons/IconImages.h"
#include "store/Configuration.h"
#include "store/DataStorage.h"
#include "store/EarlyEntries.h"
#include "store/StoreConstants.h"
#include "store/TagManager.h"
#include "support/SlowDisk.h"
#include "ShellWindowQtTest.h"
#include "support/qt/QtTestSupport.h"
#include "support/qt/QtUserInput.h"

using namespace frelt;
namespace fs = std::filesystem;

namespace {

class LaunchOnAHungDiskTest : public ShellWithHotkeysQtTest {
protected:

    // A data folder named in $XDG_DATA_DIRS after the others.
    static void addDataFolder(const fs::path& folder) {
        auto layout = platform::Paths::current();
        layout.dataDirs.push_back(folder);
        platform::Paths::setLayout(layout);
    }
    static void writeApplication(const fs::path& folder, const std::string& id, const std::string& name) {
        fs::create_directories(folder);
        std::ofstream(folder / (id + ".desktop")) << "[Desktop Entry]\nType=Application\nName=" << name
                                                  << "\nExec=/usr/bin/" << id << "\n";
    }
    static TableViewItem::Ptr entryNamed(const std::string& name) {
        const auto entries = DataStorage::shared()->allData()->snapshot();
        const auto it =
            std::find_if(entries->begin(), entries->end(), [&](const auto& entry) { return entry->name() == name; });
        return it == entries->end() ? nullptr : *it;
    }
    static bool listed(const std::string& name) { return entryNamed(name) != nullptr; }
    // Listed and taken for reachable: what the main window shows of its kind.
    static bool reachable(const std::string& name) {
        const auto entry = entryNamed(name);
        return entry && entry->lastReachableCheck() == true;
    }

    // Launches as the program does, with the global hotkey Alt+Space.
    void launch() {
        const auto delegate = AppDelegate::shared();
        platform::Application::shared()->setDelegate(delegate);
        platform::Application::shared()->finishLaunching();
        delegate->config->globalKeyCombo = combo;
        HotKeyManager::shared()->registerHotKeys(HotKeyType::globalHotKey);
    }
    // The hotkey pressed, then a letter typed into the window it shows: the
    // window came and took the key.
    void pressHotkeyAndType() {
        ASSERT_TRUE(service->press(QWERTYKeyCode(combo->key()), std::uint32_t(combo->modifiers())))
            << "the global hotkey is not registered";
        ASSERT_TRUE(runUntil([] { return mainWindowIsVisible(FreltManager::shared()->mainWindowState()); }))
            << "the hotkey showed no window";
        const auto window = platform::Application::shared()->keyWindow();
        ASSERT_TRUE(window) << "no window has the keyboard";
        userinput::type(*window, QStringLiteral("z"));
        settle();
        const auto field = FreltManager::shared()->viewControllerMain()->searchField.lock();
        const auto editor = field->currentEditor();
        EXPECT_EQ(editor ? editor->string() : field->cell()->stringValue(), "z");
    }

    void launchWithAStoredFolderThatDoesNotAnswer(bool decodedEarly);
    void launchWithIconsThatDoNotAnswer(const fs::path& icons, const fs::path& hung);
    static void writeOwnIcons(const fs::path& icons, const std::vector<std::string>& names);
    static std::shared_ptr<platform::Image> ownIcon();

    const KeyCombo::Ptr combo = KeyCombo::make(Key::space, platform::modifierflags::option);
};

// One of the data folders does not answer. The applications folders were
// looked at, their access begun and their changes watched on the main
// thread as the start set up the application search: the start, the tray
// icon and the hotkey waited for the disk.
TEST_F(LaunchOnAHungDiskTest, ADataFolderThatDoesNotAnswerHoldsNeitherTheStartNorTheWindow) {
    const fs::path hung = root() / "network/share";
    addDataFolder(hung);
    writeApplication(fs::path(platform::Paths::dataHome()) / "applications", "nearby", "Nearby");
    writeApplication(hung / "applications", "faraway", "Faraway");

    testsupport::SlowDisk disk(root() / "network");
    launch();
    ASSERT_TRUE(AppDelegate::shared()->statusBarItem()) << "the start did not finish";
    ASSERT_TRUE(runUntil([&] { return disk.looks() > 0; })) << "the hung folder was never looked at";
    pressHotkeyAndType();
    EXPECT_TRUE(runUntil([] { return listed("Nearby"); })) << "the other folders' applications waited for the disk";
    EXPECT_FALSE(listed("Faraway"));
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";

    disk.release();
    EXPECT_TRUE(runUntil([] { return listed("Faraway"); })) << "the hung folder's applications never came";
    EXPECT_EQ(disk.looksOnMainThread(), 0);
    // The hung folder's changes are followed once it has answered.
    const auto query = DataStorage::shared()->proxySpotlightQueryFSAllApps()->spotlightQuery()->metadataQuery;
    const auto watched = query->watchedFolders();
    EXPECT_NE(std::find(watched.begin(), watched.end(), (hung / "applications").string()), watched.end());
    writeApplication(hung / "applications", "later", "Installed Later");
    EXPECT_TRUE(runUntil([] { return listed("Installed Later"); })) << "a change in the folder was not followed";
}

// A data folder whose disk stops answering while the program runs: an
// application installed into another folder is still listed, and those of
// the silent folder stay listed. The look after the change waited for the
// silent folder, and nothing was listed until it answered.
TEST_F(LaunchOnAHungDiskTest, ADataFolderThatStopsAnsweringHoldsBackNoOtherFoldersChanges) {
    const fs::path hung = root() / "network/share";
    addDataFolder(hung);
    const fs::path nearby = fs::path(platform::Paths::dataHome()) / "applications";
    writeApplication(nearby, "nearby", "Nearby");
    writeApplication(hung / "applications", "faraway", "Faraway");
    launch();
    ASSERT_TRUE(runUntil([] { return listed("Nearby") && listed("Faraway"); })) << "the applications were never listed";

    // Longer than the test waits for the new application.
    testsupport::SlowDisk disk(root() / "network", std::chrono::seconds(30));
    writeApplication(nearby, "fresh", "Fresh");
    EXPECT_TRUE(runUntil([] { return listed("Fresh"); })) << "the change waited for the silent folder";
    EXPECT_TRUE(listed("Faraway")) << "the silent folder's application was taken for uninstalled";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";

    disk.release();
    writeApplication(hung / "applications", "later", "Installed Later");
    EXPECT_TRUE(runUntil([] { return listed("Installed Later"); })) << "the folder was not followed once it answered";
    EXPECT_TRUE(listed("Faraway"));
}

// The stored entries hold a folder and an application on a disk that does
// not answer. The load waited for the look at every entry's file, and took
// the last few itself, on the main thread when the early decode had not
// run: no window, no tray icon, no hotkey until the disk answered. Each
// keeps its place, is not shown while its disk is silent, and is once it
// answers.
void LaunchOnAHungDiskTest::launchWithAStoredFolderThatDoesNotAnswer(bool decodedEarly) {
    const fs::path hung = root() / "network/share/projects";
    fs::create_directories(hung);
    const fs::path notes = root() / "notes.txt";
    std::ofstream(notes) << "x";
    const fs::path tool = root() / "network/share/tool.desktop";
    std::ofstream(tool) << "[Desktop Entry]\nType=Application\nName=Tool\nExec=/usr/bin/tool\n";
    platform::ArchiveArray stored;
    for (const auto& path : {notes, hung, tool})
        stored.emplace_back(TableViewItem::initForExternalNonSpotlightObject(path.string()));
    const auto defaults = platform::UserDefaults::standard();
    defaults->set(DefaultsKeys::applicationData,
                  platform::Value(*platform::KeyedArchiver::archivedData(platform::ArchiveObject(std::move(stored)))));

    // Longer than the test waits for the window.
    testsupport::SlowDisk disk(root() / "network", std::chrono::seconds(30));
    if (decodedEarly) earlyEntries::start(defaults);
    launch();
    ASSERT_TRUE(AppDelegate::shared()->statusBarItem()) << "the start did not finish";
    pressHotkeyAndType();
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the start waited for the disk";
    EXPECT_GT(disk.waiting(), 0) << "the start waited for the disk until it gave up";
    const auto folder = entryNamed("projects");
    ASSERT_TRUE(folder) << "the silent folder's entry was lost";
    EXPECT_EQ(folder->itemType(), ListviewItemType::folder);
    ASSERT_TRUE(listed("Tool")) << "the silent application's entry was lost";
    EXPECT_TRUE(reachable("notes.txt"));
    EXPECT_FALSE(reachable("projects"));
    EXPECT_FALSE(reachable("Tool"));

    disk.release();
    EXPECT_TRUE(runUntil([] { return reachable("projects") && reachable("Tool"); }))
        << "what lies on the disk was not tested again once it answered";
    EXPECT_EQ(entryNamed("projects"), folder);
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

TEST_F(LaunchOnAHungDiskTest, AStoredFolderOnADiskThatDoesNotAnswerHoldsNeitherTheStartNorTheWindow) {
    launchWithAStoredFolderThatDoesNotAnswer(false);
}

TEST_F(LaunchOnAHungDiskTest, AStoredFolderDecodedEarlyOnADiskThatDoesNotAnswerHoldsNeitherTheStartNorTheWindow) {
    launchWithAStoredFolderThatDoesNotAnswer(true);
}

// The hotkey of the folders category, pressed while the only folder entry
// lies on a disk that stopped answering after its last test. Whether the
// store holds a folder to show was asked of the disk on the main thread:
// the press held the window until the disk answered.
TEST_F(LaunchOnAHungDiskTest, ACategoryHotkeyHoldsNoWindowWhileItsEntriesDiskDoesNotAnswer) {
    const fs::path hung = root() / "network/share/projects";
    fs::create_directories(hung);
    platform::ArchiveArray stored;
    stored.emplace_back(TableViewItem::initForExternalNonSpotlightObject(hung.string()));
    platform::UserDefaults::standard()->set(
        DefaultsKeys::applicationData,
        platform::Value(*platform::KeyedArchiver::archivedData(platform::ArchiveObject(std::move(stored)))));
    launch();
    ASSERT_TRUE(runUntil([] { return reachable("projects"); })) << "the folder was never found";
    const auto folders = KeyCombo::make(Key::f, platform::modifierflags::control | platform::modifierflags::option);
    AppDelegate::shared()->config->globalKeyComboCategoriesShowFolders = folders;
    HotKeyManager::shared()->registerHotKeys(HotKeyType::categoryKey);

    // Longer than the test waits for the window.
    testsupport::SlowDisk disk(root() / "network", std::chrono::seconds(30));
    entryNamed("projects")->reachabilityMayHaveChanged();
    ASSERT_TRUE(service->press(QWERTYKeyCode(folders->key()), std::uint32_t(folders->modifiers())))
        << "the category hotkey is not registered";
    EXPECT_TRUE(runUntil([] { return mainWindowIsVisible(FreltManager::shared()->mainWindowState()); }))
        << "the category hotkey showed no window";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the hotkey waited for the disk";
    disk.release();
}

// The hotkey that opens every entry of a tag, pressed while one of them lies
// on a disk that stopped answering after its last test. Which entries to
// open was asked of the disk on the main thread: the press held the window
// until the disk answered, and the other entries did not open meanwhile.
TEST_F(LaunchOnAHungDiskTest, ATagsLaunchAllHotkeyHoldsNoWindowWhileOneOfItsEntriesDiskDoesNotAnswer) {
    const fs::path hung = root() / "network/share/projects";
    fs::create_directories(hung);
    const fs::path notes = root() / "notes.txt";
    std::ofstream(notes) << "x";
    platform::ArchiveArray stored;
    for (const auto& path : {notes, hung}) {
        auto entry = TableViewItem::initForExternalNonSpotlightObject(path.string());
        entry->setTags({"Work"});
        stored.emplace_back(entry);
    }
    platform::UserDefaults::standard()->set(
        DefaultsKeys::applicationData,
        platform::Value(*platform::KeyedArchiver::archivedData(platform::ArchiveObject(std::move(stored)))));
    const auto workspace = platform::RecordingWorkspace::make();
    platform::Workspace::setShared(workspace);
    launch();
    ASSERT_TRUE(runUntil([] { return reachable("projects") && reachable("notes.txt"); }))
        << "the entries were never found";
    const auto work = TagManager::shared()->tagWithName("Work");
    ASSERT_TRUE(work) << "the tag was not made";
    const auto openAll =
        KeyCombo::make(Key::w, platform::modifierflags::control | platform::modifierflags::option);
    work->setHotkeyLaunchAll(openAll);
    HotKeyManager::shared()->registerHotKeys(HotKeyType::tagKeyLaunchAll);

    // Longer than the test waits.
    testsupport::SlowDisk disk(root() / "network", std::chrono::seconds(30));
    entryNamed("projects")->reachabilityMayHaveChanged();
    ASSERT_TRUE(service->press(QWERTYKeyCode(openAll->key()), std::uint32_t(openAll->modifiers())))
        << "the tag's hotkey is not registered";
    const auto opened = [&](const fs::path& path) {
        for (const auto& call : workspace->calls())
            for (const auto& url : call.urls)
                if (url.path() == path.string()) return true;
        return false;
    };
    EXPECT_TRUE(runUntil([&] { return opened(notes); }, std::chrono::seconds(5)))
        << "the entry whose disk answers did not open";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the hotkey waited for the disk";
    disk.release();
}

// A grant of the root folder is kept, and the root does not answer. The
// grant was looked at, and its access begun, on the main thread.
TEST_F(LaunchOnAHungDiskTest, TheRootFoldersGrantOnARootThatDoesNotAnswerHoldsNeitherTheStartNorTheWindow) {
    const auto rootFolder = platform::URL::fileURL("/", true);
    SandboxFileAccess::shared()->persistanceBookmarkStorage()->setBookmark(platform::bookmark::create(rootFolder),
                                                                           rootFolder);
    testsupport::SlowDisk disk("/", std::chrono::milliseconds(2500), testsupport::SlowDisk::Reach::itself);
    launch();
    ASSERT_TRUE(AppDelegate::shared()->statusBarItem()) << "the start did not finish";
    ASSERT_TRUE(runUntil([&] { return disk.looks() > 0; })) << "the root folder was never looked at";
    pressHotkeyAndType();
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";
    EXPECT_EQ(AppDelegate::shared()->securityScopedRootURLID, "") << "the start waited for the disk";

    disk.release();
    EXPECT_TRUE(runUntil([] { return !AppDelegate::shared()->securityScopedRootURLID.empty(); }))
        << "the root folder's grant was never taken up";
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

// The user's own icons, in the first data folder, where the icon theme is
// looked for first, do not answer: `hung` is the folder of icons, or a
// theme's folder in it (the folder answers, and the theme in it does not
// as it is listed). The theme was looked for there on the main thread as
// the start made the icon lookup, and the window's first icons waited for
// the worker reading the themes' folders.
void LaunchOnAHungDiskTest::launchWithIconsThatDoNotAnswer(const fs::path& icons, const fs::path& hung) {
    // An icon of the user's own, which comes once the folder answers.
    writeOwnIcons(icons, {"frelt-own-icon"});

    // Longer than the test waits for the window.
    testsupport::SlowDisk disk(hung, std::chrono::seconds(30));
    // As the program starts.
    platform::qt::installIcons();
    installNamedImages();
    launch();
    ASSERT_TRUE(AppDelegate::shared()->statusBarItem()) << "the start did not finish";
    ASSERT_TRUE(runUntil([&] { return disk.looks() > 0; })) << "the icons were never looked for";
    pressHotkeyAndType();
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the start waited for the disk";
    EXPECT_GT(disk.waiting(), 0) << "the window waited for the disk until it gave up";
    EXPECT_FALSE(ownIcon());

    disk.release();
    EXPECT_TRUE(runUntil([&] { return ownIcon() != nullptr; })) << "the folder's icons never came";
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

// Pictures of the user's own theme (hicolor, in `icons`) by these names.
void LaunchOnAHungDiskTest::writeOwnIcons(const fs::path& icons, const std::vector<std::string>& names) {
    fs::create_directories(icons / "hicolor/48x48/apps");
    std::ofstream(icons / "hicolor/index.theme")
        << "[Icon Theme]\nName=hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Threshold\n";
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    for (const auto& name : names)
        ASSERT_TRUE(picture.save(QString::fromStdString((icons / "hicolor/48x48/apps" / (name + ".png")).string())));
}

std::shared_ptr<platform::Image> LaunchOnAHungDiskTest::ownIcon() {
    return platform::themeicons::iconNamed({"frelt-own-icon"}, {48, 48});
}

TEST_F(LaunchOnAHungDiskTest, AnIconsFolderThatDoesNotAnswerHoldsNeitherTheStartNorTheWindow) {
    const fs::path icons = fs::path(platform::Paths::dataHome()) / "icons";
    launchWithIconsThatDoNotAnswer(icons, icons);
}

TEST_F(LaunchOnAHungDiskTest, AThemeThatStopsAnsweringAsItIsListedHoldsNeitherTheStartNorTheWindow) {
    const fs::path icons = fs::path(platform::Paths::dataHome()) / "icons";
    launchWithIconsThatDoNotAnswer(icons, icons / "hicolor");
}

// A theme's folder that stops answering after the themes' index was read:
// the pictures the main window's first showing draws (the symbol of all
// applications) were read from it on the main thread, and the window
// waited for the disk. The symbol drawn in the picture's place meanwhile
// stayed for the rest of the run: the image registry kept it.
TEST_F(LaunchOnAHungDiskTest, AThemeFolderThatStopsAnsweringOnceReadHoldsNeitherTheStartNorTheWindow) {
    const auto isThemePicture = [](const std::shared_ptr<platform::Image>& image) {
        return image && !image->representations().empty() &&
               std::dynamic_pointer_cast<platform::BitmapImageRep>(image->representations().front());
    };
    const fs::path icons = fs::path(platform::Paths::dataHome()) / "icons";
    writeOwnIcons(icons, {"frelt-own-icon", "view-app-grid-symbolic"});
    platform::qt::installIcons();
    installNamedImages();
    std::dynamic_pointer_cast<platform::qt::IconTheme>(platform::themeicons::provider())->readIndex();

    testsupport::SlowDisk disk(icons / "hicolor/48x48/apps", std::chrono::seconds(30));
    launch();
    ASSERT_TRUE(AppDelegate::shared()->statusBarItem()) << "the start did not finish";
    pressHotkeyAndType();
    EXPECT_GT(disk.looks(), 0) << "the theme's pictures were never read";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";
    EXPECT_FALSE(isThemePicture(platform::Image::imageNamed("icon_allApplications")));

    disk.release();
    EXPECT_TRUE(runUntil([&] { return ownIcon() != nullptr; })) << "the folder's icons never came";
    EXPECT_TRUE(runUntil([&] { return isThemePicture(platform::Image::imageNamed("icon_allApplications")); }))
        << "the symbol drawn while the disk did not answer stayed";
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

// A data folder answers its first look, and a folder within it stops
// answering as it is walked (a network volume mounted there, a disk going
// to sleep). The walk held every look after a change: an application
// installed into another folder was not listed, nor anything after it,
// until the disk answered.
TEST_F(LaunchOnAHungDiskTest, AFolderThatStopsAnsweringWhileItIsWalkedHoldsBackNoOtherFoldersChanges) {
    const fs::path share = root() / "network/share";
    addDataFolder(share);
    const fs::path nearby = fs::path(platform::Paths::dataHome()) / "applications";
    const fs::path mounted = share / "applications/mounted";
    writeApplication(nearby, "nearby", "Nearby");
    writeApplication(share / "applications", "faraway", "Faraway");
    writeApplication(mounted, "deep", "Deep Inside");
    launch();
    ASSERT_TRUE(runUntil([] { return listed("Nearby") && listed("Faraway") && listed("Deep Inside"); }))
        << "the applications were never listed";

    testsupport::SlowDisk disk(mounted, std::chrono::seconds(30));
    writeApplication(nearby, "fresh", "Fresh");
    EXPECT_TRUE(runUntil([] { return listed("Fresh"); })) << "the change waited for the folder being walked";
    EXPECT_GT(disk.looks(), 0) << "the silent folder was not walked";
    // The next look is not queued behind the one that waits.
    writeApplication(nearby, "second", "Second");
    EXPECT_TRUE(runUntil([] { return listed("Second"); })) << "the next change waited for the folder being walked";
    EXPECT_TRUE(listed("Faraway") && listed("Deep Inside")) << "the silent folder's applications were taken for uninstalled";
    pressHotkeyAndType();
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";

    disk.release();
    writeApplication(mounted, "later", "Installed Later");
    EXPECT_TRUE(runUntil([] { return listed("Installed Later"); })) << "the folder was not followed once it answered";
    EXPECT_TRUE(listed("Deep Inside"));
}

// The folder of an application goes away whole while Frelt runs (a volume
// unmounted), and its place does not answer. Whether the folder went with
// the application was looked at on the main thread, as the application's
// removal was applied: the window waited for the disk.
TEST_F(LaunchOnAHungDiskTest, AnApplicationsFolderThatWentAndDoesNotAnswerHoldsNeitherTheWindowNorItsEntry) {
    const fs::path applications = fs::path(platform::Paths::dataHome()) / "applications";
    const fs::path volume = applications / "volume";
    writeApplication(applications, "nearby", "Nearby");
    writeApplication(volume, "mounted", "On The Volume");
    launch();
    ASSERT_TRUE(runUntil([] { return listed("Nearby") && listed("On The Volume"); }))
        << "the applications were never listed";
    const auto found = [] {
        const auto entry = entryNamed("On The Volume");
        return entry && entry->isFoundBySpotlight();
    };
    ASSERT_TRUE(runUntil(found));

    testsupport::SlowDisk disk(volume, std::chrono::seconds(30), testsupport::SlowDisk::Reach::itself);
    fs::remove_all(volume);
    ASSERT_TRUE(runUntil([&] { return disk.looks() > 0; })) << "the folder was never looked at";
    pressHotkeyAndType();
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";
    // Taken for a volume not mounted: kept, with what the user gave it, and
    // no longer found by the search.
    EXPECT_TRUE(runUntil([&] { return !found(); }));
    EXPECT_TRUE(listed("On The Volume")) << "the application of a folder that did not answer went to the trash";
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

// Icons named by a file in a desktop entry (Icon=/path/icon.png), on a
// disk that does not answer.
class IconFileOnAHungDiskTest : public LaunchOnAHungDiskTest {
protected:
    // The desktop's icons, as the program's workspace finds them.
    class DesktopIconsWorkspace : public platform::RecordingWorkspace {
    public:
        std::shared_ptr<platform::Image> iconForFile(const std::string& path) override {
            return platform::fileicons::iconForFile(path);
        }
    };
    void SetUp() override {
        LaunchOnAHungDiskTest::SetUp();
        platform::Workspace::setShared(std::make_shared<DesktopIconsWorkspace>());
        icon = root() / "network/icons/faraway.png";
        fs::create_directories(icon.parent_path());
        QImage picture(48, 48, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(QString::fromStdString(icon.string())));
        // As the program starts.
        platform::qt::installIcons();
        installNamedImages();
    }
    fs::path icon;
};

// Applications whose entries name their icon by a file on the silent disk:
// the hotkey shows the window and a key reaches its search field while the
// file is read, the rows show a stand-in, and their own icon once the disk
// has answered.
TEST_F(IconFileOnAHungDiskTest, RowsWhoseIconFileDoesNotAnswerHoldNeitherTheWindowNorTheKeys) {
    const fs::path applications = fs::path(platform::Paths::dataHome()) / "applications";
    fs::create_directories(applications);
    for (const char* id : {"faraway", "distant"})
        std::ofstream(applications / (std::string(id) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=/usr/bin/" << id << "\nIcon=" << icon.string()
            << "\n";
    const auto ownIcon = [&](const std::string& name) {
        const auto entry = entryNamed(name);
        const auto image = entry ? IconCache::shared()->icon(entry) : nullptr;
        return image && image->name() == icon.string();
    };

    testsupport::SlowDisk disk(root() / "network", std::chrono::seconds(30));
    launch();
    ASSERT_TRUE(runUntil([] { return listed("faraway") && listed("distant"); })) << "the applications were never listed";
    pressHotkeyAndType();
    ASSERT_TRUE(runUntil([&] { return disk.looks() > 0; })) << "the icon's file was never read";
    EXPECT_EQ(disk.looksOnMainThread(), 0) << "the window waited for the disk";
    EXPECT_FALSE(ownIcon("faraway")) << "the icon came before the disk answered";

    disk.release();
    EXPECT_TRUE(runUntil([&] { return ownIcon("faraway") && ownIcon("distant"); })) << "the rows never showed their icon";
    EXPECT_EQ(disk.looksOnMainThread(), 0);
}

// The same file asked for on the main thread: it was read there, and the
// window waited for the disk. It is read on a worker, and the main thread
// waits only while the disk answers; the icon comes with a later look-up.
TEST_F(IconFileOnAHungDiskTest, AnIconFileAskedForOnTheMainThreadIsWaitedForOnlyWhileItsDiskAnswers) {
    const auto provider = platform::themeicons::provider();
    ASSERT_TRUE(provider);
    {
        testsupport::SlowDisk disk(root() / "network", std::chrono::seconds(30));
        EXPECT_FALSE(provider->iconFromFile(icon.string(), {48, 48})) << "the icon came before the disk answered";
        EXPECT_GT(disk.waiting(), 0) << "the file was not read";
        EXPECT_EQ(disk.looksOnMainThread(), 0) << "the main thread waited for the disk";
    }
    const auto image = provider->iconFromFile(icon.string(), {48, 48});
    ASSERT_TRUE(image) << "the icon never came once the disk answered";
    EXPECT_EQ(image->name(), icon.string());
}

}  // namespace
