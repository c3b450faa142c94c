"""The main command, scripts/run, which reports on the graph of a repository through scripts/main.py,
and the stages of the set-up it runs first."""

import json
import os
import pathlib
import re
import subprocess
import sys

import pytest

import quarn_py
from conftest import write_repo

ROOT = pathlib.Path(__file__).resolve().parents[2]


def run_main(*args, cwd=None, **env):
    """scripts/main.py with the module under test on the path (what scripts/run does after its setup)."""
    module_dir = pathlib.Path(quarn_py.__file__).resolve().parents[1]
    environment = {key: value for key, value in os.environ.items() if key != "TAVO_NO_PERSIST"}
    environment.update(PYTHONPATH=str(module_dir), **env)
    return subprocess.run([sys.executable, str(ROOT / "scripts/main.py"), *args], env=environment, cwd=cwd,
                          capture_output=True, text=True)


def test_help_and_wrong_arguments_need_no_set_up():
    run = subprocess.run([str(ROOT / "scripts/run"), "--help"], capture_output=True, text=True)
    assert run.returncode == 0 and run.stderr == ""
    assert run.stdout.startswith("usage: scripts/run [-h] [--dense-text FILE] [repo]\n")
    assert "(default: the current directory)" in run.stdout
    for args, message in [(["--dense-text"], "expected one argument"), (["--dense-text="], "expected a value"),
                          (["a", "b"], "unrecognized arguments: b")]:
        run = subprocess.run([str(ROOT / "scripts/run"), *args], capture_output=True, text=True)
        assert (run.returncode, run.stdout) == (2, ""), args  # nothing set up
        assert run.stderr.endswith(f"error: {message}\n") or f"error: argument --dense-text: {message}\n" in run.stderr


def test_a_path_that_is_no_directory_gives_one_error_line():
    run = run_main("/nonexistent")
    assert run.returncode == 1
    assert run.stderr == "error: not a directory: /nonexistent\n"
    assert run.stdout == ""


def test_the_report_names_the_store_counts_routes_and_the_dense_text_file(tmp_path):
    repo = write_repo(tmp_path / "repo", {
        "api.py": "@app.get('/items')\ndef items():\n    pass\n\n@app.post('/items')\ndef add():\n    pass\n",
        "lib/util.py": "def helper():\n    pass\n",
    })
    dense = tmp_path / "dense.txt"
    run = run_main(str(repo), "--dense-text", str(dense))
    assert run.returncode == 0, run.stderr
    line_count = dense.read_text().count("\n")
    assert run.stdout.splitlines()[1:] == [
        f"graph stored in {repo}/.ai/quarn",
        "nodes 7  edges 5 (0 of them between graphs)",  # 3 DEFINES, 2 HANDLED_BY
        "files and nodes per file type:",
        "  .py             5 nodes  2 files",
        "  (no file)       2 nodes  routes, endpoints and other framework nodes",
        "nodes per kind: FUNCTION 3  MODULE 2  ROUTE 2",
        "routes: 2",
        "  GET /items  handled by api::items (api.py:2)",
        "  POST /items  handled by api::add (api.py:6)",
        "cross-service links: 0",
        "counts known to be partial (coverage() says where to look for what they miss):",
        "  CALLS 0: calls through reflection, dynamic dispatch, or higher-order indirection are not resolved",
        "  HTTP_CALLS 0: URLs built dynamically (string concat / variables / base-url config) may not pair to a route",
        "  HTTP_CALLS 0 in python: requests / httpx / aiohttp clients are extracted; urllib / http.client are not",
        "  HANDLED_BY 2 in python: Flask typed route converters (e.g. <int:id>) may not normalize to the client's "
        "path param",
        f"dense text ({line_count} lines) written to {dense}",
    ]
    assert dense.read_text() == quarn_py.load_from_gmap(str(repo / ".ai/quarn")).dense_text()

    # Run again without a change: the stored graph is replaced all the same, and said so.
    again = run_main(str(repo), "--dense-text", str(dense))
    assert again.stdout.splitlines()[1] == f"graph stored in {repo}/.ai/quarn"
    assert run_main(str(repo), "--dense-text", str(dense), TAVO_NO_PERSIST="1").stdout.splitlines()[1] == (
        "graph not stored (TAVO_NO_PERSIST=1)")


def test_by_default_the_current_directory_is_built_and_its_dense_text_replaced_in_place(tmp_path):
    repo = write_repo(tmp_path / "repo", {"a.py": "def f():\n    pass\n"})
    dense = repo / ".ai/quarn/dense_text.txt"
    for _ in range(2):  # the second run replaces the file of the first
        run = run_main(cwd=repo)
        assert run.returncode == 0, run.stderr
        assert run.stdout.splitlines()[0].startswith(f"quarn_py {quarn_py.version()}: built {repo} in ")
        assert run.stdout.splitlines()[-1].endswith(f" written to {dense}")
    assert sorted(path.name for path in dense.parent.iterdir() if "dense" in path.name) == ["dense_text.txt"]
    assert dense.read_text() == quarn_py.load_from_gmap(str(repo / ".ai/quarn")).dense_text()


def test_the_dense_text_is_not_written_through_a_link_out_of_the_repository(tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    repo = write_repo(tmp_path / "repo", {"a.py": "def f():\n    pass\n"})
    (repo / ".ai").symlink_to(outside)
    run = run_main(str(repo))
    assert run.returncode == 1
    assert run.stderr.splitlines()[-1] == (
        f"error: the dense text could not be written to {repo}/.ai/quarn/dense_text.txt: Not a directory")
    assert list(outside.iterdir()) == []


def test_a_multi_language_repository_reports_routes_client_links_and_documentation(tmp_path):
    repo = write_repo(tmp_path / "shop", {
        "service/app/main.py": '''
            from fastapi import FastAPI

            app = FastAPI()


            @app.get("/orders/{order_id}")
            def get_order(order_id: int):
                return {"id": order_id}


            @app.post("/orders")
            def create_order(order: dict):
                return order
            ''',
        "web/src/orders.ts": '''
            import axios from 'axios';

            export function getOrder(id: number) {
              return fetch(`/api/orders/${id}`);
            }

            export function placeOrder(order: object) {
              return axios.post('/api/orders', order);
            }
            ''',
        "README.md": "# Shop\n\nThe storefront and the orders service behind it.\n",
        "docs/orders.md": '''
            # Orders API

            The orders service answers the storefront.

            ## Placing an order

            `placeOrder` posts the cart to `create_order`.
            ''',
        "proto/orders.proto": "service OrderService {\n  rpc GetOrder (Req) returns (Order);\n}\n",
        "web/src/client.ts": "const client = new OrderServiceClient('orders:50051');\n",
    })
    run = run_main(str(repo), "--dense-text", str(tmp_path / "dense.txt"))
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[2].endswith(" (5 of them between graphs)")
    assert lines[4:8] == ["  .ts             4 nodes  2 files", "  .md             3 nodes  2 files",
                          "  .py             3 nodes  1 file",
                          "  (no file)       6 nodes  routes, endpoints and other framework nodes"]
    routes = lines.index("routes: 2")
    assert lines[routes + 1:routes + 3] == [
        "  GET /orders/{order_id}  handled by service::app::main::get_order (service/app/main.py:7)",
        "  POST /orders  handled by service::app::main::create_order (service/app/main.py:12)"]
    links = lines.index("cross-service links: 3 (HTTP_CALLS 2  GRPC_CALLS 1); 1 by name only, with no edge from "
                        "the calling code or to the answering code")
    assert set(lines[links + 1:links + 4]) == {
        "  web::src::orders::getOrder (web/src/orders.ts:3) -> endpoint:GET:/api/orders/${\u2026} -HTTP_CALLS-> "
        "GET /orders/{order_id} -> service::app::main::get_order (service/app/main.py:7)",
        "  web::src::orders::placeOrder (web/src/orders.ts:7) -> endpoint:POST:/api/orders -HTTP_CALLS-> "
        "POST /orders -> service::app::main::create_order (service/app/main.py:12)",
        "  grpc_client:OrderService -GRPC_CALLS-> grpc:OrderService  (by name only)",
    }
    assert lines[links + 4] == "other links between graphs: DOCUMENTS 2"


def test_each_item_of_the_report_stays_on_its_line(tmp_path):
    # An event name read from a string literal that holds a tab.
    repo = write_repo(tmp_path / "repo", {"events.ts": 'bus.emit("order\tplaced", x);\nbus.on("order\tplaced", handle);\n'})
    run = run_main(str(repo), "--dense-text", str(tmp_path / "dense.txt"))
    assert run.returncode == 0, run.stderr
    links = run.stdout.splitlines().index("cross-service links: 1 (EVENT_FLOWS 1); 1 by name only, with no edge "
                                          "from the calling code or to the answering code")
    assert run.stdout.splitlines()[links + 1] == (
        "  event_emit:order\\tplaced -EVENT_FLOWS-> event_handle:order\\tplaced  (by name only)")


def test_an_error_naming_a_file_stays_on_its_line(tmp_path):
    # The only file is left out for its size (a sparse file, so nothing is written), so the build
    # fails with its error line, which names it.
    repo = tmp_path / "repo"
    repo.mkdir()
    with open(repo / "big\nerror: forged.py", "wb") as big:
        big.truncate(65 << 20)
    run = run_main(str(repo))
    assert run.returncode == 1
    assert run.stderr.splitlines()[-1] == (
        "error: no nodes produced; 1 parse errors: big\\nerror: forged.py: left out: 68157440 bytes is over the "
        "67108864-byte limit for source files")


def stage(script, tmp_path):
    """Runs a bash script after sourcing the set-up's stage helper, with its log in tmp_path."""
    return subprocess.run(["bash", "-c", f'set -euo pipefail; . "{ROOT}/scripts/stage.sh"; '
                                         f'stage_log "{tmp_path}/log"; {script}'],
                          capture_output=True, text=True)


def test_a_stage_prints_one_line_and_shows_its_log_only_when_it_fails(tmp_path):
    done = stage('work() { echo compiling; echo warning >&2; }; stage "building" work; echo after', tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (0, f"building... (log: {tmp_path}/log)\nafter\n", "")
    assert (tmp_path / "log").read_text() == "compiling\nwarning\n"

    # A failing command ends the stage even inside a function, where `set -e` is easily lost.
    failed = stage('work() { echo compiling; false; echo never; }; stage "building" work; echo after', tmp_path)
    assert failed.returncode == 1
    assert failed.stdout == f"building... (log: {tmp_path}/log)\n"
    assert failed.stderr == f"building failed (exit 1); the end of {tmp_path}/log:\ncompiling\n"



def test_a_build_stage_shows_ninjas_step_count_a_line_each_tenth_when_not_on_a_terminal(tmp_path):
    steps = "".join(f'echo "[{i}/37] Building CXX object x{i}.o"; echo "warning: x{i}" >&2; ' for i in range(1, 38))
    done = stage(f'work() {{ echo "-- Configuring done"; {steps} }}; stage "building" work; echo after', tmp_path)
    assert done.returncode == 0 and done.stderr == ""
    assert done.stdout.splitlines() == [f"building... (log: {tmp_path}/log)", "  [4/37]", "  [8/37]", "  [12/37]",
                                        "  [15/37]", "  [19/37]", "  [23/37]", "  [26/37]", "  [30/37]", "  [34/37]",
                                        "  [37/37]", "after"]
    log = (tmp_path / "log").read_text().splitlines()
    assert len(log) == 1 + 2 * 37 and log[1] == "[1/37] Building CXX object x1.o"

    # A failed build still shows its log's end, after the steps it made.
    failed = stage('work() { echo "[1/2] Building a.o"; echo "a.cpp:1: error: x"; false; }; stage "building" work',
                   tmp_path)
    assert failed.returncode == 1
    assert failed.stdout == f"building... (log: {tmp_path}/log)\n  [1/2]\n"
    assert failed.stderr.endswith("[1/2] Building a.o\na.cpp:1: error: x\n")


CTEST_OUTPUT = ("Test project /b\n    Start 1: a\n1/2 Test #1: a ...   Passed    0.01 sec\n\n"
                "100% tests passed, 0 tests failed out of 2\n\nTotal Test time (real) =   0.02 sec\n")
CTEST_FAILED = ("Test project /b\n1/2 Test #1: a ...***Failed    0.01 sec\nexpected 1, got 2\n\n"
                "50% tests passed, 1 tests failed out of 2\n\nTotal Test time (real) =   0.02 sec\n")
PYTEST_OUTPUT = "....s.\n5 passed, 1 skipped in 0.41s\n"


@pytest.mark.parametrize("runner, output, status, shown", [
    ("ctest", CTEST_OUTPUT, 0, "100% tests passed, 0 tests failed out of 2\nTotal Test time (real) =   0.02 sec\n"),
    ("pytest", PYTEST_OUTPUT, 0, "5 passed, 1 skipped in 0.41s\n"),
    ("pytest", "....\n=== 4 passed in 83.12s (0:01:23) ===\n", 0, "=== 4 passed in 83.12s (0:01:23) ===\n"),
    ("ctest", CTEST_FAILED, 8, CTEST_FAILED),
    ("pytest", "F.\n1 failed, 1 passed in 0.10s\n", 1, "F.\n1 failed, 1 passed in 0.10s\n"),
])
def test_a_test_run_shows_its_closing_lines_or_all_of_its_output_when_it_fails(tmp_path, runner, output, status, shown):
    # The closing lines as scripts/test picks them out.
    patterns = dict(re.findall(r"^(\w+)_closing='([^']*)'$", (ROOT / "scripts/test").read_text(), re.M))
    closing = patterns[runner]
    (tmp_path / "output").write_text(output)
    fake = f'runner() {{ cat "{tmp_path}/output"; return {status}; }}'
    run = stage(f"{fake}; test_stage \"running\" \"{tmp_path}/run.log\" '{closing}' runner; echo after", tmp_path)
    assert run.returncode == status
    assert run.stdout == f"running... (log: {tmp_path}/run.log)\n" + shown + ("after\n" if status == 0 else "")
    assert run.stderr == ("" if status == 0 else
                          f"running failed (exit {status}); the whole output is above and in {tmp_path}/run.log\n")
    assert (tmp_path / "run.log").read_text() == output

def build_directories_the_scripts_make():
    """The default build directories of the scripts, the bench and the fuzzing script: `$root/build-x`."""
    names = set()
    for script in ["scripts/setup", "scripts/test", "bench/run", "tests/fuzz/run_fuzzers.sh"]:
        names.update(re.findall(r"\$(?:root|source_dir)/(build[\w-]*)", (ROOT / script).read_text()))
    return sorted(names)


def test_the_projects_own_build_directories_stay_out_of_its_graph(tmp_path, monkeypatch):
    build_dirs = build_directories_the_scripts_make()
    assert build_dirs == ["build", "build-bench", "build-fuzz", "build-sanitize"]
    files = {".gitignore": (ROOT / ".gitignore").read_text(), "engine/build.cpp": "int build() { return 1; }\n"}
    for name in build_dirs:
        # What a build directory holds: sources that CMake and the grammar patches copy there.
        files[f"{name}/_deps/src/copied.cpp"] = "int copied() { return 0; }\n"
        files[f"{name}/py/quarn_py/__init__.py"] = "def stub():\n    pass\n"
    monkeypatch.setenv("TAVO_NO_PERSIST", "1")
    graph = quarn_py.generate(str(write_repo(tmp_path / "tree", files)))
    nodes = json.loads(graph.nodes_json())
    assert sorted({node["path"] for node in nodes if node["path"]}) == ["engine/build.cpp"]
    region = {name: i for i, name in quarn_py.kind_names()}["REGION"]
    regions = sorted(node["name"] for node in nodes if node["kind"] == region)
    assert regions == build_dirs
