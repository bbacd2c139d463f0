// The answer of an edit-position detector, or the reader's error.
#pragma once

#include <utility>

#include "json/error.h"

namespace packspan::json {

template <class Position>
struct [[nodiscard]] EditOutcome {
  bool ok = true;
  Position position;  // ok
  JsonError error;    // !ok

  static EditOutcome of(Position position) { return {true, std::move(position), {}}; }
  static EditOutcome failure(JsonError error) { return {false, {}, std::move(error)}; }
};

}  // namespace packspan::json
