// Writes a configuration for a desktop run of the program into the folders
// the environment names (HOME and the XDG variables): a number of entries
// (half links, half files with tags; some with a comment or a colour, as
// people's lists have them), the global hotkey Ctrl+Alt+Space, the
// presentation of the main window, and "launched before", so no first-run
// dialog shows. With "sidebar" the tags are nested ("Work|Projects|Frelt"
// and its kin), some with a colour and a symbol of their own, one entry is
// a favourite, and every category of the sidebar and the tags' counts are
// shown. With "doubletap" the global hotkey is a double tap of Ctrl instead.
// With "question" one more entry, "Quokka Question", opens a URL of the
// scheme x-frelt-question that asks the user for its text first. With
// "catcher" one more entry, the application "Drop Catcher" of the desktop
// entry frelt-drop-catcher.desktop in the user's applications folder
// (written by the test). With "tags=N" the entries share N tags instead of
// 50, and every tenth entry carries "Tag 0" besides its own, so one tag is
// used by a tenth of the list (a large collection's most common tag). With
// "files=DIR" every file in DIR becomes one more entry (pictures, to be shown
// with their thumbnails). With "launchall" Ctrl+Alt+L opens every entry of
// "Tag 0" (asked about above 14 entries, refused above 30). With
// "entryhotkeys" entries have hotkeys of their own: Ctrl+Alt+M opens
// "Missing Memo", a file that is not there (its opening says so in an
// alert), and, with "question", Ctrl+Alt+Q opens "Quokka Question". With
// "askingtag" the tag "Asking", whose entries Ctrl+Alt+K opens all at once,
// holds in this order: the file "Asking Note.txt", a link of the scheme
// x-frelt-question that asks "First", the file "Asking Other.txt", and a
// link that asks "Second".
//
//   frelt_make_configuration ENTRIES [window|popover] [debug] [sidebar] [doubletap] [question] [catcher] [tags=N]
//                            [files=DIR] [launchall] [entryhotkeys] [askingtag]

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "keys/KeyCombo.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "store/Configuration.h"
#include "store/DataStorage.h"
#include "store/StoreConstants.h"
#include "store/TagManager.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: frelt_make_configuration ENTRIES [window|popover] [debug] [sidebar] [doubletap] [question] "
                     "[catcher] [tags=N] [files=DIR] [launchall] [entryhotkeys] [askingtag]\n";
        return 2;
    }
    const int entries = std::stoi(argv[1]);
    const std::string style = argc > 2 ? argv[2] : "window";
    bool debug = false, sidebar = false, doubleTap = false, question = false, catcher = false, launchAll = false,
         entryHotkeys = false, askingTag = false;
    int tagCount = 50;
    bool commonTag = false;
    std::string extraFiles;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]).rfind("files=", 0) == 0) extraFiles = std::string(argv[i]).substr(6);
        if (std::string(argv[i]).rfind("tags=", 0) == 0) {
            tagCount = std::max(1, std::stoi(std::string(argv[i]).substr(5)));
            commonTag = true;
        }
        debug = debug || std::string(argv[i]) == "debug";
        doubleTap = doubleTap || std::string(argv[i]) == "doubletap";
        sidebar = sidebar || std::string(argv[i]) == "sidebar";
        question = question || std::string(argv[i]) == "question";
        catcher = catcher || std::string(argv[i]) == "catcher";
        launchAll = launchAll || std::string(argv[i]) == "launchall";
        entryHotkeys = entryHotkeys || std::string(argv[i]) == "entryhotkeys";
        askingTag = askingTag || std::string(argv[i]) == "askingtag";
    }
    // Three levels deep under Work; Home is a folder only.
    const std::vector<std::string> nestedTags = {"Work",        "Work|Projects", "Work|Projects|Frelt", "Work|Mail",
                                                 "Home|Garden", "Home|Recipes",  "Travel"};

    const auto config = frelt::AppDelegate::shared()->config;
    config->loadConfig();
    const auto files = platform::Paths::home() / "Documents" / "many";
    std::filesystem::create_directories(files);
    const auto store = frelt::DataStorage::shared();
    for (int i = 0; i < entries; ++i) {
        const std::string name = "Entry " + std::to_string(i);
        frelt::TableViewItem::Ptr entry;
        if (i % 2 == 0) {
            entry = frelt::TableViewItem::initForURL("https://example.org/" + std::to_string(i), name, "");
        } else {
            const auto path = files / (name + ".txt");
            std::ofstream(path) << "x";
            entry = frelt::TableViewItem::initForExternalNonSpotlightObject(path.string());
        }
        if (sidebar) {
            entry->setTags({nestedTags[std::size_t(i) % nestedTags.size()]});
        } else if (commonTag && i % 10 == 0 && i % tagCount != 0) {
            entry->setTags({"Tag " + std::to_string(i % tagCount), "Tag 0"});
        } else {
            entry->setTags({"Tag " + std::to_string(i % tagCount)});
        }
        if (sidebar && i == 1) entry->setIsFavorite(true);
        if (i % 3 == 0) entry->setComment(i % 2 ? "Read before the meeting" : "Shared with the team");
        if (i % 5 == 0) {
            static const platform::Color colors[] = {platform::Color::sRGB(0.96, 0.52, 0.16),
                                                     platform::Color::sRGB(0.20, 0.62, 0.90),
                                                     platform::Color::sRGB(0.35, 0.75, 0.35)};
            entry->setColor(colors[(i / 5) % 3]);
        }
        store->addToAllData(entry);
    }
    if (!extraFiles.empty()) {
        std::vector<std::filesystem::path> found;
        for (const auto& file : std::filesystem::directory_iterator(extraFiles))
            if (file.is_regular_file()) found.push_back(file.path());
        std::sort(found.begin(), found.end());
        for (const auto& path : found)
            store->addToAllData(frelt::TableViewItem::initForExternalNonSpotlightObject(path.string()));
    }
    namespace mf = platform::modifierflags;
    if (question) {
        auto entry =
            frelt::TableViewItem::initForURL("x-frelt-question://find?q=%%userInput:Question%%", "Quokka Question", "");
        if (entryHotkeys) entry->setHotkey(frelt::KeyCombo::make(frelt::Key::q, mf::command | mf::option));
        store->addToAllData(entry);
    }
    if (entryHotkeys) {
        // A file the entry was made of, removed since.
        const auto memo = platform::Paths::home() / "Documents" / "Missing Memo.txt";
        std::ofstream(memo) << "x";
        auto entry = frelt::TableViewItem::initForExternalNonSpotlightObject(memo.string());
        std::filesystem::remove(memo);
        entry->setHotkey(frelt::KeyCombo::make(frelt::Key::m, mf::command | mf::option));
        store->addToAllData(entry);
    }
    if (catcher)
        store->addToAllData(frelt::TableViewItem::initForSpotlightApp(
            (platform::Paths::dataHome() / "applications" / "frelt-drop-catcher.desktop").string(), "Drop Catcher"));
    if (sidebar) {
        struct Look {
            const char* tag;
            const char* symbol;
            platform::Color color;
        };
        const auto tags = frelt::TagManager::shared()->allAvailableTags();
        for (const auto& look : {Look{"Work|Projects|Frelt", "icon_folder_code", platform::Color::sRGB(0.85, 0.25, 0.2)},
                                 Look{"Home|Garden", "icon_folder_heart", platform::Color::sRGB(0.2, 0.6, 0.3)},
                                 Look{"Travel", "icon_tags", platform::Color::sRGB(0.2, 0.4, 0.85)}}) {
            auto tag = frelt::iconTag::initWithNewName(look.tag, look.symbol);
            tag->setColor(look.color);
            tags->append(tag);
        }
        config->setSidebarCategoriesShowFiles(true);
        config->setSidebarCategoriesShowFolders(true);
        config->setSidebarCategoriesShowURLs(true);
        config->setSidebarCategoriesShowRecentApplications(true);
        config->setSidebarCategoriesShowActiveApplications(true);
        config->setSidebarCategoriesShowFavorites(true);
        config->sidebarCategoriesShowNumberOfElementInSidebar = true;
    }
    if (launchAll) {
        auto tag = frelt::TagManager::shared()->tagWithName("Tag 0");
        if (!tag) {
            tag = frelt::iconTag::initWithNewName("Tag 0", "");
            frelt::TagManager::shared()->allAvailableTags()->append(tag);
        }
        tag->setHotkeyLaunchAll(frelt::KeyCombo::make(frelt::Key::l, mf::command | mf::option));
    }
    if (askingTag) {
        const auto note = platform::Paths::home() / "Documents" / "Asking Note.txt";
        const auto other = platform::Paths::home() / "Documents" / "Asking Other.txt";
        std::ofstream(note) << "x";
        std::ofstream(other) << "x";
        for (auto entry : {frelt::TableViewItem::initForExternalNonSpotlightObject(note.string()),
                           frelt::TableViewItem::initForURL("x-frelt-question://first?q=%%userInput:First%%",
                                                            "Asking First", ""),
                           frelt::TableViewItem::initForExternalNonSpotlightObject(other.string()),
                           frelt::TableViewItem::initForURL("x-frelt-question://second?q=%%userInput:Second%%",
                                                            "Asking Second", "")}) {
            entry->setTags({"Asking"});
            store->addToAllData(entry);
        }
        auto tag = frelt::iconTag::initWithNewName("Asking", "");
        tag->setHotkeyLaunchAll(frelt::KeyCombo::make(frelt::Key::k, mf::command | mf::option));
        frelt::TagManager::shared()->allAvailableTags()->append(tag);
    }
    config->globalKeyCombo = doubleTap ? frelt::KeyCombo::makeDoubled(mf::command)
                                       : frelt::KeyCombo::make(frelt::Key::space, mf::command | mf::option);
    config->windowViewStyle = style == "popover" ? 0 : 1;
    config->setDebugLogging(debug);
    config->saveConfig(false);
    config->defaults->set(frelt::DefaultsKeys::launchedBefore, platform::Value(true));
    config->defaults->synchronize();
    std::cout << "configuration with " << store->allData()->count() << " entries in "
              << platform::Paths::configFolder().string() << "\n";
    return 0;
}
