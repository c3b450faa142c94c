#include "core/records.h"

namespace quarn_core {

std::string_view confidence_text(Confidence c) {
  switch (c) {
    case Confidence::Strong: return "strong";
    case Confidence::Medium: return "medium";
    case Confidence::Weak: return "weak";
  }
  return "weak";
}

const std::string* Cell::payload_text() const {
  if (auto* t = std::get_if<TextPayload>(&payload)) return &t->text;
  if (auto* j = std::get_if<JsonPayload>(&payload)) return &j->text;
  return nullptr;
}

}  // namespace quarn_core
