// The import: files that cannot be used in full change nothing and say so,
// the command's panel, warning and access request, the manager's state on
// every path, and the settings the import applies or keeps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>
#include <stdexcept>

#include "ExchangeTestSupport.h"
#include "app/FreltManager.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "sources/discovery/ProxySpotlightQueryFS.h"
#include "store/StoreConstants.h"

using namespace frelt;
namespace fs = std::filesystem;
using platform::UID;
using platform::Value;
using platform::ValueDictionary;

namespace {

// These texts are written out here and not taken from the import, so a new wording there has to be
// repeated here.
constexpr const char* kNotAnExportFile =
    "The file holds no exported configuration. Nothing was imported; the entries and settings are as they were.";
// Used as a first line only: the cases add a newline and the reason, in which {file} stands for
// the path.
constexpr const char* kNotReadable = "The file to import could not be read.";
constexpr const char* kDataError = "Error loading data";
constexpr const char* kDataErrorText = "The data could not be loaded successfully";

// An archive of objects nested `depth` lists deep.
platform::Data deepLists(int depth) {
    // The innermost list is made first and each pass wraps the one before, so the loop starts at
    // 1: a depth of 3 gives the empty list and two wrappers. A depth of 0 or less still gives the
    // one empty list.
    ArchiveBuilder a;
    UID inner = a.array({});
    for (int i = 1; i < depth; ++i) inner = a.array({inner});
    return a.data(inner);
}

// Each test starts from a filled store, with its snapshots taken after set-up, so that a
// difference found later comes from the test's own steps.
class ImportDataTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        fillStore();
        // The first test asserts that the shown list is not empty before it begins, so that list
        // is built from the store once the store is filled.
        store()->rebuildData(RebuildDataReason::configViewContent);
        drain();
    }

    bool importFrom(const fs::path& path) {
        return importAndWait(platform::URL::fileURL(path.string()));
    }
    // A file of our own, for cutting and borrowing parts.
    platform::Data exportedFile() {
        // ASSERT needs a function that returns nothing, so a failed export is only noted with
        // EXPECT here and the read goes on.
        const auto url = exportURL("source.frelt_ExportData");
        EXPECT_TRUE(manager()->exportData->exportAll(url, false));
        return readBytes(url.path());
    }
    // The nested archive our export writes under `key`.
    platform::Data nestedArchive(const char* key) {
        // Runs a whole export on each call, so the parts come from the store as it is at that
        // moment. The record must really carry the part asked for, as the result is taken out of
        // its optional.
        const auto read = readExportFile(exportedFile());
        const auto& r = *read.content->record;
        // The keys are those used in the file, which for the tags differ from the member's name:
        // tagArchive is read into allTagsArchive. Another key than these four makes at() throw
        // std::out_of_range.
        const std::map<std::string, std::optional<platform::Data>> parts{{"allDataArchive", r.allDataArchive},
                                                                         {"tagArchive", r.allTagsArchive},
                                                                         {"urlTemplateArchive", r.urlTemplateArchive},
                                                                         {"globalKeyCombo", r.globalKeyCombo}};
        return *parts.at(key);
    }
    // A record carrying `data` under `key` and nothing else.
    static platform::Data recordHolding(const char* key, const platform::Data& data) {
        // A UID means something only in the archive whose builder gave it, so the data is added
        // through the builder that recordWith hands over and not through one made here.
        return recordWith({}, [&](ArchiveBuilder& a, ValueDictionary& f) { f[key] = a.add(data); });
    }
    // The trash, for the "nothing changed" checks.
    static Strings trash() {
        // The paths keep the trash's order, so the comparison also notices entries that have only
        // changed places.
        Strings out;
        for (const auto& e : store()->trashData()) out.push_back(e->path());
        return out;
    }
};

// The snapshots are taken once, before the loop, and nothing resets the store between the cases. A
// change let through by one case therefore fails that case and the ones after it, so look at the
// first failure.
TEST_F(ImportDataTest, AFileThatCannotBeUsedInFullShowsOneAlertAndChangesNothing) {
    struct Case {
        std::string name;
        // Gets the path and decides what stands there: a file, a folder, or nothing at all.
        std::function<void(const fs::path&)> make;
        std::string message;
        std::string informative;
    };
    // One export serves the truncated case, which keeps the first half of its bytes. It is taken
    // before the entry is moved to the trash below.
    const auto cut = exportedFile();
    const std::vector<Case> cases = {
        {"truncated",
         [&](const fs::path& p) { writeBytes(p, platform::Data(cut.begin(), cut.begin() + cut.size() / 2)); },
         kNotAnExportFile, "Error: Import"},
        {"text",
         [](const fs::path& p) {
             // Five letters that are no archive at all, so the read fails at the very start.
             writeBytes(p, {'h', 'e', 'l', 'l', 'o'});
         },
         kNotAnExportFile, "Error: Import"},
        {"root of another kind",
         [](const fs::path& p) {
             // A sound archive whose root is a list and not a record.
             ArchiveBuilder a;
             writeBytes(p, a.data(a.array({a.add("x")})));
         },
         kNotAnExportFile, "Error: Import"},
        {"root of a class not allowed",
         [](const fs::path& p) {
             // An entry is a class that the nested archive of entries does hold, so what is
             // refused here is its place as the root and not a class the program does not know.
             ArchiveBuilder a;
             writeBytes(p,
                        a.data(a.instance("_TtC5frelt13TableViewItem", {{"name", a.add("x")}, {"path", a.add("/x")}})));
         },
         kNotAnExportFile, "Error: Import"},
        {"cycle",
         [](const fs::path& p) {
             // The record's first object reference leads back to the record.
             writeBytes(p, recordWith({{"allDataArchive", UID{2}}}));
         },
         kNotAnExportFile, "Error: Import"},
        {"over-deep",
         [](const fs::path& p) {
             // The lists lie in the outer archive itself: the empty one and 400 wrappers, 401
             // levels under the record's field. The other over-deep case puts its lists into the
             // nested data, and so ends with the other alert.
             ArchiveBuilder a;
             UID inner = a.array({});
             for (int i = 0; i < 400; ++i) inner = a.array({inner});
             writeBytes(p, a.data(a.instance("_TtC5frelt16ExportImportData", {{"customSpotlightSearchScope", inner}})));
         },
         kNotAnExportFile, "Error: Import"},
        {"entries holding tags",
         [&](const fs::path& p) { writeBytes(p, recordHolding("allDataArchive", nestedArchive("tagArchive"))); },
         kDataError, kDataErrorText},
        {"entries damaged",
         [&](const fs::path& p) {
             // The outer record is sound here and only the data nested in it is damaged, so the
             // alert is the one about loading data and not the one about the file.
             writeBytes(p, recordHolding("allDataArchive", {'x', 'y'}));
         },
         kDataError, kDataErrorText},
        {"entries over-deep",
         [&](const fs::path& p) { writeBytes(p, recordHolding("allDataArchive", deepLists(400))); }, kDataError,
         kDataErrorText},
        {"tags holding a hotkey",
         [&](const fs::path& p) { writeBytes(p, recordHolding("tagArchive", nestedArchive("globalKeyCombo"))); },
         kDataError, kDataErrorText},
        {"templates holding texts",
         [&](const fs::path& p) {
             // The nested archive is well formed and its root is a list, but the list holds a text
             // where templates belong. The kind of each element has to be checked, not just that
             // of the root.
             ArchiveBuilder a;
             writeBytes(p, recordHolding("urlTemplateArchive", a.data(a.array({a.add("Search")}))));
         },
         kDataError, kDataErrorText},
        {"hotkey holding entries",
         [&](const fs::path& p) { writeBytes(p, recordHolding("globalKeyCombo", nestedArchive("allDataArchive"))); },
         "Error loading globalKeyCombo from ImportFile", "Error: Import"},
        {"100 MB",
         [](const fs::path& p) {
             // Sparse: the size is real, the disk is not used.
             std::ofstream(p).put('x');
             // 100 shifted left by 20 is 104857600 bytes, the number the expected message names.
             fs::resize_file(p, 100u << 20);
         },
         std::string(kNotReadable) + "\n{file} is 104857600 bytes, too large for an export file", "Error: Import"},
        {"folder", [](const fs::path& p) { fs::create_directories(p); },
         std::string(kNotReadable) + "\n{file}: Is a directory", "Error: Import"},
        {"missing", [](const fs::path&) {}, "The file to import could not be found.", "Error: Import"},
    };

    // Puts an entry into the trash first, so that an import which empties the trash before it
    // refuses the file is noticed. With an empty trash that would look like no change.
    store()->moveToTrash(store()->allData()->toVector().front()->path());
    drain();
    const Strings before = everything();
    const Strings trashBefore = trash();
    const auto shownBefore = store()->currentDataConfig()->count();
    // Without these two checks the comparisons in the loop could hold merely because there was
    // nothing to lose.
    ASSERT_FALSE(trashBefore.empty());
    ASSERT_GT(shownBefore, 0u);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name becomes the file's name, so every case has a path of its own, and the
        // missing one finds nothing left there by another.
        const auto path = root() / "broken" / (c.name + ".frelt_ExportData");
        fs::create_directories(path.parent_path());
        // The file is made before the alert is expected: the cases built on nestedArchive run an
        // export of their own here, and the answer set up below is meant for the import.
        c.make(path);
        // The reason names the file.
        std::string message = c.message;
        // The placeholder is six characters long and is replaced once. The path is known only
        // inside the loop, which is why the table can't hold it.
        if (const auto at = message.find("{file}"); at != std::string::npos) message.replace(at, 6, path.string());
        expectAlert(message, c.informative);
        EXPECT_FALSE(importFrom(path));
        drain();
        // An answer still pending would mean that the import refused the file without showing its
        // alert.
        EXPECT_EQ(script->pendingAnswerCount(), 0u);
        EXPECT_EQ(everything(), before);
        EXPECT_EQ(trash(), trashBefore);
        EXPECT_EQ(store()->currentDataConfig()->count(), shownBefore);
        // Being refused is not enough: a manager left in importRunning would keep windows from
        // opening, as the next test shows.
        EXPECT_EQ(manager()->state(), ExportImportManagerState::idle);
        EXPECT_TRUE(store()->enableDataProxies());
    }
    // Twelve of the fifteen cases. That is the count without the last three, whose alerts say that
    // the file could not be read or found at all. A new case with damaged contents raises this
    // number.
    EXPECT_EQ(loggedAfter("WARNING: Error while extracting Data").size(), 12u);
    // The reasons are logged; the cyclic and the deep file failed as such.
    using ::testing::Contains;
    using ::testing::HasSubstr;
    EXPECT_THAT(logs().messages(), Contains(HasSubstr("contains itself")));
    EXPECT_THAT(logs().messages(), Contains(HasSubstr("nested too deeply")));
    EXPECT_THAT(logs().messages(), Contains(HasSubstr("too large for an export file")));
}

// The import returns only when it is over, so the alert's answer is the one place where the test
// can look at the manager while the import runs.
TEST_F(ImportDataTest, WhileAnImportsAlertIsUpNoWindowMayOpen) {
    const auto path = root() / "text.frelt_ExportData";
    writeBytes(path, {'x'});
    script->answerAlert([](platform::Alert&) {
        EXPECT_EQ(ExportImportManager::shared()->state(), ExportImportManagerState::importRunning);
        EXPECT_FALSE(FreltWindow::canOpenWindow(FreltWindowEnum::main));
        return platform::AlertAnswer{};
    });
    EXPECT_FALSE(importFrom(path));
    // Counted before the next call, so the one line belongs to the attempt made under the alert.
    EXPECT_EQ(loggedAfter("Tried to open Window, but there's currently an export or import running").size(), 1u);
    EXPECT_TRUE(FreltWindow::canOpenWindow(FreltWindowEnum::main));
}

// Both halves end the same way, first for the import and then for the export: the exception
// reaches the caller, and the state and the proxies are back as they were.
TEST_F(ImportDataTest, AnExceptionStillReturnsTheManagerToIdleWithTheProxiesOn) {
    const auto path = root() / "text.frelt_ExportData";
    writeBytes(path, {'x'});
    // An alert that throws is past the boundary's own alert: the exception
    // goes on, and still leaves nothing running.
    script->answerAlert([](platform::Alert&) -> platform::AlertAnswer { throw std::runtime_error("alert failed"); });
    // Two throwing answers are needed. The first is for the refusal of the text file, the second
    // for the alert shown because the first one threw, and only the second exception gets out to
    // the caller.
    script->answerAlert([](platform::Alert&) -> platform::AlertAnswer { throw std::runtime_error("alert failed"); });
    EXPECT_THROW(importFrom(path), std::runtime_error);
    EXPECT_EQ(manager()->state(), ExportImportManagerState::idle);
    EXPECT_TRUE(store()->enableDataProxies());

    // Fails whichever step asks first, so the export has an error to show; its alerts then throw
    // as the import's did.
    ExportData::setStepFaultInjector([](ExportData::Step) { return true; });
    script->answerAlert([](platform::Alert&) -> platform::AlertAnswer { throw std::runtime_error("alert failed"); });
    script->answerAlert([](platform::Alert&) -> platform::AlertAnswer { throw std::runtime_error("alert failed"); });
    EXPECT_THROW(manager()->exportData->exportAll(exportURL(), false), std::runtime_error);
    EXPECT_EQ(manager()->state(), ExportImportManagerState::idle);
    EXPECT_TRUE(store()->enableDataProxies());
}

// Nothing above the import and the export catches: an exception inside them
// (out of memory on a hostile file, a fault half way through replacing the
// data) ends there, with one alert, nothing running and nothing changed.
TEST_F(ImportDataTest, AnExceptionInsideTheWorkShowsOneAlertAndChangesNothing) {
    const auto file = exportURL("good.frelt_ExportData");
    ASSERT_TRUE(manager()->exportData->exportAll(file, false));
    // Moves the store on from what the file holds, with an entry, a tag and a setting. An import
    // that stopped half way without putting these back would show in the comparison; with a store
    // equal to the file it would not.
    add(TableViewItem::initForURL("https://example.org/later", "Later", ""))->setComment("after the export");
    registerTag("later", 3)->setColor(platform::Color::sRGB(0, 1, 0));
    config()->clickType = 0;
    drain();
    const Strings before = everything();

    // Half way: the lists are replaced when the settings' first notice throws.
    auto failing = platform::NotificationCenter::defaultCenter().observe(
        Notifications::customSpotlightSearchScopeChanged, nullptr,
        [](const platform::Notification&) { throw std::bad_alloc(); });
    expectAlert("The file could not be imported. Nothing was changed.", "Error: Import");
    EXPECT_FALSE(importFrom(file.path()));
    // Cancelled before anything else runs, or the notice could throw again outside the import,
    // where nothing expects it.
    failing.cancel();
    drain();
    EXPECT_EQ(script->pendingAnswerCount(), 0u);
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(manager()->state(), ExportImportManagerState::idle);
    EXPECT_TRUE(store()->enableDataProxies());

    // The file from the first half has to go, since the check below that no file exists is to
    // speak for the failed export alone.
    fs::remove(file.path());
    // Throws where the test above returned true: a step that fails in the ordinary way and one
    // that ends in an exception are both covered.
    ExportData::setStepFaultInjector([](ExportData::Step) -> bool { throw std::bad_alloc(); });
    expectAlert("Failed to save configuration to file!", "Error: Configuration");
    EXPECT_FALSE(manager()->exportData->exportAll(file, true));
    EXPECT_EQ(script->pendingAnswerCount(), 0u);
    EXPECT_FALSE(fs::exists(file.path()));
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(manager()->state(), ExportImportManagerState::idle);
    EXPECT_TRUE(store()->enableDataProxies());
}

// Files made to take the import down or slip past its checks, kept beside
// the tests (and as fuzz seeds) by make_crafted_imports.py, with the large
// forms of their shapes built here. Each is refused with one alert and
// changes nothing, or imported with what it holds brought within bounds.
TEST_F(ImportDataTest, CraftedFilesAreRefusedOrTamedWithinTheImportsBounds) {
    // A case either names the alert of its refusal or leaves the message empty and may give a
    // check to run after the import.
    struct Case {
        std::string name;
        // The alert of a refusal; empty for a file that imports.
        std::string message;
        std::string informative;
        std::function<void()> checkImported;
    };
    // Shared by both settings files: a number out of range and one too large for an int end alike,
    // with 0 and one log line per setting. The counts of 1 rely on the log being cleared for each
    // case.
    const auto settingsFellBack = [this] {
        EXPECT_EQ(config()->windowViewStyle, 0);
        EXPECT_EQ(config()->clickType, 0);
        EXPECT_EQ(loggedAfter("Imported windowViewStyle ").size(), 1u);
        EXPECT_EQ(loggedAfter("Imported clickType ").size(), 1u);
    };
    // The limit is on the references in one list, not on different objects: the case for it names
    // a single entry 1000001 times, one more than allowed.
    const std::string tooMany = "The file holds more than 1000000 objects in one list, far more than any real "
                                "store. Nothing was imported.";
    const std::vector<Case> cases = {
        {"scope-repeating-one-text", kNotAnExportFile, "Error: Import", {}},
        {"entry-tags-repeating-one-text", kDataError, kDataErrorText, {}},
        {"colours-naming-one-large-data", kDataError, kDataErrorText, {}},
        {"one-archive-under-every-key", kDataError, kDataErrorText, {}},
        {"one-entry-named-many-times", "", "",
         [this] {
             // The log line reads "loaded 1 Items", and what follows the prefix is compared as the
             // whole list. So there was one load, and the repeated references ended as one entry.
             EXPECT_EQ(loggedAfter("loaded "), Strings{"1 Items"});
             EXPECT_EQ(store()->allData()->count(), 1u);
         }},
        {"settings-out-of-range", "", "", settingsFellBack},
        {"settings-beyond-int", "", "", settingsFellBack},
        // Built here: a million and one entries, one entry named again and again.
        {"a-million-and-one-entries", tooMany, "Error: Import", {}},
    };
    // The files are read from the source tree, whose place the build passes in as
    // FRELT_SOURCE_DIR.
    const fs::path crafted = fs::path(FRELT_SOURCE_DIR) / "tests/exchange/data/crafted";
    std::set<std::string> covered;
    // Collects the file names the cases stand for, so that a crafted file added to the folder
    // without a case here fails the test and is not silently passed over.
    for (const auto& c : cases) covered.insert("crafted-" + c.name + ".frelt_ExportData");
    for (const auto& file : fs::directory_iterator(crafted))
        EXPECT_TRUE(covered.count(file.path().filename().string())) << "no case for " << file.path();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = crafted / ("crafted-" + c.name + ".frelt_ExportData");
        // A case without a file in the folder gets the one built here. That fits only the million
        // and one entries, so any other new case needs its file in the folder.
        if (!fs::exists(path)) {
            path = root() / "big.frelt_ExportData";
            ArchiveBuilder entries;
            // The entry is stored once and the list holds only references to it, so a million and
            // one elements do not need a million and one entries in the file.
            const UID one = entries.instance("_TtC5frelt13TableViewItem",
                                             {{"name", entries.add("Again")}, {"path", entries.add("https://example.org/")}});
            writeBytes(path, recordHolding("allDataArchive",
                                           entries.data(entries.array(platform::ValueArray(1'000'001, Value(one))))));
        }
        // A case that imported has replaced the store, so each one starts anew. The log is cleared
        // after the filling, which keeps messages from the set-up out of the counts, and the
        // snapshot comes last.
        clearEverything();
        fillStore();
        logs().clear();
        const Strings before = everything();
        if (c.message.empty()) {
            EXPECT_TRUE(importFrom(path));
            if (c.checkImported) c.checkImported();
        } else {
            expectAlert(c.message, c.informative);
            EXPECT_FALSE(importFrom(path));
            EXPECT_EQ(everything(), before);
        }
        drain();
        EXPECT_EQ(script->pendingAnswerCount(), 0u);
        EXPECT_EQ(manager()->state(), ExportImportManagerState::idle);
    }
}

// One long text named again and again (60 GB asked of a 1.5 MB file) asks
// for far more memory than the machine has; the read must be refused within
// the archive's budget, long before. Run in a child whose address space is
// capped, so that the old fault (copying every element before counting it)
// shows as the child dying rather than as this machine running out of memory.
TEST_F(ImportDataTest, ATextListAskingForGigabytesIsRefusedWithinTheBudget) {
    ArchiveBuilder a;
    // A million characters named 60000 times come to 60000000000 once every element is copied,
    // while the file holds the text once and 60000 references.
    const UID text = a.add(std::string(1'000'000, 'x'));
    const auto bytes = a.data(a.instance("_TtC5frelt16ExportImportData",
                                         {{"customSpotlightSearchScope",
                                           a.array(platform::ValueArray(60'000, Value(text)))}}));
    // Holds the file below 2097152 bytes, so that the memory asked for comes from the repeated
    // references and not from the size of the file.
    ASSERT_LT(bytes.size(), 2u << 20);
    // In this style the child starts the test program anew and runs up to this point. A plain fork
    // would carry on from a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto readWithCappedMemory = [&bytes] {
        // The first number in statm is the size of the process's address space in pages.
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        statm >> pages;
        rlimit capped{};
        // The cap is what the child already uses plus 1 GiB. With 50000 pages of 4096 bytes that
        // is 204800000 + 1073741824 = 1278541824 bytes, far below the 60 GB a full copy would
        // need.
        capped.rlim_cur = capped.rlim_max = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
        setrlimit(RLIMIT_AS, &capped);
        const auto read = readExportFile(bytes);
        // Leaves without running destructors or exit handlers. The code is 0 only if the read gave
        // no content and named the budget as the reason; a refusal for another reason gives 1.
        std::_Exit(!read.content && read.error.find("beyond the allowed size") != std::string::npos ? 0 : 1);
    };
    EXPECT_EXIT(readWithCappedMemory(),
        ::testing::ExitedWithCode(0), "");
}

// Walks the command's four early ends in the order in which a user would meet them. None may reach
// the import itself.
TEST_F(ImportDataTest, TheCommandEndsQuietlyUnlessTheUserConfirmsAndMayRead) {
    const auto file = exportURL("good.frelt_ExportData");
    ASSERT_TRUE(manager()->exportData->exportAll(file, false));
    const Strings before = everything();

    // Cancelled panel; a file gone meanwhile (no warning); the warning
    // declined; the access panel cancelled.
    script->cancelOpenPanel();
    manager()->importData->importDataFromFile();
    drain();
    // Nothing was ever exported under this name, so the chosen file does not exist. No alert
    // answer is set up, as no warning is due.
    script->chooseInOpenPanel({exportURL("gone.frelt_ExportData")});
    manager()->importData->importDataFromFile();
    drain();
    script->chooseInOpenPanel({file});
    // The first button is the one that declines; the second, used in the last round, goes on.
    script->answerAlert(platform::modalresponse::alertFirstButton);
    manager()->importData->importDataFromFile();
    drain();
    // The exported file lies outside the folder allowed here, so after the warning the command has
    // to ask for access. That is why this round sets up two open panels, the second one cancelled.
    restrictAccessTo({"allowed"});
    script->chooseInOpenPanel({file});
    script->answerAlert(platform::modalresponse::alertSecondButton);
    script->cancelOpenPanel();
    manager()->importData->importDataFromFile();
    drain();

    EXPECT_EQ(everything(), before);
    // Stands for the import having started. The line after it shows that all four commands did
    // run, so the silence is not due to a command that never began.
    EXPECT_TRUE(loggedAfter("Loading Importfile").empty());
    EXPECT_EQ(loggedAfter("-> importDataFromFile").size(), 4u);
}

// A missing key and a key holding nothing mean different things: the first leaves this
// installation's hotkey alone, the second removes it. Both imports succeed.
TEST_F(ImportDataTest, TheGlobalHotkeyStaysWithoutAnArchiveAndGoesWithAnEmptyOne) {
    const auto path = root() / "keys.frelt_ExportData";
    const auto mine = config()->globalKeyCombo;
    writeBytes(path, recordWith({}));
    ASSERT_TRUE(importFrom(path));
    EXPECT_EQ(config()->globalKeyCombo, mine);

    ArchiveBuilder empty;
    // Object 0 of a keyed archive is its null object, so this is a sound archive that holds no
    // hotkey.
    writeBytes(path, recordHolding("globalKeyCombo", empty.data(UID{0})));
    ASSERT_TRUE(importFrom(path));
    EXPECT_FALSE(config()->globalKeyCombo);
}

TEST_F(ImportDataTest, TheAlphaIsCheckedAndTheWindowSizeStaysThisInstallations) {
    struct Case {
        std::optional<double> stored;
        float expected;
    };
    // Out of range above or below, and not a number, fall back to 0.2, while 1.0 is still
    // accepted. An absent value gives 0 and not the fallback. NaN needs its own case because every
    // comparison with it is false, so a check for too small or too large alone would let it pass.
    const Case cases[] = {{1.5, 0.2f}, {-0.1, 0.2f},         {std::nan(""), 0.2f},
                          {0.3, 0.3f}, {std::nullopt, 0.0f}, {1.0, 1.0f}};
    const auto path = root() / "alpha.frelt_ExportData";
    for (const auto& c : cases) {
        ValueDictionary fields;
        // For the absent case the key is left out altogether.
        if (c.stored) fields["entryBackgroundAlphaValue"] = *c.stored;
        writeBytes(path, recordWith(fields, [](ArchiveBuilder& a, ValueDictionary& f) {
                       f["mainWindowWidth"] = a.add("800px");
                       f["mainWindowHeight"] = a.add("50%");
                   }));
        ASSERT_TRUE(importFrom(path));
        EXPECT_FLOAT_EQ(config()->entryBackgroundAlphaValue, c.expected) << (c.stored ? *c.stored : -1);
        // The file asked for 800px and 50%, so these two would differ had the import applied them.
        EXPECT_EQ(config()->mainWindowWidth, MainWindowWidth::with550);
        EXPECT_EQ(config()->mainWindowHeight, MainWindowHeight::height90);
    }
}

TEST_F(ImportDataTest, AnImportStartsFromAnEmptyTrashAndReplacesEveryList) {
    const auto file = exportURL("good.frelt_ExportData");
    ASSERT_TRUE(manager()->exportData->exportAll(file, false));
    // This entry is in the file as well, exported before it was moved, so it has to come back as
    // an entry and not stay in the trash.
    store()->moveToTrash(store()->allData()->toVector().front()->path());
    add(TableViewItem::initForURL("https://example.org/later", "Later", ""));
    registerTag("later", 3);
    urlManager()->urlTemplates.push_back(std::make_shared<urlTemplateData>("Later", "https://later.example"));
    drain();

    ASSERT_TRUE(importFrom(file.path()));
    drain();
    EXPECT_TRUE(store()->trashData().empty());
    // Finds the added entry and the added template by name. The search minds case and would miss
    // the tag, which is written small and checked in the next line by its prefix.
    for (const auto& line : everything()) EXPECT_EQ(line.find("Later"), std::string::npos) << line;
    for (const auto& line : registeredTags()) EXPECT_NE(line.rfind("later", 0), 0u) << line;
    EXPECT_EQ(loggedAfter("loaded "), Strings{"7 Items"});
}

// The application search publishes only changes of its results; an import
// (or the restore of a backup, the same road) changes none of them, so the
// applications the file did not carry must come back by the import itself.
class ImportWithApplicationSearchTest : public ExchangeTest {
protected:
    // Keeps only what lies in an applications folder, and sorts, so the comparison does not depend
    // on the order in which the search found them.
    static Strings applicationNames() {
        Strings names;
        for (const auto& e : *store()->allData()->snapshot())
            if (e->path().find("/applications/") != std::string::npos) names.push_back(e->name());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Ten applications are known and three of them are in the file, so seven have to be put back by
// the import. A store with only three afterwards is the failure looked for.
TEST_F(ImportWithApplicationSearchTest, EveryApplicationTheSearchKnowsIsInTheStoreAfterAnImport) {
    const fs::path apps = platform::Paths::dataHome() / "applications";
    Strings all;
    // The names are collected in this order and compared with a sorted list. That fits up to App9;
    // App10 would sort before App2, and this list would then need sorting too.
    for (int i = 0; i < 10; ++i) {
        const std::string name = "App" + std::to_string(i);
        makeApplication(fs::relative(apps / (name + ".desktop"), root()).string(), name);
        all.push_back(name);
    }
    store()->setEnableDataProxies(true);
    const auto query = store()->proxySpotlightQueryFSAllApps()->spotlightQuery();
    ASSERT_TRUE(runUntil([&] { return query->state.value() == SpotlightQueryState::finishedGathering; }));
    // The starting point is checked first, or a search that found too little would look like a
    // fault of the import.
    ASSERT_EQ(applicationNames(), all);
    // Three carry something the user keeps, so only they are in the file.
    for (const auto& e : store()->allData()->toVector())
        if (e->name() == "App1" || e->name() == "App4" || e->name() == "App7") e->setTags({"kept"});
    drain();

    struct Case {
        const char* name;
        // A function and not a URL, so that the file is made when its turn comes: the backup is of
        // the store that the first import left behind.
        std::function<platform::URL()> file;
    };
    const Case cases[] = {
        {"export then import", [this] {
             EXPECT_TRUE(manager()->exportData->exportAll(exportURL(), true));
             return exportURL();
         }},
        {"restore of a backup", [this] {
             EXPECT_TRUE(manager()->exportVersionedBackup->createBackup());
             return platform::URL::fileURL(manager()->exportVersionedBackup->listBackupFiles()->front());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = c.file();
        ASSERT_TRUE(importAndWait(file));
        // Checked before anything more is run, so the applications must be there when the import
        // reports its end and not only after a later search.
        EXPECT_EQ(applicationNames(), all);
        // And once the search has run again after the import.
        runUntil([&] { return query->state.value() == SpotlightQueryState::finishedGathering; });
        drain();
        EXPECT_EQ(applicationNames(), all);
        // Being in the store is not enough: an entry brought back by the file must be tied to the
        // search's result again, which the tagged three would show.
        for (const auto& e : store()->allData()->toVector())
            EXPECT_TRUE(e->isFoundBySpotlight()) << e->name();
    }
}

}  // namespace
