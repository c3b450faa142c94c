"""A Spring-style Java repository built end to end: routes with their handlers, injected services,
entities and their repositories, calls resolved across files, and a client reaching a route."""

import json

import pytest

import quarn_py
from conftest import write_repo
from java_sample import BASE, PETCLINIC

CATEGORY = {name: i for i, name in quarn_py.category_names()}
KIND = {name: i for i, name in quarn_py.kind_names()}
CELL = {name: i for i, name in quarn_py.cell_type_names()}
PKG = BASE.replace("/", "::")


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    repo = write_repo(tmp_path_factory.mktemp("petclinic"), PETCLINIC)
    with pytest.MonkeyPatch.context() as env:
        env.setenv("TAVO_NO_PERSIST", "1")
        graph = quarn_py.generate(str(repo), incremental=False)
    nodes = json.loads(graph.nodes_json())
    return graph, nodes, {n["id"]: n for n in nodes}


def links(built, category):
    graph, _, by_id = built
    return [(by_id[e["from"]]["qname"], by_id[e["to"]]["qname"]) for e in json.loads(graph.edges_json())
            if e["category"] == CATEGORY[category] and e["from"] in by_id and e["to"] in by_id]


def test_routes_are_handled_by_their_methods_and_controllers(built):
    controller = f"{PKG}::owner::OwnerController::OwnerController"
    assert sorted(links(built, "HANDLED_BY")) == [
        ("ANY /owners", controller),
        ("GET /owners/{ownerId}", f"{controller}::show"),
        ("GET /vets", f"{PKG}::vet::VetController::VetController::list"),
        ("POST /owners/new", f"{controller}::create"),
    ]


def test_services_are_injected_by_field_and_by_constructor(built):
    owner = f"{PKG}::owner"
    assert sorted(links(built, "INJECTS")) == [
        (f"{owner}::OwnerController::OwnerController", f"{owner}::OwnerService::OwnerService"),
        (f"{owner}::OwnerService::OwnerService", f"{owner}::OwnerRepository::OwnerRepository"),
    ]


def test_entities_and_inheritance(built):
    _, nodes, _ = built
    entities = [n for n in nodes if n["kind"] == KIND["DATA_ENTITY"]]
    assert [n["qname"] for n in entities] == ["Owner"]
    assert links(built, "ACCESSES_DATA") == [(f"{PKG}::owner::OwnerRepository::OwnerRepository", "Owner")]
    assert links(built, "INHERITS_FROM") == [(f"{PKG}::owner::Owner::Owner", f"{PKG}::model::Person::Person")]


def test_calls_resolve_across_files(built):
    calls = links(built, "CALLS")
    assert (f"{PKG}::owner::OwnerController::OwnerController::show",
            f"{PKG}::system::Validation::Validation::check") in calls
    # The imported class is what the call's receiver is bound to.
    assert (f"{PKG}::owner::OwnerController", f"{PKG}::system::Validation::Validation") in links(built, "IMPORTS")


def test_client_call_reaches_the_route(built):
    graph, nodes, by_id = built
    client = f"{PKG}::vet::VetClient::VetClient::all"
    assert (client, "endpoint:GET:/vets") in links(built, "CALLS")
    assert graph.cross_edge_count() == 1
    hops = json.loads(graph.cross_stack_trace("all"))
    assert ("HTTP_CALLS", "GET /vets") in [(h["mechanism"], h["to_qname"]) for h in hops]


def test_nodes_carry_one_based_lines_and_imported_libraries(built):
    graph, nodes, _ = built
    show = next(n for n in nodes if n["qname"].endswith("OwnerController::show"))
    # The method's annotation is on line 13 of its file, its closing brace on line 16.
    assert (show["path"], show["start_line"], show["end_line"]) == (f"{BASE}/owner/OwnerController.java", 13, 16)
    cells = dict((kind, payload) for kind, payload in graph.node_cells(show["id"]))
    assert json.loads(cells[CELL["IMPORTS"]]) == ["org.petclinic", "org.springframework"]
    person = next(n for n in nodes if n["qname"].endswith("model::Person::Person"))
    assert dict(graph.node_cells(person["id"]))[CELL["DOC"]] == "Someone with a name."
