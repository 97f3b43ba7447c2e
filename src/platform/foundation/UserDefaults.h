#pragma once
// The user defaults: the program's settings as key-value pairs, kept in a
// binary property list.
//
// Lookup goes through three domains, first hit wins: the program's own
// domain ($XDG_CONFIG_HOME/frelt/org.frelt.Frelt.plist), the global domain
// shared with the system (".GlobalPreferences.plist" beside it, where
// system-wide keys such as "NSTableViewDefaultSizeMode" live), and the
// registered defaults (memory only). Writes go to the program's domain.
//
// Changes are written shortly after they are made (saveDelay on the dispatch
// clock), on synchronize(), when the store goes away, and at process exit.
// Every write replaces the file atomically; a write that fails leaves the
// previous file whole and is retried with the next save. A file that cannot
// be read is moved aside (name + ".corrupt-<time>"), logged, and the domain
// starts empty, so nothing the user had is overwritten silently. Only a
// regular file (or a link to one) of at most maximumFileSize bytes is read:
// anything else at the path (a folder, a pipe, a link to a device) counts as
// a file that cannot be read. The program tells the user of both: the
// problems of the read (readProblems) and the first failed save after a
// good one (setSaveFailureHandler).
//
// Another program may change or replace the file while the store is in use
// (a sync tool, the user putting back a copy). A save that finds the file
// other than this store last read or wrote it keeps that file beside it
// (name + ".changed-elsewhere-<time>") before it writes its own values, and
// tells of it once they are written (setChangedElsewhereHandler): neither
// side's settings are lost without a word. A save that cannot be written
// leaves the other program's file as it is, keeps no copy and tells nothing
// of it; the next save that is written does. A file removed meanwhile (by hand, a cleaning tool) is
// written again, with every value held, by the next save asked for
// (synchronize), changes or not: the next start would find no settings.
//
// A data value of at least inFileMinimumSize bytes (the stored archives of
// entries) is not kept in memory once it is known to lie byte for byte in the
// binary file read (a moment after the start) or just written: it is read
// back from that file when asked for. The file stays open, so a later
// replacement of the path does not change what is read; what is read is
// checked against a checksum taken when it was left there. A value that can
// no longer be read back is never saved as absent: the domain is then not
// written until the key is set again.
//
// All members are safe to call from any thread. Observers are called on the
// thread that made the change, after it is made, outside any lock.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Subscription.h"
#include "platform/foundation/Value.h"

namespace platform {

class MappedFile;

class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
public:
    static constexpr const char* globalDomain = "NSGlobalDomain";
    static constexpr const char* globalDomainFileName = ".GlobalPreferences.plist";
    // Posted on the default notification centre after every change, with the
    // store as sender.
    static constexpr const char* didChangeNotification = "NSUserDefaultsDidChangeNotification";
    static inline const dispatch::Duration saveDelay = std::chrono::seconds(1);
    // Far beyond any real settings file (thousands of entries take a few
    // megabytes); a larger one is not read into memory.
    static constexpr std::uintmax_t maximumFileSize = std::uintmax_t{256} << 20;
    static constexpr std::size_t inFileMinimumSize = 64 * 1024;

    // A settings file that could not be read when the store was made.
    struct ReadProblem {
        std::filesystem::path file;
        // Where the file was kept; none when it could not be moved aside,
        // and then nothing is saved over it in this run.
        std::optional<std::filesystem::path> keptAs;
        std::string reason;
    };
    // Told of the first save that fails, with the file and the reason, on
    // the thread that saved, outside any lock. Later failures are logged only,
    // until a save succeeds: the first failure after that is told again.
    using SaveFailureHandler = std::function<void(const std::filesystem::path& file, const std::string& error)>;
    // Told of every settings file that another program changed or replaced
    // and a save kept aside as `keptAs` before writing, on the thread that
    // saved, outside any lock. `toSetAgain` names the values that were left
    // in that file and went with the other program's rewrite of it in place:
    // the save writes nothing until they are set again, so the owner sets
    // them again (empty when the save wrote the store's values).
    using ChangedElsewhereHandler = std::function<void(const std::filesystem::path& file,
                                                       const std::filesystem::path& keptAs,
                                                       const std::vector<std::string>& toSetAgain)>;

    // The standard store over Paths::configFolder(), one per process.
    static std::shared_ptr<UserDefaults> standard();
    // Makes the standard store on a worker, so its files are read while the
    // caller does other work; standard() then waits for that store if it is
    // still being made. `then`, when given, runs next on that worker with the
    // store.
    static void loadStandardInBackground(std::function<void(const std::shared_ptr<UserDefaults>&)> then = nullptr);
    // A store over the files in `folder`; the program's domain is
    // `domainName` + ".plist".
    static std::shared_ptr<UserDefaults> make(std::filesystem::path folder,
                                              std::string domainName = "org.frelt.Frelt");
    // Writes pending changes of the standard store, if there is one. The
    // quit sequence calls it; it also runs at process exit.
    static void flushStandard();

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& domainName() const { return domainName_; }
    std::filesystem::path fileURL() const;
    std::filesystem::path globalDomainFileURL() const;
    std::vector<ReadProblem> readProblems() const;
    void setSaveFailureHandler(SaveFailureHandler handler);
    void setChangedElsewhereHandler(ChangedElsewhereHandler handler);

    // --- Reading. An absent key, or a value of another kind, reads as the
    // empty value of the type asked for.
    std::optional<Value> objectForKey(const std::string& key) const;
    // Numbers; texts "YES"/"true" (any case) or a non-zero number.
    bool boolForKey(const std::string& key) const;
    // Numbers (reals truncated, booleans 0/1); texts that start with a number.
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    // Texts; numbers in their plain decimal form.
    std::string stringForKey(const std::string& key) const;
    ValueArray arrayForKey(const std::string& key) const;
    // Empty unless the value is a list whose every element is a text.
    std::vector<std::string> stringArrayForKey(const std::string& key) const;
    ValueDictionary dictionaryForKey(const std::string& key) const;
    // Data only; nullopt for anything else.
    std::optional<Data> dataForKey(const std::string& key) const;
    // Bytes kept alive by their owner.
    struct SharedData {
        std::shared_ptr<const void> owner;
        std::span<const std::uint8_t> bytes;
        explicit operator bool() const { return owner != nullptr; }
    };
    // The same, shared rather than copied while the store still holds the
    // bytes it read from its file at the start (a moment after it, they are
    // left in the file); a copy of its own otherwise. None for anything else.
    SharedData sharedDataForKey(const std::string& key) const;
    // Whether lookup gives data under `key` and it is `data`, byte for byte;
    // nothing is copied (a stored archive can be megabytes).
    bool dataForKeyEquals(const std::string& key, std::span<const std::uint8_t> data) const;
    // Every key of every domain with the value lookup would give.
    ValueDictionary dictionaryRepresentation() const;

    // --- Writing. A null value removes the key. A value a property list
    // cannot hold (a null inside a list or dictionary) is refused and logged.
    void set(const std::string& key, Value value);
    void removeObjectForKey(const std::string& key);
    // The lowest domain: values that absent keys read as. Not saved.
    void registerDefaults(const ValueDictionary& defaults);

    // The stored domains by name: domainName() or globalDomain.
    std::optional<ValueDictionary> persistentDomainForName(const std::string& name) const;
    void setPersistentDomain(const ValueDictionary& domain, const std::string& name);
    void removePersistentDomainForName(const std::string& name);

    // Writes pending changes now, and the whole file when it was removed
    // since this store read or wrote it. True when everything is on disk.
    bool synchronize();
    // Why a save left the settings file as it was.
    struct SaveFailure {
        std::filesystem::path file;
        std::string reason;
    };
    // Writes pending changes now, for a save the user waits on (an import):
    // its failure is answered to the caller every time, rather than told to
    // the failure handler only when none was told before. The caller tells
    // the user, so it counts as told: the retried saves that follow are only
    // logged. None when everything is on disk.
    std::optional<SaveFailure> synchronizeAnswering();

    // --- Observing one key. The handler gets the key and the value lookup
    // now gives (nullopt when absent), once per change of that value,
    // whichever domain the change came from.
    using Observer = std::function<void(const std::string& key, const std::optional<Value>& value)>;
    [[nodiscard]] Subscription observe(const std::string& key, Observer observer);

private:
    struct OpenFile;
    // Where a large data value lies in a settings file.
    struct InFile {
        std::shared_ptr<const OpenFile> file;  // the file as read or written, also once the path is replaced
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::uint64_t checksum = 0;
        // The bytes themselves, while they are still held after the file was
        // read: handed out shared, and let go a moment after the start.
        SharedData held;
    };
    // Which file a path names, and in which state: another program's write
    // or replacement changes it.
    struct FileIdentity {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    static std::optional<FileIdentity> identityOf(const std::filesystem::path& file);
    struct Domain {
        std::string name;
        std::filesystem::path file;
        ValueDictionary values;
        std::uint64_t generation = 0;       // bumped by every change
        std::uint64_t savedGeneration = 0;  // what the file holds
        bool writable = true;               // false when an unreadable file could not be moved aside
        // Keys whose data lies in a file instead of `values`, which hold
        // empty data under them.
        std::map<std::string, InFile> inFile;
        bool largeDataToLeave = false;  // large data read is still to be left in the file
        bool heldToLetGo = false;       // data read at the start are still held beside the file
        std::optional<FileIdentity> known;  // the file as last read or written here
    };
    struct Change {
        std::string key;
        std::optional<Value> value;
        // False when no observer watched the key at the change: the value
        // was not copied for them, and none is told.
        bool observed = true;
    };

    UserDefaults(std::filesystem::path folder, std::string domainName);
    static std::shared_ptr<UserDefaults> standardIn(const std::filesystem::path& folder);
    void load(Domain& domain);
    // A domain's values from the file `read` holds; false, with the reason,
    // for a file that is no property list or whose top level is no dictionary.
    static bool readValues(Domain& domain, const std::shared_ptr<const MappedFile>& read, std::string& reason);
    std::optional<Value> lookupLocked(const std::string& key) const;
    // The value itself, where it is kept (with where its bytes lie when they
    // are in a file instead); a null value when no domain has it.
    struct Found {
        const Value* value = nullptr;
        const InFile* inFile = nullptr;
    };
    Found findLocked(const std::string& key) const;
    // The data left in a file, read back and checked; none when that fails.
    static std::optional<Data> readBack(const InFile& where, const std::string& key);
    // The value found with any data that lies in a file read back; none when
    // there is none or it cannot be read back.
    static std::optional<Value> wholeValue(const Found& found, const std::string& key);
    // A domain's values with every data read back from its file; the keys
    // whose data cannot be read back are left out (and named in `failedKeys`).
    static ValueDictionary wholeValues(ValueDictionary values, const std::map<std::string, InFile>& inFile,
                                       std::vector<std::string>* failedKeys = nullptr);
    // The regular file at `file`, opened to be read back later; none for anything else.
    static std::shared_ptr<const OpenFile> openToKeep(const std::filesystem::path& file);
    // Where the data under `keys` lie in `bytes`, the property list just
    // written to `file`'s path, checked there.
    static std::map<std::string, InFile> findInFile(const std::vector<std::string>& keys,
                                                    std::span<const std::uint8_t> bytes,
                                                    std::shared_ptr<const OpenFile> file);
    // The bytes of a domain's file, made under the lock from its values as
    // they are, the data left in its file given read back (`leftInFile`,
    // as found where `inFile` says); none when the data left in the file are
    // no longer those (the caller reads them back again).
    struct Written {
        std::optional<Data> bytes;
        std::string error;
        std::uint64_t generation = 0;
        std::vector<std::string> largeKeys;  // the keys of large data
    };
    std::optional<Written> writeLocked(const Domain& domain, const std::map<std::string, InFile>& inFile,
                                       const std::map<std::string, std::span<const std::uint8_t>>& leftInFile) const;
    // Leaves the large data read at the start in their files, unless the
    // domain changed since.
    void leaveLargeDataInFiles();
    // Leaves the data found in the file there.
    static void keepInFile(Domain& domain, std::map<std::string, InFile> found);
    Domain* domainNamed(const std::string& name);
    const Domain* domainNamed(const std::string& name) const;
    // Replaces a domain's values and returns the keys whose looked-up value changed.
    std::vector<Change> replaceLocked(Domain* domain, ValueDictionary values);
    void scheduleSaveLocked();
    // synchronize(), answering the first failure in `answer` when given
    // instead of telling the failure handler. `writeRemoved`: a file removed
    // since it was read or written is written again, changes or not.
    bool save(std::optional<SaveFailure>* answer, bool writeRemoved = true);
    void deliver(const std::vector<Change>& changes);

    const std::filesystem::path folder_;
    const std::string domainName_;
    std::shared_ptr<dispatch::Queue> queue_;

    mutable std::mutex m_;
    Domain app_;
    Domain global_;
    ValueDictionary registered_;
    std::vector<ReadProblem> readProblems_;
    SaveFailureHandler saveFailureHandler_;
    bool saveFailureTold_ = false;
    ChangedElsewhereHandler changedElsewhereHandler_;
    bool saveScheduled_ = false;
    ObserverList<Observer> observers_;
    // How many observers watch each key; a change of a key nobody watches
    // does not copy its value (a stored archive can be tens of megabytes).
    std::map<std::string, std::size_t> observedKeys_;

    std::mutex writeMutex_;  // one save at a time, in snapshot order
};

}  // namespace platform
