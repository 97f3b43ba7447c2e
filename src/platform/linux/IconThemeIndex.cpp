#include "platform/linux/IconThemeIndex.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "platform/foundation/DiskLook.h"
#include "platform/foundation/TimelyLooks.h"

namespace platform {

// Named apart: unity builds put this file beside others with helpers alike.
namespace iconindex {
namespace {

// In the order a folder's files are preferred.
constexpr std::string_view extensions[] = {".png", ".svg", ".xpm"};

// A folder changed less than this before the index was read may change
// again without its date moving.
constexpr std::int64_t settledNs = 2'000'000'000;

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
    disklook::willLook(file);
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
    disklook::willLook(path);
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// What a folder or file of the index looked like when it was read: a
// folder's date moves when a file is added to it, removed or renamed in it.
struct Stamp {
    bool exists = false;
    std::uint64_t device = 0, inode = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const Stamp&) const = default;
};
using Stamps = std::vector<std::pair<std::string, Stamp>>;

namespace {

Stamp stampOf(const std::string& path) {
    disklook::willLook(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Tells `picture` of each file of `folder` with a picture's extension: its
// name, the name without the extension, and the extension's place in
// `extensions`. False when the folder cannot be read.
bool forEachPicture(const std::string& folder, const std::function<void()>& progress,
                    const std::function<void(std::string_view file, std::string_view picture, std::size_t extension)>& picture) {
    disklook::willLook(folder);
    DIR* dir = ::opendir(folder.c_str());
    progress();
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view file = entry->d_name;
        const auto dot = file.rfind('.');
        if (dot == std::string_view::npos || dot == 0) continue;
        const auto extension = std::find(std::begin(extensions), std::end(extensions), file.substr(dot));
        if (extension == std::end(extensions)) continue;
        picture(file, file.substr(0, dot), static_cast<std::size_t>(extension - std::begin(extensions)));
    }
    ::closedir(dir);
    return true;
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
        bool operator==(const Folder&) const = default;
    };
    // A file of a name: its folder, the base folder it lies in, its extension.
    struct File {
        std::uint32_t folder;
        std::uint16_t base;
        std::uint8_t extension;
        bool operator<(const File& other) const {
            return std::tie(folder, base, extension) < std::tie(other.folder, other.base, other.extension);
        }
        bool operator==(const File&) const = default;
    };

    std::string name;
    std::vector<std::string> inherits;
    std::vector<Folder> folders;
    std::unordered_map<std::string, std::vector<File>> files;
    bool operator==(const Theme&) const = default;
};

// The theme named `first`, the themes it inherits, depth first as the look-up
// goes, and hicolor last; each with its folders listed. Only the bases that
// answered are looked in; `progress` is told of each look that answered.
std::vector<Theme> loadChain(const std::string& first, const std::vector<std::string>& bases,
                             const std::vector<bool>& answered, const std::function<void()>& progress,
                             Stamps& stamps) {
    std::vector<Theme> chain;
    std::set<std::string> seen;
    std::vector<std::string> pending{first};
    auto load = [&](const std::string& name) {
        if (name.empty() || !seen.insert(name).second) return;
        std::optional<Groups> groups;
        for (std::size_t b = 0; b < bases.size() && !groups; ++b)
            if (answered[b]) {
                const std::string file = bases[b] + "/" + name + "/index.theme";
                stamps.emplace_back(file, stampOf(file));
                groups = readIndex(file);
                progress();
            }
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
        for (std::size_t b = 0; b < bases.size(); ++b) {
            if (!answered[b]) continue;
            // A base that has no folder of the theme yet gets one when an
            // application installs its icons there.
            stamps.emplace_back(bases[b] + "/" + name, stampOf(bases[b] + "/" + name));
            if (isDirectory(bases[b] + "/" + name)) holding.push_back(b);
        }
        for (std::size_t f = 0; f < theme.folders.size(); ++f) {
            for (const std::size_t b : holding) {
                const std::string folder = bases[b] + "/" + name + "/" + theme.folders[f].name;
                stamps.emplace_back(folder, stampOf(folder));
                forEachPicture(bases[b] + "/" + name + "/" + theme.folders[f].name, progress,
                               [&](std::string_view, std::string_view picture, std::size_t extension) {
                                   theme.files[std::string(picture)].push_back(
                                       {static_cast<std::uint32_t>(f), static_cast<std::uint16_t>(b),
                                        static_cast<std::uint8_t>(extension)});
                               });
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

// The files of the unthemed folders by name: the first folder that has the
// name, in the order of the extensions.
std::unordered_map<std::string, std::string> listUnthemed(const std::vector<std::string>& folders,
                                                         const std::vector<bool>& answered,
                                                         const std::function<void()>& progress, Stamps& stamps) {
    std::unordered_map<std::string, std::string> files;
    for (std::size_t f = 0; f < folders.size(); ++f) {
        if (!answered[f]) continue;
        stamps.emplace_back(folders[f], stampOf(folders[f]));
        std::unordered_map<std::string, std::pair<std::size_t, std::string>> here;
        forEachPicture(folders[f], progress, [&](std::string_view file, std::string_view picture, std::size_t extension) {
            std::string path = folders[f] + "/" + std::string(file);
            // Only files: a folder named like a picture is none.
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
            auto [it, fresh] = here.try_emplace(std::string(picture), extension, path);
            if (!fresh && extension < it->second.first) it->second = {extension, std::move(path)};
        });
        for (auto& [name, file] : here) files.try_emplace(name, std::move(file.second));
    }
    return files;
}

struct Index {
    std::string theme;
    std::vector<Theme> chain;
    std::unordered_map<std::string, std::string> unthemed;
    bool operator==(const Index&) const = default;
};

struct Shared {
    Shared(std::vector<std::string> themes, std::vector<std::string> bases, std::vector<std::string> unthemed,
           std::function<void()> read)
        : wanted(std::move(themes)), bases(std::move(bases)), unthemed(std::move(unthemed)), read(std::move(read)) {}
    const std::vector<std::string> wanted, bases, unthemed;
    const std::function<void()> read;
    TimelyLooks<bool> looks;
    // Held for a whole reading: a reading again, for a folder that answered
    // late, follows the first.
    std::mutex reading;
    std::mutex m;
    std::condition_variable changed;
    std::shared_ptr<const Index> index;  // none until read
    // The folders and files the index was read from, as they were then.
    Stamps stamps;
    // Whether one of them had changed just before: a folder's date has a
    // coarse grain, and what an installer wrote right after the reading
    // may have left it as it was.
    bool unsettled = false;
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
    std::uint64_t readings = 0;
};

namespace {

void readInto(const std::shared_ptr<Shared>& shared, bool again) {
    std::lock_guard reading(shared->reading);
    if (!again) {
        std::lock_guard lock(shared->m);
        if (shared->index) return;
        shared->lastProgress = std::chrono::steady_clock::now();
    }
    const auto progress = [&shared] {
        {
            std::lock_guard lock(shared->m);
            shared->lastProgress = std::chrono::steady_clock::now();
        }
        shared->changed.notify_all();
    };
    std::vector<std::string> folders = shared->bases;
    folders.insert(folders.end(), shared->unthemed.begin(), shared->unthemed.end());
    const auto answers = shared->looks.answers(
        folders,
        [](const std::string& folder, const auto&) {
            disklook::willLook(folder);
            struct stat st {};
            return ::stat(folder.c_str(), &st) == 0;
        },
        [weak = std::weak_ptr<Shared>(shared)] {
            if (const auto shared = weak.lock()) readInto(shared, true);
        });
    progress();
    std::vector<bool> answered;
    for (const auto& answer : answers) answered.push_back(answer.has_value());
    const std::vector<bool> basesAnswered(answered.begin(), answered.begin() + static_cast<std::ptrdiff_t>(shared->bases.size()));
    const std::vector<bool> unthemedAnswered(answered.begin() + static_cast<std::ptrdiff_t>(shared->bases.size()), answered.end());

    auto index = std::make_shared<Index>();
    Stamps stamps;
    for (std::size_t b = 0; b < shared->bases.size(); ++b)
        if (basesAnswered[b]) stamps.emplace_back(shared->bases[b], stampOf(shared->bases[b]));
    // The first theme wanted that is installed; else the last (only
    // hicolor is then looked in).
    index->theme = shared->wanted.empty() ? std::string() : shared->wanted.back();
    for (const auto& name : shared->wanted) {
        bool installed = false;
        for (std::size_t b = 0; b < shared->bases.size() && !installed; ++b) {
            if (!basesAnswered[b] || name.empty()) continue;
            const std::string file = shared->bases[b] + "/" + name + "/index.theme";
            disklook::willLook(file);
            struct stat st {};
            installed = ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
            // A wanted theme installed later is taken then.
            stamps.emplace_back(shared->bases[b] + "/" + name, stampOf(shared->bases[b] + "/" + name));
        }
        if (installed) {
            index->theme = name;
            break;
        }
    }
    progress();
    index->chain = loadChain(index->theme, shared->bases, basesAnswered, progress, stamps);
    index->unthemed = listUnthemed(shared->unthemed, unthemedAnswered, progress, stamps);
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t nowNs = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    const bool unsettled = std::any_of(stamps.begin(), stamps.end(), [nowNs](const auto& stamp) {
        return stamp.second.exists && std::abs(nowNs - stamp.second.modifiedNs) < settledNs;
    });
    {
        std::lock_guard lock(shared->m);
        shared->unsettled = unsettled;
        shared->index = std::move(index);
        shared->stamps = std::move(stamps);
        ++shared->readings;
    }
    shared->changed.notify_all();
    if (shared->read) shared->read();
}

std::shared_ptr<const Index> readIndex(const std::shared_ptr<Shared>& shared) {
    {
        std::lock_guard lock(shared->m);
        if (shared->index) return shared->index;
    }
    readInto(shared, false);
    std::lock_guard lock(shared->m);
    return shared->index;
}

}  // namespace

}  // namespace iconindex

IconThemeIndex::IconThemeIndex(std::vector<std::string> themes, std::vector<std::string> bases,
                               std::vector<std::string> unthemed, std::function<void()> read)
    : shared_(std::make_shared<iconindex::Shared>(std::move(themes), std::move(bases), std::move(unthemed),
                                                  std::move(read))) {}

IconThemeIndex::~IconThemeIndex() = default;

void IconThemeIndex::build() const { iconindex::readIndex(shared_); }

bool IconThemeIndex::readWithin(std::chrono::milliseconds stall) const {
    std::unique_lock lock(shared_->m);
    for (;;) {
        if (shared_->index) return true;
        const auto deadline = shared_->lastProgress + stall;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        shared_->changed.wait_until(lock, deadline);
    }
}

std::string IconThemeIndex::fileOf(const std::string& name, int pixels) const {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const auto index = iconindex::readIndex(shared_);
    for (const iconindex::Theme& theme : index->chain) {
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
        return shared_->bases[nearest->base] + "/" + theme.name + "/" + theme.folders[nearest->folder].name + "/" +
               name + std::string(iconindex::extensions[nearest->extension]);
    }
    if (const auto it = index->unthemed.find(name); it != index->unthemed.end()) return it->second;
    return {};
}

bool IconThemeIndex::readAgainIfChanged() const {
    iconindex::Stamps stamps;
    std::shared_ptr<const iconindex::Index> before;
    bool unsettled = false;
    {
        std::lock_guard lock(shared_->m);
        if (!shared_->index) return false;
        stamps = shared_->stamps;
        before = shared_->index;
        unsettled = shared_->unsettled;
    }
    const bool changed = !std::all_of(stamps.begin(), stamps.end(), [](const auto& stamp) {
        return iconindex::stampOf(stamp.first) == stamp.second;
    });
    if (!changed && !unsettled) return false;
    iconindex::readInto(shared_, true);
    // A folder changed may hold a picture replaced under its name.
    if (changed) return true;
    std::lock_guard lock(shared_->m);
    return !(*shared_->index == *before);
}

std::string IconThemeIndex::theme() const { return iconindex::readIndex(shared_)->theme; }

std::vector<std::string> IconThemeIndex::themes() const {
    std::vector<std::string> names;
    for (const auto& theme : iconindex::readIndex(shared_)->chain) names.push_back(theme.name);
    return names;
}

std::uint64_t IconThemeIndex::readings() const {
    std::lock_guard lock(shared_->m);
    return shared_->readings;
}

}  // namespace platform
