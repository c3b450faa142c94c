// Contracts, libraries and interfaces with their bases and members; enums and structs.

#include <string>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "core/unicode.h"
#include "parsers/code/solidity/front_end.h"

namespace quarn_parser_solidity {

namespace {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::join_qname;
using quarn_core::Confidence;
using quarn_core::NodeKindId;

// A named declaration below `parent_id`: its node, DEFINES edge and navigation record. None when it
// has no name.
std::optional<NodeId> define_named(SolidityFile& f, TSNode declaration, TSNode parent, TSNode grandparent,
                                   NodeKindId kind, std::string_view parent_qname, NodeId parent_id) {
  const TSNode name_node = field(declaration, f.syn.name);
  if (quarn_ts::is_null(name_node)) return std::nullopt;
  const std::string_view name = f.text(name_node);
  return f.define(declaration, parent, grandparent, kind, name, join_qname(parent_qname, name), parent_id);
}

// IVault, IERC20: an interface by the naming convention, also when declared in another file.
bool named_like_interface(std::string_view name) {
  if (name.size() < 2 || name[0] != 'I') return false;
  std::size_t at = 1;
  char32_t second = 0;
  return quarn_core::next_code_point(name, at, second) && quarn_core::is_uppercase(second);
}

// The base a specifier names: Base for Base, Lib.Base and Base(args).
std::string_view base_name(const SolidityFile& f, TSNode ancestor) {
  TSNode last_identifier{};
  for (TSNode child : quarn_ts::named_children(ancestor)) {
    if (is(child, f.syn.identifier)) last_identifier = child;
  }
  if (!quarn_ts::is_null(last_identifier)) return f.text(last_identifier);
  const std::string_view text = f.text(ancestor);
  const std::size_t dot = text.rfind('.');
  return dot == std::string_view::npos ? text : text.substr(dot + 1);
}

// The edges to the bases: IMPLEMENTS an interface (one of the file's, or one named like one),
// INHERITS_FROM anything else. Weak: the target is found by name in this file only.
void add_heritage(SolidityFile& f, TSNode declaration, NodeId contract) {
  for (TSNode child : quarn_ts::named_children(declaration)) {
    if (!is(child, f.syn.inheritance_specifier)) continue;
    const TSNode ancestor = field(child, f.syn.ancestor);
    if (quarn_ts::is_null(ancestor)) continue;
    const std::string_view base = base_name(f, ancestor);
    if (base.empty()) continue;
    const bool interface = f.interface_names.contains(base) || named_like_interface(base);
    const NodeKindId kind = interface ? node_kind::INTERFACE : node_kind::CLASS;
    const std::uint32_t category = interface ? edge_category::IMPLEMENTS : edge_category::INHERITS_FROM;
    f.add_edge(contract, f.id(kind, join_qname(f.module_qname(), base)), category, Confidence::Weak);
  }
}

// A state variable is a node unless it is an undocumented constant (initialised with a literal).
void visit_state_var(SolidityFile& f, TSNode declaration, TSNode body, TSNode contract, std::string_view qname,
                     NodeId id) {
  const TSNode name_node = field(declaration, f.syn.name);
  if (quarn_ts::is_null(name_node)) return;
  std::vector<quarn_core::Cell> cells = f.entity_cells(declaration, body, contract);
  if (!f.has_doc(cells) && f.syn.is_literal(unwrap(f, field(declaration, f.syn.value)))) return;
  const std::string_view name = f.text(name_node);
  f.define(quarn_kit::Definition{
      .kind = node_kind::STATE_VAR, .name = name, .qname = join_qname(qname, name), .container = id, .cells = std::move(cells)});
}

void visit_function(SolidityFile& f, TSNode function, TSNode body, TSNode contract, std::string_view qname,
                    NodeId id) {
  const auto method = define_named(f, function, body, contract, node_kind::METHOD, qname, id);
  if (!method) return;
  const TSNode function_body = field(function, f.syn.body);
  if (!quarn_ts::is_null(function_body)) collect_body(f, function_body, *method, qname);
}

void visit_members(SolidityFile& f, TSNode contract, std::string_view qname, NodeId id) {
  const TSNode body = field(contract, f.syn.body);
  if (quarn_ts::is_null(body)) return;
  const Syntax& syn = f.syn;
  for (TSNode member : quarn_ts::named_children(body)) {
    const TSSymbol type = ts_node_symbol(member);
    if (type == syn.event_definition) {
      define_named(f, member, body, contract, node_kind::EVENT_EMITTER, qname, id);
    } else if (type == syn.enum_declaration) {
      visit_type_decl(f, member, node_kind::ENUM, body, contract, qname, id);
    } else if (type == syn.struct_declaration) {
      visit_type_decl(f, member, node_kind::STRUCT, body, contract, qname, id);
    } else if (type == syn.function_definition) {
      visit_function(f, member, body, contract, qname, id);
    } else if (type == syn.state_variable_declaration) {
      visit_state_var(f, member, body, contract, qname, id);
    }
  }
}

}  // namespace

void visit_contract(SolidityFile& f, TSNode declaration, TSNode root, NodeKindId kind) {
  const auto contract = define_named(f, declaration, root, TSNode{}, kind, f.module_qname(), f.module_id());
  if (!contract) return;
  add_heritage(f, declaration, *contract);
  const std::string qname = join_qname(f.module_qname(), f.text(field(declaration, f.syn.name)));
  visit_members(f, declaration, qname, *contract);
}

void visit_type_decl(SolidityFile& f, TSNode declaration, NodeKindId kind, TSNode parent, TSNode grandparent,
                     std::string_view parent_qname, NodeId parent_id) {
  define_named(f, declaration, parent, grandparent, kind, parent_qname, parent_id);
}

}  // namespace quarn_parser_solidity
