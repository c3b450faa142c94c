// The coverage report: known blind spots of the extraction, per language, with edge counts.

#include <map>
#include <set>

#include "answers/answers.h"
#include "answers/position_cell.h"
#include "code-domain/edge_category.h"
#include "core/json.h"

namespace quarn_answers {
namespace {

namespace category = quarn_code_domain::edge_category;

// The blind spots of every language, reported whatever languages the graph holds.
constexpr std::string_view kEveryLanguage = "*";
// These rows come first in the report, in this order, even when the graph has no edge of the
// category; the count is then 0.
constexpr quarn_code_domain::CoverageCaveat kEveryLanguageCaveats[] = {
    {category::CALLS, "calls through reflection, dynamic dispatch, or higher-order indirection are not resolved",
     "grep the callee name"},
    {category::HTTP_CALLS,
     "URLs built dynamically (string concat / variables / base-url config) may not pair to a route",
     "grep the path literal or base URL"},
};

// The language a file counts for in the report, by the registry's coverage extensions (not detection).
std::optional<std::string_view> language_of_file(std::string_view file, CoverageLanguageOf language_of) {
  // Only the text after the last dot is looked up, without the dot: "app/service.py" asks for
  // "py". A path with no dot is passed whole.
  const std::size_t dot = file.rfind('.');
  return language_of(dot == std::string_view::npos ? file : file.substr(dot + 1));
}

// The set holds views, which stay valid because they point at the text language_of returns and not
// at the parsed JSON, which is gone after each cell. Every readable cell of a node counts here,
// not just the last.
std::set<std::string_view> languages_present(const MergedGraph& merged, CoverageLanguageOf language_of) {
  std::set<std::string_view> languages;
  for (const quarn_graph::Quarn& graph : merged.graphs) {
    for (const quarn_core::Node& node : graph.nodes) {
      for (const quarn_core::Cell& cell : node.cells) {
        std::optional<quarn_core::JsonValue> value = position_json(cell);
        if (!value) continue;
        const quarn_core::JsonValue* file = value->find("file");
        // A cell without a textual file is passed over alone; the node's other cells are still
        // read.
        if (file == nullptr || !file->is_string()) continue;
        if (auto language = language_of_file(file->text, language_of)) languages.insert(*language);
      }
    }
  }
  return languages;
}

}  // namespace

std::vector<CoverageNote> coverage_report(const MergedGraph& merged, CoverageLanguageOf language_of,
                                          CoverageCaveats caveats) {
  const std::set<std::string_view> languages = languages_present(merged, language_of);
  std::map<std::uint32_t, std::uint64_t> edge_counts;
  // Counted once for the whole merged graph and not per language, so two caveats on the same
  // category show the same number whatever their languages.
  for (const quarn_core::Edge& edge : merged.all_edges()) ++edge_counts[edge.category];

  std::vector<CoverageNote> notes;
  const auto add = [&](std::string_view language, const quarn_code_domain::CoverageCaveat& caveat) {
    // A category with no edges has no entry in the map and is reported as 0.
    auto count = edge_counts.find(caveat.edge_category);
    notes.push_back(CoverageNote{std::string(language), std::string(category::name(caveat.edge_category)),
                                 std::string(caveat.note), std::string(caveat.verify),
                                 count == edge_counts.end() ? 0 : count->second});
  };
  for (const quarn_code_domain::CoverageCaveat& caveat : kEveryLanguageCaveats) add(kEveryLanguage, caveat);
  // The order follows the caveat list, not the sorted set, which only decides membership. A
  // language with several caveats gets a row for each.
  for (const quarn_code_domain::LanguageCaveat& own : caveats()) {
    if (languages.contains(own.language)) add(own.language, own.caveat);
  }
  return notes;
}

}  // namespace quarn_answers
