"""A Swift server and its client end to end: a Vapor-style router and controller, a URLSession- and
Alamofire-style client whose requests reach the server's routes, and calls resolved in a type."""

import json

import pytest

import quarn_py
from conftest import graph_view, write_repo

CATEGORY = {name: i for i, name in quarn_py.category_names()}
KIND = {name: i for i, name in quarn_py.kind_names()}
CELL = {name: i for i, name in quarn_py.cell_type_names()}

CONTROLLER = "Sources::App::Controllers::UserController::UserController"
CLIENT = "Client::APIClient::APIClient"
PLACEHOLDER = "${\u2026}"

SWIFT_REPO = {
    "Sources/App/routes.swift": """
        import Vapor

        func routes(_ app: Application) throws {
            let users = UserController()
            app.get("health") { req in "ok" }
            app.get("users", ":id", use: users.show)
            app.post("users", use: users.create)
        }
        """,
    "Sources/App/Controllers/UserController.swift": """
        import Vapor

        /// Serves users.
        struct UserController {
            func show(req: Request) async throws -> User {
                let id = try self.parse(req)
                return try await self.find(id)
            }

            func create(req: Request) async throws -> User {
                try self.validate(req)
                return User()
            }

            func find(_ id: Int) async throws -> User { User() }
            func validate(_ req: Request) throws {}
            func parse(_ req: Request) throws -> Int { 0 }
        }
        """,
    "Client/APIClient.swift": """
        import Foundation
        import Alamofire

        final class APIClient {
            func fetchUser(id: Int) async throws -> Data {
                let url = URL(string: "https://api.example.com/users/\\(id)")!
                let (data, _) = try await URLSession.shared.data(from: url)
                return data
            }

            func createUser() async throws {
                var request = URLRequest(url: URL(string: "https://api.example.com/users")!)
                request.httpMethod = "POST"
                _ = try await URLSession.shared.data(for: request)
            }

            func health() {
                AF.request(URL(string: "https://api.example.com/health")!).response { _ in }
            }
        }
        """,
}


@pytest.fixture
def built(tmp_path, no_persist):
    graph = quarn_py.generate(str(write_repo(tmp_path / "app", SWIFT_REPO)), incremental=False)
    return (graph, *graph_view(graph))


def test_declarations_with_their_files_and_lines(built):
    _, by_qname, edges = built
    rows = {q: (n["kind"], n["path"], n["start_line"], n["end_line"]) for q, n in by_qname.items()
            if n["path"] and n["kind"] != KIND["MODULE"]}
    controller_file = "Sources/App/Controllers/UserController.swift"
    assert rows == {
        "Sources::App::routes::routes": (KIND["FUNCTION"], "Sources/App/routes.swift", 3, 8),
        CONTROLLER: (KIND["STRUCT"], controller_file, 4, 18),
        f"{CONTROLLER}::show": (KIND["METHOD"], controller_file, 5, 8),
        f"{CONTROLLER}::create": (KIND["METHOD"], controller_file, 10, 13),
        f"{CONTROLLER}::find": (KIND["METHOD"], controller_file, 15, 15),
        f"{CONTROLLER}::validate": (KIND["METHOD"], controller_file, 16, 16),
        f"{CONTROLLER}::parse": (KIND["METHOD"], controller_file, 17, 17),
        CLIENT: (KIND["CLASS"], "Client/APIClient.swift", 4, 20),
        f"{CLIENT}::fetchUser": (KIND["METHOD"], "Client/APIClient.swift", 5, 9),
        f"{CLIENT}::createUser": (KIND["METHOD"], "Client/APIClient.swift", 11, 15),
        f"{CLIENT}::health": (KIND["METHOD"], "Client/APIClient.swift", 17, 19),
    }
    assert ("Sources::App::Controllers::UserController", CONTROLLER, CATEGORY["DEFINES"]) in edges
    assert (CONTROLLER, f"{CONTROLLER}::show", CATEGORY["DEFINES"]) in edges


def test_calls_and_imports(built):
    graph, by_qname, edges = built
    calls = {(a, b) for a, b, c in edges if c == CATEGORY["CALLS"] and not b.startswith("endpoint:")}
    assert calls == {(f"{CONTROLLER}::show", f"{CONTROLLER}::find"), (f"{CONTROLLER}::show", f"{CONTROLLER}::parse"),
                     (f"{CONTROLLER}::create", f"{CONTROLLER}::validate")}
    cells = dict(graph.node_cells(by_qname[CONTROLLER]["id"]))
    assert cells[CELL["DOC"]] == "Serves users."
    assert json.loads(cells[CELL["IMPORTS"]]) == ["Vapor"]
    client_cells = dict(graph.node_cells(by_qname[CLIENT]["id"]))
    assert json.loads(client_cells[CELL["IMPORTS"]]) == ["Alamofire", "Foundation"]


def test_client_requests_reach_the_server_routes(built):
    graph, by_qname, edges = built
    routes = sorted(q for q, n in by_qname.items() if n["kind"] == KIND["ROUTE"])
    assert routes == ["GET /health", "GET /users/:id", "POST /users"]
    assert all(by_qname[r]["confidence"] == "medium" for r in routes)

    fetch = f"endpoint:GET:/users/{PLACEHOLDER}"
    assert {(a, b) for a, b, c in edges if c == CATEGORY["CALLS"] and b.startswith("endpoint:")} == {
        (f"{CLIENT}::fetchUser", fetch),
        (f"{CLIENT}::createUser", "endpoint:POST:/users"),
        (f"{CLIENT}::health", "endpoint:GET:/health"),
    }
    assert {(a, b) for a, b, c in edges if c == CATEGORY["HTTP_CALLS"]} == {
        (fetch, "GET /users/:id"), ("endpoint:POST:/users", "POST /users"), ("endpoint:GET:/health", "GET /health")}

    hit = json.loads(dict(graph.node_cells(by_qname["endpoint:POST:/users"]["id"]))[CELL["ENDPOINT_HIT"]])
    assert hit == {"method": "POST", "path": "/users", "file": "Client/APIClient.swift", "line": 12, "col": 39,
                   "confidence": "medium"}
