// Opening by path: documents with their default application or alone,
// applications with dropped files, folders in the chosen browser or a new
// file-manager window, links by their own kind, and access for both sides.

#include "sources/open/OpenObject.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "SourcesTestSupport.h"
#include "app/AppDelegate.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/access/SecurityScopedURLManager.h"
#include "support/SlowDisk.h"

using namespace frelt;
using Strings = std::vector<std::string>;

namespace {

class OpenObjectPathTest : public SourcesTest {
protected:
    static std::shared_ptr<OpenObject> opener() { return OpenObject::shared(); }
    std::string url(const std::string& path) { return platform::URL::fileURL(path).string(); }
};

TEST_F(OpenObjectPathTest, DocumentsOpenWithTheirDefaultApplicationOrAlone) {
    const auto viewer = makeApplication("apps/viewer.desktop", "Viewer");
    const auto doc = makeFile("doc.txt");
    const auto self = makeFile("self.run");
    const auto plain = makeFile("plain.dat");
    workspace->defaultApplicationsByExtension["txt"] = platform::URL::fileURL(viewer);
    workspace->defaultApplicationsByExtension["run"] = platform::URL::fileURL(self);  // its own handler

    // Each opening looks at the disk on its own; one after the other here,
    // so that the calls come in a known order.
    const auto openOneByOne = [&](const std::string& path, const OpenObject::Objects& objects = std::nullopt) {
        opener()->openPath(path, objects);
        drain();
    };
    openOneByOne(doc, Strings{plain});  // a document drops the objects
    openOneByOne(self);
    openOneByOne(plain);
    openOneByOne(viewer, Strings{doc, (root() / "gone.txt").string()});
    openOneByOne(viewer, Strings{(root() / "gone.txt").string()});
    // What cannot be reached is said; nothing is handed to the desktop.
    const auto missing = (root() / "missing").string();
    script->answerAlert([&](platform::Alert& alert) {
        EXPECT_EQ(alert.messageText(), "The entry could not be opened");
        EXPECT_EQ(alert.informativeText(), missing + " cannot be reached: it was moved or removed, or it is on a "
                                                     "volume that is not mounted.");
        return platform::AlertAnswer{};
    });
    opener()->openPath(missing);
    opener()->openPath("");
    drain();
    EXPECT_EQ(workspace->callDescriptions(),
              (Strings{"URLForApplicationToOpenURL " + url(doc), "openURLs [" + url(doc) + "] with " + url(viewer),
                       "URLForApplicationToOpenURL " + url(self), "openURL " + url(self) + " with configuration",
                       "URLForApplicationToOpenURL " + url(plain), "openURL " + url(plain) + " with configuration",
                       "openURLs [" + url(doc) + "] with " + url(viewer), "openURLs [] with " + url(viewer)}));
    EXPECT_EQ(loggedAfter("open successful: ").front(), "[" + url(doc) + "] with [" + url(viewer) + "]");
    for (const auto& call : workspace->calls())
        if (call.configuration) EXPECT_EQ(*call.configuration, OpenObject::openConfiguration());
}

// Files handed over for an application that cannot be started with them (a
// command line too long for so many): the user is told, not only the log,
// with what was handed over counted as what it is.
TEST_F(OpenObjectPathTest, AnApplicationThatCannotTakeTheHandedOverFilesIsSaid) {
    const auto viewer = makeApplication("apps/viewer.desktop", "Viewer");
    const auto a = makeFile("a.txt");
    const auto b = makeFile("b.txt");
    workspace->openError = "Failed to execute child process \u201cviewer\u201d (Argument list too long)";
    const struct {
        Strings handed;
        std::string counted;
    } cases[] = {
        {{a, b}, "2 files"},
        {{a}, "1 file"},
        {{"https://example.org/a"}, "1 link"},
        {{a, "https://example.org/a", "mailto:x@example.org"}, "1 file and 2 links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counted);
        std::string said;
        script->answerAlert([&](platform::Alert& alert) {
            EXPECT_EQ(alert.messageText(), "The files could not be handed to the application");
            said = alert.informativeText();
            return platform::AlertAnswer{};
        });
        opener()->openPath(viewer, c.handed);
        drain();
        EXPECT_EQ(said, viewer + ": " + *workspace->openError + " (" + c.counted + ")");
    }
    EXPECT_EQ(script->presented().size(), std::size(cases));
    EXPECT_EQ(loggedAfter("open failed: ").size(), std::size(cases));
}

TEST_F(OpenObjectPathTest, FoldersOpenInTheChosenBrowserOrANewFileManagerWindow) {
    const auto folder = makeFolder("docs");
    const auto browser = makeApplication("apps/browser.desktop", "Browser");
    const auto config = AppDelegate::shared()->config;
    config->alternateFolderBrowser = browser;
    opener()->openPath(folder);
    drain();
    // A browser that is not there is said; the folder opens all the same.
    config->alternateFolderBrowser = (root() / "no-such-browser").string();
    for (int i = 0; i < 2; ++i)  // this opening's, and the link's below
        script->answerAlert([](platform::Alert& alert) {
            EXPECT_EQ(alert.messageText(), "The folder browser was not found");
            return platform::AlertAnswer{platform::modalresponse::alertFirstButton, std::nullopt};
        });
    opener()->openPath(folder);
    drain();
    // A link to the folder is a folder; it opens at its target.
    std::filesystem::create_directory_symlink(folder, root() / "link");
    opener()->openPath((root() / "link").string());
    drain();
    EXPECT_EQ(workspace->callDescriptions(),
              (Strings{"openURLs [" + url(folder) + "] with " + url(browser), "selectFile  in " + folder,
                       "selectFile  in " + folder}));
}

TEST_F(OpenObjectPathTest, AFailedAccessToEitherSideBeginsNoAccessForTheOther) {
    const auto doc = makeFile("granted/doc.txt");
    const auto app = makeApplication("closed/editor.desktop", "Editor");
    restrictAccessTo({"granted"});
    script->cancelOpenPanel();  // the permission panel for the application
    opener()->openFilesWithApplication(platform::URL::fileURL(doc), platform::URL::fileURL(app));
    drain();
    EXPECT_TRUE(workspace->calls().empty());
    EXPECT_EQ(loggedAfter("open failed: "), Strings{"[" + url(app) + "] - Access not possible"});
    EXPECT_TRUE(SecurityScopedURLManager::shared()->usedSecurityScopedURLs()->isEmpty());

    script->answerAlert(platform::modalresponse::alertFirstButton);
    opener()->openFilesWithApplication(platform::URL::fileURL((root() / "gone.txt").string()),
                                       platform::URL::fileURL(app));
    EXPECT_EQ(loggedAfter("open failed: ").back(), "[" + url((root() / "gone.txt").string()) + "] - Unreachable");
}

TEST_F(OpenObjectPathTest, AnApplicationThatCannotStartIsReportedNeverOpenedAsAFile) {
    const auto app = makeApplication("apps/gone.desktop", "Gone");
    const auto folder = makeFolder("docs");
    const auto browser = makeApplication("apps/browser.desktop", "Browser");
    AppDelegate::shared()->config->alternateFolderBrowser = browser;
    const std::string reason = "\u201cGone\u201d cannot be started: its program \u201cgone\u201d is not installed";
    workspace->openError = reason;
    Strings alerts;
    for (int i = 0; i < 3; ++i)
        script->answerAlert([&](platform::Alert& alert) {
            alerts.push_back(alert.messageText() + " / " + alert.informativeText());
            return platform::AlertAnswer{};
        });
    opener()->openPath(app);
    drain();
    opener()->openPath(app, Strings{folder});
    drain();
    opener()->openPath(folder);  // in the browser, which fails too
    drain();
    const std::string shown = "The application could not be started / " + reason;
    // Files handed over: one alert, the files' own.
    const std::string withFiles = "The files could not be handed to the application / " + app + ": " + reason + " (1 file)";
    EXPECT_EQ(alerts, (Strings{shown, withFiles, shown}));
    EXPECT_EQ(workspace->callDescriptions(),
              (Strings{"openURL " + url(app) + " with configuration", "openURLs [" + url(folder) + "] with " + url(app),
                       "openURLs [" + url(folder) + "] with " + url(browser)}));
    EXPECT_TRUE(loggedAfter("open successful: ").empty());
}

// Said with its path, on the line of its sentence: a line break in the
// file's name began a new line of the alert in the middle of the name.
TEST_F(OpenObjectPathTest, ADocumentNoApplicationOpensIsSaidWithItsPath) {
    Strings logged;
    for (const std::string name : {"notes.unknown", "two\nlines.unknown"}) {
        SCOPED_TRACE(name);
        const auto doc = makeFile(name);
        workspace->openError = "No application is registered as handling this file";
        std::string said;
        script->answerAlert([&](platform::Alert& alert) {
            EXPECT_EQ(alert.messageText(), "The document could not be opened");
            said = alert.informativeText();
            return platform::AlertAnswer{};
        });
        opener()->openPath(doc);
        drain();
        EXPECT_EQ(said, platform::text::onOneLine(doc) + ": No application is registered as handling this file");
        EXPECT_EQ(said.find('\n'), std::string::npos);
        logged.push_back("[" + url(doc) + "] - No application is registered as handling this file");
    }
    EXPECT_EQ(loggedAfter("open failed: "), logged);
    EXPECT_EQ(script->presented(),
              (Strings{"alert: The document could not be opened", "alert: The document could not be opened"}));
}

// The program quits while an opening waits for a slow disk: when the disk
// answers, the opener is gone, and nothing opens any more.
TEST_F(OpenObjectPathTest, AnOpeningStillWaitingForTheDiskWhenTheProgramQuitsOpensNothing) {
    const auto doc = makeFile("slow/doc.txt");
    testsupport::SlowDisk disk(root() / "slow");
    opener()->openPath(doc);
    EXPECT_TRUE(eventually([&] { return disk.looks() > 0; }, std::chrono::seconds(5)));
    platform::singleinstance::resetAll();
    disk.release();
    drain();
    EXPECT_EQ(disk.looksOnMainThread(), 0);
    for (const auto& call : workspace->calls())
        EXPECT_EQ(call.kind, platform::WorkspaceCall::Kind::URLForApplicationToOpenURL) << call.description();
}

}  // namespace
