#include "platform/linux/DesktopEntryCrawler.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "platform/foundation/DiskLook.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"
#include "platform/log/Log.h"

namespace platform {

namespace {

const Log& crawlLog() {
    static const Log log("org.frelt.platform", "desktopEntries");
    return log;
}

struct InjectorTag {};
using Injector = ResettableValue<InjectorTag, DesktopEntryCrawler::FaultInjector>;

bool injectedFailure(const std::string& path) {
    const auto injector = Injector::get();
    return injector && injector(path);
}

struct Walk {
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited;  // folders, against link loops
    DesktopEntryCrawler::ScopeListing& listing;
    const std::function<void()>& progress;
    bool logsSkipped;
};

void walkFolder(const std::string& scope, const std::string& folder, int depth, Walk& walk) {
    // The scope itself was looked at by the caller.
    if (depth > 0) disklook::willLook(folder);
    struct stat st {};
    const bool found = stat(folder.c_str(), &st) == 0;
    // Every look that answered is progress, also one at a plain file:
    // otherwise a folder of many thousand files, on a disk that answers each
    // look, is taken for one that does not answer, left out, and listed
    // again and again without end.
    if (depth > 0 && walk.progress) walk.progress();
    if (!found || !S_ISDIR(st.st_mode)) return;
    if (!walk.visited.insert({st.st_dev, st.st_ino}).second) return;
    DIR* dir = injectedFailure(folder) ? nullptr : opendir(folder.c_str());
    if (!dir) {
        if (walk.logsSkipped) crawlLog().write(LogLevel::Error, "Skipped folder " + folder + ": it cannot be read");
        return;
    }
    const std::size_t index = walk.listing.folders.size();
    walk.listing.folders.push_back({folder, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
    std::vector<std::pair<std::string, bool>> names;  // and whether it is a link
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name, e->d_type == DT_LNK || e->d_type == DT_UNKNOWN);
        // A folder of a million names is read in many looks at the disk.
        if (walk.progress && names.size() % 4096 == 0) walk.progress();
    }
    closedir(dir);
    if (walk.progress) walk.progress();
    std::sort(names.begin(), names.end());
    for (const auto& [name, mayBeLink] : names) {
        const std::string path = folder + "/" + name;
        const bool isEntry = desktopentry::isDesktopEntryName(name);
        if (isEntry && mayBeLink) {
            // A link to a file kept elsewhere (a dotfiles folder, a package
            // store): edited there, it changes nothing in this folder.
            struct stat link {};
            if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
                if (char* target = realpath(path.c_str(), nullptr)) {
                    std::string targetFolder(target);
                    free(target);
                    targetFolder.erase(std::max<std::size_t>(targetFolder.find_last_of('/'), 1));
                    auto& linked = walk.listing.linkedFolders;
                    if (std::find(linked.begin(), linked.end(), targetFolder) == linked.end())
                        linked.push_back(std::move(targetFolder));
                }
        }
        if (isEntry) {
            DesktopEntryCrawler::ScopeListing::File file;
            file.path = path;
            file.desktopId = desktopentry::desktopId(scope, path);
            file.folder = index;
            walk.listing.files.push_back(std::move(file));
        } else if (depth < DesktopEntryCrawler::maxDepth) {
            walkFolder(scope, path, depth + 1, walk);
        }
    }
}

}  // namespace

void DesktopEntryCrawler::setReadFaultInjector(FaultInjector injector) { Injector::set(std::move(injector)); }

DesktopEntryCrawler::Result DesktopEntryCrawler::crawl(const std::vector<std::string>& scopes) {
    std::vector<ScopeListing> listings;
    listings.reserve(scopes.size());
    for (const auto& scope : scopes) listings.push_back(listScope(scope));
    std::vector<const ScopeListing*> all;
    for (const auto& listing : listings) all.push_back(&listing);
    return merge(all);
}

DesktopEntryCrawler::ScopeListing DesktopEntryCrawler::listScope(const std::string& scope,
                                                                 const std::function<void()>& progress) {
    ScopeListing listing;
    std::string folder = scope;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::shared_ptr<Cache> cache;
    {
        std::lock_guard lock(cachesMutex_);
        auto& slot = caches_[folder];
        if (!slot) slot = std::make_shared<Cache>();
        cache = slot;
    }
    disklook::willLook(folder);
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (progress) progress();
        Walk walk{{}, listing, progress, logsSkipped_};
        walkFolder(folder, folder, 0, walk);
    } else {
        // A scope that does not exist yet (a fresh account's own folder, the
        // folder a first package install makes): its nearest existing parent
        // is watched, so the scope is searched as soon as it appears.
        std::string parent = folder;
        while (true) {
            const auto slash = parent.find_last_of('/');
            if (slash == std::string::npos) break;
            parent = slash == 0 ? std::string("/") : parent.substr(0, slash);
            if (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                listing.awaitedParent = parent;
                break;
            }
            if (parent == "/") break;
        }
        cache->clear();
        return listing;
    }

    const auto& languages = desktopentry::languageNames();
    Cache next;
    for (auto& file : listing.files) {
        disklook::willLook(file.path);
        const bool found = stat(file.path.c_str(), &st) == 0;
        // Files read before are not read again, but their look is progress all the same.
        if (progress) progress();
        if (!found || !S_ISREG(st.st_mode)) continue;
        Cached fresh;
        fresh.device = st.st_dev;
        fresh.inode = st.st_ino;
        fresh.size = static_cast<std::uint64_t>(st.st_size);
        const auto nanoseconds = [](const timespec& t) {
            return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
        };
        fresh.mtimeNs = nanoseconds(st.st_mtim);
        fresh.ctimeNs = nanoseconds(st.st_ctim);
        const auto cached = cache->find(file.path);
        const bool sameFile = cached != cache->end() && cached->second.device == fresh.device &&
                              cached->second.inode == fresh.inode && cached->second.size == fresh.size &&
                              cached->second.mtimeNs == fresh.mtimeNs && cached->second.ctimeNs == fresh.ctimeNs;
        if (sameFile && (!cached->second.entry || cached->second.entry->desktopId == file.desktopId)) {
            fresh.entry = cached->second.entry;
        } else {
            std::string why;
            // The path is the application's identity, kept as text wherever
            // the program keeps the application: one that is not UTF-8 would
            // be saved as the path of no file, and what the user gave the
            // application be lost at the next start. Desktop ids must be
            // UTF-8 anyway; the log names the path escaped, as it is.
            const bool textName = text::isValidUTF8(file.path);
            if (!textName) why = "its name is not valid UTF-8";
            else if (injectedFailure(file.path)) why = "it cannot be read";
            else fresh.entry = desktopentry::read(file.path, file.desktopId, languages, &why);
            if (!fresh.entry && logsSkipped_)
                crawlLog().write(LogLevel::Error, "Skipped desktop entry " +
                                                      (textName ? file.path : text::asciiEscaped(file.path)) + ": " + why);
            if (progress) progress();
        }
        file.entry = fresh.entry;
        file.changed = cached != cache->end() && !sameFile;
        next.emplace(file.path, std::move(fresh));
    }
    *cache = std::move(next);
    return listing;
}

DesktopEntryCrawler::Result DesktopEntryCrawler::merge(const std::vector<const ScopeListing*>& listings) {
    Result result;
    // A folder reached from two scopes (one inside the other, or a link)
    // belongs to the first.
    std::set<std::pair<std::uint64_t, std::uint64_t>> claimed;
    std::vector<std::string> awaited;
    std::vector<std::vector<bool>> owned(listings.size());
    for (std::size_t s = 0; s < listings.size(); ++s) {
        if (!listings[s]) continue;
        for (const auto& folder : listings[s]->folders) {
            const bool first = claimed.insert({folder.device, folder.inode}).second;
            owned[s].push_back(first);
            if (first) result.folders.push_back(folder.path);
        }
        if (listings[s]->awaitedParent) awaited.push_back(*listings[s]->awaitedParent);
    }
    for (const auto* listing : listings)
        if (listing) awaited.insert(awaited.end(), listing->linkedFolders.begin(), listing->linkedFolders.end());
    for (const auto& parent : awaited)
        if (std::find(result.folders.begin(), result.folders.end(), parent) == result.folders.end())
            result.folders.push_back(parent);

    const auto desktops = desktopentry::currentDesktops();
    std::set<std::string> seenIds;
    for (std::size_t s = 0; s < listings.size(); ++s) {
        if (!listings[s]) continue;
        for (const auto& file : listings[s]->files) {
            // An earlier folder's entry of the same id wins, whatever it
            // says; one that cannot be used counts as absent.
            if (!owned[s][file.folder] || !file.entry || !seenIds.insert(file.desktopId).second) continue;
            if (file.entry->isListedApplication(desktops)) {
                result.applications.push_back(*file.entry);
                result.applicationDevices.push_back(listings[s]->folders[file.folder].device);
                if (file.changed) result.changed.push_back(file.path);
            }
        }
    }
    return result;
}

}  // namespace platform
