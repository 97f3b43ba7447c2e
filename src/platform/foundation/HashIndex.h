#pragma once
// Numbers by key in one table, for the archive writers, which look up every
// string and object of an archive once: hundreds of thousands of them for a
// large list. A node-based map makes one allocation per key, scattered over
// the heap, which each look-up and the final free then wait for; here the
// keys lie in one array (open addressing, linear probing, at most three
// quarters full), with part of their hashes beside them so that a probe
// compares a text only when those agree. Keys are small values (views,
// pointers) that stay valid for the index's life; the numbers are below
// 2^32 - 1 (an archive's objects are counted by them); nothing is ever
// removed. A large table lies on huge pages (ScratchAllocator).

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/foundation/ScratchAllocator.h"

namespace platform {

template <class Key, class Hash = std::hash<Key>>
class HashIndex {
public:
    // Room for `count` keys without growing.
    void reserve(std::size_t count) {
        if (tooFull(count, slots_.size())) rehash(std::bit_ceil(std::max<std::size_t>(16, count + count / 3 + 1)));
    }

    // The number held for `key`, if any.
    std::optional<std::uint64_t> find(const Key& key) const {
        if (slots_.empty()) return std::nullopt;
        const std::uint64_t hash = mixed(key);
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (slot.value == kEmpty) return std::nullopt;
            if (slot.tag == tag && slot.key == key) return slot.value;
        }
    }

    // The number held for `key` and false; or, for a key not held yet,
    // `value`, now held for it, and true.
    std::pair<std::uint64_t, bool> tryEmplace(const Key& key, std::uint64_t value) {
        if (tooFull(size_ + 1, slots_.size())) rehash(std::max<std::size_t>(16, 2 * slots_.size()));
        const std::uint64_t hash = mixed(key);
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
            Slot& slot = slots_[i];
            if (slot.value == kEmpty) {
                slot = Slot{key, tag, static_cast<std::uint32_t>(value)};
                ++size_;
                return {value, true};
            }
            if (slot.tag == tag && slot.key == key) return {slot.value, false};
        }
    }

    std::size_t size() const { return size_; }

private:
    // No number ever reaches this: it marks a free slot.
    static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
    struct Slot {
        Key key{};
        std::uint32_t tag = 0;  // the high half of the key's hash; the low bits place it
        std::uint32_t value = kEmpty;
    };

    static bool tooFull(std::size_t count, std::size_t capacity) { return 4 * count > 3 * capacity; }

    std::size_t mask() const { return slots_.size() - 1; }

    // The table is indexed by the low bits: the standard hash of a pointer is
    // the address itself, whose low bits are the same for every allocation.
    static std::uint64_t mixed(const Key& key) {
        std::uint64_t h = static_cast<std::uint64_t>(Hash{}(key));
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return h;
    }

    void rehash(std::size_t capacity) {
        Slots old(capacity);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.value == kEmpty) continue;
            std::size_t i = mixed(slot.key) & mask();
            while (slots_[i].value != kEmpty) i = (i + 1) & mask();
            slots_[i] = slot;
        }
    }

    using Slots = std::vector<Slot, ScratchAllocator<Slot>>;
    Slots slots_;
    std::size_t size_ = 0;
};

}  // namespace platform
