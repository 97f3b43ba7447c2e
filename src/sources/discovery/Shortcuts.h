#pragma once
// Imports the user's shortcuts as entries: asks the system's shortcuts tool
// for their names (one per line), makes one link entry per name that runs the
// shortcut, keeps the entries of names still listed and removes the shortcut
// entries whose names have gone. A one-shot job run from the menu: the tool
// runs on a worker, so that a tool that is slow or never ends does not hold
// the window, and its listing is taken into the store on the main thread
// once it has ended. A tool still running after `listingTimeout` is stopped,
// and that import changes nothing.
//
// The import changes nothing while the store is busy, and never removes an
// entry it could not mark: if the store turns busy during the run, the
// removals are skipped for that run.

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Published.h"

namespace frelt {

struct ExecutableOutput;
class TableViewItem;

class Shortcuts : public std::enable_shared_from_this<Shortcuts> {
    struct Private {};

public:
    static constexpr const char* defaultShortcutCommand = "/usr/bin/shortcuts";

    static std::shared_ptr<Shortcuts> shared();
    explicit Shortcuts(Private) {}

    // The tool and its one argument. The path can be set (for tests); the
    // desktop normally has no such tool, and the import says so.
    std::string shortcutCommand = defaultShortcutCommand;
    const std::string shortcutArgs = "list";
    // How long the tool may take to list the shortcuts (settable for tests).
    std::chrono::milliseconds listingTimeout{60000};

    // The lines of the last successful listing, in the tool's order.
    platform::Published<std::vector<std::string>> shortcutsComplete;

    // Starts an import; the entries change once the tool has answered. One
    // asked for while another waits for the tool is left out.
    void importShortcuts();
    bool isImporting() const { return importing_; }
    // Adds the entry of one name, or marks the one that exists.
    void addShortcutToDatabase(const std::string& name);
    // Removes the shortcut entries left unmarked, rebuilds and announces.
    void endShortcutImportToDatabase();

    // "shortcuts://run-shortcut?name=" and the encoded name.
    static std::string shortcutURL(const std::string& name);

private:
    // Takes the tool's answer into the store; on the main thread.
    void takeListing(const std::string& command, const ExecutableOutput& listing);

    // The tool runs for an import.
    bool importing_ = false;
    // While a listing is taken in: the shortcut entries by their address
    // lower-cased, the first of each, so that a long listing does not walk
    // every entry once for each of its names.
    bool takingListing_ = false;
    std::unordered_map<std::string, std::shared_ptr<TableViewItem>> shortcutEntries_;
    // A name was refused because the store was busy during this run.
    bool refusedWhileBusy_ = false;
};

}  // namespace frelt
