// Opening URL texts: templates resolved first, bad texts reported, file URLs
// opened with access held until the desktop reports back.

#include "sources/open/OpenObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SourcesTestSupport.h"
#include "platform/appkit/Alert.h"
#include "platform/dispatch/Dispatch.h"
#include "sources/access/SandboxFileAccess.h"
#include "sources/access/SecurityScopedURLManager.h"

using namespace frelt;
using Strings = std::vector<std::string>;

namespace {

// Opens URL texts and file URLs through the shared opener and checks the workspace calls, the log
// and the alerts. Links reach the workspace within the call, while file URLs first pass through
// the worker pool and the main queue. Answers to alerts, dialogs and panels are scripted before
// the call that brings them up. Access to a granted folder is held from the opening until the
// desktop's answer is delivered, and the last test stops between the two to see it.
class OpenObjectURLTest : public SourcesTest {
protected:
    static std::shared_ptr<OpenObject> opener() { return OpenObject::shared(); }
    // The text is captured by value, because the alert comes up after this helper has returned.
    void expectURLErrorAlert(const std::string& informative) {
        script->answerAlert([informative](platform::Alert& alert) {
            EXPECT_EQ(alert.messageText(), "URL error - Is the URL correct?");
            EXPECT_EQ(alert.informativeText(), informative);
            return platform::AlertAnswer{};
        });
    }
};

TEST_F(OpenObjectURLTest, LinksAndTemplatesAreResolvedAndHandedToTheDesktop) {
    opener()->openURLString("https://example.org/a?b=c");
    // Several paths are joined by a line feed before encoding, so the result has %0A between them,
    // with %2F for each slash and %20 for the space.
    opener()->openURLString("x-app://open?files=%%selectedFileObjects%%", Strings{"/tmp/a b", "/tmp/c"});
    // With no objects handed over the placeholder becomes empty text; it must not stay in the
    // link.
    opener()->openURLString("shortcuts://run-shortcut?name=X&input=%%selectedFileObjects%%");
    // Text outside ASCII in the template and in the paths: each encoded once.
    opener()->openURLString("https://de.example.org/wiki/Stra\u00dfe?f=%%selectedFileObjects%%",
                            Strings{"/tmp/Gr\u00f6\u00dfe 100%.txt"});
    // The percent sign in the file name becomes %25 and the one in %C3%9F stays single, which
    // shows that nothing is encoded twice.
    EXPECT_EQ(workspace->callDescriptions(),
              (Strings{"openURL https://example.org/a?b=c with configuration",
                       "openURL x-app://open?files=%2Ftmp%2Fa%20b%0A%2Ftmp%2Fc with configuration",
                       "openURL shortcuts://run-shortcut?name=X&input= with configuration",
                       "openURL https://de.example.org/wiki/Stra%C3%9Fe?f=%2Ftmp%2FGr%C3%B6%C3%9Fe%20100%25.txt with "
                       "configuration"}));
    EXPECT_EQ(loggedAfter("Parsed URL: ").front(), "https://example.org/a?b=c");

    // A failure the desktop reports is logged without the URL, and said with
    // it: nothing else on the desktop tells the user.
    workspace->openError = "no application handles the scheme x-none";
    script->answerAlert([](platform::Alert& alert) {
        EXPECT_EQ(alert.messageText(), "The link could not be opened");
        EXPECT_EQ(alert.informativeText(), "x-none://thing: no application handles the scheme x-none");
        return platform::AlertAnswer{};
    });
    opener()->openURLString("x-none://thing");
    // The desktop's failure arrives through the queue, so log and alert can be checked only after
    // this.
    drain();
    EXPECT_EQ(loggedAfter("open failed: "), Strings{"no application handles the scheme x-none"});
    EXPECT_EQ(script->presented(), Strings{"alert: The link could not be opened"});
}

TEST_F(OpenObjectURLTest, BadTextsAreReportedAndUnansweredQuestionsOpenNothing) {
    // No alert is scripted for the empty text: it is passed over silently, unlike a text without a
    // scheme.
    opener()->openURLString("");
    expectURLErrorAlert("no scheme here");
    opener()->openURLString("no scheme here");
    // The user cancels the question: nothing opens, nothing more is shown.
    script->answerDialog(platform::modalresponse::cancel);
    opener()->openURLString("x-app://find?q=%%userInput:Term%%");
    // The dialog may ask the workspace for an application, so the list of calls need not be empty;
    // it must hold no opening.
    for (const auto& call : workspace->calls())
        EXPECT_EQ(call.kind, platform::WorkspaceCall::Kind::URLForApplicationToOpenURL) << "only the dialog's icon";
    EXPECT_EQ(script->presented().front(), "alert: URL error - Is the URL correct?");
    // One alert for the text without a scheme and one dialog for the template.
    EXPECT_EQ(script->presented().size(), 2u);
}

TEST_F(OpenObjectURLTest, AFileURLOpensWithItsGrantInUseUntilTheDesktopAnswers) {
    makeFile("outside/doc.txt");
    makeFile("outside/dropped.txt");
    // The folder "outside" is not among the allowed ones, so its files open only through the grant
    // stored below.
    restrictAccessTo({"allowed"});
    const auto folder = folderURL("outside");
    // The grant is for the folder, and the files in it are covered because the lookup walks up
    // their paths.
    SandboxFileAccess::shared()->persistanceBookmarkStorage()->setBookmark(*platform::bookmark::create(folder), folder);
    const auto manager = SecurityScopedURLManager::shared();

    opener()->openURLString(fileURL("outside/doc.txt").string());
    // The file is looked at on the worker pool; the opening follows on the
    // main queue, and the desktop's answer after that.
    ASSERT_TRUE(platform::dispatch::waitForBackgroundIdle());
    // Only the main queue is drained here. The fixture's drain() would also deliver the desktop's
    // answer, and with it the access would end before it could be counted.
    platform::dispatch::mainqueue::drain();
    // The file that does not exist is left out of the handed-over list; the opening goes on with
    // the one that does.
    opener()->openFileURL(fileURL("outside/doc.txt"),
                          Strings{(root() / "outside/dropped.txt").string(), (root() / "gone.txt").string()});
    EXPECT_EQ(manager->usedSecurityScopedURLs()->count(), 2u) << "held while the desktop opens";
    // The use is counted on the folder, since the grant belongs to it and not to the single files.
    EXPECT_EQ(platform::bookmark::accessCount(folder), 2u);
    drain();
    EXPECT_TRUE(manager->usedSecurityScopedURLs()->isEmpty());
    EXPECT_EQ(platform::bookmark::accessCount(folder), 0u);
    EXPECT_EQ(workspace->callDescriptions(),
              (Strings{"openURL " + fileURL("outside/doc.txt").string() + " with configuration",
                       "openURLs [" + fileURL("outside/dropped.txt").string() + "] with " +
                           fileURL("outside/doc.txt").string()}));
    EXPECT_EQ(loggedAfter("open successful: ").size(), 2u);

    // Unreachable (said), or closed with the user declining: nothing opens.
    script->answerAlert(platform::modalresponse::alertFirstButton);
    opener()->openFileURL(fileURL("outside/missing.txt"));
    // This file exists but lies outside every grant, so the refusal comes from the access and not
    // from a missing file.
    makeFile("closed/doc.txt");
    script->cancelOpenPanel();
    opener()->openFileURL(fileURL("closed/doc.txt"));
    EXPECT_EQ(loggedAfter("open failed: "),
              (Strings{"[" + fileURL("outside/missing.txt").string() + "] - Unreachable",
                       "[" + fileURL("closed/doc.txt").string() + "] - Access not possible"}));
    // Still the two calls of the successful openings.
    EXPECT_EQ(workspace->calls().size(), 2u);
}

}  // namespace
