#pragma once
// Internals of the Elixir front end, shared by its source files: the syntax vocabulary it matches
// on and the entry points of each part.
//
// entry (parse_file.cpp): the vocabulary, the walk over the file's and its modules' top levels.
// declarations.cpp: modules, structs, protocols, functions and imports.
// calls.cpp: the call sites of a function body.
// routes.cpp: routes of router declarations, found in the raw text.

#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_elixir {

using quarn_core::NodeId;
using quarn_kit::field;
using quarn_kit::is;

// Node types and fields of the Elixir grammar, looked up once by name so that the walks compare
// integers.
struct Syntax {
  TSSymbol alias, anonymous_function, arguments, atom, binary_operator, call, comment, do_block, dot, identifier;
  TSFieldId left, operator_, target;

  // Every name above that the grammar lacks; empty for the pinned grammar.
  std::vector<std::string> unknown;

  static const Syntax& get();
};

// The file being parsed: the kit's file and the vocabulary.
struct ElixirFile : quarn_kit::File {
  explicit ElixirFile(const quarn_kit::FileInput& input) : File(input) {}

  const Syntax& syn = Syntax::get();
};

// Where a construct stands: the node it belongs to and that node's syntax (the module's do block and
// the module call; the root alone at the file's top), for documentation comments.
struct Container {
  std::string qname;
  NodeId id;
  TSNode block;
  TSNode owner;
  int depth;  // modules around it
};

// ---- declarations.cpp ----

// Handles one construct of a container; returns the constructs of a module it opens (none for any
// other construct), to be visited next.
std::vector<std::pair<TSNode, Container>> visit_node(ElixirFile& f, TSNode node, const Container& container);

// ---- calls.cpp ----

// The call sites of a function's do block, caller `function`.
void collect_calls(ElixirFile& f, TSNode do_block, NodeId function);

// ---- routes.cpp ----

// The routes of router declarations anywhere in the text.
void scan_routes(ElixirFile& f);
// A route's path below the open blocks' scope prefixes (oldest first; "" for a block that is no
// scope): /api and beta with users give /api/beta/users.
std::string join_scope(const std::vector<std::string>& scopes, std::string_view path);
// The two steps of join_scope: a scope's prefix after those before it, then the path.
void append_scope(std::string& prefix, std::string_view scope);
void append_path(std::string& prefix, std::string_view path);

}  // namespace quarn_parser_elixir
