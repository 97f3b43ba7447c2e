#pragma once
// The desktop's workspace through GIO, never through a shell: URLs go to the
// handler of their scheme, files to the default application of their type,
// files handed to an application go to the application's desktop entry, and
// an application starts from its desktop entry. Every program is started by
// GIO as the desktop entry says, in a session (and so a process group) of its
// own and with a startup-notification id. "Reveal in the file manager" asks
// the desktop's file manager over D-Bus and falls back to opening the folder.
//
// GIO finds desktop entries, default handlers and MIME types through the XDG
// folders of the environment, which it reads once per process.
//
// What a start needs from the disk (the application's desktop entry, the
// content type of a document) is read on the worker pool, as the disk may be
// a hung network volume; the start itself is made on the main thread, the
// starts in the order they were asked for. A start still waiting for the
// disk when the workspace goes (the program quitting) starts nothing.
//
// Completions run on the main queue.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/Workspace.h"

namespace platform {

class GioWorkspace : public Workspace {
public:
    static std::shared_ptr<GioWorkspace> make();

    bool openURL(const URL& url) override;
    void openURL(const URL& url, const WorkspaceOpenConfiguration& configuration, OpenCompletion completion) override;
    void openURLs(const std::vector<URL>& urls, const URL& applicationURL, const WorkspaceOpenConfiguration& configuration,
                  OpenCompletion completion) override;
    std::optional<URL> URLForApplicationToOpenURL(const URL& url) override;
    bool selectFile(const std::string& file, const std::string& rootPath) override;
    void selectFile(const std::string& file, const std::string& rootPath, SelectCompletion completion) override;
    std::shared_ptr<Image> iconForFile(const std::string& path) override;

protected:
    GioWorkspace() = default;

private:
    // What a start found on the disk: the application (with the URIs it is
    // given), a plain program to run with the files, or why nothing starts.
    struct LaunchPlan {
        LaunchPlan() = default;
        LaunchPlan(const LaunchPlan&) = delete;
        LaunchPlan& operator=(const LaunchPlan&) = delete;
        ~LaunchPlan();
        // A GAppInfo, owned.
        void* app = nullptr;
        std::vector<std::string> uris;
        std::string program;
        std::vector<URL> files;
        std::optional<std::string> error;
        // The application alone, which may be running already: its window
        // is brought forward instead of a second copy started.
        bool bringsRunningForward = false;
    };
    struct Turn {
        LaunchPlan plan;
        OpenCompletion completion;
        bool ready = false;
    };
    // `look` on a worker, then the start on the main thread once every start
    // asked for before it has been made.
    void startInTurn(std::function<void(LaunchPlan&)> look, OpenCompletion completion);
    void start(const LaunchPlan& plan, const OpenCompletion& completion);

    // Main thread: the starts asked for and not yet made, in order.
    std::deque<std::shared_ptr<Turn>> turns_;
};

// Makes the GIO workspace the shared one, with the running applications of
// the X server behind it. The program calls this once at start-up.
void installDesktopWorkspace();

}  // namespace platform
