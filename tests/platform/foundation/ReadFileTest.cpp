#include "platform/foundation/ReadFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

class ReadFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("frelt-readfile-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path write(const std::string& name, const std::string& bytes) const {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path folder_;
};

}  // namespace

// A mapped file reads as the same bytes as a copied one, empty files and
// files of many pages alike; a descriptor taken from it stays open after
// the mapping is gone, on the same file.
TEST_F(ReadFileTest, AMappedFileHoldsTheBytesAReadWouldGive) {
    std::string pages(3 * 4096 + 17, '\0');
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = static_cast<char>(i * 31 + i / 4096);
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"empty", ""},
                                      {"short", "bplist00"},
                                      {"pages", pages}}) {
        SCOPED_TRACE(name);
        const auto path = write(name, bytes);
        auto mapped = platform::mapRegularFile(path, 1 << 20);
        ASSERT_TRUE(mapped);
        EXPECT_EQ(mapped->bytes(), bytes);
        EXPECT_EQ(platform::readRegularFile(path, 1 << 20), bytes);

        EXPECT_EQ(mapped->mapped(), !bytes.empty()) << "an empty file has nothing to map";
        const int fd = mapped->duplicateDescriptor();
        ASSERT_GE(fd, 0);
        mapped.reset();
        struct stat info {};
        EXPECT_EQ(::fstat(fd, &info), 0) << "still open";
        EXPECT_EQ(static_cast<std::size_t>(info.st_size), bytes.size());
        ::close(fd);
    }
}

// What readRegularFile refuses, mapping refuses with the same reason.
TEST_F(ReadFileTest, AMappedFileRefusesWhatAReadRefuses) {
    const auto large = write("large", std::string(100, 'x'));
    const auto fifo = folder_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& path : {large, fifo, folder_, folder_ / "absent"}) {
        SCOPED_TRACE(path.filename().string());
        std::string mapError, readError;
        EXPECT_FALSE(platform::mapRegularFile(path, 99, &mapError));
        EXPECT_FALSE(platform::readRegularFile(path, 99, &readError));
        EXPECT_FALSE(mapError.empty());
        EXPECT_EQ(mapError, readError);
    }
}

// While the file is mapped, a program that cuts it short waits: the mapping
// would fault its reader otherwise. Once the mapping goes, it goes on.
TEST_F(ReadFileTest, AMappedFileCannotBeCutShortUnderItsReader) {
    const std::string bytes(2 * 4096, 'b');
    const auto path = write("leased", bytes);
    auto mapped = platform::mapRegularFile(path, 1 << 20);
    ASSERT_TRUE(mapped);
    if (!mapped->mapped()) GTEST_SKIP() << "this file system grants no read lease; the file was copied instead";

    std::atomic<bool> cut{false};
    std::thread writer([&] {
        (void)::truncate(path.c_str(), 0);
        cut = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(cut) << "the file was cut short under the mapping";
    EXPECT_EQ(mapped->bytes(), bytes);
    mapped.reset();
    writer.join();
    EXPECT_TRUE(cut);
    EXPECT_EQ(fs::file_size(path), 0u);
}
