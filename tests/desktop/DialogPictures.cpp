// Opens the dialogs through the status menu's items and draws each through
// the desktop backend, offscreen, into a picture: the Tags dialog, the
// versioned backups, the information page, the version history and the
// hotkey overview. For people to look at while their look changes.
//
//   frelt_dialog_pictures OUT_FOLDER
//
// HOME and the XDG folders should point at a scratch folder.

#include <QImage>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/AppDelegate.h"
#include "app/FreltWindowEnum.h"
#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "app/MenuManager.h"
#include "exchange/ExportImportManager.h"
#include "exchange/ExportVersionedBackup.h"
#include "keys/KeyCombo.h"
#include "markdown/CustomMarkdownTextView.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/linux/GioWorkspace.h"
#include "platform/qt/IconTheme.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtKitBackend.h"
#include "sources/icons/IconImages.h"
#include "store/Configuration.h"
#include "store/DataStorage.h"
#include "store/TagManager.h"

using namespace frelt;
namespace mf = platform::modifierflags;

namespace {

// Five passes, so that work turning up after one pass found the loop idle still gets its turn. The
// number is fixed: nothing is waited for.
void pump() {
    for (int i = 0; i < 5; ++i) platform::RunLoop::main().runUntilIdle();
}

// Finds the window through the registry by its kind, so the dialog must have been opened before. A
// missing controller, window or widget gives false, as does a picture that can't be saved.
bool picture(FreltWindowEnum kind, const std::filesystem::path& path) {
    pump();
    const auto controller = FreltWindow::registeredWindowController(kind);
    const auto window = controller ? controller->window() : nullptr;
    QWidget* widget = window ? platform::qt::QtKitBackend::widgetOf(*window) : nullptr;
    if (!widget) return false;
    // The frame is counted in device pixels: a widget of 400 by 300 at a ratio of 2 needs 800 by
    // 600. Setting the same ratio on the image lets render go on in the widget's own units;
    // without it the drawing would fill only a quarter of the frame.
    QImage frame(widget->size() * widget->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(widget->devicePixelRatioF());
    // A new QImage holds undefined pixels, so whatever the widget does not paint would show noise.
    frame.fill(Qt::white);
    widget->render(&frame);
    return frame.save(QString::fromStdString(path.string()), "PNG");
}

void addData() {
    const auto store = DataStorage::shared();
    const auto files = platform::Paths::home() / "Documents";
    std::filesystem::create_directories(files);
    const auto add = [&](const std::string& name, std::vector<std::string> tags, KeyCombo::Ptr hotkey) {
        const auto path = files / name;
        std::ofstream(path) << "x";
        auto entry = TableViewItem::initForExternalNonSpotlightObject(path.string());
        entry->setTags(tags);
        entry->setHotkey(hotkey);
        store->addToAllData(entry);
    };
    // The bar nests Reports under Work.
    add("Quarterly report.txt", {"Work|Reports"}, KeyCombo::make(Key::r, mf::command | mf::option));
    add("Budget.ods", {"Work"}, KeyCombo::make(Key::b, mf::command | mf::option));
    // A null hotkey leaves this entry without one, beside two that have theirs.
    add("Holiday plan.txt", {"Home"}, nullptr);
    store->rebuildData(RebuildDataReason::datastorageInitialize);
    pump();
    // The tag is looked up only after the rebuild and the pump, as nothing here creates it
    // directly. If there is none, its two hotkeys are left out and the run goes on.
    if (const auto work = TagManager::shared()->tagWithName("Work")) {
        work->setHotkey(KeyCombo::make(Key::w, mf::control | mf::option));
        work->setHotkeyLaunchAll(KeyCombo::make(Key::w, mf::control | mf::option | mf::shift));
    }
    const auto config = AppDelegate::shared()->config;
    config->globalKeyCombo = KeyCombo::make(Key::space, mf::option);
    config->globalKeyComboCategoriesShowFiles = KeyCombo::make(Key::one, mf::control | mf::option);
    config->globalKeyComboCategoriesShowFolders = KeyCombo::make(Key::two, mf::control | mf::option);
    // The backups come last, once the entries and hotkeys above are in place.
    for (int i = 0; i < 3; ++i) ExportImportManager::shared()->exportVersionedBackup->createBackup();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: frelt_dialog_pictures OUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    // The last argument, 0, keeps a value the environment already has, so another Qt platform can
    // be chosen from outside. Qt reads the variable when its application object is made, so this
    // must come before the desktop is installed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::qt::installDesktop(argc, argv);
    platform::installDesktopWorkspace();
    platform::qt::installIcons();
    installNamedImages();
    registerInterfaceResources();
    installShellRequests();
    CustomMarkdownTextView::setResourceFolder(FRELT_RESOURCES_DIR);
    addData();

    const auto menu = MenuManager::shared();
    // Each kind must be the window its menu item opens: picture and closeWindow look for the
    // dialog by it, not by what the action did.
    const std::tuple<std::shared_ptr<platform::MenuItem>, FreltWindowEnum, const char*> items[] = {
        {menu->contextMenuShowTagsMenuItem, FreltWindowEnum::tags, "tags-dialog.png"},
        {menu->contextMenuShowVersionedBackupMenuItem, FreltWindowEnum::versionedBackup, "versioned-backups.png"},
        {menu->contextMenuShowInfoMenuItem, FreltWindowEnum::info, "information.png"},
        {menu->contextMenuShowVersionHistoryMenuItem, FreltWindowEnum::versionHistory, "version-history.png"},
        {menu->contextMenuShowHotkeyOverviewMenuItem, FreltWindowEnum::hotkeyOverview, "hotkey-overview.png"},
    };
    bool ok = true;
    for (const auto& [item, kind, name] : items) {
        // Sends the item's own action to its own target with the item as sender, so the menu's
        // wiring is used too. An action that opens nothing shows up as "not shown".
        platform::Application::shared()->sendAction(item->action(), item->target(), item);
        const bool drawn = picture(kind, out / name);
        std::printf("%s: %s\n", name, drawn ? "written" : "not shown");
        ok = drawn && ok;
        // Closed and pumped before the next item, so one dialog is gone before another opens. This
        // is done for a failed picture as well, and the loop goes on to the remaining dialogs.
        FreltWindow::closeWindow(kind);
        pump();
    }
    return ok ? 0 : 1;
}
