/*
 * Installs a new recording workspace as the shared one before a test body runs, so code that asks
 * for the shared workspace reaches the object the test can inspect. The file helpers write real
 * files below root() and return their paths as strings. A change recorder has to be built before
 * the action it watches. For decoding tests, a set of well-formed fields is altered one key at a
 * time and then archived through a stand-alone coding object.
 */
#pragma once
// Shared pieces of the entry tests: a fixture with a recording workspace and
// the log gate open, and a recorder of "tableViewItemChanged".

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ShellRequests.h"
#include "platform/appkit/RecordingWorkspace.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/ChangeNotifications.h"
#include "store/Logging.h"
#include "store/StoreConstants.h"
#include "platform/foundation/KeyedArchive.h"
#include "store/TableViewItem.h"
#include "support/FreltTest.h"

class EntryTest : public FreltTest {
protected:
    void SetUp() override {
        FreltTest::SetUp();
        frelt::installShellRequests();
        workspace = platform::RecordingWorkspace::make();
        platform::Workspace::setShared(workspace);
        frelt::logging::setDebugLoggingEnabled(true);
    }
    void TearDown() override {
        // The log gate is set through a free function, not on the fixture, so it has to be closed
        // here or it would stay open for the next test.
        frelt::logging::setDebugLoggingEnabled(false);
        FreltTest::TearDown();
    }

    // The name may hold folders: "a/b.txt" creates "a" first. An existing file is overwritten. The
    // stream is a temporary, so the contents are flushed and the file closed before the path is
    // returned.
    std::string makeFile(const std::string& name, const std::string& contents = "x") {
        const auto path = root() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << contents;
        return path.string();
    }
    std::string makeFolder(const std::string& name) {
        const auto path = root() / name;
        std::filesystem::create_directories(path);
        return path.string();
    }
    std::string makeApplication(const std::string& fileName, const std::string& displayName) {
        return makeFile(fileName, "[Desktop Entry]\nType=Application\nName=" + displayName + "\nExec=true\n");
    }

    std::shared_ptr<platform::RecordingWorkspace> workspace;
};

// Every "tableViewItemChanged" as "reason path".
class ChangeRecorder {
public:
    ChangeRecorder() {
        observation_ = platform::NotificationCenter::defaultCenter().observe(
            frelt::Notifications::tableViewItemChanged, nullptr, [this](const platform::Notification& n) {
                const auto* payload = n.objectAs<std::shared_ptr<frelt::TableViewItemChangedNotifyObject>>();
                // Both the payload pointer and the shared_ptr behind it are tested. A post without
                // an object still adds an entry, so a test that counts posts notices it.
                if (!payload || !*payload) {
                    posts.push_back("<no payload>");
                    return;
                }
                const auto& object = **payload;
                posts.push_back(std::string(object.reason ? frelt::rawValue(*object.reason) : "none") + " " + object.path);
            });
    }
    std::vector<std::string> reasons() const {
        std::vector<std::string> out;
        // Cuts at the first space, so blanks in the path do no harm: "none /tmp/a b" gives "none".
        for (const auto& p : posts) out.push_back(p.substr(0, p.find(' ')));
        return out;
    }
    std::vector<std::string> posts;

private:
    // Declared after posts and therefore destroyed before it: the callback writes to posts through
    // the captured this.
    platform::Subscription observation_;
};

// A record written under the entry's class name with whatever values a test
// wants, as an older or damaged store might hold.
class FakeRecord : public platform::Coding {
public:
    explicit FakeRecord(std::vector<std::pair<std::string, platform::ArchiveObject>> values) : values_(std::move(values)) {}
    std::string className() const override { return frelt::TableViewItem::archiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        for (const auto& [key, value] : values_) coder.encodeObject(value, key);
    }

private:
    std::vector<std::pair<std::string, platform::ArchiveObject>> values_;
};

using Fields = std::vector<std::pair<std::string, platform::ArchiveObject>>;

// Type and source are raw strings, so a test can pass values no enum has. Colour and hotkey are
// present with a null value, which is not the same as an absent key.
inline Fields validFields(const std::string& path, const std::string& type, const std::string& source) {
    return {{"name", "Name"},           {"path", path},
            {"tags", platform::ArchiveObject(std::vector<std::string>{"t"})}, {"comment", "c"},
            {"itemTypeRawValue", type}, {"itemSourceRawValue", source},
            {"color", nullptr},         {"hotkey", nullptr},
            {"isVisible", platform::ArchiveObject::number(true)}, {"favorite", platform::ArchiveObject::number(false)}};
}

// Works on its own copy, so one base set can serve many variants. With nullopt the key goes away,
// leaving nine of the ten valid fields; with a value the field is replaced and moves to the end.
inline Fields with(Fields fields, const std::string& key, std::optional<platform::ArchiveObject> value) {
    fields.erase(std::remove_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == key; }),
                 fields.end());
    if (value) fields.emplace_back(key, *value);
    return fields;
}
