/*
 * Keeps the debug logging check box in step with the configuration and answers two buttons. The
 * check box is filled each time the pane comes on screen and read back when it goes, while the
 * buttons act at once on a click. layOutAdvancedPane builds the controls and ties the buttons to
 * the actions the constructor registers.
 */
#include "settings/window/ConfigViewControllerAdvanced.h"

#include "app/AppDelegate.h"
#include "app/InterfaceResources.h"
#include "exchange/ExportDiagnosticData.h"
#include "settings/window/SettingsLayout.h"
#include "store/Configuration.h"

namespace frelt {

using namespace settingslayout;
using platform::Rect;

ConfigViewControllerAdvanced::ConfigViewControllerAdvanced() {
    // The strings must match those layOutAdvancedPane gives its buttons, since a click finds its
    // handler by that name.
    registerAction("resetAllWarningDialogsClick:", [this](const auto&) { resetAllWarningDialogsClick(); });
    registerAction("exportDiagnosticDataClick:", [this](const auto&) { exportDiagnosticDataClick(); });
}

void ConfigViewControllerAdvanced::viewWillAppear() {
    ViewController::viewWillAppear();
    setPreferredContentSize({800, 150});
    if (auto checkbox = checkBoxEnableDebugLogging.lock())
        checkbox->setState(stateFor(AppDelegate::shared()->config->debugLogging()));
}

void ConfigViewControllerAdvanced::viewWillDisappear() {
    ViewController::viewWillDisappear();
    storeSettings();
}

void ConfigViewControllerAdvanced::storeSettings() {
    // With no check box laid out the stored setting stays as it was, rather than being read as
    // off.
    if (auto checkbox = checkBoxEnableDebugLogging.lock()) AppDelegate::shared()->config->setDebugLogging(isOn(*checkbox));
}

void ConfigViewControllerAdvanced::resetAllWarningDialogsClick() {
    auto& config = *AppDelegate::shared()->config;
    // Written straight to the configuration, so the dialogs ask again without waiting for the pane
    // to go away.
    config.neverRemindMeRenameTagDialog = false;
    config.neverRemindMeRemoveTagDialog = false;
}

void ConfigViewControllerAdvanced::exportDiagnosticDataClick() { ExportDiagnosticData::makeAndSave(); }

void layOutAdvancedPane(ConfigViewControllerAdvanced& controller) {
    auto root = std::make_shared<platform::View>(Rect(0, 0, 800, 150));
    // Needs a controller already owned by a shared_ptr; shared_from_this throws otherwise.
    const auto self = controller.shared_from_this();
    controller.checkBoxEnableDebugLogging =
        addCheckbox(*root, "Write debug messages to the log", Rect(40, 24, 400, 22), self);
    addLabel(*root, "Ask again before renaming or removing a tag:", Rect(40, 66, 400, 20));
    addButton(*root, "Reset Warnings", Rect(460, 60, 180, 28), self, "resetAllWarningDialogsClick:");
    addLabel(*root, "A report of the settings and data for support:", Rect(40, 106, 400, 20));
    addButton(*root, "Export Diagnostics…", Rect(460, 100, 180, 28), self, "exportDiagnosticDataClick:");
    controller.setView(root);
}

}  // namespace frelt
