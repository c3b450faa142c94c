/*
 * Turns one Elixir source into a parse result in two passes over the same ElixirFile. The first
 * visits the syntax tree's top level and the bodies of modules found there, recording
 * declarations, calls and imports; the second scans the raw text for routes. Both add to the one
 * file object, while the symbol and field ids are looked up on first use and shared by later
 * parses.
 */
#include "parsers/code/elixir/parse_file.h"

#include <utility>

#include "parsers/code/elixir/front_end.h"

namespace quarn_parser_elixir {

const Syntax& Syntax::get() {
  static const Syntax syntax = [] {
    quarn_kit::Vocabulary v(quarn_ts::Grammar::Elixir);
    Syntax s;
    s.alias = v.symbol("alias");
    s.anonymous_function = v.symbol("anonymous_function");
    s.arguments = v.symbol("arguments");
    s.atom = v.symbol("atom");
    s.binary_operator = v.symbol("binary_operator");
    s.call = v.symbol("call");
    s.comment = v.symbol("comment");
    s.do_block = v.symbol("do_block");
    s.dot = v.symbol("dot");
    s.identifier = v.symbol("identifier");
    s.left = v.field("left");
    s.operator_ = v.field("operator");
    s.target = v.field("target");
    // Read after the last lookup, so that it can cover each name asked for above.
    s.unknown = v.unknown();
    return s;
  }();
  return syntax;
}

namespace {

// The file's top level, then each module's body where the module stands, on an explicit stack.
void walk(ElixirFile& f, TSNode root) {
  // Depth starts at 0 and visit_defmodule refuses only depths above 16, so at most 17 modules
  // nest.
  const Container file{std::string(f.module_qname()), f.module_id(), root, TSNode{}, 0};
  for (TSNode node : quarn_ts::named_children(root)) {
    quarn_kit::visit_nested(std::pair<TSNode, Container>{node, file},
                            [&](const std::pair<TSNode, Container>& item) { return visit_node(f, item.first, item.second); });
  }
}

}  // namespace

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  return quarn_kit::parse_with<ElixirFile>(input, [](ElixirFile& f, TSNode root) {
    walk(f, root);
    if (!f.source().empty()) scan_routes(f);
  });
}

quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  quarn_core::RepoId repo) {
  return parse_file({source, rel_path, module_qname, "", repo, quarn_ts::Grammar::Elixir});
}

const std::vector<std::string>& unknown_names(quarn_ts::Grammar) { return Syntax::get().unknown; }

}  // namespace quarn_parser_elixir
