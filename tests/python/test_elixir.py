"""A Phoenix-style Elixir application built end to end: a router with pipelines and nested scopes
whose routes are handled by controller actions, a GenServer whose functions call one another, and
modules importing each other."""

import json

import pytest

import quarn_py
from conftest import build_fixture

CATEGORY = {name: i for i, name in quarn_py.category_names()}
KIND = {name: i for i, name in quarn_py.kind_names()}
CELL = {name: i for i, name in quarn_py.cell_type_names()}

ELIXIR_REPO = {
    "lib/shop_web/router.ex": """
        defmodule ShopWeb.Router do
          use ShopWeb, :router

          pipeline :browser do
            plug :accepts, ["html"]
            plug :fetch_session
          end

          pipeline :api do
            plug :accepts, ["json"]
          end

          scope "/", ShopWeb do
            pipe_through :browser

            get "/", PageController, :home
          end

          scope "/api", ShopWeb.Api do
            pipe_through :api

            scope "/v1" do
              resources "/orders", OrderController, only: [:index, :show] do
                post "/cancel", OrderController, :cancel
              end
              get "/carts/:id", CartController, :show_cart
            end

            get "/health", HealthController, :health
          end
        end
        """,
    "lib/shop_web/controllers/cart_controller.ex": """
        defmodule ShopWeb.Api.CartController do
          use ShopWeb, :controller
          alias Shop.Carts

          # Shows one cart.
          def show_cart(conn, %{"id" => id}) do
            cart = Carts.Server.lookup(id)
            json(conn, cart)
          end

          def health(conn, _params), do: send_resp(conn, 200, "ok")
        end
        """,
    "lib/shop/carts/server.ex": """
        defmodule Shop.Carts.Server do
          use GenServer

          def start_link(opts) do
            GenServer.start_link(__MODULE__, opts, name: __MODULE__)
          end

          def lookup(id) when is_binary(id) do
            GenServer.call(__MODULE__, {:lookup, id})
          end

          @impl true
          def init(state), do: {:ok, state}

          @impl true
          def handle_call({:lookup, id}, _from, state) do
            reply = fetch(state, id)
            {:reply, reply, state}
          end

          defp fetch(state, id) do
            Map.get(state, id)
          end
        end
        """,
}


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    return build_fixture(tmp_path_factory.mktemp("shop"), ELIXIR_REPO)


def test_modules_and_functions_are_located(built):
    _, by_qname, edges = built
    server = "lib::shop::carts::server::Shop.Carts.Server"
    expected = {
        server: (KIND["PACKAGE"], "Server", 1, 24),
        f"{server}::lookup": (KIND["FUNCTION"], "lookup", 8, 10),
        f"{server}::fetch": (KIND["FUNCTION"], "fetch", 21, 23),
        "lib::shop_web::router::ShopWeb.Router": (KIND["PACKAGE"], "Router", 1, 31),
    }
    for qname, (kind, name, start, end) in expected.items():
        node = by_qname[qname]
        assert (node["kind"], node["name"], node["start_line"], node["end_line"]) == (kind, name, start, end), qname
    assert ("lib::shop::carts::server", server, CATEGORY["CONTAINS"]) in edges
    assert (server, f"{server}::handle_call", CATEGORY["DEFINES"]) in edges


def test_calls_resolve_within_and_across_modules(built):
    _, _, edges = built
    calls = {(a, b) for a, b, c in edges if c == CATEGORY["CALLS"]}
    server = "lib::shop::carts::server::Shop.Carts.Server"
    assert (f"{server}::handle_call", f"{server}::fetch") in calls


def test_router_scopes_pipelines_and_handlers(built):
    graph, by_qname, edges = built
    routes = sorted(q for q, n in by_qname.items() if n["kind"] == KIND["ROUTE"])
    assert routes == sorted([
        "GET /",
        "GET /api/v1/orders", "POST /api/v1/orders", "PUT /api/v1/orders", "PATCH /api/v1/orders",
        "DELETE /api/v1/orders",
        "POST /api/v1/cancel",
        "GET /api/v1/carts/:id",
        "GET /api/health",
    ])
    route = by_qname["GET /api/v1/carts/:id"]
    assert route["confidence"] == "medium"
    assert dict(graph.node_cells(route["id"]))[CELL["ROUTE_METHOD"]] == "GET"
    handled = {(a, b) for a, b, c in edges if c == CATEGORY["HANDLED_BY"]}
    controller = "lib::shop_web::controllers::cart_controller::ShopWeb.Api.CartController"
    assert ("GET /api/v1/carts/:id", f"{controller}::show_cart") in handled
    assert ("GET /api/health", f"{controller}::health") in handled
