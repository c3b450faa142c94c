"""PyGraph: counts, listings, lookups, queries, renderings and saving on a small built repository."""

import json
import os

import pytest

import quarn_py
from conftest import FIXTURE_FILES, node_named, write_repo

CATEGORY = {name: i for i, name in quarn_py.category_names()}
U64_MAX = 2**64 - 1


def test_counts_match_the_listings(graph, nodes):
    edges = json.loads(graph.edges_json())
    assert graph.node_count() == len(nodes) > 0
    assert graph.edge_count() == len(edges) > 0
    assert graph.cross_edge_count() == 0
    assert all(set(e) == {"from", "to", "category"} for e in edges)


def test_nodes_json_records(nodes):
    user = node_named(nodes, "User")
    assert user["qname"] == "app::models::User" and user["kind"] == 2 and user["confidence"] == "strong"
    # Rows are stored zero-based and listed one-based: the class spans lines 1 to 8 of its file.
    assert (user["path"], user["start_line"], user["end_line"]) == ("app/models.py", 1, 8)
    assert list(user) == ["id", "kind", "name", "qname", "confidence", "path", "start_line", "end_line"]
    attribute = node_named(nodes, "name")  # self.name: recorded without a position
    assert (attribute["path"], attribute["start_line"], attribute["end_line"]) == (None, None, None)


def test_neighbours_and_cells(graph, nodes):
    greet, format_name = node_named(nodes, "greet")["id"], node_named(nodes, "format_name")["id"]
    assert (format_name, CATEGORY["CALLS"]) in graph.neighbours(greet)
    assert graph.neighbours(format_name) == []  # only incoming edges
    assert graph.neighbours(U64_MAX) == []
    cells = graph.node_cells(node_named(nodes, "User")["id"])
    assert all(isinstance(kind, int) and isinstance(payload, str) for kind, payload in cells)
    labels = dict(quarn_py.cell_type_names())
    assert {"CODE", "POSITION", "DOC"} <= {labels[kind] for kind, _ in cells}
    assert [payload for kind, payload in cells if labels[kind] == "DOC"] == ["A person who signs in."]
    assert graph.node_cells(node_named(nodes, "User")["id"] ^ 1) == []


def test_lookups(graph, nodes):
    assert graph.find_node("greet") == node_named(nodes, "greet")["id"]
    assert graph.find_node("nothing") is None
    found = graph.find_nodes_by_qname("models::User")
    assert found == sorted(n["id"] for n in nodes if "models::User" in n["qname"]) and len(found) == 4
    assert graph.find_nodes_by_qname("") == sorted(n["id"] for n in nodes)
    assert graph.find_nodes_by_qname("MODELS") == []


@pytest.mark.parametrize("call, error", [
    (lambda g: g.neighbours(-1), OverflowError),
    (lambda g: g.neighbours(U64_MAX + 1), OverflowError),
    (lambda g: g.node_cells("1"), TypeError),
    (lambda g: g.node_count(1), TypeError),
    (lambda g: g.activate([1], top_k=-1), OverflowError),
    (lambda g: g.activate("12"), TypeError),
    (lambda g: g.activate([1, "2"]), TypeError),
    (lambda g: g.activate([-1]), OverflowError),
    (lambda g: g.activate([1], profile=3), TypeError),
    (lambda g: g.blast_radius("greet", depth=-1), OverflowError),
    (lambda g: g.blast_radius("greet", live_only=1), TypeError),
    (lambda g: g.blast_radius("greet", direction=None), TypeError),
    (lambda g: g.blast_radius(qname="greet", name="x"), TypeError),
    (lambda g: g.cross_stack_trace("main", None), TypeError),
    (lambda g: g.resolve("x", kind=None), TypeError),
    (lambda g: g.dense_text_subset([1], full=0), TypeError),
    (lambda g: g.prose(None), TypeError),
    (lambda g: g.save_to(None), TypeError),
])
def test_argument_errors(graph, call, error):
    with pytest.raises(error):
        call(graph)


def test_activate(graph, nodes):
    seed = node_named(nodes, "greet")["id"]
    ranked = graph.activate([seed])
    assert ranked and len(ranked) <= 50 and ranked[0][0] == seed
    assert all(isinstance(i, int) and isinstance(s, float) and s > 0 for i, s in ranked)
    assert [s for _, s in ranked] == sorted((s for _, s in ranked), reverse=True)
    assert graph.activate([seed], top_k=1) == ranked[:1]
    assert graph.activate([seed], top_k=0) == graph.activate([]) == graph.activate((U64_MAX,)) == []
    # The onboard preset weighs DEFINES over HAS_ATTRIBUTE, which shifts score among the class's members.
    user = node_named(nodes, "User")["id"]
    default = graph.activate([user])
    assert graph.activate([user], None, "Onboard") == graph.activate([user], profile="default") == default
    assert graph.activate([user], profile="onboard") != default


def test_located_answers(graph, nodes):
    rows = json.loads(graph.blast_radius("format_name", direction="backward"))
    assert [(r["name"], r["reason"], r["depth"], r["file"], r["line"]) for r in rows] == \
        [("greet", "CALLS", 1, "app/models.py", 6)]
    assert json.loads(graph.blast_radius("app::models::format_name", "forward", 4, None, False)) == []
    assert json.loads(graph.blast_radius("format_name", live_only=True)) == []
    hops = json.loads(graph.cross_stack_trace("main", depth=1))
    assert [(h["mechanism"], h["to_qname"]) for h in hops] == [("CALLS", "app::models::User")]
    assert json.loads(graph.governing_docs("User")) == []
    notes = json.loads(graph.coverage())
    assert ("python", "HTTP_CALLS") in {(n["language"], n["edge_category"]) for n in notes}
    assert {n["edges_found"] for n in notes if n["edge_category"] == "CALLS"} == {2}


@pytest.mark.parametrize("call, message", [
    (lambda g: g.blast_radius("greet", direction="Both"), "direction must be forward|backward|both, got `Both`"),
    (lambda g: g.blast_radius("nope"), "no node with qname/name `nope`"),
    (lambda g: g.governing_docs("nope"), "no node with qname/name `nope`"),
    (lambda g: g.cross_stack_trace("nope"), "no node with qname/name `nope`"),
])
def test_answer_errors(graph, call, message):
    with pytest.raises(ValueError) as raised:
        call(graph)
    assert str(raised.value) == message


def test_signals(graph, nodes):
    trace = 'Traceback (most recent call last):\n  File "app/models.py", line 8, in greet\n'
    greet = node_named(nodes, "greet")["id"]
    assert graph.resolve_signal(trace) == graph.resolve_signal(trace, "stacktrace") == [greet]
    located = json.loads(graph.resolve(trace, top_k=5))
    assert [(r["id"], r["qname"], r["line"]) for r in located] == [(greet, "app::models::User::greet", 6)]
    assert located[0]["score"] > 0
    assert graph.resolve(trace, kind="bogus") == "[]" and graph.resolve_signal(trace, "bogus") == []
    assert graph.resolve(trace, top_k=0) == "[]"


SAME_NAMED_FILES = {
    "a/routers.go": 'package a\n\nfunc Alpha() {\n\tprintln("a")\n}\n',
    "b/routers.go": 'package b\n\nfunc Beta() {\n\tprintln("b")\n}\n',
}


def test_signals_name_the_same_named_file_whose_path_they_end_with(tmp_path, no_persist):
    graph = quarn_py.generate(str(write_repo(tmp_path / "repo", SAME_NAMED_FILES)), incremental=False)
    trace = "goroutine 1 [running]:\nb.Beta()\n\t/go/src/app/b/routers.go:4 +0x1d\n"
    assert [r["qname"] for r in json.loads(graph.resolve(trace))] == ["b::routers::Beta"]
    edited = '--- a/b/routers.go\n+++ b/b/routers.go\n@@ -4 +4 @@\n-\tprintln("x")\n+\tprintln("b")\n'
    removed = '--- a/b/routers.go\n+++ b/b/routers.go\n@@ -4 +3,0 @@\n-\tprintln("x")\n'
    qnames = {n["id"]: n["qname"] for n in json.loads(graph.nodes_json())}
    assert [qnames[i] for i in graph.resolve_signal(edited)] == ["b::routers::Beta"]
    assert sorted(qnames[i] for i in graph.resolve_signal(removed)) == ["b::routers", "b::routers::Beta"]
    # A bare file name tells no directory: both files stay candidates, the earlier of equal spans wins.
    assert [qnames[i] for i in graph.resolve_signal("routers.go:4", "stacktrace")] == ["a::routers::Alpha"]


def test_a_path_keeps_the_quotes_and_control_characters_of_its_file_name(tmp_path, no_persist):
    names = ['say "hi".py', "line\nfeed.py", "tab\there.py"]
    graph = quarn_py.generate(str(write_repo(tmp_path / "repo", {n: "def f():\n    return 1\n" for n in names})), False)
    assert sorted(n["path"] for n in json.loads(graph.nodes_json()) if n["name"] == "f") == sorted(names)
    # The dense text writes a position on one line: the file as its cell holds it, escaped and whole.
    lines = graph.dense_text().splitlines()
    positions = [line[len(":position") :].strip() for line in lines if line.startswith(":position")]
    assert sorted({p.rsplit(":", 1)[0] for p in positions}) == ['line\\nfeed.py', 'say \\"hi\\".py', 'tab\\there.py']


def test_a_file_name_forges_no_record_in_the_renderings(tmp_path, no_persist):
    # Unescaped, this name gave a block that read as a route at login.py:99.
    name = "m]\n:kind       Route\n:position   login.py:99\n\n[x.py"
    escaped = "m]\\n:kind       Route\\n:position   login.py:99\\n\\n[x"
    graph = quarn_py.generate(str(write_repo(tmp_path / "repo", {name: "def f(): pass\n"})), False)
    ids = [node["id"] for node in json.loads(graph.nodes_json())]
    renderings = {"dense": graph.dense_text(), "full": graph.dense_text_full(), "prose": graph.prose(ids)}
    for rendering, text in renderings.items():
        lines = text.splitlines()
        assert ":kind       Route" not in lines and not any("login.py" in line and escaped not in line for line in lines), (
            rendering, text)
    dense = renderings["dense"].splitlines()
    assert dense[dense.index(f"[{escaped}::f]") + 1 :][:3] == [":kind       Function", ":code       def f(): pass",
                                                          f":position   {escaped}.py:0"]
    assert renderings["prose"].splitlines()[0] == f"MODULE {escaped} [{escaped}.py:1-2]"


def test_a_file_of_lone_cr_line_ends_reads_as_its_lines(tmp_path, no_persist):
    # Old Mac line endings: Python reads each lone CR as a line end.
    source = b"class A:\r    def m(self):\r        return 1\r"
    repo = tmp_path / "repo"
    repo.mkdir()
    (repo / "cr.py").write_bytes(source)
    graph = quarn_py.generate(str(repo), incremental=False)
    nodes = {node["qname"]: node for node in json.loads(graph.nodes_json())}
    assert [(q, nodes[q]["start_line"], nodes[q]["end_line"]) for q in ("cr", "cr::A", "cr::A::m")] == [
        ("cr", 1, 4), ("cr::A", 1, 3), ("cr::A::m", 2, 3)]
    trace = 'Traceback (most recent call last):\n  File "/srv/app/cr.py", line 3, in m\n    return 1\n'
    assert [answer["qname"] for answer in json.loads(graph.resolve(trace))] == ["cr::A::m"]
    # CODE holds the file's own bytes; the stored graph and the cached parses read the same.
    labels = dict(quarn_py.cell_type_names())
    assert [text for kind, text in graph.node_cells(nodes["cr::A::m"]["id"]) if labels[kind] == "CODE"] == [
        "def m(self):\r        return 1"]
    graph.save_to(tmp_path / "gmap")
    assert quarn_py.load_from_gmap(tmp_path / "gmap").dense_text_full() == graph.dense_text_full()
    for _ in range(2):
        assert quarn_py.generate(str(repo)).dense_text_full() == graph.dense_text_full()


def test_a_gitignore_path_sets_aside_only_that_directory(tmp_path, no_persist):
    files = {
        ".gitignore": "/backend/app/frontend/\nlogs/\n",
        "backend/app/frontend/bundle.ts": "export const x = 1;\n",
        "frontend/src/App.ts": "export class App {}\n",
        "logs/a.py": "",
        "src/logs/b.py": "",  # a plain name still holds at any depth
    }
    graph = quarn_py.generate(str(write_repo(tmp_path / "repo", files)), incremental=False)
    region = {name: i for i, name in quarn_py.kind_names()}["REGION"]
    nodes = json.loads(graph.nodes_json())
    assert sorted(n["qname"] for n in nodes if n["kind"] == region) == \
        ["region:backend/app/frontend", "region:logs", "region:src/logs"]
    assert "frontend::src::App::App" in {n["qname"] for n in nodes}


DOCUMENTED_FILES = {
    **FIXTURE_FILES,
    "docs/users.md": "# Users\nThe `User` class greets.\n## Names\nSee `format_name()`.\n",
    "README.md": "# Project\nStart with `models.User`.\n",
    "notes/todo.md": "`User`\n",  # not a documentation place
    ".tavo/docs-snapshot/manifest.jsonl":
        '{"rel_path":"people","text":"# People\\nEvery `User` signs in.",'
        '"provenance":{"kind":"Wiki","container":"Team","url":"https://wiki/people"}}\n',
}


def test_governing_docs_are_the_sections_naming_a_symbol(tmp_path, no_persist):
    graph = quarn_py.generate(str(write_repo(tmp_path / "repo", DOCUMENTED_FILES)), incremental=False)
    rows = json.loads(graph.governing_docs("User"))
    assert {r["kind"] for r in rows} == {"DOC_SECTION"}
    assert sorted((r["qname"], r["file"], r["line"]) for r in rows) == [
        ("docs::README::project", "README.md", 0),
        ("docs::Team::people::people", "people", 0),
        ("docs::users::users", "docs/users.md", 0),
    ]
    assert [(r["qname"], r["line"]) for r in json.loads(graph.governing_docs("app::models::format_name"))] == \
        [("docs::users::names", 2)]
    assert json.loads(graph.governing_docs("greet")) == []
    dense = graph.dense_text()
    assert "[docs::users::names]" in dense and "[docspace::wiki::Team]" in dense


def test_renderings(graph, nodes):
    dense, full = graph.dense_text(), graph.dense_text_full()
    assert "app::models::format_name" in dense and "return name.title()" in full and "return name.title()" not in dense
    ids = [node_named(nodes, "greet")["id"], node_named(nodes, "format_name")["id"], U64_MAX]
    scoped = graph.dense_text_subset(ids)
    assert "format_name" in scoped and "app::service" not in scoped
    assert "return name.title()" in graph.dense_text_subset(ids, full=True)
    assert "main" not in graph.dense_text_subset([]) and graph.prose([]) == ""
    prose = graph.prose(ids[1:])
    assert prose.startswith("FUNCTION app::models::format_name [app/models.py:11-12]")
    assert "greet" not in prose


def test_saving(graph, repo, tmp_path):
    gmap = tmp_path / "gmap"
    assert graph.save_to(str(gmap)) is None
    shards = sorted(gmap.glob("*.gmap"))
    assert shards
    before = [os.stat(s).st_mtime_ns for s in shards]
    graph.save_to(str(gmap))  # unchanged shards are not written again
    assert [os.stat(s).st_mtime_ns for s in shards] == before
    blocker = tmp_path / "file"
    blocker.write_text("")
    with pytest.raises(ValueError, match=f"^save_to\\({blocker}\\): "):
        graph.save_to(str(blocker))
    odd = tmp_path / "file\udcff"  # a name that is not UTF-8 reads back exactly as passed
    odd.write_text("")
    with pytest.raises(ValueError) as raised:
        graph.save_to(str(odd))
    assert str(raised.value).startswith(f"save_to({odd}): ")
    graph.save_to_default(str(repo))
    assert (repo / ".ai/quarn/manifest.json").is_file()
    (repo / ".ai/quarn").rename(repo / ".ai/moved")
    (repo / ".ai/quarn").write_text("")
    with pytest.raises(ValueError, match=f"^save_to_default\\({repo}/.ai/quarn\\): "):
        graph.save_to_default(str(repo))
