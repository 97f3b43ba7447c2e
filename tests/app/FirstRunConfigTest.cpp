#include "store/FirstRunConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "ShellTestSupport.h"
#include "platform/foundation/Paths.h"
#include "mainwindow/MainOutlineView.h"
#include "mainwindow/MainViewController.h"
#include "mainwindow/sidebar/SourceListItem.h"
#include "store/DataStorage.h"
#include "store/LocalizedStrings.h"
#include "support/MainWindowSupport.h"

using namespace frelt;
namespace fs = std::filesystem;

namespace {

class FirstRunConfigTest : public ShellTest {
protected:
    // An application's desktop entry in the system's applications folder of
    // this test, as an entry of the store.
    std::string addApplication(const std::string& desktopId, const fs::path& folder = {}) {
        const fs::path where = folder.empty() ? platform::Paths::dataDirs().back() / "applications" : folder;
        fs::create_directories(where);
        const auto path = where / desktopId;
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << desktopId << "\nExec=true\n";
        EXPECT_EQ(DataStorage::shared()->addToAllData(TableViewItem::initForExternalNonSpotlightObject(path.string())), 0);
        return path.string();
    }
    static std::vector<std::string> tagsOf(const std::string& path) {
        const auto entry = DataStorage::shared()->entryWithPath(path);
        return entry ? entry->tags() : std::vector<std::string>{};
    }
};

TEST_F(FirstRunConfigTest, TheTwelveTagsKeepTheirNamesAndOrder) {
    std::vector<std::string> tags;
    std::set<std::string> ids;
    for (const auto& [id, tag] : FirstRunConfig::predefinedDesktopIds()) {
        if (tags.empty() || tags.back() != tag) tags.push_back(tag);
        EXPECT_TRUE(ids.insert(id).second) << id << " appears twice";
        EXPECT_EQ(id.substr(id.size() - 8), ".desktop");
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"Office", "Office|LibreOffice", "Office|OnlyOffice and WPS", "Development",
                                              "Development|Tools", "Graphics", "Tools", "Tools|System", "Webdesign",
                                              "Video", "Texteditors", "Backup"}));
    // Each id is matched in every applications folder, the user's first.
    FirstRunConfig config;
    config.loadPredefinedAppTags();
    EXPECT_EQ(config.predefinedAppTag.size(), ids.size() * platform::Paths::applicationFolders().size());
    const auto own = (platform::Paths::dataHome() / "applications" / "org.gnome.Calculator.desktop").string();
    EXPECT_EQ(config.predefinedAppTag.at(own), "Tools|System");
}

TEST_F(FirstRunConfigTest, KnownApplicationsGetTheirTagWhateverTheyCarriedBefore) {
    const auto calculator = addApplication("org.gnome.Calculator.desktop");
    const auto gimp = addApplication("gimp.desktop", platform::Paths::dataHome() / "applications");
    const auto writer = addApplication("libreoffice-writer.desktop");
    const auto unknown = addApplication("org.example.Unknown.desktop");
    DataStorage::shared()->entryWithPath(writer)->setTags({"Mine", "Other"});
    // The same path in other letter cases is another file, not this
    // application.
    std::string upperPath = calculator;
    upperPath.replace(upperPath.find("org.gnome.Calculator"), 20, "ORG.GNOME.CALCULATOR");
    FirstRunConfig config;
    config.loadPredefinedAppTags();
    config.predefinedAppTag.erase(calculator);
    config.predefinedAppTag[upperPath] = "Tools|System";
    config.applyPredefinedAppTags();
    EXPECT_TRUE(tagsOf(calculator).empty());
    EXPECT_EQ(tagsOf(gimp), std::vector<std::string>{"Graphics"});
    EXPECT_EQ(tagsOf(writer), std::vector<std::string>{"Office|LibreOffice"});
    EXPECT_TRUE(tagsOf(unknown).empty());
    EXPECT_TRUE(logs().contains("-> RebuildData - Request initiated: First run"));
}

// Applications come under the desktop id their package gives them: a snap's
// is "<snap>_<app>.desktop", and Debian's vim has a plain "vim.desktop". Those stayed untagged: on a desktop whose editors and
// graphics programs came as snaps, the first run tagged nothing at all.
TEST_F(FirstRunConfigTest, ApplicationsInstalledAsSnapsOrDebianPackagesGetTheirTags) {
    struct Installed {
        const char* desktopId;
        const char* tag;
    };
    const Installed installed[] = {
        {"vim.desktop", "Texteditors"},          {"nvim.desktop", "Texteditors"},
        {"gimp_gimp.desktop", "Graphics"},       {"code_code.desktop", "Development"},
        {"thunderbird_thunderbird.desktop", "Office"}, {"obs-studio_obs-studio.desktop", "Video"},
        {"keepassxc_keepassxc.desktop", "Tools"},
    };
    std::vector<std::string> paths;
    for (const auto& app : installed) paths.push_back(addApplication(app.desktopId));
    FirstRunConfig config;
    config.loadPredefinedAppTags();
    config.applyPredefinedAppTags();
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(tagsOf(paths[i]), std::vector<std::string>{installed[i].tag}) << installed[i].desktopId;
}

TEST_F(FirstRunConfigTest, WithNoKnownApplicationTheRebuildStillRuns) {
    addApplication("org.example.Unknown.desktop");
    FirstRunConfig config;
    config.loadPredefinedAppTags();
    config.applyPredefinedAppTags();
    EXPECT_TRUE(logs().contains("-> RebuildData - Request initiated: First run"));
}

// A first start whose window is brought up before the applications have
// been collected: its sidebar's Tags header has nothing under it yet. The
// tags the collection then makes showed under a closed header, and closing
// the window stored it closed for good.
TEST_F(FirstRunConfigTest, TagsMadeWhileTheMainWindowShowsComeUnderAnOpenHeader) {
    const auto gimp = addApplication("gimp.desktop");
    mainwindowsupport::present(MainWindowState::window);
    const auto sidebar = manager()->viewControllerMain()->sectionView.lock();
    ASSERT_TRUE(sidebar);
    const auto rowOfTag = [&](const std::string& name) {
        for (long row = 0; row < sidebar->numberOfRows(); ++row)
            if (const auto item = std::dynamic_pointer_cast<SourceListItem>(sidebar->itemAtRow(row));
                item && item->itemContentType() == SourceListItemContentType::tag && item->tag() == name)
                return row;
        return -1L;
    };
    ASSERT_EQ(rowOfTag("Graphics"), -1);

    // The search's first result: the store rebuilds and tags what it knows.
    DataStorage::shared()->databaseUpdateFinished();
    ASSERT_TRUE(eventually([&] {
        drain();
        advance(5);
        return tagsOf(gimp) == std::vector<std::string>{"Graphics"} && rowOfTag("Graphics") != -1;
    })) << "the new tag never showed in the sidebar; tags of the entry: " << tagsOf(gimp).size()
        << ", tags header closed: " << sidebar->isHeaderCollapsed(SourceListItemContentType::headerTags);
    EXPECT_FALSE(sidebar->isHeaderCollapsed(SourceListItemContentType::headerTags));

    manager()->closeMainWindow();
    EXPECT_FALSE(AppDelegate::shared()->config->sidebarTagsCollapsed);
    mainwindowsupport::present(MainWindowState::window);
    EXPECT_NE(rowOfTag("Graphics"), -1);
}

// The search delivers in steps: a folder that answers late (a disk waking
// up, a large folder) comes in a later delivery. Its applications were left
// untagged for good, as the first step's tags already existed. What the user
// changed in between stays, and an application tagged once is not again.
TEST_F(FirstRunConfigTest, ApplicationsOfALaterDeliveryOfTheFirstLaunchGetTheirTagsToo) {
    const auto store = DataStorage::shared();
    const auto gimp = addApplication("gimp.desktop");
    const auto krita = addApplication("org.kde.krita.desktop");
    store->databaseUpdateFinished();
    ASSERT_TRUE(eventually([&] {
        drain();
        return tagsOf(gimp) == std::vector<std::string>{"Graphics"};
    }));
    // Meanwhile the user gives GIMP a tag of their own and takes Krita's away.
    store->entryWithPath(gimp)->setTags({"Pictures"});
    store->entryWithPath(krita)->setTags({});
    store->rebuildData(RebuildDataReason::tableViewPopup);
    drain();

    const auto own = platform::Paths::dataHome() / "applications";
    const auto kate = addApplication("org.kde.kate.desktop", own);
    const auto calculator = addApplication("org.gnome.Calculator.desktop", own);
    const auto unknown = addApplication("org.example.Unknown.desktop", own);
    store->databaseUpdateFinished();
    drain();
    EXPECT_EQ(tagsOf(kate), std::vector<std::string>{"Texteditors"});
    EXPECT_EQ(tagsOf(calculator), std::vector<std::string>{"Tools|System"});
    EXPECT_TRUE(tagsOf(unknown).empty());
    EXPECT_EQ(tagsOf(gimp), std::vector<std::string>{"Pictures"});
    EXPECT_TRUE(tagsOf(krita).empty());
}

}  // namespace
