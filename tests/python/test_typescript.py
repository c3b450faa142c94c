"""A TypeScript, TSX and Vue repository built end to end: imports and calls resolved across files, client
calls as endpoints linked to a route, and positions listed one-based."""

import json

import pytest

import quarn_py
from conftest import write_repo

CATEGORY = {name: i for i, name in quarn_py.category_names()}
CELL = {name: i for i, name in quarn_py.cell_type_names()}
KIND = {name: i for i, name in quarn_py.kind_names()}

FILES = {
    "web/src/api/http.ts": '''
        import axios from 'axios';

        /** Fetches JSON from the API. */
        export function getJson(path: string) {
          return fetch(path).then((r) => r.json());
        }

        export function listUsers() {
          return axios.get('https://example.com/api/users?page=1');
        }
        ''',
    "web/src/api/index.ts": '''
        export { getJson } from './http';
        export function ping() {
          return fetch('/api/ping', { method: 'HEAD' });
        }
        ''',
    "web/src/models/user.ts": '''
        export interface Named {
          name: string;
        }

        export class Entity {
          save() {
            return this.validate();
          }
          validate() {
            return true;
          }
        }

        export class User extends Entity implements Named {
          name = '';
        }

        export function make(name: string) {
          return new User();
        }
        ''',
    "web/src/state/store.ts": '''
        export class Store {}
        ''',
    "web/src/services/users.ts": '''
        import { listUsers } from '../api/http';
        import { ping } from '../api/index';
        import * as models from '../models/user';
        import { Store } from '../state/store';
        import { User as Person } from '@/models/user';
        import { getJson } from '../api';

        @Injectable()
        export class UserService {
          constructor(private http: HttpClient, store: Store) {}

          load() {
            ping();
            return listUsers();
          }

          create(name: string) {
            const user = models.make(name);
            return this.http.post('/api/users', user);
          }
        }
        ''',
    "web/src/components/UserList.tsx": '''
        import { UserService } from '../services/users';
        import { getJson } from '../api/http';

        export function UserList(props: { service: UserService }) {
          return (
            <ul onClick={() => getJson('/api/users')}>
              {props.service.load()}
            </ul>
          );
        }
        ''',
    "web/src/App.vue": '''
        <template>
          <UserList />
        </template>

        <script lang="ts">
        import { ping } from './api/index';

        export function refresh() {
          return ping();
        }
        </script>
        ''',
    "app/routes.py": '''
        @app.get("/api/users")
        def list_users():
            return []
        ''',
}


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    with pytest.MonkeyPatch.context() as env:
        env.setenv("TAVO_NO_PERSIST", "1")
        repo = write_repo(tmp_path_factory.mktemp("ts") / "repo", FILES)
        graph = quarn_py.generate(str(repo), incremental=False)
    nodes = json.loads(graph.nodes_json())
    edges = json.loads(graph.edges_json())
    return graph, nodes, edges


def by_qname(nodes, qname, kind):
    return next(n for n in nodes if n["qname"] == qname and n["kind"] == KIND[kind])


def links(nodes, edges, category):
    qname = {n["id"]: n["qname"] for n in nodes}
    return {(qname.get(e["from"]), qname.get(e["to"])) for e in edges if e["category"] == CATEGORY[category]}


def test_every_file_is_a_module(built):
    _, nodes, _ = built
    modules = sorted(n["qname"] for n in nodes if n["kind"] == KIND["MODULE"])
    assert modules == ["app::routes", "web::src::App", "web::src::api::http", "web::src::api::index",
                       "web::src::components::UserList", "web::src::models::user",
                       "web::src::services::users", "web::src::state::store"]


def test_relative_imports_resolve_to_modules(built):
    _, nodes, edges = built
    # Index files resolve when named; a directory import and a path alias name no module.
    assert links(nodes, edges, "IMPORTS") == {
        ("web::src::services::users", "web::src::api::http"),
        ("web::src::services::users", "web::src::api::index"),
        ("web::src::services::users", "web::src::models::user"),
        ("web::src::services::users", "web::src::state::store"),
        ("web::src::components::UserList", "web::src::services::users"),
        ("web::src::components::UserList", "web::src::api::http"),
        ("web::src::App", "web::src::api::index"),
    }


def test_calls_resolve_within_and_across_files(built):
    _, nodes, edges = built
    calls = links(nodes, edges, "CALLS")
    assert {
        ("web::src::models::user::Entity::save", "web::src::models::user::Entity::validate"),
        ("web::src::services::users::UserService::load", "web::src::api::index::ping"),
        ("web::src::services::users::UserService::load", "web::src::api::http::listUsers"),
        ("web::src::services::users::UserService::create", "web::src::models::user::make"),
        ("web::src::components::UserList::UserList", "web::src::api::http::getJson"),
        ("web::src::App::refresh", "web::src::api::index::ping"),
    } <= calls
    assert links(nodes, edges, "INJECTS") == {
        ("web::src::services::users::UserService", "web::src::state::store::Store")}
    assert links(nodes, edges, "INHERITS_FROM") == {
        ("web::src::models::user::User", "web::src::models::user::Entity")}
    assert links(nodes, edges, "IMPLEMENTS") == {
        ("web::src::models::user::User", "web::src::models::user::Named")}


def test_client_calls_become_endpoints_linked_to_the_route(built):
    graph, nodes, edges = built
    calls = links(nodes, edges, "CALLS")
    assert {
        ("web::src::api::http::listUsers", "endpoint:GET:/api/users"),
        ("web::src::api::http::getJson", "endpoint:GET:<unresolved>"),
        ("web::src::api::index::ping", "endpoint:HEAD:/api/ping"),
        ("web::src::services::users::UserService::create", "endpoint:POST:/api/users"),
    } <= calls
    # The full URL's path meets the route.
    assert ("endpoint:GET:/api/users", "GET /api/users") in links(nodes, edges, "HTTP_CALLS")
    ping = by_qname(nodes, "endpoint:HEAD:/api/ping", "ENDPOINT")
    hits = [json.loads(text) for kind, text in graph.node_cells(ping["id"]) if kind == CELL["ENDPOINT_HIT"]]
    assert hits == [{"method": "HEAD", "path": "/api/ping", "file": "web/src/api/index.ts", "line": 3, "col": 10,
                     "confidence": "strong"}]


def test_positions_are_listed_one_based(built):
    graph, nodes, _ = built
    where = {n["qname"]: (n["path"], n["start_line"], n["end_line"]) for n in nodes
             if n["kind"] in (KIND["FUNCTION"], KIND["METHOD"])}
    assert where["web::src::api::http::getJson"] == ("web/src/api/http.ts", 4, 6)
    assert where["web::src::models::user::Entity::validate"] == ("web/src/models/user.ts", 9, 11)
    assert where["web::src::components::UserList::UserList"] == ("web/src/components/UserList.tsx", 4, 10)
    # A Vue file's script counts its lines from the top of the .vue file.
    assert where["web::src::App::refresh"] == ("web/src/App.vue", 8, 10)

    get_json = by_qname(nodes, "web::src::api::http::getJson", "FUNCTION")
    cells = graph.node_cells(get_json["id"])
    assert [text for kind, text in cells if kind == CELL["DOC"]] == ["Fetches JSON from the API."]
    assert [text for kind, text in cells if kind == CELL["IMPORTS"]] == ['["axios"]']


@pytest.mark.parametrize("lang, path, source", [
    ("typescript", "web/a.ts", "export function f(n: number) { return n; }\n"),
    ("js", "web/a.js", "export function f(n) { return n; }\n"),
    ("react", "web/a.jsx", "export function f() { return <b/>; }\n"),
    ("angular", "web/a.tsx", "export function f() { return <b/>; }\n"),
    ("vue", "web/a.vue", "<template><p/></template>\n<script>\nexport function f() {}\n</script>\n"),
])
def test_every_key_of_the_family_parses_alone(lang, path, source):
    records = json.loads(quarn_py.parse_file_to_json(source, path, lang))
    assert [(r["kind"], r["qname"]) for r in records] == [(KIND["MODULE"], "web::a"), (KIND["FUNCTION"], "web::a::f")]


@pytest.mark.parametrize("lang, path", [
    ("typescript", "web/L.js"), ("js", "web/L.js"), ("js", "web/L.mjs"), ("js", "web/L.cjs"), ("react", "web/L.js"),
])
def test_jsx_in_javascript_files_is_read(lang, path):
    source = "class L extends React.Component { render() { return (<div/>); } }\n"
    records = json.loads(quarn_py.parse_file_to_json(source, path, lang))
    assert [(r["kind"], r["qname"]) for r in records] == [
        (KIND["MODULE"], "web::L"), (KIND["CLASS"], "web::L::L"), (KIND["METHOD"], "web::L::L::render")]
