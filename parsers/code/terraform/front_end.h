#pragma once
// Internals of the Terraform front end, shared by its source files: the syntax vocabulary it
// matches on, the per-file state beyond the front-end kit's, and the entry points of each part.
//
// entry (parse_file.cpp): the vocabulary, the pass that finds the file's resources, the block walk.
// declarations.cpp: the node of one block, its labels, a module's source import.
// references.cpp: the edges from a resource to the resources its attributes name.
// rereading.cpp: the tree of a file whose numbers with an exponent broke its parse.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "parsers/code/common/kit/front_end.h"

namespace quarn_parser_terraform {

using quarn_core::NodeId;
using quarn_kit::is;

// Node types of the HCL grammar, looked up once by name so that the walks compare integers.
struct Syntax {
  TSSymbol attribute, block, body, comment, expression, get_attr, identifier, numeric_lit, string_lit,
      template_literal, variable_expr;

  // Every name above that the grammar lacks; empty for the pinned grammar.
  std::vector<std::string> unknown;

  static const Syntax& get();
};

// The file being parsed: the kit's file and the file's top-level resources by address.
struct TerraformFile : quarn_kit::File {
  explicit TerraformFile(const quarn_kit::FileInput& input) : File(input) {}

  const Syntax& syn = Syntax::get();
  // "<type>.<name>" of every top-level resource block to its node's identity.
  std::unordered_map<std::string, NodeId> resources;
};

// The top-level blocks of the file, in order: those of the root's bodies and those directly under it.
std::vector<TSNode> top_level_blocks(const TerraformFile& f, TSNode root);

// ---- declarations.cpp ----

// The block type followed by the block's labels.
std::vector<std::string_view> collect_labels(const TerraformFile& f, TSNode block);
// The identity of a resource block's node: kind INFRA_RESOURCE, named by its address.
NodeId resource_id(const TerraformFile& f, std::string_view address);
// "<type>.<name>" of a resource's labels.
std::string resource_address(std::string_view type, std::string_view name);
// The node of one top-level block (when its type is one the file records), with its import or
// resource references.
void visit_block(TerraformFile& f, TSNode block);

// The name and the value of an attribute; null nodes when it lacks them.
std::pair<TSNode, TSNode> attribute_parts(const TerraformFile& f, TSNode attribute);
// The attributes directly inside a block's bodies, in order.
std::vector<TSNode> block_attributes(const TerraformFile& f, TSNode block);

// ---- references.cpp ----

// The edges from the resource `from` (whose own address is `self`) to the file's resources its
// attributes name: DEPENDS_ON from depends_on, INFRA_REFERENCES from any other attribute.
void add_resource_references(TerraformFile& f, TSNode block, NodeId from, std::string_view self);
// Every "<type>.<name>" an expression subtree names, in the order met.
void collect_ref_addresses(const TerraformFile& f, TSNode node, std::vector<std::string>& out);

// ---- rereading.cpp ----

// The tree of the file's text with each exponent the grammar could not read as part of its number
// (`1e6`, `2E+3`: no fraction before it) made digits, every byte in place; none when the file's own
// tree holds no error or no such number.
std::optional<quarn_ts::Tree> reread_numbers(const TerraformFile& f, TSNode root);

}  // namespace quarn_parser_terraform
