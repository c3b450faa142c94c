#pragma once
// Internals of the Solidity front end, shared by its source files: the syntax vocabulary it matches
// on, the per-file state beyond the front-end kit's, and the entry points of each part.
//
// entry (parse_file.cpp): the vocabulary, the file's interface names, the top-level walk.
// declarations.cpp: contracts, libraries and interfaces with their bases and members; enums, structs.
// calls.cpp: the call sites and emitted events of a function body.
// imports.cpp: import directives.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <tree_sitter/api.h>

#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_solidity {

using quarn_core::NodeId;
using quarn_kit::field;
using quarn_kit::is;

// Node types and fields of the Solidity grammar, looked up once by name so that the walks compare
// integers.
struct Syntax {
  TSSymbol call_expression, contract_declaration, emit_statement, enum_declaration, event_definition, expression,
      function_definition, identifier, import_directive, inheritance_specifier, interface_declaration,
      library_declaration, member_expression, state_variable_declaration, struct_declaration;
  // Literal values: a state variable initialised with one is a constant, not worth a node of its own
  // unless documented.
  TSSymbol boolean_literal, false_, hex_string_literal, number_literal, string, string_literal, true_,
      unicode_string_literal;
  TSFieldId ancestor, body, function, name, object, property, source, value;

  // Every name above that the grammar lacks; empty for the pinned grammar.
  std::vector<std::string> unknown;

  static const Syntax& get();

  bool is_literal(TSNode node) const;
};

// The file being parsed: the kit's file and the names of the interfaces it declares.
struct SolidityFile : quarn_kit::File {
  explicit SolidityFile(const quarn_kit::FileInput& input) : File(input) {}

  const Syntax& syn = Syntax::get();
  std::unordered_set<std::string_view> interface_names;
};

// A node of kind "expression" with exactly one named child stands for that child.
TSNode unwrap(const SolidityFile& f, TSNode node);

// ---- declarations.cpp ----

// A contract, library or interface (`kind` CLASS, PACKAGE or INTERFACE) at the top of the file.
void visit_contract(SolidityFile& f, TSNode declaration, TSNode root, quarn_core::NodeKindId kind);
// An enum or struct (`kind` ENUM or STRUCT) below the node `parent_id` named `parent_qname`; `parent`
// and `grandparent` are the declaration's syntax parents.
void visit_type_decl(SolidityFile& f, TSNode declaration, quarn_core::NodeKindId kind, TSNode parent, TSNode grandparent,
                     std::string_view parent_qname, NodeId parent_id);

// ---- calls.cpp ----

// The call sites of a function body, caller `method`, and the EVENT_FLOWS edges to the events of
// `contract_qname` that it emits.
void collect_body(SolidityFile& f, TSNode body, NodeId method, std::string_view contract_qname);

// ---- imports.cpp ----

void record_import(SolidityFile& f, TSNode directive);

}  // namespace quarn_parser_solidity
