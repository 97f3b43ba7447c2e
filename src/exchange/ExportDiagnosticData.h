#pragma once
// The diagnostics report: a plain-text snapshot of the program's state that
// the user saves for support. One object per report: made, filled by the
// section operations in order (addAppInfo to addHotkeys), saved, dropped.
//
// The lines are joined by single line feeds; every section ends with an
// empty line, so the file ends with a line feed. Dates are written in UTC.
// Nothing reads the file back, but its layout is fixed line by line.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "store/TableViewItem.h"

namespace frelt {

class ExportDiagnosticData {
public:
    // 62 hyphen-minus characters.
    static inline const std::string divider = std::string(62, '-');

    // The application block reads the program's own information dictionary.
    ExportDiagnosticData();
    // Tests: the application block reads `information` instead.
    explicit ExportDiagnosticData(platform::ValueDictionary information);

    // The report's lines, without line terminators.
    std::vector<std::string> exportData;

    void addAppInfo();
    void addConfiguration();
    void addSearchScopes();
    void addSpotlightData();
    void addMainDatabase();
    void addTags();
    void addBookmarks();
    void addHotkeys();

    // What of an entry its line needs that is read on the main thread (the
    // fields that carry no synchronisation of their own); the rest (path,
    // tags, last use, a file test) is read where the line is made, which may
    // be a worker.
    struct EntryFacts {
        TableViewItem::Ptr entry;
        ListviewItemType itemType = ListviewItemType::application;
        ListviewItemSource itemSource = ListviewItemSource::other;
        bool isVisible = false;
        // None where only a look at the disk answers.
        std::optional<bool> reachable;
        std::string hotkey;
    };
    // The store's entries as they are now. Main thread.
    static std::vector<EntryFacts> collectEntries();
    // "# Main-Database" of those entries; looks at the disk for the entries
    // that need it, so it belongs on a worker.
    void addMainDatabase(const std::vector<EntryFacts>& entries);
    // The stored grants as they are now, and "# Bookmarks" of them, which
    // looks at the disk to resolve each.
    using StoredBookmarks = std::vector<std::pair<platform::URL, platform::Data>>;
    static StoredBookmarks collectBookmarks();
    void addBookmarks(const StoredBookmarks& bookmarks);

    // The user's command: a save panel for a "txt" file, then the whole
    // report, its sections in order, as the program holds it once the file
    // is chosen, written there as saveToFile() writes it. What looks at the
    // disk (each entry's reachability, each grant) is done on a worker: the
    // disk may be slow or hung, and a large store takes long. Main thread.
    static void makeAndSave();

    // A save panel for a "txt" file, then the report as it is now written
    // there on a worker (over an existing file only once write access was
    // granted), atomically; a failure is printed on standard output and
    // shown.
    void saveToFile();
    // The file's text: the lines joined by line feeds.
    std::string text() const;

    // "2024-03-01 09:05:00 +0000" for a date, in UTC.
    static std::string formattedDate(const platform::Date& date);

private:
    void addFrame(const std::string& title, bool emptyLineAfter = true);

    platform::ValueDictionary information_;
};

}  // namespace frelt
