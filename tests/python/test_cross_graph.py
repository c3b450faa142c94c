"""Links between repositories built together: a client's HTTP call reaches the service's route."""

import json

import quarn_py
from conftest import write_repo

CATEGORY = {name: i for i, name in quarn_py.category_names()}

SERVICE = {
    "app/routes.py": '''
        @app.post("/orders/{order_id}")
        def update_order(order_id):
            return save(order_id)


        def save(order_id):
            return order_id
        ''',
}
CLIENT = {
    "web/orders.py": '''
        import httpx


        def submit(order_id):
            return httpx.post(f"https://shop.example/api/orders/{order_id}")
        ''',
}


def test_generate_many_links_client_to_service(tmp_path, no_persist):
    service = write_repo(tmp_path / "service", SERVICE)
    client = write_repo(tmp_path / "client", CLIENT)
    merged = quarn_py.generate_many([str(service), str(client)])
    names = {n["id"]: n["qname"] for n in json.loads(merged.nodes_json())}
    http = [(names[e["from"]], names[e["to"]]) for e in json.loads(merged.edges_json())
            if e["category"] == CATEGORY["HTTP_CALLS"]]
    assert http == [("endpoint:POST:/api/orders/${\u2026}", "POST /orders/{order_id}")]
    assert merged.cross_edge_count() == 1

    hops = json.loads(merged.cross_stack_trace("submit"))
    crossing = [h for h in hops if h["cross_service"]]
    assert [(h["mechanism"], h["to_qname"]) for h in crossing] == [("HTTP_CALLS", "POST /orders/{order_id}")]
    assert "app::routes::save" in [h["to_qname"] for h in hops]

    # Built alone, neither repository links anything.
    for repo in (service, client):
        assert quarn_py.generate(str(repo), incremental=False).cross_edge_count() == 0
