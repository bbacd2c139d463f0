// The first pass of the validating block loop: each block's bytes
// classified, the strings found, and what can be checked token by token
// checked. A generic kernel: include inside an instruction set's
// translation unit only.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "json/chars.h"
#include "json/simd/generic/batch.h"
#include "json/simd/generic/scalars.h"
#include "json/simd/generic/strings.h"

namespace packspan::json::simd {
namespace {

// The numbers or literals at `starts` (bits of the block at `block`) that
// are malformed or run on into a byte that cannot follow them inside a
// container (the grammar decides whether what follows fits). A number may
// be longer than the copy made so far: one read up to the copy's end that
// stops there, or fails, is done again over the whole text.
template <class Source>
std::uint64_t badScalars(std::uint64_t starts, const char* block, const char* end, Source& source) {
  std::uint64_t bad = 0;
  for (; starts != 0; starts &= starts - 1) {
    const int i = __builtin_ctzll(starts);
    const char* limit = source.copiedEnd(end);
    const char* after = skipScalarValue(block + i, limit);
    if (limit != end && (after == nullptr || after == limit)) {
      source.finish();
      after = skipScalarValue(block + i, end);
    }
    if (after == nullptr || (after != end && !isDelimiter(*after))) bad |= std::uint64_t{1} << i;
  }
  return bad;
}

// Whether a block gives the bits that tell brackets apart: openings(), the
// bytes with bit 0x02 (`{` `[`, not `}` `]`), and curlies(), those with bit
// 0x20 (`{` `}`, not `[` `]`).
template <class Block>
concept TellsBrackets = requires(const Block& v) {
  { v.openings() } -> std::same_as<std::uint64_t>;
  { v.curlies() } -> std::same_as<std::uint64_t>;
};

// Whether a block gives, by separators(), the bytes that are whitespace,
// quotes, colons, commas or brackets in one go.
template <class Block>
concept TellsSeparators = requires(const Block& v) {
  { v.separators() } -> std::same_as<std::uint64_t>;
};

// Reads blocks into a batch. `Isa::Block`, built from 64 bytes, gives their
// bits: quotes(), backslashes(), controls() (bytes below 0x20),
// whitespace(), brackets(), colons() and commas(), anyHigh(): whether a
// byte is 0x80 or more, and, optionally, openings() and curlies()
// (TellsBrackets), for the bracket walk, and separators()
// (TellsSeparators).
template <class Isa>
struct BlockReader {
  StringMask<Isa> strings;
  std::uint64_t scalarCarry = 0;  // the last byte before the block is part of a number or literal

  enum Read { kKept, kInsideString, kMalformed };

  // The escaped bytes of `escaped` in the block whose bytes are at `bytes`
  // that make no valid escape.
  [[gnu::always_inline]] static std::uint64_t escapeFlaws(std::uint64_t escaped, const char* bytes, const char* block,
                                                          const char* end) {
    if (escaped == 0) return 0;
    // Text with many escapes (a readme's `\n`, CJK text as `\u` escapes) has
    // a few in most blocks: a loop over each of them mispredicts its end in
    // many blocks.
    std::uint64_t others = escaped;
    if constexpr (ClassifiesEscapes<Isa>) {
      // Most escapes need nothing more (`\n`, `\"`): the `u`s and the hex
      // digits are looked at only when some other byte is escaped.
      const EscapeClasses classes = Isa::escapeClasses(bytes);
      others &= ~classes.simple;
      if (others != 0) [[unlikely]] {
        others &= ~validEscapes(classes);
      }
    }
    return others == 0 ? 0 : badEscapes(others, bytes, block, end);
  }

  // The block at `block` in the caller's text, whose 64 bytes are at
  // `bytes` (the block itself, or a padded copy of the last one), into
  // entry k of `out`. A block that lies inside one string changes no carry
  // of the second pass and is not kept; if it holds what no string may, the
  // value is malformed unless it ended before the block (it cannot end
  // inside the string). Always inlined, so that the carries stay in
  // registers in every loop.
  template <std::size_t kBlocks, class Source>
  [[gnu::always_inline]] Read read(const char* block, const char* bytes, const char* end, Batch<kBlocks>& out,
                                   std::size_t k, Source& source) {
    const typename Isa::Block v(bytes);
    source.saw(v, block);
    const std::uint64_t escaped = strings.escaped(v.backslashes());
    const std::uint64_t quotes = v.quotes() & ~escaped;
    std::uint64_t bad = escapeFlaws(escaped, bytes, block, end);
    if (quotes == 0 && strings.startsInString()) return (bad | v.controls()) == 0 ? kInsideString : kMalformed;
    const std::uint64_t inString = strings.inString(quotes);
    bad |= v.controls() & inString;
    const std::uint64_t ws = v.whitespace();
    const std::uint64_t brackets = v.brackets() & ~inString;
    const std::uint64_t colons = v.colons();
    const std::uint64_t commas = v.commas();
    // Anything else outside strings belongs to a number or a literal (or
    // is out of place, which badScalars finds at its first byte).
    std::uint64_t scalar = 0;
    if constexpr (TellsSeparators<typename Isa::Block>) {
      scalar = ~(inString | v.separators());  // an escaped quote lies inside a string, or after a stray backslash
    } else {
      scalar = ~(inString | ws | brackets | colons | commas | quotes);
    }
    const std::uint64_t scalarStarts = scalar & ~((scalar << 1) | scalarCarry);
    scalarCarry = scalar >> 63;
    if (scalarStarts != 0) bad |= badScalars(scalarStarts, block, end, source);
    if constexpr (TellsBrackets<typename Isa::Block>) {
      out.open[k] = v.openings() & brackets;
      out.openCurly[k] = v.curlies() & brackets;  // all curly brackets until the walk
    }
    out.ws[k] = ws;
    out.brackets[k] = brackets;
    out.colons[k] = colons;
    out.commas[k] = commas;
    out.inString[k] = inString;
    out.quotes[k] = quotes;
    out.scalarStarts[k] = scalarStarts;
    out.bad[k] = bad;
    return kKept;
  }
};

}  // namespace
}  // namespace packspan::json::simd
