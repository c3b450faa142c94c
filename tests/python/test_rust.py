"""A small web service in Rust built end to end: items, impl blocks, imports, calls, and routes of
router calls and route attributes."""

import pytest

import quarn_py
from conftest import build_repo, node_of

CATEGORY = {name: i for i, name in quarn_py.category_names()}
KIND = {name: i for i, name in quarn_py.kind_names()}

FILES = {
    "src/main.rs": """
        mod handlers;
        use crate::handlers::users::{list_users, create_user};

        #[tokio::main]
        async fn main() {
            let app = Router::new()
                .route("/users", get(list_users).post(create_user))
                .route("/health", get(health));
            serve(app).await;
        }

        async fn health() -> &'static str {
            "ok"
        }
        """,
    "src/handlers/users.rs": """
        use crate::db::Pool;

        pub async fn list_users() -> Json<Vec<User>> {
            let pool = Pool::connect();
            fetch_all(pool)
        }

        pub async fn create_user() {}

        fn fetch_all(pool: Pool) -> Vec<User> {
            Vec::new()
        }
        """,
    "src/db.rs": """
        /// A database pool.
        pub struct Pool;

        impl Pool {
            pub fn connect() -> Pool {
                Pool
            }
        }

        pub trait Store {
            fn get(&self);
        }

        impl Store for Pool {
            fn get(&self) {}
        }
        """,
    "src/api.rs": """
        #[get("/items")]
        async fn items() -> String {
            String::new()
        }

        pub fn legacy(app: App) {
            app.at("/legacy", get(old_handler));
        }
        """,
}


@pytest.fixture
def built(tmp_path, no_persist):
    return build_repo(tmp_path / "repo", FILES)


def test_items_and_impl_methods_with_one_based_lines(built):
    _, nodes, edges = built
    pool = node_of(nodes, "src::db::Pool", "STRUCT")
    assert (pool["path"], pool["start_line"], pool["end_line"]) == ("src/db.rs", 2, 2)
    connect = node_of(nodes, "src::db::Pool::connect", "METHOD")
    assert (connect["start_line"], connect["end_line"]) == (5, 7)
    assert ("src::db::Pool", "src::db::Pool::connect", CATEGORY["DEFINES"]) in edges
    assert ("src::db::Pool", "src::db::Store", CATEGORY["IMPLEMENTS"]) in edges


def test_imports_and_calls_resolve(built):
    _, _, edges = built
    assert ("src::main", "src::handlers::users::list_users", CATEGORY["IMPORTS"]) in edges
    assert ("src::handlers::users", "src::db::Pool", CATEGORY["IMPORTS"]) in edges
    users = "src::handlers::users"
    assert (f"{users}::list_users", "src::db::Pool::connect", CATEGORY["CALLS"]) in edges
    assert (f"{users}::list_users", f"{users}::fetch_all", CATEGORY["CALLS"]) in edges


def test_routes_and_their_handlers(built):
    _, nodes, edges = built
    routes = sorted(n["qname"] for n in nodes if n["kind"] == KIND["ROUTE"])
    assert routes == ["GET /health", "GET /items", "GET /legacy", "GET /users", "POST /users"]
    assert ("GET /users", "src::handlers::users::list_users", CATEGORY["HANDLED_BY"]) in edges
    assert ("POST /users", "src::handlers::users::create_user", CATEGORY["HANDLED_BY"]) in edges
    assert ("GET /health", "src::main::health", CATEGORY["HANDLED_BY"]) in edges
    assert ("GET /items", "src::api", CATEGORY["HANDLED_BY"]) in edges
