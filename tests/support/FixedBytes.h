#pragma once
// Bytes for tests that compare what is written with what earlier versions
// wrote: a fixed pattern with no run of equal bytes, and a hash that tells
// one written file from another (such files are too large to spell out).

#include <cstddef>
#include <cstdint>

#include "platform/foundation/Value.h"

namespace frelt::test {

inline platform::Data fixedPattern(std::size_t size, unsigned seed) {
    platform::Data d(size);
    for (std::size_t i = 0; i < size; ++i) d[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
    return d;
}

inline std::uint64_t fnv1a(const platform::Data& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

}  // namespace frelt::test
