// Calls: the call site of every call, HTTP client endpoints of calls with a literal URL, and the
// tables that SQL literals passed to a call read or write.

#include <string>
#include <utility>
#include <vector>

#include "code-domain/data_entity_name.h"
#include "code-domain/edge_category.h"
#include "code-domain/endpoint.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/go/front_end.h"

namespace quarn_parser_go {

namespace edge_category = quarn_code_domain::edge_category;
namespace endpoint = quarn_code_domain::endpoint;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;
using quarn_code_domain::ComplexReceiver;
using quarn_code_domain::SelfMethod;

// Two spellings match: all capitals, or a capital followed by lower case. Get matches because its
// length equals that of get, its first letter that of GET, and the rest is "et"; get and gET give
// none. The result is the table's own spelling rather than a view of `name`, so
// new_request_endpoint can pass a temporary.
std::optional<std::string_view> client_http_verb(std::string_view name) {
  for (const quarn_code_domain::endpoint::HttpMethod& method : quarn_code_domain::endpoint::kHttpMethods) {
    if (name == method.upper) return method.upper;
    // Go's exported names open with a capital: http.Get, client.Post.
    if (name.size() == method.lower.size() && name.front() == method.upper.front() &&
        name.substr(1) == method.lower.substr(1)) {
      return method.upper;
    }
  }
  return std::nullopt;
}

// httpClient lowers to httpclient and passes on its ending, while clientPool does not. The package
// name http is not accepted here; client_endpoint tests for it separately.
bool is_http_client_receiver(std::string_view name) {
  const std::string lower = quarn_core::ascii_lower(name);
  return lower == "c" || lower.ends_with("client");
}

namespace {

// ---- call sites ----

std::optional<CallQualifier> call_qualifier(const GoFile& f, TSNode function, std::string_view receiver) {
  if (is(function, f.syn.identifier)) return Bare{f.text(function)};
  // Calling a function literal or the result of another call has no name to record, so it gets no
  // call site; collect_call still reads its arguments.
  if (!is(function, f.syn.selector_expression)) return std::nullopt;
  const TSNode operand = field(function, f.syn.operand);
  const TSNode name_node = field(function, f.syn.field);
  if (quarn_ts::is_null(operand) || quarn_ts::is_null(name_node)) return std::nullopt;
  std::string name(f.text(name_node));
  if (is(operand, f.syn.identifier)) {
    const std::string_view base = f.text(operand);
    // In a method whose receiver is `s`, s.start() becomes SelfMethod "start" and db.Query()
    // becomes Attribute "db", "Query". Functions pass an empty receiver, so the emptiness test
    // keeps their calls out of SelfMethod.
    if (!receiver.empty() && base == receiver) return SelfMethod{std::move(name)};
    return Attribute{base, std::move(name)};
  }
  // The operand is itself an expression here, as in a.b.Run() or open().Run().
  return ComplexReceiver{quarn_kit::receiver_text(f.text(operand)), std::move(name)};
}

// ---- HTTP client endpoints ----

void emit_endpoint(GoFile& f, TSNode call, std::string_view verb, std::string_view url, NodeId caller) {
  auto path = endpoint::url_to_path(url);
  if (!path) return;
  f.add_client_endpoint(std::string(verb), std::move(*path), call, Confidence::Strong, caller);
}

// http.NewRequest("POST", "http://host/x", body): the method and the URL are the first two
// literal arguments, whatever stands between them.
void new_request_endpoint(GoFile& f, TSNode call, std::span<const TSNode> args, NodeId caller) {
  std::optional<std::string_view> method;
  for (TSNode arg : args) {
    const auto literal = string_literal_text(f, arg);
    if (!literal) continue;
    if (!method) {
      method = literal;
      continue;
    }
    if (const auto verb = client_http_verb(quarn_core::ascii_upper(*method))) emit_endpoint(f, call, *verb, *literal, caller);
    // The second literal settles the call even when its verb is unknown, so a literal body after
    // it is never taken for the URL.
    return;
  }
}

// http.Get("https://host/x"), client.Post("/y", ...), c.GET("/z"): an outgoing request to a literal URL.
void client_endpoint(GoFile& f, TSNode call, TSNode function, std::span<const TSNode> args, NodeId caller) {
  const TSNode operand = field(function, f.syn.operand);
  // Only a plain name can be judged as a receiver: s.client.Get("/x") has a selector as operand
  // and is left out.
  if (!is(operand, f.syn.identifier) || quarn_ts::is_null(field(call, f.syn.arguments))) return;
  const std::string_view name = f.text(field(function, f.syn.field));
  const std::string_view base = f.text(operand);
  // This has to come before the verb test, which would turn NewRequest away as no verb.
  if (base == "http" && (name == "NewRequest" || name == "NewRequestWithContext")) {
    new_request_endpoint(f, call, args, caller);
    return;
  }
  const auto verb = client_http_verb(name);
  if (!verb || (base != "http" && !is_http_client_receiver(base))) return;
  if (args.empty()) return;
  // Only the first argument can be the URL; a variable or a concatenation there yields no
  // endpoint.
  if (const auto url = string_literal_text(f, args[0])) emit_endpoint(f, call, *verb, *url, caller);
}

// ---- SQL table access ----

constexpr std::string_view kTableKeywords[] = {"FROM", "JOIN", "INTO", "UPDATE"};

using quarn_code_domain::is_sql_space;
using quarn_scan::is_word_byte;

// The table names after each whole-word `keyword` followed by white space, as written.
void tables_after(std::string_view sql, std::string_view keyword, std::vector<std::string>& names) {
  const std::size_t size = sql.size();
  // The strict bound leaves at least one byte after the keyword, which keeps sql[after] in range.
  // A keyword that ends the text names no table anyway.
  for (std::size_t at = 0; at + keyword.size() < size; ++at) {
    if (!quarn_core::equals_ignoring_ascii_case(sql.substr(at, keyword.size()), keyword)) continue;
    const std::size_t after = at + keyword.size();
    // The byte before rules out words that merely end in a keyword, such as valid_from, and the
    // byte after rules out longer words such as "updated".
    if ((at > 0 && is_word_byte(sql[at - 1])) || !is_sql_space(sql[after])) continue;
    std::size_t start = after;
    while (start < size && is_sql_space(sql[start])) ++start;
    std::size_t end = start;
    while (end < size && (is_word_byte(sql[end]) || sql[end] == '.')) ++end;
    // In "SELECT id FROM users WHERE", FROM stands at 10, so `after` is 14 and the name spans 15
    // to 20. For "FROM (SELECT" the span is empty and nothing is added; the inner FROM is found
    // later in the same loop. Of "FROM a, b" only a is read.
    if (end > start) {
      if (auto name = quarn_code_domain::canonical_sql_name(sql.substr(start, end - start))) {
        names.push_back(std::move(*name));
      }
    }
    at = after - 1;  // the search goes on right after the keyword
  }
}

void record_table_access(GoFile& f, std::string_view sql, NodeId caller) {
  // Ordinary messages also contain words like "from", so text without a statement is dropped
  // before the keyword search.
  if (!quarn_code_domain::holds_sql_statement(sql)) return;
  std::vector<std::string> names;
  // Names are gathered keyword by keyword, so they are recorded in that order and not in the order
  // of the text. The same table may appear more than once in the list.
  for (std::string_view keyword : kTableKeywords) tables_after(sql, keyword, names);
  for (std::string& name : names) {
    std::string qname = "data_entity:sql:" + name;
    const NodeId entity = f.id(node_kind::DATA_ENTITY, qname);
    // The set lasts for the whole file: a function that reads one table in several queries records
    // it once, while a second function using that table still gets its own edge.
    if (!f.data_access_seen.emplace(caller, entity).second) continue;
    f.add_node(Node{entity, f.repo(), Confidence::Medium, {}});
    // `name` may be moved only now, since `qname` and through it the entity's id were built from
    // it; the edge below needs just the ids.
    f.add_navigation(entity, std::move(name), std::move(qname), node_kind::DATA_ENTITY);
    f.add_edge(caller, entity, edge_category::ACCESSES_DATA, Confidence::Medium);
  }
}

}  // namespace

// The three readings are independent, so a call without a qualifier can still yield table access.
// `args` belongs to the caller's ArgumentReader and is valid only until its next read, so nothing
// here may keep it.
void collect_call(GoFile& f, TSNode call, std::span<const TSNode> args, NodeId caller, std::string_view receiver) {
  const TSNode function = field(call, f.syn.function);
  if (auto qualifier = call_qualifier(f, function, receiver)) f.add_call(caller, std::move(*qualifier));
  if (is(function, f.syn.selector_expression)) client_endpoint(f, call, function, args, caller);
  for (TSNode arg : args) {
    // Only literals that are arguments themselves are read. Those inside a nested call are left to
    // the visit of that call, with the same caller.
    if (const auto literal = string_literal_text(f, arg)) record_table_access(f, *literal, caller);
  }
}

}  // namespace quarn_parser_go
