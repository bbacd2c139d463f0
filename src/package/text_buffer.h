// Memory for a document's copy of its text.
//
// A large document is copied into memory the allocator has just mapped,
// and handing out and clearing fresh pages can cost the kernel more than
// the copy and the validation together: about a millisecond a megabyte in
// some virtual machines. So a buffer of kReuseFrom bytes or more is kept
// when its document goes, for the next large document: up to kKeptBuffers
// of them, kKeptBytes together at most, the oldest given back first. The
// bounds hold what one garbage collection gives back in a loop of large
// documents: the host collects after about 64 MB of reported memory, and
// later than that in a loop that never yields, so the buffers of one
// collection serve the documents made until the next. From 64 KiB on a
// buffer is also beyond what the heap keeps in its own free lists: glibc
// maps such a request on its own, or from its heap once it has raised its
// threshold, and which of the two it takes shifts with the order of
// requests and frees, so that the same plain loop peaked 50 MB higher one
// run in three. Smaller buffers come from the heap and go back to it.
//
// Buffers stay on the system's small pages, though a copy on 2 MiB pages
// takes a few faults where small pages take hundreds: in a virtual machine
// whose host takes back free 2 MiB blocks of its memory, a fault on one of
// them costs the host's work for the whole block, several times the small
// pages' faults for it, and nothing tells beforehand which blocks those
// are, nor does the first fault of a copy tell about the next ones.
#pragma once

#include <cstddef>

namespace packspan::package {

class TextBuffer {
 public:
  static constexpr std::size_t kReuseFrom = std::size_t{64} << 10;
  static constexpr std::size_t kKeptBuffers = 32;
  static constexpr std::size_t kKeptBytes = std::size_t{128} << 20;

  // Whether a large buffer is kept for reuse when it goes: a buffer that
  // many small documents share is freed at once, as theirs would be.
  enum class Reuse { kLarge, kNever };

  // `size` bytes whose contents are unspecified: a kept buffer of at least
  // `size` bytes and at most half as many again, or a new one. Allocation
  // failure ends the process, as everywhere in the module.
  explicit TextBuffer(std::size_t size, Reuse reuse = Reuse::kLarge);
  ~TextBuffer();

  TextBuffer(TextBuffer&& other) noexcept;
  TextBuffer& operator=(TextBuffer&& other) noexcept;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // The bytes held, at least size().
  std::size_t capacity() const { return capacity_; }

  // How many buffers are kept for reuse, and their bytes together.
  static std::size_t keptBuffers();
  static std::size_t keptBytes();

 private:
  void release();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool reused_ = true;  // kept for reuse when it goes, if large
};

}  // namespace packspan::package
