#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "store/KeyOrder.h"
#include "support/FreltTest.h"

using namespace frelt;

namespace {

// What the order must be: positions stably sorted by plain comparison of the keys.
std::vector<std::uint32_t> reference(const std::vector<std::string_view>& keys, bool ascending) {
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
    });
    return order;
}

}  // namespace

class KeyOrderTest : public FreltTest {};

// Keys alike in their first sixteen bytes (the part compared as numbers) and
// unlike after, a key and the same key followed by zero bytes, bytes above
// 0x7f (which order after ASCII), empty keys and repeated keys: every order
// is the plain stable sort's, ascending and descending.
TEST_F(KeyOrderTest, OrdersAsAStableSortOfTheKeysDoes) {
    using namespace std::string_literals;
    const std::vector<std::string> texts = {
        "entry 10000000000000000 b", "entry 10000000000000000 a", "entry 10000000000000000", "entry 1000000000000000",
        "entry 10000000", "entry 1", "ab", "ab\0"s, "ab\0\0c"s, "ab\0c"s, "", "", "\xc3\xa9mile", "emile", "zed",
        "\x7f", "\x80", "ab", "entry 10000000000000000 a", "0123456789abcdef", "0123456789abcdeg", "0123456789abcde",
    };
    std::vector<std::string_view> keys(texts.begin(), texts.end());
    for (const bool ascending : {true, false}) {
        EXPECT_EQ(stableKeyOrder(keys, ascending), reference(keys, ascending)) << (ascending ? "ascending" : "descending");
        std::vector<std::string_view> reversed(keys.rbegin(), keys.rend());
        EXPECT_EQ(stableKeyOrder(reversed, ascending), reference(reversed, ascending)) << "reversed";
    }
    EXPECT_TRUE(stableKeyOrder({}).empty());
}
