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
  auto buffer = std::make_shared<const std::string>(std::move(text));
  const std::string_view whole = *buffer;
  return slice(std::move(buffer), whole);
}

CellText CellText::slice(std::shared_ptr<const std::string> buffer, std::string_view part) {
  const std::string_view whole = *buffer;
  return slice(std::shared_ptr<const void>(std::move(buffer)), whole, part);
}

CellText CellText::slice(std::shared_ptr<const void> owner, std::string_view whole, std::string_view part) {
  if (part.empty()) return CellText();  // needs no buffer
  // A part from elsewhere would be a view into memory the text does not keep alive: copy it instead.
  const auto begin = reinterpret_cast<std::uintptr_t>(whole.data());
  const auto at = reinterpret_cast<std::uintptr_t>(part.data());
  if (at < begin || at - begin > whole.size() || part.size() > whole.size() - (at - begin)) {
    return CellText(std::string(part));
  }
  CellText sliced;
  sliced.text_ = Slice{std::move(owner), part};
  return sliced;
}

std::ostream& operator<<(std::ostream& out, const CellText& text) { return out << text.view(); }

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

const CellText* Cell::payload_text() const {
  if (auto* t = std::get_if<TextPayload>(&payload)) return &t->text;
  if (auto* j = std::get_if<JsonPayload>(&payload)) return &j->text;
  return nullptr;
}

}  // namespace quarn_core
