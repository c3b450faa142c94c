/*
 * Turns one Solidity source into nodes, edges, calls and imports. The grammar's names are looked
 * up once, on the first call of Syntax::get, and shared by later parses as a constant table. A
 * parse makes two passes over the tree: the first gathers interface names into the file state, the
 * second hands each top-level item to the visitor for its node type. The visitors append to that
 * same file state, so results follow source order at the top level.
 */
#include "parsers/code/solidity/parse_file.h"

#include "code-domain/node_kind.h"
#include "parsers/code/solidity/front_end.h"

namespace quarn_parser_solidity {

namespace node_kind = quarn_code_domain::node_kind;

const Syntax& Syntax::get() {
  static const Syntax syntax = [] {
    quarn_kit::Vocabulary v(quarn_ts::Grammar::Solidity);
    Syntax s;
    s.call_expression = v.symbol("call_expression");
    s.contract_declaration = v.symbol("contract_declaration");
    s.emit_statement = v.symbol("emit_statement");
    s.enum_declaration = v.symbol("enum_declaration");
    s.event_definition = v.symbol("event_definition");
    s.expression = v.symbol("expression");
    s.function_definition = v.symbol("function_definition");
    s.identifier = v.symbol("identifier");
    s.import_directive = v.symbol("import_directive");
    s.inheritance_specifier = v.symbol("inheritance_specifier");
    s.interface_declaration = v.symbol("interface_declaration");
    s.library_declaration = v.symbol("library_declaration");
    s.member_expression = v.symbol("member_expression");
    s.state_variable_declaration = v.symbol("state_variable_declaration");
    s.struct_declaration = v.symbol("struct_declaration");
    s.boolean_literal = v.symbol("boolean_literal");
    s.false_ = v.symbol("false");
    s.hex_string_literal = v.symbol("hex_string_literal");
    s.number_literal = v.symbol("number_literal");
    s.string = v.symbol("string");
    s.string_literal = v.symbol("string_literal");
    s.true_ = v.symbol("true");
    s.unicode_string_literal = v.symbol("unicode_string_literal");
    s.ancestor = v.field("ancestor");
    s.body = v.field("body");
    s.function = v.field("function");
    s.name = v.field("name");
    s.object = v.field("object");
    s.property = v.field("property");
    s.source = v.field("source");
    s.value = v.field("value");
    // Has to stay after the last lookup: it copies the list of missed names, so a lookup added
    // below it would go unreported.
    s.unknown = v.unknown();
    return s;
  }();
  return syntax;
}

bool Syntax::is_literal(TSNode node) const {
  // A variable without an initialiser, such as address owner;, has no value field and so does not
  // count as a constant.
  if (quarn_ts::is_null(node)) return false;
  const TSSymbol type = ts_node_symbol(node);
  return type == boolean_literal || type == false_ || type == hex_string_literal || type == number_literal ||
         type == string || type == string_literal || type == true_ || type == unicode_string_literal;
}

// Takes off one level only, and callers rely on no more: an expression inside an expression comes
// back still wrapped.
TSNode unwrap(const SolidityFile& f, TSNode node) {
  return is(node, f.syn.expression) && ts_node_named_child_count(node) == 1 ? ts_node_named_child(node, 0) : node;
}

namespace {

// The names of every interface the file declares, so that a base named after one is known to be
// implemented rather than inherited. The grammar puts interfaces at the top of the file only, so
// below it only subtrees holding a syntax error (whose recovery may have moved one) are searched.
void collect_interface_names(SolidityFile& f, TSNode root) {
  quarn_ts::walk_preorder(root, [&](TSNode node) {
    // The set holds views, not copies, so the text they point into must outlive it.
    if (is(node, f.syn.interface_declaration)) {
      const TSNode name = field(node, f.syn.name);
      if (!quarn_ts::is_null(name)) f.interface_names.insert(f.text(name));
    }
    // The root is entered whatever its state, since its children are the declarations sought. A
    // clean contract is tested itself and its members are skipped.
    const bool may_hold_one = ts_node_eq(node, root) || ts_node_has_error(node);
    return may_hold_one ? quarn_ts::WalkAction::Continue : quarn_ts::WalkAction::SkipChildren;
  });
}

void walk_top_level(SolidityFile& f, TSNode root) {
  const Syntax& syn = f.syn;
  for (TSNode item : quarn_ts::named_children(root)) {
    const TSSymbol type = ts_node_symbol(item);
    if (type == syn.import_directive) {
      record_import(f, item);
    } else if (type == syn.enum_declaration) {
      visit_type_decl(f, item, node_kind::ENUM, root, TSNode{}, f.module_qname(), f.module_id());
    } else if (type == syn.struct_declaration) {
      visit_type_decl(f, item, node_kind::STRUCT, root, TSNode{}, f.module_qname(), f.module_id());
    } else if (type == syn.library_declaration) {
      visit_contract(f, item, root, node_kind::PACKAGE);
    } else if (type == syn.contract_declaration) {
      visit_contract(f, item, root, node_kind::CLASS);
    } else if (type == syn.interface_declaration) {
      visit_contract(f, item, root, node_kind::INTERFACE);
    }
  }
}

}  // namespace

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  return quarn_kit::parse_with<SolidityFile>(input, [](SolidityFile& f, TSNode root) {
    // Must run first: in contract C is Token {} interface Token {} the base is declared after its
    // use, and add_heritage needs the name when it reaches C.
    collect_interface_names(f, root);
    walk_top_level(f, root);
  });
}

quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  quarn_core::RepoId repo) {
  // The values are matched to FileInput by position, so their order has to follow its fields.
  return parse_file({source, rel_path, module_qname, "", repo, quarn_ts::Grammar::Solidity});
}

// The grammar argument is ignored, as there is one vocabulary here. The reference points into the
// static table and stays valid after the call.
const std::vector<std::string>& unknown_names(quarn_ts::Grammar) { return Syntax::get().unknown; }

}  // namespace quarn_parser_solidity
