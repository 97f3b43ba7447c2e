/*
 * Lets a test fill the store, turn it into text, empty it and compare it again after an import,
 * and lets it build archives by hand. fillStore() and clearEverything() give the compared data and
 * settings different values, so whatever an import fails to bring back shows in the list from
 * everything(). These helpers work on the program's shared objects, so they all see the same
 * state. ArchiveBuilder stands apart from them: it collects objects in one table, refers to them
 * by position, and data() serializes the table from a chosen root.
 */
#pragma once
// The fixture of the export and import tests: the entry-source fixture (modal
// script, access restriction) with a store full of everything a user keeps,
// texts of every stored field for comparisons, and the exchange's test hooks
// switched off again after every test.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "exchange/ExportData.h"
#include "exchange/ExportImportManager.h"
#include "exchange/ExportVersionedBackup.h"
#include "exchange/ImportData.h"
#include "keys/KeyCombo.h"
#include "platform/appkit/Alert.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Color.h"
#include "sources/SourcesTestSupport.h"
#include "sources/urls/URLManager.h"
#include "store/Configuration.h"
#include "store/DataStorage.h"
#include "store/TagManager.h"
#include "support/LookedAtEntry.h"

using Strings = std::vector<std::string>;

// Builds a keyed archive object by object, as the layout documents it.
class ArchiveBuilder {
public:
    // Position 0 of a keyed archive's object table is the null object, so the first object added
    // gets UID 1.
    ArchiveBuilder() { objects_.emplace_back("$null"); }

    // The UID is the object's position in the table. An object has to be added before another one
    // can refer to it, since its UID is known only then.
    platform::UID add(platform::Value value) {
        objects_.push_back(std::move(value));
        return platform::UID{objects_.size() - 1};
    }
    // Adds an object with its class record, which is made once for each class name and shared
    // afterwards. In a new builder the first NSArray puts its class record at 1 and itself at 2,
    // and the next one goes to 3 and refers to record 1 again. `supers` counts only in the first
    // call for a name.
    platform::UID instance(const std::string& className, platform::ValueDictionary fields, Strings supers = {}) {
        auto it = classes_.find(className);
        if (it == classes_.end()) {
            // The chain runs from the class itself through its supers to NSObject.
            platform::ValueArray chain{platform::Value(className)};
            for (const auto& s : supers) chain.emplace_back(s);
            chain.emplace_back("NSObject");
            const auto record = add(platform::ValueDictionary{{"$classname", className}, {"$classes", chain}});
            it = classes_.emplace(className, record).first;
        }
        // Replaces any "$class" the caller put into the fields.
        fields.insert_or_assign("$class", it->second);
        return add(std::move(fields));
    }
    // The elements are expected to be UIDs of objects already added, as the archive stores
    // references in "NS.objects" and not the objects themselves.
    platform::UID array(platform::ValueArray references) {
        return instance("NSArray", {{"NS.objects", std::move(references)}});
    }
    platform::UID keyCombo(const std::string& key, std::int64_t modifiers) {
        // The key's text becomes an object of its own and is referred to by UID, while the two
        // modifier fields hold their values directly. In a new builder the text is 1, the class
        // record 2 and the combination 3.
        return instance("_TtC5frelt8KeyCombo",
                        {{"key", add(key)}, {"modifiers", modifiers}, {"doubledModifiers", false}});
    }
    // Wraps a copy of the table in the archive's outer dictionary, with `root` as the object
    // decoding starts from. The builder is unchanged, so more objects can be added and data()
    // called again.
    platform::Data data(platform::UID root) const {
        const platform::Value top(platform::ValueDictionary{{"$archiver", "NSKeyedArchiver"},
                                                            {"$version", 100000},
                                                            {"$top", platform::ValueDictionary{{"root", root}}},
                                                            {"$objects", objects_}});
        return *platform::PropertyList::write(top, platform::PropertyListFormat::Binary);
    }

private:
    // Only ever appended to, because every UID given out is a position in it.
    platform::ValueArray objects_;
    // The UID of the class record already written for each class name.
    std::map<std::string, platform::UID> classes_;
};

// A record archive whose root carries exactly `fields`.
inline platform::Data recordWith(platform::ValueDictionary fields,
                                 const std::function<void(ArchiveBuilder&, platform::ValueDictionary&)>& more = {}) {
    ArchiveBuilder a;
    // Runs before the root is added, so the callback can add objects to the builder and put their
    // UIDs into `fields`.
    if (more) more(a, fields);
    return a.data(a.instance("_TtC5frelt16ExportImportData", std::move(fields)));
}

// Reaches the program's shared objects through short accessors. Tests change those objects
// directly and call drain() where work is still queued.
class ExchangeTest : public SourcesTest {
protected:
    void SetUp() override {
        SourcesTest::SetUp();
        // Made now, so that making the settings object later cannot close the
        // log gate again.
        config()->setDebugLogging(true);
    }
    void TearDown() override {
        // The three hooks are set through static or free functions and belong to no test object,
        // so one left set would act on the next test too. They are cleared before the base fixture
        // is taken down.
        frelt::ExportData::setStepFaultInjector(nullptr);
        frelt::ExportVersionedBackup::setCreationDateReader(nullptr);
        platform::atomicfile::setFaultInjector(nullptr);
        SourcesTest::TearDown();
    }

    static std::shared_ptr<frelt::Configuration> config() { return frelt::AppDelegate::shared()->config; }
    static std::shared_ptr<frelt::DataStorage> store() { return frelt::DataStorage::shared(); }
    static std::shared_ptr<frelt::TagManager> tagManager() { return frelt::TagManager::shared(); }
    static std::shared_ptr<frelt::URLManager> urlManager() { return frelt::URLManager::shared(); }
    static std::shared_ptr<frelt::ExportImportManager> manager() { return frelt::ExportImportManager::shared(); }

    // An import from `url` as the program runs it (the file read on a
    // worker, the data replaced on the main queue), waited for; whether the
    // data was replaced.
    bool importAndWait(const platform::URL& url) {
        // Empty until the callback runs, which tells an import that never ended from one that
        // ended without replacing the data. The callback writes to this local variable, so it has
        // to run within the drain() below.
        std::optional<bool> replaced;
        manager()->importData->importFromURL(url, [&](bool r) { replaced = r; });
        drain();
        // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
        // value. A missing answer is reported and then counts as not replaced.
        EXPECT_TRUE(replaced.has_value()) << "the import never ended";
        return replaced.value_or(false);
    }

    static frelt::KeyCombo::Ptr combo(frelt::Key key,
                                      platform::ModifierFlags modifiers = platform::modifierflags::command) {
        return frelt::KeyCombo::make(key, modifiers);
    }

    // The entry must be new to the store: any result other than added fails the test and names the
    // path. The entry is returned in either case, so calls can be chained.
    frelt::TableViewItem::Ptr add(const frelt::TableViewItem::Ptr& entry) {
        EXPECT_EQ(store()->addToAllData(entry), frelt::DataStorage::addResultAdded) << entry->path();
        return entry;
    }
    // `icon` is a position in iconNames(), and at() throws when it is out of range. fillStore()
    // goes up to 31, so it needs at least 32 names. The tag is appended without a check for one of
    // the same name.
    frelt::iconTag::Ptr registerTag(const std::string& name, std::size_t icon) {
        auto tag = frelt::iconTag::initWithNewName(name, tagManager()->iconNames().at(icon));
        tagManager()->allAvailableTags()->append(tag);
        return tag;
    }

    // Entries of every kind and source with every stored field set, nested
    // tags with symbols, colours and hotkeys, URL templates, a global hotkey
    // and every exported setting away from its default.
    void fillStore() {
        namespace mf = platform::modifierflags;
        using frelt::TableViewItem;
        const auto red = platform::Color::sRGB(1, 0, 0);
        // The alpha of 0.75 is there so that a colour that loses its transparency differs in the
        // comparison.
        const auto teal = platform::Color::sRGB(0, 0.5, 0.5, 0.75);

        // Quotes, a comma and a line break in the file name and comment test the escaping along
        // with the fields.
        auto doc = add(TableViewItem::initForExternalNonSpotlightObject(makeFile("files/report \"Q1\", final.txt")));
        doc->setTags({"work", "work|reports"});
        doc->setComment("numbers, \"quoted\"\nand a second line");
        doc->setColor(red);
        doc->setHotkey(combo(frelt::Key::r, mf::command | mf::option));
        doc->setIsFavorite(true);
        auto folder = add(TableViewItem::initForExternalNonSpotlightObject(makeFolder("projects")));
        folder->setTags({"work"});
        folder->setColor(teal);
        auto link = add(TableViewItem::initForURL("https://example.org/wiki?q=%%userInput:Find%%", "Wiki", "pages"));
        link->setTags({"web"});
        // A doubled modifier has no ordinary key, so it covers the other form of a hotkey.
        link->setHotkey(frelt::KeyCombo::makeDoubled(mf::shift));
        add(TableViewItem::initForShortcutsURL("shortcuts://run-shortcut?name=Morning", "Morning", ""))
            ->setTags({"routines"});
        // The applications come in two ways: these two as looked-at applications, one favourite
        // and one hidden, and the tool below as an external object added by hand.
        auto app = add(frelt::testsupport::lookedAtApplication(makeApplication("apps/editor.desktop", "Editor"), "Editor"));
        app->setTags({"tools|text"});
        app->setIsFavorite(true);
        auto hiddenApp = add(frelt::testsupport::lookedAtApplication(makeApplication("apps/old.desktop", "Old"), "Old"));
        hiddenApp->setIsVisible(false);
        add(TableViewItem::initForExternalNonSpotlightObject(makeApplication("mine/tool.desktop", "Tool")))
            ->setComment("added by hand");

        // The entries above carry only tag names. The symbol, colour and hotkeys belong to the
        // tags registered here, under the same names, with "|" between the levels of a nested one.
        auto work = registerTag("work", 5);
        work->setColor(teal);
        work->setHotkey(combo(frelt::Key::w));
        // Differs from the tag's other hotkey only by shift, so the two being swapped would show.
        work->setHotkeyLaunchAll(combo(frelt::Key::w, mf::command | mf::shift));
        registerTag("work|reports", 9)->setColor(red);
        registerTag("web", 17)->setHotkey(combo(frelt::Key::g));
        registerTag("tools|text", 23);
        registerTag("routines", 31)->setHotkeyLaunchAll(combo(frelt::Key::m, mf::control | mf::option));

        // Replaces the whole list. One placeholder has a label and the other has none.
        urlManager()->urlTemplates = {
            std::make_shared<frelt::urlTemplateData>("Search", "https://s.example/?q=%%userInput:Term%%"),
            std::make_shared<frelt::urlTemplateData>("Call", "tel:%%userInput%%")};

        auto c = config();
        // Each value from here to showPathInMainView differs from the one clearEverything() sets,
        // for example an alpha of 0.65 against 0.2, so a setting that is not restored is noticed.
        c->globalKeyCombo = combo(frelt::Key::space, mf::option);
        c->windowViewStyle = 1;
        c->clickType = 1;
        c->mainPopoverAnimated = true;
        c->alternateFolderBrowser = "/usr/bin/files";
        c->customSpotlightSearchScope = {"/opt/apps", "/srv/tools"};
        c->searchForComments = false;
        c->searchForTags = false;
        c->selectingTagsInMainWindowLaunchAll = true;
        c->entryBackgroundAlphaValue = 0.65f;
        c->useSmallModeInMainView = true;
        c->showPathInMainView = false;
        // clearEverything() does not touch the window's width and height, so they keep these
        // values through it.
        c->mainWindowWidth = frelt::MainWindowWidth::with550;
        c->mainWindowHeight = frelt::MainWindowHeight::height90;
        drain();
    }

    // Everything an import replaces, emptied or set elsewhere.
    void clearEverything() {
        // Empties the shared lists in place, so code that holds the same list objects sees them
        // empty too.
        store()->allData()->removeAll();
        tagManager()->allAvailableTags()->removeAll();
        urlManager()->urlTemplates.clear();
        auto c = config();
        c->globalKeyCombo = nullptr;
        c->windowViewStyle = 0;
        c->clickType = 0;
        c->mainPopoverAnimated = false;
        c->alternateFolderBrowser.clear();
        c->customSpotlightSearchScope.clear();
        c->searchForComments = true;
        c->searchForTags = true;
        c->selectingTagsInMainWindowLaunchAll = false;
        c->entryBackgroundAlphaValue = 0.2f;
        c->useSmallModeInMainView = false;
        c->showPathInMainView = true;
        drain();
    }

    // --- Texts of what is stored, for comparisons -----------------------------------

    static std::string describe(const std::optional<platform::Color>& color) {
        // A dash stands for no colour. Components are printed with six decimals, so 0.5 reads
        // "0.500000" and smaller differences do not count.
        if (!color) return "-";
        std::string out;
        for (double c : color->components()) out += std::to_string(c) + " ";
        return out;
    }
    static std::string describe(const frelt::KeyCombo::Ptr& hotkey) {
        if (!hotkey) return "-";
        // The modifiers appear as their raw number, and "doubled" is added only for a doubled
        // combination.
        return std::string(rawValue(hotkey->key())) + "+" + std::to_string(hotkey->modifiers()) +
               (hotkey->doubledModifiers() ? " doubled" : "");
    }
    // The entries the user keeps, every archived field.
    static Strings keptEntries() {
        Strings out;
        for (const auto& e : store()->allData()->toVector()) {
            // Entries that are not saved to the configuration are left out, as are null ones. The
            // rest keep the store's order, so a changed order makes two lists differ.
            if (!e || !e->shouldSavedToConfig()) continue;
            std::string tags;
            // Each tag is followed by a semicolon: {"work", "work|reports"} reads
            // "work;work|reports;".
            for (const auto& t : e->tags()) tags += t + ";";
            out.push_back(e->name() + " | " + e->path() + " | " + tags + " | " + e->comment() + " | " +
                          rawValue(e->itemType()) + " | " + rawValue(e->itemSource()) + " | " + describe(e->color()) +
                          " | " + describe(e->hotkey()) + " | visible=" + std::to_string(e->isVisible()) +
                          " | favorite=" + std::to_string(e->isFavorite()));
        }
        return out;
    }
    static Strings registeredTags() {
        Strings out;
        // Lists the tags in their stored order with both hotkeys, so a changed order counts as a
        // difference.
        for (const auto& t : tagManager()->allAvailableTags()->toVector())
            out.push_back(t->tagName() + " | " + t->tagSymbol() + " | " + describe(t->color()) + " | " +
                          describe(t->hotkey()) + " | " + describe(t->hotkeyLaunchAll()));
        return out;
    }
    static Strings templates() {
        Strings out;
        for (const auto& t : urlManager()->urlTemplates) out.push_back(t->title + " = " + t->value);
        return out;
    }
    // Every setting an import writes, and the two it keeps.
    static Strings settings() {
        const auto c = config();
        // Each line begins with a label, so a failed comparison names the setting. The search
        // scope is given as its first path and the number of paths: the one from fillStore() reads
        // "scope /opt/apps/2", and an empty one "scope /0", since front() must not be called on an
        // empty list.
        return {"global " + describe(c->globalKeyCombo),
                "style " + std::to_string(c->windowViewStyle),
                "click " + std::to_string(c->clickType),
                "animated " + std::to_string(c->mainPopoverAnimated),
                "browser " + c->alternateFolderBrowser,
                "scope " +
                    (c->customSpotlightSearchScope.empty() ? std::string() : c->customSpotlightSearchScope.front()) +
                    "/" + std::to_string(c->customSpotlightSearchScope.size()),
                "comments " + std::to_string(c->searchForComments),
                "tags " + std::to_string(c->searchForTags),
                "launchAll " + std::to_string(c->selectingTagsInMainWindowLaunchAll),
                "alpha " + std::to_string(c->entryBackgroundAlphaValue),
                "small " + std::to_string(c->useSmallModeInMainView),
                "path " + std::to_string(c->showPathInMainView),
                std::string("width ") + rawValue(c->mainWindowWidth),
                std::string("height ") + rawValue(c->mainWindowHeight)};
    }
    // All of the above in one list.
    static Strings everything() {
        // The parts come in a fixed order, so two snapshots can be compared as whole lists. Take
        // the first one before clearEverything().
        Strings out;
        for (const auto& part : {keptEntries(), registeredTags(), templates(), settings()})
            out.insert(out.end(), part.begin(), part.end());
        return out;
    }

    // --- Files ---------------------------------------------------------------------------

    platform::URL exportURL(const std::string& name = "export.frelt_ExportData") const { return fileURL(name); }
    // A file that cannot be opened gives empty data, the same as an empty file. A test that cares
    // about the difference has to check that the file exists.
    static platform::Data readBytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return platform::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Takes the bytes as they are, with no translation of line breaks, so exact texts can be
    // compared.
    static std::string readText(const std::filesystem::path& path) {
        const auto bytes = readBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
    static void writeBytes(const std::filesystem::path& path, const platform::Data& bytes) {
        // Creates the folders above the file, so a test can name a path in a folder that is not
        // there yet.
        std::filesystem::create_directories(path.parent_path());
        // Replaces any earlier content. The stream is a temporary that closes at the end of the
        // statement, so the bytes are written out before the function returns.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Scripts the next alert, checking its texts.
    void expectAlert(const std::string& message, const std::string& informative) {
        // The texts are captured by value because the alert comes after this function has
        // returned. Call it before the step that shows the alert.
        script->answerAlert([message, informative](platform::Alert& alert) {
            EXPECT_EQ(alert.messageText(), message);
            EXPECT_EQ(alert.informativeText(), informative);
            return platform::AlertAnswer{};
        });
    }
};
