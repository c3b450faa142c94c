#include "core/records.h"

#include <algorithm>
#include <ostream>

namespace quarn_core {

std::string_view confidence_text(Confidence c) {
  switch (c) {
    case Confidence::Strong: return "strong";
    case Confidence::Medium: return "medium";
    case Confidence::Weak: return "weak";
  }
  return "weak";
}

CellText CellText::shared(std::string text) {
  CellText shared;
  shared.text_ = std::make_shared<const std::string>(std::move(text));
  return shared;
}

std::ostream& operator<<(std::ostream& out, const CellText& text) { return out << text.str(); }

CellText CellTextSharer::share(std::uint32_t cell_type, std::string_view text) {
  // Real graphs use a handful of cell types; a hostile file with many more gets no sharing for the
  // rest, so the search stays short.
  constexpr std::size_t kTrackedTypes = 32;
  auto last = std::find_if(last_.begin(), last_.end(), [&](const Last& entry) { return entry.cell_type == cell_type; });
  if (last == last_.end()) {
    if (last_.size() < kTrackedTypes) last_.push_back({cell_type, text, std::nullopt});
    return CellText(std::string(text));
  }
  if (last->text != text) {
    *last = {cell_type, text, std::nullopt};
    return CellText(std::string(text));
  }
  // The first cell keeps its own copy; this one and every later equal one share a single buffer.
  if (!last->shared) last->shared = CellText::shared(std::string(text));
  return *last->shared;
}

const std::string* Cell::payload_text() const {
  if (auto* t = std::get_if<TextPayload>(&payload)) return &t->text.str();
  if (auto* j = std::get_if<JsonPayload>(&payload)) return &j->text.str();
  return nullptr;
}

}  // namespace quarn_core
