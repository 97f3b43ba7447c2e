#pragma once
// The application the desktop opens a link with, and its icon, as the link
// dialogs show them. Finding them reads the desktop's list of default
// applications, the application's file and its icon, any of which may lie
// on a disk that does not answer (a home on a network volume): they are
// looked up on a worker, and the answer comes on the main thread.

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/URL.h"

namespace platform {
class Image;
}

namespace frelt {

struct OpeningApplication {
    platform::URL application;
    std::shared_ptr<platform::Image> icon;
};

// `found` runs on the main thread with the application that opens `url`,
// none when there is none or its file is not there.
void lookUpOpeningApplication(const platform::URL& url,
                              std::function<void(const std::optional<OpeningApplication>&)> found);

}  // namespace frelt
