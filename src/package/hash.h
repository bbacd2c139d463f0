// Hash tables keyed by strings that come from documents or from callers.
// Such keys can be chosen to collide under a fixed hash, so every table
// hashes with SipHash under a key drawn at random once per process.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace packspan::package {

struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// The `count` (below 8) bytes at `p` as a little-endian word, read on a
// little-endian machine without a loop: two loads that may overlap, whose
// common bytes agree.
inline std::uint64_t littleEndianTail(const char* p, std::size_t count) {
  if (count >= 4) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + count - 4, 4);
    return std::uint64_t{low} | std::uint64_t{high} << (8 * (count - 4));
  }
  if (count == 0) return 0;
  const auto byte = [&](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(p[at])} << (8 * at); };
  return byte(0) | byte(count / 2) | byte(count - 1);
}

// SipHash-c-d of `bytes` under `key` (c compression rounds per 8-byte word,
// d finalization rounds), as the reference defines it: words read little
// endian, the length in the top byte of the last word.
template <int C, int D>
std::uint64_t sipHash(const HashKey& key, std::string_view bytes) {
  std::uint64_t v0 = 0x736f6d6570736575ull ^ key.k0;
  std::uint64_t v1 = 0x646f72616e646f6dull ^ key.k1;
  std::uint64_t v2 = 0x6c7967656e657261ull ^ key.k0;
  std::uint64_t v3 = 0x7465646279746573ull ^ key.k1;
  auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  auto round = [&]() {
    // clang-format off
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    // clang-format on
  };
  auto compress = [&](std::uint64_t m) {
    v3 ^= m;
    for (int i = 0; i < C; ++i) round();
    v0 ^= m;
  };
  const char* const p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&m, p + i, 8);  // one load
    } else {
      for (int j = 0; j < 8; ++j) m |= std::uint64_t{static_cast<unsigned char>(p[i + j])} << (8 * j);
    }
    compress(m);
  }
  std::uint64_t last = static_cast<std::uint64_t>(n) << 56;
  if constexpr (std::endian::native == std::endian::little) {
    last |= littleEndianTail(p + i, n - i);
  } else {
    for (std::size_t j = 0; i + j < n; ++j) last |= std::uint64_t{static_cast<unsigned char>(p[i + j])} << (8 * j);
  }
  compress(last);
  v2 ^= 0xff;
  for (int r = 0; r < D; ++r) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// Drawn from the kernel's random bytes on first use, then fixed for the process.
const HashKey& processHashKey();

// The hash of every table below: SipHash-1-3 under the process key.
inline std::uint64_t hashString(std::string_view bytes) { return sipHash<1, 3>(processHashKey(), bytes); }

// A set of strings that remembers the order of first insertion: entry i is
// the i-th distinct key inserted. Keys are views; the caller keeps their
// bytes alive for as long as the index is used. Open addressing with linear
// probing, at most half full.
class StringIndex {
 public:
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;

  // `expected`: how many distinct keys to make room for up front.
  explicit StringIndex(std::size_t expected = 0);

  // The index of `key`; a key not yet present becomes entry size() and
  // `inserted` is set. `hash` is hashString(key), for callers that look a
  // key up in several tables.
  std::uint32_t insert(std::string_view key, std::uint64_t hash, bool& inserted);
  std::uint32_t insert(std::string_view key, bool& inserted) { return insert(key, hashString(key), inserted); }
  // The index of `key`, or kAbsent.
  std::uint32_t find(std::string_view key, std::uint64_t hash) const;
  std::uint32_t find(std::string_view key) const { return find(key, hashString(key)); }

  std::uint32_t size() const { return static_cast<std::uint32_t>(entries_.size()); }
  std::string_view key(std::uint32_t index) const { return entries_[index].key; }
  std::uint64_t hash(std::uint32_t index) const { return entries_[index].hash; }

 private:
  struct Entry {
    std::string_view key;
    std::uint64_t hash;
  };
  // The slot holding `key`, or the empty slot where it would go.
  std::size_t probe(std::string_view key, std::uint64_t hash) const;
  void rehash(std::size_t slotCount);

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // entry index + 1; 0 is an empty slot
};

}  // namespace packspan::package
