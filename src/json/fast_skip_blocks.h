// The skip of fastSkipValue, for fast_skip.cpp and fast_skip_avx2.cpp to
// compile each for its own instruction set. Everything but OpenContainers
// has internal linkage, so no copy built for one instruction set can stand
// in for another.
//
// A container's first bytes are read one token at a time (skipContainer):
// most values that lookups and records pass over are small. Past those, at
// the next value or member name, the rest is read 64 bytes at a time, in
// batches of up to 16 blocks and two passes over each batch. The first
// pass classifies the bytes (one bit per byte for quotes, backslashes,
// control characters, whitespace, brackets, colons and commas) and, with
// carries from the block before, finds the escaped bytes, the bytes inside
// strings and the tokens outside them; it also checks what can be checked
// token by token: control characters in strings, escapes, numbers and
// literals. A block that lies inside one string needs nothing more and is
// not kept. The second pass walks the brackets one by one, in the blocks
// that have any (the bit stack of container kinds, whether each byte lies
// in an object or an array, where the value ends), then checks the grammar
// on all tokens of a block at once, as "what may follow what" (see
// Grammar); a build may check four blocks at once.
//
// Every check puts its failure bit at the later of the two tokens it
// relates (a number or literal at its first byte), and a failure counts
// only up to the value's last byte: bytes after the value never change the
// result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace packspan::json {

// Where the blocks take over: the containers open before the first byte
// (fewer than 63, level l's kind at bit l of `kinds`, 1 = object, the
// innermost one's in `inObject`) and the code (see Grammar) of the token
// before it. The one type that both builds share.
struct OpenContainers {
  std::size_t depth = 0;
  std::uint64_t kinds = 0;
  bool inObject = false;
  unsigned before = 1;  // `[`, as if the value were an array's element
};

// A copy being made as the blocks are read (see CopyAhead): to[.. copied)
// holds the bytes of from[.. copied - to). Plain data, shared by both builds.
struct CopyState {
  const char* from;
  char* to;
  char* copied;
  const char* end;    // the end of the copy
  std::size_t ahead;  // how many bytes past what the reading needs to copy at a time
  const char* high;   // the first block read that holds a byte from 0x80 on, or nullptr
};

namespace {

// ---------------------------------------------------------------------------
// Scalars, read byte by byte from the caller's text (never past `end`).

// 1: whitespace, 2: digit, 4: hex digit, 8: a byte that may follow a number
// or literal inside a container (whitespace, `,` `:` `[` `]` `{` `}` `"`).
constexpr std::uint8_t kWs = 1, kDigit = 2, kHex = 4, kDelimiter = 8;
struct ByteClasses {
  std::uint8_t c[256] = {};
  constexpr ByteClasses() {
    for (const char ws : {' ', '\t', '\n', '\r'}) c[static_cast<unsigned char>(ws)] = kWs | kDelimiter;
    for (const char d : {',', ':', '[', ']', '{', '}', '"'}) c[static_cast<unsigned char>(d)] = kDelimiter;
    for (int d = '0'; d <= '9'; ++d) c[d] = kDigit | kHex;
    for (int h = 'a'; h <= 'f'; ++h) c[h] = kHex;
    for (int h = 'A'; h <= 'F'; ++h) c[h] = kHex;
  }
};
constexpr ByteClasses kBytes;

inline bool is(char ch, std::uint8_t cls) { return (kBytes.c[static_cast<unsigned char>(ch)] & cls) != 0; }

inline const char* skipDigits(const char* p, const char* end) {
  while (p < end && is(*p, kDigit)) ++p;
  return p;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? from `p`; nullptr when
// there is none. Every byte is read once, so that a number is never found
// empty in memory that changes as it is read.
inline const char* skipNumber(const char* p, const char* end) {
  if (*p == '-') ++p;
  if (p == end) return nullptr;
  const char lead = *p;
  if (!is(lead, kDigit)) return nullptr;
  p = lead == '0' ? p + 1 : skipDigits(p + 1, end);
  if (p < end && *p == '.') {
    ++p;
    if (p == end || !is(*p, kDigit)) return nullptr;
    p = skipDigits(p + 1, end);
  }
  if (p == end) return p;
  if (const char e = *p; e == 'e' || e == 'E') {
    ++p;
    if (p < end) {
      if (const char sign = *p; sign == '+' || sign == '-') ++p;
    }
    if (p == end || !is(*p, kDigit)) return nullptr;
    p = skipDigits(p + 1, end);
  }
  return p;
}

inline const char* skipWord(const char* p, const char* end, const char* word, std::size_t n) {
  return static_cast<std::size_t>(end - p) >= n && std::memcmp(p, word, n) == 0 ? p + n : nullptr;
}

// The number or literal at `p`; nullptr when there is none.
inline const char* skipScalarValue(const char* p, const char* end) {
  switch (*p) {
    case 't': return skipWord(p, end, "true", 4);
    case 'f': return skipWord(p, end, "false", 5);
    case 'n': return skipWord(p, end, "null", 4);
    default: return skipNumber(p, end);
  }
}

// ---------------------------------------------------------------------------
// Where the text is. The block loop reads the text it checks; with
// CopyAhead that text is a copy it makes as it goes.

// The text is there already.
struct InPlace {
  template <class Block>
  void saw(const Block& /*block*/, const char* /*at*/) {}
  void ensure(const char* /*at*/, std::size_t /*bytes*/) {}
  void finish() {}
  const char* copiedEnd(const char* end) const { return end; }
};

// The text is being copied from the caller's bytes, ahead of the reading
// (a few kilobytes at a time), so that the bytes come in from memory once, while the
// checks run, and every check reads the copy: what is checked is what is
// kept, even if the caller's bytes change meanwhile.
struct CopyAhead {
  CopyState& state;

  // Notes the first block read, at `at`, that is not all ASCII: the bytes
  // before it need no check of their UTF-8.
  template <class Block>
  void saw(const Block& block, const char* at) {
    if (block.anyHigh() && state.high == nullptr) state.high = at;
  }

  // How far ahead of the reading the caller's bytes, and where they go, are
  // asked for: the memory's latency hides behind the reading of the bytes
  // before them.
  static constexpr std::size_t kPrefetchAhead = 16384;

  // Copies at least the `bytes` bytes from `at` on that lie before the
  // end; `at` never lies past what is copied. Called for every block.
  void ensure(const char* at, std::size_t bytes) {
    // Near the end the addresses asked for lie past it, of no use and of
    // no harm (a prefetch never faults), which costs less than a test: they
    // are made as integers, as they may lie outside the buffers.
    const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(at) + kPrefetchAhead;
    __builtin_prefetch(address(ahead - reinterpret_cast<std::uintptr_t>(state.to) +
                               reinterpret_cast<std::uintptr_t>(state.from)),
                       0);
    __builtin_prefetch(address(ahead), 1);
    if (bytes <= static_cast<std::size_t>(state.copied - at)) return;
    more(at, bytes);
  }
  // Copies the rest.
  void finish() { copy(static_cast<std::size_t>(state.end - state.copied)); }
  const char* copiedEnd(const char* /*end*/) const { return state.copied; }

 private:
  static const char* address(std::uintptr_t a) { return reinterpret_cast<const char*>(a); }

  // Copies `state.ahead` bytes more than asked for, or up to the end; out
  // of line, as most blocks need no copying.
  __attribute__((noinline)) void more(const char* at, std::size_t bytes) {
    if (state.copied == state.end) return;
    const auto have = static_cast<std::size_t>(state.copied - at);
    const auto left = static_cast<std::size_t>(state.end - state.copied);
    const std::size_t want = bytes - have + state.ahead;
    copy(want < left ? want : left);
  }
  void copy(std::size_t n) {
    if (n == 0) return;
    std::memcpy(state.copied, state.from + (state.copied - state.to), n);
    state.copied += n;
  }
};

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
    if (after == nullptr || (after != end && !is(*after, kDelimiter))) bad |= std::uint64_t{1} << i;
  }
  return bad;
}

// ---------------------------------------------------------------------------
// Strings.

// 1: an escape that needs nothing more, 2: `u`, which needs four hex digits.
struct EscapeTable {
  std::uint8_t c[256] = {};
  constexpr EscapeTable() {
    for (const char e : {'"', '\\', '/', 'b', 'f', 'n', 'r', 't'}) c[static_cast<unsigned char>(e)] = 1;
    c[static_cast<unsigned char>('u')] = 2;
  }
};
constexpr EscapeTable kEscapes;

constexpr std::uint64_t kOddBits = 0xAAAAAAAAAAAAAAAAull;

// The bytes that a backslash escapes and that are not backslashes
// themselves: the byte after each run of backslashes of odd length. The
// backslashes inside a run escape each other in pairs. `carry` (0 or 1)
// says the block's first byte is escaped by the block before; it is set
// for the next block.
inline std::uint64_t escapedBytes(std::uint64_t backslash, std::uint64_t& carry) {
  const std::uint64_t escapes = backslash & ~carry;  // an escaped first byte escapes nothing
  const std::uint64_t starts = escapes & ~(escapes << 1);
  // Adding a run's first bit to the run carries to the byte after it;
  // that byte's parity against the start's gives the run length's.
  const std::uint64_t evenEnds = (escapes + (starts & ~kOddBits)) & ~escapes;
  std::uint64_t oddSum = 0;
  const bool out = __builtin_add_overflow(escapes, starts & kOddBits, &oddSum);
  const std::uint64_t oddEnds = oddSum & ~escapes;
  const std::uint64_t escaped = (evenEnds & kOddBits) | (oddEnds & ~kOddBits) | carry;
  carry = out ? 1 : 0;  // a run from an odd position through bit 63 has odd length
  return escaped;
}

// The escaped bytes of `escaped` (bits of the block whose bytes are
// `bytes`, at `block` in the caller's text) that do not make a valid
// escape; a `u` needs four hex digits after it.
inline std::uint64_t badEscapes(std::uint64_t escaped, const char* bytes, const char* block, const char* end) {
  std::uint64_t bad = 0;
  for (; escaped != 0; escaped &= escaped - 1) {
    const int i = __builtin_ctzll(escaped);
    const std::uint8_t kind = kEscapes.c[static_cast<unsigned char>(bytes[i])];
    if (kind == 1) continue;
    const char* hex = block + i + 1;
    if (kind == 0 || end - hex < 4 || !is(hex[0], kHex) || !is(hex[1], kHex) || !is(hex[2], kHex) ||
        !is(hex[3], kHex)) {
      bad |= std::uint64_t{1} << i;
    }
  }
  return bad;
}

// ---------------------------------------------------------------------------
// Carries between blocks.

// a + b + carry (0 or 1); carry becomes the carry out. Callers make sure
// that a's bit 0 is clear when carry is set, so the carry can go into it.
inline std::uint64_t addWithCarry(std::uint64_t a, std::uint64_t b, std::uint64_t& carry) {
  std::uint64_t sum = 0;
  carry = __builtin_add_overflow(a | carry, b, &sum) ? 1 : 0;
  return sum;
}

// The first token after each of `ends` (the last bytes of tokens),
// skipping the whitespace `ws`: adding a bit to a run of whitespace carries
// it to the run's end. The carry takes a position that falls off the block
// to the next one.
struct Follow {
  std::uint64_t carry = 0;
  std::uint64_t operator()(std::uint64_t ends, std::uint64_t ws) {
    const std::uint64_t next = addWithCarry(ends << 1, ws, carry) & ~ws;
    carry |= ends >> 63;
    return next;
  }
};

// For a bit at the start of each of some runs of `runs`, the byte after
// that run, the carry taking a run on into the next block.
struct RunEnds {
  std::uint64_t carry = 0;
  std::uint64_t operator()(std::uint64_t starts, std::uint64_t runs) {
    return addWithCarry(starts, runs, carry) & ~runs;
  }
};

// ---------------------------------------------------------------------------
// The first pass.

// The bits of a batch of blocks, one array for each kind, so that a build
// can check four blocks with one instruction per step. Whitespace, colons
// and commas are kept wherever they lie, and the grammar check takes out
// those inside strings, four blocks at a time where the build can: the
// first pass, one block at a time, has less to do. No member
// initializers: a batch is not cleared at every call.
template <std::size_t kBlocks>
struct Batch {
  // From the first pass.
  alignas(32) std::uint64_t ws[kBlocks];        // also inside strings
  alignas(32) std::uint64_t brackets[kBlocks];   // outside strings
  alignas(32) std::uint64_t colons[kBlocks];     // also inside strings
  alignas(32) std::uint64_t commas[kBlocks];     // also inside strings
  alignas(32) std::uint64_t inString[kBlocks];   // from an opening quote up to the byte before its closing one
  alignas(32) std::uint64_t quotes[kBlocks];     // unescaped quotes
  alignas(32) std::uint64_t scalarStarts[kBlocks];  // first bytes of numbers and literals, and of anything out of place
  alignas(32) std::uint64_t bad[kBlocks];           // control characters in strings, bad escapes, numbers and literals
  // From the walk over the brackets.
  alignas(32) std::uint64_t open[kBlocks];       // opening brackets
  alignas(32) std::uint64_t openCurly[kBlocks];  // `{`
  // The innermost container open at the byte is an object; room past the
  // blocks, so that the entries after any block can be set at once.
  alignas(32) std::uint64_t inObject[2 * kBlocks];
  alignas(32) std::uint64_t limit[kBlocks];      // the bytes up to the value's end
};

// `Isa::Block`, built from 64 bytes, gives their bits: quotes(),
// backslashes(), controls() (bytes below 0x20), whitespace(), brackets(),
// colons() and commas(), and anyHigh(): whether a byte is 0x80 or more; Isa::prefixXor(x) sets bit i when an odd number of
// bits 0..i of x are set.
template <class Isa>
struct BlockReader {
  std::uint64_t escapeCarry = 0;  // the block's first byte is escaped
  std::uint64_t stringCarry = 0;  // all ones when the block starts inside a string
  std::uint64_t scalarCarry = 0;  // the last byte before the block is part of a number or literal

  enum Read { kKept, kInsideString, kMalformed };

  // The block at `block` in the caller's text, whose 64 bytes are at
  // `bytes` (the block itself, or a padded copy of the last one), into
  // entry k of `out`. A block that lies inside one string changes no carry
  // of the second pass and is not kept; if it holds what no string may, the
  // value is malformed unless it ended before the block (it cannot end
  // inside the string).
  // Always inlined: the compiler left it out of line in the loop that
  // copies as it reads, and a call for every block cost that loop a sixth
  // of its time (the constants and carries reloaded, the results passed
  // through memory).
  template <std::size_t kBlocks, class Source>
  [[gnu::always_inline]] Read read(const char* block, const char* bytes, const char* end, Batch<kBlocks>& out,
                                   std::size_t k, Source& source) {
    const typename Isa::Block v(bytes);
    source.saw(v, block);
    const std::uint64_t backslash = v.backslashes();
    const std::uint64_t escaped = (backslash | escapeCarry) == 0 ? 0 : escapedBytes(backslash, escapeCarry);
    const std::uint64_t quotes = v.quotes() & ~escaped;
    std::uint64_t bad = escaped == 0 ? 0 : badEscapes(escaped, bytes, block, end);
    if (quotes == 0 && stringCarry != 0) return (bad | v.controls()) == 0 ? kInsideString : kMalformed;
    // Bit i is set from an opening quote up to the byte before its closing
    // quote.
    const std::uint64_t inString = Isa::prefixXor(quotes) ^ stringCarry;
    stringCarry = static_cast<std::uint64_t>(static_cast<std::int64_t>(inString) >> 63);
    bad |= v.controls() & inString;
    const std::uint64_t ws = v.whitespace();
    const std::uint64_t brackets = v.brackets() & ~inString;
    const std::uint64_t colons = v.colons();
    const std::uint64_t commas = v.commas();
    // Anything else outside strings belongs to a number or a literal (or
    // is out of place, which badScalars finds at its first byte).
    const std::uint64_t scalar = ~(inString | ws | brackets | colons | commas | quotes);
    const std::uint64_t scalarStarts = scalar & ~((scalar << 1) | scalarCarry);
    scalarCarry = scalar >> 63;
    if (scalarStarts != 0) bad |= badScalars(scalarStarts, block, end, source);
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

// ---------------------------------------------------------------------------
// The second pass.

// Container kinds of the open containers, one bit per level (1 = object):
// level l < 63 at bit l + 1 of one word that stays in a register, deeper
// ones on the heap, so any depth works without touching the thread's
// stack.
struct Levels {
  std::size_t depth = 0;
  std::uint64_t near = 0;
  // Level 63 + l at bit l % 64 of far[l / 64]. Only a reference, so that
  // the rest stays in registers.
  std::vector<std::uint64_t>& far;

  bool isObject(std::size_t level) const {
    if (level < 63) return (near >> (level + 1)) & 1;
    const std::size_t l = level - 63;
    return (far[l / 64] >> (l % 64)) & 1;
  }
  void set(std::size_t level, bool object) {
    if (level < 63) {
      near = (near & ~(std::uint64_t{2} << level)) | (static_cast<std::uint64_t>(object) << (level + 1));
      return;
    }
    const std::size_t l = level - 63;
    if (l / 64 >= far.size()) far.push_back(0);
    const std::uint64_t bit = std::uint64_t{1} << (l % 64);
    far[l / 64] = object ? (far[l / 64] | bit) : (far[l / 64] & ~bit);
  }
};

// The brackets of a block in order, up to the value's end: which open and
// which are `{`, the kind stack, and where the innermost open container is
// an object.
struct BracketWalk {
  static constexpr int kGoOn = -1, kReject = -2;

  Levels levels;
  std::uint64_t objectCarry = 0;  // all ones while the innermost open container is an object

  // Fills block k's open, openCurly, inObject and limit; `block` is where
  // it lies in the caller's text. The offset of the value's last byte in
  // the block, or kGoOn, or kReject.
  template <std::size_t kBlocks>
  int walk(Batch<kBlocks>& b, std::size_t k, const char* block) {
    // The level stack's depth and first word in locals while the loop
    // runs: the stores into the batch might otherwise be taken to change
    // them.
    std::size_t depth = levels.depth;
    std::uint64_t near = levels.near;
    std::uint64_t open = 0, curly = 0;
    std::uint64_t inObject = objectCarry;
    std::uint64_t limit = ~std::uint64_t{0};
    int last = kGoOn;
    for (std::uint64_t left = b.brackets[k]; left != 0; left &= left - 1) {
      const int i = __builtin_ctzll(left);
      // `{` `[` have bit 0x02, `}` `]` not; `{` `}` have bit 0x20, `[` `]` not.
      const auto c = static_cast<unsigned char>(block[i]);
      const std::uint64_t opens = (c >> 1) & 1, isCurly = (c >> 5) & 1;
      open |= opens << i;
      curly |= isCurly << i;
      // Only where another thread rewrites the text during the call can a
      // byte read as a bracket in the first pass read as a closing one at
      // the start.
      if (depth == 0 && opens == 0) return kReject;
      std::uint64_t object = 0;
      if (depth < 63) {
        // Level depth - 1 is the top, at bit depth (bit 0 is never set).
        if (((~opens) & (((near >> depth) ^ isCurly) & 1)) != 0) return kReject;  // `}` closing `[`
        near = (near & ~(std::uint64_t{2} << depth)) | (isCurly << (depth + 1));  // unused level if closing
        depth = depth + 2 * opens - 1;
        object = (near >> depth) & 1;
      } else {
        levels.near = near;
        if (opens != 0) {
          levels.set(depth++, isCurly != 0);
          object = isCurly;
        } else {
          if (levels.isObject(depth - 1) != (isCurly != 0)) return kReject;
          object = levels.isObject(--depth - 1);
        }
      }
      if (depth == 0) {
        last = i;
        limit = ~std::uint64_t{0} >> (63 - i);
        break;
      }
      const std::uint64_t from = ~std::uint64_t{0} << i;
      inObject = (inObject & ~from) | (from & (std::uint64_t{0} - object));
    }
    levels.depth = depth;
    levels.near = near;
    objectCarry = static_cast<std::uint64_t>(static_cast<std::int64_t>(inObject) >> 63);
    b.open[k] = open;
    b.openCurly[k] = open & curly;
    b.inObject[k] = inObject;
    b.limit[k] = limit;
    return last;
  }
};

// What may stand at a token depends on the token before it, coded in three
// bits that the Follow carries bring to each token's first byte:
//
//   000  the end of a value: a string's closing quote, a number's or
//        literal's last byte, `}` or `]`
//   001  `[`          010  `,` in an array    011  `:`
//   101  `{`          100  `,` in an object
//
// `{` `[` and numbers or literals may follow 001, 010 and 011; a string
// anything but 000 (after 1xx it is a member name); `,` only 000; `}` and
// `]` 000 or an opening bracket. A `:` must follow exactly the member
// names. A build may check four blocks at once (Isa::checkFour) with the
// same carries.
struct Grammar {
  Follow code0, code1, code2;  // the bits of the code above
  RunEnds afterName;

  explicit Grammar(unsigned before) {
    // The token at the start is checked as one after the token `before`.
    code0.carry = before & 1;
    code1.carry = (before >> 1) & 1;
    code2.carry = (before >> 2) & 1;
  }

  // Whether block k is well-formed up to its limit.
  template <std::size_t kBlocks>
  bool check(const Batch<kBlocks>& b, std::size_t k) {
    const std::uint64_t inString = b.inString[k], quotes = b.quotes[k];
    const std::uint64_t ws = b.ws[k] & ~inString, colons = b.colons[k] & ~inString, commas = b.commas[k] & ~inString;
    const std::uint64_t stringStarts = quotes & inString;
    if ((b.brackets[k] | colons | commas | stringStarts | b.scalarStarts[k]) == 0) {
      return (b.bad[k] & b.limit[k]) == 0;  // nothing starts here: no carry changes
    }
    const std::uint64_t open = b.open[k], close = b.brackets[k] & ~open;
    // The first byte of every token gets the code of the token before it;
    // after the end of a value no bit is set.
    const std::uint64_t objectComma = commas & b.inObject[k];
    const std::uint64_t c0 = code0(open | colons, ws);
    const std::uint64_t c1 = code1(colons | (commas & ~objectComma), ws);
    const std::uint64_t c2 = code2(objectComma | b.openCurly[k], ws);
    const std::uint64_t some = c0 | c1 | c2;
    std::uint64_t bad = b.bad[k];
    bad |= (open | b.scalarStarts[k]) & (c2 | ~(c0 | c1));
    bad |= stringStarts & ~some;
    bad |= commas & some;
    bad |= close & some & ~(c0 & ~c1);  // the kind stack has checked `[}` and `{]`
    // A member name, its closing quote and the whitespace after it are one
    // run of bits: adding the name's first bit carries it to the next token.
    bad |= afterName(stringStarts & c2, inString | quotes | ws) ^ colons;
    return (bad & b.limit[k]) == 0;
  }
};

// Whether the build has its own check of four blocks at once.
template <class Isa, std::size_t kBlocks>
concept ChecksFour = requires(const Batch<kBlocks>& b, Grammar& g) { Isa::checkFour(b, std::size_t{0}, g); };

// The rest of a container from `p`, the first byte of a token, with the
// containers `open` open before it (with none, the container whose opening
// bracket is at `p`). `source` (InPlace or CopyAhead) makes sure that the
// bytes are there before they are read.
template <class Isa, class Source = InPlace>
const char* skipContainerBlocks(const char* p, const char* end, const OpenContainers& open, Source& source) {
  // One block at first, so that a value that ends soon costs little, then
  // batches of kMaxBatch.
  constexpr std::size_t kMaxBatch = 16;
  Batch<kMaxBatch> batch;
  const char* at[kMaxBatch];  // where the kept blocks lie
  alignas(64) char tail[64];
  BlockReader<Isa> reader;
  std::vector<std::uint64_t> farLevels;
  BracketWalk brackets{Levels{open.depth, open.kinds << 1, farLevels}, open.inObject ? ~std::uint64_t{0} : 0};
  Grammar grammar(open.before);
  for (const char *block = p, *const last = p + (end - p) / 64 * 64; block < end;) {
    // Up to `count` blocks that do not lie inside one string, and up to
    // one that holds what no string may: the whole blocks, then the last
    // bytes.
    std::size_t n = 0;
    std::uint32_t nonEmpty = 0;  // the kept blocks with brackets, bit k for block k
    bool malformed = false;
    const std::size_t count = block == p ? 1 : kMaxBatch;
    // Notes how the block at `where` was read; whether the batch is done.
    const auto took = [&](typename BlockReader<Isa>::Read read, const char* where) {
      if (read == BlockReader<Isa>::kKept) {
        nonEmpty |= static_cast<std::uint32_t>(batch.brackets[n] != 0) << n;
        at[n++] = where;
      }
      malformed = read == BlockReader<Isa>::kMalformed;
      return n == count || malformed;
    };
    bool done = false;
    while (block != last) {
      // The block, and the five bytes after it that an escape or a literal
      // at its end may need.
      source.ensure(block, 64 + 8);
      const auto read = reader.read(block, block, end, batch, n, source);
      block += 64;
      if (took(read, block - 64)) {
        done = true;
        break;
      }
    }
    if (!done && block != end) {
      // The text has no padding: the last bytes are read from a copy,
      // with whitespace after them, which cannot end anything still open.
      const auto left = static_cast<std::size_t>(end - block);
      source.ensure(block, 64 + 8);
      std::memcpy(tail, block, left);
      std::memset(tail + left, ' ', 64 - left);
      took(reader.read(block, tail, end, batch, n, source), block);
      block = end;
    }
    // Up to the block where the value ends. Only the blocks with brackets
    // are walked; in the others no bracket opens, nothing ends, and the
    // innermost container stays what it was.
    for (std::size_t k = 0; k < kMaxBatch; ++k) {
      batch.open[k] = 0;
      batch.openCurly[k] = 0;
      batch.limit[k] = ~std::uint64_t{0};
      batch.inObject[k] = brackets.objectCarry;
    }
    std::size_t checked = n;
    int lastByte = BracketWalk::kGoOn;
    for (std::uint32_t left = nonEmpty; left != 0; left &= left - 1) {
      const auto k = static_cast<std::size_t>(__builtin_ctz(left));
      lastByte = brackets.walk(batch, k, at[k]);
      if (lastByte == BracketWalk::kReject) return nullptr;
      if (lastByte != BracketWalk::kGoOn) {
        checked = k + 1;
        break;
      }
      for (std::size_t j = 1; j <= kMaxBatch; ++j) batch.inObject[k + j] = brackets.objectCarry;
    }
    std::size_t k = 0;
    if constexpr (ChecksFour<Isa, kMaxBatch>) {
      for (; k + 4 <= checked; k += 4) {
        if (!Isa::checkFour(batch, k, grammar)) return nullptr;
      }
    }
    for (; k < checked; ++k) {
      if (!grammar.check(batch, k)) return nullptr;
    }
    if (lastByte != BracketWalk::kGoOn) return at[checked - 1] + lastByte + 1;
    if (malformed) return nullptr;
  }
  return nullptr;  // the text ended inside the value
}

template <class Isa>
const char* skipContainerBlocks(const char* p, const char* end, const OpenContainers& open) {
  InPlace text;
  return skipContainerBlocks<Isa>(p, end, open, text);
}

// The container whose opening bracket is at state.to[0], read from the copy
// as it is made; on return the copy may still be short of its end.
template <class Isa>
const char* copySkipContainerBlocks(CopyState& state) {
  CopyAhead source{state};
  return skipContainerBlocks<Isa>(state.to, state.end, OpenContainers{}, source);
}

// ---------------------------------------------------------------------------
// Values that are not containers.

// The first quote, backslash or control character from `p` on, 16 bytes
// at a time where there are as many; `end` when there is none.
inline const char* findStringSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                     _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
  return p;
}

// From just after the opening quote to just after the closing one.
inline const char* skipStringBody(const char* p, const char* end) {
  for (;;) {
    p = findStringSpecial(p, end);
    if (p == end) return nullptr;
    if (*p == '"') return p + 1;
    if (*p != '\\' || end - p < 2) return nullptr;  // a control character, or cut
    const std::uint8_t kind = kEscapes.c[static_cast<unsigned char>(p[1])];
    if (kind == 0) return nullptr;
    if (kind == 2) {
      if (end - p < 6 || !is(p[2], kHex) || !is(p[3], kHex) || !is(p[4], kHex) || !is(p[5], kHex)) return nullptr;
      p += 6;
    } else {
      p += 2;
    }
  }
}

// For skipContainer: read the whole value token by token.
struct TokensOnly {};

// Kinds of the open containers, one bit per level (1 = object), for the
// token-by-token start; deep nesting spills to the heap, never to the C++
// stack.
class Nesting {
 public:
  void push(bool object) {
    if (depth_ / 64 >= kInline + heap_.size()) heap_.push_back(0);
    std::uint64_t& w = word(depth_);
    const std::uint64_t bit = std::uint64_t{1} << (depth_ % 64);
    w = object ? (w | bit) : (w & ~bit);
    ++depth_;
  }
  void pop() { --depth_; }
  std::size_t depth() const { return depth_; }
  bool topIsObject() { return (word(depth_ - 1) >> ((depth_ - 1) % 64)) & 1; }
  std::uint64_t firstKinds() const { return inline_[0]; }

 private:
  static constexpr std::size_t kInline = 4;
  std::uint64_t& word(std::size_t level) {
    const std::size_t i = level / 64;
    return i < kInline ? inline_[i] : heap_[i - kInline];
  }
  std::size_t depth_ = 0;
  std::uint64_t inline_[kInline] = {};
  std::vector<std::uint64_t> heap_;
};

inline const char* skipWs(const char* p, const char* end) {
  while (p < end && is(*p, kWs)) ++p;
  return p;
}

// The container whose opening bracket is at `p` (p < end). The first bytes
// are read one token at a time, which costs little for the many small
// values that records and lookups pass over; past kTokenBytes, at the next
// value or member name, `blocks(p, end, open)` (skipContainerBlocks of
// some build) takes over, unless `blocks` is TokensOnly.
template <class Blocks>
inline const char* skipContainer(const char* p, const char* end, Blocks blocks) {
  constexpr std::size_t kTokenBytes = 256;
  constexpr bool kHandsOver = !std::is_same_v<Blocks, TokensOnly>;
  const char* const handOver = kHandsOver && static_cast<std::size_t>(end - p) > kTokenBytes ? p + kTokenBytes : end;
  Nesting nesting;
  unsigned before = 1;  // the code of the token before a value or name (see Grammar)
  for (;;) {
    // At the first byte of a value.
    if (p >= handOver && p != end && nesting.depth() < 63) break;
    if (p == end) return nullptr;
    switch (*p) {
      case '"':
        p = skipStringBody(p + 1, end);
        break;
      case '{':
        p = skipWs(p + 1, end);
        if (p == end) return nullptr;
        if (*p == '}') {
          ++p;
          break;
        }
        nesting.push(true);
        before = 5;
        goto member_name;
      case '[':
        p = skipWs(p + 1, end);
        if (p == end) return nullptr;
        if (*p == ']') {
          ++p;
          break;
        }
        nesting.push(false);
        before = 1;
        continue;
      default: p = skipScalarValue(p, end); break;
    }
    if (p == nullptr) return nullptr;

    // A value has ended: close the containers that end here.
    for (;;) {
      if (nesting.depth() == 0) return p;
      p = skipWs(p, end);
      if (p == end) return nullptr;
      if (*p == ',') {
        p = skipWs(p + 1, end);
        break;
      }
      if (*p != (nesting.topIsObject() ? '}' : ']')) return nullptr;
      ++p;
      nesting.pop();
    }
    if (!nesting.topIsObject()) {
      if (p == end || *p == ']') return nullptr;  // `[1,]`
      before = 2;
      continue;
    }
    before = 4;
  member_name:
    if (p >= handOver && p != end && nesting.depth() < 63) break;
    if (p == end || *p != '"') return nullptr;
    p = skipStringBody(p + 1, end);
    if (p == nullptr) return nullptr;
    p = skipWs(p, end);
    if (p == end || *p != ':') return nullptr;
    p = skipWs(p + 1, end);
    before = 3;
  }
  if constexpr (kHandsOver) {
    return blocks(p, end, OpenContainers{nesting.depth(), nesting.firstKinds(), nesting.topIsObject(), before});
  } else {
    return nullptr;  // not reached: without blocks the loop never breaks
  }
}

}  // namespace
}  // namespace packspan::json
