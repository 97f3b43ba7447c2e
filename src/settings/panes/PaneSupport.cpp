/*
 * Small helpers that the settings panes call for colours, file checks, help text, the add and
 * remove segments and the choice of a location. They keep no pane state: what they act on is
 * passed in, and the one thing kept between calls is the error colour.
 */
#include "settings/panes/PaneSupport.h"

#include <filesystem>

#include "app/InterfaceResources.h"
#include "markdown/CustomMarkdownTextView.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/DiskLook.h"

namespace frelt::panes {

platform::Color controlTextColor() {
    return platform::Color::named("System", "controlTextColor", platform::Color::black());
}

platform::Color redColor() { return platform::Color::calibratedRGB(1, 0, 0); }

platform::Color darkGrayColor() {
    // The fallback, a grey of one third white, serves when the named colour is not there.
    return NamedColors::shared()
        ->colorFollowingAppearance(readOnlyFolderColorName)
        .value_or(platform::Color::calibratedWhite(1.0 / 3.0));
}

const platform::Color& errorTextColor() {
    static const platform::Color red =
        platform::Color::named("System", "systemRedColor", platform::Color::sRGB(1, 0.23, 0.19));
    return red;
}

bool isReachable(const platform::URL& url) {
    if (!url.isFileURL()) return false;
    // Announced before the file system is asked; keep this order.
    platform::disklook::willLook(url.path());
    std::error_code error;
    // The form with an error code does not throw. A link whose target is gone counts as missing,
    // since exists follows links.
    return std::filesystem::exists(url.path(), error) && !error;
}

void showHelp(const std::shared_ptr<CustomMarkdownTextView>& view, const std::string& fileName) {
    if (!view) return;
    view->loadMarkdown(fileName);
    view->showMarkdown(MarkdownStyles::info);
}

void onSegment(const std::shared_ptr<platform::Object>& sender, const std::function<void()>& add,
               const std::function<void()>& remove) {
    const auto control = std::dynamic_pointer_cast<platform::SegmentedControl>(sender);
    if (!control) return;
    switch (control->selectedSegment()) {
        case 0: add(); break;
        case 1: remove(); break;
        // Also reached when no segment is selected.
        default: break;
    }
}

void enableRemoveWhileSelected(const std::weak_ptr<platform::SegmentedControl>& segments,
                               const std::weak_ptr<platform::TableView>& table) {
    const auto list = table.lock();
    // Row 0 is a selection too; a table that no longer exists counts as none.
    if (auto control = segments.lock()) control->setEnabled(list && list->selectedRow() >= 0, 1);
}

void beginLocationSheet(const std::shared_ptr<platform::ViewController>& pane, bool filesToo, LocationChosen chosen) {
    auto panel = platform::OpenPanel::make();
    panel->setShowsHiddenFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(filesToo);
    panel->setCanCreateDirectories(false);
    panel->setAllowsMultipleSelection(false);
    panel->setResolvesAliases(false);
    // An unloaded view is not asked for, as that would load it; the panel then gets no window.
    const auto window = pane->isViewLoaded() ? pane->view()->window() : nullptr;
    const std::weak_ptr<platform::ViewController> weak = pane;
    panel->beginSheetModal(window, [weak, panel, chosen = std::move(chosen)](platform::ModalResponse response) {
        if (auto alive = weak.lock()) chosen(*alive, response, panel->URLs());
    });
}

}  // namespace frelt::panes
