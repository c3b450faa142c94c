"""A small service repository: its jobs, stored entities, data sources, socket clients, configuration
keys and services come out of the build as framework nodes with their cells and edges."""

import json

import quarn_py
from conftest import write_repo

KIND = {name: i for i, name in quarn_py.kind_names()}
CATEGORY = {name: i for i, name in quarn_py.category_names()}
CELL = {name: i for i, name in quarn_py.cell_type_names()}

SECRET = "s3cr3t-value"

SHOP = {
    "app/__init__.py": "",
    "app/models.py": '''
        from sqlalchemy import Column, Integer
        from sqlalchemy.orm import declarative_base

        Base = declarative_base()


        class Order(Base):
            __tablename__ = "orders"
            id = Column(Integer, primary_key=True)


        class Customer(Base):
            __tablename__ = 'shop.customers'
        ''',
    "app/service.py": '''
        import os

        import redis

        cache = redis.Redis(host=os.environ["REDIS_HOST"])


        # @service
        class OrderService:
            def place(self, order_id):
                return cache.get(order_id)

            def cancel(self, order_id):
                return order_id
        ''',
    "app/tasks.py": '''
        from celery import Celery
        from celery.schedules import crontab

        app = Celery("shop")
        app.conf.beat_schedule = {
            "nightly-report": {
                "task": "app.tasks.send_report",
                "schedule": crontab(
                    minute=0,
                    hour=3),
            },
        }
        ''',
    "app/live.py": '''
        from fastapi import FastAPI, WebSocket
        from fastapi.responses import HTMLResponse

        api = FastAPI()

        PAGE = """
        <script>
            var ws = new WebSocket("ws://localhost:8000/ws/orders");
        </script>
        """


        @api.get("/")
        async def page():
            return HTMLResponse(PAGE)


        @api.websocket("/ws/orders")
        async def orders_socket(websocket: WebSocket):
            await websocket.accept()
        ''',
    "deploy/cleanup.yaml": '''
        apiVersion: batch/v1
        kind: CronJob
        metadata:
          name: cleanup
        spec:
          schedule: "*/30 * * * *"
          jobTemplate:
            spec:
              template:
                spec:
                  containers:
                    - name: cleanup
                      image: registry.local/shop/cleanup:1.4
                      command: ["/app/bin/cleanup.sh", "--expired"]
                      env:
                        - name: RETENTION_DAYS
                          value: "30"
        ''',
    "docker-compose.yml": '''
        services:
          api:
            build: .
            environment:
              - DATABASE_URL=postgres://db/shop
              - REDIS_HOST=cache
          worker:
            environment:
              LOG_LEVEL: info
        ''',
    "Dockerfile": '''
        FROM python:3.12
        ENV PORT=8000 WORKERS=2
        ''',
    ".env": f'''
        # local settings
        DATABASE_URL=postgres://localhost/shop
        export SECRET_KEY={SECRET}
        ''',
}


def build(tmp_path):
    graph = quarn_py.generate(str(write_repo(tmp_path / "shop", SHOP)), incremental=False)
    nodes = json.loads(graph.nodes_json())
    return graph, nodes, json.loads(graph.edges_json())


def qnames_of(nodes, *kinds):
    return {n["qname"] for n in nodes if n["kind"] in {KIND[k] for k in kinds}}


def linked(nodes, edges, category):
    """(source qname, target qname) of every edge of the category."""
    names = {n["id"]: n["qname"] for n in nodes}
    return {(names[e["from"]], names[e["to"]]) for e in edges if e["category"] == CATEGORY[category]}


def test_framework_nodes_of_a_service_repository(tmp_path, no_persist):
    graph, nodes, edges = build(tmp_path)

    celery = "cron:crontab(\n            minute=0,\n            hour=3):app.tasks.send_report"
    assert qnames_of(nodes, "CRON_JOB") == {"cron:*/30 * * * *:cleanup.sh", celery}
    assert linked(nodes, edges, "SCHEDULES") == {("deploy::cleanup", "cron:*/30 * * * *:cleanup.sh"),
                                                 ("app::tasks", celery)}
    job = next(n for n in nodes if n["qname"] == celery)
    cells = [json.loads(text) for kind, text in graph.node_cells(job["id"]) if kind == CELL["CODE"]]
    assert cells == [{"schedule": "crontab(\n            minute=0,\n            hour=3)",
                      "target": "app.tasks.send_report", "source": "celery_beat"}]

    assert qnames_of(nodes, "DATA_ENTITY") == {"data_entity:sql:orders", "data_entity:sql:customers"}
    assert ("app::models", "data_entity:sql:customers") in linked(nodes, edges, "ACCESSES_DATA")
    assert qnames_of(nodes, "DATABASE", "CACHE", "BLOB_STORE", "SEARCH_INDEX", "EMAIL_SERVICE") == {
        "data_source:sqlalchemy", "data_source:redis"}
    assert next(n for n in nodes if n["qname"] == "data_source:redis")["kind"] == KIND["CACHE"]

    # The page the app serves opens the socket; the app's own route has no marker of the socket scan.
    assert qnames_of(nodes, "WS_CLIENT", "WS_HANDLER") == {"ws_client:/ws/orders"}

    assert qnames_of(nodes, "CONFIG_KEY") == {f"config:env:{key}" for key in (
        "REDIS_HOST", "RETENTION_DAYS", "DATABASE_URL", "LOG_LEVEL", "PORT", "WORKERS", "SECRET_KEY")}
    assert linked(nodes, edges, "READS_CONFIG") == {("app::service", "config:env:REDIS_HOST")}
    assert linked(nodes, edges, "DEFINES_CONFIG") == {
        ("deploy::cleanup", "config:env:RETENTION_DAYS"),
        ("docker-compose", "config:env:DATABASE_URL"), ("docker-compose", "config:env:REDIS_HOST"),
        ("docker-compose", "config:env:LOG_LEVEL"),
        ("Dockerfile", "config:env:PORT"), ("Dockerfile", "config:env:WORKERS"),
        (".env", "config:env:DATABASE_URL"), (".env", "config:env:SECRET_KEY"),
    }

    assert qnames_of(nodes, "SERVICE") == {"app::service::OrderService"}
    assert linked(nodes, edges, "CONTAINS") >= {("app::service::OrderService", "app::service::OrderService::place"),
                                                ("app::service::OrderService", "app::service::OrderService::cancel")}


def test_environment_values_are_never_stored(tmp_path, no_persist):
    graph, nodes, edges = build(tmp_path)
    assert SECRET not in graph.nodes_json()
    assert all(SECRET not in text for n in nodes for _, text in graph.node_cells(n["id"]))
    assert SECRET not in graph.dense_text_full()


def test_repositories_share_keys_tables_and_jobs(tmp_path, no_persist):
    files = {
        ".env": "DATABASE_URL=x\n",
        "app/models.py": '__tablename__ = "orders"\n',
        "cron.yaml": "kind: CronJob\nschedule: '0 1 * * *'\nimage: shop/sweep:2\n",
    }
    repos = [str(write_repo(tmp_path / name, files)) for name in ("one", "two")]
    merged = quarn_py.generate_many(repos)
    nodes, edges = json.loads(merged.nodes_json()), json.loads(merged.edges_json())
    shared = {(category, target) for category in ("SHARES_CONFIG", "SHARES_DATA_ENTITY", "SHARES_CRON_SCHEDULE")
              for _, target in linked(nodes, edges, category)}
    assert shared == {("SHARES_CONFIG", "config:env:DATABASE_URL"), ("SHARES_DATA_ENTITY", "data_entity:sql:orders"),
                      ("SHARES_CRON_SCHEDULE", "cron:0 1 * * *:sweep")}
