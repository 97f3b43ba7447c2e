#include "platform/linux/IconThemeIndex.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace platform {

// Named apart: unity builds put this file beside others with helpers alike.
namespace iconindex {
namespace {

// In the order a folder's files are preferred.
constexpr std::string_view extensions[] = {".png", ".svg", ".xpm"};

// An index.theme larger than this is no theme's.
constexpr std::streamsize maxIndexSize = 4 * 1024 * 1024;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::vector<std::string> commaList(std::string_view value) {
    std::vector<std::string> out;
    while (!value.empty()) {
        const auto comma = value.find(',');
        const auto item = trimmed(value.substr(0, comma));
        if (!item.empty()) out.emplace_back(item);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return out;
}

// The groups of an index.theme and their keys; localized keys and comments
// are of no use here and left out.
using Groups = std::map<std::string, std::map<std::string, std::string>, std::less<>>;

std::optional<Groups> readIndex(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (text.tellp() > maxIndexSize) return std::nullopt;
    Groups groups;
    std::map<std::string, std::string>* group = nullptr;
    std::istringstream lines(text.str());
    for (std::string raw; std::getline(lines, raw);) {
        const auto line = trimmed(raw);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            group = close == std::string_view::npos ? nullptr : &groups[std::string(line.substr(1, close - 1))];
            continue;
        }
        const auto equals = line.find('=');
        if (!group || equals == std::string_view::npos) continue;
        const auto key = trimmed(line.substr(0, equals));
        if (key.find('[') != std::string_view::npos) continue;
        group->emplace(std::string(key), std::string(trimmed(line.substr(equals + 1))));
    }
    return groups;
}

int number(const std::map<std::string, std::string>& group, const char* key, int fallback) {
    const auto it = group.find(key);
    if (it == group.end()) return fallback;
    char* end = nullptr;
    const long value = std::strtol(it->second.c_str(), &end, 10);
    if (end == it->second.c_str() || value < 0 || value > 1 << 16) return fallback;
    return static_cast<int>(value);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

struct Theme {
    enum class Type { fixed, scalable, threshold };
    struct Folder {
        std::string name;  // below the theme's folder, "48x48/apps"
        int size = 0, minSize = 0, maxSize = 0, threshold = 2, scale = 1;
        Type type = Type::threshold;

        bool matches(int pixels) const {
            if (scale != 1) return false;
            switch (type) {
            case Type::fixed: return size == pixels;
            case Type::scalable: return minSize <= pixels && pixels <= maxSize;
            case Type::threshold: return size - threshold <= pixels && pixels <= size + threshold;
            }
            return false;
        }
        int distance(int pixels) const {
            switch (type) {
            case Type::fixed: return std::abs(size * scale - pixels);
            case Type::scalable:
                if (pixels < minSize * scale) return minSize * scale - pixels;
                if (pixels > maxSize * scale) return pixels - maxSize * scale;
                return 0;
            case Type::threshold:
                if (pixels < (size - threshold) * scale) return minSize * scale - pixels;
                if (pixels > (size + threshold) * scale) return pixels - maxSize * scale;
                return 0;
            }
            return INT_MAX;
        }
        int pixelsAcross() const { return size * scale; }
    };
    // A file of a name: its folder, the base folder it lies in, its extension.
    struct File {
        std::uint32_t folder;
        std::uint16_t base;
        std::uint8_t extension;
        bool operator<(const File& other) const {
            return std::tie(folder, base, extension) < std::tie(other.folder, other.base, other.extension);
        }
    };

    std::string name;
    std::vector<std::string> inherits;
    std::vector<Folder> folders;
    std::unordered_map<std::string, std::vector<File>> files;
};

// The theme named `first`, the themes it inherits, depth first as the look-up
// goes, and hicolor last; each with its folders listed.
std::vector<Theme> loadChain(const std::string& first, const std::vector<std::string>& bases) {
    std::vector<Theme> chain;
    std::set<std::string> seen;
    std::vector<std::string> pending{first};
    auto load = [&](const std::string& name) {
        if (name.empty() || !seen.insert(name).second) return;
        std::optional<Groups> groups;
        for (const auto& base : bases)
            if ((groups = readIndex(base + "/" + name + "/index.theme"))) break;
        if (!groups) return;
        Theme theme;
        theme.name = name;
        const auto& head = (*groups)["Icon Theme"];
        if (const auto it = head.find("Inherits"); it != head.end()) theme.inherits = commaList(it->second);
        std::vector<std::string> folderNames;
        for (const char* key : {"Directories", "ScaledDirectories"})
            if (const auto it = head.find(key); it != head.end())
                for (auto& folder : commaList(it->second)) folderNames.push_back(std::move(folder));
        std::set<std::string> listed;
        for (const auto& folderName : folderNames) {
            const auto group = groups->find(folderName);
            if (group == groups->end() || !listed.insert(folderName).second) continue;
            const int size = number(group->second, "Size", 0);
            if (size <= 0) continue;
            Theme::Folder folder;
            folder.name = folderName;
            folder.size = size;
            folder.scale = std::max(1, number(group->second, "Scale", 1));
            folder.minSize = number(group->second, "MinSize", size);
            folder.maxSize = number(group->second, "MaxSize", size);
            folder.threshold = number(group->second, "Threshold", 2);
            const auto type = group->second.find("Type");
            const std::string typeName = type == group->second.end() ? "Threshold" : type->second;
            folder.type = typeName == "Fixed"      ? Theme::Type::fixed
                          : typeName == "Scalable" ? Theme::Type::scalable
                                                   : Theme::Type::threshold;
            theme.folders.push_back(std::move(folder));
        }
        // Only the bases that hold the theme: hicolor names hundreds of
        // folders, most of them absent, in each of several bases.
        std::vector<std::size_t> holding;
        for (std::size_t b = 0; b < bases.size(); ++b)
            if (isDirectory(bases[b] + "/" + name)) holding.push_back(b);
        for (std::size_t f = 0; f < theme.folders.size(); ++f) {
            for (const std::size_t b : holding) {
                const std::string path = bases[b] + "/" + name + "/" + theme.folders[f].name;
                DIR* dir = ::opendir(path.c_str());
                if (!dir) continue;
                while (const dirent* entry = ::readdir(dir)) {
                    const std::string_view file = entry->d_name;
                    const auto dot = file.rfind('.');
                    if (dot == std::string_view::npos || dot == 0) continue;
                    const auto extension = std::find(std::begin(extensions), std::end(extensions), file.substr(dot));
                    if (extension == std::end(extensions)) continue;
                    theme.files[std::string(file.substr(0, dot))].push_back(
                        {static_cast<std::uint32_t>(f), static_cast<std::uint16_t>(b),
                         static_cast<std::uint8_t>(extension - std::begin(extensions))});
                }
                ::closedir(dir);
            }
        }
        for (auto& [_, files] : theme.files) std::sort(files.begin(), files.end());
        const auto inherits = theme.inherits;
        chain.push_back(std::move(theme));
        // The parents next, in their order, before any theme queued earlier.
        pending.insert(pending.end(), inherits.rbegin(), inherits.rend());
    };
    while (!pending.empty()) {
        const std::string next = pending.back();
        pending.pop_back();
        load(next);
    }
    load("hicolor");
    return chain;
}

}  // namespace iconindex

IconThemeIndex::IconThemeIndex(std::string theme, std::vector<std::string> bases, std::vector<std::string> unthemed)
    : theme_(std::move(theme)), bases_(std::move(bases)), unthemed_(std::move(unthemed)) {}

IconThemeIndex::~IconThemeIndex() = default;

void IconThemeIndex::build() const { chain(); }

const std::vector<iconindex::Theme>& IconThemeIndex::chain() const {
    std::call_once(built_, [this] {
        chain_ = std::make_unique<std::vector<iconindex::Theme>>(iconindex::loadChain(theme_, bases_));
    });
    return *chain_;
}

std::string IconThemeIndex::fileOf(const std::string& name, int pixels) const {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    for (const iconindex::Theme& theme : chain()) {
        const auto found = theme.files.find(name);
        if (found == theme.files.end()) continue;
        const iconindex::Theme::File* nearest = nullptr;
        int nearestDistance = INT_MAX;
        for (const auto& file : found->second) {
            const auto& folder = theme.folders[file.folder];
            if (folder.matches(pixels)) {
                nearest = &file;
                break;
            }
            // Of two as near, the larger: a picture scaled down looks better
            // than one scaled up.
            const int distance = folder.distance(pixels);
            if (distance < nearestDistance ||
                (distance == nearestDistance && folder.pixelsAcross() > theme.folders[nearest->folder].pixelsAcross())) {
                nearest = &file;
                nearestDistance = distance;
            }
        }
        if (!nearest) continue;
        return bases_[nearest->base] + "/" + theme.name + "/" + theme.folders[nearest->folder].name + "/" + name +
               std::string(iconindex::extensions[nearest->extension]);
    }
    for (const auto& folder : unthemed_)
        for (const auto extension : iconindex::extensions)
            if (const std::string path = folder + "/" + name + std::string(extension); iconindex::isFile(path)) return path;
    return {};
}

std::vector<std::string> IconThemeIndex::themes() const {
    std::vector<std::string> names;
    for (const auto& theme : chain()) names.push_back(theme.name);
    return names;
}

}  // namespace platform
