// Memory for loaded documents.
//
// A host that frees an object's native memory only once it has run the
// object's finalizer, and runs finalizers from its event loop, keeps every
// document dropped in a loop that never yields. Tracking each document
// through a weak reference of its own costs more than copying and checking
// a small one. So documents are placed in blocks, and the host tracks one
// object per block: documents of up to kSharedUpTo bytes share blocks with
// documents of about their size, and a larger one gets a block of its own
// (from TextBuffer, which keeps large buffers for reuse). A block goes when
// the host finds that nothing refers to any document in it any more.
//
// Sharing bounds what a live document can keep: documents of more than
// 2^(c-1) and at most 2^c bytes share blocks of kShareBy * 2^c bytes, so one
// that outlives the others of its block keeps at most 2 * kShareBy times its
// own size.
//
// The host holds a block by as many holders as it needs (a holder the
// collector has taken cannot be given to the next document), and the block
// goes with the last of them. A shared block that goes is kept, up to
// kSpareBytes in all, for the next block of its class: blocks of 128 KiB and
// more would otherwise come fresh from the kernel each time (the allocator
// maps them, or gives its heap's top back), and touching fresh pages costs
// more than copying and checking the documents in them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "package/text_buffer.h"

namespace packspan::package {

class DocumentStore;

class DocumentBlock {
 public:
  static constexpr int kOwnBlock = -1;

  char* data() const { return buffer_.data(); }
  // The bytes held, for the host's accounting.
  std::size_t capacity() const { return buffer_.capacity(); }
  // Whether the block is filled further.
  bool open() const;

  // A holder more: the block stays until each lets go (DocumentStore::letGo).
  void hold() { ++holders_; }

  // Whether a document placed in the block starts `offset` bytes into it:
  // the host keeps offsets where callers can reach them, and checks each
  // before it reads a document there.
  bool holdsDocumentAt(std::size_t offset) const;

  // The host's own: its latest holder, which the next document placed in
  // the block may share, and what it reported the block to hold. The store
  // never reads them.
  void* holder = nullptr;
  std::int64_t reported = 0;

  DocumentBlock(const DocumentBlock&) = delete;
  DocumentBlock& operator=(const DocumentBlock&) = delete;

 private:
  friend class DocumentStore;
  DocumentBlock(DocumentStore* store, std::size_t capacity, int sizeClass)
      : buffer_(capacity, sizeClass == kOwnBlock ? TextBuffer::Reuse::kLarge : TextBuffer::Reuse::kNever),
        sizeClass_(sizeClass),
        store_(store) {}

  TextBuffer buffer_;
  std::size_t used_ = 0;
  // Of the documents placed: rooms of a class are more than half its size,
  // so at most 2 * kShareBy fit.
  std::uint32_t starts_[32] = {};
  std::size_t placed_ = 0;
  std::size_t holders_ = 0;
  int sizeClass_;                  // kOwnBlock for a block of one document
  DocumentStore* store_;           // null once the store has ended
  DocumentBlock* prev_ = nullptr;  // the store's list of its blocks
  DocumentBlock* next_ = nullptr;
};

// Room for one document, reserved but not yet taken.
struct Room {
  DocumentBlock* block = nullptr;
  char* data = nullptr;
  std::size_t size = 0;
};

// One per environment of the host, used from its thread only.
class DocumentStore {
 public:
  static constexpr std::size_t kSharedUpTo = std::size_t{64} << 10;
  static constexpr std::size_t kShareBy = 16;
  // Rooms start at multiples of this.
  static constexpr std::size_t kAlign = 8;

  DocumentStore() = default;
  ~DocumentStore();
  DocumentStore(const DocumentStore&) = delete;
  DocumentStore& operator=(const DocumentStore&) = delete;

  // `size` bytes of room: at the end of the open block that documents of
  // that size share, or in a new block.
  Room reserve(std::size_t size);
  // Takes the first `used` bytes of the room (at most its size) and gives
  // where they are now: a block of its own that would keep more than
  // kMaxSlack bytes beyond them moves them to one of their size. The
  // document starts `documentAt` bytes into the room, as the block records.
  char* take(const Room& room, std::size_t used, std::size_t documentAt = 0);
  // Leaves the room untaken; a block of its own that nothing holds goes at
  // once.
  void cancel(const Room& room);

  // One holder of `block` lets go. With the last, the block is freed (and
  // no longer filled if it was open; after its store has ended, only
  // freed); gives whether it was.
  static bool letGo(DocumentBlock* block);

  static constexpr std::size_t kMaxSlack = 4096;

  // The most bytes of shared blocks kept for reuse.
  static constexpr std::size_t kSpareBytes = std::size_t{16} << 20;
  std::size_t spareBytes() const { return spareBytes_; }

 private:
  static constexpr int kOwnBlock = DocumentBlock::kOwnBlock;
  static constexpr int kMinClass = 6;  // rooms of 64 bytes and less share one class
  static constexpr int kClasses = 17;  // up to 2^16 = kSharedUpTo

  DocumentBlock* newBlock(std::size_t capacity, int sizeClass);
  void unlink(DocumentBlock* block);
  // Keeps a shared block that no holder holds for reuse, or frees it.
  void retire(DocumentBlock* block);

  friend class DocumentBlock;
  DocumentBlock* open_[kClasses] = {};
  DocumentBlock* blocks_ = nullptr;
  DocumentBlock* spare_[kClasses] = {};  // linked through next_
  std::size_t spareBytes_ = 0;
};

}  // namespace packspan::package
