#pragma once
// Reading a whole file without exceptions: a folder, a missing file, a file
// without read permission or a failing read all come back as an error that
// names the file, never as a thrown exception.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::string* error = nullptr);

// Reads a regular file (or a link to one) of at most `maxBytes` bytes, for
// files that other programs or people may have replaced with anything.
// Whatever else the path holds is refused without reading it: a folder, a
// device (a link to /dev/zero would never end), a pipe or socket (opening
// one never waits for a writer), and a file larger than the limit (nothing
// beyond it is read, also when the file grows while it is read).
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                           std::string* error = nullptr);

// A regular file opened and checked as readRegularFile does, its bytes mapped
// into memory rather than copied (copied where the file system cannot map
// them), with the descriptor they were read through.
//
// Copying a file of megabytes costs the faults of as many fresh pages; the
// pages of a mapping are those the system already holds for the file. The
// bytes are for a look that ends soon, such as parsing: a file cut short by
// another program while it is mapped would fault the reader. Files that
// every save replaces whole (AtomicFile) are never cut short in place.
class MappedFile {
public:
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view bytes() const;
    // The descriptor, closed with this object unless taken.
    int descriptor() const { return fd_; }
    int takeDescriptor();

private:
    friend std::optional<MappedFile> mapRegularFile(const std::filesystem::path&, std::uintmax_t, std::string*);
    MappedFile() = default;
    void release();

    int fd_ = -1;
    void* mapped_ = nullptr;
    std::size_t size_ = 0;
    std::string copy_;  // where the file could not be mapped
};

std::optional<MappedFile> mapRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                         std::string* error = nullptr);

}  // namespace platform
