#include "package/text_buffer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace packspan::package {

namespace {

// Buffers of kHugeFrom bytes and more are mapped on their own, aligned to
// and in whole 2 MiB pages, and asked to be backed by transparent huge
// pages where the system grants them on request or always: a fresh copy
// of 20 MB then takes 10 page faults instead of 5,000, each of which costs
// about a microsecond besides clearing the page.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugeFrom = kHugePage;

// Whether the system's transparent huge pages are "always" or "madvise"
// (the mode in brackets), read once.
bool hugePagesGranted() {
#if defined(__linux__)
  static const bool granted = [] {
    std::FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (file == nullptr) return false;
    char mode[128] = {};
    const std::size_t read = std::fread(mode, 1, sizeof mode - 1, file);
    std::fclose(file);
    mode[read] = '\0';
    return std::strstr(mode, "[always]") != nullptr || std::strstr(mode, "[madvise]") != nullptr;
  }();
  return granted;
#else
  return false;
#endif
}

bool mappedOnItsOwn(std::size_t capacity) { return capacity >= kHugeFrom && hugePagesGranted(); }

// `capacity` bytes or more (it gives how many); allocation failure ends
// the process, as everywhere in the module.
char* allocate(std::size_t& capacity) {
#if defined(__linux__)
  if (mappedOnItsOwn(capacity)) {
    const std::size_t rounded = (capacity + kHugePage - 1) & ~(kHugePage - 1);
    // A page more, so that an aligned run of `rounded` bytes lies inside;
    // the rest either side goes back at once.
    void* const mapped = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) std::abort();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned != start) munmap(mapped, aligned - start);
    const std::uintptr_t tail = aligned + rounded;
    if (tail != start + rounded + kHugePage) munmap(reinterpret_cast<void*>(tail), start + rounded + kHugePage - tail);
    auto* const data = reinterpret_cast<char*>(aligned);
    (void)madvise(data, rounded, MADV_HUGEPAGE);  // a refusal leaves ordinary pages
    capacity = rounded;
    return data;
  }
#endif
  return new char[capacity == 0 ? 1 : capacity];
}

void deallocate(char* data, std::size_t capacity) {
#if defined(__linux__)
  if (mappedOnItsOwn(capacity)) {
    munmap(data, capacity);
    return;
  }
#endif
  delete[] data;
}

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
      deallocate(data, capacity);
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
    for (std::size_t i = 0; i < drop; ++i) deallocate(dropped[i].data, dropped[i].capacity);  // outside the lock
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
    data_ = allocate(capacity_);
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
    deallocate(data, capacity_);
  }
}

}  // namespace packspan::package
