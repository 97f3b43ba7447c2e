#pragma once
// The permission bits of files and folders, and a umask for the length of a
// test, for tests of what others may read of the user's files.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>

namespace filemodes {

// The permission bits of `path` itself (not of what a link leads to); -1
// when it cannot be looked at.
inline int modeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

}  // namespace filemodes
