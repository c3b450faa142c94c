// The coverage report: known blind spots of the extraction, per language, with edge counts.

#include <array>
#include <map>
#include <set>

#include "answers/answers.h"
#include "answers/position_cell.h"
#include "code-domain/edge_category.h"
#include "core/json.h"

namespace quarn_answers {
namespace {

namespace category = quarn_code_domain::edge_category;

struct Caveat {
  std::string_view language;  // "*" for every language
  std::uint32_t edge_category;
  std::string_view note;
  std::string_view verify;
};

constexpr std::array<Caveat, 6> COVERAGE_CAVEATS = {{
    {"*", category::CALLS, "calls through reflection, dynamic dispatch, or higher-order indirection are not resolved",
     "grep the callee name"},
    {"*", category::HTTP_CALLS,
     "URLs built dynamically (string concat / variables / base-url config) may not pair to a route",
     "grep the path literal or base URL"},
    {"python", category::HTTP_CALLS, "requests / httpx / aiohttp clients are extracted; urllib / http.client are not",
     "grep urllib / http.client"},
    {"python", category::HANDLED_BY,
     "Flask typed route converters (e.g. <int:id>) may not normalize to the client's path param",
     "check the @app.route decorator vs the caller path"},
    {"typescript", category::HTTP_CALLS,
     "fetch/axios at component or hook scope are extracted; calls hidden behind custom wrappers may be missed",
     "grep fetch / axios / the wrapper name"},
    {"dart", category::HTTP_CALLS, "dio / http client verbs are extracted; other HTTP libraries are not",
     "grep the HTTP client class name"},
}};

// The language a file counts for in the report, by the registry's coverage extensions (not detection).
std::optional<std::string_view> language_of_file(std::string_view file, CoverageLanguageOf language_of) {
  const std::size_t dot = file.rfind('.');
  return language_of(dot == std::string_view::npos ? file : file.substr(dot + 1));
}

std::set<std::string_view> languages_present(const MergedGraph& merged, CoverageLanguageOf language_of) {
  std::set<std::string_view> languages;
  for (const quarn_graph::Quarn& graph : merged.graphs) {
    for (const quarn_core::Node& node : graph.nodes) {
      for (const quarn_core::Cell& cell : node.cells) {
        std::optional<quarn_core::JsonValue> value = position_json(cell);
        if (!value) continue;
        const quarn_core::JsonValue* file = value->find("file");
        if (file == nullptr || !file->is_string()) continue;
        if (auto language = language_of_file(file->text, language_of)) languages.insert(*language);
      }
    }
  }
  return languages;
}

}  // namespace

std::vector<CoverageNote> coverage_report(const MergedGraph& merged, CoverageLanguageOf language_of) {
  const std::set<std::string_view> languages = languages_present(merged, language_of);
  std::map<std::uint32_t, std::uint64_t> edge_counts;
  for (const quarn_core::Edge& edge : merged.all_edges()) ++edge_counts[edge.category];

  std::vector<CoverageNote> notes;
  for (const Caveat& caveat : COVERAGE_CAVEATS) {
    if (caveat.language != "*" && !languages.contains(caveat.language)) continue;
    auto count = edge_counts.find(caveat.edge_category);
    notes.push_back(CoverageNote{std::string(caveat.language), std::string(category::name(caveat.edge_category)),
                                 std::string(caveat.note), std::string(caveat.verify),
                                 count == edge_counts.end() ? 0 : count->second});
  }
  return notes;
}

}  // namespace quarn_answers
