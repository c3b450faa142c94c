/*
 * Runs small Terraform sources through parse_file and compares the nodes, edges, imports, cells
 * and navigation records that come out with expected ones. The sources go through one helper that
 * fixes the path and module name, so the expected names begin with infra::main. The first tests
 * cover which blocks are recorded, what their nodes carry, and how damaged input and exponents are
 * read. The later ones cover edges between resources, then input of extreme depth and length.
 */
#include "parsers/code/terraform/parse_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/code/common/kit/testing.h"

namespace {

using namespace quarn_kit::testing;

FileParse parse(std::string_view source) {
  return parsed(quarn_parser_terraform::parse_file(source, "infra/main.tf", "infra::main", kRepo));
}

TEST(TerraformBlockTest, EachRecordedBlockTypeGivesItsNode) {
  const FileParse p = parse(R"(terraform { required_version = ">= 1.0" }
provider "aws" { region = var.region }
locals { name = "x" }
variable "region" { default = "eu-west-1" }
data "aws_ami" "ubuntu" { most_recent = true }
resource "aws_instance" "web" { ami = data.aws_ami.ubuntu.id }
resource "aws_eip" { instance = "x" }
output "ip" { value = aws_instance.web.public_ip }
module "vpc" {
  source = "./modules/vpc"
  cidr   = "10.0.0.0/16"
}
module "dns" { version = "1.0" }
)");
  // Ten blocks give six nodes: terraform, provider and locals are not recorded, and the aws_eip
  // resource has one label where a type and a name are needed.
  EXPECT_EQ(node_lines(p), (Lines{"FUNCTION infra::main::var.region", "STRUCT infra::main::data.aws_ami.ubuntu",
                                  "INFRA_RESOURCE infra::main::aws_instance.web", "FUNCTION infra::main::output.ip",
                                  "PACKAGE infra::main::vpc", "PACKAGE infra::main::dns"}));
  // Modules hang from the file by CONTAINS, the other blocks by DEFINES. No reference edge
  // appears: the ami names a data source, and the output that names aws_instance.web is not a
  // resource itself.
  EXPECT_EQ(edge_lines(p), (Lines{"DEFINES infra::main -> infra::main::var.region",
                                  "DEFINES infra::main -> infra::main::data.aws_ami.ubuntu",
                                  "DEFINES infra::main -> infra::main::aws_instance.web",
                                  "DEFINES infra::main -> infra::main::output.ip",
                                  "CONTAINS infra::main -> infra::main::vpc", "CONTAINS infra::main -> infra::main::dns"}));
  // The dns module gives no import because it has a version but no source.
  EXPECT_EQ(import_lines(p), Lines{"module ./modules/vpc"});
  EXPECT_EQ(p.imports[0].from_module, "infra::main");
  EXPECT_TRUE(p.calls.empty() && p.unresolved.empty() && p.properties.empty());

  const NodeId web = id_of(node_kind::INFRA_RESOURCE, "infra::main::aws_instance.web");
  const NodeId module = id_of(node_kind::MODULE, "infra::main");
  // The name is dereferenced next, so a null must stop the test here.
  ASSERT_NE(p.nav.name(web), nullptr);
  EXPECT_EQ(*p.nav.name(web), "aws_instance.web");
  EXPECT_EQ(p.nav.parent(web), module);
  ASSERT_NE(p.nav.name(module), nullptr);
  EXPECT_EQ(*p.nav.name(module), "main");
}

TEST(TerraformBlockTest, NodesCarryTextAndPositionButNoDocumentation) {
  const FileParse p = parse("# The web server.\nresource \"aws_instance\" \"web\" {\n  ami = \"x\"\n}\n");
  const quarn_core::Node* web =
      find_node(p, id_of(node_kind::INFRA_RESOURCE, "infra::main::aws_instance.web"));
  ASSERT_NE(web, nullptr);
  // One cell for the code and one for the position; a third would mean the comment above the block
  // had been taken as documentation.
  ASSERT_EQ(web->cells.size(), 2u);
  EXPECT_EQ(*cell_text(*web, cell_type::CODE), "resource \"aws_instance\" \"web\" {\n  ami = \"x\"\n}");
  EXPECT_EQ(*cell_text(*web, cell_type::POSITION), R"({"file":"infra/main.tf","start_line":1,"end_line":3})");
  EXPECT_EQ(p.nodes[0].cells.size(), 2u);
}

TEST(TerraformBlockTest, RepeatedAndBrokenBlocks) {
  // A resource declared twice is appended twice with one identity; the graph merges them.
  const FileParse twice = parse("resource \"a\" \"b\" {}\nresource \"a\" \"b\" {}\n");
  EXPECT_EQ(node_lines(twice), (Lines{"INFRA_RESOURCE infra::main::a.b", "INFRA_RESOURCE infra::main::a.b"}));

  // Syntax errors are no failure; a label that is not UTF-8 reads as empty.
  EXPECT_EQ(node_lines(parse("resource \"a\" \"b\" {\n  x = \nvariable \"v\" {}\n")),
            Lines{"INFRA_RESOURCE infra::main::a.b"});
  // The block still gives its node, whose qualified name ends right after the dot of var.
  EXPECT_EQ(node_lines(parse("variable \"\xFF\" {}\n")), Lines{"FUNCTION infra::main::var."});
}

// A number with an exponent and no fraction (`1e6`) is valid HCL the grammar misreads: the blocks
// after it are read all the same, each with its own lines and its own text.
TEST(TerraformBlockTest, ANumberWithAnExponentKeepsTheBlocksAfterIt) {
  // The first three have no fraction and vary the letter's case and the sign. The last has a
  // fraction, which the grammar reads without help.
  for (const std::string_view number : {"1e6", "2E+3", "5e-10", "1.5e6"}) {
    const std::string source = "variable \"limit\" {\n  default = " + std::string(number) +
                               "\n}\nresource \"aws_instance\" \"web\" {\n  ami = \"x\"\n}\nmodule \"net\" {\n"
                               "  source = \"./net\"\n}\n";
    const FileParse p = parse(source);
    EXPECT_EQ(node_lines(p), (Lines{"FUNCTION infra::main::var.limit", "INFRA_RESOURCE infra::main::aws_instance.web",
                                    "PACKAGE infra::main::net"}))
        << number;
    const quarn_core::Node& limit = expect_node(p, node_kind::FUNCTION, "infra::main::var.limit");
    // The number must come back as written: a text taken from the reparsed copy would show 106 for
    // 1e6.
    EXPECT_EQ(*cell_text(limit, cell_type::CODE), "variable \"limit\" {\n  default = " + std::string(number) + "\n}");
    const quarn_core::Node& web = expect_node(p, node_kind::INFRA_RESOURCE, "infra::main::aws_instance.web");
    EXPECT_EQ(*cell_text(web, cell_type::POSITION), R"({"file":"infra/main.tf","start_line":3,"end_line":5})")
        << number;
  }
}

// Each attribute of web puts a reference in a different place: behind an index, in a list, in a
// call's object argument, in a string template, under a splat in a conditional. The blocks they
// name come after web, so this also covers references to resources declared later.
TEST(TerraformReferenceTest, ResourcesReferToResourcesOfTheFile) {
  const FileParse p = parse(R"(resource "aws_instance" "web" {
  subnet_id       = aws_subnet.main[0].id
  security_groups = [aws_security_group.sg.id, aws_security_group.sg.name]
  user_data       = templatefile("init.sh", { ip = aws_eip.ip.public_ip })
  name            = "${aws_vpc.vpc.id}-web"
  count           = var.on ? length(aws_eip.ip.*.id) : 0
  ami             = data.aws_ami.ubuntu.id
  vpc             = module.vpc.id
  self_ref        = aws_instance.web.id
  depends_on      = [aws_subnet.main, aws_security_group.sg]
  lifecycle {
    ignore_changes = [aws_iam_role.role.arn]
  }
}
resource "aws_subnet" "main" { vpc_id = aws_vpc.vpc.id }
resource "aws_security_group" "sg" {}
resource "aws_eip" "ip" {}
resource "aws_vpc" "vpc" {}
resource "aws_iam_role" "role" {}
)");
  // The security group and the eip are each named twice in web but give one edge. The data source,
  // the module and web itself give none, nor does the role, which is named only inside the nested
  // lifecycle block.
  EXPECT_EQ(edge_lines(p, edge_category::INFRA_REFERENCES),
            (Lines{"INFRA_REFERENCES infra::main::aws_instance.web -> infra::main::aws_subnet.main",
                   "INFRA_REFERENCES infra::main::aws_instance.web -> infra::main::aws_security_group.sg",
                   "INFRA_REFERENCES infra::main::aws_instance.web -> infra::main::aws_eip.ip",
                   "INFRA_REFERENCES infra::main::aws_instance.web -> infra::main::aws_vpc.vpc",
                   "INFRA_REFERENCES infra::main::aws_subnet.main -> infra::main::aws_vpc.vpc"}));
  // Both targets also have an INFRA_REFERENCES edge from web, so an edge of one category must not
  // suppress the other.
  EXPECT_EQ(edge_lines(p, edge_category::DEPENDS_ON),
            (Lines{"DEPENDS_ON infra::main::aws_instance.web -> infra::main::aws_subnet.main",
                   "DEPENDS_ON infra::main::aws_instance.web -> infra::main::aws_security_group.sg"}));
  for (const auto& e : p.edges) EXPECT_EQ(e.confidence, quarn_core::Confidence::Strong);
}

TEST(TerraformHostileTest, DeepExpressionsAndManyReferences) {
  // Deep enough that code recursing once per bracket would be likely to exhaust the call stack.
  constexpr int kDepth = 100000;
  std::string deep = "resource \"a\" \"b\" { x = " + std::string(kDepth, '[') + "aws_c.d.id" +
                     std::string(kDepth, ']') + " }\nresource \"aws_c\" \"d\" {}\n";
  const FileParse nested = parse(deep);
  // Only the two nodes are checked; whether the reference inside the brackets gives an edge is
  // left open.
  EXPECT_EQ(node_lines(nested).size(), 2u);

  std::string many = "resource \"a\" \"b\" { x = [";
  for (int i = 0; i < 20000; ++i) many += "aws_c.d.id, ";
  many += "] }\nresource \"aws_c\" \"d\" {}\n";
  // All 20000 mentions name the same resource under one category, so they come down to a single
  // edge.
  EXPECT_EQ(edge_lines(parse(many), edge_category::INFRA_REFERENCES),
            Lines{"INFRA_REFERENCES infra::main::a.b -> infra::main::aws_c.d"});
}

}  // namespace
