/*
 * Hands out rooms for document text from blocks that small documents share by size class, while a
 * large one gets a block to itself. A caller reserves a room, fills it, then settles it with take
 * or gives it up with cancel before the next reserve of that class, since only take moves used_
 * on. When the last holder lets go, the block is deleted or kept as a spare for its class.
 */
#include "package/document_store.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <utility>

namespace packspan::package {

namespace {

// The mask rounds correctly only if kAlign is a power of two.
constexpr std::size_t roundUp(std::size_t size) {
  return (size + DocumentStore::kAlign - 1) & ~(DocumentStore::kAlign - 1);
}

}  // namespace

bool DocumentBlock::holdsDocumentAt(std::size_t offset) const {
  for (std::size_t i = 0; i < placed_; ++i) {
    if (starts_[i] == offset) return true;
  }
  return false;
}

bool DocumentBlock::open() const { return store_ != nullptr && sizeClass_ >= 0 && store_->open_[sizeClass_] == this; }

DocumentStore::~DocumentStore() {
  for (DocumentBlock* block = blocks_; block != nullptr;) {
    DocumentBlock* const next = block->next_;
    // A block still held outlives the store: with store_ null, letGo deletes it at its last holder
    // instead of retiring it.
    block->store_ = nullptr;
    block->prev_ = block->next_ = nullptr;
    if (block->holders_ == 0) delete block;
    block = next;
  }
  for (DocumentBlock*& spare : spare_) {
    while (spare != nullptr) delete std::exchange(spare, spare->next_);
  }
}

DocumentBlock* DocumentStore::newBlock(std::size_t capacity, int sizeClass) {
  DocumentBlock* block = nullptr;
  if (sizeClass >= 0 && spare_[sizeClass] != nullptr) {
    block = std::exchange(spare_[sizeClass], spare_[sizeClass]->next_);
    spareBytes_ -= block->capacity();
    block->next_ = nullptr;
  } else {
    block = new DocumentBlock(this, capacity, sizeClass);
  }
  block->next_ = blocks_;
  if (blocks_ != nullptr) blocks_->prev_ = block;
  blocks_ = block;
  return block;
}

void DocumentStore::unlink(DocumentBlock* block) {
  if (block->prev_ != nullptr) {
    block->prev_->next_ = block->next_;
  } else {
    blocks_ = block->next_;
  }
  if (block->next_ != nullptr) block->next_->prev_ = block->prev_;
  // A block leaving the list must not stay open, or reserve would place text in a deleted or spare
  // block.
  if (block->sizeClass_ >= 0 && open_[block->sizeClass_] == block) open_[block->sizeClass_] = nullptr;
}

Room DocumentStore::reserve(std::size_t size) {
  if (size > kSharedUpTo) {
    DocumentBlock* const block = newBlock(size, kOwnBlock);
    return {block, block->data(), size};
  }
  // Rounds up to a power of two: 5000 bytes give class 13, a room of 8192, unless kMinClass is
  // higher.
  const int sizeClass = std::max(kMinClass, static_cast<int>(std::bit_width(size - 1)));
  DocumentBlock*& open = open_[sizeClass];
  if (open == nullptr || open->used_ + size > open->capacity() || open->placed_ == std::size(open->starts_)) {
    // A fresh block always fits: it holds kShareBy rooms of the class. The
    // one it replaces goes with its holders, or with the store.
    open = newBlock(kShareBy << sizeClass, sizeClass);
  }
  return {open, open->data() + open->used_, size};
}

char* DocumentStore::take(const Room& room, std::size_t used, std::size_t documentAt) {
  DocumentBlock* const block = room.block;
  if (block->sizeClass_ == kOwnBlock) {
    // The subtraction is unsigned, so used must not exceed room.size. Shrinking moves the text, so
    // callers must go on with the returned pointer, not room.data.
    if (room.size - used > kMaxSlack) {
      TextBuffer exact(used);
      std::memcpy(exact.data(), block->data(), used);
      block->buffer_ = std::move(exact);
    }
    block->used_ = used;
    block->starts_[0] = static_cast<std::uint32_t>(documentAt);
    block->placed_ = 1;
    return block->data();
  }
  block->starts_[block->placed_++] = static_cast<std::uint32_t>(room.data - block->data() + documentAt);
  block->used_ += roundUp(used);
  return room.data;
}

// A shared room needs no undoing, because reserve left used_ and placed_ as they were.
void DocumentStore::cancel(const Room& room) {
  DocumentBlock* const block = room.block;
  if (block->sizeClass_ == kOwnBlock && block->holders_ == 0) {
    unlink(block);
    delete block;
  }
}

void DocumentStore::retire(DocumentBlock* block) {
  unlink(block);
  if (block->sizeClass_ == kOwnBlock || spareBytes_ + block->capacity() > kSpareBytes) {
    delete block;
    return;
  }
  block->used_ = 0;
  block->placed_ = 0;
  block->holders_ = 0;
  block->holder = nullptr;
  block->reported = 0;
  block->prev_ = nullptr;
  block->next_ = std::exchange(spare_[block->sizeClass_], block);
  spareBytes_ += block->capacity();
}

// Returns true when the last holder went; the block may then be deleted or reused, so the caller
// must drop its pointer.
bool DocumentStore::letGo(DocumentBlock* block) {
  if (block->holders_ > 1) {
    --block->holders_;
    return false;
  }
  if (block->store_ != nullptr) {
    block->store_->retire(block);
  } else {
    delete block;
  }
  return true;
}

}  // namespace packspan::package
