// References between the file's resources: an attribute of a resource that names another resource
// of the file (aws_subnet.main.id, aws_subnet.main[0].arn, [aws_iam_role.r]) gives an edge to it.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "code-domain/edge_category.h"
#include "core/text.h"
#include "parsers/code/terraform/front_end.h"

namespace quarn_parser_terraform {

namespace {

namespace edge_category = quarn_code_domain::edge_category;

// "<type>.<name>" of an expression written <type>.<name>...; empty for any other expression.
std::string address_of(const TerraformFile& f, TSNode expression) {
  // The address comes from the first two parts alone, a plain name and one attribute step. What
  // follows is ignored, so aws_subnet.main.id and aws_subnet.main[0].arn both give
  // aws_subnet.main.
  if (ts_node_named_child_count(expression) < 2) return {};
  const TSNode head = ts_node_named_child(expression, 0);
  const TSNode attr = ts_node_named_child(expression, 1);
  if (!is(head, f.syn.variable_expr) || !is(attr, f.syn.get_attr)) return {};
  const std::string_view type = quarn_core::trim_ws(f.text(head));
  const std::string_view name = f.text(ts_node_named_child(attr, 0));
  if (type.empty() || name.empty()) return {};
  return resource_address(type, name);
}

}  // namespace

void collect_ref_addresses(const TerraformFile& f, TSNode node, std::vector<std::string>& out) {
  quarn_ts::walk_preorder(node, [&](TSNode n) {
    if (is(n, f.syn.expression)) {
      if (std::string address = address_of(f, n); !address.empty()) out.push_back(std::move(address));
    }
    // The walk goes on below a match too, since an index or a call argument can hold a reference
    // of its own.
    return quarn_ts::WalkAction::Continue;
  });
}

// Expects f.resources to hold the whole file's resources already: an address not found there is
// dropped, so a reference to a block further down would be lost.
void add_resource_references(TerraformFile& f, TSNode block, NodeId from, std::string_view self) {
  std::set<std::pair<NodeId, std::uint32_t>> made;
  std::vector<std::string> addresses;
  for (TSNode attribute : block_attributes(f, block)) {
    const auto [name, value] = attribute_parts(f, attribute);
    if (quarn_ts::is_null(value)) continue;
    const std::uint32_t category =
        f.text(name) == "depends_on" ? edge_category::DEPENDS_ON : edge_category::INFRA_REFERENCES;
    addresses.clear();
    collect_ref_addresses(f, value, addresses);
    for (const std::string& address : addresses) {
      if (address == self) continue;
      const auto target = f.resources.find(address);
      // Other dotted names end here: module.vpc.id gives module.vpc, and data.aws_ami.ubuntu.id
      // gives data.aws_ami.
      if (target == f.resources.end()) continue;
      // Repeats are judged by target and category together, so one target can get both a
      // DEPENDS_ON and an INFRA_REFERENCES edge, but neither twice.
      if (!made.emplace(target->second, category).second) continue;
      f.add_edge(from, target->second, category, quarn_core::Confidence::Strong);
    }
  }
}

}  // namespace quarn_parser_terraform
