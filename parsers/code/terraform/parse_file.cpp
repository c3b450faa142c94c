/*
 * Turns a Terraform file into nodes and edges. The kit parses the text and hands over the root; if
 * numbers with an exponent broke that parse, a second tree replaces it. The top-level blocks are
 * then walked twice: first to record the address of each resource, then to define the nodes, whose
 * references are looked up among those addresses.
 */
#include "parsers/code/terraform/parse_file.h"

#include "parsers/code/terraform/front_end.h"

namespace quarn_parser_terraform {

const Syntax& Syntax::get() {
  // A local static is built once, on the first call, even when several threads arrive together;
  // later calls share it.
  static const Syntax syntax = [] {
    quarn_kit::Vocabulary v(quarn_ts::Grammar::Hcl);
    Syntax s;
    s.attribute = v.symbol("attribute");
    s.block = v.symbol("block");
    s.body = v.symbol("body");
    s.comment = v.symbol("comment");
    s.expression = v.symbol("expression");
    s.get_attr = v.symbol("get_attr");
    s.identifier = v.symbol("identifier");
    s.numeric_lit = v.symbol("numeric_lit");
    s.string_lit = v.symbol("string_lit");
    s.template_literal = v.symbol("template_literal");
    s.variable_expr = v.symbol("variable_expr");
    // Read after the last lookup, so that it covers all the names above.
    s.unknown = v.unknown();
    return s;
  }();
  return syntax;
}

std::vector<TSNode> top_level_blocks(const TerraformFile& f, TSNode root) {
  std::vector<TSNode> blocks;
  for (TSNode child : quarn_ts::named_children(root)) {
    if (is(child, f.syn.block)) {
      blocks.push_back(child);
    } else if (is(child, f.syn.body)) {
      for (TSNode item : quarn_ts::named_children(child)) {
        if (is(item, f.syn.block)) blocks.push_back(item);
      }
    }
  }
  return blocks;
}

namespace {

// Every top-level resource by its address, before any block is visited, so that a reference to a
// resource written further down still finds it.
void collect_resource_addresses(TerraformFile& f, const std::vector<TSNode>& blocks) {
  for (TSNode block : blocks) {
    const std::vector<std::string_view> labels = collect_labels(f, block);
    // The same minimum as the resource row of kBlockRules, so a block recorded here is one that
    // visit_block also defines.
    if (labels.size() < 3 || labels[0] != "resource") continue;
    std::string address = resource_address(labels[1], labels[2]);
    const NodeId id = resource_id(f, address);
    // A repeated address replaces its entry with an equal identity, since the identity follows
    // from the address. It is computed first because the address is moved from here.
    f.resources.insert_or_assign(std::move(address), id);
  }
}

}  // namespace

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  return quarn_kit::parse_with<TerraformFile>(input, [](TerraformFile& f, TSNode parsed_root) {
    // Must live until the last visit: the blocks point into this tree when it is used.
    const std::optional<quarn_ts::Tree> reread = reread_numbers(f, parsed_root);
    const std::vector<TSNode> blocks = top_level_blocks(f, reread ? reread->root() : parsed_root);
    collect_resource_addresses(f, blocks);
    for (TSNode block : blocks) visit_block(f, block);
  });
}

quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  quarn_core::RepoId repo) {
  return parse_file({source, rel_path, module_qname, "", repo, quarn_ts::Grammar::Hcl});
}

const std::vector<std::string>& unknown_names(quarn_ts::Grammar) { return Syntax::get().unknown; }

}  // namespace quarn_parser_terraform
