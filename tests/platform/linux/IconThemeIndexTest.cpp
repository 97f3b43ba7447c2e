// Where a theme keeps an icon: the exact size before the nearest, the
// theme's own file before its parents', hicolor last, a user's folder before
// the system's, the unthemed folders after every theme; and look-ups from
// several threads while the index is still being read; and icons installed
// while the program runs, found once the index has seen its folders change.

#include "platform/linux/IconThemeIndex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FreltTest.h"

namespace fs = std::filesystem;
using platform::IconThemeIndex;

namespace {

class IconThemeIndexTest : public FreltTest {
protected:
    void SetUp() override {
        FreltTest::SetUp();
        user_ = root() / "user";
        system_ = root() / "system";
        pixmaps_ = root() / "pixmaps";

        theme(system_, "Mine", "Inherits=Parent,Other\nDirectories=16x16/apps,48x48/apps,scalable/apps,64x64@2/apps\n",
              "[16x16/apps]\nSize=16\nType=Fixed\n"
              "[48x48/apps]\nSize=48\nType=Fixed\n"
              "[scalable/apps]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n"
              // Scaled folders never match a picture at scale 1.
              "[64x64@2/apps]\nSize=64\nScale=2\nType=Fixed\n"
              // A folder the directory list leaves out is not looked in.
              "[96x96/apps]\nSize=96\nType=Fixed\n");
        file(system_ / "Mine/16x16/apps/editor.png");
        file(system_ / "Mine/48x48/apps/editor.png");
        file(system_ / "Mine/48x48/apps/editor.svg");  // the bitmap comes first
        file(system_ / "Mine/scalable/apps/drawing.svg");
        file(system_ / "Mine/16x16/apps/small.png");
        file(system_ / "Mine/16x16/apps/between.png");
        file(system_ / "Mine/48x48/apps/between.png");
        file(system_ / "Mine/64x64@2/apps/scaled.png");
        file(system_ / "Mine/96x96/apps/unlisted.png");
        file(system_ / "Mine/48x48/apps/notes.txt");
        // The user's folder shadows the system's for the same theme folder.
        fs::create_directories(user_ / "Mine");
        file(user_ / "Mine/48x48/apps/shadowed.png");
        file(system_ / "Mine/48x48/apps/shadowed.png");

        theme(system_, "Parent", "Inherits=Grandparent\nDirectories=48x48/apps\n", "[48x48/apps]\nSize=48\nThreshold=4\n");
        file(system_ / "Parent/48x48/apps/small.png");  // exact here, but Mine has the name
        file(system_ / "Parent/48x48/apps/inherited.png");
        theme(system_, "Grandparent", "Directories=32x32/apps\n", "[32x32/apps]\nSize=32\nType=Fixed\n");
        file(system_ / "Grandparent/32x32/apps/deep.png");
        file(system_ / "Grandparent/32x32/apps/both.png");
        theme(system_, "Other", "Directories=32x32/apps\n", "[32x32/apps]\nSize=32\nType=Fixed\n");
        file(system_ / "Other/32x32/apps/both.png");
        file(system_ / "Other/32x32/apps/other.png");
        theme(system_, "hicolor", "Directories=48x48/apps\n", "[48x48/apps]\nSize=48\nType=Threshold\n");
        file(system_ / "hicolor/48x48/apps/installed.png");
        file(pixmaps_ / "loose.xpm");
        file(pixmaps_ / "installed.png");
    }
    static void file(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    static void theme(const fs::path& base, const std::string& name, const std::string& head,
                      const std::string& folders) {
        fs::create_directories(base / name);
        std::ofstream(base / name / "index.theme")
            << "[Icon Theme]\nName=" << name << "\nComment=test\n# a comment\n" << head << "\n" << folders;
    }
    IconThemeIndex index() const {
        return IconThemeIndex("Mine", {user_.string(), system_.string()}, {pixmaps_.string()});
    }

    fs::path user_, system_, pixmaps_;
};

TEST_F(IconThemeIndexTest, TheLookUpFollowsTheThemesInOrder) {
    const auto icons = index();
    EXPECT_EQ(icons.themes(), (std::vector<std::string>{"Mine", "Parent", "Grandparent", "Other", "hicolor"}))
        << "parents depth first, hicolor last";
    const std::string mine = system_.string() + "/Mine/";
    struct Case {
        const char* name;
        int pixels;
        std::string file;
    } cases[] = {
        {"editor", 16, mine + "16x16/apps/editor.png"},
        {"editor", 48, mine + "48x48/apps/editor.png"},
        {"editor", 40, mine + "48x48/apps/editor.png"},  // nearest: 8 from 48, 24 from 16
        {"editor", 20, mine + "16x16/apps/editor.png"},
        {"between", 32, mine + "48x48/apps/between.png"},  // as near as 16: the larger
        {"drawing", 300, mine + "scalable/apps/drawing.svg"},
        {"drawing", 600, mine + "scalable/apps/drawing.svg"},  // nearest all the same
        // The theme that has the name gives its nearest, before a parent's exact.
        {"small", 48, mine + "16x16/apps/small.png"},
        {"scaled", 64, mine + "64x64@2/apps/scaled.png"},  // only as nearest
        {"shadowed", 48, user_.string() + "/Mine/48x48/apps/shadowed.png"},
        {"inherited", 50, system_.string() + "/Parent/48x48/apps/inherited.png"},
        {"deep", 32, system_.string() + "/Grandparent/32x32/apps/deep.png"},
        {"both", 32, system_.string() + "/Grandparent/32x32/apps/both.png"},
        {"other", 32, system_.string() + "/Other/32x32/apps/other.png"},
        {"installed", 48, system_.string() + "/hicolor/48x48/apps/installed.png"},
        {"loose", 48, pixmaps_.string() + "/loose.xpm"},
        {"unlisted", 96, ""},
        {"notes", 48, ""},
        {"nothing", 48, ""},
        {"", 48, ""},
        {"../Mine/48x48/apps/editor", 48, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(icons.fileOf(c.name, c.pixels), c.file) << c.name << " at " << c.pixels;
}

TEST_F(IconThemeIndexTest, BrokenOrMissingThemesAreLeftOut) {
    // A theme without an index, an index without a directory list, a loop
    // of inheritance and folders without a size are passed over.
    theme(system_, "Loop", "Inherits=Loop,Missing,Sizeless\nDirectories=a\n", "[a]\nSize=16\n");
    file(system_ / "Loop/a/one.png");
    theme(system_, "Sizeless", "Directories=b\n", "[b]\nType=Fixed\n");
    file(system_ / "Sizeless/b/two.png");
    IconThemeIndex icons("Loop", {system_.string()}, {});
    EXPECT_EQ(icons.themes(), (std::vector<std::string>{"Loop", "Sizeless", "hicolor"}));
    EXPECT_EQ(icons.fileOf("one", 16), system_.string() + "/Loop/a/one.png");
    EXPECT_EQ(icons.fileOf("two", 16), "");

    IconThemeIndex none("NoSuchTheme", {system_.string()}, {});
    EXPECT_EQ(none.themes(), (std::vector<std::string>{"hicolor"}));
    EXPECT_EQ(none.fileOf("installed", 48), system_.string() + "/hicolor/48x48/apps/installed.png");
}

TEST_F(IconThemeIndexTest, ThreadsLookUpWhileTheIndexIsRead) {
    const auto icons = index();
    std::vector<std::string> found(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < found.size(); ++i)
        threads.emplace_back([&icons, &found, i] {
            if (i == 0) icons.build();
            found[i] = icons.fileOf("inherited", 48);
        });
    for (auto& thread : threads) thread.join();
    for (const auto& file : found) EXPECT_EQ(file, system_.string() + "/Parent/48x48/apps/inherited.png");
}

TEST_F(IconThemeIndexTest, IconsInstalledAfterTheReadingAreFoundOnceTheFoldersChanged) {
    // A package or a flatpak installs an application with its icon while the
    // program runs: into a theme folder that exists, one the theme names
    // but nobody made yet, a base that had no folder of the theme, a data
    // folder that did not exist at the start, or the unthemed pictures.
    const fs::path later = root() / "later";  // a data folder made after the start
    struct Case {
        const char* what;
        fs::path file;
        const char* name;
        int pixels;
    } cases[] = {
        {"a theme folder that exists", system_ / "Mine/16x16/apps/fresh-a.png", "fresh-a", 16},
        {"a theme folder not made yet", system_ / "Mine/scalable/apps/fresh-b.svg", "fresh-b", 300},
        {"a base without the theme", user_ / "hicolor/48x48/apps/fresh-c.png", "fresh-c", 48},
        {"a data folder made later", later / "hicolor/48x48/apps/fresh-d.png", "fresh-d", 48},
        {"the unthemed pictures", pixmaps_ / "fresh-e.png", "fresh-e", 48},
    };
    fs::remove_all(system_ / "Mine/scalable");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IconThemeIndex icons("Mine", {user_.string(), system_.string(), later.string()}, {pixmaps_.string()});
        ASSERT_EQ(icons.fileOf(c.name, c.pixels), "");
        EXPECT_FALSE(icons.readAgainIfChanged()) << "nothing changed yet";
        file(c.file);
        EXPECT_TRUE(icons.readAgainIfChanged());
        EXPECT_EQ(icons.fileOf(c.name, c.pixels), c.file.string());
        EXPECT_FALSE(icons.readAgainIfChanged()) << "read once for one change";
        fs::remove(c.file);
        EXPECT_TRUE(icons.readAgainIfChanged());
        EXPECT_EQ(icons.fileOf(c.name, c.pixels), "") << "an icon removed is gone";
        EXPECT_EQ(icons.fileOf("editor", 48), system_.string() + "/Mine/48x48/apps/editor.png");
    }
}

TEST_F(IconThemeIndexTest, AWantedThemeInstalledLaterIsTaken) {
    IconThemeIndex icons(std::vector<std::string>{"Later", "Mine"}, {user_.string(), system_.string()}, {});
    ASSERT_EQ(icons.theme(), "Mine");
    theme(user_, "Later", "Directories=48x48/apps\n", "[48x48/apps]\nSize=48\nType=Fixed\n");
    file(user_ / "Later/48x48/apps/editor.png");
    EXPECT_TRUE(icons.readAgainIfChanged());
    EXPECT_EQ(icons.theme(), "Later");
    EXPECT_EQ(icons.fileOf("editor", 48), user_.string() + "/Later/48x48/apps/editor.png");
}

}  // namespace
