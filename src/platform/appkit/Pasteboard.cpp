/*
 * Holds copied or dragged content as a list of items, each a list of typed values, and converts
 * such lists to and from MIME entries. Desktop content arrives lazily: desktopContentsChanged
 * stores a reader, and the accessors and writers run it through readDesktopContents before they
 * touch items_; whenDesktopContentsRead is the asynchronous way to the same content. changeCount_
 * moves when content is cleared or the desktop replaces it, not when items are added, and it ties
 * an asynchronous answer to the content it was asked for. The write calls add to what is there, so
 * a fresh copy starts with clearContents.
 */
#include "platform/appkit/Pasteboard.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>

#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Text.h"

namespace platform {

namespace {

// These types have no custom MIME entry: they travel as the URI list or as plain text, and
// mimeTypeForPasteboardType answers an empty string for them.
bool isStandardType(const std::string& type) {
    return type == pasteboardtype::fileURL || type == pasteboardtype::URL || type == pasteboardtype::string ||
           type == pasteboardtype::filenames;
}

std::string textOf(const Data& bytes) { return std::string(bytes.begin(), bytes.end()); }
Data bytesOf(const std::string& text) { return Data(text.begin(), text.end()); }

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string s;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) s += separator;
        s += parts[i];
    }
    return s;
}

// Keeps empty pieces, so n separators give n + 1 pieces and an empty string gives one empty piece.
// pasteboardItemsFromMimeData depends on that count to match pieces to items.
std::vector<std::string> split(const std::string& s, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto at = s.find(separator, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Percent-encodes what a URL cannot hold as it stands: some programs put
// raw spaces or UTF-8 into their URI lists.
std::string encodeStrayCharacters(const std::string& s) {
    static const std::string unsafe = " \"<>{}|\\^`";
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // A percent sign stays only when two hex digits follow, so existing escapes are not
        // encoded twice: "a%20b" keeps its sign, while "100%" becomes "100%25".
        const bool strayPercent = c == '%' && !(i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2]));
        if (c >= 0x80 || c < 0x20 || unsafe.find(char(c)) != std::string::npos || strayPercent) {
            static const char* hex = "0123456789ABCDEF";
            // Each byte is encoded by itself, high four bits first: a UTF-8 "é", the bytes C3 A9,
            // becomes "%C3%A9".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// The item for one line of a URI list; none for lines that are no URL.
std::shared_ptr<PasteboardItem> itemForURI(const std::string& line) {
    auto url = URL::fromString(line);
    // The line is tried as it stands first, so a URL that already parses is never rewritten;
    // encoding is the second attempt.
    if (!url) url = URL::fromString(encodeStrayCharacters(line));
    if (!url) return nullptr;
    auto item = std::make_shared<PasteboardItem>();
    if (url->isFileURL() && (url->host().empty() || text::lowercased(url->host()) == "localhost")) {
        // "file://localhost/x" is the same file as "file:///x".
        std::string s = "file://" + url->percentEncodedPath();
        // The text was rebuilt from the path alone to drop the host, so the query and fragment
        // have to be put back by hand.
        if (url->query()) s += "?" + *url->query();
        if (url->fragment()) s += "#" + *url->fragment();
        item->setString(std::move(s), pasteboardtype::fileURL);
    } else {
        item->setString(url->absoluteString(), pasteboardtype::URL);
        // A link that is no local file also carries its text, so a reader that asks for strings
        // can take it. A local file gets no string here.
        item->setString(url->absoluteString(), pasteboardtype::string);
    }
    return item;
}

// The item for text handed over without a URI list. Text editors and
// terminals give a link written in their text so, and so do some browsers:
// text that is one link and nothing else (around it at most white space) is
// offered as that link too, beside the text as it came. Words, a sentence
// holding a link or several lines stay text.
std::shared_ptr<PasteboardItem> itemForText(std::string text) {
    auto item = std::make_shared<PasteboardItem>();
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(text);
    const bool oneWord = !trimmed.empty() && std::none_of(trimmed.begin(), trimmed.end(), [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) != 0;
    });
    if (oneWord) {
        // A link names where it leads: a host, or a file ("note:later" is
        // a word with a colon, not a link).
        const auto url = URL::fromUserString(trimmed);
        if (url && (!url->host().empty() || url->isFileURL()))
            if (auto link = itemForURI(url->absoluteString())) item = link;
    }
    // For a link this replaces or adds the string value beside the URL, so the text keeps the
    // white space around it that trimming took off for the test. It must come after the link item
    // is chosen, since itemForURI may have stored its own string.
    item->setString(std::move(text), pasteboardtype::string);
    return item;
}

struct PasteboardRegistry {
    std::map<std::string, std::shared_ptr<Pasteboard>> byName;
};

std::shared_ptr<PasteboardRegistry> registry() {
    return singleInstance<PasteboardRegistry>([] { return std::make_shared<PasteboardRegistry>(); });
}

// A writer over a fixed list of type and value pairs. It offers the types in the order given, and
// for a type listed twice the first value answers.
class ValuesWriter : public PasteboardWriting {
public:
    explicit ValuesWriter(std::vector<std::pair<std::string, Value>> values) : values_(std::move(values)) {}
    std::vector<std::string> writableTypesForPasteboard(const Pasteboard&) const override {
        std::vector<std::string> types;
        for (const auto& [type, value] : values_) types.push_back(type);
        return types;
    }
    std::optional<Value> pasteboardPropertyListForType(const std::string& type) const override {
        for (const auto& [t, value] : values_) {
            if (t == type) return value;
        }
        return std::nullopt;
    }

private:
    std::vector<std::pair<std::string, Value>> values_;
};

}  // namespace

// --- items

std::vector<std::string> PasteboardItem::types() const {
    std::vector<std::string> types;
    for (const auto& [type, value] : values_) types.push_back(type);
    return types;
}

bool PasteboardItem::hasType(const std::string& type) const {
    return std::any_of(values_.begin(), values_.end(), [&](const auto& v) { return v.first == type; });
}

std::optional<std::string> PasteboardItem::availableTypeFromArray(const std::vector<std::string>& types) const {
    for (const auto& t : types) {
        if (hasType(t)) return t;
    }
    return std::nullopt;
}

std::optional<Value> PasteboardItem::propertyListForType(const std::string& type) const {
    for (const auto& [t, value] : values_) {
        if (t == type) return value;
    }
    return std::nullopt;
}

// Text is returned as it is and data is taken byte for byte as text, with no check of its
// encoding. Values of other kinds give none, even though hasType says the type is there.
std::optional<std::string> PasteboardItem::stringForType(const std::string& type) const {
    auto v = propertyListForType(type);
    if (!v) return std::nullopt;
    if (auto s = v->asString()) return *s;
    if (auto d = v->asData()) return textOf(*d);
    return std::nullopt;
}

std::optional<Data> PasteboardItem::dataForType(const std::string& type) const {
    auto v = propertyListForType(type);
    if (!v) return std::nullopt;
    if (auto d = v->asData()) return *d;
    if (auto s = v->asString()) return bytesOf(*s);
    return std::nullopt;
}

// Replacing in place keeps a type at its first position, so types() reports the order in which
// types were first set and holds no duplicates.
void PasteboardItem::setPropertyList(Value value, const std::string& type) {
    for (auto& [t, v] : values_) {
        if (t == type) {
            v = std::move(value);
            return;
        }
    }
    values_.emplace_back(type, std::move(value));
}

std::vector<std::string> PasteboardItem::writableTypesForPasteboard(const Pasteboard&) const { return types(); }

std::optional<Value> PasteboardItem::pasteboardPropertyListForType(const std::string& type) const {
    return propertyListForType(type);
}

std::shared_ptr<PasteboardWriting> pasteboardWriterForURL(const URL& url) {
    if (url.isFileURL()) return std::make_shared<ValuesWriter>(std::vector<std::pair<std::string, Value>>{
        {pasteboardtype::fileURL, Value(url.absoluteString())}});
    return std::make_shared<ValuesWriter>(std::vector<std::pair<std::string, Value>>{
        {pasteboardtype::URL, Value(url.absoluteString())}, {pasteboardtype::string, Value(url.absoluteString())}});
}

std::shared_ptr<PasteboardWriting> pasteboardWriterForString(std::string text) {
    return std::make_shared<ValuesWriter>(
        std::vector<std::pair<std::string, Value>>{{pasteboardtype::string, Value(std::move(text))}});
}

// Accepts text or raw bytes, but only under the two URL types. Under fileURL the result must be a
// file URL; under URL a file URL passes too.
std::optional<URL> urlFromPasteboardPropertyList(const Value& value, const std::string& type) {
    if (type != pasteboardtype::fileURL && type != pasteboardtype::URL) return std::nullopt;
    std::optional<std::string> text;
    if (auto s = value.asString()) text = *s;
    else if (auto d = value.asData()) text = textOf(*d);
    if (!text) return std::nullopt;
    auto url = URL::fromString(*text);
    if (url && type == pasteboardtype::fileURL && !url->isFileURL()) return std::nullopt;
    return url;
}

// --- pasteboards

std::shared_ptr<Pasteboard> Pasteboard::general() { return withName(pasteboardname::general); }

// The registry keeps a reference to the pasteboard, so later calls with the same name return the
// same object with its content, even after the callers have let go of theirs.
std::shared_ptr<Pasteboard> Pasteboard::withName(const std::string& name) {
    auto r = registry();
    auto& slot = r->byName[name];
    if (!slot) slot = std::make_shared<Pasteboard>(name);
    return slot;
}

// Not entered in the registry: it lives as long as its callers hold it, and withName with the same
// name would make a different pasteboard. The atomic counter keeps the numbers apart between
// threads.
std::shared_ptr<Pasteboard> Pasteboard::withUniqueName() {
    static std::atomic<long> next{1};
    return std::make_shared<Pasteboard>("unique " + std::to_string(next++));
}

long Pasteboard::clearContents() {
    // A pending reader has to go along with the items; otherwise the next access would run it and
    // bring the old desktop content back.
    desktopReader_ = nullptr;
    items_.clear();
    ++changeCount_;
    changed();
    return changeCount_;
}

void Pasteboard::changed() {
    if (changeHandler_) {
        auto handler = changeHandler_;  // the handler may replace itself
        handler(*this);
    }
}

// Counts as a change but does not call the change handler, unlike clearContents and the write
// calls. A pending reader is dropped so that it cannot overwrite the items given here.
void Pasteboard::replaceItemsFromDesktop(std::vector<std::shared_ptr<PasteboardItem>> items) {
    desktopReader_ = nullptr;
    items_ = std::move(items);
    ++changeCount_;
}

// Only notes that the desktop has new content. items_ still holds the old items until a read, and
// the count moves at once so that callers can notice the change without paying for the transfer.
void Pasteboard::desktopContentsChanged(DesktopReader reader, LaterDesktopReader later) {
    desktopReader_ = std::move(reader);
    laterReader_ = desktopReader_ ? std::move(later) : nullptr;
    ++changeCount_;
}

// Runs the reader at most once per desktop change; later calls return at once. It is const because
// the const accessors call it to fill items_ on first use.
void Pasteboard::readDesktopContents() const {
    if (!desktopReader_) return;
    // Taken first: the reader may run the loop, and a change then leaves a
    // reader of its own.
    const auto reader = std::exchange(desktopReader_, nullptr);
    items_ = reader();
}

void Pasteboard::whenDesktopContentsRead(std::function<void()> done) {
    // Without a pending reader, or without an asynchronous one, `done` runs before this call
    // returns. Callers must be ready for both timings.
    if (!desktopReader_ || !laterReader_) {
        readDesktopContents();
        if (done) done();
        return;
    }
    if (done) waiting_.push_back(std::move(done));
    // Requests for the same content share one reading: two calls at count 7 queue two waiters but
    // start one reader. If the desktop changes to 8 and a third call comes, a new reading starts,
    // the answer for 7 is ignored, and the answer for 8 serves all three.
    if (readingChange_ == changeCount_) return;
    // Set before the reader is called, because the reader may answer at once and its callback
    // compares and resets this value.
    readingChange_ = changeCount_;
    const long change = changeCount_;
    // The weak reference keeps a slow reading from holding the pasteboard alive; if it is gone by
    // the time of the answer, the waiters are not called. shared_from_this needs a pasteboard
    // owned by a shared_ptr, as the factories here make them.
    const std::weak_ptr<Object> weak = shared_from_this();
    laterReader_([weak, change](std::optional<std::vector<std::shared_ptr<PasteboardItem>>> items) {
        auto me = std::static_pointer_cast<Pasteboard>(weak.lock());
        if (!me || me->readingChange_ != change) return;
        me->readingChange_.reset();
        // A change since (another copy, one of ours) left its own contents:
        // those are what a paste now takes.
        if (me->changeCount_ == change && me->desktopReader_) {
            // This point is reached only if nobody read the content synchronously in the meantime,
            // since that would have taken desktopReader_. An answer without items falls back to
            // the synchronous reader; an empty list is a valid answer and is stored.
            if (items) {
                me->desktopReader_ = nullptr;
                me->laterReader_ = nullptr;
                me->items_ = std::move(*items);
            } else {
                me->readDesktopContents();
            }
        }
        // The list is emptied before the waiters run, so one that asks for another reading queues
        // on a fresh list instead of changing the one being walked.
        for (auto& waiter : std::exchange(me->waiting_, {})) waiter();
    });
}

bool Pasteboard::writeObjects(const std::vector<std::shared_ptr<PasteboardWriting>>& writers) {
    // Pending desktop content is read first, because a later read would assign items_ and wipe out
    // what is appended here.
    readDesktopContents();
    bool all = true;
    for (const auto& writer : writers) {
        if (!writer) {
            all = false;
            continue;
        }
        auto item = std::make_shared<PasteboardItem>();
        for (const auto& type : writer->writableTypesForPasteboard(*this)) {
            // Values are fetched now and stored in a new item, so the writer is not needed
            // afterwards. A type without a value is skipped, and a writer that yields no value at
            // all adds no item.
            if (auto value = writer->pasteboardPropertyListForType(type)) item->setPropertyList(std::move(*value), type);
        }
        if (item->types().empty()) {
            all = false;
            continue;
        }
        items_.push_back(item);
    }
    changed();
    // False means at least one writer was null or gave nothing; the items of the other writers
    // have been added all the same.
    return all;
}

// Stores the caller's item itself, not a copy, so later changes to it show on the pasteboard
// without a call to the change handler.
void Pasteboard::addItem(const std::shared_ptr<PasteboardItem>& item) {
    if (!item) return;
    readDesktopContents();
    items_.push_back(item);
    changed();
}

std::optional<std::vector<std::shared_ptr<PasteboardItem>>> Pasteboard::pasteboardItems() const {
    readDesktopContents();
    if (items_.empty()) return std::nullopt;
    return items_;
}

std::vector<std::string> Pasteboard::types() const {
    readDesktopContents();
    std::vector<std::string> types;
    bool files = false;
    for (const auto& item : items_) {
        for (const auto& t : item->types()) {
            if (std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
            files = files || t == pasteboardtype::fileURL;
        }
    }
    // The filenames type is derived: it is offered as soon as one item has a file URL, though no
    // item stores it. Items with {fileURL} and {string, fileURL} give fileURL, string, filenames.
    if (files && std::find(types.begin(), types.end(), pasteboardtype::filenames) == types.end())
        types.push_back(pasteboardtype::filenames);
    return types;
}

std::optional<std::string> Pasteboard::availableTypeFromArray(const std::vector<std::string>& wanted) const {
    const auto offered = types();
    // The order of `wanted` decides, not the order on the pasteboard, so callers list their
    // preferred type first.
    for (const auto& t : wanted) {
        if (std::find(offered.begin(), offered.end(), t) != offered.end()) return t;
    }
    return std::nullopt;
}

std::optional<std::string> Pasteboard::stringForType(const std::string& type) const {
    readDesktopContents();
    for (const auto& item : items_) {
        // The first item that has the type settles the answer; if its value cannot be turned into
        // text, later items are not tried.
        if (item->hasType(type)) return item->stringForType(type);
    }
    return std::nullopt;
}

std::optional<Data> Pasteboard::dataForType(const std::string& type) const {
    readDesktopContents();
    for (const auto& item : items_) {
        if (item->hasType(type)) return item->dataForType(type);
    }
    return std::nullopt;
}

std::optional<Value> Pasteboard::propertyListForType(const std::string& type) const {
    readDesktopContents();
    // Builds the path list from the file URLs of all items, one path per item in item order. Items
    // without a usable file URL are passed over, and none is returned instead of an empty list.
    if (type == pasteboardtype::filenames) {
        ValueArray paths;
        for (const auto& item : items_) {
            auto v = item->propertyListForType(pasteboardtype::fileURL);
            if (!v) continue;
            if (auto url = urlFromPasteboardPropertyList(*v, pasteboardtype::fileURL)) paths.emplace_back(url->path());
        }
        if (paths.empty()) return std::nullopt;
        return Value(std::move(paths));
    }
    for (const auto& item : items_) {
        if (item->hasType(type)) return item->propertyListForType(type);
    }
    return std::nullopt;
}

bool Pasteboard::setPropertyList(Value value, const std::string& type) {
    readDesktopContents();
    if (type == pasteboardtype::filenames) {
        auto list = value.asArray();
        if (!list) return false;
        // Every entry is checked before any item is added, so a list with one bad entry is refused
        // whole and the pasteboard stays as it was. The second loop relies on this when it
        // dereferences the strings.
        for (const auto& entry : *list) {
            auto path = entry.asString();
            if (!path || path->empty()) return false;
        }
        for (const auto& entry : *list) {
            auto item = std::make_shared<PasteboardItem>();
            item->setString(URL::fileURL(*entry.asString()).absoluteString(), pasteboardtype::fileURL);
            items_.push_back(item);
        }
        changed();
        return true;
    }
    // A single value belongs to the first item, which is made if there is none. After three items
    // have been written, setting a string changes the first and leaves the other two alone.
    if (items_.empty()) items_.push_back(std::make_shared<PasteboardItem>());
    items_.front()->setPropertyList(std::move(value), type);
    changed();
    return true;
}

bool Pasteboard::setString(std::string string, const std::string& type) {
    return setPropertyList(Value(std::move(string)), type);
}

bool Pasteboard::setData(Data data, const std::string& type) { return setPropertyList(Value(std::move(data)), type); }

// --- MIME conversion

std::string mimeTypeForPasteboardType(const std::string& type) {
    if (type.empty() || isStandardType(type)) return {};
    return "application/x-" + type;
}

std::vector<MimeEntry> mimeDataFromPasteboardItems(const std::vector<std::shared_ptr<PasteboardItem>>& items) {
    std::vector<MimeEntry> entries;
    std::vector<std::string> uris, texts, customTypes;
    for (const auto& item : items) {
        if (auto s = item->stringForType(pasteboardtype::fileURL)) uris.push_back(*s);
        else if (auto u = item->stringForType(pasteboardtype::URL)) uris.push_back(*u);
        if (auto t = item->stringForType(pasteboardtype::string)) texts.push_back(*t);
        for (const auto& type : item->types()) {
            if (!mimeTypeForPasteboardType(type).empty() &&
                std::find(customTypes.begin(), customTypes.end(), type) == customTypes.end())
                customTypes.push_back(type);
        }
    }
    // A URI list ends each line with CR LF, the last one included, while texts are joined by LF
    // with none at the end.
    if (!uris.empty()) entries.push_back({mimetype::uriList, bytesOf(join(uris, "\r\n") + "\r\n")});
    if (!texts.empty()) entries.push_back({mimetype::plainText, bytesOf(join(texts, "\n"))});
    for (const auto& type : customTypes) {
        std::vector<std::string> pieces;
        for (const auto& item : items) {
            if (auto s = item->stringForType(type)) pieces.push_back(*s);
        }
        // A zero byte separates the pieces, in item order. Items without the type leave no empty
        // piece: if the first and third of three items have it, two pieces are sent.
        entries.push_back({mimeTypeForPasteboardType(type), bytesOf(join(pieces, std::string(1, '\0')))});
    }
    return entries;
}

std::vector<std::shared_ptr<PasteboardItem>> pasteboardItemsFromMimeData(const std::vector<MimeEntry>& entries) {
    std::vector<std::shared_ptr<PasteboardItem>> items;
    for (const auto& e : entries) {
        if (text::lowercased(e.mimeType) != mimetype::uriList) continue;
        for (auto line : split(textOf(e.bytes), '\n')) {
            // Splitting at LF and dropping a trailing CR takes both line endings. Empty lines and
            // lines starting with "#", the format's comments, make no item.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line.front() == '#') continue;
            if (auto item = itemForURI(line)) items.push_back(item);
        }
        break;
    }
    // Text is used only when the URI list gave nothing, since a program that sends both usually
    // describes the same content twice.
    if (items.empty()) {
        for (const auto& e : entries) {
            const std::string type = text::lowercased(e.mimeType);
            if (type != mimetype::plainText && type != "text/plain") continue;
            items.push_back(itemForText(textOf(e.bytes)));
            break;
        }
    }
    const std::string prefix = "application/x-";
    // Counted before custom types are added, so items made for one custom type do not change how
    // the next one is matched.
    const std::size_t carriers = items.size();
    for (const auto& e : entries) {
        if (e.mimeType.rfind(prefix, 0) != 0) continue;
        const std::string type = e.mimeType.substr(prefix.size());
        // Only reverse-DNS names: other programs' private formats stay out.
        if (type.find('.') == std::string::npos) continue;
        const auto pieces = split(textOf(e.bytes), '\0');
        // As many pieces as items means one piece each: two URIs with "a", zero byte, "b" give the
        // first item "a" and the second "b". With three pieces the match is unclear, and each
        // becomes an item of its own. With no URIs or text the count is 0, which a split never
        // yields, so new items are made.
        if (pieces.size() == carriers) {
            for (std::size_t i = 0; i < carriers; ++i) items[i]->setString(pieces[i], type);
            continue;
        }
        for (const auto& piece : pieces) {
            auto item = std::make_shared<PasteboardItem>();
            item->setString(piece, type);
            items.push_back(item);
        }
    }
    return items;
}

}  // namespace platform
