// The kinds of the open containers of a value being read, one bit per level
// (1 = object), so that any depth of nesting costs no C++ stack: the first
// 63 levels in one word that stays in a register, deeper ones on the heap,
// in a vector that the reader owns: a stack that holds only a reference to
// it can live in registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace packspan::json {

class KindStack {
 public:
  // The levels kept in the first word: level l at its bit l + 1.
  static constexpr std::size_t kNearLevels = 63;

  // With `depth` levels (at most kNearLevels) as near() gives them.
  explicit KindStack(std::vector<std::uint64_t>& far, std::size_t depth = 0, std::uint64_t near = 0)
      : depth_(depth), near_(near), far_(far) {}

  std::size_t depth() const { return depth_; }
  bool empty() const { return depth_ == 0; }
  std::uint64_t near() const { return near_; }

  void push(bool object) {
    const std::size_t level = depth_++;
    if (level < kNearLevels) {
      near_ = (near_ & ~(std::uint64_t{2} << level)) | (static_cast<std::uint64_t>(object) << (level + 1));
      return;
    }
    const std::size_t l = level - kNearLevels;
    if (l / 64 >= far_.size()) far_.push_back(0);
    const std::uint64_t bit = std::uint64_t{1} << (l % 64);
    far_[l / 64] = object ? (far_[l / 64] | bit) : (far_[l / 64] & ~bit);
  }
  void pop() { --depth_; }
  bool topIsObject() const { return isObject(depth_ - 1); }
  bool isObject(std::size_t level) const {
    if (level < kNearLevels) return (near_ >> (level + 1)) & 1;
    const std::size_t l = level - kNearLevels;
    return (far_[l / 64] >> (l % 64)) & 1;
  }

  // For a reader that keeps the depth and the first word in locals while
  // it runs, and hands them back before it pushes or pops here.
  void restore(std::size_t depth, std::uint64_t near) {
    depth_ = depth;
    near_ = near;
  }

 private:
  std::size_t depth_ = 0;
  std::uint64_t near_ = 0;           // bit 0 is never set
  std::vector<std::uint64_t>& far_;  // level kNearLevels + l at bit l % 64 of far_[l / 64]
};

}  // namespace packspan::json
