#include "platform/foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/foundation/DiskLook.h"
#include "platform/foundation/Paths.h"
#include "platform/log/Log.h"
#include "platform/foundation/SingleInstance.h"

namespace platform {

namespace {

// Reset with the single instances, so one test's faults never reach the next.
struct FaultInjectorTag {};
using InstalledFaultInjector = ResettableValue<FaultInjectorTag, atomicfile::FaultInjector>;

int injectedFault(atomicfile::Stage stage, const std::filesystem::path& target) {
    // A copy: the injector may replace itself.
    const auto injector = InstalledFaultInjector::get();
    return injector ? injector(stage, target) : 0;
}

const Log& log() {
    static const Log* l = new Log(Paths::bundleIdentifier, "AtomicFile");
    return *l;
}

constexpr const char* kTemporaryMarker = ".tmp-";
constexpr std::size_t kTemporarySuffix = 6;  // the XXXXXX that mkstemp fills in
constexpr int kMaxLinkHops = 40;

std::string quoted(const std::filesystem::path& path) {
    std::string text = "\"";
    text += path.string();
    text += '"';
    return text;
}

std::string temporaryPrefix(const std::filesystem::path& target) {
    std::string prefix = ".";
    prefix += target.filename().string();
    prefix += kTemporaryMarker;
    return prefix;
}

bool isOurTemporaryName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kTemporarySuffix || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Whether the open file `fd` is still the one named `path`.
bool stillNamed(int fd, const std::string& path) {
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Why a step failed, in the words of someone who saved a file: the
// system's text where it is plain, more where it is not.
std::string reasonFor(int code, atomicfile::Stage stage) {
    switch (code) {
        // A name the disk refuses (":" or "?" on a stick formatted for
        // another system) is refused as the temporary file is made.
        case EINVAL:
            if (stage == atomicfile::Stage::CreateTemporary)
                return "the disk does not allow this name (some disks refuse characters such as : ? \" * < > |)";
            break;
        // What a stick pulled out while it is written, or a failing disk, answers.
        case EIO:
            return std::string(std::strerror(code)) + " (the disk may have been removed, or it is failing)";
        default:
            break;
    }
    return std::strerror(code);
}

// Whether a failed flock or fsync says only that the file system offers no
// such thing (a network or FUSE file system), not that the file is in danger.
bool notOffered(int code) { return code == ENOLCK || code == EINVAL || code == ENOTSUP || code == EOPNOTSUPP || code == ENOSYS; }

// For a file system that will not rename over an existing file (some FUSE
// ones answer EEXIST): the previous file steps aside under a name of its
// own, the new one takes its place, and only then is the previous one
// removed; it is put back when the new one cannot take its place. Readers
// may find no file for that moment, never a part of one. Answers the
// failure, or 0.
int replaceStepByStep(const std::string& temporary, const std::filesystem::path& path) {
    const std::string marker = kTemporaryMarker;
    std::string aside = temporary;
    aside.replace(aside.size() - kTemporarySuffix - marker.size(), marker.size(), ".old-");
    // A folder in the file's place answers EEXIST too, and stays.
    struct stat previous {};
    if (::lstat(path.c_str(), &previous) != 0 || !S_ISREG(previous.st_mode)) return EEXIST;
    if (::rename(path.c_str(), aside.c_str()) != 0) return errno;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::rename(aside.c_str(), path.c_str());
        return code;
    }
    ::unlink(aside.c_str());
    return 0;
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void atomicfile::setFaultInjector(FaultInjector f) { InstalledFaultInjector::set(std::move(f)); }

std::optional<std::filesystem::path> resolvedWriteTarget(const std::filesystem::path& path, std::string* problem) {
    std::filesystem::path current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat info {};
        const bool exists = ::lstat(current.c_str(), &info) == 0;
        const int failure = exists ? 0 : errno;
        if (!exists || !S_ISLNK(info.st_mode)) {
            if (hop > 0 && failure == ENOENT && problem)
                *problem = quoted(path) + " is a symbolic link to " + quoted(current) + ", which does not exist";
            return current;
        }
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0) return current;
        target.resize(static_cast<std::size_t>(n));
        const std::filesystem::path next(target);
        const std::filesystem::path candidate = next.is_absolute() ? next : current.parent_path() / next;
        // The system follows a ".." from where a linked folder leads, not
        // from the folder its name shows (a linked ~/.config, a link of the
        // file to "../../private/…" beside it): its folder is resolved on
        // disk, never shortened by its spelling alone.
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::weakly_canonical(candidate.parent_path(), ec);
        current = ec || !candidate.has_filename() ? candidate : folder / candidate.filename();
    }
    if (problem) *problem = quoted(path) + " is a loop of symbolic links";
    return std::nullopt;
}

namespace {

// Removes the unlocked temporary files in `folder` whose names `isOurs` accepts.
int removeUnlockedTemporaries(const std::filesystem::path& folder, const std::function<bool(const std::string&)>& isOurs) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    int removed = 0;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isOurs(name)) continue;
        const std::string file = it->path().string();
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat info {};
        // A save holds its temporary file locked until it has renamed it.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            stillNamed(fd, file) && ::unlink(file.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

}  // namespace

int removeStaleTemporaryFiles(const std::filesystem::path& path) {
    const auto target = resolvedWriteTarget(path);
    if (!target) return 0;
    const std::filesystem::path folder = target->has_parent_path() ? target->parent_path() : std::filesystem::path(".");
    const std::string prefix = temporaryPrefix(*target);
    const int removed =
        removeUnlockedTemporaries(folder, [&](const std::string& name) { return isOurTemporaryName(name, prefix); });
    if (removed)
        log().write(LogLevel::Info, "Removed " + std::to_string(removed) + " temporary file(s) that an interrupted save of " +
                                        target->string() + " left behind");
    return removed;
}

int removeStaleTemporaryFilesIn(const std::filesystem::path& folder, const std::string& targetSuffix) {
    const int removed = removeUnlockedTemporaries(folder, [&](const std::string& name) {
        // "." + target + ".tmp-" + six letters or digits, the target ending with the suffix.
        const std::size_t marker = name.rfind(kTemporaryMarker);
        if (name.empty() || name.front() != '.' || marker == std::string::npos) return false;
        const std::string target = name.substr(1, marker - 1);
        if (target.size() <= targetSuffix.size() ||
            target.compare(target.size() - targetSuffix.size(), targetSuffix.size(), targetSuffix) != 0)
            return false;
        return isOurTemporaryName(name, temporaryPrefix(target));
    });
    if (removed)
        log().write(LogLevel::Info, "Removed " + std::to_string(removed) + " temporary file(s) that interrupted saves in " +
                                        folder.string() + " left behind");
    return removed;
}

bool createPrivateFolders(const std::filesystem::path& requested, std::error_code& ec) {
    ec.clear();
    std::filesystem::path folder = requested;
    if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path()) folder = folder.parent_path();
    // The missing ones, innermost first, up to the first that exists.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
        struct stat info {};
        if (::stat(at.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) break;
            ec = std::error_code(ENOTDIR, std::generic_category());
            return false;
        }
        if (errno != ENOENT) {
            ec = std::error_code(errno, std::generic_category());
            return false;
        }
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Another program may make the same folder meanwhile.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            ec = std::error_code(errno, std::generic_category());
            return false;
        }
    }
    struct stat made {};
    if (::stat(folder.c_str(), &made) != 0 || !S_ISDIR(made.st_mode)) {
        ec = std::error_code(ENOTDIR, std::generic_category());
        return false;
    }
    return true;
}

bool writeFileAtomically(const std::filesystem::path& requested, const Data& bytes, std::string* error,
                         MissingFolder missingFolder) {
    using atomicfile::Stage;
    auto fail = [&](const std::string& what, int code, Stage stage = Stage::Write) {
        if (error) *error = what + " \"" + requested.string() + "\": " + reasonFor(code, stage);
        return false;
    };

    disklook::willLook(requested.string());
    std::string linkProblem;
    const auto resolved = resolvedWriteTarget(requested, &linkProblem);
    if (!linkProblem.empty()) log().write(LogLevel::Error, "Writing " + requested.string() + ": " + linkProblem);
    if (!resolved) return fail("cannot write through the symbolic link", ELOOP);
    const std::filesystem::path& path = *resolved;

    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    if (missingFolder == MissingFolder::refuse) {
        const auto status = std::filesystem::status(folder, ec);
        if (status.type() != std::filesystem::file_type::directory)
            return fail("there is no folder to hold",
                        status.type() == std::filesystem::file_type::not_found ? ENOENT
                        : ec                                                    ? ec.value()
                                                                                : ENOTDIR);
    } else {
        if (!createPrivateFolders(folder, ec)) return fail("cannot create the folder of", ec.value());
    }
    removeStaleTemporaryFiles(path);
    // A name the disk refuses is the file's, not the temporary file's. Some
    // drivers of such disks answer "no such file" for it, in a folder that
    // is there.
    auto failToCreate = [&](int code) {
        struct stat info {};
        if (code == ENOENT && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) code = EINVAL;
        return fail(code == EINVAL ? "cannot create" : "cannot create a temporary file for", code, Stage::CreateTemporary);
    };

    std::string temporary;
    int code = injectedFault(Stage::CreateTemporary, requested);
    if (code) return failToCreate(code);
    int fd = -1;
    // The lock is taken right after creation; a cleaner that came in between
    // may have removed the file, so make sure it still has its name. A file
    // system that has no locks (a network or FUSE one) leaves the file
    // unlocked: a cleaner there cannot lock it either, so it never takes it
    // for a stale one, and the save goes on.
    for (int attempt = 0; fd < 0 && attempt < 5; ++attempt) {
        temporary = (folder / (temporaryPrefix(path) + "XXXXXX")).string();
        fd = ::mkstemp(temporary.data());
        if (fd < 0) return failToCreate(errno);
        int locked;
        do {
            locked = injectedFault(Stage::Lock, requested);
            if (locked == 0 && ::flock(fd, LOCK_EX) != 0) locked = errno;
        } while (locked == EINTR);
        if (locked != 0 && !notOffered(locked)) {
            ::unlink(temporary.c_str());
            ::close(fd);
            return failToCreate(locked);
        }
        if (!stillNamed(fd, temporary)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return failToCreate(EAGAIN);
    {
        // A file replaced keeps the permissions its owner gave it (an export
        // shared with the group, a file behind a link); only a new one is
        // the owner's alone. It keeps its owner and group too where this
        // process may give them (root saving in a user's folder would
        // otherwise leave the user a settings file they cannot read); the
        // group's permissions are never handed to another group.
        struct stat existing {}, made {};
        if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && ::fstat(fd, &made) == 0) {
            mode_t mode = existing.st_mode & 07777;
            const bool sameOwners = made.st_uid == existing.st_uid && made.st_gid == existing.st_gid;
            if (!sameOwners && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
                const bool groupKept =
                    made.st_gid == existing.st_gid || ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
                if (!groupKept) mode &= ~mode_t{070};
            }
            ::fchmod(fd, mode);
        }
    }

    auto abandon = [&](const std::string& what, int failure) {
        ::unlink(temporary.c_str());
        ::close(fd);
        return fail(what, failure);
    };

    code = injectedFault(Stage::Write, requested);
    if (code) {
        writeAll(fd, bytes.data(), bytes.size() / 2);
        return abandon("cannot write", code);
    }
    if (!writeAll(fd, bytes.data(), bytes.size())) return abandon("cannot write", errno);

    // A file system that offers no flush (some FUSE ones) has the bytes as
    // soon as it took them; only a flush that failed loses them.
    code = injectedFault(Stage::Sync, requested);
    if (code == 0 && ::fsync(fd) != 0) code = errno;
    if (code && !notOffered(code)) return abandon("cannot flush", code);

    // Still locked while renaming, so no cleaner takes it for a stale one.
    code = injectedFault(Stage::Rename, requested);
    if (code == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) code = errno;
    if (code == EEXIST) code = replaceStepByStep(temporary, path);
    if (code) return abandon("cannot replace", code);
    ::close(fd);  // the bytes are on disk already (fsync above)

    // Make the rename itself durable.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace platform
