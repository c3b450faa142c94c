"""What the graph leaves out on purpose, each case as small as shows it: the README's list of what the
system does not do names these tests."""

import json
import pathlib
import re

import pytest

import quarn_py
from conftest import build_fixture, build_repo, nodes_and_edges, write_repo

ROOT = pathlib.Path(__file__).resolve().parents[2]
KIND = {i: name for i, name in quarn_py.kind_names()}
CATEGORY = {i: name for i, name in quarn_py.category_names()}


def declared(source, path, lang):
    """The (kind, qname) pairs of one file's parse, its MODULE node left out."""
    return [(KIND[r["kind"]], r["qname"]) for r in json.loads(quarn_py.parse_file_to_json(source, path, lang))[1:]]


@pytest.mark.parametrize("lang, path, source, expected", [
    ("python", "m.py", "def f():\n    class Local:\n        pass\n    def inner():\n        pass\n",
     [("FUNCTION", "m::f"), ("FUNCTION", "m::f::inner")]),  # Python's nested functions are the exception
    ("python", "m.py", "class A:\n    def m(self):\n        def inner():\n            pass\n",
     [("CLASS", "m::A"), ("METHOD", "m::A::m")]),  # but not those nested in a method
    ("typescript", "m.ts", "function f() { function inner() {} class Local {} }\n", [("FUNCTION", "m::f")]),
    ("java", "M.java", "class M { void f() { class Local { void g() {} } } }\n",
     [("CLASS", "M::M"), ("METHOD", "M::M::f")]),
    ("csharp", "m.cs", "class M { void F() { void Inner() {} } }\n", [("CLASS", "m::M"), ("METHOD", "m::M::F")]),
    ("rust", "m.rs", "fn f() { fn inner() {} struct Local; }\n", [("FUNCTION", "m::f")]),
    ("ruby", "m.rb", "def f\n  def inner\n  end\nend\n", [("FUNCTION", "m::f")]),
    ("php", "m.php", "<?php\nfunction f() { function inner() {} }\n", [("FUNCTION", "m::f")]),
    ("c_cpp", "m.cpp", "void f() { struct Local { void g() {} }; }\n", [("FUNCTION", "m::f")]),
])
def test_declarations_inside_a_body_give_no_nodes(lang, path, source, expected):
    assert declared(source, path, lang) == expected


@pytest.mark.parametrize("lang, path, source, expected", [
    pytest.param("c_cpp", "m.c", "typedef struct S { int x; } T;\ntypedef enum E { A } F;\nstruct U { int y; };\n",
                 [("STRUCT", "m::U")], id="c-typedef-bodies"),
    pytest.param("c_cpp", "m.cpp", "namespace { void f() {} }\nclass A { class B { void g() {} }; };\n",
                 [("CLASS", "m::A")], id="cpp-anonymous-namespace-and-nested-class"),
    pytest.param("c_cpp", "m.h", "class A { public: void f() {} };\n", [], id="cpp-header-named-h-read-as-c"),
    pytest.param("scala", "m.scala", "package object p { def f(): Int = 1 }\n", [], id="scala-package-object"),
    pytest.param("ruby", "m.rb", "class A\n  begin\n    def g\n    end\n  rescue\n  end\nend\n",
                 [("CLASS", "m::A")], id="ruby-begin-rescue"),
    pytest.param("rust", "m.rs", "trait T { fn f(&self) {} fn g(&self); }\n", [("INTERFACE", "m::T")],
                 id="rust-trait-methods"),
    pytest.param("elixir", "m.ex", "defimpl Proto, for: Integer do\n  def f(x), do: x\nend\n", [],
                 id="elixir-defimpl"),
    pytest.param("typescript", "m.js", "var X = class { m() {} };\n", [], id="javascript-class-expression"),
])
def test_declarations_the_walk_does_not_enter_give_no_nodes(lang, path, source, expected):
    assert declared(source, path, lang) == expected


def test_an_annotation_macro_after_the_parameters_names_the_function():
    source = "class A { void f() LOCKS_EXCLUDED(mu_) {} };\nvoid g() LOCKS_EXCLUDED(mu_) {}\n"
    assert declared(source, "m.cpp", "c_cpp") == [
        ("CLASS", "m::A"), ("METHOD", "m::A::LOCKS_EXCLUDED"), ("FUNCTION", "m::LOCKS_EXCLUDED")]


def test_same_qname_declarations_are_one_node_at_the_first_position(tmp_path, no_persist):
    graph, nodes, _ = build_repo(tmp_path / "repo", {
        "Shapes.java": "class Shapes {\n  int area(int side) { return side; }\n\n  int area(int w, int h) { return w; }\n}\n",
    })
    areas = [node for node in nodes if node["qname"] == "Shapes::Shapes::area"]
    assert [(area["start_line"], area["end_line"]) for area in areas] == [(2, 2)]


SERVICES = {
    "proto/orders.proto": "service OrderService {\n  rpc GetOrder (Req) returns (Order);\n}\n",
    "server/servicer.py": (
        "import orders_pb2_grpc\n\n\n"
        "class OrderServicer(orders_pb2_grpc.OrderServiceServicer):\n"
        "    def GetOrder(self, request, context):\n"
        "        return request\n"),
    "client/fetch.py": (
        "import orders_pb2_grpc\n\n\n"
        "def fetch(channel):\n"
        "    return orders_pb2_grpc.OrderServiceStub(channel).GetOrder(1)\n"),
    "worker/consume.py": "import kafka\n\nconsumer = kafka.KafkaConsumer(\"orders\")\n",
    "client/place.py": (
        "import kafka\n\n\n"
        "def place(order):\n"
        "    producer = kafka.KafkaProducer()\n"
        "    producer.send(\"orders\", order)\n"),
    "api/routes.py": "@app.get('/items')\ndef items():\n    pass\n",
    "web/items.ts": "export function load() {\n  return fetch('/items');\n}\n",
}


@pytest.fixture(scope="module")
def services(tmp_path_factory):
    return build_fixture(tmp_path_factory.mktemp("services"), SERVICES)


def test_clients_and_services_but_http_ones_are_linked_by_name_only(services):
    graph, _, _ = services
    by_id = {node["id"]: node for node in json.loads(graph.nodes_json())}
    edges = [(by_id[e["from"]]["qname"], CATEGORY[e["category"]], by_id[e["to"]]["qname"])
             for e in json.loads(graph.edges_json()) if e["from"] in by_id and e["to"] in by_id]
    links = [("grpc_client:OrderService", "GRPC_CALLS", "grpc:OrderService"),
             ("queue_producer:orders", "QUEUE_FLOWS", "queue_consumer:orders")]
    assert set(links) <= set(edges)
    # Neither the calling function nor the implementing code is joined to either end of those links,
    # while an HTTP endpoint is called by its function and a route handled by its handler.
    ends = {qname for source, _, target in links for qname in (source, target)}
    assert [edge for edge in edges if (edge[0] in ends) != (edge[2] in ends)] == []
    assert {("web::items::load", "CALLS", "endpoint:GET:/items"), ("GET /items", "HANDLED_BY", "api::routes::items")} <= (
        set(edges))


def test_framework_nodes_have_no_file_position(services):
    _, nodes, _ = services
    framework = {qname: node["path"] for qname, node in nodes.items()
                 if KIND[node["kind"]] not in ("MODULE", "CLASS", "METHOD", "FUNCTION")}
    assert framework == {"GET /items": None, "endpoint:GET:/items": None, "grpc_client:OrderService": None,
                         "grpc:OrderService": None, "queue_producer:orders": None, "queue_consumer:orders": None}


def test_tests_links_join_any_modules_of_the_build_and_count_among_cross_edges(tmp_path, no_persist):
    service = write_repo(tmp_path / "service", {
        "billing/invoice.py": "def total():\n    pass\n",
        "deploy/app.yaml": "apiVersion: v1\nkind: Service\nmetadata:\n  name: web\n",
    })
    checks = write_repo(tmp_path / "checks", {
        "tests/test_invoice.py": "def test_total():\n    pass\n",
        "tests/test_app.py": "def test_deployed():\n    pass\n",
    })
    graph = quarn_py.generate_many([str(service), str(checks)])
    nodes, _ = nodes_and_edges(graph)
    qname = {node["id"]: node["qname"] for node in nodes}
    edges = json.loads(graph.edges_json())
    cross = edges[len(edges) - graph.cross_edge_count():]
    # The test module of one repository tests the code of another, and a YAML file.
    assert {(qname[e["from"]], CATEGORY[e["category"]], qname[e["to"]]) for e in cross} == {
        ("tests::test_invoice", "TESTS", "billing::invoice"), ("tests::test_app", "TESTS", "deploy::app")}


def test_repositories_built_together_differ_in_identity_only(tmp_path, no_persist):
    files = {"app/main.py": "def run():\n    pass\n"}
    graph = quarn_py.generate_many([str(write_repo(tmp_path / "one", files)), str(write_repo(tmp_path / "two", files))])
    nodes = json.loads(graph.nodes_json())
    assert len(nodes) == 4 and len({node["id"] for node in nodes}) == 4
    assert [{key: value for key, value in node.items() if key != "id"} for node in nodes[2:]] == [
        {key: value for key, value in node.items() if key != "id"} for node in nodes[:2]]


def test_generated_code_is_read_like_any_other(tmp_path, no_persist):
    _, nodes, _ = build_repo(tmp_path / "repo", {
        "gen/orders_pb2.py": "class Order(object):\n    pass\n",
        "gen/orders.pb.go": "package gen\n\ntype Order struct{}\n",
    })
    assert {(KIND[node["kind"]], node["qname"]) for node in nodes} >= {
        ("CLASS", "gen::orders_pb2::Order"), ("STRUCT", "gen::orders.pb::Order")}


def test_commands_are_linked_from_code_and_only_to_named_framework_commands(tmp_path, no_persist):
    graph, nodes, _ = build_repo(tmp_path / "repo", {
        "tool/cli.py": (
            "import argparse\nimport click\n\n\n"
            "@click.command(\"deploy\")\ndef deploy():\n    pass\n\n\n"
            "def main():\n    commands = argparse.ArgumentParser().add_subparsers()\n"
            "    commands.add_parser(\"migrate\")\n"),
        "app/jobs.py": "import subprocess\n\n\ndef release():\n    subprocess.run(\"deploy\")\n",
        "scripts/nightly.sh": "migrate\ndeploy\n",
    })
    by_id = {node["id"]: node["qname"] for node in nodes}
    links = [(by_id[e["from"]], by_id[e["to"]]) for e in json.loads(graph.edges_json())
             if CATEGORY[e["category"]] == "CLI_INVOKES"]
    # The subparser is no command, and the shell script invokes nothing.
    assert sorted(node["qname"] for node in nodes if KIND[node["kind"]] in ("CLI_COMMAND", "CLI_INVOCATION")) == [
        "cli:deploy", "cli_invoke:deploy"]
    assert links == [("cli_invoke:deploy", "cli:deploy")]


def test_a_web_socket_route_declared_by_decorator_gives_no_handler(tmp_path, no_persist):
    _, nodes, _ = build_repo(tmp_path / "repo", {
        "app.py": "@app.websocket('/live')\nasync def live(socket):\n    pass\n",
        "web/live.ts": "const socket = new WebSocket('/live');\n",
    })
    assert sorted((KIND[node["kind"]], node["qname"]) for node in nodes if KIND[node["kind"]].startswith("WS_")) == [
        ("WS_CLIENT", "ws_client:/live")]


def test_typescript_imports_resolve_relative_file_paths_only(tmp_path, no_persist):
    _, _, edges = build_repo(tmp_path / "repo", {
        "src/models/index.ts": "export class User {}\n",
        "src/models/account.ts": "export class Account {}\n",
        "src/app.ts": ("import { User } from './models';\n"
                       "import { Account } from '@/models/account';\n"
                       "import { Account as A } from './models/account';\n"),
    })
    imports = {(source, target) for source, target, category in edges if CATEGORY[category] == "IMPORTS"}
    assert imports == {("src::app", "src::models::account")}


def test_terraform_resources_are_named_by_module_path_and_not_shared(tmp_path, no_persist):
    resource = 'resource "aws_s3_bucket" "logs" {\n  bucket = "logs"\n}\n'
    graph = quarn_py.generate_many([str(write_repo(tmp_path / "a", {"infra/main.tf": resource})),
                                    str(write_repo(tmp_path / "b", {"ops/main.tf": resource}))])
    nodes, _ = nodes_and_edges(graph)
    assert sorted(node["qname"] for node in nodes if KIND[node["kind"]] == "INFRA_RESOURCE") == [
        "infra::main::aws_s3_bucket.logs", "ops::main::aws_s3_bucket.logs"]
    assert graph.cross_edge_count() == 0


def test_calls_through_an_instance_of_another_class_stay_unresolved(tmp_path, no_persist):
    _, _, edges = build_repo(tmp_path / "repo", {"shop.py": (
        "class Repo:\n    def save(self):\n        pass\n\n\n"
        "class Service:\n    def __init__(self):\n        self.repo = Repo()\n\n"
        "    def run(self):\n        self.repo.save()\n        local = Repo()\n        local.save()\n")})
    calls = {(source, target) for source, target, category in edges if CATEGORY[category] == "CALLS"}
    assert calls == {("shop::Service::__init__", "shop::Repo"), ("shop::Service::run", "shop::Repo")}


def test_each_line_of_the_readme_list_names_tests_that_exist():
    readme = (ROOT / "README.md").read_text()
    section = readme[readme.index("## What it does not do"):]
    lines = re.split(r"\n- ", section.split("\n## ")[0])[1:]
    assert len(lines) >= 10  # the section was found and split
    sources = "".join(path.read_text() for path in ROOT.glob("**/tests/*_test.cpp") if "third_party" not in path.parts)
    for line in lines:
        names = re.findall(r"`(::test_\w+|[A-Z]\w*\.[A-Z]\w*)`", line)
        assert names, line
        for name in names:
            if name.startswith("::"):
                assert callable(globals().get(name[2:])), name
            else:
                suite, case = name.split(".")
                assert re.search(rf"\bTEST(_F|_P)?\(\s*{suite},\s*{case}\)", sources), name
