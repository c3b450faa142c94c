"""A Terraform project built end to end: a root configuration that calls a local module, resources
that refer to one another, variables and outputs, each located by its 1-based lines."""

import json

import pytest

import quarn_py
from conftest import build_fixture

CATEGORY = {name: i for i, name in quarn_py.category_names()}
KIND = {name: i for i, name in quarn_py.kind_names()}
CELL = {name: i for i, name in quarn_py.cell_type_names()}

TERRAFORM_REPO = {
    "main.tf": """
        terraform {
          required_providers {
            aws = { source = "hashicorp/aws" }
          }
        }

        provider "aws" {
          region = var.region
        }

        module "network" {
          source = "./modules/network"
          cidr   = var.cidr
        }

        module "dns" {
          source = "terraform-aws-modules/route53/aws"
        }

        resource "aws_security_group" "web" {
          vpc_id = module.network.vpc_id
        }

        resource "aws_instance" "web" {
          ami                    = data.aws_ami.ubuntu.id
          vpc_security_group_ids = [aws_security_group.web.id]
          subnet_id              = module.network.subnet_ids[0]
          depends_on             = [aws_security_group.web]
        }

        resource "aws_eip" "web" {
          instance = aws_instance.web.id
        }

        data "aws_ami" "ubuntu" {
          most_recent = true
        }
        """,
    "variables.tf": """
        variable "region" {
          default = "eu-west-1"
        }

        variable "cidr" {}
        """,
    "outputs.tf": """
        output "public_ip" {
          value = aws_eip.web.public_ip
        }
        """,
    "modules/network/main.tf": """
        resource "aws_vpc" "main" {
          cidr_block = var.cidr
        }

        resource "aws_subnet" "a" {
          vpc_id     = aws_vpc.main.id
          cidr_block = cidrsubnet(var.cidr, 8, 0)
        }
        """,
}


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    return build_fixture(tmp_path_factory.mktemp("infra"), TERRAFORM_REPO)


def test_blocks_become_nodes_located_in_their_files(built):
    _, by_qname, edges = built
    expected = {
        "main::network": (KIND["PACKAGE"], "main.tf", 11, 14),
        "main::aws_security_group.web": (KIND["INFRA_RESOURCE"], "main.tf", 20, 22),
        "main::aws_instance.web": (KIND["INFRA_RESOURCE"], "main.tf", 24, 29),
        "main::aws_eip.web": (KIND["INFRA_RESOURCE"], "main.tf", 31, 33),
        "main::data.aws_ami.ubuntu": (KIND["STRUCT"], "main.tf", 35, 37),
        "variables::var.region": (KIND["FUNCTION"], "variables.tf", 1, 3),
        "variables::var.cidr": (KIND["FUNCTION"], "variables.tf", 5, 5),
        "outputs::output.public_ip": (KIND["FUNCTION"], "outputs.tf", 1, 3),
        "modules::network::main::aws_subnet.a": (KIND["INFRA_RESOURCE"], "modules/network/main.tf", 5, 8),
    }
    for qname, (kind, path, start, end) in expected.items():
        node = by_qname[qname]
        assert (node["kind"], node["path"], node["start_line"], node["end_line"]) == (kind, path, start, end), qname
    assert ("main", "main::network", CATEGORY["CONTAINS"]) in edges
    assert ("main", "main::aws_instance.web", CATEGORY["DEFINES"]) in edges
    assert "main::aws" not in by_qname and "main::terraform" not in by_qname


def test_resources_refer_to_resources_of_their_file(built):
    _, _, edges = built
    references = {(a, b) for a, b, c in edges if c == CATEGORY["INFRA_REFERENCES"]}
    assert references == {
        ("main::aws_instance.web", "main::aws_security_group.web"),
        ("main::aws_eip.web", "main::aws_instance.web"),
        ("modules::network::main::aws_subnet.a", "modules::network::main::aws_vpc.main"),
    }
    depends = {(a, b) for a, b, c in edges if c == CATEGORY["DEPENDS_ON"] and a.startswith("main::")}
    assert depends == {("main::aws_instance.web", "main::aws_security_group.web")}


def test_module_sources_are_imports_of_the_file(built):
    graph, by_qname, _ = built
    cells = dict(graph.node_cells(by_qname["main::network"]["id"]))
    assert json.loads(cells[CELL["IMPORTS"]]) == ["terraform-aws-modules"]
