/*
 * Checks and navigates JSON with one recursive-descent Reader that only moves a position over the
 * text and builds no tree. checkDocument() must accept a text first: children(), walk() and
 * decodeString() then index without bounds checks and ignore the Reader's results. walk() calls
 * children() once per key, and each such call scans that whole container again. Decoding is kept
 * apart from the grammar, so the Reader passes over escapes and decodeString() resolves them
 * later.
 */
#include "reference.h"

#include <cstdint>

namespace packspan::fuzz::reference {
namespace {

// The outermost value has depth 0, so 2001 nested empty arrays still read and one more gives
// TooDeep.
constexpr int kMaxDepth = 2000;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Reader {
 public:
  explicit Reader(std::string_view text, std::size_t pos = 0) : text_(text), pos_(pos) {}

  std::size_t pos() const { return pos_; }
  bool tooDeep() const { return tooDeep_; }

  void spaces() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  }

  bool value(int depth) {
    if (depth > kMaxDepth) {
      // The false returned here looks like a syntax error to the callers that unwind, so the flag
      // is what tells them apart. Code that runs a Reader has to test tooDeep() before it takes
      // false as a rejection.
      tooDeep_ = true;
      return false;
    }
    if (pos_ >= text_.size()) return false;
    switch (text_[pos_]) {
      case '{': return object(depth);
      case '[': return array(depth);
      case '"': return string();
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      default: return number();
    }
  }

  bool string() {
    if (!eat('"')) return false;
    while (pos_ < text_.size()) {
      // Unsigned, because where char is signed a byte from 0x80 up would be negative and fail the
      // control character test below.
      const auto c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      if (e == 'u') {
        for (int i = 0; i < 4; ++i) {
          if (pos_ >= text_.size() || hexDigit(text_[pos_]) < 0) return false;
          ++pos_;
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }

 private:
  bool eat(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool digits() {
    const std::size_t from = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > from;
  }

  bool number() {
    eat('-');
    // `01` reads as the number 0 and leaves the `1` unread; in checkDocument() that byte is then
    // neither a separator nor the end of the text, so the document is rejected.
    if (eat('0')) {
      // a leading zero stands alone
    } else if (pos_ < text_.size() && text_[pos_] >= '1' && text_[pos_] <= '9') {
      digits();
    } else {
      return false;
    }
    if (eat('.') && !digits()) return false;
    if (eat('e') || eat('E')) {
      if (!eat('+')) eat('-');
      if (!digits()) return false;
    }
    return true;
  }

  bool word(std::string_view w) {
    // substr() shortens itself at the end of the text, so a cut-off word such as `tru` compares
    // unequal without reading past it.
    if (text_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  bool object(int depth) {
    eat('{');
    spaces();
    // The empty object is settled before the loop. After a comma string() must succeed, which is
    // why `{"a":1,}` fails.
    if (eat('}')) return true;
    for (;;) {
      spaces();
      if (!string()) return false;
      spaces();
      if (!eat(':')) return false;
      spaces();
      if (!value(depth + 1)) return false;
      spaces();
      if (eat('}')) return true;
      if (!eat(',')) return false;
    }
  }

  bool array(int depth) {
    eat('[');
    spaces();
    if (eat(']')) return true;
    for (;;) {
      spaces();
      if (!value(depth + 1)) return false;
      spaces();
      if (eat(']')) return true;
      if (!eat(',')) return false;
    }
  }

  std::string_view text_;
  std::size_t pos_;
  bool tooDeep_ = false;
};

// Needs four hex digits at `at`; the -1 that hexDigit() gives for other bytes is not looked for.
std::uint32_t hex4(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v * 16 + static_cast<std::uint32_t>(hexDigit(s[at + i]));
  return v;
}

}  // namespace

void appendUtf8(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
    return;
  }
  char bytes[4];
  int n = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  // Fills from the last byte back, six bits at a time, and what is left goes into the lead byte:
  // U+20AC takes 3 bytes, giving AC, then 82, then E0 | 2 = E2.
  for (int i = n - 1; i > 0; --i) {
    bytes[i] = static_cast<char>(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  bytes[0] = static_cast<char>(kLead[n] | cp);
  out.append(bytes, static_cast<std::size_t>(n));
}

Verdict checkDocument(std::string_view text) {
  Reader r(text);
  r.spaces();
  const bool ok = r.value(0);
  if (r.tooDeep()) return Verdict::TooDeep;
  if (!ok) return Verdict::Reject;
  r.spaces();
  if (r.pos() != text.size()) return Verdict::Reject;
  // The grammar lets any byte from 0x20 up through inside a string, so the encoding needs this
  // pass of its own.
  return isUtf8(text) ? Verdict::Accept : Verdict::Reject;
}

ValueEnd valueEnd(std::string_view text, std::size_t pos) {
  Reader r(text, pos);
  // Whitespace at `pos` is rejected, not skipped, and whatever follows the value is left unjudged.
  const bool ok = r.value(0);
  if (r.tooDeep()) return {Verdict::TooDeep, 0};
  if (!ok) return {Verdict::Reject, 0};
  return {Verdict::Accept, r.pos()};
}

bool isUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra;
    std::uint32_t cp;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      return false;
    }
    if (text.size() - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // kLeast is indexed by the count of continuation bytes and catches overlong forms: C0 80
    // decodes to 0, below 0x80. ED A0 80 decodes to 0xD800 and fails as a surrogate.
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

std::vector<Child> children(std::string_view text, std::size_t pos) {
  std::vector<Child> out;
  const bool isObject = text[pos] == '{';
  if (!isObject && text[pos] != '[') return out;
  Reader r(text, pos + 1);
  for (;;) {
    r.spaces();
    const char c = text[r.pos()];
    if (c == '}' || c == ']') return out;
    if (c == ',') {
      // eat() is private to Reader, so a separator is passed by starting a fresh Reader one byte
      // later; the colon below is handled the same way.
      Reader skip(text, r.pos() + 1);
      skip.spaces();
      r = skip;
    }
    Child child;
    if (isObject) {
      const std::size_t nameAt = r.pos();
      r.string();
      child.name = decodeString(text.substr(nameAt + 1, r.pos() - nameAt - 2));
      r.spaces();
      Reader afterColon(text, r.pos() + 1);
      afterColon.spaces();
      r = afterColon;
    }
    child.begin = r.pos();
    // Depth starts again at 0 for each child, so a value that passed inside the whole document
    // cannot hit the cap here.
    r.value(0);
    child.end = r.pos();
    out.push_back(std::move(child));
  }
}

std::string decodeString(std::string_view body) {
  std::string out;
  std::size_t i = 0;
  while (i < body.size()) {
    if (body[i] != '\\') {
      out += body[i++];
      continue;
    }
    const char e = body[i + 1];
    i += 2;
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        std::uint32_t cp = hex4(body, i);
        i += 4;
        const bool high = cp >= 0xD800 && cp <= 0xDBFF;
        if (high && i + 6 <= body.size() && body[i] == '\\' && body[i + 1] == 'u') {
          const std::uint32_t low = hex4(body, i + 2);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        appendUtf8(cp, out);
        break;
      }
      // Quote, backslash and slash stand for themselves.
      default: out += e; break;
    }
  }
  return out;
}

PathEnd walk(std::string_view text, const std::vector<std::string>& keys) {
  std::size_t pos = 0;
  while (isSpace(text[pos])) ++pos;
  for (const std::string& key : keys) {
    // An array counts as not an object as well: keys never index elements. With no keys left the
    // loop ends, so the last value may be of any kind.
    if (text[pos] != '{') return {Reached::NotAnObject, pos};
    bool found = false;
    for (const Child& member : children(text, pos)) {
      if (member.name == key) {
        pos = member.begin;
        found = true;
        break;
      }
    }
    if (!found) return {Reached::Missing, 0};
  }
  return {Reached::Value, pos};
}

std::string quote(std::string_view content) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : content) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace packspan::fuzz::reference
