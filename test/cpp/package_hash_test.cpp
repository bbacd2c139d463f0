// The seeded hash and the insertion-ordered string index behind the
// version diff.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/hash.h"

namespace packspan::package {
namespace {

// The reference vectors: key 00 01 .. 0f, message 00 01 .. (n-1).
TEST(Hash, SipHash24MatchesTheReferenceVectors) {
  const HashKey key{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
  std::string message;
  for (int i = 0; i < 15; ++i) message += static_cast<char>(i);
  // Every length of the last, partial word, alone and after a whole one.
  const std::uint64_t expected[] = {
      0x726fdb47dd0e0e31ull, 0x74f839c593dc67fdull, 0x0d6c8009d9a94f5aull, 0x85676696d7fb7e2dull,
      0xcf2794e0277187b7ull, 0x18765564cd99a68dull, 0xcbc9466e58fee3ceull, 0xab0200f58b01d137ull,
      0x93f5f5799a932462ull, 0x9e0082df0ba9e4b0ull, 0x7a5dbbc594ddb9f3ull, 0xf4b32f46226bada7ull,
      0x751e8fbc860ee5fbull, 0x14ea5627c0843d90ull, 0xf723ca908e7af2eeull, 0xa129ca6149be45e5ull};
  for (std::size_t length = 0; length < 16; ++length) {
    EXPECT_EQ((sipHash<2, 4>(key, message.substr(0, length))), expected[length]) << length;
  }
}

TEST(Hash, ProcessKeyIsFixedAndNotZero) {
  const HashKey& key = processHashKey();
  EXPECT_EQ(&key, &processHashKey());
  EXPECT_NE(key.k0 | key.k1, 0u);
  EXPECT_EQ(hashString("1.0.0"), hashString(std::string("1.0.0")));
}

TEST(StringIndex, KeepsFirstInsertionOrderAcrossGrowth) {
  std::vector<std::string> keys;
  for (int i = 0; i < 1000; ++i) keys.push_back(std::to_string(i * 7 % 1000) + ".0.0");
  keys.push_back("");  // the empty key is a key
  StringIndex index;
  bool inserted = false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(index.insert(keys[i], inserted), i);
    EXPECT_TRUE(inserted);
  }
  // Again, in reverse: every key is found at its first position.
  for (std::size_t i = keys.size(); i-- > 0;) {
    EXPECT_EQ(index.insert(keys[i], inserted), i);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(index.find(keys[i]), i);
  }
  ASSERT_EQ(index.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(index.key(static_cast<std::uint32_t>(i)), keys[i]);
  EXPECT_EQ(index.find("1000.0.0"), StringIndex::kAbsent);
  EXPECT_EQ(index.find("1.0.0 "), StringIndex::kAbsent);
  EXPECT_EQ(StringIndex().find(""), StringIndex::kAbsent);
}

}  // namespace
}  // namespace packspan::package
