#pragma once
// A disk of its own, small, and as full as a test makes it: a tmpfs mounted
// over a folder, which only root may do. Unmounted, with what it holds, when
// dropped. A test skips, saying why, where none can be mounted.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace frelt::testsupport {

class SmallDisk {
public:
    static constexpr long blockSize = 4096;

    // A tmpfs of `size` (as mount takes it: "256k") over `folder`, made
    // first where it is missing.
    explicit SmallDisk(const std::filesystem::path& folder, const std::string& size = "256k") : folder_(folder) {
        if (::geteuid() != 0) {
            problem_ = "a full disk is a small tmpfs here, and mounting one needs root";
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
            problem_ = std::string("a small tmpfs cannot be mounted here: ") + std::strerror(errno);
        else
            mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Why it is not.
    const std::string& problem() const { return problem_; }

    // Fills the disk with a file of its own until `blocksLeft` blocks are
    // free; answers how many are.
    long fill(long blocksLeft = 0) {
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0) return free();
        const std::string block(blockSize, 'x');
        while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
        }
        // Whole blocks only: a block written in part is taken all the same.
        const off_t written = ::lseek(fd, 0, SEEK_END) / blockSize * blockSize;
        const off_t kept = written - blocksLeft * blockSize;
        (void)::ftruncate(fd, kept > 0 ? kept : 0);
        ::close(fd);
        return free();
    }
    // Gives back what fill took, as a user who cleared some space.
    void clear() {
        std::error_code ec;
        std::filesystem::remove(filler(), ec);
    }
    // The blocks free now.
    long free() const {
        struct statvfs info {};
        if (::statvfs(folder_.c_str(), &info) != 0) return -1;
        return static_cast<long>(info.f_bavail * info.f_frsize / blockSize);
    }

private:
    std::filesystem::path filler() const { return folder_ / ".filler"; }
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string problem_;
};

}  // namespace frelt::testsupport
