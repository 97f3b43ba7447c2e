#pragma once
// The first run's assistant for tags: well-known applications get one of
// twelve predefined tags, so a new user's sidebar is useful at once. The
// data store applies it after each finished application search of the first
// launch while no tag exists; once it has tagged some, the later searches of
// that launch tag only the known applications they bring in.
//
// An application is its desktop entry; the table names the desktop ids of
// common Linux applications, and each id is matched in every applications
// folder of the data directories (the user's own first), as the store's
// entries carry the entry file's full path.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace frelt {

class FirstRunConfig {
public:
    FirstRunConfig() = default;

    // Application path -> tag name.
    std::map<std::string, std::string> predefinedAppTag;

    // Empties the table and fills it with the known applications.
    void loadPredefinedAppTags();
    // Tags the entries of the table's applications (DataStorage::setTag), then
    // rebuilds the store once with "First run". Returns the table's paths
    // whose entries it tagged.
    std::set<std::string> applyPredefinedAppTags();
    // For a later delivery of the same first launch: tags only the table's
    // applications that are not in `tagged` and whose entries carry no tag,
    // adds their paths to `tagged`, and rebuilds once when it tagged any.
    // What the user changed meanwhile, and what was tagged before, stays.
    void applyPredefinedAppTagsToNewApplications(std::set<std::string>& tagged);

    // The desktop ids and their tag names (localized), in the table's order.
    static const std::vector<std::pair<std::string, std::string>>& predefinedDesktopIds();
};

}  // namespace frelt
