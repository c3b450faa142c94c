#include "parsers/code/extractors/data_entities.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "code-domain/data_entity_name.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::data_entities {

namespace {

using quarn_core::trim_ws;
using scan::npos;

constexpr std::size_t kMaxQuotedNameBytes = 127;
constexpr std::size_t kMaxTableNameBytes = 128;
constexpr std::size_t kWindowBytes = 256;

// The names collected so far, in order, each (store, name) pair once: emission keeps only the first
// occurrence of a pair anyway, and the overlapping windows of graph queries would otherwise collect
// one label many times over.
class Names {
 public:
  struct Entry {
    std::string_view store;  // "sql", "nosql" or "graph"
    std::string name;
  };

  void add(std::string_view store, std::string name) {
    std::string key(store);
    key.append(":").append(name);
    if (seen_.insert(std::move(key)).second) entries_.push_back({store, std::move(name)});
  }
  std::vector<Entry>& entries() { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::unordered_set<std::string> seen_;
};

// Words a loose scan picks up where a name should stand; compared in ASCII lower case.
constexpr std::string_view kStopWords[] = {
    "it",    "this",  "that",   "them",   "self",   "here",   "what",     "null",
    "these", "those", "there",  "where",  "above",  "below",  "which",    "async",
    "await", "within", "return", "import", "export", "callback", "provided", "undefined"};

// The markers read in the text as written.
constexpr std::string_view kTextMarkers[] = {
    "__tablename__", "db_table",   "mongoose.model(", "models.model(", "TableName:",
    "TableName =",   "TableName=", "dynamodb.Table(", ".collection(",  "class Settings:",
};
// Read in either letter case with the statement markers: the word that opens an update statement and
// the keywords before a graph pattern.
constexpr std::string_view kFoldedWords[] = {"update ", "match", "merge", "create"};
// The keywords before a table, read in either letter case only in a text that holds SQL: most texts
// hold these words, few hold statements.
constexpr std::string_view kTableKeywords[] = {"from", "join", "into", "update"};

// Every occurrence (in either letter case) of the lower-case `keyword` as a whole word: not
// continuing a name before it, and followed by a space, a tab or a line feed. A whole word's search
// resumes past the byte after it, any other's at the next byte.
template <class Visit>
void for_each_keyword(std::string_view text, std::string_view keyword, const std::vector<std::size_t>& occurrences,
                      Visit visit) {
  std::size_t resume = 0;
  for (std::size_t at : occurrences) {
    if (at < resume) continue;
    const std::size_t after = at + keyword.size();
    const bool whole = (at == 0 || !scan::is_word_byte(text[at - 1])) && after < text.size() &&
                       (text[after] == ' ' || text[after] == '\t' || text[after] == '\n');
    if (!whole) continue;
    visit(at, after);
    resume = after + 1;
  }
}

// canonical_sql_name over spans of the text that may share their end (quoted or bracketed names that
// run to one far closer, or to the end of the text): the white space before each end is measured
// once, so a candidate costs no more than its own bytes.
class TableNames {
 public:
  explicit TableNames(std::string_view text) : text_(text) {}

  std::optional<std::string> at(std::size_t start, std::size_t end) {
    auto [known, added] = trimmed_ends_.try_emplace(end, 0);
    if (added) known->second = start + quarn_core::trim_ws_end(text_.substr(start, end - start)).size();
    if (known->second <= start) return std::nullopt;
    const std::string_view name = quarn_core::trim_ws_start(text_.substr(start, known->second - start));
    if (name.size() > kMaxTableNameBytes) return std::nullopt;
    return quarn_code_domain::canonical_sql_name(name);
  }

 private:
  std::string_view text_;
  // The end of a span without its trailing white space, by the span's end. Spans sharing an end
  // start at or after where the first one started, so its answer holds for them.
  std::unordered_map<std::size_t, std::size_t> trimmed_ends_;
};

// Whether the text after a name read as a table goes on with an import: Python's
// `from datetime import date`, in a file whose queries make it hold SQL, names a module.
bool names_a_module(std::string_view after_name) {
  const std::string_view rest = scan::skip_chars(after_name, " \t");
  return rest.starts_with("import") && rest.size() > 6 && (rest[6] == ' ' || rest[6] == '\t');
}

// The table after a FROM, JOIN, INTO or UPDATE keyword ending at `after`: a quoted or bracketed name
// (up to its closer or the end of the text), or a run of letters, digits, '_' and '.'.
struct StatementTables {
  std::string_view text;
  TableNames tables{text};
  scan::NextFinder double_quotes{text, "\""};
  scan::NextFinder backticks{text, "`"};
  scan::NextFinder brackets{text, "]"};

  std::optional<std::string> after(std::size_t after_keyword) {
    const std::size_t start = std::min(text.find_first_not_of(" \t\n", after_keyword), text.size());
    if (start == text.size()) return std::nullopt;
    scan::NextFinder* closer = nullptr;
    switch (text[start]) {
      case '"': closer = &double_quotes; break;
      case '`': closer = &backticks; break;
      case '[': closer = &brackets; break;
      default: break;
    }
    if (closer == nullptr) {
      std::size_t end = start;
      while (end < text.size() && (scan::is_word_byte(text[end]) || text[end] == '.')) ++end;
      if (end == start || names_a_module(text.substr(end))) return std::nullopt;
      return quarn_code_domain::canonical_sql_name(text.substr(start, end - start));
    }
    const std::size_t end = std::min(closer->find_from(start + 1), text.size());
    if (end == start + 1 || start + 1 >= text.size()) return std::nullopt;
    return tables.at(start + 1, end);
  }
};

void sql_statements(std::string_view text, const scan::Occurrences& found, Names& names) {
  using quarn_code_domain::kSqlStatementMarkers;
  quarn_code_domain::SqlStatementMarkers markers(text);
  const auto opens_statement = [&](std::string_view marker) {
    const auto& places = found.of(marker);
    return std::any_of(places.begin(), places.end(), [&](std::size_t at) {
      return marker == "update " ? quarn_code_domain::update_statement_at(text, at) : markers.opens(at, marker);
    });
  };
  if (!std::any_of(std::begin(kSqlStatementMarkers), std::end(kSqlStatementMarkers), opens_statement) &&
      !opens_statement("update ")) {
    return;
  }
  static const scan::MarkerSet kTableKeywordSet(kTableKeywords, scan::MarkerSet::LetterCase::AsciiFolded);
  const scan::Occurrences keywords(kTableKeywordSet, text);
  for (std::string_view keyword : kTableKeywords) {
    StatementTables statements{text};
    for_each_keyword(text, keyword, keywords.of(keyword), [&](std::size_t, std::size_t after) {
      if (auto table = statements.after(after)) names.add("sql", std::move(*table));
    });
  }
}

// __tablename__ = "users", db_table = 'users': the first string after the first '=' that follows.
void orm_tables(std::string_view text, const scan::Occurrences& found, Names& names) {
  for (std::string_view marker : {"__tablename__", "db_table"}) {
    scan::NextFinder equals(text, "=");
    scan::QuoteFinder quotes(text, scan::kQuotesEscaped);
    TableNames tables(text);
    std::size_t last_open = npos;
    for (std::size_t at : scan::non_overlapping(found.of(marker), marker.size())) {
      const std::size_t equal = equals.find_from(at + marker.size());
      if (equal == npos) break;
      const auto run = quotes.first_from(equal + 1);
      if (!run) continue;
      if (run->open() == last_open) continue;  // the same string as the marker before: the same name
      last_open = run->open();
      const std::size_t start = run->open() + 1;
      if (auto table = tables.at(start, start + run->content.size())) names.add("sql", std::move(*table));
    }
  }
}

// Whether a quoted run found after a marker names something: 1 to 127 bytes, and one string literal
// of its line (not the code between two strings after a marker written inside the first).
bool is_quoted_name(const std::optional<scan::QuotedRun>& run, scan::LineLiterals& literals) {
  return run && !run->content.empty() && run->content.size() <= kMaxQuotedNameBytes && literals.holds(*run);
}

// The first string after every occurrence of `marker` that `accept` allows (by the text and the
// marker's position), when it is a quoted name.
template <class Accept>
void quoted_after(std::string_view text, const scan::Occurrences& found, std::string_view marker, std::string_view store,
                  Accept accept, Names& names) {
  scan::QuoteFinder quotes(text, scan::kQuotesEscaped);
  scan::LineLiterals literals(text);
  for (std::size_t at : scan::non_overlapping(found.of(marker), marker.size())) {
    if (!accept(at)) continue;
    const auto run = quotes.first_from(at + marker.size());
    if (is_quoted_name(run, literals)) names.add(store, std::string(run->content));
  }
}

void quoted_after(std::string_view text, const scan::Occurrences& found, std::string_view marker, std::string_view store,
                  Names& names) {
  quoted_after(text, found, marker, store, [](std::size_t) { return true; }, names);
}

// mongoose.model('User', schema)
void document_models(std::string_view text, const scan::Occurrences& found, Names& names) {
  for (std::string_view marker : {"mongoose.model(", "models.model("}) quoted_after(text, found, marker, "nosql", names);
}

// TableName: "orders" (not ending a longer name), dynamodb.Table("orders")
void key_value_tables(std::string_view text, const scan::Occurrences& found, Names& names) {
  for (std::string_view marker : {"TableName:", "TableName =", "TableName="}) {
    quoted_after(text, found, marker, "nosql",
                 [text](std::size_t at) { return !scan::preceded_by_ident(text, at); }, names);
  }
  quoted_after(text, found, "dynamodb.Table(", "nosql", names);
}

// db.collection("events"), getDb().collection('events')
void collections(std::string_view text, const scan::Occurrences& found, Names& names) {
  quoted_after(text, found, ".collection(", "nosql", [text](std::size_t at) {
    return at > 0 && (scan::is_word_byte(text[at - 1]) || text[at - 1] == ')' || text[at - 1] == ']');
  }, names);
}

// The first "name" in the window that is a word of its own there.
std::size_t name_word(std::string_view window) {
  for (std::size_t at = window.find("name"); at != npos; at = window.find("name", at + 1)) {
    const std::size_t after = at + 4;
    const bool word = (at == 0 || !scan::is_word_byte(window[at - 1])) &&
                      (after >= window.size() || !scan::is_word_byte(window[after]));
    if (word) return at;
  }
  return npos;
}

// class Settings: followed within its window by name = "users".
void settings_classes(std::string_view text, const scan::Occurrences& found, Names& names) {
  constexpr std::string_view kMarker = "class Settings:";
  scan::LineLiterals literals(text);
  for (std::size_t at : scan::non_overlapping(found.of(kMarker), kMarker.size())) {
    const std::size_t start = at + kMarker.size();
    const std::string_view window = scan::window_after(text, start, kWindowBytes);
    const std::size_t word = name_word(window);
    if (word == npos) continue;
    const std::size_t equal = window.find('=', word + 4);
    if (equal == npos) continue;
    auto run = scan::first_quoted(window, equal + 1, scan::kQuotesEscaped);
    if (run) run->end += start;  // where it ends in the text
    if (is_quoted_name(run, literals)) names.add("nosql", std::string(run->content));
  }
}

constexpr std::string_view kBlanks = " \t\n\r";

// Whether the text after a graph keyword opens a pattern: past white space, a node in parentheses
// (MATCH (u:User)) or a path variable assigned one (MATCH p = (a)-->(b)). Prose ("failed to create
// aux engine") and a call of a function of the keyword's name (Clojure's (merge m (:params req)))
// open none: the parentheses that follow them hold no labels.
bool opens_pattern(std::string_view after_keyword) {
  std::string_view rest = scan::skip_chars(after_keyword, kBlanks);
  if (rest.starts_with('(')) return true;
  const std::string_view variable = scan::word_prefix(rest);
  if (variable.empty()) return false;
  rest = scan::skip_chars(rest.substr(variable.size()), kBlanks);
  if (!rest.starts_with('=')) return false;
  return scan::skip_chars(rest.substr(1), kBlanks).starts_with('(');
}

// Whether a label's colon stands where a node pattern puts it: right after the node's opening
// parenthesis, its variable or the label before. In code, a colon after a space or a bracket opens a
// keyword or a symbol ((dissoc m :remainder), options[:rewhere]).
bool starts_label(char before) { return before == '(' || before == '`' || scan::is_word_byte(before); }

// Whether what follows a label can follow it in a node pattern: another label, the node's
// properties or its end, or a label expression's operator. In code, a "(:word" is a keyword called
// as a function ((:params req)), and a ":word" a slice's bound (x[1:n]) or a map's value ({a:b}).
bool ends_label(std::string_view after_label) {
  const std::string_view rest = scan::skip_chars(after_label, kBlanks);
  return !rest.empty() && std::string_view("){:|&").find(rest.front()) != npos;
}

// The labels of the parenthesised node patterns in a query window: (u:User), (f:User:Admin). Two
// colons or more in a row separate the parts of a path in code (Kind::Closed, std::move), which a
// `match` or `create` of the code itself puts in the window; no query writes a label so. A label the
// window cuts off has nothing after it, and is not read.
void node_labels(std::string_view window, Names& names) {
  for (std::size_t open = window.find('('); open != npos; open = window.find('(', open)) {
    std::size_t pos = open + 1;
    while (pos < window.size() && window[pos] != ')') {
      if (window[pos] != ':') {
        ++pos;
        continue;
      }
      const std::size_t colons = window.substr(pos).find_first_not_of(':');
      if (colons == npos || colons > 1) {
        pos = colons == npos ? window.size() : pos + colons;
        continue;
      }
      const char before = window[pos - 1];
      const std::string_view label = scan::word_prefix(window.substr(pos + 1));
      pos += 1 + label.size();
      if (!label.empty() && label.size() <= kMaxQuotedNameBytes && starts_label(before) &&
          ends_label(window.substr(pos))) {
        names.add("graph", std::string(label));
      }
    }
    open = pos;
  }
}

void graph_labels(std::string_view text, const scan::Occurrences& found, Names& names) {
  for (std::string_view keyword : {"match", "merge", "create"}) {
    for_each_keyword(text, keyword, found.of(keyword), [&](std::size_t at, std::size_t after) {
      const std::string_view window = scan::window_after(text, at, kWindowBytes);
      if (opens_pattern(window.substr(after - at))) node_labels(window, names);
    });
  }
}

bool is_stop_word(std::string_view name) {
  if (std::all_of(name.begin(), name.end(), scan::is_ascii_digit)) return true;
  return quarn_core::is_one_of(quarn_core::ascii_lower(name), kStopWords);
}

}  // namespace

NodesEdgesOut extract_data_entity_nodes(std::string_view text, NodeId file_id, RepoId repo) {
  static const scan::MarkerSet kTextMarkerSet(kTextMarkers);
  static const scan::MarkerSet kFoldedMarkerSet = [] {
    std::vector<std::string_view> markers(std::begin(quarn_code_domain::kSqlStatementMarkers),
                                          std::end(quarn_code_domain::kSqlStatementMarkers));
    markers.insert(markers.end(), std::begin(kFoldedWords), std::end(kFoldedWords));
    return scan::MarkerSet(markers, scan::MarkerSet::LetterCase::AsciiFolded);
  }();
  const scan::Occurrences as_written(kTextMarkerSet, text);
  const scan::Occurrences in_any_case(kFoldedMarkerSet, text);
  Names names;
  sql_statements(text, in_any_case, names);
  orm_tables(text, as_written, names);
  document_models(text, as_written, names);
  key_value_tables(text, as_written, names);
  collections(text, as_written, names);
  settings_classes(text, as_written, names);
  graph_labels(text, in_any_case, names);

  OutputBuilder out(file_id, repo);
  for (Names::Entry& entity : names.entries()) {
    const std::string_view trimmed = trim_ws(entity.name);
    if (trimmed.empty() || is_stop_word(trimmed)) continue;
    std::string qname = "data_entity:";
    qname.append(entity.store).append(":").append(entity.name);
    const NodeId id = out.add(
        {.kind = quarn_code_domain::node_kind::DATA_ENTITY, .name = std::move(entity.name), .qname = std::move(qname)});
    out.link(id, quarn_code_domain::edge_category::ACCESSES_DATA);
  }
  return std::move(out).take();
}

}  // namespace quarn_code_extractors::data_entities
