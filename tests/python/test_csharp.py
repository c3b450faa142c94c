"""An ASP.NET-style repository built end to end: controllers with attribute routes, minimal-API
registrations, injected services and records with primary constructors."""

import pytest

import quarn_py
from conftest import build_repo, node_of

CATEGORY = {name: i for i, name in quarn_py.category_names()}
KIND = {name: i for i, name in quarn_py.kind_names()}
CELL = {name: i for i, name in quarn_py.cell_type_names()}

FILES = {
    "Controllers/OrdersController.cs": """
        using Microsoft.AspNetCore.Mvc;
        using Shop.Services;

        namespace Shop.Controllers
        {
            [ApiController]
            [Route("api/orders")]
            public class OrdersController : ControllerBase
            {
                private readonly IOrderService _orders;

                public OrdersController(IOrderService orders, ILogger<OrdersController> log)
                {
                    _orders = orders;
                }

                [HttpGet("{id}")]
                public IActionResult Get(int id)
                {
                    return Ok(_orders.Find(id));
                }

                [HttpPost]
                public IActionResult Create(Order order) => Created(Validate(order));

                private Order Validate(Order order) => order;
            }
        }
        """,
    "Services/OrderService.cs": """
        namespace Shop.Services;

        public interface IOrderService
        {
            Order Find(int id);
        }

        public class OrderService : IOrderService
        {
            public OrderService(IOrderRepository repository) { }

            public Order Find(int id) { return Lookup(id); }

            private Order Lookup(int id) => null;
        }
        """,
    "Models/Order.cs": """
        namespace Shop.Models;

        /// An order as the API returns it.
        public record Order(int Id, string Sku);
        """,
    "Endpoints.cs": """
        public static class Endpoints
        {
            public static void Map(WebApplication app)
            {
                app.MapGet("/health", () => "ok");
                app.MapPost("/orders", (Order order) => order);
            }
        }
        """,
}


@pytest.fixture
def built(tmp_path, no_persist):
    return build_repo(tmp_path / "repo", FILES)


def test_declarations_with_one_based_lines(built):
    graph, nodes, edges = built
    controller = node_of(nodes, "Shop::Controllers::OrdersController", "CLASS")
    assert (controller["path"], controller["start_line"], controller["end_line"]) == (
        "Controllers/OrdersController.cs", 6, 27)
    assert node_of(nodes, "Shop::Controllers::OrdersController::Get", "METHOD")["start_line"] == 17  # its attribute included
    order = node_of(nodes, "Models::Order::Order", "CLASS")
    assert [p for k, p in graph.node_cells(order["id"]) if k == CELL["DOC"]] == ["An order as the API returns it."]
    assert ("Models::Order", "Shop::Models", CATEGORY["CONTAINS"]) in edges
    # Namespaces written with dots name their libraries by the first two segments.
    imports = [p for k, p in graph.node_cells(controller["id"]) if k == CELL["IMPORTS"]]
    assert imports == ['["Microsoft.AspNetCore","Shop"]']


def test_heritage_injection_imports_and_calls_resolve(built):
    _, _, edges = built
    controller = "Shop::Controllers::OrdersController"
    service = "Services::OrderService::OrderService"
    assert (controller, "Services::OrderService::IOrderService", CATEGORY["INJECTS"]) in edges
    assert (service, "Services::OrderService::IOrderService", CATEGORY["IMPLEMENTS"]) in edges
    assert ("Controllers::OrdersController", "Shop::Services", CATEGORY["IMPORTS"]) in edges
    assert (f"{controller}::Create", f"{controller}::Validate", CATEGORY["CALLS"]) in edges
    assert (f"{service}::Find", f"{service}::Lookup", CATEGORY["CALLS"]) in edges


def test_attribute_and_minimal_api_routes(built):
    _, nodes, edges = built
    routes = sorted({n["qname"] for n in nodes if n["kind"] == KIND["ROUTE"]})
    assert routes == ["ANY api/orders", "GET /health", "GET {id}", "POST /", "POST /orders"]
    controller = "Shop::Controllers::OrdersController"
    assert ("GET {id}", f"{controller}::Get", CATEGORY["HANDLED_BY"]) in edges
    assert ("GET {id}", controller, CATEGORY["HANDLED_BY"]) in edges
    assert ("ANY api/orders", controller, CATEGORY["HANDLED_BY"]) in edges
    assert ("GET /health", "Endpoints::Endpoints::Map", CATEGORY["HANDLED_BY"]) in edges
