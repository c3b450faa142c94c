#pragma once
// Internals of the Python front end, shared by its source files: the per-file state beyond the
// front-end kit's, the syntax vocabulary it matches on, and the entry points of each part of the walk.
//
// entry (parse_file.cpp): parsing, the MODULE node, declaration cells, the module walk, assembly.
// declarations.cpp: classes, methods, functions and class attributes.
// calls.cpp: call records, HTTP client endpoints and data access.
// routes.cpp: decorator routes and URL-pattern routes.
// references.cpp: imports, base classes, type annotations, constructor and test references.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "code-domain/file_parse.h"
#include "parsers/code/common/kit/front_end.h"
#include "parsers/code/common/kit/in_file_calls.h"
#include "parsers/code/common/scan/finders.h"

namespace quarn_parser_python {

using quarn_code_domain::CallQualifier;
using quarn_code_domain::NodeMap;
using quarn_code_domain::NodeSet;
using quarn_core::Cell;
using quarn_core::Confidence;
using quarn_core::Node;
using quarn_core::NodeId;
using quarn_core::NodeKindId;
using quarn_core::RepoId;
using quarn_kit::field;
using quarn_kit::is;
using quarn_ts::StackWalk;

// Node types and fields of the Python grammar, looked up once by name so that the walks compare
// integers.
struct Syntax {
  TSSymbol aliased_import, assignment, attribute, block, call, class_definition, comment, decorated_definition,
      decorator, dotted_name, elif_clause, else_clause, except_clause, expression_statement, finally_clause,
      function_definition, identifier, if_statement, import_from_statement, import_statement, interpolation,
      keyword_argument, module, relative_import, string, string_content, try_statement, typed_default_parameter,
      typed_parameter;
  TSFieldId alias, arguments, attribute_field, body, function, left, module_name, name, object, parameters,
      return_type, right, superclasses, type;

  // Every name above that the grammar lacks; empty for the pinned grammar.
  std::vector<std::string> unknown;

  static const Syntax& get();
};

// What one file's walk keeps beside the kit's FileParse, until the whole file is known.
struct Acc {
  // The calls, with the functions, classes and methods they may call in this file.
  quarn_kit::InFileCalls calls;
  NodeMap<std::unordered_set<std::string_view>> class_attributes;  // names are views of the file's text
  std::unordered_map<std::string, NodeId> table_entities;  // class name -> its table's data entity
  std::set<std::pair<NodeId, NodeId>> data_access_seen;    // (caller, entity)
};

// The file being parsed: the kit's file (text, identities, the FileParse it records) and Python's own state.
struct PyFile : quarn_kit::File {
  explicit PyFile(const quarn_kit::FileInput& input) : File(input) {}

  const Syntax& syn = Syntax::get();
  Acc acc;
  // Where the file spells `self`: the method walks enter the subtrees that read an attribute of it.
  quarn_scan::OccurrenceIndex self_words = quarn_scan::OccurrenceIndex::of(source(), "self");
};

// ---- entry (parse_file.cpp) ----

// CODE, POSITION and (for a docstring) DOC cells of a declaration.
std::vector<Cell> build_cells(const PyFile& f, TSNode node);

// ---- declarations.cpp ----

struct Decorated {
  std::vector<TSNode> decorators;
  TSNode definition;  // null when the node holds no function or class
};
Decorated split_decorated(const PyFile& f, TSNode decorated);
// The decorator's expression without its at signs, e.g. "property" or "app.get('/x')".
std::string_view decorator_expression(const PyFile& f, TSNode decorator);

void visit_class(PyFile& f, TSNode cls, std::string_view parent_qname, NodeId parent);
void visit_function(PyFile& f, TSNode fn, std::string_view parent_qname, std::optional<NodeId> enclosing,
                    std::span<const TSNode> decorators);

// ---- calls.cpp ----

// Called at every node the call walk pops, before it looks at it, so that a body is walked once for all
// its collectors. Nested definitions are passed too, though the call walk does not enter them.
using NodeHook = std::function<void(TSNode)>;

// Records the calls under `root` (nested function and class definitions are not entered), to be
// resolved once the whole file is known. The walk passes over subtrees that cannot hold a call
// (File::may_hold_call), and so does the hook: a hook that looks for more than calls names, in
// `hook_spelled`, what every node it looks for starts with, and the subtrees holding it are entered
// too.
void collect_calls_in(PyFile& f, TSNode root, NodeId caller, std::optional<NodeId> class_id,
                      const NodeHook& also = nullptr, quarn_scan::OccurrenceIndex* hook_spelled = nullptr);

// ---- routes.cpp ----

// GET, PUT, POST, HEAD, PATCH, DELETE or OPTIONS (upper case only).
bool is_http_method(std::string_view upper);
void check_route_decorator(PyFile& f, TSNode decorator, NodeId handler);
// URL-pattern routes (path('users/', view), url(...), re_path(...)) of one module-level statement.
// The statement's call walk hands each node it examines to `examine`; `emit` then adds the routes
// after the calls' records, in walk order, as a walk of their own after the call walk would.
class DjangoRoutes {
 public:
  // The routes of the statement whose text is `statement`.
  explicit DjangoRoutes(std::string_view statement)
      : statement_(statement), quotes_(quarn_scan::OccurrenceIndex::of_any_byte(statement, "'\"")) {}

  void examine(const PyFile& f, TSNode node);
  void emit(PyFile& f) const;

 private:
  void examine_call(const PyFile& f, TSNode node);

  std::string_view statement_;
  // The statement's quotes: nested pattern calls each look for the first one in their arguments,
  // which a binary search answers, keeping a deep nest linear.
  quarn_scan::OccurrenceIndex quotes_;
  std::vector<std::string_view> paths_;
};

// ---- references.cpp ----

void collect_module_imports(PyFile& f, TSNode statement);
void collect_symbol_imports(PyFile& f, TSNode statement);
// INHERITS_FROM references of a class; returns the base names in source order.
std::vector<std::string_view> collect_superclasses(PyFile& f, TSNode superclasses, NodeId cls);
void emit_type_idents(PyFile& f, TSNode type, NodeId from, std::uint32_t category);
void collect_type_refs(PyFile& f, TSNode fn, NodeId from);
void collect_return_type_ref(PyFile& f, TSNode fn, NodeId from);
void emit_rhs_constructor_refs(PyFile& f, TSNode rhs, NodeId from);
// The functions a test calls by plain name, each once, in the order the call walk meets them.
struct TestRefs {
  NodeId test_fn;
  std::unordered_set<std::string_view> seen;

  void examine(PyFile& f, TSNode node);
};

}  // namespace quarn_parser_python
