// Loading a document: a large one is validated as it is copied, with the
// same answers as validating a finished copy, and its buffer is kept for
// the next large document when it goes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "json/document.h"
#include "package/package_document.h"
#include "package/text_buffer.h"

namespace packspan::package {
namespace {

// A package-like document of about `versions` * 400 bytes: nesting,
// escapes, numbers and literals throughout.
std::string largeDocument(int versions) {
  std::string doc = "{\"name\":\"x\",\"versions\":{";
  for (int v = 0; v < versions; ++v) {
    if (v != 0) doc += ",";
    doc += "\"1.0." + std::to_string(v) + "\":{\"name\":\"x\",\"version\":\"1.0." + std::to_string(v) +
           "\",\"dist\":{\"tarball\":\"https://example.test/x-" + std::to_string(v) +
           ".tgz\",\"shasum\":\"a\\\"b\\\\c\\u00e9\",\"fileCount\":" + std::to_string(v * 37) +
           ",\"unpackedSize\":-1.5e+3},\"deprecated\":false,\"license\":null,\"keywords\":[\"a\", \"b\" ,[], {}],"
           "\"scripts\":{\"test\":\"mocha\"}," +
           std::string(v % 70, ' ') + "\"n\":[1,2,3]}";
  }
  return doc + "},\"s\":\"\\u00e9\\ud83d\\ude00\"}";
}

// The error, or where the value lies in the text validated.
struct Outcome {
  std::optional<json::JsonError> error;
  std::size_t begin = 0;
  std::size_t end = 0;

  Outcome(const json::Result<json::ValidText>& result, const char* text) {
    if (!result.ok()) {
      error = result.error();
      return;
    }
    begin = static_cast<std::size_t>(result.value().data() - text);
    end = begin + result.value().size();
  }
};

void expectSame(const Outcome& copied, const Outcome& checked, const std::string& what) {
  ASSERT_EQ(copied.error.has_value(), checked.error.has_value()) << what;
  if (checked.error) {
    EXPECT_EQ(copied.error->kind, checked.error->kind) << what;
    EXPECT_EQ(copied.error->offset, checked.error->offset) << what;
  } else {
    EXPECT_EQ(copied.begin, checked.begin) << what;
    EXPECT_EQ(copied.end, checked.end) << what;
  }
}

// copyAndValidateDocument against validateDocument of the text itself; the
// copy must end up equal to the text whatever the answer.
void expectLikeValidate(const std::string& text, const std::string& what) {
  const Outcome checked(json::validateDocument(text), text.data());
  const std::unique_ptr<char[]> to(new char[text.size() + 1]);
  const Outcome copied(json::copyAndValidateDocument(text, to.get()), to.get());
  expectSame(copied, checked, what);
  EXPECT_EQ(std::memcmp(to.get(), text.data(), text.size()), 0) << what;
}

TEST(Load, LargeDocumentsValidatedWhileCopiedGiveTheSameAnswers) {
  const std::string doc = largeDocument(500);
  ASSERT_GT(doc.size(), std::size_t{128} << 10);  // past where copying while reading starts
  expectLikeValidate(doc, "as made");
  expectLikeValidate(std::string(5000, ' ') + doc, "behind more whitespace than is copied first");
  expectLikeValidate(" \n\t" + doc + " \r\n", "whitespace around");
  expectLikeValidate(doc + " x", "trailing bytes");
  expectLikeValidate(doc + " {}", "a second value");
  expectLikeValidate("[" + doc + "," + doc + "]", "an array");
  expectLikeValidate("\"" + std::string(100000, 'a') + "\"", "a long string");
  std::string badUtf8 = doc;
  badUtf8[badUtf8.size() / 2] = '\xff';
  expectLikeValidate(badUtf8, "invalid UTF-8 inside");
  std::string accented = doc;
  accented.insert(accented.find("mocha", accented.size() / 2), "\xc3\xa9");
  expectLikeValidate(accented, "UTF-8 beyond ASCII");
  expectLikeValidate(accented + " \xc3", "a cut sequence after the value");
  // The UTF-8 check starts at the first block that is not ASCII: a fault
  // after it, in the same block or far on, or in the last bytes.
  std::string later = accented;
  later[later.size() * 3 / 4] = '\xff';
  expectLikeValidate(later, "invalid UTF-8 after valid UTF-8 beyond ASCII");
  expectLikeValidate(std::string(5000, ' ') + later, "the same behind whitespace");
  std::string sameBlock = accented;
  sameBlock.insert(sameBlock.find("\xc3\xa9") + 2, 1, '\xa9');
  expectLikeValidate(sameBlock, "invalid UTF-8 just after valid UTF-8");
  std::string lastBytes = doc;
  lastBytes.insert(lastBytes.size() - 2, "\xc3\xa9\xe2");
  expectLikeValidate(lastBytes, "UTF-8 beyond ASCII, then a cut sequence, in the last bytes");
  // Faults anywhere, and cuts: the copy finds the same fault.
  std::mt19937 rng(7);
  const char alphabet[] = "{}[]\":,\\ 0123456789-.etrufalsn\x01\xc3";
  for (int round = 0; round < 300; ++round) {
    std::string text = doc;
    const std::size_t at = rng() % text.size();
    switch (rng() % 3) {
      case 0: text[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
      case 1: text.erase(at, 1 + rng() % 3); break;
      default: text.resize(at); break;
    }
    expectLikeValidate(text, "mutated at " + std::to_string(at));
  }
}

TEST(Load, LargeBuffersAreReused) {
  const std::size_t size = TextBuffer::kReuseFrom * 2;
  const char* first = nullptr;
  {
    const TextBuffer buffer(size);
    first = buffer.data();
    EXPECT_GE(buffer.capacity(), size);
  }
  {
    // A little smaller still fits; it keeps the buffer's whole capacity.
    const TextBuffer again(size - 1000);
    EXPECT_EQ(again.data(), first);
    EXPECT_EQ(again.capacity(), size);
  }
  {
    // Much smaller does not take it.
    const std::size_t half = size / 2 + 1;
    const TextBuffer small(half);
    EXPECT_NE(small.data(), first);
    EXPECT_GE(small.capacity(), half);
    EXPECT_LE(small.capacity() - half, half / 2);
  }
  // A large document has a block of its own, which holds all of it.
  const std::string doc = largeDocument(6000);
  ASSERT_GE(doc.size(), TextBuffer::kReuseFrom);
  DocumentStore store;
  const Loaded loaded = PackageDocument::load(doc, store);
  ASSERT_TRUE(loaded.ok());
  EXPECT_GE(loaded.value().block->capacity(), doc.size());
  EXPECT_FALSE(loaded.value().block->open());
  EXPECT_EQ(loaded.value().document->text().view(), doc);
}

TEST(Load, KeptBuffersStayWithinTheirBounds) {
  {
    std::vector<TextBuffer> many;
    for (std::size_t i = 0; i < TextBuffer::kKeptBuffers + 4; ++i) many.emplace_back(TextBuffer::kReuseFrom + i);
  }
  EXPECT_LE(TextBuffer::keptBuffers(), TextBuffer::kKeptBuffers);
  EXPECT_LE(TextBuffer::keptBytes(), TextBuffer::kKeptBytes);
  {
    std::vector<TextBuffer> large;
    for (int i = 0; i < 3; ++i) large.emplace_back(TextBuffer::kKeptBytes / 2);
  }
  EXPECT_LE(TextBuffer::keptBytes(), TextBuffer::kKeptBytes);
  const std::size_t before = TextBuffer::keptBytes();
  { const TextBuffer huge(TextBuffer::kKeptBytes + 1); }
  EXPECT_EQ(TextBuffer::keptBytes(), before);  // too large to keep
}

}  // namespace
}  // namespace packspan::package
