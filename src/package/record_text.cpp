#include "package/record_text.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/chars.h"
#include "json/fast_skip.h"
#include "json/scanner.h"
#include "json/validated.h"
#include "package/fields.h"
#include "package/meta_info.h"

namespace packspan::package {

namespace {

// Whether a string body holds an escape of a UTF-16 surrogate, paired or
// not: \uD800 to \uDFFF.
bool hasSurrogateEscape(std::string_view body) {
  for (std::size_t i = 0; i + 1 < body.size(); ++i) {
    if (body[i] != '\\') continue;
    if (body[i + 1] == 'u' && i + 5 < body.size() && (body[i + 2] == 'd' || body[i + 2] == 'D')) {
      const char c = body[i + 3];
      if ((c >= '8' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) return true;
    }
    ++i;  // the escaped character, a backslash included
  }
  return false;
}

// Past the closing quote of the string whose opening quote is at `pos`, in
// valid text: sixteen bytes at a time where SSE2 is there (else eight) and
// as many are left, then byte by byte, to the first quote or backslash; a backslash
// passes over the byte it escapes. Most strings (names, versions) end in
// the first sixteen bytes.
std::size_t stringEnd(std::string_view text, std::size_t pos, bool& escaped) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t i = pos + 1;
  for (;;) {
#if defined(__SSE2__)
    if (i + 16 <= size) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      const auto hits = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\\')))));
      if (hits == 0) {
        i += 16;
        continue;
      }
      i += static_cast<std::size_t>(__builtin_ctz(hits));
    } else
#else
    // Eight bytes at a time: the lowest byte that the word test flags is a
    // true one.
    if (i + 8 <= size) {
      constexpr std::uint64_t kOnes = 0x0101010101010101ull;
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      const std::uint64_t quote = word ^ (kOnes * '"');
      const std::uint64_t slash = word ^ (kOnes * '\\');
      const std::uint64_t hits = (((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash)) & (kOnes * 0x80);
      if (hits == 0) {
        i += 8;
        continue;
      }
      i += static_cast<std::size_t>(__builtin_ctzll(hits)) / 8;
    } else
#endif
    {
      while (i < size && data[i] != '"' && data[i] != '\\') ++i;
      if (i >= size) return size;
    }
    if (data[i] == '"') return i + 1;
    escaped = true;
    i += 2;
    if (i >= size) return size;
  }
}

// A string as the document writes it, quotes included.
struct RawString {
  std::string_view text;
  bool escaped = false;  // whether it holds a backslash
};

// The fields of the records the writers build, in declaration order.
struct Piece {
  std::uint32_t field;
  std::size_t begin;  // in the output, its leading comma included when it has one
  std::size_t end;
};

// Reads a ValidText forward from a value and appends the text of what it
// reads. Every value is known to be well-formed, so the reads need no
// checks; what they check is the kinds the records require.
class TextWriter {
 public:
  TextWriter(std::string_view text, TextOut& out) : text_(text), out_(out) {}

  std::size_t pos() const { return pos_; }
  void seek(std::size_t pos) { pos_ = pos; }

  // Between the tokens of valid JSON every byte up to 0x20 is whitespace:
  // eight bytes at a time, the high bit of each byte of `above` marking one
  // from 0x21 on.
  void ws() {
    const char* const data = text_.data();
    const std::size_t size = text_.size();
    if (pos_ >= size || static_cast<unsigned char>(data[pos_]) > 0x20) return;
    // Compact text has none, text written by hand a single space or more.
    if (++pos_ >= size || static_cast<unsigned char>(data[pos_]) > 0x20) return;
    while (pos_ + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, data + pos_, 8);
      const std::uint64_t above =
          (((word & 0x7f7f7f7f7f7f7f7full) + 0x5f5f5f5f5f5f5f5full) | word) & 0x8080808080808080ull;
      if (above != 0) {
        pos_ += static_cast<std::size_t>(__builtin_ctzll(above)) / 8;
        return;
      }
      pos_ += 8;
    }
    while (pos_ < size && json::isWhitespace(data[pos_])) ++pos_;
  }
  // The byte at the read position, whitespace first; 0 at the end.
  char peek() {
    ws();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void passValue() { pos_ = json::skipValidatedValue(text_, pos_); }

  // The string at the read position, quotes included.
  RawString rawString() {
    const std::size_t begin = pos_;
    RawString raw;
    pos_ = stringEnd(text_, pos_, raw.escaped);
    raw.text = std::string_view(text_.data() + begin, pos_ - begin);  // begin < pos_ <= size
    return raw;
  }

  // The content of a raw string: its bytes, or decoded into `scratch`.
  static std::string_view decoded(RawString raw, std::string& scratch) {
    const std::string_view body = raw.text.substr(1, raw.text.size() - 2);
    if (!raw.escaped) return body;
    scratch.clear();
    json::decodeEscapes(body, scratch);
    return scratch;
  }

  // A raw string as a JSON string that JSON.parse reads as the readers do.
  void string(RawString raw) {
    const std::string_view body = raw.text.substr(1, raw.text.size() - 2);
    if (!raw.escaped || !hasSurrogateEscape(body)) {
      out_.append(raw.text);
      return;
    }
    std::string content;
    json::decodeEscapes(body, content);
    writeStringText(content, out_);
  }

  // The members of the object at the read position, `visit(rawKey)` reading
  // each value, until one returns false.
  template <class Visit>
  bool members(Visit&& visit) {
    ++pos_;  // '{'
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      ws();
      const RawString key = rawString();
      ws();
      ++pos_;  // ':'
      ws();
      if (!visit(key)) return false;
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      ++pos_;  // '}'
      return true;
    }
  }

  // The elements of the array at the read position, `visit()` reading each.
  template <class Visit>
  bool elements(Visit&& visit) {
    ++pos_;  // '['
    if (peek() == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      ws();
      if (!visit()) return false;
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      ++pos_;  // ']'
      return true;
    }
  }

  // The byte at the read position, which the caller has moved past any
  // whitespace; 0 at the end.
  char here() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  // The value at the read position (past whitespace) as the record of
  // `schema`.
  bool record(const RecordSchema& schema) {
    switch (here()) {
      case '{': return objectForm(schema);
      case '[': return arrayForm(schema);
      default: return false;
    }
  }

  // The value at the read position (past whitespace) as `shape`'s type;
  // `wrote` is false for `null`, which leaves the field without a value.
  bool field(const FieldShape& shape, bool& wrote) {
    using enum FieldType;
    const char c = here();
    wrote = c != 'n';
    if (!wrote) {
      pos_ += 4;
      return true;
    }
    switch (shape.type) {
      case String:
        if (c != '"') return false;
        string(rawString());
        return true;
      case U32: return u32();
      case Boolean:
        if (c != 't' && c != 'f') return false;
        out_.append(c == 't' ? "true" : "false");
        pos_ += c == 't' ? 4 : 5;
        return true;
      case StringList: return stringList();
      case StringMap: return stringMap();
      case Record: return record(*shape.record);
      case RecordList: return recordList(*shape.record);
      case RepositoryRaw:
        if (c == '"') {
          string(rawString());
          return true;
        }
        return (c == '{' || c == '[') && record(kRepository);
      case OwnRule: break;
    }
    return false;
  }

  // A record's object, from the pieces written since `open` (its '{'), in
  // field order. `before(field)` is called before each piece, and with
  // `kEnd` after the last: it may append a piece of its own and returns
  // whether it did.
  static constexpr std::uint32_t kEnd = ~std::uint32_t{0};
  template <class Before>
  void assemble(std::size_t open, Piece* pieces, std::size_t count, bool ordered, Before&& before) {
    if (ordered && !hasBefore<Before>()) {
      out_ += '}';
      return;
    }
    // Sorted by field, at most a dozen.
    for (std::size_t i = 1; i < count; ++i) {
      for (std::size_t j = i; j > 0 && pieces[j - 1].field > pieces[j].field; --j) std::swap(pieces[j - 1], pieces[j]);
    }
    moved_.assign(out_.view().substr(open + 1));
    out_.truncate(open + 1);
    bool first = true;
    const auto comma = [&] {
      if (!first) out_ += ',';
      first = false;
    };
    for (std::size_t i = 0; i < count; ++i) {
      if (before.wants(pieces[i].field)) {
        comma();
        before(pieces[i].field);
      }
      std::string_view piece(moved_.data() + (pieces[i].begin - open - 1), pieces[i].end - pieces[i].begin);
      if (!piece.empty() && piece[0] == ',') piece.remove_prefix(1);
      comma();
      out_.append(piece);
    }
    if (before.wants(kEnd)) {
      comma();
      before(kEnd);
    }
    out_ += '}';
  }

  // Reads the members of an object as the fields of `schema`, each by
  // `readField(i, wrote)`, writing their pieces; members that name no field
  // are passed over, a field met twice fails.
  template <class ReadField, class Before>
  bool fieldsObject(const RecordSchema& schema, ReadField&& readField, Before&& before) {
    const std::size_t open = out_.size();
    out_ += '{';
    Piece pieces[kMaxRecordFields];
    std::size_t count = 0;
    std::uint32_t met = 0;
    bool ordered = true;
    const bool ok = members([&](RawString rawKey) {
      const int i = fieldIndex(schema, decoded(rawKey, keyScratch_));
      if (i < 0) {
        passValue();
        return true;
      }
      const std::uint32_t bit = std::uint32_t{1} << i;
      if ((met & bit) != 0) return false;
      met |= bit;
      const std::size_t begin = out_.size();
      out_.appendName(count > 0, schema.fields[i].property);
      bool wrote = false;
      if (!readField(static_cast<std::size_t>(i), wrote)) return false;
      if (!wrote) {
        out_.truncate(begin);
        return true;
      }
      if (count > 0 && pieces[count - 1].field > static_cast<std::uint32_t>(i)) ordered = false;
      pieces[count++] = {static_cast<std::uint32_t>(i), begin, out_.size()};
      return true;
    });
    if (!ok) return false;
    assemble(open, pieces, count, ordered, before);
    return true;
  }

  TextOut& out() { return out_; }

 private:
  struct NoBefore {
    static bool wants(std::uint32_t) { return false; }
    void operator()(std::uint32_t) const {}
  };
  template <class Before>
  static constexpr bool hasBefore() {
    return !std::is_same_v<std::remove_cvref_t<Before>, NoBefore>;
  }

  static int fieldIndex(const RecordSchema& schema, std::string_view key) { return schema.fieldNamed(key); }

  bool objectForm(const RecordSchema& schema) {
    return fieldsObject(
        schema, [&](std::size_t i, bool& wrote) { return field(schema.fields[i], wrote); }, NoBefore{});
  }

  // Element i is field i; exactly one element per field.
  bool arrayForm(const RecordSchema& schema) {
    ++pos_;  // '['
    if (peek() == ']') return false;
    out_ += '{';
    const std::size_t n = schema.fields.size();
    bool first = true;
    for (std::size_t i = 0;; ++i) {
      const std::size_t begin = out_.size();
      out_.appendName(!first, schema.fields[i].property);
      bool wrote = false;
      ws();
      if (!field(schema.fields[i], wrote)) return false;
      if (wrote) {
        first = false;
      } else {
        out_.truncate(begin);
      }
      const char c = peek();
      ++pos_;
      if (c == ']') {
        if (i + 1 < n) return false;
        out_ += '}';
        return true;
      }
      if (i + 1 == n) return false;
    }
  }

  // An integer from 0 to 4294967295, written without a fraction or an
  // exponent; -0 is 0.
  bool u32() {
    const std::size_t begin = pos_;
    if (json::kindOfByte(static_cast<unsigned char>(text_[pos_])) != json::ValueKind::Number) return false;
    passValue();
    const std::string_view raw = text_.substr(begin, pos_ - begin);
    if (raw.find_first_of(".eE") != std::string_view::npos) return false;
    if (raw[0] == '-') {
      if (raw.find_first_not_of('0', 1) != std::string_view::npos) return false;
      out_ += '0';
      return true;
    }
    std::uint32_t value = 0;
    const auto parsed = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != raw.data() + raw.size()) return false;
    out_.append(raw);  // JSON has no leading zeros: the digits are the number's own
    return true;
  }

  bool stringList() {
    if (text_[pos_] != '[') return false;
    out_ += '[';
    bool first = true;
    const bool ok = elements([&] {
      if (text_[pos_] != '"') return false;
      if (!first) out_ += ',';
      first = false;
      string(rawString());
      return true;
    });
    out_ += ']';
    return ok;
  }

  bool stringMap() {
    if (text_[pos_] != '{') return false;
    out_ += '{';
    bool first = true;
    const bool ok = members([&](RawString key) {
      if (text_[pos_] != '"') return false;
      if (!first) out_ += ',';
      first = false;
      string(key);
      out_ += ':';
      string(rawString());
      return true;
    });
    out_ += '}';
    return ok;
  }

  bool recordList(const RecordSchema& schema) {
    if (text_[pos_] != '[') return false;
    out_ += '[';
    bool first = true;
    const bool ok = elements([&] {
      if (!first) out_ += ',';
      first = false;
      return record(schema);
    });
    out_ += ']';
    return ok;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  TextOut& out_;
  std::string keyScratch_;  // decoded member names
  std::string moved_;       // a record's pieces while they are put in order
};

// Puts `isUnpublished` before `versionKeys`, and an empty `versionKeys`
// where the document has no `versions`.
struct MetaTail {
  TextWriter& w;
  bool unpublished = false;
  bool hasVersions = false;
  bool wants(std::uint32_t field) const {
    return field == kMetaVersions || (field == TextWriter::kEnd && !hasVersions);
  }
  void operator()(std::uint32_t field) const {
    w.out().append(unpublished ? "\"isUnpublished\":true" : "\"isUnpublished\":false");
    if (field == TextWriter::kEnd) w.out().append(",\"versionKeys\":[]");
  }
};

}  // namespace

void TextOut::regrow(std::size_t atLeast) {
  std::size_t capacity = capacity_ < 256 ? 256 : capacity_ * 2;
  if (capacity < atLeast) capacity = atLeast;
  void* grown = std::realloc(data_, capacity);
  if (grown == nullptr) std::abort();
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

void TextOut::shrinkToFit() {
  if (size_ == 0 || size_ == capacity_) return;
  if (void* shrunk = std::realloc(data_, size_); shrunk != nullptr) {
    data_ = static_cast<char*>(shrunk);
    capacity_ = size_;
  }
}

bool writeRecordText(json::ValidText raw, const RecordSchema& schema, TextOut& out) {
  TextWriter w(raw, out);
  w.ws();
  return w.record(schema);
}

bool writeVersionsText(json::ValidText document, TextOut& out) {
  const std::optional<json::ValidText> versions = json::fieldOnward(document, "versions");
  if (!versions || json::kindOf(*versions) != json::ValueKind::Object) {
    out.append("{}");
    return true;
  }
  TextWriter w(*versions, out);
  out += '{';
  bool first = true;
  const bool ok = w.members([&](RawString key) {
    if (!first) out += ',';
    first = false;
    w.string(key);
    out += ':';
    return w.record(kVersion);
  });
  out += '}';
  return ok;
}

bool writeLatestVersionText(json::ValidText document, TextOut& out) {
  const std::optional<std::string> latest = latestTag(document);
  if (!latest) return false;
  const std::optional<json::ValidText> versions = json::fieldOnward(document, "versions");
  if (!versions || json::kindOf(*versions) != json::ValueKind::Object) return false;
  TextWriter w(*versions, out);
  std::string scratch;
  const std::size_t start = out.size();
  bool found = false;
  static_cast<void>(w.members([&](RawString key) {
    if (TextWriter::decoded(key, scratch) != *latest) {
      w.passValue();
      return true;
    }
    const std::size_t begin = w.pos();
    if (w.record(kVersion)) {
      found = true;
      return false;
    }
    out.truncate(start);  // unreadable: a later member may read
    w.seek(begin);
    w.passValue();
    return true;
  }));
  return found;
}

void writeStringMapText(json::ValidText raw, TextOut& out) {
  out += '{';
  if (json::kindOf(raw) == json::ValueKind::Object) {
    TextWriter w(raw, out);
    bool first = true;
    static_cast<void>(w.members([&](RawString key) {
      if (w.peek() != '"') {
        w.passValue();
        return true;
      }
      if (!first) out += ',';
      first = false;
      w.string(key);
      out += ':';
      w.string(w.rawString());
      return true;
    }));
  }
  out += '}';
}

void writeMaintainersText(json::ValidText raw, TextOut& out) {
  out += '[';
  if (json::kindOf(raw) == json::ValueKind::Array) {
    TextWriter w(raw, out);
    bool first = true;
    static_cast<void>(w.elements([&] {
      const std::size_t before = out.size();
      const std::size_t begin = w.pos();
      if (!first) out += ',';
      if (w.record(kHuman)) {
        first = false;
      } else {
        out.truncate(before);  // dropped
        w.seek(begin);
        w.passValue();
      }
      return true;
    }));
  }
  out += ']';
}

bool writeMetaInfoText(json::ValidText document, TextOut& out, std::string_view& readme) {
  readme = {};
  TextWriter w(document, out);
  if (w.peek() != '{') return false;
  MetaTail tail{w};
  std::string scratch;
  const bool ok = w.fieldsObject(
      kMetaInfo,
      [&](std::size_t field, bool& wrote) {
        if (field == kMetaReadme && w.peek() == '"') {
          readme = w.rawString().text;
          out += '0';
          wrote = true;
          return true;
        }
        if (field < kMetaTime) return w.field(kMetaInfo.fields[field], wrote);
        if (w.peek() != '{') return false;  // `null` included
        if (field == kMetaVersions) {
          tail.hasVersions = true;
          wrote = true;
          out += '[';
          bool first = true;
          const bool read = w.members([&](RawString key) {
            if (!first) out += ',';
            first = false;
            w.string(key);
            w.passValue();
            return true;
          });
          out += ']';
          return read;
        }
        // `time`: the string members but `unpublished`, which sets the flag.
        out += '{';
        bool first = true;
        const bool read = w.members([&](RawString key) {
          if (TextWriter::decoded(key, scratch) == "unpublished") {
            tail.unpublished = true;
            w.passValue();
          } else if (w.peek() == '"') {
            if (!first) out += ',';
            first = false;
            w.string(key);
            out += ':';
            w.string(w.rawString());
          } else {
            w.passValue();
          }
          return true;
        });
        out += '}';
        wrote = !first;
        return read;
      },
      tail);
  if (!ok) return false;
  w.ws();
  return w.pos() >= document.size();
}

void writeStringText(std::string_view text, TextOut& out) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out.append("\\u00");
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

void writeVersionDiffText(const VersionDiff& diff, TextOut& out) {
  out.append("{\"addedVersions\":[");
  char digits[16];
  const auto number = [&](std::uint32_t n) {
    const auto written = std::to_chars(digits, digits + sizeof digits, n);
    out.append(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
  };
  for (std::size_t i = 0; i < diff.added.size(); ++i) {
    if (i > 0) out += ',';
    out += '[';
    writeStringText(diff.added[i].version, out);
    out.append(",[");
    number(diff.added[i].manifest.start);
    out += ',';
    number(diff.added[i].manifest.end);
    out.append("]]");
  }
  out.append("],\"removedVersions\":");
  writeStringListText(diff.removed, out);
  out += '}';
}

void writeStringListText(std::span<const std::string_view> texts, TextOut& out) {
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    writeStringText(texts[i], out);
  }
  out += ']';
}

}  // namespace packspan::package
