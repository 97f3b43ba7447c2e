#pragma once
// What a sidebar row stands for: its headers, its fixed categories and the
// user's tags. The sidebar builds its rows of these; the settings and the
// hotkeys name the categories by them.

#include <optional>
#include <string_view>

#include "platform/foundation/RawValue.h"

namespace frelt {

enum class SourceListItemContentType {
    none,
    headerCategories,
    headerTags,
    allApplications,
    allFolders,
    allFiles,
    allFavorites,
    allURLs,
    lastUsedApplications,
    openApplications,
    shortcuts,
    tag,
};

inline constexpr platform::RawValueTable<SourceListItemContentType, 12> sourceListItemContentTypes{{{
    {SourceListItemContentType::none, "none"},
    {SourceListItemContentType::headerCategories, "headerCategories"},
    {SourceListItemContentType::headerTags, "headerTags"},
    {SourceListItemContentType::allApplications, "allApplications"},
    {SourceListItemContentType::allFolders, "allFolders"},
    {SourceListItemContentType::allFiles, "allFiles"},
    {SourceListItemContentType::allFavorites, "allFavorites"},
    {SourceListItemContentType::allURLs, "allURLs"},
    {SourceListItemContentType::lastUsedApplications, "lastUsedApplications"},
    {SourceListItemContentType::openApplications, "openApplications"},
    {SourceListItemContentType::shortcuts, "shortcuts"},
    {SourceListItemContentType::tag, "tag"},
}}};

inline const char* rawValue(SourceListItemContentType type) { return sourceListItemContentTypes.rawValue(type); }
// Exactly the twelve raw values, case-sensitive.
inline std::optional<SourceListItemContentType> sourceListItemContentTypeFromRawValue(std::string_view raw) {
    return sourceListItemContentTypes.fromRawValue(raw);
}

}  // namespace frelt
