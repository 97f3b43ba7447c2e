/*
 * Supplies the open panel's part of a modal choice: it fetches the presenter's raw answer, checks
 * the chosen URLs against the panel's settings and the delegate, and stores or clears them. The
 * checks tell a choice the panel could not have made from one the delegate's validation refused.
 * Accepted URLs are kept here as a list, while the first also goes to the SavePanel base as its
 * single chosen URL.
 */
#include "platform/appkit/OpenPanel.h"

#include <algorithm>
#include <filesystem>

#include "platform/appkit/ModalPresenter.h"
#include "platform/foundation/Text.h"

namespace platform {

namespace {
bool isDirectory(const URL& url) {
    // A URL marked as a directory is believed without asking the disk. Otherwise only file URLs
    // are looked up, and the error_code overload makes a missing path count as a file instead of
    // throwing.
    if (url.hasDirectoryPath()) return true;
    if (!url.isFileURL()) return false;
    std::error_code ec;
    return std::filesystem::is_directory(url.path(), ec);
}

bool extensionAllowed(const std::vector<std::string>& types, const std::string& ext) {
    // Type identifiers ("public.item") cannot be checked here: allow.
    bool anyExtension = false;
    for (const auto& t : types) {
        // A single identifier with a dot admits every extension, whatever else is listed.
        if (t.find('.') != std::string::npos) return true;
        anyExtension = true;
        if (t.size() == ext.size() && text::asciiLowercased(t) == text::asciiLowercased(ext))
            return true;
    }
    // An empty list allows everything. With only "txt" listed, "TXT" passes the comparison above,
    // while "md" ends here with false.
    return !anyExtension;
}
}  // namespace

bool OpenPanel::allowsFile(const URL& url) const { return extensionAllowed(allowedFileTypes(), url.pathExtension()); }

// The constructor is protected, which std::make_shared could not call.
std::shared_ptr<OpenPanel> OpenPanel::make() { return std::shared_ptr<OpenPanel>(new OpenPanel); }

PanelAnswer OpenPanel::nextAnswer() { return ModalPresenter::current()->runOpenPanel(*this); }

// No value means the choice stands; a string says why it does not. refused is true only when
// panelValidateURL turned the choice down, and false for every other error.
std::optional<std::string> OpenPanel::checkChoice(const std::vector<URL>& urls, bool& refused) {
    refused = false;
    if (urls.empty()) return std::string("no URL chosen");
    if (urls.size() > 1 && !allowsMultipleSelection_) return std::string("the panel allows only one choice");
    auto d = delegate();
    for (const auto& url : urls) {
        if (url.isEmpty()) return std::string("an empty URL");
        const bool folder = isDirectory(url);
        if (folder && !canChooseDirectories_) return url.string() + " is a folder and the panel cannot choose folders";
        if (!folder && !canChooseFiles_) return url.string() + " is a file and the panel cannot choose files";
        if (!folder && !allowsFile(url))
            return url.string() + " is not of an allowed type";
        if (d && !d->panelShouldEnableURL(*this, url)) {
            // A greyed-out item can still be typed into the panel's location
            // field; then the delegate's validation refuses it and the panel
            // stays open, as for any refused choice.
            std::string error;
            if (!d->panelValidateURL(*this, url, error)) {
                refused = true;
                return error.empty() ? std::string("refused by the delegate") : error;
            }
            // The delegate disabled the item yet its validation passed, so this counts as an
            // impossible choice and refused stays false.
            return url.string() + " is disabled by the delegate";
        }
    }
    // Runs only after every URL has passed the checks above, so one unsuitable file in a selection
    // is reported before this round of validation starts.
    if (d) {
        for (const auto& url : urls) {
            std::string error;
            if (!d->panelValidateURL(*this, url, error)) {
                refused = true;
                return error.empty() ? std::string("refused by the delegate") : error;
            }
        }
    }
    return std::nullopt;
}

void OpenPanel::acceptChoice(const std::vector<URL>& urls) {
    urls_ = urls;
    // urls must not be empty, as front() needs an element; checkChoice rejects an empty list.
    setChosenURL(urls.front());
}

void OpenPanel::clearChoice() {
    urls_.clear();
    // The base holds the first URL separately, so both copies have to go.
    SavePanel::clearChoice();
}

}  // namespace platform
