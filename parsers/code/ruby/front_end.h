#pragma once
// Internals of the Ruby front end, shared by its source files.
//
// entry (parse_file.cpp): the grammar's vocabulary, the MODULE node, the one walk over the tree.
// declarations.cpp: that walk; classes, modules and methods in the file's and their bodies.
// calls.cpp: call sites and the record models a method queries.
// imports.cpp: require and require_relative.
// routes.cpp: the routes of a routes file, and verb blocks elsewhere.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "code-domain/file_parse.h"
#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_ruby {

using quarn_code_domain::NodeSet;
using quarn_core::NodeId;
using quarn_kit::field;
using quarn_kit::is;

// Node types and fields of the Ruby grammar, looked up once by name.
struct Syntax {
  TSSymbol assignment, block, call, class_, constant, do_block, identifier, method, module, pair, self,
      singleton_class, singleton_method, string;
  TSFieldId arguments, block_field, body, key, left, method_field, name, receiver, value;
  std::vector<std::string> unknown;  // the names above that the grammar lacks: none

  static const Syntax& get();
};

// The file being parsed, with the record models its methods query: each entity once per file, each
// (method, entity) access once.
struct RubyFile : quarn_kit::File {
  explicit RubyFile(const quarn_kit::FileInput& input) : File(input) {}

  const Syntax& syn = Syntax::get();
  NodeSet entities;
  std::set<std::pair<NodeId, NodeId>> accesses;
};

// What the rules look at of a call node, read once.
struct Call {
  TSNode node;
  TSNode receiver;          // null when none
  std::string_view method;  // "" when none
  bool assigned = false;    // the left side of an assignment, which calls the setter: `self.name = x` calls name=

  static Call of(const RubyFile& f, TSNode call);
};

// The text of a string literal without the quotes at either end.
std::string_view string_inner(const RubyFile& f, TSNode string);

// ---- declarations.cpp ----

// The one walk over the file's tree: the classes, modules and methods of the file (those of a
// `class << self` and those a call's arguments define among them) with the requires and calls that
// stand directly in the file's and their bodies, the calls of each method, and the routes.
void walk_file(RubyFile& f, TSNode root);

// ---- calls.cpp ----

// The call site of one call node, when its shape gives one.
void collect_call(RubyFile& f, const Call& call, NodeId caller);
// A call in a method's body: its call site, and the record model it queries.
void collect_method_call(RubyFile& f, const Call& call, NodeId method);
// A definition inside a method's body: its calls are not the method's.
bool is_definition(const Syntax& syn, TSNode node);

// ---- imports.cpp ----

// The imports of a require or require_relative call standing in a body owned by `from_module`.
void collect_requires(RubyFile& f, TSNode call, std::string_view from_module);

// ---- routes.cpp ----

// A route's handler: an action of a controller class.
struct Handler {
  std::string controller_class;
  std::string action;
};

struct Route {
  std::string_view method;
  std::string_view path;  // as written: "/" is put in front when it is missing
  std::optional<Handler> handler;
};

// The routes of the file: the walk hands over every call once it is done with the call's subtree,
// and emit() appends the routes after the file's definitions, in the reverse of that order: a call
// before the calls inside it, and later sibling subtrees before earlier ones.
class Routes {
 public:
  explicit Routes(const RubyFile& f);
  void leave_call(const RubyFile& f, const Call& call);
  void emit(RubyFile& f) const;

 private:
  bool routes_file_;
  std::vector<Route> routes_;  // in the order the walk leaves their calls
};

}  // namespace quarn_parser_ruby
