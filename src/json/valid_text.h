// Text known to start with one whole, well-formed JSON value: what document
// validation accepted, or a part of it that begins at one of its values (a
// member's value, the rest of the document from there on). Only validation
// and the walks over such a text make one, so a reader that takes a
// ValidText may pass over its values without checking them again, and a
// reader given any other text checks what it passes over.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace packspan::package {
class PackageDocument;
}

namespace packspan::json {

class ValidScanner;
class ValidText;
struct Validation;
struct ValidTextProbe;

std::optional<ValidText> fieldOnward(ValidText text, std::string_view key);

class ValidText {
 public:
  ValidText() = default;  // empty: holds no value, so every walk over it yields nothing
  std::string_view view() const { return text_; }
  // Any reader may read it as plain text, with every check.
  operator std::string_view() const { return text_; }  // NOLINT(google-explicit-constructor)
  const char* data() const { return text_.data(); }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  char operator[](std::size_t i) const { return text_[i]; }

 private:
  explicit ValidText(std::string_view text) : text_(text) {}

  friend struct Validation;               // document validation (document.cpp)
  friend class package::PackageDocument;  // keeps the text validation accepted
  friend class ValidScanner;              // cuts out the values it passes over
  friend struct ValidTextProbe;           // the fuzz targets: unchecked walks over any text stay inside it
  friend std::optional<ValidText> fieldOnward(ValidText text, std::string_view key);  // from a value on

  std::string_view text_;
};

}  // namespace packspan::json
