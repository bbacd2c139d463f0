#include "package/text_buffer.h"

#include <mutex>
#include <utility>

namespace packspan::package {

namespace {

// The buffers kept for reuse, shared by every thread that loads documents
// (each worker has its own environment, and finalizers run on each).
class Kept {
 public:
  // The smallest kept buffer that fits `size` with at most half as many
  // bytes to spare, the one kept last among equals (the likeliest to be in
  // the processor's caches); nullptr when there is none.
  char* take(std::size_t size, std::size_t& capacity) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::size_t best = count_;
    for (std::size_t i = count_; i-- > 0;) {
      const std::size_t c = slots_[i].capacity;
      if (c >= size && c - size <= size / 2 && (best == count_ || c < slots_[best].capacity)) best = i;
    }
    if (best == count_) return nullptr;
    const Slot slot = slots_[best];
    for (std::size_t i = best + 1; i < count_; ++i) slots_[i - 1] = slots_[i];
    --count_;
    bytes_ -= slot.capacity;
    capacity = slot.capacity;
    return slot.data;
  }

  // Keeps the buffer, giving back the oldest kept ones as the bounds
  // require; one larger than all the bytes that may be kept goes at once.
  void give(char* data, std::size_t capacity) {
    if (capacity > TextBuffer::kKeptBytes) {
      delete[] data;
      return;
    }
    Slot dropped[TextBuffer::kKeptBuffers];
    std::size_t drop = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      while (count_ - drop == TextBuffer::kKeptBuffers || bytes_ + capacity > TextBuffer::kKeptBytes) {
        bytes_ -= slots_[drop].capacity;
        dropped[drop] = slots_[drop];
        ++drop;
      }
      for (std::size_t i = drop; i < count_; ++i) slots_[i - drop] = slots_[i];
      count_ -= drop;
      slots_[count_++] = {data, capacity};
      bytes_ += capacity;
    }
    for (std::size_t i = 0; i < drop; ++i) delete[] dropped[i].data;  // outside the lock
  }

  std::size_t buffers() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

  std::size_t bytes() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

 private:
  struct Slot {
    char* data = nullptr;
    std::size_t capacity = 0;
  };
  std::mutex mutex_;
  Slot slots_[TextBuffer::kKeptBuffers];
  std::size_t count_ = 0;  // oldest first
  std::size_t bytes_ = 0;
};

// Never destroyed: a finalizer may run while the process exits.
Kept& kept() {
  static Kept* const instance = new Kept;
  return *instance;
}

}  // namespace

TextBuffer::TextBuffer(std::size_t size, Reuse reuse) : size_(size), capacity_(size), reused_(reuse == Reuse::kLarge) {
  if (size >= kReuseFrom && reused_) data_ = kept().take(size, capacity_);
  if (data_ == nullptr) {
    capacity_ = size;
    data_ = new char[size == 0 ? 1 : size];
  }
}

TextBuffer::~TextBuffer() { release(); }

TextBuffer::TextBuffer(TextBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      reused_(other.reused_) {}

TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    reused_ = other.reused_;
  }
  return *this;
}

std::size_t TextBuffer::keptBuffers() { return kept().buffers(); }

std::size_t TextBuffer::keptBytes() { return kept().bytes(); }

void TextBuffer::release() {
  char* const data = std::exchange(data_, nullptr);
  if (data == nullptr) return;
  if (capacity_ >= kReuseFrom && reused_) {
    kept().give(data, capacity_);
  } else {
    delete[] data;
  }
}

}  // namespace packspan::package
