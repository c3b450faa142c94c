/*
 * Holds the text scans and node builders used for client-side code. Names are read from lines by a
 * table of declaration forms, and route paths from the whole text by looking for `path:` and the
 * quoted value behind it. The scans return views into their input, which must stay alive until the
 * nodes have been built from them.
 */
#include "parsers/code/extractors/client_side.h"

#include <algorithm>
#include <string>

#include "core/text.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::client_side {

namespace {

using scan::npos;

constexpr std::string_view kArrow[] = {"=>"};
// The constant forms need an arrow on the same line, so `const useLimit = 5` gives no name. Words
// between `export` and `function`, such as `async` or `default`, match no form.
constexpr DeclarationForm kFunctionForms[] = {
    {"export function "},
    {"function "},
    {"export const ", kArrow},
    {"const ", kArrow},
};

}  // namespace

std::optional<std::string_view> declared_name(std::string_view line, std::span<const DeclarationForm> forms) {
  const std::string_view start = quarn_core::trim_ws_start(line);
  for (const DeclarationForm& form : forms) {
    if (!start.starts_with(form.prefix)) continue;
    if (!form.needs_one_of.empty() && !quarn_core::contains_one_of(line, form.needs_one_of)) return std::nullopt;
    return scan::take_ident(start.substr(form.prefix.size()));
  }
  return std::nullopt;
}

std::vector<std::string_view> declaration_lines(std::string_view text) {
  static constexpr std::string_view kKeywords[] = {"function ", "const "};
  static const scan::MarkerSet kKeywordSet(kKeywords);
  return kKeywordSet.lines_holding(text);
}

bool is_use_prefixed(std::string_view name) {
  // The size test comes first because name[3] does not exist in "use" itself.
  return name.size() >= 4 && name.starts_with("use") && scan::is_ascii_upper(name[3]);
}

std::vector<std::string_view> use_prefixed_functions(const std::vector<std::string_view>& lines) {
  std::vector<std::string_view> names;
  for (std::string_view line : lines) {
    const auto name = declared_name(line, kFunctionForms);
    if (name && is_use_prefixed(*name)) names.push_back(*name);
  }
  return sorted_unique(std::move(names));
}

std::vector<std::string_view> route_table_paths(std::string_view text) {
  constexpr std::string_view kKey = "path:";
  std::vector<std::string_view> values;
  // The value's quote may lie far ahead and never close; the finder reads that stretch once.
  scan::QuoteFinder quotes(text, scan::kQuotesEscaped);
  scan::LineLiterals literals(text);
  // The next search starts past the byte after the colon.
  for (std::size_t at = text.find(kKey); at != npos; at = text.find(kKey, at + kKey.size() + 1)) {
    const std::string_view rest = text.substr(at + kKey.size());
    // Since `rest` reaches to the end of the text, the two sizes give the value's index in the
    // text: for `path: 'a'` it is 9 - 3 = 6.
    const std::size_t value = text.size() - quarn_core::trim_ws_start(rest).size();
    // Nothing but white space after the key puts `value` at the end of the text, where there is no
    // byte to read.
    if (value == text.size() || scan::kQuoteChars.find(text[value]) == npos) continue;
    const auto run = quotes.first_from(value);
    if (run && literals.holds(*run)) values.push_back(run->content);
  }
  return values;
}

void add_route_table_routes(std::string_view text, OutputBuilder& out) {
  // Repeats are removed on the raw values, so `users` and `/users` both get this far. They become
  // the same path, and the builder makes that route once.
  for (std::string_view value : sorted_unique(route_table_paths(text))) {
    if (value.find("${") != npos) continue;
    std::string path(value.starts_with('/') ? "" : "/");
    path += value;
    out.add_client_route(path);
  }
}

std::vector<std::string_view> sorted_unique(std::vector<std::string_view> texts) {
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

// Uses add rather than add_once, so removing repeats is left to the caller.
void add_declaration(OutputBuilder& out, NodeKindId kind, std::string_view module_qname, std::string_view name) {
  std::string qname(module_qname);
  qname += "::";
  qname += name;
  out.add({.kind = kind, .name = std::string(name), .qname = std::move(qname)});
}

}  // namespace quarn_code_extractors::client_side
