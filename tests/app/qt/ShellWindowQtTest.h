#pragma once
// A fixture for tests of one of the program's windows on the Qt backend
// (offscreen): the shell's resources in place, the workspace recording what
// is opened, and the window of `Kind` closed after each test.

#include <memory>

#include "app/FreltWindowEnum.h"
#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "app/ShellScenes.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/carbon/HotKeyService.h"
#include "platform/foundation/UserDefaults.h"
#include "store/StoreConstants.h"
#include "support/qt/QtTestSupport.h"

template <frelt::FreltWindowEnum Kind>
class ShellWindowQtTest : public QtKitTest {
protected:
    void SetUp() override {
        QtKitTest::SetUp();
        platform::Workspace::setShared(platform::RecordingWorkspace::make());
        frelt::registerInterfaceResources();
        frelt::installShellRequests();
    }
    void TearDown() override {
        if (frelt::FreltWindow::registeredWindowController(Kind)) frelt::FreltWindow::closeWindow(Kind);
        QtKitTest::TearDown();
    }
};

// A fixture for tests of the whole shell, its hotkeys pressed through a
// headless hotkey service and what it opens recorded; no first-run window
// comes up, so the windows the test brings up are the only ones.
class ShellWithHotkeysQtTest : public QtKitTest {
protected:
    void SetUp() override {
        QtKitTest::SetUp();
        workspace = platform::RecordingWorkspace::make();
        platform::Workspace::setShared(workspace);
        service = std::make_shared<platform::HeadlessHotKeyService>();
        platform::HotKeyService::setShared(service);
        frelt::registerInterfaceResources();
        frelt::registerShellScenes();
        frelt::registerShellImages();
        frelt::installShellRequests();
        platform::UserDefaults::standard()->set(frelt::DefaultsKeys::launchedBefore, platform::Value(true));
    }
    std::shared_ptr<platform::RecordingWorkspace> workspace;
    std::shared_ptr<platform::HeadlessHotKeyService> service;
};
