import json
import textwrap

import pytest

import quarn_py

FIXTURE_FILES = {
    "app/__init__.py": "",
    "app/models.py": '''
        class User:
            """A person who signs in."""

            def __init__(self, name):
                self.name = name

            def greet(self):
                return format_name(self.name)


        def format_name(name):
            return name.title()
        ''',
    "app/service.py": '''
        from app.models import User


        def main():
            user = User("a")
            return user.greet()
        ''',
}


def write_repo(root, files=FIXTURE_FILES):
    for rel, text in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(textwrap.dedent(text).lstrip("\n"))
    return root


def nodes_and_edges(graph):
    """The built graph's nodes, and its edges between its nodes as (from qname, to qname, category)
    triples (edges naming no node are left out)."""
    nodes = json.loads(graph.nodes_json())
    qname = {n["id"]: n["qname"] for n in nodes}
    edges = {(qname[e["from"]], qname[e["to"]], e["category"]) for e in json.loads(graph.edges_json())
             if e["from"] in qname and e["to"] in qname}
    return nodes, edges


def graph_view(graph):
    """nodes_and_edges with the nodes by qualified name."""
    nodes, edges = nodes_and_edges(graph)
    return {n["qname"]: n for n in nodes}, edges


@pytest.fixture
def no_persist(monkeypatch):
    monkeypatch.setenv("TAVO_NO_PERSIST", "1")


@pytest.fixture
def repo(tmp_path):
    return write_repo(tmp_path / "repo")


@pytest.fixture
def graph(repo, no_persist):
    return quarn_py.generate(str(repo), incremental=False)


@pytest.fixture
def nodes(graph):
    return json.loads(graph.nodes_json())


def node_named(nodes, name):
    return next(n for n in nodes if n["name"] == name)


def build_repo(root, files):
    """Builds a repository written from `files`: the graph, its nodes, and its edges between its
    nodes as (from qname, to qname, category) triples (edges naming no node are left out)."""
    graph = quarn_py.generate(str(write_repo(root, files)), incremental=False)
    return (graph, *nodes_and_edges(graph))


def node_of(nodes, qname, kind_name):
    kind = dict((name, i) for i, name in quarn_py.kind_names())[kind_name]
    return next(n for n in nodes if n["qname"] == qname and n["kind"] == kind)


def build_fixture(root, files):
    """build_repo without saving the graph, for a fixture shared by a module's tests; the nodes come
    by qualified name."""
    with pytest.MonkeyPatch.context() as env:
        env.setenv("TAVO_NO_PERSIST", "1")
        graph, nodes, edges = build_repo(root, files)
    return graph, {n["qname"]: n for n in nodes}, edges
