#pragma once
// While one of these lives, the program may read and write nothing but what
// lies in the folders given, as a program confined by the desktop would:
// everything else takes a grant.

#include <filesystem>
#include <vector>

#include "platform/foundation/Bookmark.h"

namespace frelt::testsupport {

class AccessRestriction {
public:
    explicit AccessRestriction(std::vector<std::filesystem::path> allowed) {
        platform::fileaccess::setSimulatedRestriction(std::move(allowed));
    }
    ~AccessRestriction() { platform::fileaccess::setSimulatedRestriction(std::nullopt); }
    AccessRestriction(const AccessRestriction&) = delete;
    AccessRestriction& operator=(const AccessRestriction&) = delete;
};

}  // namespace frelt::testsupport
