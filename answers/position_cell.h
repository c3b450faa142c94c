#pragma once
// Reading POSITION cells as the located answers and the coverage report do: every cell whose Text or
// Json payload is one JSON value counts; anything else is passed over.

#include <optional>

#include "core/json.h"
#include "core/records.h"

namespace quarn_answers {

// The value of a POSITION cell whose payload reads as JSON; none for other cells and unreadable payloads.
std::optional<quarn_core::JsonValue> position_json(const quarn_core::Cell& cell);

}  // namespace quarn_answers
