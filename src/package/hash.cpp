/*
 * Draws the process's hash key from kernel randomness and implements a set of string views in
 * insertion order. Keys sit in entries_, while slots_ holds their positions plus one, so growing
 * the table changes no index already returned. insert and find both rely on probe, which needs a
 * power-of-two slot count and an empty slot to stop at.
 */
#include "package/hash.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace packspan::package {

namespace {

// Fills `out` with the kernel's random bytes: getrandom(2) through syscall(),
// which any C library has, else /dev/urandom. Without either, the process
// ends, as it would for a failed allocation.
void kernelRandom(unsigned char* out, std::size_t size) {
#ifdef SYS_getrandom
  // A call may fill only part of the buffer, so pointer and count advance together; an error other
  // than EINTR leaves the remainder to /dev/urandom.
  while (size > 0) {
    const long got = syscall(SYS_getrandom, out, size, 0);
    if (got > 0) {
      out += got;
      size -= static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      break;
    }
  }
  if (size == 0) return;
#endif
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  while (fd >= 0 && size > 0) {
    const ssize_t got = read(fd, out, size);
    if (got > 0) {
      out += got;
      size -= static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  if (fd >= 0) close(fd);
  if (size > 0) std::abort();
}

HashKey drawHashKey() {
  unsigned char bytes[16];
  kernelRandom(bytes, sizeof bytes);
  HashKey key;
  std::memcpy(&key.k0, bytes, 8);
  std::memcpy(&key.k1, bytes + 8, 8);
  return key;
}

constexpr std::size_t kMinSlots = 8;

// A power of two at least twice `keys`: 4 keys give 8 slots, 5 give 16.
std::size_t slotsFor(std::size_t keys) {
  std::size_t slots = kMinSlots;
  while (slots < keys * 2) slots *= 2;
  return slots;
}

}  // namespace

const HashKey& processHashKey() {
  // Initialised once, even when several threads make the first call together.
  static const HashKey key = drawHashKey();
  return key;
}

StringIndex::StringIndex(std::size_t expected) {
  entries_.reserve(expected);
  slots_.assign(slotsFor(expected), 0);
}

std::size_t StringIndex::probe(std::string_view key, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots_[slot];
    if (held == 0) return slot;
    const Entry& entry = entries_[held - 1];
    if (entry.hash == hash && entry.key == key) return slot;
  }
}

std::uint32_t StringIndex::insert(std::string_view key, std::uint64_t hash, bool& inserted) {
  std::size_t slot = probe(key, hash);
  if (slots_[slot] != 0) {
    inserted = false;
    return slots_[slot] - 1;
  }
  // With 8 slots the fifth key doubles the table (5 * 2 > 8); the slot found before is then stale,
  // hence the second probe.
  if ((entries_.size() + 1) * 2 > slots_.size()) {
    rehash(slots_.size() * 2);
    slot = probe(key, hash);
  }
  const auto index = static_cast<std::uint32_t>(entries_.size());
  entries_.push_back({key, hash});
  slots_[slot] = index + 1;
  inserted = true;
  return index;
}

std::uint32_t StringIndex::find(std::string_view key, std::uint64_t hash) const {
  const std::uint32_t held = slots_[probe(key, hash)];
  return held == 0 ? kAbsent : held - 1;
}

void StringIndex::rehash(std::size_t slotCount) {
  slots_.assign(slotCount, 0);
  const std::size_t mask = slotCount - 1;
  // Entries are distinct, so the first empty slot will do and no keys are compared.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t slot = entries_[i].hash & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

}  // namespace packspan::package
