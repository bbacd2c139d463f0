/*
 * Forwards skipping, copying, member search and UTF-8 checks to the kernels of the active
 * instruction set. Each forwarder looks its kernel up on the first call and keeps the pointer in a
 * local static. PrefixUtf8 joins the ranges those kernels checked with its own scans of the gaps.
 */
#include "json/fast_skip.h"

#include <cstddef>
#include <string_view>

#include "json/simd/kernels.h"
#include "json/utf8.h"

namespace packspan::json {

const char* fastSkipValue(const char* p, const char* end) {
  static const auto skip = simd::activeKernels().skipValue;
  return skip(p, end);
}

const char* fastCopySkipContainer(const char* from, char* to, std::size_t size, std::size_t copied, std::size_t ahead,
                                  std::size_t* ascii) {
  static const auto copySkip = simd::activeKernels().copySkipContainer;
  return copySkip(from, to, size, copied, ahead, ascii);
}

const char* fastFindMember(const char* p, const char* end, std::string_view key, MemberSearch& search) {
  static const auto find = simd::activeKernels().findMember;
  return find(p, end, key, search);
}

std::size_t blockFindInvalidUtf8(std::string_view text) {
  static const auto find = simd::activeKernels().findInvalidUtf8;
  return find(text);
}

// The gap before `from` is scanned first: with checked_ at 10, checked(50, 90, kNone) scans [10,
// 50) and then moves checked_ to 90.
void PrefixUtf8::checked(std::size_t from, std::size_t to, std::size_t bad) {
  checkUpTo(from);
  if (bad < bad_) bad_ = bad;
  if (checked_ < to) checked_ = to;
}

void PrefixUtf8::checkUpTo(std::size_t to) {
  // Once a bad sequence is known, later bytes cannot hold an earlier one, so the scan is skipped.
  if (bad_ == kNone && checked_ < to) {
    const std::size_t at = fastFindInvalidUtf8(text_.substr(checked_, to - checked_));
    if (at < to - checked_) bad_ = checked_ + at;
  }
  if (checked_ < to) checked_ = to;
}

std::size_t skipValidatedContainer(std::string_view text, std::size_t pos) {
  static const auto skip = simd::activeKernels().skipValidatedContainer;
  return skip(text, pos);
}

}  // namespace packspan::json
