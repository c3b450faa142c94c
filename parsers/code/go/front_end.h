#pragma once
// Internals of the Go front end, shared by its source files: the per-file state beyond the
// front-end kit's, the syntax vocabulary it matches on, and the entry points of each part.
//
// entry (parse_file.cpp): parsing, the two passes over the file's top-level declarations.
// declarations.cpp: struct and interface types, functions, methods, package-level variables and
//   constants, and the one walk over each function or method body.
// imports.cpp: import specs, shortened by the module prefix.
// calls.cpp: call sites, HTTP client endpoints and SQL table access of one call.
// routes.cpp: route registrations, router groups and method chains of one body.

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "code-domain/file_parse.h"
#include "parsers/code/common/kit/front_end.h"
#include "parsers/code/common/node.h"

namespace quarn_parser_go {

using quarn_code_domain::CallQualifier;
using quarn_code_domain::NodeSet;
using quarn_core::Cell;
using quarn_core::Confidence;
using quarn_core::Node;
using quarn_core::NodeId;
using quarn_kit::field;
using quarn_kit::is;

// Node types and fields of the Go grammar, looked up once by name so that the walks compare integers.
struct Syntax {
  TSSymbol call_expression, comment, const_declaration, const_spec, func_literal, function_declaration,
      generic_type, identifier, import_declaration, import_spec, import_spec_list, interface_type,
      interpreted_string_literal, method_declaration, parameter_declaration, pointer_type, qualified_type,
      raw_string_literal, selector_expression, short_var_declaration, struct_type, type_declaration, type_spec,
      var_declaration, var_spec, var_spec_list;
  // Values too plain to make an undocumented variable or constant worth a node.
  TSSymbol nil, true_, false_, iota, int_literal, float_literal, imaginary_literal, rune_literal;
  TSFieldId arguments, body, field, function, left, name, operand, path, receiver, right, type, value;

  // Every name above that the grammar lacks; empty for the pinned grammar.
  std::vector<std::string> unknown;

  // The one looked up at first use.
  static const Syntax& get();
};

// The file being parsed: the kit's file (text, identities, the FileParse it records) and Go's own sets.
struct GoFile : quarn_kit::File {
  explicit GoFile(const quarn_kit::FileInput& input) : File(input) {}

  const Syntax& syn = Syntax::get();
  std::unordered_map<std::string_view, NodeId> type_ids;  // struct and interface types by name
  NodeSet recorded_routes;                                // routes whose navigation record is written
  std::set<std::pair<NodeId, NodeId>> data_access_seen;  // (caller, entity)
};

// The content of a string literal between its delimiters, escapes left as written; none for any
// other node.
std::optional<std::string_view> string_literal_text(const GoFile& f, TSNode node);

// The arguments of calls, read with one cursor reused for every call: the named children of the
// argument list, comments left out.
class ArgumentReader {
 public:
  explicit ArgumentReader(TSNode start) : cursor_(start) {}
  // Valid until the next read.
  std::span<const TSNode> read(const GoFile& f, TSNode call);

 private:
  quarn_ts::Cursor cursor_;
  std::vector<TSNode> args_;
};

// ---- declarations.cpp ----

// Each takes a top-level declaration and the file's root (its parent, for documentation comments).
void define_types(GoFile& f, TSNode root, TSNode type_declaration);
void define_function(GoFile& f, TSNode root, TSNode declaration);
void define_method(GoFile& f, TSNode root, TSNode declaration);
// STATE_VAR nodes of the specs of a var or const declaration.
void define_state_vars(GoFile& f, TSNode root, TSNode declaration);
// The bare name of a receiver type: Server for Server, *Server, *Stack[T] and store.Server.
std::string_view extract_type_name(const GoFile& f, TSNode type);

// ---- imports.cpp ----

void record_imports(GoFile& f, TSNode import_declaration);

// ---- calls.cpp ----

// The verb of a client call's method name (Get or GET gives GET ...); none for other names.
std::optional<std::string_view> client_http_verb(std::string_view name);
// c, client, httpClient, apiClient ...: a receiver whose verb calls are outgoing requests.
bool is_http_client_receiver(std::string_view name);
// The call site, HTTP client endpoint and SQL table access of one call. `receiver` is the receiver
// variable of the enclosing method ("" in a function).
void collect_call(GoFile& f, TSNode call, std::span<const TSNode> args, NodeId caller, std::string_view receiver);

// ---- routes.cpp ----

// The route registrations of one body, examined node by node in source order: router groups bound
// by `name := router.Group("/prefix")` apply to the registrations after them. The ROUTE nodes are
// held back until finish(), so that they follow what the call collector found in the same body.
class RouteWalk {
 public:
  RouteWalk(GoFile& f, TSNode body) : f_(f), inner_reader_(body) {}
  // `args` are the call's arguments when `node` is a call.
  void examine(TSNode node, std::span<const TSNode> args);
  void finish();

 private:
  void bind_group(TSNode declaration);
  void examine_call(TSNode call, std::span<const TSNode> args);
  void methods_chain(TSNode call, std::span<const TSNode> args);
  void emit(TSNode call, std::span<const TSNode> args, std::string_view method);

  GoFile& f_;
  ArgumentReader inner_reader_;  // for calls other than the one examined
  std::unordered_map<std::string_view, std::string> group_prefixes_;
  const void* methods_operand_ = nullptr;  // the operand of the last `.Methods` selector met
  std::vector<Node> routes_;
};

// The route path of `path` under a group `prefix`: /api and /users give /api/users, /api/ and users
// give /api/users, /api and / give /api.
std::string join_path(std::string_view prefix, std::string_view path);
// The method a router's registration method stands for: the client verbs, and All for ANY.
std::optional<std::string_view> normalize_http_method(std::string_view name);

}  // namespace quarn_parser_go
