// The second pass's walk over the brackets of a block, in order. A generic
// kernel: include inside an instruction set's translation unit only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "json/kind_stack.h"
#include "json/simd/generic/batch.h"

namespace packspan::json::simd {
namespace {

// Which brackets open and which are `{`, the kinds of the open containers,
// where the innermost open container is an object, and where the value
// ends; with kOwnLevel, also which bytes lie at depth 1, directly inside
// the object whose members are walked.
struct BracketWalk {
  static constexpr int kGoOn = -1, kReject = -2;

  // The kinds of the open containers, as KindStack keeps them: the depth
  // and the first word here, the deeper levels in `deepLevels`, which a
  // KindStack made for the moment reads and changes. Nothing of the walk's
  // own is passed by address, so that its state can stay in registers.
  std::vector<std::uint64_t>* deepLevels;
  std::size_t depth = 0;
  std::uint64_t near = 0;
  std::uint64_t objectCarry = 0;  // all ones while the innermost open container is an object
  std::uint64_t ownCarry = 0;     // all ones while the depth is 1 (kOwnLevel)

  // Fills block k's inObject and limit (and, with kOwnLevel, ownLevel)
  // from its brackets. With kTold, the first pass has put their openings
  // in open and the curly ones in openCurly, which becomes the curly
  // openings; else the walk reads each bracket at `block`, where the block
  // lies in the caller's text, and fills open and openCurly. The offset of
  // the value's last byte in the block, or kGoOn, or kReject.
  template <bool kOwnLevel, bool kTold, std::size_t kBlocks>
  [[gnu::always_inline]] int walk(Batch<kBlocks>& b, std::size_t k, const char* block) {
    if (b.brackets[k] == 0) {
      // Nothing opens or ends, and the innermost container stays what it was.
      if constexpr (!kTold) {
        b.open[k] = 0;
        b.openCurly[k] = 0;
      }
      b.inObject[k] = objectCarry;
      b.limit[k] = ~std::uint64_t{0};
      if constexpr (kOwnLevel) b.ownLevel[k] = ownCarry;
      return kGoOn;
    }
    return walkBrackets<kOwnLevel, kTold>(b, k, block);
  }

 private:
  template <bool kOwnLevel, bool kTold, std::size_t kBlocks>
  int walkBrackets(Batch<kBlocks>& b, std::size_t k, const char* block) {
    // The depth and the first word of the stack in locals while the loop
    // runs: the stores into the batch might otherwise be taken to change
    // them.
    std::size_t depth = this->depth;
    std::uint64_t near = this->near;
    std::uint64_t open = kTold ? b.open[k] : 0, curly = kTold ? b.openCurly[k] : 0;
    std::uint64_t inObject = objectCarry;
    std::uint64_t own = ownCarry;
    std::uint64_t limit = ~std::uint64_t{0};
    int last = kGoOn;
    for (std::uint64_t left = b.brackets[k]; left != 0; left &= left - 1) {
      const int i = __builtin_ctzll(left);
      std::uint64_t opens = 0, isCurly = 0;
      if constexpr (kTold) {
        opens = (open >> i) & 1;
        isCurly = (curly >> i) & 1;
      } else {
        // `{` `[` have bit 0x02, `}` `]` not; `{` `}` have bit 0x20, `[` `]` not.
        const auto c = static_cast<unsigned char>(block[i]);
        opens = (c >> 1) & 1;
        isCurly = (c >> 5) & 1;
        open |= opens << i;
        curly |= isCurly << i;
      }
      std::uint64_t object = 0;
      if (depth - 1 < KindStack::kNearLevels - 1) [[likely]] {
        // Levels 1 to kNearLevels - 1 open: level depth - 1 is the top, at
        // bit depth (bit 0 is never set).
        if (((~opens) & (((near >> depth) ^ isCurly) & 1)) != 0) return kReject;  // `}` closing `[`
        near = (near & ~(std::uint64_t{2} << depth)) | (isCurly << (depth + 1));  // unused level if closing
        depth = depth + 2 * opens - 1;
        object = (near >> depth) & 1;
      } else {
        // Only where another thread rewrites the text during the call can a
        // byte read as a bracket in the first pass read as a closing one at
        // the start.
        if (depth == 0 && opens == 0) return kReject;
        KindStack levels(*deepLevels, depth, near);
        if (opens != 0) {
          levels.push(isCurly != 0);
          object = isCurly;
        } else {
          if (levels.topIsObject() != (isCurly != 0)) return kReject;
          levels.pop();
          object = levels.topIsObject();
        }
        depth = levels.depth();
        near = levels.near();
      }
      if (depth == 0) {
        last = i;
        limit = ~std::uint64_t{0} >> (63 - i);
        break;
      }
      const std::uint64_t from = ~std::uint64_t{0} << i;
      inObject = (inObject & ~from) | (from & (std::uint64_t{0} - object));
      if constexpr (kOwnLevel) {
        // Depth 1 begins or ends only at the brackets of the object's own
        // members, few of all: a branch that holds its prediction.
        const std::uint64_t isOwn = depth == 1 ? 1 : 0;
        if (isOwn != (own >> 63)) [[unlikely]]
          own ^= from;
      }
    }
    this->depth = depth;
    this->near = near;
    objectCarry = static_cast<std::uint64_t>(static_cast<std::int64_t>(inObject) >> 63);
    if constexpr (!kTold) b.open[k] = open;
    b.openCurly[k] = open & curly;
    b.inObject[k] = inObject;
    b.limit[k] = limit;
    if constexpr (kOwnLevel) {
      ownCarry = static_cast<std::uint64_t>(static_cast<std::int64_t>(own) >> 63);
      b.ownLevel[k] = own;
    }
    return last;
  }
};

}  // namespace
}  // namespace packspan::json::simd
