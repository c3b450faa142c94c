"""A small microservice system: an orders service (a gRPC service defined in a .proto file and served
from Python, a Kafka consumer, a GraphQL schema, an event handler) and a storefront that calls it (a
gRPC client stub, a Kafka producer, a GraphQL operation, an emitted event). Built together, each
client-side node links to the service-side node that answers it."""

import json

import pytest

import quarn_py
from conftest import write_repo

CATEGORY = {name: i for i, name in quarn_py.category_names()}
KIND = {name: i for i, name in quarn_py.kind_names()}

ORDERS = {
    "proto/orders.proto": '''
        syntax = "proto3";
        package orders;

        service OrderService {
          rpc GetOrder (GetOrderRequest) returns (Order);
          rpc ListOrders (ListOrdersRequest) returns (stream Order);
        }
        ''',
    "orders/server.py": '''
        import grpc
        from concurrent import futures

        import orders_pb2_grpc


        class OrderServicer(orders_pb2_grpc.OrderServiceServicer):
            def GetOrder(self, request, context):
                return load(request.id)


        def serve():
            server = grpc.server(futures.ThreadPoolExecutor(max_workers=4))
            orders_pb2_grpc.add_OrderServiceServicer_to_server(OrderServicer(), server)
            server.add_insecure_port("[::]:50051")
            server.start()
        ''',
    "orders/worker.py": '''
        import kafka

        from orders.events import bus

        consumer = kafka.KafkaConsumer("orders", group_id="fulfilment")


        @bus.on("order.created")
        def ship(order):
            return order
        ''',
    "orders/schema.py": '''
        from ariadne import QueryType, gql

        type_defs = gql("""
            type Query {
                order(id: ID!): Order
            }
        """)

        query = QueryType()


        @query.field("order")
        def resolve_order(*_, id):
            return {"id": id}
        ''',
}

STOREFRONT = {
    "storefront/orders_client.py": '''
        import grpc
        import kafka
        from gql import gql

        import orders_pb2_grpc
        from storefront.events import bus

        ORDER_QUERY = gql("query GetOrder { order(id: 1) { id } }")


        def fetch_order(order_id):
            channel = grpc.insecure_channel("orders:50051")
            stub = orders_pb2_grpc.OrderServiceStub(channel)
            return stub.GetOrder(order_id)


        def place(order, client):
            producer = kafka.KafkaProducer(bootstrap_servers="kafka:9092")
            producer.send("orders", order)
            bus.emit("order.created", order)
            return client.query(ORDER_QUERY)
        ''',
}

LINKS = {
    "GRPC_CALLS": [("grpc_client:OrderService", "grpc:OrderService")],
    "QUEUE_FLOWS": [("queue_producer:orders", "queue_consumer:orders")],
    "GRAPHQL_CALLS": [("graphql_op:GetOrder", "graphql_resolver:order")],
    "EVENT_FLOWS": [("event_emit:order.created", "event_handle:order.created")],
}

# The framework nodes each side yields: (kind, qname, confidence).
SERVICE_NODES = {
    ("GRPC_SERVICE", "grpc:OrderService", "strong"),
    ("QUEUE_CONSUMER", "queue_consumer:orders", "medium"),
    ("GRAPHQL_RESOLVER", "graphql_resolver:Query", "medium"),
    ("GRAPHQL_RESOLVER", "graphql_resolver:order", "medium"),
    ("EVENT_HANDLER", "event_handle:order.created", "weak"),
}
CLIENT_NODES = {
    ("GRPC_CLIENT", "grpc_client:OrderService", "medium"),
    ("QUEUE_PRODUCER", "queue_producer:orders", "medium"),
    ("GRAPHQL_OPERATION", "graphql_op:GetOrder", "medium"),
    ("EVENT_EMITTER", "event_emit:order.created", "weak"),
}
FRAMEWORK_KINDS = {kind for kind, _, _ in SERVICE_NODES | CLIENT_NODES}


def framework_nodes(graph):
    names = {i: name for name, i in KIND.items()}
    return {(names[n["kind"]], n["qname"], n["confidence"]) for n in json.loads(graph.nodes_json())
            if names.get(n["kind"]) in FRAMEWORK_KINDS}


def links(graph):
    qnames = {n["id"]: n["qname"] for n in json.loads(graph.nodes_json())}
    found = {}
    for edge in json.loads(graph.edges_json()):
        for category in LINKS:
            if edge["category"] == CATEGORY[category]:
                found.setdefault(category, []).append((qnames[edge["from"]], qnames[edge["to"]]))
    return found


def test_services_built_together_link_every_mechanism(tmp_path, no_persist):
    orders = write_repo(tmp_path / "orders", ORDERS)
    storefront = write_repo(tmp_path / "storefront", STOREFRONT)
    merged = quarn_py.generate_many([str(orders), str(storefront)])
    assert framework_nodes(merged) == SERVICE_NODES | CLIENT_NODES
    assert links(merged) == LINKS

    # Built alone, each side has its nodes and nothing to link them to.
    for repo, expected in ((orders, SERVICE_NODES), (storefront, CLIENT_NODES)):
        alone = quarn_py.generate(str(repo), incremental=False)
        assert framework_nodes(alone) == expected
        assert links(alone) == {}


@pytest.mark.parametrize("incremental", [False, True])
def test_one_repository_links_its_own_services(tmp_path, no_persist, incremental):
    repo = write_repo(tmp_path / "shop", {**ORDERS, **STOREFRONT})
    for _ in range(2):  # the second incremental build takes every code file from the parse cache
        graph = quarn_py.generate(str(repo), incremental=incremental)
        assert framework_nodes(graph) == SERVICE_NODES | CLIENT_NODES
        assert links(graph) == LINKS

