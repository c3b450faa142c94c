"""A Ring/Compojure application built end to end: routes of defroutes forms and of route vectors,
handler functions calling into another namespace, a protocol and a record."""

import pytest

import quarn_py
from conftest import build_fixture

CATEGORY = {name: i for i, name in quarn_py.category_names()}
KIND = {name: i for i, name in quarn_py.kind_names()}
CELL = {name: i for i, name in quarn_py.cell_type_names()}

CLOJURE_REPO = {
    "src/shop/handler.clj": """
        (ns shop.handler
          (:require [compojure.core :refer [defroutes GET POST context]]
                    [compojure.route :as route]
                    [ring.middleware.json :refer [wrap-json-body]]
                    [shop.orders :as orders]))

        (defn list-orders [request]
          (orders/all-orders))

        (defn create-order [request]
          (orders/save! (:body request)))

        (defroutes app-routes
          (GET "/orders" request (list-orders request))
          (POST "/orders" request (create-order request))
          (context "/admin" []
            (GET "/stats" [] (orders/stats)))
          (route/not-found "Not Found"))

        (def app
          (wrap-json-body app-routes))
        """,
    "src/shop/orders.clj": """
        (ns shop.orders
          (:require [clojure.string :as str]))

        (defprotocol Store
          (fetch [this id])
          (save [this order]))

        (defrecord MemoryStore [data])

        (def db (atom {}))

        (defn all-orders []
          (vals @db))

        (defn- normalize [order]
          (update order :name str/trim))

        (defn save! [order]
          (swap! db assoc (:id order) (normalize order)))

        (defn stats [] {:count (count (all-orders))})
        """,
    "src/shop/api.clj": """
        (ns shop.api)

        (def routes
          [["/api/items" {:get list-items :post add-item}]
           ["/api/items/:id" {:get show-item}]])
        """,
}


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    return build_fixture(tmp_path_factory.mktemp("shop"), CLOJURE_REPO)


def test_definitions_are_located(built):
    _, by_qname, edges = built
    expected = {
        "src::shop::handler::list-orders": (KIND["FUNCTION"], 7, 8),
        "src::shop::handler::app": (KIND["FUNCTION"], 20, 21),
        "src::shop::orders::Store": (KIND["INTERFACE"], 4, 6),
        "src::shop::orders::Store::save": (KIND["METHOD"], 6, 6),
        "src::shop::orders::MemoryStore": (KIND["STRUCT"], 8, 8),
        "src::shop::orders::save!": (KIND["FUNCTION"], 18, 19),
    }
    for qname, (kind, start, end) in expected.items():
        node = by_qname[qname]
        assert (node["kind"], node["start_line"], node["end_line"]) == (kind, start, end), qname
    # defroutes is a macro of a library, no definition the front end knows.
    assert "src::shop::handler::app-routes" not in by_qname
    assert ("src::shop::orders::Store", "src::shop::orders::Store::fetch", CATEGORY["DEFINES"]) in edges


def test_routes_of_forms_and_vectors(built):
    graph, by_qname, _ = built
    routes = sorted(q for q, n in by_qname.items() if n["kind"] == KIND["ROUTE"])
    assert routes == ["GET /api/items", "GET /api/items/:id", "GET /orders", "GET /stats", "POST /api/items",
                      "POST /orders"]
    route = by_qname["POST /orders"]
    assert route["confidence"] == "medium"
    assert dict(graph.node_cells(route["id"]))[CELL["ROUTE_METHOD"]] == "POST"


def test_calls_resolve_in_and_across_namespaces(built):
    _, _, edges = built
    assert ("src::shop::handler", "src::shop::orders", CATEGORY["IMPORTS"]) in edges
    calls = {(a, b) for a, b, c in edges if c == CATEGORY["CALLS"]}
    assert {("src::shop::orders::save!", "src::shop::orders::normalize"),
            ("src::shop::orders::stats", "src::shop::orders::all-orders"),
            ("src::shop::handler::list-orders", "src::shop::orders::all-orders"),
            ("src::shop::handler::create-order", "src::shop::orders::save!")} <= calls
