// Where documents are placed: small ones share blocks with documents of
// about their size, large ones get a block each, a refused input takes
// nothing, and whitespace around a value is not kept beyond a little.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "package/document_store.h"
#include "package/package_document.h"

namespace packspan::package {
namespace {

// A document of exactly `size` bytes (at least 12): a string member padded.
std::string documentOf(std::size_t size) { return "{\"r\":\"" + std::string(size - 8, 'r') + "\"}"; }

Placed loaded(DocumentStore& store, const std::string& text) {
  Loaded result = PackageDocument::load(text, store);
  EXPECT_TRUE(result.ok()) << text.substr(0, 40);
  EXPECT_EQ(result.value().document->text().view(), text);
  return result.value();
}

TEST(DocumentStore, DocumentsOfOneSizeShareBlocksAndOthersDoNot) {
  DocumentStore store;
  const std::string small = documentOf(1000);
  std::vector<Placed> placed;
  for (std::size_t i = 0; i < 3 * DocumentStore::kShareBy; ++i) placed.push_back(loaded(store, small));
  std::set<DocumentBlock*> blocks;
  for (const Placed& p : placed) {
    blocks.insert(p.block);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.document) % DocumentStore::kAlign, 0u);
  }
  // Each block holds kShareBy documents of this size with their headers
  // (1 KiB or 2 KiB each): a few blocks for all, only the last still filled.
  EXPECT_GE(blocks.size(), 2u);
  EXPECT_LE(blocks.size(), 4u);
  for (DocumentBlock* block : blocks) EXPECT_EQ(block->open(), block == placed.back().block);
  for (const Placed& p : placed) EXPECT_EQ(p.document->text().view(), small);  // none overwrote another

  // Of another size, another block; above the shared sizes, one each.
  const Placed other = loaded(store, documentOf(100));
  EXPECT_EQ(blocks.count(other.block), 0u);
  const std::string large = documentOf(DocumentStore::kSharedUpTo + 1);
  const Placed a = loaded(store, large);
  const Placed b = loaded(store, large);
  EXPECT_NE(a.block, b.block);
  EXPECT_FALSE(a.block->open());
  EXPECT_LE(a.block->capacity(), 2 * large.size());
}

TEST(DocumentStore, RefusedInputTakesNoRoom) {
  DocumentStore store;
  const std::string good = documentOf(500);
  const Placed first = loaded(store, good);
  for (const std::string& bad : {documentOf(500) + "x", std::string("{\"a\":"), std::string(600, '[')}) {
    EXPECT_FALSE(PackageDocument::load(bad, store).ok());
  }
  const Placed second = loaded(store, good);
  // The next document follows the first one directly.
  EXPECT_EQ(first.block, second.block);
  const std::size_t step = sizeof(PackageDocument) + good.size();
  EXPECT_EQ(
      reinterpret_cast<const char*>(second.document) - reinterpret_cast<const char*>(first.document),
      static_cast<std::ptrdiff_t>((step + DocumentStore::kAlign - 1) / DocumentStore::kAlign * DocumentStore::kAlign));
  EXPECT_EQ(first.document->text().view(), good);
}

TEST(DocumentStore, WideWhitespaceIsNotKept) {
  DocumentStore store;
  const std::string value = documentOf(100);
  for (const std::size_t pad : {std::size_t{10}, std::size_t{20000}, DocumentStore::kSharedUpTo * 4}) {
    const std::string text = std::string(pad, ' ') + value + std::string(pad, '\n');
    const Loaded result = PackageDocument::load(text, store);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().document->text().view(), value);
    EXPECT_EQ(result.value().document->placeInInput(0).offset, pad);
    // A block of its own keeps the value, not the whitespace.
    if (!result.value().block->open()) {
      EXPECT_LT(result.value().block->capacity(), value.size() + 4096);
    }
  }
}

TEST(DocumentStore, BlocksGoWithTheirLastHolder) {
  DocumentStore store;
  const std::string doc = documentOf(2000);
  const Placed first = loaded(store, doc);
  ASSERT_TRUE(first.block->open());
  first.block->hold();
  first.block->hold();
  EXPECT_FALSE(DocumentStore::letGo(first.block));
  EXPECT_EQ(loaded(store, doc).block, first.block);  // still filled
  EXPECT_TRUE(DocumentStore::letGo(first.block));    // freed, and no longer filled
  const Placed next = loaded(store, doc);
  EXPECT_TRUE(next.block->open());
  EXPECT_EQ(next.document->text().view(), doc);
}

TEST(DocumentStore, BlocksKnowWhereTheirDocumentsStart) {
  DocumentStore store;
  const std::string doc = documentOf(100);
  std::vector<std::size_t> starts;
  DocumentBlock* block = nullptr;
  for (std::size_t i = 0; i < 2 * DocumentStore::kShareBy; ++i) {
    const Placed p = loaded(store, doc);
    if (block == nullptr) block = p.block;
    if (p.block != block) break;
    starts.push_back(reinterpret_cast<const char*>(p.document) - block->data());
  }
  ASSERT_GE(starts.size(), DocumentStore::kShareBy);
  for (std::size_t offset = 0; offset <= starts.back() + 8; ++offset) {
    const bool start = std::find(starts.begin(), starts.end(), offset) != starts.end();
    EXPECT_EQ(block->holdsDocumentAt(offset), start) << offset;
  }
  // The smallest documents fill a block with as many rooms as it records.
  std::set<DocumentBlock*> blocks;
  for (std::size_t i = 0; i < 4 * DocumentStore::kShareBy; ++i) blocks.insert(loaded(store, "{}").block);
  EXPECT_GE(blocks.size(), 2u);
  // A document with a block of its own starts where its text begins a
  // cache line, and the block records just that start.
  const Placed own = loaded(store, documentOf(DocumentStore::kSharedUpTo + 1));
  const std::size_t at = reinterpret_cast<const char*>(own.document) - own.block->data();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(own.document->text().data()) % 64, 0u);
  EXPECT_LT(at, 64u);
  for (std::size_t offset = 0; offset < 128; offset += 8) EXPECT_EQ(own.block->holdsDocumentAt(offset), offset == at);
}

TEST(DocumentStore, SharedBlocksThatGoAreReusedUpToABound) {
  DocumentStore store;
  const std::string doc = documentOf(6000);  // blocks of 128 KiB
  std::vector<DocumentBlock*> gone;
  for (std::size_t bytes = 0; bytes < 2 * DocumentStore::kSpareBytes;) {
    const Placed p = loaded(store, doc);
    if (gone.empty() || gone.back() != p.block) {
      if (!gone.empty()) bytes += gone.back()->capacity();
      gone.push_back(p.block);
      p.block->hold();
    }
  }
  const std::size_t second = (sizeof(PackageDocument) + doc.size() + 7) / 8 * 8;
  EXPECT_TRUE(gone.front()->holdsDocumentAt(second));
  for (DocumentBlock* block : gone) EXPECT_TRUE(DocumentStore::letGo(block));  // the last one still filled
  EXPECT_LE(store.spareBytes(), DocumentStore::kSpareBytes);
  EXPECT_GT(store.spareBytes(), DocumentStore::kSpareBytes / 2);
  // A block taken again is one of them, empty, and records only its new
  // documents.
  const std::size_t spare = store.spareBytes();
  const Placed again = loaded(store, doc);
  EXPECT_NE(std::find(gone.begin(), gone.end(), again.block), gone.end());
  EXPECT_EQ(store.spareBytes(), spare - again.block->capacity());
  EXPECT_EQ(reinterpret_cast<const char*>(again.document), again.block->data());
  EXPECT_EQ(again.block->holder, nullptr);
  EXPECT_EQ(again.block->reported, 0);
  EXPECT_TRUE(again.block->holdsDocumentAt(0));
  EXPECT_FALSE(again.block->holdsDocumentAt(second));
}

TEST(DocumentStore, HeldBlocksOutliveTheStore) {
  DocumentBlock* held = nullptr;
  const std::string doc = documentOf(300);
  {
    DocumentStore store;
    held = loaded(store, doc).block;
    held->hold();
    (void)loaded(store, documentOf(5000));  // not held: freed with the store
  }
  EXPECT_FALSE(held->open());
  EXPECT_TRUE(DocumentStore::letGo(held));  // ASan sees any fault
}

}  // namespace
}  // namespace packspan::package
