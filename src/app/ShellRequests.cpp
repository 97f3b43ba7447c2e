/*
 * Forwards what lower layers ask of the main window to the window manager, and installs the object
 * that does so together with the link dialog's presenter. Requests that need the view controller
 * or its sidebar look it up through the manager, and without one answer false or do nothing.
 */
#include "app/ShellRequests.h"

#include <memory>

#include "app/FreltManager.h"
#include "app/FreltWindowEnum.h"
#include "mainwindow/MainOutlineView.h"
#include "mainwindow/MainViewController.h"
#include "settings/panes/ConfigViewControllerAddModifyURL.h"
#include "store/MainWindowRequests.h"

namespace frelt {

namespace {

// Every request asks the window manager afresh: the main window, its
// controller and its sidebar come and go with the settings.
class ShellMainWindowRequests final : public MainWindowRequests {
public:
    bool isVisible() override { return mainWindowIsVisible(FreltManager::shared()->mainWindowState()); }

    bool optionKeyHeld() override {
        const auto controller = FreltManager::shared()->viewControllerMain();
        return controller && controller->modifierFlagsContainOptionKey();
    }

    void toggle(std::uint32_t userTime) override {
        const auto manager = FreltManager::shared();
        // The time applies to this one request: it is set before the switch, which may show the
        // window, and put back to 0 after, or a later show would carry an old time.
        manager->setShowRequestUserTime(userTime);
        manager->switchMainWindow();
        manager->setShowRequestUserTime(0);
    }

    void show(std::uint32_t userTime) override {
        const auto manager = FreltManager::shared();
        manager->setShowRequestUserTime(userTime);
        manager->mainWindowShow();
        manager->setShowRequestUserTime(0);
    }

    void close() override { FreltWindow::closeWindow(FreltWindowEnum::main); }

    bool selectSidebarTag(const std::string& tagName) override {
        const auto sidebar = this->sidebar();
        if (!sidebar) return false;
        // True from here means a sidebar was there to ask, not that it has a row for the tag.
        sidebar->selectItemWithTagName(tagName);
        return true;
    }

    bool selectSidebarRow(int selectionValue) override {
        const auto sidebar = this->sidebar();
        if (!sidebar) return false;
        sidebar->selectItemWithSelectionType(selectionValue);
        return true;
    }

    void updateTable() override {
        if (const auto controller = FreltManager::shared()->viewControllerMain()) controller->updateMainTableView();
    }

private:
    static std::shared_ptr<MainOutlineView> sidebar() {
        const auto controller = FreltManager::shared()->viewControllerMain();
        // The controller holds its sidebar weakly; the locked pointer keeps it alive while the
        // caller uses it.
        return controller ? controller->sectionView.lock() : nullptr;
    }
};

}  // namespace

void installShellRequests() {
    setMainWindowRequests(std::make_shared<ShellMainWindowRequests>());
    setLinkDialogPresenter(std::make_shared<AddModifyURLDialogPresenter>());
}

}  // namespace frelt
