// Draws the configuration window through the desktop backend, offscreen,
// with entries of every kind, and writes pictures of it: as it opens, with
// two rows selected (the side pane shows what they share), and with the
// side pane hidden. For people to look at while the window's look changes.
//
//   frelt_config_window_picture OUT_FOLDER
//
// HOME and the XDG folders should point at a scratch folder.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/FreltWindowEnum.h"
#include "keys/KeyCombo.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Paths.h"
#include "settings/config/ConfigViewControllerContent.h"
#include "settings/config/ConfigWindowController.h"
#include "store/DataStorage.h"
#include "OffscreenPicture.h"

using namespace frelt;

namespace {

// Fills the store with the entries the three pictures need. The comments and tags given here are
// not just decoration: main finds the rows to select by one of these comments.
void addEntries() {
    const auto store = DataStorage::shared();
    int apps = 0;
    for (const auto& app : std::filesystem::directory_iterator("/usr/share/applications")) {
        // The order of the two tests matters: only .desktop files reach the counter, so other
        // files don't use up one of the six places. The seventh .desktop file makes apps 7 and is
        // passed over. Which applications come second and third depends on the folder's order,
        // which the iterator does not fix.
        if (app.path().extension() != ".desktop" || ++apps > 6) continue;
        auto entry = TableViewItem::initForSpotlightApp(app.path().string(), app.path().stem().string());
        entry->isReachable();  // looked at once, as loading does
        if (apps == 2) entry->setTags({"Tools"});
        if (apps == 3) entry->setIsVisible(false);
        store->addToAllData(entry);
    }
    const auto files = platform::Paths::home() / "Documents";
    std::filesystem::create_directories(files);
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the entry is made from the path.
    std::ofstream(files / "Quarterly report.txt") << "numbers";
    auto doc = TableViewItem::initForExternalNonSpotlightObject((files / "Quarterly report.txt").string());
    doc->setComment("Send to the board before Friday");
    doc->setColor(platform::Color::sRGB(0.96, 0.52, 0.16));
    doc->setTags({"Work", "Reports"});
    store->addToAllData(doc);
    // This entry and the next have the comment "Weekly status" and the tag "Work" in common, and
    // differ in colour, favourite and hotkey. Change the comment here and main selects fewer rows.
    auto mail = TableViewItem::initForURL("mailto:team@example.org", "Mail the team", "Weekly status");
    mail->setColor(platform::Color::sRGB(0.20, 0.62, 0.90));
    mail->setIsFavorite(true);
    mail->setTags({"Work"});
    mail->setHotkey(KeyCombo::make(Key::m, platform::modifierflags::command | platform::modifierflags::option));
    store->addToAllData(mail);
    auto site = TableViewItem::initForURL("https://example.org/wiki", "Team wiki", "Weekly status");
    site->setTags({"Work"});
    store->addToAllData(site);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: frelt_config_window_picture OUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    offscreenpicture::setUp(argc, argv);
    addEntries();
    // One rebuild after the last entry is added, and before the window opens.
    DataStorage::shared()->rebuildData(RebuildDataReason::datastorageInitialize);

    const auto window = FreltWindow::showWindow(false, FreltWindowEnum::config);
    const auto controller =
        std::dynamic_pointer_cast<ConfigWindowController>(FreltWindow::registeredWindowController(FreltWindowEnum::config));
    // The cast gives null for a controller of another type too, so that also ends the run with 1.
    if (!window || !controller) {
        std::printf("no window\n");
        return 1;
    }
    bool ok = offscreenpicture::picture(window.get(), (out / "config-window.png").string());
    const auto split = std::dynamic_pointer_cast<ConfigSplitViewController>(controller->contentViewController());
    const auto table = split->contentController()->dataTableView.lock();
    platform::IndexSet rows;
    for (long row = 0; row < table->numberOfRows(); ++row) {
        // The table's row number is used as an index into the current data, so both must be in the
        // same order. An empty place becomes null and is skipped.
        const auto entry = (*DataStorage::shared()->currentDataConfig())[row].value_or(nullptr);
        if (entry && entry->comment() == "Weekly status") rows.add(row);
    }
    table->selectRowIndexes(rows, false);
    // The picture is drawn before ok is looked at, so an earlier failure is kept but does not stop
    // this one.
    ok = offscreenpicture::picture(window.get(), (out / "config-window-selection.png").string()) && ok;
    // Here the call takes the pane away, so it has to follow the selection picture, which needs
    // the pane.
    controller->showSidebar(nullptr);
    ok = offscreenpicture::picture(window.get(), (out / "config-window-no-pane.png").string()) && ok;
    std::printf("%s\n", ok ? "pictures written" : "no pictures");
    return ok ? 0 : 1;
}
