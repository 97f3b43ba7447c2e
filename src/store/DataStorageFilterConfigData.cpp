#include "store/DataStorageFilterConfigData.h"

#include <algorithm>
#include <optional>

#include "platform/foundation/FailureHook.h"
#include "platform/foundation/Text.h"
#include "store/DataStorage.h"
#include "store/DataStorageFilterCurrentData.h"
#include "store/KeyOrder.h"
#include "store/Logging.h"

namespace frelt {

std::size_t allCasesIndex(ConfigEnumFilterType type) {
    const auto it = std::find(allConfigEnumFilterTypeCases.begin(), allConfigEnumFilterTypeCases.end(), type);
    if (it == allConfigEnumFilterTypeCases.end()) return 0;
    return static_cast<std::size_t>(it - allConfigEnumFilterTypeCases.begin());
}

namespace {

// Member predicates are fixed format texts; a parse failure is a programming
// error, so it fails loudly in every build.
platform::Predicate member(std::string_view format, const platform::ValueArray& arguments = {}) {
    std::string error;
    auto predicate = platform::Predicate::make(format, arguments, &error);
    if (!predicate) {
        platform::reportFailure("configuration filter predicate \"" + std::string(format) + "\": " + error);
        return platform::Predicate::value(false);
    }
    return std::move(*predicate);
}

std::optional<ListviewItemType> itemTypeOf(ConfigEnumFilterType type) {
    switch (type) {
        case ConfigEnumFilterType::applications:
            return ListviewItemType::application;
        case ConfigEnumFilterType::files:
            return ListviewItemType::file;
        case ConfigEnumFilterType::folders:
            return ListviewItemType::folder;
        case ConfigEnumFilterType::urls:
            return ListviewItemType::url;
        case ConfigEnumFilterType::all:
            break;
    }
    return std::nullopt;
}

// The search member for `field`, as written and on the entry's fields.
EntryPredicate searchMember(ConfigEnumFilterSearchFor field, const std::string& text) {
    using platform::text::containsCaseInsensitive;
    const platform::ValueArray argument{platform::Value(text)};
    switch (field) {
        case ConfigEnumFilterSearchFor::name:
            break;
        case ConfigEnumFilterSearchFor::tag:
            return {member("any tags contains[c] %@", argument), [text](const TableViewItem& e) {
                        const auto tags = e.tags();
                        return std::any_of(tags.begin(), tags.end(),
                                           [&](const std::string& tag) { return containsCaseInsensitive(tag, text); });
                    }};
        case ConfigEnumFilterSearchFor::comment:
            return {member("comment contains[c] %@", argument),
                    [text](const TableViewItem& e) { return containsCaseInsensitive(e.comment(), text); }};
        case ConfigEnumFilterSearchFor::path:
            return {member("path contains[c] %@", argument),
                    [text](const TableViewItem& e) { return containsCaseInsensitive(e.path(), text); }};
    }
    return {member("nameLowercased contains[c] %@", argument),
            [text](const TableViewItem& e) { return containsCaseInsensitive(e.nameLowercased(), text); }};
}

EntryPredicate isVisibleMember(bool visible) {
    return {member(visible ? "isVisible = true" : "isVisible = false"),
            [visible](const TableViewItem& e) { return e.isVisible() == visible; }};
}

EntryPredicate itemTypeMember(ListviewItemType type) {
    return {member("itemTypeRawValue = %@", {platform::Value(rawValue(type))}),
            [type](const TableViewItem& e) { return e.itemType() == type; }};
}

// Keys are compared by the scalar values of their composed forms; in UTF-8
// that is plain byte order of the NFC text.
std::string comparableKey(std::string_view value) {
    if (value.empty()) return DataStorageFilterConfigData::missingSortKey;
    return platform::text::nfc(platform::text::lowercased(value));
}

// A lower-cased name in ASCII (most are) is its own key.
bool isOwnNameKey(std::string_view name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z');
    });
}

// Whether the main window's name sort ordered `entry` by its key here: that
// sort compares the lower-cased name in composed form.
bool sortsByNameAsHere(const TableViewItem& entry) {
    const std::string& name = entry.nameLowercased();
    if (isOwnNameKey(name)) return true;
    const std::string there = platform::text::isASCII(name) ? name : platform::text::nfc(name);
    return DataStorageFilterConfigData::sortKey(entry, ConfigEnumSortingBy::name) == there;
}

}  // namespace

void DataStorageFilterConfigData::setConfigTableViewFilterActive(ConfigEnumFilterActive value) {
    if (value == filterActive_) return;
    filterActive_ = value;
    applyFilter();
}

void DataStorageFilterConfigData::setConfigTableViewFilterType(ConfigEnumFilterType value) {
    if (value == filterType_) return;
    filterType_ = value;
    applyFilter();
}

void DataStorageFilterConfigData::setConfigTableViewFilterSearchFor(ConfigEnumFilterSearchFor value) {
    if (value == filterSearchFor_) return;
    filterSearchFor_ = value;
    applyFilter();
}

void DataStorageFilterConfigData::setConfigTableViewSearchString(const std::string& value) {
    if (platform::text::canonicallyEqual(value, searchString_)) return;
    searchString_ = value;
    applyFilter();
}

EntryPredicate DataStorageFilterConfigData::filterPredicate() const {
    std::vector<EntryPredicate> members;
    switch (filterActive_) {
        case ConfigEnumFilterActive::activeOnly:
            members.push_back(isVisibleMember(true));
            break;
        case ConfigEnumFilterActive::inactiveOnly:
            members.push_back(isVisibleMember(false));
            break;
        case ConfigEnumFilterActive::all:
            break;
    }
    if (const auto type = itemTypeOf(filterType_)) members.push_back(itemTypeMember(*type));
    if (!searchString_.empty()) members.push_back(searchMember(filterSearchFor_, searchString_));
    // Tag entries belong to the main window only.
    members.push_back(EntryPredicate::notPredicate(itemTypeMember(ListviewItemType::tag)));
    return EntryPredicate::andPredicate(std::move(members));
}

std::string DataStorageFilterConfigData::sortKey(const TableViewItem& entry, ConfigEnumSortingBy column) {
    switch (column) {
        case ConfigEnumSortingBy::name:
            return comparableKey(entry.nameLowercased());
        case ConfigEnumSortingBy::tags: {
            const std::vector<std::string> tags = entry.tags();
            return comparableKey(tags.empty() ? std::string_view() : std::string_view(tags.front()));
        }
        case ConfigEnumSortingBy::hotkey: {
            const KeyCombo::Ptr& hotkey = entry.hotkey();
            return comparableKey(hotkey ? hotkey->keyEquivalent() : std::string());
        }
        case ConfigEnumSortingBy::comment:
            return comparableKey(entry.comment());
    }
    return missingSortKey;
}

std::vector<TableViewItem::Ptr> DataStorageFilterConfigData::filteredAndSorted(
    const std::vector<TableViewItem::Ptr>& entries) const {
    const EntryPredicate predicate = filterPredicate();
    FRELT_LOG(dataStorageConfigDataFilter, Info, "Filter-Predicate: %{public}@", predicate.predicateFormat());
    return sorted(predicate.filtered(entries));
}

std::vector<TableViewItem::Ptr> DataStorageFilterConfigData::sorted(
    const std::vector<TableViewItem::Ptr>& matching) const {
    // Each key is computed once; the sort is stable, so equal keys keep the
    // order of allData. A name that is its own key is compared where it
    // lies; the other keys are made into room made for all of them at once,
    // so that the views into it stay put.
    std::vector<std::string> made;
    made.reserve(matching.size());
    std::vector<std::string_view> keys;
    keys.reserve(matching.size());
    for (const auto& entry : matching) {
        if (sortingBy_ == ConfigEnumSortingBy::name && isOwnNameKey(entry->nameLowercased())) {
            keys.emplace_back(entry->nameLowercased());
            continue;
        }
        made.push_back(sortKey(*entry, sortingBy_));
        keys.emplace_back(made.back());
    }
    const std::vector<std::uint32_t> order =
        stableKeyOrder(keys, sortingOrder_ == ConfigEnumSortingOrder::ascending);

    std::vector<TableViewItem::Ptr> out;
    out.reserve(order.size());
    for (const std::uint32_t index : order) out.push_back(matching[index]);
    return out;
}

void DataStorageFilterConfigData::show(std::vector<TableViewItem::Ptr> list) {
    // The list is kept until the next rebuild: without the room a filter
    // grew it by, up to half of it again at 10,000 entries.
    list.shrink_to_fit();
    show(DataStorage::EntryArray::create(std::move(list)));
}

void DataStorageFilterConfigData::show(std::shared_ptr<DataStorage::EntryArray> list) {
    const std::shared_ptr<DataStorage> store = DataStorage::shared();
    store->setState(DatastorageState::changingCurrentDataConfig);
    store->setCurrentDataConfig(std::move(list));
}

void DataStorageFilterConfigData::applyFilter() {
    show(filteredAndSorted(DataStorage::shared()->allData()->toVector()));
}

void DataStorageFilterConfigData::applyFilter(const std::vector<TableViewItem::Ptr>& byName) {
    if (sortingBy_ != ConfigEnumSortingBy::name || sortingOrder_ != ConfigEnumSortingOrder::ascending) {
        applyFilter();
        return;
    }
    const EntryPredicate predicate = filterPredicate();
    FRELT_LOG(dataStorageConfigDataFilter, Info, "Filter-Predicate: %{public}@", predicate.predicateFormat());
    // Filtering a stably sorted list gives what sorting the filtered list
    // would, when the keys are the same.
    const std::vector<std::uint32_t> picked = predicate.passing(byName);
    // Nearly every name has the same key here as there, but finding out
    // takes a look at every name (and a composed copy of every name not in
    // ASCII): done for the whole order once, and again only once it changed.
    const std::uint64_t order = DataStorage::shared()->filterCurrentData()->entriesByNameSerial();
    if (!namesSortAlike_ || namesSortAlike_->first != order)
        namesSortAlike_.emplace(order, std::all_of(byName.begin(), byName.end(), [](const TableViewItem::Ptr& e) {
                                    return !e || sortsByNameAsHere(*e);
                                }));
    if (!namesSortAlike_->second &&
        !std::all_of(picked.begin(), picked.end(), [&](std::uint32_t i) { return sortsByNameAsHere(*byName[i]); })) {
        show(sorted(predicate.filtered(DataStorage::shared()->allData()->toVector())));
        return;
    }
    show(listOfPicked(byName, picked, DataStorage::shared()->currentDataConfig()->snapshot()));
}

}  // namespace frelt
