// The input of the path-taking targets: the path's keys and then the text,
// each followed by the separator byte 0x01 but the last, so that
// `versions\x01dist\x01{...}` is the path ["versions", "dist"] and the text
// `{...}`. An input without the separator is a text and an empty path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/locate.h"

namespace packspan::fuzz {

inline constexpr char kPathSeparator = '\x01';
inline constexpr std::size_t kMaxPathKeys = 16;

struct PathInput {
  json::PathKeys keys;
  std::string_view text;
};

// False for an input with more than kMaxPathKeys keys.
inline bool splitPathInput(const std::uint8_t* data, std::size_t size, PathInput& out) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t cut; (cut = input.find(kPathSeparator)) != std::string_view::npos;) {
    if (out.keys.size() == kMaxPathKeys) return false;
    out.keys.emplace_back(input.substr(0, cut));
    input.remove_prefix(cut + 1);
  }
  out.text = input;
  return true;
}

}  // namespace packspan::fuzz
