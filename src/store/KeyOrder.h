#pragma once
// The order of a list's sort keys: positions of the keys sorted by byte
// value, equal keys in the order they were given (a stable sort).
//
// The lists sort tens of thousands of names at every rebuild. Each key's
// first sixteen bytes are held as two numbers, so that most comparisons are
// of numbers and only keys alike that far compare their texts.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace frelt {

namespace keyorder {

// Eight bytes of `key` from `at`, the first one highest, missing bytes 0: as
// numbers, two of these compare as the texts they come from, except that a
// text and the same text followed by zero bytes compare equal.
inline std::uint64_t word(std::string_view key, std::size_t at) {
    unsigned char bytes[8] = {};
    if (at < key.size()) std::memcpy(bytes, key.data() + at, std::min<std::size_t>(8, key.size() - at));
    std::uint64_t value;
    std::memcpy(&value, bytes, 8);
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
    return value;
}

}  // namespace keyorder

inline std::vector<std::uint32_t> stableKeyOrder(const std::vector<std::string_view>& keys, bool ascending = true) {
    struct Item {
        std::uint64_t first;
        std::uint64_t second;
        std::uint32_t position;
    };
    std::vector<Item> items;
    items.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        items.push_back({keyorder::word(keys[i], 0), keyorder::word(keys[i], 8), static_cast<std::uint32_t>(i)});
    auto less = [&](const Item& a, const Item& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second != b.second) return a.second < b.second;
        return keys[a.position] < keys[b.position];
    };
    if (ascending) std::stable_sort(items.begin(), items.end(), less);
    else std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return less(b, a); });
    std::vector<std::uint32_t> order;
    order.reserve(items.size());
    for (const Item& item : items) order.push_back(item.position);
    return order;
}

}  // namespace frelt
