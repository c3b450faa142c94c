"""The main command, scripts/run, which reports on the graph of a repository through scripts/main.py."""

import os
import pathlib
import subprocess
import sys

import quarn_py
from conftest import write_repo

ROOT = pathlib.Path(__file__).resolve().parents[2]


def run_main(*args, **env):
    """scripts/main.py with the module under test on the path (what scripts/run does after its setup)."""
    module_dir = pathlib.Path(quarn_py.__file__).resolve().parents[1]
    environment = {key: value for key, value in os.environ.items() if key != "TAVO_NO_PERSIST"}
    environment.update(PYTHONPATH=str(module_dir), **env)
    return subprocess.run([sys.executable, str(ROOT / "scripts/main.py"), *args], env=environment,
                          capture_output=True, text=True)


def test_help_prints_the_usage_without_setting_anything_up():
    run = subprocess.run([str(ROOT / "scripts/run"), "--help"], capture_output=True, text=True)
    assert run.returncode == 0 and run.stderr == ""
    assert run.stdout.startswith("usage: scripts/run [-h] [--dense-text FILE] [repo]\n")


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
    lines = run.stdout.splitlines()
    assert lines[1] == f"graph stored in {repo}/.ai/quarn"
    assert lines[2] == "nodes 7  edges 5  cross-service links 0"  # 3 DEFINES, 2 HANDLED_BY
    assert lines[3] == "nodes per file type: .py 5  (no file) 2"  # routes carry no position
    assert lines[4] == "nodes per kind: FUNCTION 3  MODULE 2  ROUTE 2"
    assert lines[5:8] == ["routes: 2", "  GET /items", "  POST /items"]
    line_count = dense.read_text().count("\n")
    assert lines[8:] == ["cross-service links: 0", f"dense text ({line_count} lines) written to {dense}"]
    assert dense.read_text() == quarn_py.load_from_gmap(str(repo / ".ai/quarn")).dense_text()

    # Run again without a change: the stored graph is replaced all the same, and said so.
    again = run_main(str(repo), "--dense-text", str(dense))
    assert again.stdout.splitlines()[1] == f"graph stored in {repo}/.ai/quarn"
    assert run_main(str(repo), "--dense-text", str(dense), TAVO_NO_PERSIST="1").stdout.splitlines()[1] == (
        "graph not stored (TAVO_NO_PERSIST=1)")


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
    })
    run = run_main(str(repo), "--dense-text", str(tmp_path / "dense.txt"))
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[2].endswith("  cross-service links 4")
    assert "DOC_SECTION 3" in lines[4].removeprefix("nodes per kind: ").split("  ")
    routes = lines.index("routes: 2")
    assert lines[routes + 1:routes + 3] == ["  GET /orders/{order_id}", "  POST /orders"]
    links = lines.index("cross-service links: 4")
    assert set(lines[links + 1:links + 5]) == {
        "  endpoint:GET:/api/orders/${\u2026} --HTTP_CALLS--> GET /orders/{order_id}",
        "  endpoint:POST:/api/orders --HTTP_CALLS--> POST /orders",
        "  docs::orders::placing-an-order --DOCUMENTS--> web::src::orders::placeOrder",
        "  docs::orders::placing-an-order --DOCUMENTS--> service::app::main::create_order",
    }
