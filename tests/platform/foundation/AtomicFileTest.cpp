// Where an atomic write puts its file and what others may see of it: the
// folders it makes, the permissions of what it writes.

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/ReadFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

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

// A file replaced is still its owner's, with the group and permissions it
// had: a save by root in a user's folder (a settings file behind a link, a
// start with sudo) must not leave the user a file they cannot read, nor
// hand the group's permissions to another group.
TEST_F(AtomicFileTest, AFileReplacedKeepsItsOwnerGroupAndPermissions) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give the file another owner to begin with";
    const struct {
        uid_t owner;
        gid_t group;
        int mode;
    } cases[] = {
        {65534, 65534, 0600},
        {65534, 0, 0640},
        {0, 65534, 0664},
        {0, 0, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("owner " + std::to_string(c.owner) + ", group " + std::to_string(c.group));
        const fs::path file = root() / "shared" / "settings.plist";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "before";
        ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(c.mode)), 0);
        std::string error;
        ASSERT_TRUE(platform::writeFileAtomically(file, bytesOf("after"), &error)) << error;
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, c.owner);
        EXPECT_EQ(info.st_gid, c.group);
        EXPECT_EQ(modeOf(file), c.mode);
        EXPECT_EQ(platform::readWholeFile(file).value_or(""), "after");
    }
}

// Dotfiles kept in a repository: the settings folder, or ~/.config itself,
// is a link into it, and the file is a relative link within the repository.
// A ".." in such a link starts from where the linked folder leads, as
// readers of the file find it; the write goes to that file, the links stay.
TEST_F(AtomicFileTest, AWriteThroughLinksReachesTheFileThatReadersFind) {
    const struct {
        const char* name;
        const char* linkedFolder;  // in `home`, to the repository's "config" folder; "" for none
        const char* settings;      // the settings file, in `home`
        const char* linkTarget;    // what the settings file links to
        const char* expected;      // the file written, in the repository
    } cases[] = {
        {"relative, within a linked ~/.config", ".config", ".config/frelt/settings.plist", "../../private/frelt.plist",
         "private/frelt.plist"},
        {"relative, within a linked settings folder", ".config/frelt", ".config/frelt/settings.plist",
         "../private/frelt.plist", "private/frelt.plist"},
        {"absolute, through a linked folder and back", "", ".config/frelt/settings.plist", "@/linked/../private/frelt.plist",
         "config/private/frelt.plist"},
        {"relative, in a folder of its own", "", ".config/frelt/settings.plist", "../../../repo/private/frelt.plist",
         "private/frelt.plist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path scratch = root() / "links";
        fs::remove_all(scratch);
        const fs::path home = scratch / "home";
        const fs::path repo = scratch / "repo";
        fs::create_directories(repo / "config");
        fs::create_directories(repo / "private");
        fs::create_directories(repo / "config" / "inner");
        fs::create_directories(repo / "config" / "private");
        fs::create_directory_symlink(repo / "config" / "inner", repo / "linked");
        const fs::path settings = home / c.settings;
        if (*c.linkedFolder) {
            fs::create_directories((home / c.linkedFolder).parent_path());
            fs::create_directory_symlink(repo / "config", home / c.linkedFolder);
        }
        fs::create_directories(settings.parent_path());
        const std::string target = c.linkTarget[0] == '@' ? repo.string() + (c.linkTarget + 1) : c.linkTarget;
        fs::create_symlink(target, settings);
        const fs::path expected = repo / c.expected;
        std::ofstream(expected) << "kept in the repository";
        ASSERT_EQ(platform::readWholeFile(settings).value_or(""), "kept in the repository") << "the layout is wrong";

        std::string problem;
        const auto resolved = platform::resolvedWriteTarget(settings, &problem);
        EXPECT_TRUE(problem.empty()) << problem;
        ASSERT_TRUE(resolved);
        EXPECT_TRUE(fs::equivalent(*resolved, expected)) << *resolved;

        std::string error;
        ASSERT_TRUE(platform::writeFileAtomically(settings, bytesOf("saved"), &error)) << error;
        EXPECT_TRUE(fs::is_symlink(settings));
        EXPECT_EQ(platform::readWholeFile(settings).value_or(""), "saved");
        EXPECT_EQ(platform::readWholeFile(expected).value_or(""), "saved");
        // Nothing was made beside the links, where nobody reads it.
        int files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(scratch))
            files += entry.is_regular_file() && !entry.is_symlink();
        EXPECT_EQ(files, 1);
    }
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Settings or an export on a network or FUSE file system that has no locks,
// no flush, or no rename over an existing file: the save went wrong on the
// temporary file's lock ("Resource temporarily unavailable", with five
// temporary files left behind each time), on the flush, or on the rename
// (every save after the first), though nothing stood in the way of the file.
TEST_F(AtomicFileTest, AFileSystemWithoutLocksOrFlushIsWrittenAllTheSame) {
    using platform::atomicfile::Stage;
    const struct {
        Stage stage;
        int code;
    } cases[] = {
        {Stage::Lock, ENOLCK}, {Stage::Lock, EOPNOTSUPP}, {Stage::Lock, EINVAL},
        {Stage::Sync, EINVAL}, {Stage::Sync, EOPNOTSUPP},
        // One that will not rename over an existing file.
        {Stage::Rename, EEXIST},
    };
    const fs::path file = root() / "share" / "settings.plist";
    fs::create_directories(file.parent_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.stage)) + ": " + std::strerror(c.code));
        std::ofstream(file) << "before";
        platform::atomicfile::setFaultInjector([&c](Stage stage, const fs::path&) { return stage == c.stage ? c.code : 0; });
        std::string error;
        EXPECT_TRUE(platform::writeFileAtomically(file, bytesOf("after"), &error)) << error;
        platform::atomicfile::setFaultInjector(nullptr);
        EXPECT_EQ(platform::readWholeFile(file).value_or(""), "after");
        EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"settings.plist"});
    }
}

// What the alert of a failed save says where the system's own words tell the
// user nothing: "Invalid argument" for a name a stick formatted for another
// system refuses, "Input/output error" for a stick pulled out meanwhile. The
// previous file stays whole, and no temporary file is left.
TEST_F(AtomicFileTest, AFailedSaveSaysWhatHappenedInTheUsersWords) {
    using platform::atomicfile::Stage;
    const struct {
        Stage stage;
        int code;
        const char* said;
    } cases[] = {
        {Stage::CreateTemporary, EINVAL,
         "cannot create \"@\": the disk does not allow this name (some disks refuse characters such "
         "as : ? \" * < > |)"},
        // As a FUSE driver of such a disk refuses it.
        {Stage::CreateTemporary, ENOENT,
         "cannot create \"@\": the disk does not allow this name (some disks refuse characters such "
         "as : ? \" * < > |)"},
        {Stage::Write, EIO, "cannot write \"@\": Input/output error (the disk may have been removed, or it is failing)"},
        {Stage::Rename, EIO, "cannot replace \"@\": Input/output error (the disk may have been removed, or it is failing)"},
        {Stage::Write, EDQUOT, "cannot write \"@\": Disk quota exceeded"},
        {Stage::Rename, EROFS, "cannot replace \"@\": Read-only file system"},
        {Stage::Lock, EIO, "cannot create a temporary file for \"@\": Input/output error (the disk may have been removed, or it is failing)"},
    };
    const fs::path file = root() / "stick" / "on:stick.frelt_ExportData";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "before";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        platform::atomicfile::setFaultInjector([&c](Stage stage, const fs::path&) { return stage == c.stage ? c.code : 0; });
        std::string error;
        EXPECT_FALSE(platform::writeFileAtomically(file, bytesOf("after"), &error));
        platform::atomicfile::setFaultInjector(nullptr);
        std::string said = c.said;
        said.replace(said.find('@'), 1, file.string());
        EXPECT_EQ(error, said);
        EXPECT_EQ(platform::readWholeFile(file).value_or(""), "before");
        EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{file.filename().string()});
    }
}

}  // namespace
