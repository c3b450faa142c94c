// The node of one top-level block: resources, data sources, variables, outputs and modules, each a
// node below the file's MODULE node; a module's source is an import.

#include <optional>
#include <string>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/terraform/front_end.h"

namespace quarn_parser_terraform {

namespace {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;

// A block type the file records: how many labels (the type counted) it needs, and its node.
struct BlockRule {
  std::string_view type;
  std::size_t labels;
  quarn_core::NodeKindId kind;
  std::uint32_t edge;
};

// block_name reads labels[1], and labels[2] for resource and data, without a check of its own, so
// the counts here must cover those indexes. A type added here also needs its branch there, or it
// gets its bare first label as name.
constexpr BlockRule kBlockRules[] = {
    {"resource", 3, node_kind::INFRA_RESOURCE, edge_category::DEFINES},
    {"data", 3, node_kind::STRUCT, edge_category::DEFINES},
    {"variable", 2, node_kind::FUNCTION, edge_category::DEFINES},
    {"output", 2, node_kind::FUNCTION, edge_category::DEFINES},
    {"module", 2, node_kind::PACKAGE, edge_category::CONTAINS},
};

// Returns null for a block type not in the table, and visit_block then records nothing for it.
const BlockRule* rule_for(std::string_view type) {
  for (const BlockRule& rule : kBlockRules) {
    if (rule.type == type) return &rule;
  }
  return nullptr;
}

// The node's name: resource aws_instance.web, data data.aws_ami.ubuntu, variable var.region,
// output output.ip, module vpc.
std::string block_name(const std::vector<std::string_view>& labels) {
  const std::string_view type = labels[0];
  if (type == "resource") return resource_address(labels[1], labels[2]);
  // The prefix keeps a data source apart from a resource with the same type and name.
  if (type == "data") return "data." + resource_address(labels[1], labels[2]);
  if (type == "variable") return "var." + std::string(labels[1]);
  if (type == "output") return "output." + std::string(labels[1]);
  return std::string(labels[1]);
}

// The module's source = "..." without its quotes.
std::optional<std::string> module_source(const TerraformFile& f, TSNode block) {
  for (TSNode attribute : block_attributes(f, block)) {
    const auto [name, value] = attribute_parts(f, attribute);
    // The first attribute called source decides; one without a value means no import.
    if (f.text(name) != "source") continue;
    if (quarn_ts::is_null(value)) return std::nullopt;
    return std::string(quarn_core::trim_chars(f.text(value), "\""));
  }
  return std::nullopt;
}

}  // namespace

// For resource "aws_instance" "web" the result is resource, aws_instance, web. The views point
// into the file's text and must not outlive it.
std::vector<std::string_view> collect_labels(const TerraformFile& f, TSNode block) {
  std::vector<std::string_view> labels;
  for (TSNode child : quarn_ts::named_children(block)) {
    if (is(child, f.syn.identifier)) {
      labels.push_back(f.text(child));
    } else if (is(child, f.syn.string_lit)) {
      // The text is taken from the first template_literal, which leaves the quotes out. A string
      // without one adds no label, so the block may fall short of its rule's count and be skipped.
      for (TSNode part : quarn_ts::named_children(child)) {
        if (!is(part, f.syn.template_literal)) continue;
        labels.push_back(f.text(part));
        break;
      }
    }
  }
  return labels;
}

// Both the keys of the file's resources map and the names of resource nodes are built here, so
// references match only while the two share this format.
std::string resource_address(std::string_view type, std::string_view name) {
  std::string address;
  address.reserve(type.size() + 1 + name.size());
  address.append(type).append(".").append(name);
  return address;
}

// Uses the same kind and qualified name that visit_block passes to define for a resource, so that
// an identity worked out before the visit matches the node.
NodeId resource_id(const TerraformFile& f, std::string_view address) {
  return f.id(node_kind::INFRA_RESOURCE, quarn_code_domain::join_qname(f.module_qname(), address));
}

std::pair<TSNode, TSNode> attribute_parts(const TerraformFile& f, TSNode attribute) {
  // Zeroed nodes are null nodes to tree-sitter, so a part that is not found stays null.
  TSNode parts[2] = {TSNode{}, TSNode{}};
  std::size_t found = 0;
  for (TSNode child : quarn_ts::named_children(attribute)) {
    // A comment may stand between the name and the value and must not be taken for either.
    if (is(child, f.syn.comment)) continue;
    parts[found++] = child;
    // Stopping at two also keeps found inside the array.
    if (found == 2) break;
  }
  return {parts[0], parts[1]};
}

std::vector<TSNode> block_attributes(const TerraformFile& f, TSNode block) {
  std::vector<TSNode> attributes;
  for (TSNode child : quarn_ts::named_children(block)) {
    if (!is(child, f.syn.body)) continue;
    for (TSNode item : quarn_ts::named_children(child)) {
      // Attributes of blocks nested in the body are not collected, as the walk does not go down
      // into them.
      if (is(item, f.syn.attribute)) attributes.push_back(item);
    }
  }
  return attributes;
}

void visit_block(TerraformFile& f, TSNode block) {
  const std::vector<std::string_view> labels = collect_labels(f, block);
  if (labels.empty()) return;
  const BlockRule* rule = rule_for(labels[0]);
  // This check must come before block_name, which relies on the number of labels.
  if (rule == nullptr || labels.size() < rule->labels) return;

  // Kept after the definition is made, because for a resource it is also the address that
  // add_resource_references takes as self.
  std::string name = block_name(labels);
  std::string qname = quarn_code_domain::join_qname(f.module_qname(), name);
  // Terraform nodes carry their text and position only: no documentation.
  const NodeId id = f.define(quarn_kit::Definition{.kind = rule->kind,
                                                   .name = name,
                                                   .qname = std::move(qname),
                                                   .container = f.module_id(),
                                                   .cells = f.code_and_position(block),
                                                   .edge = rule->edge});
  if (rule->kind == node_kind::PACKAGE) {
    if (auto source = module_source(f, block)) f.add_module_import(std::move(*source));
  } else if (rule->kind == node_kind::INFRA_RESOURCE) {
    add_resource_references(f, block, id, name);
  }
}

}  // namespace quarn_parser_terraform
