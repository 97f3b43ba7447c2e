#include "platform/foundation/HashIndex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

using platform::HashIndex;

// Texts equal in content but lying apart are one key; every key keeps the
// number it was first given, through many growths of the table.
TEST(HashIndexTest, EqualTextsAreOneKeyAndKeepTheirFirstNumberAsTheTableGrows) {
    std::vector<std::string> texts, copies;
    for (int i = 0; i < 5000; ++i) texts.push_back("entry " + std::to_string(i));
    copies = texts;
    texts.push_back("");
    copies.push_back("");
    HashIndex<std::string_view> index;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto [number, added] = index.tryEmplace(texts[i], i);
        ASSERT_TRUE(added) << texts[i];
        ASSERT_EQ(number, i);
    }
    EXPECT_EQ(index.size(), texts.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        ASSERT_EQ(index.find(copies[i]), i) << copies[i];
        const auto [number, added] = index.tryEmplace(copies[i], 999999);
        EXPECT_FALSE(added);
        EXPECT_EQ(number, i);
    }
    EXPECT_EQ(index.size(), texts.size());
    EXPECT_FALSE(index.find("entry 5000"));
    EXPECT_FALSE(HashIndex<std::string_view>{}.find("anything")) << "an empty index finds nothing";
}

// Addresses of allocations share their low bits; the index must still tell
// them apart and find each (the writer keys objects by address).
TEST(HashIndexTest, AddressesOfAllocationsAreFoundEachByItself) {
    std::vector<std::unique_ptr<int>> objects;
    for (int i = 0; i < 20000; ++i) objects.push_back(std::make_unique<int>(i));
    HashIndex<const void*> index;
    index.reserve(100);  // grows past what was reserved
    for (std::size_t i = 0; i < objects.size(); ++i) ASSERT_TRUE(index.tryEmplace(objects[i].get(), i).second);
    for (std::size_t i = 0; i < objects.size(); ++i) ASSERT_EQ(index.find(objects[i].get()), i);
    const int other = 0;
    EXPECT_FALSE(index.find(&other));

    HashIndex<const void*> reserved;
    reserved.reserve(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) reserved.tryEmplace(objects[i].get(), i);
    for (std::size_t i = 0; i < objects.size(); i += 97) EXPECT_EQ(reserved.find(objects[i].get()), i);
}
