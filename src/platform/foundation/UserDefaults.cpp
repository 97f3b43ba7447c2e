#include "platform/foundation/UserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ReadFile.h"
#include "platform/foundation/ScratchAllocator.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"
#include "platform/log/Log.h"

namespace platform {

namespace {

const Log& log() {
    static const Log* l = new Log(Paths::bundleIdentifier, "UserDefaults");
    return *l;
}

// A copy of large data on huge pages: the copy of an archive of many
// entries, taken under the lock, otherwise faults in fresh memory a page at
// a time while every other caller waits.
Data copyOf(std::span<const std::uint8_t> held) {
    Data copy;
    copy.reserve(held.size());
    scratch::adviseHugePages(copy.data(), held.size());
    copy.assign(held.begin(), held.end());
    return copy;
}

bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && (a.data() == b.data() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// A property list holds no null, so a null inside a list or dictionary
// would make the whole file unwritable.
bool storable(const Value& v) {
    if (v.isNull()) return false;
    if (auto a = v.asArray()) {
        for (const auto& e : *a) {
            if (!storable(e)) return false;
        }
    }
    if (auto d = v.asDictionary()) {
        for (const auto& [k, e] : *d) {
            if (!storable(e)) return false;
        }
    }
    return true;
}

std::string_view trimmedLeft(const std::string& s) {
    std::string_view v(s);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\n')) v.remove_prefix(1);
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    return v;
}

// The number a text starts with, read without regard to the locale.
std::optional<double> leadingNumber(const std::string& s) {
    const std::string_view v = trimmedLeft(s);
    double d = 0;
    auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    if (ec != std::errc() || ptr == v.data()) return std::nullopt;
    return d;
}

// The shortest decimal text that reads back as the same number, whatever the locale.
std::string plainNumber(double d) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::filesystem::path asideName(const std::filesystem::path& file, const std::string& why = "corrupt") {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
    std::filesystem::path aside = file.string() + "." + why + "-" + stamp;
    std::error_code ec;
    for (int n = 1; std::filesystem::exists(aside, ec); ++n) {
        aside = file.string() + "." + why + "-" + stamp + "-" + std::to_string(n);
    }
    return aside;
}

// Whether `fd` holds `bytes` at `offset`, read a block at a time, so that the
// value is never held twice.
bool holdsAt(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> block(std::min<std::size_t>(bytes.size(), 256 * 1024));
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t n = std::min(block.size(), bytes.size() - done);
        if (!readAt(fd, offset + done, block.data(), n) || std::memcmp(block.data(), bytes.data() + done, n) != 0)
            return false;
        done += n;
    }
    return true;
}

bool isLarge(const Value& value) {
    const Data* data = value.asData();
    return data && data->size() >= UserDefaults::inFileMinimumSize;
}

// Where `data` lies byte for byte in `bytes`. A binary property list holds
// data as it is; an XML one does not.
std::optional<std::uint64_t> locate(std::string_view bytes, const Data& data) {
    if (data.empty() || data.size() > bytes.size()) return std::nullopt;
    // Found by its first bytes, each place compared whole: a search for the
    // whole value costs many times more.
    const std::size_t probe = std::min<std::size_t>(data.size(), 64);
    const char* const last = bytes.data() + (bytes.size() - data.size());  // the last place it could start
    for (const char* from = bytes.data(); from <= last;) {
        const void* at = ::memmem(from, static_cast<std::size_t>(last - from) + probe, data.data(), probe);
        if (!at) return std::nullopt;
        const char* candidate = static_cast<const char*>(at);
        if (std::memcmp(candidate, data.data(), data.size()) == 0)
            return static_cast<std::uint64_t>(candidate - bytes.data());
        from = candidate + 1;
    }
    return std::nullopt;
}

// Tells bytes read back from those that were left in the file; not meant to
// resist anyone who wants to fool it.
std::uint64_t checksumOf(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t a = 0x9e3779b97f4a7c15ull ^ size, b = 0xc2b2ae3d27d4eb4full;
    std::size_t i = 0;
    // Two independent lanes: the multiplications of one need not wait for the other's.
    for (; i + 16 <= size; i += 16) {
        std::uint64_t x, y;
        std::memcpy(&x, bytes + i, 8);
        std::memcpy(&y, bytes + i + 8, 8);
        a = (a ^ x) * 0xff51afd7ed558ccdull;
        b = (b ^ y) * 0xc4ceb9fe1a85ec53ull;
        a ^= a >> 29;
        b ^= b >> 31;
    }
    for (; i < size; ++i) a = (a ^ bytes[i]) * 0x100000001b3ull;
    return a ^ (b * 0x9e3779b97f4a7c15ull);
}

std::uint64_t checksumOf(const Data& bytes) { return checksumOf(bytes.data(), bytes.size()); }

std::mutex& standardMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::weak_ptr<UserDefaults>& standardInstance() {
    static auto* w = new std::weak_ptr<UserDefaults>;
    return *w;
}

}  // namespace

struct UserDefaults::OpenFile {
    explicit OpenFile(int descriptor) : fd(descriptor) {}
    ~OpenFile() { ::close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    const int fd;
};

// --- Making -----------------------------------------------------------------

std::shared_ptr<UserDefaults> UserDefaults::standard() { return standardIn(Paths::configFolder()); }

std::shared_ptr<UserDefaults> UserDefaults::standardIn(const std::filesystem::path& folder) {
    return singleInstance<UserDefaults>([&folder] {
        auto defaults = make(folder, Paths::bundleIdentifier);
        {
            std::lock_guard lock(standardMutex());
            standardInstance() = defaults;
        }
        static std::once_flag atExit;
        std::call_once(atExit, [] { std::atexit([] { UserDefaults::flushStandard(); }); });
        return defaults;
    });
}

void UserDefaults::loadStandardInBackground(std::function<void(const std::shared_ptr<UserDefaults>&)> then) {
    // The folder is found here: the worker must not read the environment
    // while the caller's thread may change it (the toolkit removes variables
    // it has taken over as it starts).
    dispatch::Queue::global()->async([folder = Paths::configFolder(), then = std::move(then)] {
        const auto defaults = standardIn(folder);
        if (then) then(defaults);
    });
}

void UserDefaults::flushStandard() {
    std::shared_ptr<UserDefaults> defaults;
    {
        std::lock_guard lock(standardMutex());
        defaults = standardInstance().lock();
    }
    if (defaults) defaults->synchronize();
}

std::shared_ptr<UserDefaults> UserDefaults::make(std::filesystem::path folder, std::string domainName) {
    auto defaults = std::shared_ptr<UserDefaults>(new UserDefaults(std::move(folder), std::move(domainName)));
    const auto toLeave = [](const Domain& d) { return d.largeDataToLeave || d.heldToLetGo; };
    if (toLeave(defaults->app_) || toLeave(defaults->global_)) {
        // Later, not while the program starts and waits for its settings.
        defaults->queue_->after(saveDelay, [weak = std::weak_ptr<UserDefaults>(defaults)] {
            if (auto self = weak.lock()) self->leaveLargeDataInFiles();
        });
    }
    return defaults;
}

UserDefaults::UserDefaults(std::filesystem::path folder, std::string domainName)
    : folder_(std::move(folder)),
      domainName_(std::move(domainName)),
      queue_(dispatch::Queue::makeSerial(domainName_ + ".UserDefaults")) {
    app_.name = domainName_;
    app_.file = folder_ / (domainName_ + ".plist");
    global_.name = globalDomain;
    global_.file = folder_ / globalDomainFileName;
    load(app_);
    load(global_);
}

UserDefaults::~UserDefaults() {
    // Changes not yet written go to disk now rather than being lost.
    synchronize();
}

std::filesystem::path UserDefaults::fileURL() const { return app_.file; }
std::filesystem::path UserDefaults::globalDomainFileURL() const { return global_.file; }

std::vector<UserDefaults::ReadProblem> UserDefaults::readProblems() const {
    std::lock_guard lock(m_);
    return readProblems_;
}

void UserDefaults::setSaveFailureHandler(SaveFailureHandler handler) {
    std::lock_guard lock(m_);
    saveFailureHandler_ = std::move(handler);
}

void UserDefaults::setChangedElsewhereHandler(ChangedElsewhereHandler handler) {
    std::lock_guard lock(m_);
    changedElsewhereHandler_ = std::move(handler);
}

std::optional<UserDefaults::FileIdentity> UserDefaults::identityOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                        static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

namespace {

// Keeps the file `path` leads to under a name of its own beside it, as it is:
// a second name for it where the file system allows (no space needed on a
// full disk), a copy elsewhere. None, with the reason, when neither works.
std::optional<std::filesystem::path> keepChangedFile(const std::filesystem::path& path, std::string& error) {
    const auto target = resolvedWriteTarget(path);
    if (!target) {
        error = "it is a loop of symbolic links";
        return std::nullopt;
    }
    const auto aside = asideName(*target, "changed-elsewhere");
    if (::link(target->c_str(), aside.c_str()) == 0) return aside;
    std::error_code ec;
    if (std::filesystem::copy_file(*target, aside, ec)) return aside;
    std::filesystem::remove(aside, ec);
    error = "another program changed it, and that version could not be kept aside (" + ec.message() + ")";
    return std::nullopt;
}

// A reason that names `file` the way a failed write does (what failed, the
// file in quotes, why), without it. Where the words before it need it
// ("the folder of", "a temporary file for") it reads "it", not a sentence
// that breaks off.
std::string withoutQuotedPath(std::string reason, const std::filesystem::path& file) {
    const std::string quoted = " \"" + file.string() + "\"";
    const auto at = reason.find(quoted);
    if (at == std::string::npos) return reason;
    const std::string_view before = std::string_view(reason).substr(0, at);
    const bool needsObject = before.ends_with(" of") || before.ends_with(" for") || before.ends_with(" hold");
    reason.replace(at, quoted.size(), needsObject ? " it" : "");
    return reason;
}

}  // namespace

// The large data of a binary file are held where they were read, shared,
// until a moment after the start (the entries decoded from them meanwhile
// need no copy of their own), and read back from the file after that.
bool UserDefaults::readValues(Domain& domain, const std::shared_ptr<const MappedFile>& read, std::string& reason) {
    using Kind = BinaryPropertyList::Kind;
    const std::string_view bytes = read->bytes();
    if (!bytes.starts_with("bplist")) {
        auto result = PropertyList::read(bytes);
        if (!result || !result.value->isDictionary()) {
            reason = result ? "its top level is not a dictionary" : result.error;
            return false;
        }
        domain.values = std::move(*result.value->asDictionary());
        // Not as they are in the file: looked for again later, in vain.
        for (const auto& [key, value] : domain.values) domain.largeDataToLeave |= isLarge(value);
        return true;
    }
    const auto plist = BinaryPropertyList::open(bytes, reason);
    if (!plist) return false;
    const auto top = plist->top();
    if (plist->kind(top) != Kind::Dictionary) {
        reason = "its top level is not a dictionary";
        return false;
    }
    std::shared_ptr<const OpenFile> file;
    for (std::uint64_t i = 0, n = plist->size(top); i < n; ++i) {
        std::string key = plist->string(plist->keyAt(top, i));
        const auto object = plist->valueAt(top, i);
        const auto data = plist->kind(object) == Kind::Data ? plist->dataInPlace(object) : std::nullopt;
        if (data && data->size() >= inFileMinimumSize && !file) {
            const int fd = read->duplicateDescriptor();
            if (fd >= 0) file = std::make_shared<const OpenFile>(fd);
        }
        // As a read would, the last of a repeated key counts.
        if (!data || data->size() < inFileMinimumSize || !file) {
            domain.inFile.erase(key);
            domain.values.insert_or_assign(std::move(key), plist->value(object));
            continue;
        }
        const std::span held(reinterpret_cast<const std::uint8_t*>(data->data()), data->size());
        domain.inFile.insert_or_assign(key, InFile{file, static_cast<std::uint64_t>(data->data() - bytes.data()),
                                                   held.size(), checksumOf(held.data(), held.size()),
                                                   SharedData{read, held}});
        domain.values.insert_or_assign(std::move(key), Value(Data{}));
        domain.heldToLetGo = true;
    }
    return true;
}

void UserDefaults::load(Domain& domain) {
    removeStaleTemporaryFiles(domain.file);
    std::string linkProblem;
    resolvedWriteTarget(domain.file, &linkProblem);
    if (!linkProblem.empty()) log().write(LogLevel::Error, "The settings file " + domain.file.string() + ": " + linkProblem);
    std::error_code ec;
    if (!std::filesystem::exists(domain.file, ec)) return;
    std::string reason;
    if (auto file = mapRegularFile(domain.file, maximumFileSize, &reason)) {
        if (readValues(domain, std::make_shared<const MappedFile>(std::move(*file)), reason)) {
            domain.known = identityOf(domain.file);
            return;
        }
        domain.values.clear();
        domain.inFile.clear();
        domain.heldToLetGo = domain.largeDataToLeave = false;
    }
    // Moved, not copied: the file stays byte for byte what it was (a link
    // stays a link), and whatever it is no longer stands where saves go.
    const auto aside = asideName(domain.file);
    std::filesystem::rename(domain.file, aside, ec);
    if (ec) {
        // Never overwrite what could not be read and could not be kept.
        domain.writable = false;
        readProblems_.push_back(ReadProblem{domain.file, std::nullopt, reason});
        log().write(LogLevel::Error, "Cannot read the settings file " + domain.file.string() + " (" + reason +
                                         ") nor move it aside (" + ec.message() +
                                         "); changes to these settings will not be saved.");
        return;
    }
    readProblems_.push_back(ReadProblem{domain.file, aside, reason});
    log().write(LogLevel::Error, "Cannot read the settings file " + domain.file.string() + " (" + reason +
                                     "); kept it as " + aside.string() + " and started with empty settings.");
}

// --- Large data in the file -------------------------------------------------

std::shared_ptr<const UserDefaults::OpenFile> UserDefaults::openToKeep(const std::filesystem::path& file) {
    // Never waits on a pipe put in the file's place.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    auto opened = std::make_shared<const OpenFile>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    return opened;
}

std::map<std::string, UserDefaults::InFile> UserDefaults::findInFile(const std::vector<std::string>& keys,
                                                                     std::span<const std::uint8_t> bytes,
                                                                     std::shared_ptr<const OpenFile> file) {
    std::map<std::string, InFile> found;
    if (!file || keys.empty()) return found;
    // Found where the list itself says they lie, not searched for.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string error;
    const auto plist = BinaryPropertyList::open(text, error);
    if (!plist) return found;
    for (const auto& key : keys) {
        const auto value = plist->find(plist->top(), key);
        const auto data = value ? plist->dataInPlace(*value) : std::nullopt;
        if (!data || data->empty()) continue;
        const auto offset = static_cast<std::uint64_t>(data->data() - text.data());
        const std::span<const std::uint8_t> written(bytes.data() + offset, data->size());
        // The file may have been replaced since it was written.
        if (!holdsAt(file->fd, offset, written)) continue;
        found[key] = InFile{file, offset, written.size(), checksumOf(written.data(), written.size()), {}};
    }
    return found;
}

std::optional<UserDefaults::Written> UserDefaults::writeLocked(
    const Domain& domain, const std::map<std::string, InFile>& inFile,
    const std::map<std::string, std::span<const std::uint8_t>>& leftInFile) const {
    // Only data read back from where they still lie stand for the empty
    // values the domain holds in their place.
    if (domain.inFile.size() != inFile.size()) return std::nullopt;
    for (const auto& [key, where] : domain.inFile) {
        const auto was = inFile.find(key);
        if (was == inFile.end() || was->second.file != where.file || was->second.offset != where.offset ||
            was->second.size != where.size || was->second.held.bytes.data() != where.held.bytes.data())
            return std::nullopt;
    }
    Written written;
    written.generation = domain.generation;
    for (const auto& [key, value] : domain.values)
        if (leftInFile.contains(key) || isLarge(value)) written.largeKeys.push_back(key);
    // Written from the values where they lie: a copy of them first doubled
    // the work and the memory of every save over an archive of many entries.
    written.bytes = PropertyList::writeBinary(domain.values, leftInFile, &written.error);
    return written;
}

void UserDefaults::leaveLargeDataInFiles() {
    for (Domain* d : {&app_, &global_}) {
        {
            std::lock_guard lock(m_);
            // Those found at the start are in the file already: only let go.
            if (std::exchange(d->heldToLetGo, false))
                for (auto& [key, where] : d->inFile) where.held = {};
            if (!std::exchange(d->largeDataToLeave, false)) continue;
        }
        // Read again through the descriptor that is kept: what it holds is
        // what the values are looked for in.
        const auto file = openToKeep(d->file);
        struct stat info {};
        if (!file || ::fstat(file->fd, &info) != 0 || static_cast<std::uintmax_t>(info.st_size) > maximumFileSize)
            continue;
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        if (!readAt(file->fd, 0, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size())) continue;
        // Found under the lock, by one comparison of each value's bytes, so
        // that no value is copied; their checksums are taken from the file's
        // bytes outside it.
        std::map<std::string, InFile> found;
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(m_);
            generation = d->generation;
            for (const auto& [key, value] : d->values) {
                if (!isLarge(value) || d->inFile.count(key)) continue;
                if (const auto offset = locate(bytes, *value.asData()))
                    found[key] = InFile{file, *offset, value.asData()->size(), 0, {}};
            }
        }
        if (found.empty()) continue;
        for (auto& [key, where] : found)
            where.checksum = checksumOf(reinterpret_cast<const std::uint8_t*>(bytes.data()) + where.offset, where.size);
        std::lock_guard lock(m_);
        // Only while the domain holds what was found.
        if (d->generation == generation) keepInFile(*d, std::move(found));
    }
}

void UserDefaults::keepInFile(Domain& domain, std::map<std::string, InFile> found) {
    for (auto& [key, where] : found) {
        const auto it = domain.values.find(key);
        if (it == domain.values.end()) continue;
        it->second = Value(Data{});
        domain.inFile[key] = std::move(where);
    }
}

std::optional<Data> UserDefaults::readBack(const InFile& where, const std::string& key) {
    if (where.held) return copyOf(where.held.bytes);
    Data bytes;
    scratch::resizeOnHugePages(bytes, static_cast<std::size_t>(where.size));
    if (readAt(where.file->fd, where.offset, bytes.data(), bytes.size()) && checksumOf(bytes) == where.checksum)
        return bytes;
    log().write(LogLevel::Error, "The value of \"" + key +
                                     "\" can no longer be read back from the settings file it was read from or "
                                     "saved to: another program changed the file in place.");
    return std::nullopt;
}

std::optional<Value> UserDefaults::wholeValue(const Found& found, const std::string& key) {
    if (!found.value) return std::nullopt;
    if (!found.inFile) return *found.value;
    auto bytes = readBack(*found.inFile, key);
    if (!bytes) return std::nullopt;
    return Value(std::move(*bytes));
}

ValueDictionary UserDefaults::wholeValues(ValueDictionary values, const std::map<std::string, InFile>& inFile,
                                          std::vector<std::string>* failedKeys) {
    for (const auto& [key, where] : inFile) {
        const auto it = values.find(key);
        if (it == values.end()) continue;
        if (auto bytes = readBack(where, key)) {
            it->second = Value(std::move(*bytes));
        } else {
            // Left out rather than given as empty data.
            values.erase(it);
            if (failedKeys) failedKeys->push_back(key);
        }
    }
    return values;
}

// --- Reading ----------------------------------------------------------------

UserDefaults::Found UserDefaults::findLocked(const std::string& key) const {
    for (const Domain* d : {&app_, &global_}) {
        const auto it = d->values.find(key);
        if (it == d->values.end()) continue;
        const auto where = d->inFile.find(key);
        return Found{&it->second, where == d->inFile.end() ? nullptr : &where->second};
    }
    const auto it = registered_.find(key);
    return it == registered_.end() ? Found{} : Found{&it->second, nullptr};
}

std::optional<Value> UserDefaults::lookupLocked(const std::string& key) const {
    return wholeValue(findLocked(key), key);
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(m_);
    return lookupLocked(key);
}

bool UserDefaults::boolForKey(const std::string& key) const {
    const auto v = objectForKey(key);
    if (!v) return false;
    if (v->isNumber()) return v->asBool().value_or(false);
    if (auto s = v->asString()) {
        const std::string lower = text::asciiLowercased(trimmedLeft(*s));
        if (lower == "yes" || lower == "true") return true;
        const auto n = leadingNumber(*s);
        return n && *n != 0;
    }
    return false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    const auto v = objectForKey(key);
    if (!v) return 0;
    if (v->isNumber()) return v->asInteger().value_or(0);
    if (auto s = v->asString()) {
        const auto n = leadingNumber(*s);
        if (n && std::isfinite(*n) && std::fabs(*n) < 9.2e18) return static_cast<std::int64_t>(*n);
    }
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    const auto v = objectForKey(key);
    if (!v) return 0.0;
    if (v->isNumber()) return v->asDouble().value_or(0.0);
    if (auto s = v->asString()) return leadingNumber(*s).value_or(0.0);
    return 0.0;
}

float UserDefaults::floatForKey(const std::string& key) const { return static_cast<float>(doubleForKey(key)); }

std::string UserDefaults::stringForKey(const std::string& key) const {
    const auto v = objectForKey(key);
    if (!v) return {};
    if (auto s = v->asString()) return *s;
    if (v->isBool()) return *v->asBool() ? "1" : "0";
    if (v->isInteger() || v->isUnsignedInteger()) return v->description();
    if (v->isReal()) return plainNumber(*v->asDouble());
    return {};
}

ValueArray UserDefaults::arrayForKey(const std::string& key) const {
    const auto v = objectForKey(key);
    if (v && v->isArray()) return *v->asArray();
    return {};
}

std::vector<std::string> UserDefaults::stringArrayForKey(const std::string& key) const {
    std::vector<std::string> out;
    const auto v = objectForKey(key);
    if (!v || !v->isArray()) return out;
    for (const auto& element : *v->asArray()) {
        if (!element.isString()) return {};
        out.push_back(*element.asString());
    }
    return out;
}

ValueDictionary UserDefaults::dictionaryForKey(const std::string& key) const {
    const auto v = objectForKey(key);
    if (v && v->isDictionary()) return *v->asDictionary();
    return {};
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const {
    // Archives of thousands of entries: copied once, not through a copy of
    // the value; read back from their file outside the lock.
    InFile where;
    {
        std::lock_guard lock(m_);
        const Found found = findLocked(key);
        if (!found.value || !found.value->isData()) return std::nullopt;
        if (!found.inFile) return copyOf(*found.value->asData());
        where = *found.inFile;
    }
    return readBack(where, key);
}

UserDefaults::SharedData UserDefaults::sharedDataForKey(const std::string& key) const {
    {
        std::lock_guard lock(m_);
        const Found found = findLocked(key);
        if (!found.value || !found.value->isData()) return {};
        if (found.inFile && found.inFile->held) return found.inFile->held;
    }
    auto bytes = dataForKey(key);
    if (!bytes) return {};
    auto copy = std::make_shared<const Data>(std::move(*bytes));
    return SharedData{copy, *copy};
}

bool UserDefaults::dataForKeyEquals(const std::string& key, std::span<const std::uint8_t> data) const {
    InFile where;
    {
        std::lock_guard lock(m_);
        const Found found = findLocked(key);
        if (!found.value || !found.value->isData()) return false;
        if (!found.inFile) return sameBytes(*found.value->asData(), data);
        if (const auto& held = found.inFile->held) return sameBytes(held.bytes, data);
        where = *found.inFile;
    }
    return where.size == data.size() && holdsAt(where.file->fd, where.offset, data);
}

ValueDictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(m_);
    ValueDictionary all = registered_;
    for (const Domain* d : {&global_, &app_}) {
        for (auto& [k, v] : wholeValues(d->values, d->inFile)) all[k] = std::move(v);
    }
    return all;
}

// --- Writing ----------------------------------------------------------------

UserDefaults::Domain* UserDefaults::domainNamed(const std::string& name) {
    if (name == app_.name) return &app_;
    if (name == global_.name) return &global_;
    return nullptr;
}

const UserDefaults::Domain* UserDefaults::domainNamed(const std::string& name) const {
    return const_cast<UserDefaults*>(this)->domainNamed(name);
}

std::vector<UserDefaults::Change> UserDefaults::replaceLocked(Domain* domain, ValueDictionary values) {
    std::set<std::string> keys;
    for (const auto& [k, v] : domain ? domain->values : registered_) keys.insert(k);
    for (const auto& [k, v] : values) keys.insert(k);
    std::vector<std::pair<std::string, std::optional<Value>>> before;
    for (const auto& k : keys) before.emplace_back(k, lookupLocked(k));

    if (domain) {
        domain->values = std::move(values);
        domain->inFile.clear();
        ++domain->generation;
        scheduleSaveLocked();
    } else {
        registered_ = std::move(values);
    }

    std::vector<Change> changes;
    for (auto& [k, old] : before) {
        auto now = lookupLocked(k);
        if (now != old) changes.push_back(Change{k, std::move(now)});
    }
    return changes;
}

void UserDefaults::set(const std::string& key, Value value) {
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    if (!storable(value)) {
        log().write(LogLevel::Error, "Refused to store a value with a null inside under the key \"" + key + "\"");
        return;
    }
    std::vector<Change> changes;
    {
        std::lock_guard lock(m_);
        // The program's domain comes first, so the new value is what lookup
        // gives from now on. It is compared where the old one lies, and
        // copied only for a change: archives of thousands of entries are
        // tens of megabytes.
        const Found old = findLocked(key);
        const bool changed =
            !old.value ||
            !(old.inFile ? value.isData() && old.inFile->size == value.asData()->size() &&
                               (old.inFile->held ? sameBytes(old.inFile->held.bytes, *value.asData())
                                                 : holdsAt(old.inFile->file->fd, old.inFile->offset, *value.asData()))
                         : *old.value == value);
        // The program's own value already: nothing to store or save. Views
        // that keep their state here set it at every layout, and a save
        // writes the whole file (with the entries' archive, megabytes).
        if (!changed && app_.values.contains(key)) return;
        Value& stored = app_.values[key];
        stored = std::move(value);
        // Held in memory until it is saved, when it is left in the new file.
        app_.inFile.erase(key);
        ++app_.generation;
        scheduleSaveLocked();
        if (changed) {
            if (observedKeys_.contains(key)) changes.push_back(Change{key, stored});
            else changes.push_back(Change{key, std::nullopt, false});
        }
    }
    deliver(changes);
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::vector<Change> changes;
    {
        std::lock_guard lock(m_);
        auto it = app_.values.find(key);
        if (it == app_.values.end()) return;
        auto old = lookupLocked(key);
        app_.values.erase(it);
        app_.inFile.erase(key);
        ++app_.generation;
        scheduleSaveLocked();
        auto now = lookupLocked(key);
        if (now != old) changes.push_back(Change{key, std::move(now)});
    }
    deliver(changes);
}

void UserDefaults::registerDefaults(const ValueDictionary& defaults) {
    std::vector<Change> changes;
    {
        std::lock_guard lock(m_);
        ValueDictionary merged = registered_;
        for (const auto& [k, v] : defaults) {
            if (v.isNull()) merged.erase(k);
            else merged[k] = v;
        }
        changes = replaceLocked(nullptr, std::move(merged));
    }
    deliver(changes);
}

std::optional<ValueDictionary> UserDefaults::persistentDomainForName(const std::string& name) const {
    std::lock_guard lock(m_);
    const Domain* domain = domainNamed(name);
    if (!domain) return std::nullopt;
    return wholeValues(domain->values, domain->inFile);
}

void UserDefaults::setPersistentDomain(const ValueDictionary& values, const std::string& name) {
    for (const auto& [k, v] : values) {
        if (!storable(v)) {
            log().write(LogLevel::Error, "Refused to store a domain with a null under the key \"" + k + "\"");
            return;
        }
    }
    std::vector<Change> changes;
    {
        std::lock_guard lock(m_);
        Domain* domain = domainNamed(name);
        if (!domain) {
            log().write(LogLevel::Error, "Unknown settings domain \"" + name + "\"");
            return;
        }
        changes = replaceLocked(domain, values);
    }
    deliver(changes);
}

void UserDefaults::removePersistentDomainForName(const std::string& name) { setPersistentDomain({}, name); }

void UserDefaults::scheduleSaveLocked() {
    if (saveScheduled_) return;
    saveScheduled_ = true;
    std::weak_ptr<UserDefaults> weak = weak_from_this();
    queue_->after(saveDelay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->m_);
            self->saveScheduled_ = false;
        }
        // The save that follows a change writes changes only.
        self->save(nullptr, false);
    });
}

bool UserDefaults::synchronize() { return save(nullptr); }

std::optional<UserDefaults::SaveFailure> UserDefaults::synchronizeAnswering() {
    // A save held back by another program's rewrite of the file is no
    // failure: it was told with the rewrite, and the values go out again.
    std::optional<SaveFailure> failure;
    (void)save(&failure);
    return failure;
}

bool UserDefaults::save(std::optional<SaveFailure>* answer, bool writeRemoved) {
    std::lock_guard writing(writeMutex_);
    // Looked at outside the lock: the disk may be slow. Only a file this
    // store read or wrote (known) counts as removed.
    const bool appGone = writeRemoved && !identityOf(app_.file);
    const bool globalGone = writeRemoved && !identityOf(global_.file);
    struct Pending {
        Domain* domain;
        std::filesystem::path file;
        std::optional<FileIdentity> known;
    };
    std::vector<Pending> pending;
    bool ok = true;
    {
        std::lock_guard lock(m_);
        for (Domain* d : {&app_, &global_}) {
            const bool removed = d->known && (d == &app_ ? appGone : globalGone);
            if (d->generation == d->savedGeneration && !removed) continue;
            if (!d->writable) {
                ok = false;  // kept in memory only: the unreadable file stays as it is
                if (answer && !*answer)
                    *answer = SaveFailure{d->file, "it could not be read when Frelt started and could not be moved "
                                                   "aside, so Frelt saves nothing over it in this run"};
                continue;
            }
            pending.push_back(Pending{d, d->file, d->known});
        }
    }
    for (auto& p : pending) {
        std::string error;
        // Data left in the file is read back outside the lock, then the file
        // is made under it from the values as they are then. A value that
        // can no longer be read back would be saved as gone: nothing is
        // written until it is set again. Should the data left in the file
        // change meanwhile (a set, or a value just left there), they are
        // read back again.
        std::vector<std::string> lost;
        std::optional<Data> bytes;
        std::uint64_t generation = 0;
        std::vector<std::string> largeKeys;
        for (int attempt = 0;; ++attempt) {
            std::map<std::string, InFile> inFile;
            {
                std::lock_guard lock(m_);
                inFile = p.domain->inFile;
            }
            std::map<std::string, Data> readBackData;
            std::map<std::string, std::span<const std::uint8_t>> leftInFile;
            lost.clear();
            for (const auto& [key, where] : inFile) {
                // Held bytes stay alive with `inFile`.
                if (where.held) {
                    leftInFile[key] = where.held.bytes;
                } else if (auto back = readBack(where, key)) {
                    leftInFile[key] = readBackData[key] = std::move(*back);
                } else {
                    lost.push_back(key);
                }
            }
            if (!lost.empty()) {
                error = "the value of \"" + lost.front() + "\" could not be read back";
                break;
            }
            std::optional<Written> written;
            {
                std::lock_guard lock(m_);
                written = writeLocked(*p.domain, inFile, leftInFile);
            }
            if (written) {
                bytes = std::move(written->bytes);
                error = std::move(written->error);
                generation = written->generation;
                largeKeys = std::move(written->largeKeys);
                break;
            }
            if (attempt == 8) {
                error = "its values kept changing while they were saved";
                break;
            }
        }
        // What another program made of the file since this store last read
        // or wrote it is kept, not silently replaced by this save. Also when
        // its rewrite in place took values this store had left there: the
        // save then waits for them, and what is kept is the other program's
        // version, told as such rather than as a failure to save.
        std::optional<std::filesystem::path> keptAs;
        std::optional<FileIdentity> changedTo;
        bool keptElsewhere = true;
        if (const auto now = identityOf(p.file); (bytes || !lost.empty()) && now && now != p.known) {
            std::string keepError;
            keptAs = keepChangedFile(p.file, keepError);
            keptElsewhere = keptAs.has_value();
            changedTo = now;
            if (!keptAs) error = keepError;
        }
        const bool saved = bytes && keptElsewhere && writeFileAtomically(p.file, *bytes, &error);
        if (keptAs && bytes && !saved) {
            // The other program's version is still the file (the disk full,
            // say): told now, the owner would say that its own settings were
            // saved over it. The next save that can be made keeps it aside,
            // and tells, afresh.
            std::error_code ec;
            std::filesystem::remove(*keptAs, ec);
            keptAs.reset();
        }
        if (keptAs) {
            log().write(LogLevel::Error, "The settings file " + p.file.string() +
                                             " was changed by another program; kept that version as " +
                                             keptAs->string() + (lost.empty() ? " before saving" : ""));
            ChangedElsewhereHandler tell;
            {
                std::lock_guard lock(m_);
                // Kept once: a save held back for the values it lost finds it as known.
                p.domain->known = changedTo;
                tell = changedElsewhereHandler_;
            }
            if (tell) tell(p.file, *keptAs, lost);
        }
        if (!saved) {
            ok = false;
            // The reasons of a write name the file, which is named here already.
            const std::string reason = withoutQuotedPath(error, p.file);
            log().write(LogLevel::Error, "Cannot save the settings file " + p.file.string() + ": " + reason);
            // Values gone with the other program's rewrite were told with it.
            if (keptAs && !lost.empty()) continue;
            if (answer) {
                if (!*answer) *answer = SaveFailure{p.file, reason};
                std::lock_guard lock(m_);
                saveFailureTold_ = true;
                continue;
            }
            SaveFailureHandler tell;
            {
                std::lock_guard lock(m_);
                if (!saveFailureTold_ && saveFailureHandler_) {
                    saveFailureTold_ = true;
                    tell = saveFailureHandler_;
                }
            }
            if (tell) tell(p.file, reason);
            continue;
        }
        // The large data now lies in the new file; checked there before the
        // lock is taken.
        auto found = findInFile(largeKeys, *bytes, openToKeep(p.file));
        const auto written = identityOf(p.file);
        std::lock_guard lock(m_);
        p.domain->known = written;
        p.domain->savedGeneration = generation;
        // Only values the domain still holds unchanged.
        if (p.domain->generation == generation) keepInFile(*p.domain, std::move(found));
    }
    if (ok && !pending.empty()) {
        // Saving works again: a failure that comes later (the disk full
        // once more) is news to the user, and is told too.
        std::lock_guard lock(m_);
        saveFailureTold_ = false;
    }
    return ok;
}

// --- Observing --------------------------------------------------------------

Subscription UserDefaults::observe(const std::string& key, Observer observer) {
    // Counted while the observer is held: the count drops when the last
    // copy of its handler goes, whichever way the subscription ends.
    struct Counted {
        std::weak_ptr<UserDefaults> owner;
        std::string key;
        ~Counted() {
            const auto self = owner.lock();
            if (!self) return;
            std::lock_guard lock(self->m_);
            const auto it = self->observedKeys_.find(key);
            if (it != self->observedKeys_.end() && --it->second == 0) self->observedKeys_.erase(it);
        }
    };
    {
        std::lock_guard lock(m_);
        ++observedKeys_[key];
    }
    std::shared_ptr<Counted> counted(new Counted{weak_from_this(), key});
    return observers_.add([key, observer = std::move(observer), counted = std::move(counted)](
                              const std::string& changed, const std::optional<Value>& value) {
        if (changed == key) observer(changed, value);
    });
}

void UserDefaults::deliver(const std::vector<Change>& changes) {
    if (changes.empty()) return;
    for (const auto& change : changes) {
        if (!change.observed) continue;
        observers_.forEach([&](const Observer& observer) { observer(change.key, change.value); });
    }
    ValueDictionary userInfo;
    NotificationCenter::defaultCenter().post(
        Notification{didChangeNotification, {}, static_cast<const void*>(this), std::move(userInfo)});
}

}  // namespace platform
