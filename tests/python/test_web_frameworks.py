"""A web shop built end to end: an Express server and Next.js route files serve the API; a React client,
an Angular client and a Vue client call it. Server routes come out with their methods, client calls as
endpoints linked to them, and each client's components, hooks or composables, client-side routes and
injected services as framework nodes."""

import json

import pytest

import quarn_py
from conftest import write_repo

CATEGORY = {name: i for i, name in quarn_py.category_names()}
CELL = {name: i for i, name in quarn_py.cell_type_names()}
KIND = {name: i for i, name in quarn_py.kind_names()}
KIND_NAME = {i: name for name, i in KIND.items()}

FILES = {
    "server/app.js": '''
        const express = require('express');
        const app = express();

        app.get('/api/users', listUsers);
        app.post('/api/users', createUser);
        app.delete('/api/users/:id', removeUser);

        app.listen(3000);
        ''',
    "pages/api/health.ts": '''
        export default function handler(req, res) {
          res.status(200).json({ ok: true });
        }
        ''',
    "app/api/orders/[id]/route.ts": '''
        export async function GET(request: Request) {
          return Response.json({});
        }

        export async function DELETE(request: Request) {
          return new Response(null, { status: 204 });
        }
        ''',
    "web/src/api.ts": '''
        export function fetchUsers() {
          return fetch('/api/users');
        }

        export function addUser(user) {
          return fetch('/api/users', { method: 'POST', body: JSON.stringify(user) });
        }

        export function cancelOrder(id: string) {
          return fetch(`/api/orders/${id}`, { method: 'DELETE' });
        }

        export function health() {
          return fetch('/api/health');
        }
        ''',
    "web/src/components/UserList.tsx": '''
        import { fetchUsers } from '../api';

        export function useUsers() {
          return fetchUsers();
        }

        export function UserList() {
          const users = useUsers();
          return <ul>{users}</ul>;
        }
        ''',
    "web/src/App.tsx": '''
        import { Routes, Route } from 'react-router-dom';
        import { UserList } from './components/UserList';

        export default function App() {
          return (
            <Routes>
              <Route path="/users" element={<UserList />} />
              <Route path="/orders/:id" element={<Order />} />
            </Routes>
          );
        }

        export function renderUsers() {
          return UserList();
        }
        ''',
    "ng/src/app/user.service.ts": '''
        import { Injectable } from '@angular/core';
        import { HttpClient } from '@angular/common/http';

        @Injectable({ providedIn: 'root' })
        export class UserService {
          constructor(private http: HttpClient) {}

          create(body: unknown) {
            return this.http.post('/api/users', body);
          }
        }
        ''',
    "ng/src/app/users.component.ts": '''
        import { Component } from '@angular/core';
        import { UserService } from './user.service';

        @Component({
          selector: 'app-users',
          template: `<button (click)="add()">Add</button>`,
        })
        export class UsersComponent {
          constructor(private users: UserService) {}

          add() {
            return this.users.create({});
          }
        }
        ''',
    "ng/src/app/auth.guard.ts": '''
        export class AuthGuard implements CanActivate {
          canActivate() {
            return true;
          }
        }
        ''',
    "ng/src/app/app.routes.ts": '''
        import { Routes } from '@angular/router';
        import { UsersComponent } from './users.component';

        export const routes: Routes = [
          { path: '', component: UsersComponent },
          { path: 'admin', component: UsersComponent, canActivate: [AuthGuard] },
        ];
        ''',
    "vue/src/components/UserCard.vue": '''
        <template>
          <router-link :to="{ path: '/users' }">{{ user.name }}</router-link>
        </template>

        <script setup lang="ts">
        import { useUser } from '../composables/user';

        const user = useUser();
        </script>
        ''',
    "vue/src/composables/user.ts": '''
        export function useUser() {
          return fetch('/api/users');
        }
        ''',
    "vue/src/router.ts": '''
        import UserCard from './components/UserCard.vue';

        export const Home = defineComponent({ name: 'Home' });

        export const routes = [
          { path: '/', component: Home },
          { path: '/users/:id', component: UserCard },
        ];
        ''',
}


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    with pytest.MonkeyPatch.context() as env:
        env.setenv("TAVO_NO_PERSIST", "1")
        repo = write_repo(tmp_path_factory.mktemp("shop") / "repo", FILES)
        graph = quarn_py.generate(str(repo), incremental=False)
    return graph, json.loads(graph.nodes_json()), json.loads(graph.edges_json())


def of_kind(nodes, kind):
    return sorted(n["qname"] for n in nodes if n["kind"] == KIND[kind])


def node(nodes, qname, kind):
    [found] = [n for n in nodes if n["qname"] == qname and n["kind"] == KIND[kind]]
    return found


def cells(graph, found, cell_type):
    return [text for kind, text in graph.node_cells(found["id"]) if kind == CELL[cell_type]]


def links(nodes, edges, category):
    """(from kind, from qname, to kind, to qname) of every edge of the category."""
    by_id = {n["id"]: n for n in nodes}

    def named(node_id):
        return (KIND_NAME[by_id[node_id]["kind"]], by_id[node_id]["qname"])

    return {named(e["from"]) + named(e["to"]) for e in edges if e["category"] == CATEGORY[category]}



def test_server_routes_carry_their_methods(built):
    graph, nodes, _ = built
    assert {"route:/api/users", "route:/api/users/:id", "route:/api/health",
            "route:/api/orders/:id"} <= set(of_kind(nodes, "ROUTE"))

    def methods(qname, file):
        texts = cells(graph, node(nodes, qname, "ROUTE"), "ROUTE_METHOD")
        return [c["method"] for c in map(json.loads, texts) if c["file"] == file]

    assert methods("route:/api/users", "server/app.js") == ["GET", "POST"]
    assert methods("route:/api/users/:id", "server/app.js") == ["DELETE"]
    # A pages/api file with a default export serves GET; an app/api route file what it exports.
    assert cells(graph, node(nodes, "route:/api/health", "ROUTE"), "ROUTE_METHOD") == [
        '{"method":"GET","handler":"","file":"pages/api/health.ts","line":0,"col":0}']
    assert methods("route:/api/orders/:id", "app/api/orders/[id]/route.ts") == ["GET", "DELETE"]


def test_client_calls_are_endpoints_linked_to_the_routes(built):
    graph, nodes, edges = built
    assert links(nodes, edges, "HTTP_CALLS") >= {
        ("ENDPOINT", "endpoint:GET:/api/users", "ROUTE", "route:/api/users"),
        ("ENDPOINT", "endpoint:POST:/api/users", "ROUTE", "route:/api/users"),
        ("ENDPOINT", "endpoint:GET:/api/health", "ROUTE", "route:/api/health"),
        ("ENDPOINT", "endpoint:DELETE:/api/orders/${…}", "ROUTE", "route:/api/orders/:id"),
    }
    hits = [json.loads(text) for text in cells(graph, node(nodes, "endpoint:GET:/api/health", "ENDPOINT"),
                                               "ENDPOINT_HIT")]
    assert hits == [{"method": "GET", "path": "/api/health", "file": "web/src/api.ts", "line": 14, "col": 10,
                     "confidence": "strong"}]
    # The React and the Angular client post to one endpoint, which reaches the Express route.
    posts = [json.loads(text)["file"] for text in cells(graph, node(nodes, "endpoint:POST:/api/users", "ENDPOINT"),
                                                        "ENDPOINT_HIT")]
    assert sorted(posts) == ["ng/src/app/user.service.ts", "web/src/api.ts"]
    assert links(nodes, edges, "CALLS") >= {
        ("FUNCTION", "web::src::api::addUser", "ENDPOINT", "endpoint:POST:/api/users"),
        ("METHOD", "ng::src::app::user.service::UserService::create", "ENDPOINT", "endpoint:POST:/api/users"),
    }


def test_react_components_hooks_and_client_routes(built):
    graph, nodes, edges = built
    assert {"web::src::App::App", "web::src::components::UserList::UserList"} <= set(of_kind(nodes, "COMPONENT"))
    assert "web::src::components::UserList::useUsers" in of_kind(nodes, "HOOK")
    assert {"GET /users", "GET /orders/:id"} <= set(of_kind(nodes, "ROUTE"))
    assert set(cells(graph, node(nodes, "GET /users", "ROUTE"), "ROUTE_METHOD")) == {"GET"}
    # Calls still reach the functions, not the component and hook nodes of the same names.
    calls = links(nodes, edges, "CALLS")
    assert ("FUNCTION", "web::src::App::renderUsers",
            "FUNCTION", "web::src::components::UserList::UserList") in calls
    assert ("FUNCTION", "web::src::components::UserList::UserList",
            "FUNCTION", "web::src::components::UserList::useUsers") in calls
    assert not {c for c in calls if c[2] in ("COMPONENT", "HOOK")}


def test_vue_components_composables_and_client_routes(built):
    _, nodes, _ = built
    assert {"vue::src::components::UserCard::UserCard", "vue::src::router::Home"} <= set(of_kind(nodes, "COMPONENT"))
    assert of_kind(nodes, "COMPOSABLE") == ["vue::src::composables::user::useUser",
                                            "web::src::components::UserList::useUsers"]
    # The router's table and the template's link.
    assert {"GET /", "GET /users/:id", "GET /users"} <= set(of_kind(nodes, "ROUTE"))


def test_angular_declarations_routes_and_injected_services(built):
    _, nodes, edges = built
    assert "ng::src::app::users.component::UsersComponent" in of_kind(nodes, "COMPONENT")
    assert of_kind(nodes, "SERVICE") == ["ng::src::app::user.service::UserService"]
    assert of_kind(nodes, "GUARD") == ["ng::src::app::auth.guard::AuthGuard"]
    assert {"GET /", "GET /admin"} <= set(of_kind(nodes, "ROUTE"))
    assert links(nodes, edges, "INJECTS") == {
        ("CLASS", "ng::src::app::users.component::UsersComponent", "CLASS", "ng::src::app::user.service::UserService")}
