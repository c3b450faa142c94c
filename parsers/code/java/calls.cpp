// Calls in method and constructor bodies: a call site for every invocation, left for the graph
// builder, and an ENDPOINT for every HTTP client call (template-style getForObject/exchange/...,
// and builder-style get().uri(...) chains).

#include <array>
#include <string>
#include <utility>

#include "code-domain/endpoint.h"
#include "core/text.h"
#include "parsers/code/common/node.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/java/front_end.h"

namespace quarn_parser_java {

namespace endpoint = quarn_code_domain::endpoint;
using quarn_code_domain::CallQualifier;
using quarn_code_domain::SelfMethod;

namespace {

// The verb itself (a static text) when `upper` is one; "" otherwise.
std::string_view as_verb(std::string_view upper) {
  const auto method = endpoint::http_method_spelled(upper, endpoint::Spelling::Upper);
  return method ? method->upper : std::string_view();
}

// The arguments of a call, comments left out: a comment inside the parentheses is no argument.
std::vector<TSNode> call_arguments(const JavaFile& f, TSNode arguments) {
  std::vector<TSNode> out;
  for (TSNode arg : quarn_ts::named_children(arguments)) {
    if (!f.syn.is_comment(arg)) out.push_back(arg);
  }
  return out;
}

// The verb an argument names as HttpMethod.X, the first argument that names one deciding.
std::string_view http_method_arg_verb(JavaFile& f, TSNode arguments) {
  constexpr std::string_view kPrefix = "HttpMethod.";
  for (TSNode arg : call_arguments(f, arguments)) {
    const std::string_view text = f.text(arg);
    if (text.empty()) continue;
    const std::size_t from = ts_node_start_byte(arg);
    const std::size_t to = from + text.size();
    const std::size_t at = f.http_method_refs.first_in(from, to);
    if (at == std::string_view::npos) continue;
    const std::size_t letters_at = at + kPrefix.size();
    std::size_t end = letters_at;
    while (end < to && quarn_scan::is_ascii_alpha(f.source()[end])) ++end;
    const std::string letters = quarn_core::ascii_upper(f.source().substr(letters_at, end - letters_at));
    if (const std::string_view verb = as_verb(letters); !verb.empty()) return verb;
  }
  return {};
}

// The verb of one link of a uri(...) receiver chain: the called name itself (get(), post() ...),
// or the HttpMethod argument of method(...).
std::string_view chain_link_verb(JavaFile& f, TSNode invocation) {
  const std::string_view name = f.text(field(invocation, f.syn.name));
  if (const std::string_view verb = as_verb(quarn_core::ascii_upper(name)); !verb.empty()) return verb;
  if (name == "method") return http_method_arg_verb(f, field(invocation, f.syn.arguments));
  return {};
}

// The verb of the nearest link of the receiver chain below a uri(...) call that names one.
std::string_view receiver_chain_verb(JavaFile& f, TSNode uri_call) {
  std::vector<const void*> walked;
  std::string_view verb;
  for (TSNode link = field(uri_call, f.syn.object); is(link, f.syn.method_invocation);
       link = field(link, f.syn.object)) {
    if (const auto known = f.chain_verbs.find(link.id); known != f.chain_verbs.end()) {
      verb = known->second;
      break;
    }
    walked.push_back(link.id);
    verb = chain_link_verb(f, link);
    if (!verb.empty()) break;
  }
  for (const void* link : walked) f.chain_verbs.emplace(link, verb);
  return verb;
}

// The verb of a client call by its called name; "" when it is no client call.
std::string_view client_call_verb(JavaFile& f, TSNode invocation, std::string_view name) {
  struct Prefix {
    std::string_view prefix, verb;
  };
  static constexpr std::array<Prefix, 5> kPrefixes = {{
      {"getFor", "GET"},
      {"postFor", "POST"},
      {"patchFor", "PATCH"},
      {"headFor", "HEAD"},
      {"optionsFor", "OPTIONS"},
  }};
  if (name == "exchange" || name == "execute") return http_method_arg_verb(f, field(invocation, f.syn.arguments));
  for (const Prefix& p : kPrefixes) {
    if (name.starts_with(p.prefix)) return p.verb;
  }
  if (name == "put") return "PUT";
  if (name == "delete") return "DELETE";
  if (name == "uri") return receiver_chain_verb(f, invocation);
  return {};
}

std::string_view unquoted(std::string_view literal) { return quarn_core::trim_chars(literal, "\""); }

struct Url {
  std::string text;
  Confidence confidence = Confidence::Strong;
};

// The URL a client call's first argument spells: a string literal, or a concatenation whose
// literal parts are kept and whose other parts become placeholders.
std::optional<Url> url_argument(const JavaFile& f, TSNode arg) {
  if (is(arg, f.syn.string_literal)) return Url{std::string(unquoted(f.text(arg))), Confidence::Strong};
  if (!is(arg, f.syn.binary_expression)) return std::nullopt;
  Url url{{}, Confidence::Medium};
  bool has_literal = false;
  for (TSNode part : quarn_ts::named_children(arg)) {
    if (f.syn.is_comment(part)) continue;
    if (is(part, f.syn.string_literal)) {
      url.text.append(unquoted(f.text(part)));
      has_literal = true;
    } else {
      url.text.append(endpoint::kUrlPlaceholder);
    }
  }
  if (!has_literal) return std::nullopt;
  return url;
}

void record_client_endpoint(JavaFile& f, TSNode invocation, TSNode name_node, NodeId caller) {
  if (quarn_ts::is_null(name_node)) return;
  const std::string_view verb = client_call_verb(f, invocation, f.text(name_node));
  if (verb.empty()) return;
  const TSNode arguments = field(invocation, f.syn.arguments);
  if (quarn_ts::is_null(arguments)) return;
  const std::vector<TSNode> args = call_arguments(f, arguments);
  if (args.empty()) return;
  auto url = url_argument(f, args.front());
  if (!url) return;
  auto path = endpoint::url_to_path(url->text);
  if (!path) return;
  f.add_client_endpoint(std::string(verb), std::move(*path), invocation, url->confidence, caller);
}

CallQualifier call_qualifier(const JavaFile& f, TSNode invocation, TSNode name_node) {
  std::string name(f.text(name_node));
  const TSNode receiver = field(invocation, f.syn.object);
  if (quarn_ts::is_null(receiver)) return SelfMethod{std::move(name)};
  return quarn_kit::member_call(f, receiver, f.syn.identifier, std::move(name), "this");
}

}  // namespace

void walk_calls(JavaFile& f, TSNode body, NodeId caller) {
  const quarn_kit::TypeSet not_entered{f.syn.method_declaration, f.syn.class_declaration, f.syn.lambda_expression};
  quarn_kit::walk_call_sites(body, not_entered, f, [&](TSNode node) {
    if (!is(node, f.syn.method_invocation)) return;
    const TSNode name = field(node, f.syn.name);
    record_client_endpoint(f, node, name, caller);
    f.add_call(caller, call_qualifier(f, node, name));
  });
}

}  // namespace quarn_parser_java
