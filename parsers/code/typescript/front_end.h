#pragma once
// Internals of the TypeScript front end, shared by its source files: the syntax vocabulary of both
// dialects, the per-file state beyond the front-end kit's, and the entry points of each part of the
// walk.
//
// entry (parse_file.cpp): the dialect, the MODULE node, the top-level walk, assembly; the Vue,
//   React and Angular entries.
// declarations.cpp: functions, interfaces, exported constants, classes with their methods,
//   heritage and constructor injection.
// calls.cpp: call records, HTTP client candidates and ENDPOINT nodes.
// imports.cpp: import statements and string literal quotes.
// rereading.cpp: the tree of a file whose generic call signatures broke its parse.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tree_sitter/api.h>

#include "code-domain/file_parse.h"
#include "parsers/code/common/kit/front_end.h"
#include "parsers/code/common/kit/in_file_calls.h"
#include "parsers/code/common/parser.h"

namespace quarn_parser_typescript {

using quarn_code_domain::CallQualifier;
using quarn_core::Cell;
using quarn_core::Confidence;
using quarn_core::NodeId;
using quarn_core::NodeKindId;
using quarn_kit::field;
using quarn_kit::is;

// Node types and fields, looked up once per dialect: the typescript and tsx grammars number the
// same names differently.
struct Syntax {
  TSSymbol abstract_class_declaration, arrow_function, call_expression, class_declaration, class_expression,
      class_heritage, comment, const_keyword, decorator, export_statement, expression_statement,
      extends_clause, false_, function_declaration, function_expression, generator_function_declaration,
      generic_type, identifier, implements_clause, import_clause, import_specifier, import_statement,
      interface_declaration, lexical_declaration, member_expression, method_definition, named_imports,
      namespace_import, number, object, optional_parameter, pair, predefined_type, property_identifier,
      required_parameter, string, string_fragment, template_string, template_substitution, this_, true_,
      variable_declaration, variable_declarator;
  TSFieldId alias, arguments_field, body, declaration, function, key, kind, name, object_field, parameters,
      property, source, type, value;

  // Every name above that the dialect's grammar lacks; empty for the pinned grammar.
  std::vector<std::string> unknown;

  // The tsx dialect's for Grammar::Tsx, the typescript dialect's for any other.
  static const Syntax& get(quarn_ts::Grammar dialect);
};

// A call that looks like an HTTP request, kept until the file's imports are known.
struct EndpointCandidate {
  std::string method;  // upper case
  std::string path;
  std::optional<std::string_view> receiver;  // the imported client a verb is called on, if any
  NodeId caller;
  std::uint64_t line = 0;  // 1-based
  std::uint64_t col = 0;   // 1-based, in bytes
  Confidence confidence = Confidence::Strong;
};

// The first string literal of a subtree in the call walk's order (a node, then its children from
// last to first), remembered per subtree: a nest of client calls, each with a call as its path
// argument, would otherwise search the same subtrees again at every level.
class FirstStringSearch {
 public:
  // The literal; a null node when the subtree holds none.
  TSNode in(TSNode start, TSSymbol string);

 private:
  std::unordered_map<const void*, TSNode> found_;  // by node identity; null: none below
};

// The file being parsed: the kit's file (text, identities, the FileParse it records) and the walk's own
// state. Names point into the source text, which outlives the file.
struct TsFile : quarn_kit::File {
  // A call's arguments open with a parenthesis, or with the backtick of a tagged template.
  explicit TsFile(const quarn_kit::FileInput& input)
      : File(input, "(`"),
        syn(Syntax::get(input.grammar)),
        not_entered{syn.class_expression,       syn.class_declaration,    syn.abstract_class_declaration,
                    syn.method_definition,      syn.function_declaration, syn.generator_function_declaration} {}

  const Syntax& syn;
  // What the call walk does not enter: nested classes, methods and function declarations keep their
  // calls to themselves.
  const quarn_kit::TypeSet not_entered;
  // The calls, with the functions and methods they may call in this file.
  quarn_kit::InFileCalls calls;
  std::vector<EndpointCandidate> endpoints;
  FirstStringSearch first_string;
};

// ---- declarations.cpp ----

// One statement directly below the root (or the declaration of an export statement), with its
// parent and grandparent for the documentation lookup.
void visit_top(TsFile& f, TSNode node, TSNode parent, TSNode grandparent);

// ---- rereading.cpp ----

// The tree of the file read again with its generic call signatures on lines of their own set apart,
// when its first tree (`root`) has an error and the second leaves less of the file to error
// recovery; none otherwise, and always for a file whose tree has no error.
std::optional<quarn_ts::Tree> reread_declarations(const quarn_kit::FileInput& input, TSNode root);

// ---- calls.cpp ----

// Records the calls and HTTP client candidates under `start`; nested classes, methods and function
// declarations are not entered (callbacks are: their calls belong to the enclosing caller).
void collect_calls_in(TsFile& f, TSNode start, NodeId caller, std::optional<NodeId> class_id);
// Turns the client candidates into ENDPOINT nodes with their CALLS edges.
void push_endpoints(TsFile& f);

// ---- imports.cpp ----

void collect_import(TsFile& f, TSNode statement);
// A literal without its enclosing pair of quotes or backticks, white space trimmed first; escapes
// are not decoded and unpaired quotes stay.
std::string_view strip_string_quotes(std::string_view text);

}  // namespace quarn_parser_typescript
