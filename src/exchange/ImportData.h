#pragma once
// Reads an export file back and replaces the user's data with it: entries,
// tags, URL templates, the global hotkey and most exported settings; then
// rebuilds the derived lists and saves, so the import is kept at once. Serves
// the import command and the restore of a versioned backup.
//
// A file chosen by the user is untrusted. The whole file, every nested
// archive included, is read and checked before anything changes; a file that
// cannot be used in full shows one alert and changes nothing at all.
//
// Reading and checking a file of tens of thousands of entries takes seconds,
// so it runs on the worker pool while the windows go on answering; the data
// is replaced afterwards on the main thread, where the store's changes
// belong. The manager stays busy from the start of the read to the end of the
// replacement, so no second import or export runs into it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exchange/ExportImportData.h"
#include "platform/foundation/URL.h"

namespace frelt {

class ImportData {
public:
    ImportData();

    // The record of the latest successful read.
    ExportImportData::Ptr exportImportData;

    // The user's import command: an open panel, the overwrite warning, the
    // access request, then importFromURL. The file chosen is looked at on a
    // worker between the panel and the warning.
    void importDataFromFile();
    // The overwrite warning; true when the user chose OK.
    static bool confirmImportWarning();
    // The import itself, called on the main thread. It returns at once: the
    // file is read on a worker and the data replaced on the main queue, and
    // then `done` is told whether the data was replaced; a failure was shown
    // to the user and left everything as it was. Refused, with an alert,
    // while another import or an export runs.
    using Completion = std::function<void(bool replaced)>;
    void importFromURL(const platform::URL& url, Completion done = nullptr);

    // The file of the import under way: read on a worker, its data not yet
    // in place. None when no import is under way.
    const std::optional<std::string>& importUnderWay() const { return importUnderWay_; }

    // The four replacements, each with what the file held.
    void importAllDataArray(std::vector<TableViewItem::Ptr> entries);
    void importTagDataArray(std::vector<iconTag::Ptr> tags);
    void importURLTemplateArray(std::vector<std::shared_ptr<urlTemplateData>> templates);
    // None keeps the current global hotkey; a null combination clears it.
    void importGlobalHotkey(const std::optional<KeyCombo::Ptr>& combo);

    // What the worker found in the file, handed to the main thread.
    struct FileRead;

private:
    // On the main thread, with what the worker found.
    bool finishImport(FileRead& read);
    bool applyRead(FileRead& read);
    void applySettings(const ExportImportData& record);

    std::optional<std::string> importUnderWay_;
};

}  // namespace frelt
