"""A Scala service end to end: an Akka-HTTP-style router and an http4s-style route table, a service
class with its base class and mixin, imports across packages and calls resolved in a class."""

import json

import pytest

import quarn_py
from conftest import graph_view, write_repo

CATEGORY = {name: i for i, name in quarn_py.category_names()}
KIND = {name: i for i, name in quarn_py.kind_names()}
CELL = {name: i for i, name in quarn_py.cell_type_names()}

SERVICE = "src::main::scala::shop::service::OrderService"
HTTP = "src::main::scala::shop::http::OrderRoutes"

SCALA_REPO = {
    "src/main/scala/shop/service/OrderService.scala": """
        package shop.service

        import scala.concurrent.Future
        import shop.model.{Order, OrderRepo}

        /** Places and lists orders. */
        class OrderService(repo: OrderRepo) extends BaseService with Logging {
          def list(): Future[Seq[Order]] = repo.findAll()

          def create(order: Order): Future[Order] = {
            validate(order)
            repo.save(order)
          }

          private def validate(order: Order): Unit =
            require(order.total > 0)
        }

        abstract class BaseService {
          def log(message: String): Unit = println(message)
        }

        trait Logging
        """,
    "src/main/scala/shop/http/OrderRoutes.scala": """
        package shop.http

        import akka.http.scaladsl.server.Directives._
        import shop.service.OrderService

        class OrderRoutes(service: OrderService) {
          val routes =
            pathPrefix("api") {
              path("orders") {
                get { complete(service.list()) } ~
                post { entity(as[Order]) { order => complete(service.create(order)) } }
              } ~
              path("orders" / LongNumber) { id =>
                get { complete(service.find(id)) }
              }
            }
        }

        object Server extends App {
          def start(): Unit = bind(new OrderRoutes(null).routes)
        }
        """,
    "app/controllers/HealthController.scala": """
        package controllers

        import org.http4s._
        import org.http4s.dsl.io._

        object HealthRoutes {
          val service = HttpRoutes.of[IO] {
            case GET -> Root / "health" => Ok("ok")
            case GET -> Root / "orders" / LongVar(id) => Ok(id.toString)
            case DELETE -> Root / "orders" / LongVar(id) => NoContent()
          }
        }
        """,
}


@pytest.fixture
def built(tmp_path, no_persist):
    graph = quarn_py.generate(str(write_repo(tmp_path / "shop", SCALA_REPO)), incremental=False)
    return (graph, *graph_view(graph))


def test_declarations_with_their_files_and_lines(built):
    _, by_qname, edges = built
    rows = {q: (n["kind"], n["start_line"], n["end_line"]) for q, n in by_qname.items() if q.startswith(SERVICE)}
    assert rows == {
        SERVICE: (KIND["MODULE"], 1, 24),
        f"{SERVICE}::OrderService": (KIND["CLASS"], 7, 17),
        f"{SERVICE}::OrderService::list": (KIND["METHOD"], 8, 8),
        f"{SERVICE}::OrderService::create": (KIND["METHOD"], 10, 13),
        # A body on the next line ends with that line's line feed.
        f"{SERVICE}::OrderService::validate": (KIND["METHOD"], 15, 17),
        f"{SERVICE}::BaseService": (KIND["CLASS"], 19, 21),
        f"{SERVICE}::BaseService::log": (KIND["METHOD"], 20, 20),
        f"{SERVICE}::Logging": (KIND["INTERFACE"], 23, 23),
    }
    assert by_qname[f"{HTTP}::Server::start"]["path"] == "src/main/scala/shop/http/OrderRoutes.scala"
    assert (f"{HTTP}::Server", f"{HTTP}::Server::start", CATEGORY["DEFINES"]) in edges


def test_heritage_imports_and_calls(built):
    graph, by_qname, edges = built
    service = f"{SERVICE}::OrderService"
    assert (service, f"{SERVICE}::BaseService", CATEGORY["INHERITS_FROM"]) in edges
    assert (service, f"{SERVICE}::Logging", CATEGORY["IMPLEMENTS"]) in edges
    # The imported name is the service class, found by its last segment.
    assert (HTTP, service, CATEGORY["IMPORTS"]) in edges
    assert (f"{service}::create", f"{service}::validate", CATEGORY["CALLS"]) in edges

    cells = dict(graph.node_cells(by_qname[service]["id"]))
    assert cells[CELL["DOC"]] == "Places and lists orders."
    assert json.loads(cells[CELL["IMPORTS"]]) == ["scala.concurrent", "shop.model", "shop.service"]


def test_routes_of_both_styles(built):
    graph, by_qname, _ = built
    routes = sorted(q for q, n in by_qname.items() if n["kind"] == KIND["ROUTE"])
    assert routes == ["ANY /orders", "DELETE /orders/:id", "GET /health", "GET /orders/:id"]
    for route in routes:
        node = by_qname[route]
        assert node["confidence"] == "medium"
        assert dict(graph.node_cells(node["id"]))[CELL["ROUTE_METHOD"]] == route.split(" ")[0]
