/*
 * Chooses icon names for a path, loads the first usable icon and falls back to a drawn one; it
 * also works out MIME types through GIO. Application desktop entries take their icon from the
 * entry, while other paths use the names GIO gives for their type. The last name in the list is a
 * generic one, which also tells iconForFile whether it has an application.
 */
#include "platform/linux/FileIcons.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include "platform/appkit/ThemeIcons.h"
#include "platform/foundation/DiskLook.h"
#include "platform/linux/DesktopEntry.h"

namespace platform::fileicons {

namespace {

bool isDesktopEntryFile(const std::string& path) {
    // The length test keeps the subtraction from wrapping below zero for short paths, and refuses
    // a path that is just ".desktop".
    return path.size() > 8 && path.compare(path.size() - 8, 8, ".desktop") == 0;
}

// An entry that cannot be parsed, or is of another type such as a link, gives none and so gets the
// icon of an ordinary file.
std::optional<DesktopEntry> applicationEntry(const std::string& path) {
    if (!isDesktopEntryFile(path)) return std::nullopt;
    auto entry = desktopentry::read(path, "", desktopentry::languageNames());
    if (!entry || entry->type != "Application") return std::nullopt;
    return entry;
}

}  // namespace

std::vector<std::string> iconNamesForFile(const std::string& path) {
    disklook::willLook(path);
    std::vector<std::string> names;
    if (auto entry = applicationEntry(path)) {
        if (!entry->icon.empty()) names.push_back(entry->icon);
        names.push_back("application-x-executable");
        return names;
    }
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (info) {
        if (GIcon* icon = g_file_info_get_icon(info); icon && G_IS_THEMED_ICON(icon)) {
            // GIO lists the names from specific to general, and that order is kept. The array ends
            // with a null pointer.
            for (const char* const* n = g_themed_icon_get_names(G_THEMED_ICON(icon)); n && *n; ++n) names.push_back(*n);
        }
        g_object_unref(info);
    }
    g_object_unref(file);
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder; a path that cannot be looked
    // at gets the generic document name.
    const bool folder = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    names.push_back(folder ? "folder" : "text-x-generic");
    return names;
}

std::shared_ptr<Image> iconForFile(const std::string& path) {
    const Size size{iconSize, iconSize};
    const auto names = iconNamesForFile(path);
    // Only the application branch of iconNamesForFile ends its list with this name; the other ends
    // with "folder" or "text-x-generic".
    const bool application = names.size() >= 1 && names.back() == "application-x-executable";
    // An Icon= that names a file is read from it.
    if (application && !names.front().empty() && names.front().front() == '/') {
        if (const auto p = themeicons::provider())
            if (auto image = p->iconFromFile(names.front(), size)) return image;
    }
    // An icon file that could not be loaded also ends up here, where the generic name later in the
    // list can still match.
    if (auto image = themeicons::iconNamed(names, size)) return image;
    struct stat st {};
    const bool folder = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return themeicons::fallbackIcon(application ? themeicons::Fallback::application
                                    : folder    ? themeicons::Fallback::folder
                                                : themeicons::Fallback::document,
                                    size);
}

std::string mimeTypeOfFile(const std::string& path) {
    gboolean uncertain = false;
    // No data is passed, so this first guess rests on the name alone and does not read the file.
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
    if (type && uncertain) {
        // The name does not tell: look at the first bytes.
        GFile* file = g_file_new_for_path(path.c_str());
        if (GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                                nullptr, nullptr)) {
            if (const char* sniffed = g_file_info_get_content_type(info)) {
                g_free(type);
                // The sniffed string belongs to `info`, so it is copied before that is released.
                // If the query fails, the guess by name stands.
                type = g_strdup(sniffed);
            }
            g_object_unref(info);
        }
        g_object_unref(file);
    }
    std::string out;
    if (type) {
        gchar* mime = g_content_type_get_mime_type(type);
        if (mime) out = mime;
        g_free(mime);
        g_free(type);
    }
    return out;
}

bool isImageOrPDF(const std::string& path) {
    const std::string mime = mimeTypeOfFile(path);
    if (mime.rfind("image/", 0) == 0) return true;
    // Asking GIO rather than comparing text also accepts aliases and subtypes of PDF. An unknown
    // type is empty and gives false.
    return !mime.empty() && g_content_type_is_a(mime.c_str(), "application/pdf");
}

}  // namespace platform::fileicons
