"""A Go repository end to end: module prefix, packages in folders, calls across packages, routes and
their handlers, SQL tables and a client call reaching a route."""

import json

import pytest

import quarn_py
from conftest import write_repo

CATEGORY = {name: i for i, name in quarn_py.category_names()}
CELL = {name: i for i, name in quarn_py.cell_type_names()}

GO_REPO = {
    "go.mod": """
        module acme/shop

        go 1.21
        """,
    "cmd/server/main.go": """
        package main

        import (
        	"net/http"

        	"acme/shop/internal/store"
        	"github.com/gin-gonic/gin"
        )

        // main serves the shop's API.
        func main() {
        	r := gin.Default()
        	api := r.Group("/api")
        	api.GET("/users", store.ListUsers)
        	api.POST("/users", createUser)
        	store.Open()
        	http.ListenAndServe(":8080", r)
        }

        func createUser(c *gin.Context) {}
        """,
    "internal/store/store.go": """
        package store

        // DB holds the connection.
        type DB struct{}

        func (d *DB) Close() {
        	d.flush()
        }

        func (d *DB) flush() {}

        func Open() *DB {
        	return &DB{}
        }

        func ListUsers(c *gin.Context) {
        	db := Open()
        	db.Query("SELECT id FROM users")
        }
        """,
    "web/client.go": """
        package web

        import "net/http"

        func FetchUsers() {
        	http.Get("https://shop.example/api/users")
        }
        """,
}


@pytest.fixture
def go_graph(tmp_path, no_persist):
    return quarn_py.generate(str(write_repo(tmp_path / "shop", GO_REPO)), incremental=False)


def test_go_repository_end_to_end(go_graph):
    nodes = json.loads(go_graph.nodes_json())
    by_qname = {n["qname"]: n for n in nodes}
    qname = {n["id"]: n["qname"] for n in nodes}
    edges = {(qname[e["from"]], qname[e["to"]], e["category"]) for e in json.loads(go_graph.edges_json())}

    # Declarations, with one-based lines of their files.
    db = by_qname["internal::store::store::DB"]
    assert (db["kind"], db["path"], db["start_line"], db["end_line"]) == (8, "internal/store/store.go", 4, 4)
    close = by_qname["internal::store::store::DB::Close"]
    assert (close["kind"], close["start_line"], close["end_line"]) == (4, 6, 8)
    main = by_qname["cmd::server::main::main"]
    assert (main["kind"], main["path"], main["start_line"], main["end_line"]) == (3, "cmd/server/main.go", 11, 18)
    assert ("internal::store::store", "internal::store::store::DB", CATEGORY["DEFINES"]) in edges
    assert ("internal::store::store::DB", "internal::store::store::DB::Close", CATEGORY["DEFINES"]) in edges

    # The module prefix makes the import name a package of the repository; calls cross it.
    assert ("cmd::server::main", "internal::store::store", CATEGORY["IMPORTS"]) in edges
    calls = {(a, b) for a, b, c in edges if c == CATEGORY["CALLS"]}
    assert {("cmd::server::main::main", "internal::store::store::Open"),
            ("internal::store::store::ListUsers", "internal::store::store::Open"),
            ("internal::store::store::DB::Close", "internal::store::store::DB::flush"),
            ("web::client::FetchUsers", "endpoint:GET:/api/users")} <= calls

    # One route under the group's prefix, registered twice, handled in two packages.
    route = by_qname["route:/api/users"]
    assert (route["kind"], route["name"]) == (5, "/api/users")
    methods = [json.loads(text)["method"] for kind, text in go_graph.node_cells(route["id"])
               if kind == CELL["ROUTE_METHOD"]]
    assert methods == ["GET", "POST"]
    handled = {b for a, b, c in edges if a == "route:/api/users" and c == CATEGORY["HANDLED_BY"]}
    assert handled == {"internal::store::store::ListUsers", "cmd::server::main::createUser"}

    assert ("internal::store::store::ListUsers", "data_entity:sql:users", CATEGORY["ACCESSES_DATA"]) in edges
    assert ("endpoint:GET:/api/users", "route:/api/users", CATEGORY["HTTP_CALLS"]) in edges

    cells = dict(go_graph.node_cells(main["id"]))
    assert cells[CELL["DOC"]] == "main serves the shop's API."
    assert json.loads(cells[CELL["IMPORTS"]]) == ["github.com/gin-gonic/gin"]
