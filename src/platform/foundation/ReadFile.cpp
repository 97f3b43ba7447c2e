#include "platform/foundation/ReadFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace platform {

namespace {

std::optional<std::string> failure(const std::filesystem::path& path, std::string* error, const std::string& what,
                                   const std::string& reason) {
    if (error) *error = what + " \"" + path.string() + "\": " + reason;
    return std::nullopt;
}

std::optional<std::string> failure(const std::filesystem::path& path, std::string* error, const std::string& what,
                                   int code) {
    return failure(path, error, what, std::strerror(code));
}

// Reads `fd` to its end, or to one byte past `limit`; closes it.
std::optional<std::string> readOpenFile(int fd, const struct stat& info, std::uintmax_t limit,
                                        const std::filesystem::path& path, std::string* error) {
    std::string contents;
    if (S_ISREG(info.st_mode) && info.st_size > 0) contents.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            return failure(path, error, "cannot read", code);
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<std::size_t>(n));
        if (contents.size() > limit) {
            ::close(fd);
            return failure(path, error, "cannot read", "larger than " + std::to_string(limit) + " bytes");
        }
    }
    ::close(fd);
    return contents;
}

// Opens `path` with `flags` and reads what it is into `info`; -1 (with the
// reason in `error`) when either fails.
int openAndExamine(const std::filesystem::path& path, int flags, struct stat& info, std::string* error) {
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        failure(path, error, "cannot open", errno);
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        failure(path, error, "cannot read", code);
        return -1;
    }
    return fd;
}

// Opens a regular file of at most `maxBytes` bytes; -1 (with the reason in
// `error`) for anything else.
int openRegular(const std::filesystem::path& path, std::uintmax_t maxBytes, struct stat& info, std::string* error) {
    // Non-blocking: opening a pipe for reading would otherwise wait for a
    // writer, for good. A regular file reads the same either way.
    const int fd = openAndExamine(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, info, error);
    if (fd < 0) return -1;
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        failure(path, error, "cannot read", S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
        return -1;
    }
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        ::close(fd);
        failure(path, error, "cannot read", "larger than " + std::to_string(maxBytes) + " bytes");
        return -1;
    }
    return fd;
}

}  // namespace

bool readAt(int fd, std::uint64_t offset, void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::string* error) {
    struct stat info {};
    const int fd = openAndExamine(path, O_RDONLY | O_CLOEXEC, info, error);
    if (fd < 0) return std::nullopt;
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return failure(path, error, "cannot read", EISDIR);
    }
    return readOpenFile(fd, info, std::string().max_size(), path, error);
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                           std::string* error) {
    struct stat info {};
    const int fd = openRegular(path, maxBytes, info, error);
    if (fd < 0) return std::nullopt;
    return readOpenFile(fd, info, maxBytes, path, error);
}

bool fileHolds(const std::filesystem::path& path, std::string_view bytes) {
    // Read no further than the bytes reach: a larger file is refused unread.
    const auto held = readRegularFile(path, bytes.size());
    return held && *held == bytes;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      copy_(std::move(other.copy_)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        mapped_ = std::exchange(other.mapped_, nullptr);
        size_ = std::exchange(other.size_, 0);
        copy_ = std::move(other.copy_);
    }
    return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release() {
    if (mapped_) {
        ::munmap(mapped_, size_);
        // Writers wait no longer, also those that share the open file.
        (void)::fcntl(fd_, F_SETLEASE, F_UNLCK);
    }
    if (fd_ >= 0) ::close(fd_);
    mapped_ = nullptr;
    fd_ = -1;
}

std::string_view MappedFile::bytes() const {
    if (mapped_) return {static_cast<const char*>(mapped_), size_};
    return copy_;
}

int MappedFile::duplicateDescriptor() const { return fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1; }

namespace {

// A read lease on `fd`: the kernel then tells the holder of a writer by a
// signal, SIGIO unless another is set, and SIGIO would end the process.
// SIGURG is ignored unless asked for, and nothing here asks for it; the
// writer simply waits until the lease is let go.
bool takeReadLease(int fd) {
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return false;
    return ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
}

}  // namespace

std::optional<MappedFile> mapRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                         std::string* error) {
    struct stat info {};
    const int fd = openRegular(path, maxBytes, info, error);
    if (fd < 0) return std::nullopt;
    MappedFile file;
    file.fd_ = fd;
    if (info.st_size > 0 && takeReadLease(fd)) {
        // Its size now, under the lease: nobody can cut it short any more.
        struct stat leased {};
        const bool same = ::fstat(fd, &leased) == 0 && leased.st_size == info.st_size;
        const auto size = static_cast<std::size_t>(info.st_size);
        // Populated at once: the caller reads every page.
        void* at = same ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : MAP_FAILED;
        if (at != MAP_FAILED) {
            file.mapped_ = at;
            file.size_ = size;
            return file;
        }
        (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
    }
    // Empty, without a lease, or on a file system that cannot map it: read,
    // from a descriptor of its own, since reading closes the one it is given.
    const int again = ::dup(fd);
    if (again < 0) {
        failure(path, error, "cannot read", errno);
        return std::nullopt;
    }
    auto contents = readOpenFile(again, info, maxBytes, path, error);
    if (!contents) return std::nullopt;
    file.copy_ = std::move(*contents);
    return file;
}

}  // namespace platform
