/*
 * Doubles a KeyIndex table from the stored hashes, without reading a key.
 */
#include "package/ordered_map.h"

namespace packspan::package {

// Needs a free slot, or the probe never ends.
void KeyIndex::place(Slot slot) {
  std::size_t at = static_cast<std::size_t>(slot.hash) & mask();
  while (slots_[at].position != 0) at = (at + 1) & mask();
  slots_[at] = slot;
}

void KeyIndex::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  for (const Slot& slot : old) {
    if (slot.position != 0) place(slot);
  }
}

}  // namespace packspan::package
