"""The module functions: surface, tables, single-file parsing, building, saving, loading, staleness."""

import ast
import inspect
import json
import os
import pathlib
import pydoc
import re
import shutil
import subprocess
import sys
import time

import pytest

import quarn_py
from conftest import write_repo

FUNCTIONS = ["generate", "generate_many", "parse_file_to_json", "load_from_gmap", "default_gmap_dir",
             "is_stale", "kind_names", "category_names", "cell_type_names", "version"]


def stub_signatures():
    """(owner, name) -> [(parameter, default source or None)] from the shipped type stubs."""
    stub = pathlib.Path(quarn_py.__file__).with_name("__init__.pyi")
    tree = ast.parse(stub.read_text())
    found = {}

    def add(owner, fn):
        args = fn.args.args
        defaults = [None] * (len(args) - len(fn.args.defaults)) + [ast.unparse(d) for d in fn.args.defaults]
        found[(owner, fn.name)] = [(a.arg, d) for a, d in zip(args, defaults) if a.arg != "self"]

    for item in tree.body:
        if isinstance(item, ast.FunctionDef):
            add(None, item)
        elif isinstance(item, ast.ClassDef):
            for fn in item.body:
                add(item.name, fn)
    return found


def runtime_params(function):
    params = [p for p in inspect.signature(function).parameters.values() if p.name != "self"]
    assert all(p.kind is p.POSITIONAL_OR_KEYWORD for p in params), function
    return [(p.name, None if p.default is p.empty else repr(p.default)) for p in params]


def test_surface_matches_the_stubs():
    public = [name for name in vars(quarn_py) if not name.startswith("_")]
    assert public == FUNCTIONS + ["PyGraph"]
    stubs = stub_signatures()
    methods = [name for name in vars(quarn_py.PyGraph) if not name.startswith("_")]
    assert len(methods) == 22
    assert set(stubs) == {(None, f) for f in FUNCTIONS} | {("PyGraph", m) for m in methods}
    for (owner, name), params in stubs.items():
        function = getattr(quarn_py.PyGraph, name) if owner else getattr(quarn_py, name)
        assert runtime_params(function) == params, name
        # help() shows the text signature, then what the function does and returns.
        assert function.__doc__.strip(), name
    with pytest.raises(TypeError):
        quarn_py.PyGraph()


@pytest.mark.parametrize("owner", [quarn_py, quarn_py.PyGraph], ids=["module", "PyGraph"])
def test_help_opens_with_what_it_is_where_to_start_and_where_the_graph_is_stored(owner):
    doc = owner.__doc__
    assert pydoc.render_doc(owner, renderer=pydoc.plaintext).count(doc.splitlines()[0]) == 1
    assert "<repo>/.ai/quarn" in doc and "TAVO_NO_PERSIST" in doc
    # The calls it starts a reader with exist, under the names it gives.
    named = re.findall(r"\b(?:PyGraph\.)?(\w+)\(", doc)
    assert len(named) >= 3
    for name in named:
        assert hasattr(quarn_py, name) or hasattr(quarn_py.PyGraph, name), name


def test_tables_and_version():
    for table, size, first, last in [(quarn_py.kind_names(), 44, "MODULE", "DOC_SPACE"),
                                     (quarn_py.category_names(), 32, "DEFINES", "IMPLEMENTS"),
                                     (quarn_py.cell_type_names(), 16, "CODE", "IMPORTS")]:
        assert [i for i, _ in table] == list(range(1, size + 1))
        assert table[0] == (1, first) and table[-1] == (size, last)
    declared = (pathlib.Path(__file__).resolve().parents[2] / "core/version.h").read_text()
    assert f'ENGINE_VERSION = "{quarn_py.version()}";' in declared


def test_parse_file_to_json():
    records = json.loads(quarn_py.parse_file_to_json("def f():\n    pass\n", "src/app.py", "python"))
    assert records[0]["kind"] == 1 and records[0]["qname"] == "src::app"
    assert [r["qname"] for r in records] == ["src::app", "src::app::f"]
    assert all(r["confidence"] == "strong" for r in records)
    # Names reach the record intact, whatever characters they hold.
    odd = 'a"b\tc\nd\x01e'
    text = quarn_py.parse_file_to_json("", odd + ".py", "python")
    assert "\\u0001" in text and json.loads(text)[0]["qname"] == odd
    assert quarn_py.parse_file_to_json("", "x.py", "python").startswith('[{"id":')
    with pytest.raises(ValueError, match="^unsupported language: cobol$"):
        quarn_py.parse_file_to_json("x", "x.cob", "cobol")


class BytesPath:
    """An os.PathLike that names its file in bytes, which the module refuses as it refuses bytes."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


@pytest.mark.parametrize("call", [
    lambda: quarn_py.generate(),
    lambda: quarn_py.generate(".", True, 1),
    lambda: quarn_py.generate(".", bogus=True),
    lambda: quarn_py.generate(".", **{"\udcff": True}),  # a keyword UTF-8 cannot encode
    lambda: quarn_py.generate(".", ".", repo_path="."),
    lambda: quarn_py.generate(b"."),
    lambda: quarn_py.generate(BytesPath(b".")),
    lambda: quarn_py.generate(1),
    lambda: quarn_py.generate_many([b"."]),
    lambda: quarn_py.generate_many(pathlib.Path(".")),
    lambda: quarn_py.load_from_gmap(b"."),
    lambda: quarn_py.parse_file_to_json("", b"x.py", "python"),
    lambda: quarn_py.generate(".", incremental=1),
    lambda: quarn_py.generate_many("abc"),
    lambda: quarn_py.generate_many(["a", 1]),
    lambda: quarn_py.is_stale("a"),
    lambda: quarn_py.kind_names(1),
    lambda: quarn_py.parse_file_to_json("x", "x.py", None),
])
def test_argument_errors(call):
    with pytest.raises(TypeError):
        call()


# Every call that takes a path, with the path it takes replaced by `bad`, and the error it raises for
# an empty one. A NUL inside is refused before the call reads its arguments further.
PATH_CALLS = {
    "generate": (lambda graph, repo, bad: quarn_py.generate(bad), r"^not a directory: $"),
    "generate, full": (lambda graph, repo, bad: quarn_py.generate(bad, incremental=False), r"^not a directory: $"),
    "generate_many": (lambda graph, repo, bad: quarn_py.generate_many([repo, bad]),
                      None),  # a path that is no directory is left out with a warning
    "generate_many, alone": (lambda graph, repo, bad: quarn_py.generate_many([bad]),
                             r"^no graphs produced from 1 paths; first error: not a directory: $"),
    "load_from_gmap": (lambda graph, repo, bad: quarn_py.load_from_gmap(bad), r"^load_from_gmap\(\): io: empty path$"),
    "default_gmap_dir": (lambda graph, repo, bad: quarn_py.default_gmap_dir(bad),
                         r"^default_gmap_dir\(\): io: empty path$"),
    "is_stale, gmap_dir": (lambda graph, repo, bad: quarn_py.is_stale(bad, repo), r"^is_stale\(, .*/repo\): io: empty path$"),
    "is_stale, repo_path": (lambda graph, repo, bad: quarn_py.is_stale(repo, bad), r"^is_stale\(.*/repo, \): io: empty path$"),
    "save_to": (lambda graph, repo, bad: graph.save_to(bad), r"^save_to\(\): io: empty path$"),
    "save_to_default": (lambda graph, repo, bad: graph.save_to_default(bad), r"^save_to_default\(\): io: empty path$"),
}


def files_below(root):
    return {path: (path.read_bytes(), path.stat().st_mtime_ns) for path in sorted(root.rglob("*")) if path.is_file()}


@pytest.mark.parametrize("bad", ["", "a\0b"], ids=["empty", "NUL"])
@pytest.mark.parametrize("name", PATH_CALLS)
def test_an_empty_path_or_one_holding_nul_is_refused_and_nothing_written(graph, repo, tmp_path, monkeypatch, name, bad):
    # The working directory holds a stored graph, a parse cache and a repository: what an empty path
    # would name if it were read as the working directory.
    cwd = tmp_path / "cwd"
    graph.save_to(cwd)
    graph.save_to_default(cwd)
    (cwd / ".ai/quarn/parse_cache.bin").write_bytes(b"cache")
    (cwd / "app.py").write_text("def f():\n    pass\n")
    before = files_below(cwd)
    monkeypatch.chdir(cwd)
    monkeypatch.delenv("TAVO_NO_PERSIST", raising=False)
    call, message = PATH_CALLS[name]
    if bad:
        message = r"argument '\w+' must not contain a NUL character$"
    if message is None:
        assert call(graph, str(repo), bad).node_count() == graph.node_count()
    else:
        with pytest.raises(ValueError, match=message):
            call(graph, str(repo), bad)
    assert files_below(cwd) == before
    assert not (repo / ".ai").exists()


def test_generate_failures(tmp_path, no_persist):
    missing = str(tmp_path / "missing")
    with pytest.raises(ValueError, match=f"^not a directory: {missing}$"):
        quarn_py.generate(missing)
    with pytest.raises(ValueError, match=f"^no graphs produced from 1 paths; first error: not a directory: {missing}$"):
        quarn_py.generate_many([missing])
    # Error lines and no node: the count and the first line.
    oversized = tmp_path / "oversized"
    oversized.mkdir()
    with open(oversized / "big.py", "wb") as big:
        big.truncate((64 << 20) + 1)  # sparse: costs no disk
    with pytest.raises(ValueError, match="^no nodes produced; 1 parse errors: big.py: left out: 67108865 bytes is "
                                         "over the 67108864-byte limit for source files$"):
        quarn_py.generate(str(oversized))


@pytest.mark.parametrize("value, saved", [("1", False), (None, True), ("true", True), ("yes", True),
                                          ("11", True), (" 1", True), ("0", True)])
def test_generate_saves_unless_no_persist_is_1(tmp_path, monkeypatch, value, saved):
    if value is None:
        monkeypatch.delenv("TAVO_NO_PERSIST", raising=False)
    else:
        monkeypatch.setenv("TAVO_NO_PERSIST", value)
    empty = tmp_path / "empty"
    empty.mkdir()
    assert quarn_py.generate(str(empty)).node_count() == 0
    assert (empty / ".ai/quarn/manifest.json").exists() == saved


def test_failed_save_only_warns(repo, capfd, monkeypatch):
    monkeypatch.delenv("TAVO_NO_PERSIST", raising=False)
    (repo / ".ai").write_text("not a directory")
    graph = quarn_py.generate(str(repo), incremental=False)
    assert graph.node_count() > 0
    assert capfd.readouterr().err.startswith(f"[quarn-py] warning: failed to persist gmap to {repo}/.ai/quarn: ")


def run_with_fault(script, repo, fault_path, errno=None, **env_vars):
    """Runs `script` with the repository path in a fresh interpreter in which opening a path ending in
    `fault_path` fails (the test library core/tests/fault_injection.cpp, from the module's build)."""
    library = pathlib.Path(quarn_py.__file__).resolve().parents[2] / "core" / "libquarn_fault_preload.so"
    if not library.exists():
        pytest.skip("built without the test libraries")
    env = dict(os.environ, LD_PRELOAD=str(library), QUARN_FAULT_PATH=fault_path, **env_vars)
    if errno is not None:
        env["QUARN_FAULT_ERRNO"] = str(errno)
    run = subprocess.run([sys.executable, "-c", script, str(repo)], env=env, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return run


def test_a_build_that_could_not_read_everything_keeps_the_stored_graph(repo, monkeypatch):
    monkeypatch.delenv("TAVO_NO_PERSIST", raising=False)
    complete = quarn_py.generate(str(repo))
    gmap = repo / ".ai/quarn"
    stored = {path.name: path.read_bytes() for path in gmap.iterdir() if path.suffix in (".gmap", ".json")}
    (repo / "app/extra.py").write_text("def extra():\n    pass\n")

    # An I/O error on one file, injected into the open calls of a fresh interpreter: by its whole path
    # and by its name in its directory, as reads below the root open it.
    run = run_with_fault("import sys, quarn_py; quarn_py.generate(sys.argv[1])", repo, "service.py", errno=5)
    assert (f"[quarn-py] warning: failed to persist gmap to {gmap}: incomplete build: 1 paths could not be read; "
            "first: app/service.py: open failed: Input/output error\n") in run.stderr
    assert {path.name: path.read_bytes() for path in gmap.iterdir() if path.suffix in (".gmap", ".json")} == stored
    assert quarn_py.load_from_gmap(str(gmap)).nodes_json() == complete.nodes_json()

    # The next build that reads everything replaces it.
    rebuilt = quarn_py.generate(str(repo))
    assert quarn_py.load_from_gmap(str(gmap)).nodes_json() == rebuilt.nodes_json() != complete.nodes_json()


def test_a_rebuild_of_unchanged_inputs_loads_the_stored_graph(repo, monkeypatch):
    monkeypatch.delenv("TAVO_NO_PERSIST", raising=False)
    first = quarn_py.generate(str(repo))
    gmap = repo / ".ai/quarn"
    earlier = os.stat(repo / "app/models.py").st_mtime - 5
    os.utime(gmap / "manifest.json", (earlier, earlier))  # as if a source was touched since
    assert quarn_py.is_stale(str(gmap), str(repo))

    # With the parse cache unreadable, only a graph loaded from the store can report every parse reused.
    script = "import sys, quarn_py; print(quarn_py.generate(sys.argv[1]).nodes_json())"
    run = run_with_fault(script, repo, "parse_cache.bin")
    assert run.stderr == "[incremental] reused 3, reparsed 0, evicted 0 (parse cache)\n"
    assert run.stdout == first.nodes_json() + "\n"
    assert not quarn_py.is_stale(str(gmap), str(repo))  # the manifest was written again

    # A changed file, or a stored graph replaced by another one, is built again.
    (repo / "app/extra.py").write_text("def extra():\n    pass\n")
    changed = quarn_py.generate(str(repo))
    assert changed.nodes_json() != first.nodes_json()
    assert quarn_py.load_from_gmap(str(gmap)).nodes_json() == changed.nodes_json()
    first.save_to(str(gmap))
    assert quarn_py.generate(str(repo)).nodes_json() == changed.nodes_json()
    assert quarn_py.load_from_gmap(str(gmap)).nodes_json() == changed.nodes_json()


# With the parse cache unreadable, "reused 3" says the stored graph was loaded and "reparsed 3" that it
# was not; with the stored graph unreadable, they say whether the parse cache was reused.
@pytest.mark.parametrize("unreadable", ["parse_cache.bin", "manifest.json"])
def test_what_a_build_saved_is_reused_only_by_the_engine_that_saved_it(repo, tmp_path, monkeypatch, unreadable):
    monkeypatch.delenv("TAVO_NO_PERSIST", raising=False)
    engine = tmp_path / "engine"
    shutil.copytree(pathlib.Path(quarn_py.__file__).parent, engine / "quarn_py")
    script = "import sys, quarn_py; quarn_py.generate(sys.argv[1])"
    run_with_fault(script, repo, "no such file", PYTHONPATH=str(engine))
    loaded = run_with_fault(script, repo, unreadable, PYTHONPATH=str(engine))
    assert loaded.stderr.splitlines()[0] == "[incremental] reused 3, reparsed 0, evicted 0 (parse cache)"
    module = next((engine / "quarn_py").glob("*.so"))
    later = module.stat().st_mtime + 10
    os.utime(module, (later, later))  # as when another build of the engine is installed
    rebuilt = run_with_fault(script, repo, unreadable, PYTHONPATH=str(engine))
    assert rebuilt.stderr.splitlines()[0] == "[incremental] reused 0, reparsed 3, evicted 0 (parse cache)"


def test_full_build_removes_the_parse_cache(repo, no_persist, capfd):
    cache = repo / ".ai/quarn/parse_cache.bin"
    incremental = quarn_py.generate(str(repo))
    assert cache.is_file() and not (repo / ".ai/quarn/manifest.json").exists()
    capfd.readouterr()
    full = quarn_py.generate(str(repo), incremental=False)
    assert not cache.exists()
    quarn_py.generate(str(repo), False)  # no cache to remove: no warning either
    assert capfd.readouterr().err == ""
    assert full.nodes_json() == incremental.nodes_json() and full.edges_json() == incremental.edges_json()


def test_a_parse_cache_that_cannot_be_removed_only_warns(repo, no_persist, capfd):
    (repo / ".ai/quarn/parse_cache.bin/held").mkdir(parents=True)
    assert quarn_py.generate(str(repo), incremental=False).node_count() > 0
    err = capfd.readouterr().err
    assert err.startswith("warning: could not remove parse cache: ") and err.count("\n") == 1 and err.endswith("\n")


def test_save_and_reload_give_the_same_graph(graph, tmp_path):
    gmap = tmp_path / "gmap"
    graph.save_to(str(gmap))
    loaded = quarn_py.load_from_gmap(str(gmap))
    assert type(loaded) is quarn_py.PyGraph
    for method in ["nodes_json", "edges_json", "dense_text", "node_count", "edge_count", "cross_edge_count"]:
        assert getattr(loaded, method)() == getattr(graph, method)(), method
    with pytest.raises(ValueError, match=f"^load_from_gmap\\({tmp_path}/nowhere\\): "):
        quarn_py.load_from_gmap(str(tmp_path / "nowhere"))
    # A directory name that is not UTF-8 reads back in the message exactly as passed.
    odd = str(tmp_path / "nowhere\udcff")
    with pytest.raises(ValueError) as raised:
        quarn_py.load_from_gmap(odd)
    assert str(raised.value).startswith(f"load_from_gmap({odd}): ")


def test_paths_may_be_path_objects(repo, tmp_path, monkeypatch):
    monkeypatch.delenv("TAVO_NO_PERSIST", raising=False)
    graph = quarn_py.generate(repo)
    gmap = quarn_py.default_gmap_dir(repo)
    assert gmap == str(repo / ".ai/quarn") and not quarn_py.is_stale(pathlib.Path(gmap), repo)
    assert quarn_py.load_from_gmap(pathlib.Path(gmap)).nodes_json() == graph.nodes_json()
    graph.save_to(tmp_path / "copy")
    graph.save_to_default(tmp_path / "other")
    assert (tmp_path / "copy/manifest.json").is_file() and (tmp_path / "other/.ai/quarn/manifest.json").is_file()
    # The same path text twice is one repository; another spelling of it is another.
    assert quarn_py.generate_many([repo, str(repo)]).node_count() == graph.node_count()
    assert quarn_py.generate_many([repo, str(repo) + "/"]).node_count() == 2 * graph.node_count()
    assert json.loads(quarn_py.parse_file_to_json("", pathlib.PurePosixPath("src/app.py"), "python"))[0]["qname"] == (
        "src::app")
    with pytest.raises(ValueError, match=f"^load_from_gmap\\({tmp_path}/nowhere\\): "):
        quarn_py.load_from_gmap(tmp_path / "nowhere")
    # An error of the object's own __fspath__ reaches the caller as raised.
    with pytest.raises(ZeroDivisionError):
        quarn_py.generate(FailingPath())


class FailingPath:
    def __fspath__(self):
        return 1 / 0


def test_generate_many_warns_of_each_path_it_leaves_out(tmp_path, no_persist, capfd):
    repo = write_repo(tmp_path / "repo")
    missing = [tmp_path / "misspelt", tmp_path / "repo/app/models.py"]
    graph = quarn_py.generate_many([missing[0], repo, missing[1]])
    assert graph.node_count() == quarn_py.generate(repo, incremental=False).node_count()
    assert capfd.readouterr().err == "".join(f"[quarn-py] warning: not a directory: {path}\n" for path in missing)


def test_generate_many_merges_repositories(tmp_path, no_persist):
    first = write_repo(tmp_path / "one")
    second = write_repo(tmp_path / "two", {"lib.py": "def helper():\n    return 1\n"})
    merged = quarn_py.generate_many((str(first), str(second)))
    alone = [quarn_py.generate(str(r), incremental=False).node_count() for r in (first, second)]
    assert merged.node_count() == sum(alone)
    assert not (first / ".ai").exists()


def test_staleness_sees_files_gone_moved_or_edited_while_the_build_ran(tmp_path, monkeypatch):
    monkeypatch.delenv("TAVO_NO_PERSIST", raising=False)
    module = "".join(f"def f{j}(x):\n    return g{j}(x) + {j}\n\n" for j in range(30))
    repo = write_repo(tmp_path / "repo", {f"app/m{i}.py": module for i in range(300)})
    gmap = quarn_py.default_gmap_dir(str(repo))

    def build():
        before = time.time_ns()
        quarn_py.generate(str(repo), incremental=False)
        return before, time.time_ns()

    build()
    assert not quarn_py.is_stale(gmap, str(repo))  # the build's own .ai/ does not count
    # A file written while the build ran may be in the graph as it was before: the build's middle is
    # after it began reading the sources, and before it saved.
    before, after = build()
    middle = (before + after) // 2
    os.utime(repo / "app/m1.py", ns=(middle, middle))
    assert quarn_py.is_stale(gmap, str(repo))
    # A deleted or renamed file leaves nothing newer behind but its directory.
    for change in (lambda: (repo / "app/m2.py").unlink(), lambda: (repo / "app/m3.py").rename(repo / "app/z.py")):
        build()
        assert not quarn_py.is_stale(gmap, str(repo))
        change()
        assert quarn_py.is_stale(gmap, str(repo))


def test_default_gmap_dir_and_staleness(graph, repo):
    assert quarn_py.default_gmap_dir("/x/y") == "/x/y/.ai/quarn"
    assert quarn_py.default_gmap_dir("/x/y/") == "/x/y/.ai/quarn"
    gmap = quarn_py.default_gmap_dir(str(repo))
    assert quarn_py.is_stale(gmap, str(repo)) is True  # nothing stored yet
    graph.save_to_default(str(repo))
    assert quarn_py.is_stale(gmap, str(repo)) is False
    source = repo / "app/models.py"
    later = os.stat(gmap + "/manifest.json").st_mtime + 5
    os.utime(source, (later, later))
    assert quarn_py.is_stale(gmap, str(repo)) is True
