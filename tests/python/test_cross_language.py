"""A shop split over four repositories in three languages, built together: a TypeScript web client
calls the Python orders service over HTTP; the orders service reserves stock through the Go inventory
service's gRPC API and announces new orders on a NATS subject the inventory service listens to; the
orders table is shared by the orders service, the inventory service and a Python reports job, which
also shares a dependency with the orders service. Each mechanism becomes one kind of cross edge, and
the traces and blast radius follow them from one service into the next."""

import json

import pytest

import quarn_py
from conftest import write_repo

CATEGORY = {name: i for i, name in quarn_py.category_names()}
CATEGORY_NAME = {i: name for name, i in CATEGORY.items()}
KIND = {name: i for i, name in quarn_py.kind_names()}

ORDERS = {
    "requirements.txt": """
        fastapi==0.111.0
        grpcio==1.64.0
        nats-py==2.7.2
        sqlalchemy==2.0.30
        """,
    "app/__init__.py": "",
    "app/main.py": '''
        from fastapi import FastAPI

        from app.events import publish_order_created
        from app.stock import reserve

        app = FastAPI()


        @app.get("/orders/{order_id}")
        def get_order(order_id: int):
            return load_order(order_id)


        @app.post("/orders")
        async def create_order(order: dict):
            reserve(order["sku"], order["qty"])
            await publish_order_created(order)
            return order


        @app.get("/health")
        def health():
            return {"ok": True}


        def load_order(order_id):
            return {"id": order_id}
        ''',
    "app/events.py": '''
        import json

        import nats


        async def publish_order_created(order):
            nc = await nats.connect("nats://nats:4222")
            await nc.publish("orders.created", json.dumps(order).encode())
            await nc.close()
        ''',
    "app/stock.py": '''
        import grpc

        import inventory_pb2
        import inventory_pb2_grpc


        def reserve(sku, qty):
            with grpc.insecure_channel("inventory:50051") as channel:
                stub = inventory_pb2_grpc.InventoryServiceStub(channel)
                return stub.Reserve(inventory_pb2.ReserveRequest(sku=sku, qty=qty))
        ''',
    "app/models.py": '''
        from sqlalchemy import Column, Integer, String
        from sqlalchemy.orm import declarative_base

        Base = declarative_base()


        class Order(Base):
            __tablename__ = "orders"

            id = Column(Integer, primary_key=True)
            sku = Column(String)
            qty = Column(Integer)
        ''',
}

# The service's contract lives with the server; the gRPC service node comes from it.
INVENTORY = {
    "go.mod": """
        module acme/inventory

        go 1.22

        require (
        	github.com/nats-io/nats.go v1.35.0
        	google.golang.org/grpc v1.64.0
        )
        """,
    "proto/inventory.proto": """
        syntax = "proto3";
        package inventory;

        service InventoryService {
          rpc Reserve (ReserveRequest) returns (ReserveReply);
        }

        message ReserveRequest {
          string sku = 1;
          int32 qty = 2;
        }

        message ReserveReply {
          bool ok = 1;
        }
        """,
    "cmd/server/main.go": """
        package main

        import (
        	"context"
        	"database/sql"
        	"log"
        	"net"

        	pb "acme/inventory/gen/inventorypb"
        	"google.golang.org/grpc"
        )

        type server struct {
        	pb.UnimplementedInventoryServiceServer
        	db *sql.DB
        }

        func (s *server) Reserve(ctx context.Context, req *pb.ReserveRequest) (*pb.ReserveReply, error) {
        	_, err := s.db.ExecContext(ctx, "UPDATE stock SET qty = qty - $1 WHERE sku = $2", req.Qty, req.Sku)
        	return &pb.ReserveReply{Ok: err == nil}, err
        }

        func main() {
        	lis, err := net.Listen("tcp", ":50051")
        	if err != nil {
        		log.Fatal(err)
        	}
        	s := grpc.NewServer()
        	pb.RegisterInventoryServiceServer(s, &server{})
        	s.Serve(lis)
        }
        """,
    "internal/events/listen.go": """
        package events

        import (
        	"database/sql"
        	"encoding/json"

        	"github.com/nats-io/nats.go"
        )

        type orderCreated struct {
        	ID int64 `json:"id"`
        }

        // Listen marks every new order as reserved.
        func Listen(nc *nats.Conn, db *sql.DB) {
        	nc.Subscribe("orders.created", func(m *nats.Msg) {
        		var order orderCreated
        		json.Unmarshal(m.Data, &order)
        		db.Exec("UPDATE orders SET status = 'reserved' WHERE id = $1", order.ID)
        	})
        }
        """,
}

WEB = {
    "package.json": """
        {
          "name": "web",
          "dependencies": {
            "axios": "^1.7.2"
          }
        }
        """,
    "src/api/orders.ts": """
        import axios from 'axios';

        export interface Order {
          id: number;
          sku: string;
          qty: number;
        }

        export async function getOrder(id: number): Promise<Order> {
          const response = await fetch(`/api/orders/${id}`);
          return response.json();
        }

        export async function placeOrder(order: Order): Promise<Order> {
          const { data } = await axios.post('/api/orders', order);
          return data;
        }
        """,
    "src/pages/checkout.ts": """
        import { placeOrder } from '../api/orders';

        export function checkout(sku: string, qty: number) {
          return placeOrder({ id: 0, sku, qty });
        }
        """,
}

REPORTS = {
    "pyproject.toml": """
        [project]
        name = "reports"
        version = "0.1.0"
        dependencies = ["sqlalchemy>=2.0", "psycopg[binary]"]
        """,
    "reports/__init__.py": "",
    "reports/queries.py": '''
        DAILY_TOTALS = """
            SELECT sku, SUM(qty) AS total
            FROM orders
            WHERE created_at >= :start AND created_at < :end
            GROUP BY sku
        """
        ''',
}

REPOS = {"orders": ORDERS, "inventory": INVENTORY, "web": WEB, "reports": REPORTS}

# Every cross edge of the build, as (repository, qname) of each end and the category. Shared names
# run from the repository listed first to the later one; the other links from caller to callee.
CROSS_EDGES = sorted([
    (("web", "endpoint:GET:/api/orders/${\u2026}"), "HTTP_CALLS", ("orders", "GET /orders/{order_id}")),
    (("web", "endpoint:POST:/api/orders"), "HTTP_CALLS", ("orders", "POST /orders")),
    (("orders", "grpc_client:InventoryService"), "GRPC_CALLS", ("inventory", "grpc:InventoryService")),
    (("orders", "queue_producer:orders.created"), "QUEUE_FLOWS", ("inventory", "queue_consumer:orders.created")),
    (("orders", "data_entity:sql:orders"), "SHARES_DATA_ENTITY", ("inventory", "data_entity:sql:orders")),
    (("orders", "data_entity:sql:orders"), "SHARES_DATA_ENTITY", ("reports", "data_entity:sql:orders")),
    (("inventory", "data_entity:sql:orders"), "SHARES_DATA_ENTITY", ("reports", "data_entity:sql:orders")),
    (("orders", "package:pypi:sqlalchemy"), "SHARES_DEPENDENCY", ("reports", "package:pypi:sqlalchemy")),
])


def routes(graph):
    return {n["qname"]: n["confidence"] for n in json.loads(graph.nodes_json()) if n["kind"] == KIND["ROUTE"]}


@pytest.fixture(scope="module")
def shop(tmp_path_factory):
    """The merged graph of the four repositories, each repository's graph built alone, and the
    repository of every node (node identities are derived from the repository, so a node's
    identity is the same built alone and built together)."""
    root = tmp_path_factory.mktemp("shop")
    with pytest.MonkeyPatch.context() as env:
        env.setenv("TAVO_NO_PERSIST", "1")
        paths = {name: str(write_repo(root / name, files)) for name, files in REPOS.items()}
        merged = quarn_py.generate_many(list(paths.values()))
        alone = {name: quarn_py.generate(path, incremental=False) for name, path in paths.items()}
    repo_of = {n["id"]: name for name, graph in alone.items() for n in json.loads(graph.nodes_json())}
    return merged, alone, repo_of


def cross_edges(graph, repo_of):
    nodes = {n["id"]: n["qname"] for n in json.loads(graph.nodes_json())}
    edges = json.loads(graph.edges_json())
    tail = edges[len(edges) - graph.cross_edge_count():]
    assert tail == sorted(tail, key=lambda e: (e["from"], e["to"], e["category"]))
    return [((repo_of[e["from"]], nodes[e["from"]]), CATEGORY_NAME[e["category"]], (repo_of[e["to"]], nodes[e["to"]]))
            for e in tail]


def test_every_mechanism_links_its_two_repositories(shop):
    merged, alone, repo_of = shop
    assert merged.cross_edge_count() == 8
    assert sorted(cross_edges(merged, repo_of)) == CROSS_EDGES

    # No repository links anything alone: each holds only one side of every link.
    assert {name: graph.cross_edge_count() for name, graph in alone.items()} == dict.fromkeys(REPOS, 0)

    # Routes that a client reaches keep their confidence; the one nobody calls is lowered, and built
    # alone none is reached.
    assert routes(merged) == {"GET /orders/{order_id}": "strong", "POST /orders": "strong", "GET /health": "medium"}
    assert routes(alone["orders"]) == dict.fromkeys(routes(merged), "medium")


def hops(trace):
    return [(h["depth"], h["mechanism"], h["cross_service"], h["to_qname"]) for h in json.loads(trace)]


def test_a_trace_follows_the_client_into_the_service(shop):
    merged, _, _ = shop
    trace = hops(merged.cross_stack_trace("src::pages::checkout::checkout"))
    assert trace[:4] == [
        (1, "CALLS", False, "src::api::orders::placeOrder"),
        (2, "CALLS", False, "endpoint:POST:/api/orders"),
        (3, "HTTP_CALLS", True, "POST /orders"),
        (4, "HANDLED_BY", False, "app::main::create_order"),
    ]
    assert sorted(trace[4:]) == [(5, "CALLS", False, "app::events::publish_order_created"),
                                 (5, "CALLS", False, "app::stock::reserve")]

    # The depth limit stops the walk at the service boundary.
    assert [hop[3] for hop in hops(merged.cross_stack_trace("src::pages::checkout::checkout", depth=2))] == [
        "src::api::orders::placeOrder", "endpoint:POST:/api/orders"]

    # The gRPC and queue links cross from the Python service into the Go service.
    assert hops(merged.cross_stack_trace("grpc_client:InventoryService")) == [
        (1, "GRPC_CALLS", True, "grpc:InventoryService")]
    assert hops(merged.cross_stack_trace("queue_producer:orders.created")) == [
        (1, "QUEUE_FLOWS", True, "queue_consumer:orders.created")]


def test_the_blast_radius_of_a_handler_reaches_its_clients(shop):
    merged, alone, _ = shop
    rows = json.loads(merged.blast_radius("app::main::create_order", direction="backward"))
    # Only the route is an entry point; nothing in the client is reachable from one.
    assert sorted((r["depth"], r["reason"], r["qname"], r["live"]) for r in rows) == [
        (1, "HANDLED_BY", "POST /orders", True),
        (2, "HTTP_CALLS", "endpoint:POST:/api/orders", False),
        (3, "CALLS", "src::api::orders::placeOrder", False),
        (4, "CALLS", "src::pages::checkout::checkout", False),
    ]
    assert [r["qname"] for r in json.loads(merged.blast_radius("app::main::create_order", direction="backward",
                                                               depth=1))] == ["POST /orders"]
    # Built alone, the service knows nothing of its callers.
    assert [r["qname"] for r in json.loads(alone["orders"].blast_radius("app::main::create_order",
                                                                        direction="backward"))] == ["POST /orders"]


@pytest.mark.parametrize("service, route", [
    pytest.param({
        "go.mod": "module acme/orders\n",
        "main.go": """
            package main

            import "github.com/gin-gonic/gin"

            func main() {
            	r := gin.Default()
            	r.POST("/orders", createOrder)
            	r.Run()
            }

            func createOrder(c *gin.Context) {}
            """,
    }, "route:/orders", id="gin"),
    pytest.param({
        "app.py": """
            from flask import Flask

            app = Flask(__name__)


            @app.route("/orders", methods=["POST"])
            def create_order():
                return {}, 201
            """,
    }, "POST /orders", id="flask"),
])
def test_other_service_frameworks_answer_the_typescript_client(tmp_path, no_persist, service, route):
    paths = [str(write_repo(tmp_path / "service", service)), str(write_repo(tmp_path / "web", WEB))]
    merged = quarn_py.generate_many(paths)
    nodes = {n["id"]: n["qname"] for n in json.loads(merged.nodes_json())}
    links = [(nodes[e["from"]], nodes[e["to"]]) for e in json.loads(merged.edges_json())
             if e["category"] == CATEGORY["HTTP_CALLS"]]
    assert links == [("endpoint:POST:/api/orders", route)]
