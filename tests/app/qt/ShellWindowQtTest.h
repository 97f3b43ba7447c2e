#pragma once
// A fixture for tests of one of the program's windows on the Qt backend
// (offscreen): the shell's resources in place, the workspace recording what
// is opened, and the window of `Kind` closed after each test.

#include "app/FreltWindowEnum.h"
#include "app/InterfaceResources.h"
#include "app/ShellRequests.h"
#include "platform/appkit/RecordingWorkspace.h"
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
