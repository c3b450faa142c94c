#include "parsers/code/extractors/graphql.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/extractors/kit.h"

namespace quarn_code_extractors::graphql {

namespace {

namespace node_kind = quarn_code_domain::node_kind;
using quarn_core::trim_ws;

struct NamedMarker {
  std::string_view marker;
  std::string_view name;
};

// Framework markers anywhere in a file, and the resolver each one names.
constexpr NamedMarker kResolverMarkers[] = {
    {"@Query(", "Query"},
    {"@Mutation(", "Mutation"},
    {"@Subscription(", "Subscription"},
    {"@Resolver(", "Resolver"},
    {"@ResolveField(", "ResolveField"},
    {"type Query {", "Query"},
    {"type Mutation {", "Mutation"},
    {"type Subscription {", "Subscription"},
    {"@strawberry.type", "strawberry.type"},
    {"@strawberry.mutation", "strawberry.mutation"},
    {"ObjectType):", "ObjectType"},
    {"graphene.ObjectType", "ObjectType"},
};

// Lines that open a schema block, whose field lines each name a resolver.
constexpr std::string_view kSchemaBlocks[] = {"type Query {", "type Mutation {", "type Subscription {"};

// Lines that decorate a resolver method declared on one of the next lines.
constexpr std::string_view kResolverDecorators[] = {"@Query(", "@Mutation(", "@Subscription(", "@ResolveField("};
// The decorator's own line and the lines after it that may declare its method.
constexpr std::size_t kDecoratorReach = 4;

// Words before a '(' that do not name a method.
constexpr std::string_view kStopWords[] = {
    "if",     "get",    "set",     "for",     "async",    "while",    "await",       "public",
    "static", "return", "private", "readonly", "function", "protected", "constructor",
};

// Client calls, tried in this order on every line, and the operation each names when the file's
// first document gives no name.
constexpr NamedMarker kClientCalls[] = {
    {"useQuery(", "useQuery"},
    {"useMutation(", "useMutation"},
    {"useSubscription(", "useSubscription"},
    {"useLazyQuery(", "useLazyQuery"},
    {"client.query(", "client.query"},
    {"client.mutate(", "client.mutate"},
    {"client.subscribe(", "client.subscribe"},
    {"graphql-request", "graphql-request"},
    {"request(", "request"},
};
// The library whose plain request( call is a client call: in a file that does not name it, a
// request( is any other request (Node's http.request(, a client class's own this.request().
constexpr std::string_view kRequestLibrary = "graphql-request";

// What opens a document, in the order the first document of a file is looked for.
constexpr std::string_view kDocumentOpeners[] = {"gql`", "gql(`", "gql(\"", "graphql(`", "graphql(\""};
// Templates: the opener whose every occurrence is read as a document.
constexpr std::string_view kTemplateOpener = kDocumentOpeners[0];

constexpr std::string_view kOperationWords[] = {"query ", "mutation ", "subscription "};

// The method a decorator stands on, read from one line: the last word before the line's first '(',
// without leading '*' (generators) and trailing '?' (optional members).
std::optional<std::string_view> declared_method(std::string_view line) {
  if (line.empty() || line.starts_with('@')) return std::nullopt;
  const std::vector<std::string_view> words = quarn_core::split_ws(line.substr(0, line.find('(')));
  if (words.empty()) return std::nullopt;
  std::string_view word = scan::strip_repeated_prefix(words.back(), "*");
  while (word.ends_with('?')) word.remove_suffix(1);
  if (word.empty() || quarn_core::is_one_of(word, kStopWords) || !scan::is_unicode_ident(word)) return std::nullopt;
  return word;
}

// Field names of schema blocks and methods under resolver decorators, in line order.
void add_line_names(const std::vector<std::string_view>& lines, std::vector<std::string_view>& names) {
  bool in_block = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = trim_ws(lines[i]);
    if (in_block) {
      if (line.empty() || line.starts_with('#')) continue;
      if (line.starts_with('}')) {
        in_block = false;
        continue;
      }
      const std::string_view field = scan::unicode_word_prefix(line);
      if (!field.empty() && scan::is_unicode_ident(field)) names.push_back(field);
    } else if (quarn_core::starts_with_one_of(line, kSchemaBlocks)) {
      in_block = true;
    } else if (quarn_core::starts_with_one_of(line, kResolverDecorators)) {
      for (std::size_t j = i; j < lines.size() && j < i + kDecoratorReach; ++j) {
        if (auto method = declared_method(trim_ws(lines[j]))) {
          names.push_back(*method);
          break;
        }
      }
    }
  }
}

// The operation named by the file's first document: the first opener in opener order that occurs
// in the text, at its first occurrence, read to the end of the text.
std::optional<std::string_view> first_document_name(std::string_view text) {
  for (std::string_view opener : kDocumentOpeners) {
    const std::size_t at = text.find(opener);
    if (at != scan::npos) return extract_operation_from_body(text.substr(at + opener.size()));
  }
  return std::nullopt;
}

void add_operation(OutputBuilder& out, std::string_view name, Confidence confidence) {
  out.add_once({.kind = node_kind::GRAPHQL_OPERATION,
                .name = std::string(name),
                .qname = "graphql_op:" + std::string(name),
                .confidence = confidence});
}

}  // namespace

std::optional<std::string_view> extract_operation_from_body(std::string_view text) {
  // Only the start is trimmed: a name never holds white space, and a body that is only an operation
  // word and white space has no name either way. Trimming the end would read the whole rest of the
  // text once per template of a file.
  const std::string_view body = quarn_core::trim_ws_start(text);
  for (std::string_view word : kOperationWords) {
    if (!body.starts_with(word)) continue;
    const std::string_view name = scan::unicode_word_prefix(body.substr(word.size()));
    if (name.empty()) return std::nullopt;
    return name;
  }
  return std::nullopt;
}

NodesOut extract_graphql_resolver_nodes(std::string_view text, NodeId file_id, RepoId repo) {
  static const scan::MarkerSet kMarkerSet = scan::marker_set_of(kResolverMarkers, &NamedMarker::marker);
  const std::vector<std::size_t> found = kMarkerSet.first_occurrences(text);
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < std::size(kResolverMarkers); ++i) {
    if (found[i] != scan::npos) names.push_back(kResolverMarkers[i].name);
  }
  // Line names start only at a schema block or a resolver decorator, both among the markers.
  const auto holds = [&](std::string_view marker) {
    for (std::size_t i = 0; i < std::size(kResolverMarkers); ++i) {
      if (kResolverMarkers[i].marker == marker) return found[i] != scan::npos;
    }
    return true;  // not a marker: the lines tell
  };
  if (std::any_of(std::begin(kSchemaBlocks), std::end(kSchemaBlocks), holds) ||
      std::any_of(std::begin(kResolverDecorators), std::end(kResolverDecorators), holds)) {
    add_line_names(quarn_core::split_lines(text), names);
  }
  OutputBuilder out(file_id, repo);
  for (std::string_view name : names) {
    out.add_once({.kind = node_kind::GRAPHQL_RESOLVER,
                  .name = std::string(name),
                  .qname = "graphql_resolver:" + std::string(name)});
  }
  return std::move(out).take_nodes();
}

NodesOut extract_graphql_operation_nodes(std::string_view text, NodeId file_id, RepoId repo) {
  OutputBuilder out(file_id, repo);
  // Every client call of a file reads the same first document: read it once.
  std::optional<std::optional<std::string_view>> document_name;
  static const scan::MarkerSet kMarkerSet = scan::marker_set_of(kClientCalls, &NamedMarker::marker);
  const bool names_request_library = text.find(kRequestLibrary) != scan::npos;
  for (std::string_view line : kMarkerSet.lines_holding(text)) {
    for (const auto& [marker, fallback] : kClientCalls) {
      if (line.find(marker) == scan::npos) continue;
      if (marker == "request(" && !names_request_library) break;  // the table's last row
      if (!document_name) document_name = first_document_name(text);
      add_operation(out, document_name->value_or(fallback), Confidence::Medium);
      break;
    }
  }
  for (std::size_t at = text.find(kTemplateOpener); at != scan::npos; at = text.find(kTemplateOpener, at + 1)) {
    if (auto name = extract_operation_from_body(text.substr(at + kTemplateOpener.size()))) {
      add_operation(out, *name, Confidence::Strong);
    }
  }
  return std::move(out).take_nodes();
}

}  // namespace quarn_code_extractors::graphql
