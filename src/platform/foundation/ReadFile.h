#pragma once
// Reading a whole file without exceptions: a folder, a missing file, a file
// without read permission or a failing read all come back as an error that
// names the file, never as a thrown exception.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::string* error = nullptr);

// Reads `size` bytes at `offset` of the open file `fd` into `into`; false
// when the file has fewer or cannot be read.
bool readAt(int fd, std::uint64_t offset, void* into, std::size_t size);

// Reads a regular file (or a link to one) of at most `maxBytes` bytes, for
// files that other programs or people may have replaced with anything.
// Whatever else the path holds is refused without reading it: a folder, a
// device (a link to /dev/zero would never end), a pipe or socket (opening
// one never waits for a writer), and a file larger than the limit (nothing
// beyond it is read, also when the file grows while it is read).
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                           std::string* error = nullptr);

// Whether `path` is a regular file holding exactly `bytes` (read as
// readRegularFile reads it): a save that would write the same again need not.
bool fileHolds(const std::filesystem::path& path, std::string_view bytes);

// A regular file opened and checked as readRegularFile does, its bytes mapped
// into memory rather than copied, with the descriptor they were read through.
//
// Copying a file of megabytes costs the faults of as many fresh pages; the
// pages of a mapping are those the system already holds for the file. A
// mapping faults its reader when another program cuts the file short, so
// the file is mapped only under a read lease: another program that opens it
// to write or cuts it short waits until the mapping is let go (at most the
// system's lease-break time). Where no lease can be had (a file of another
// user, one open for writing, a file system without leases) or nothing can
// be mapped, the bytes are copied as readRegularFile copies them. The
// mapping is for a short look: the lease holds up every writer meanwhile.
class MappedFile {
public:
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view bytes() const;
    // Whether the bytes are the file's own pages, not a copy.
    bool mapped() const { return mapped_ != nullptr; }
    // A descriptor of the same open file for the caller to keep and close;
    // -1 when none can be made. It holds no lease.
    int duplicateDescriptor() const;

private:
    friend std::optional<MappedFile> mapRegularFile(const std::filesystem::path&, std::uintmax_t, std::string*);
    MappedFile() = default;
    void release();

    int fd_ = -1;
    void* mapped_ = nullptr;
    std::size_t size_ = 0;
    std::string copy_;  // where the file is not mapped
};

std::optional<MappedFile> mapRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                         std::string* error = nullptr);

}  // namespace platform
