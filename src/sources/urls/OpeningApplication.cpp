/*
 * Looks up the application for a URL and its icon on a worker queue, then hands both over in a
 * single call queued on the main thread.
 */
#include "sources/urls/OpeningApplication.h"

#include <utility>

#include "platform/appkit/Image.h"
#include "platform/appkit/Workspace.h"
#include "platform/dispatch/Dispatch.h"
#include "sources/FileHelpers.h"

namespace frelt {

void lookUpOpeningApplication(const platform::URL& url,
                              std::function<void(const std::optional<OpeningApplication>&)> found) {
    using platform::dispatch::Queue;
    Queue::global()->async([workspace = platform::Workspace::shared(), url, found = std::move(found)] {
        std::optional<OpeningApplication> opening;
        // The icon is asked for only once the application's file was reached; otherwise the answer
        // stays empty.
        if (const auto application = workspace->URLForApplicationToOpenURL(url); application && isReachable(*application))
            opening = OpeningApplication{*application, workspace->iconForFile(application->path())};
        Queue::main()->async([opening = std::move(opening), found] { found(opening); });
    });
}

}  // namespace frelt
