// Where an atomic write puts its file and what others may see of it: the
// folders it makes, the permissions of what it writes.

#include "platform/foundation/AtomicFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/FileModes.h"
#include "support/FreltTest.h"

namespace fs = std::filesystem;
using filemodes::modeOf;

namespace {

class AtomicFileTest : public FreltTest {};

platform::Data bytesOf(const std::string& text) { return platform::Data(text.begin(), text.end()); }

// The folders a write makes hold the user's settings and backups: under any
// umask they are the owner's alone, and a folder that was there keeps what
// its owner gave it.
TEST_F(AtomicFileTest, FoldersMadeForAFileAreTheOwnersAloneUnderAnyUmask) {
    for (const mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        const fs::path existing = root() / ("shared-" + std::to_string(mask));
        fs::create_directory(existing);
        fs::permissions(existing, fs::perms(0755));
        const fs::path file = existing / "made" / "deeper" / "settings.plist";
        {
            filemodes::ScopedUmask umask(mask);
            std::string error;
            ASSERT_TRUE(platform::writeFileAtomically(file, bytesOf("x"), &error)) << error;
        }
        EXPECT_EQ(modeOf(existing), 0755);
        EXPECT_EQ(modeOf(existing / "made"), 0700);
        EXPECT_EQ(modeOf(existing / "made" / "deeper"), 0700);
        EXPECT_EQ(modeOf(file), 0600);
    }
}

TEST_F(AtomicFileTest, APartOfThePathThatIsAFileIsToldAndNothingIsMade) {
    const fs::path inTheWay = root() / "config";
    std::ofstream(inTheWay) << "a file";
    for (const fs::path& folder : {inTheWay, inTheWay / "frelt"}) {
        std::error_code ec;
        EXPECT_FALSE(platform::createPrivateFolders(folder, ec)) << folder;
        EXPECT_EQ(ec, std::errc::not_a_directory) << folder;
        std::string error;
        EXPECT_FALSE(platform::writeFileAtomically(folder / "settings.plist", bytesOf("x"), &error));
        EXPECT_NE(error.find("cannot create the folder of"), std::string::npos) << error;
    }
    EXPECT_TRUE(fs::is_regular_file(inTheWay));
}

}  // namespace
