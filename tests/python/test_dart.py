"""Dart repositories end to end: a Flutter-style app and a server it calls."""

import json

import quarn_py
from conftest import write_repo

CATEGORY = dict(quarn_py.category_names())
KIND = dict(quarn_py.kind_names())
CELL = {name: i for i, name in quarn_py.cell_type_names()}

FLUTTER_APP = {
    "lib/main.dart": '''
        import 'package:flutter/material.dart';
        import 'package:go_router/go_router.dart';
        import 'screens/home.dart';

        /// Every page of the app.
        final router = GoRouter(routes: [
          GoRoute(path: '/', builder: (context, state) => const HomeScreen()),
          GoRoute(path: '/users/:id', builder: (context, state) => UserScreen(id: state.params['id'])),
        ]);

        void main() {
          runApp(MaterialApp.router(routerConfig: router));
        }
        ''',
    "lib/screens/home.dart": '''
        import '../api/user_api.dart';

        /// The first screen.
        class HomeScreen extends StatelessWidget {
          const HomeScreen({super.key});

          @override
          Widget build(BuildContext context) {
            return Text('home');
          }
        }
        ''',
    "lib/api/user_api.dart": '''
        import 'package:dio/dio.dart';

        enum Role { admin, member }

        class UserApi {
          final Dio _dio;
          UserApi(this._dio);

          /// Loads one user.
          Future<Map> fetchUser(String id) async {
            final response = await _dio.get('/api/users/$id');
            return response.data;
          }

          Future<void> rename(String id, String name) async {
            await _dio.put('/users/$id', data: {'name': name});
          }
        }
        ''',
}

SERVER = {
    "bin/server.dart": '''
        import 'package:shelf_router/shelf_router.dart';
        import '../lib/users.dart';

        void main() async {
          final app = Router()
            ..get('/users/:id', getUser)
            ..put('/users/:id', renameUser);
          app.post('/users', createUser);
          await serve(app, 'localhost', 8080);
        }
        ''',
    "lib/users.dart": '''
        /// Answers one user.
        Future<Response> getUser(Request request, String id) async => Response.ok('{}');

        Future<Response> renameUser(Request request, String id) async => Response.ok('{}');
        ''',
}


def graph_rows(graph):
    nodes = json.loads(graph.nodes_json())
    names = {n["id"]: n["qname"] for n in nodes}
    edges = [(CATEGORY[e["category"]], names.get(e["from"]), names.get(e["to"]))
             for e in json.loads(graph.edges_json())]
    return nodes, edges


def test_flutter_app(tmp_path, no_persist):
    graph = quarn_py.generate(str(write_repo(tmp_path / "app", FLUTTER_APP)), incremental=False)
    nodes, edges = graph_rows(graph)
    located = {(KIND[n["kind"]], n["qname"]): (n["path"], n["start_line"], n["end_line"])
               for n in nodes if n["path"] is not None}
    # Lines are one-based; a method spans its signature and body, a function its signature only.
    assert located == {
        ("MODULE", "lib::main"): ("lib/main.dart", 1, 14),
        ("STATE_VAR", "lib::main::router"): ("lib/main.dart", 6, 9),
        ("FUNCTION", "lib::main::main"): ("lib/main.dart", 11, 11),
        ("MODULE", "lib::screens::home"): ("lib/screens/home.dart", 1, 12),
        ("CLASS", "lib::screens::home::HomeScreen"): ("lib/screens/home.dart", 4, 11),
        ("METHOD", "lib::screens::home::HomeScreen::build"): ("lib/screens/home.dart", 8, 10),
        ("MODULE", "lib::api::user_api"): ("lib/api/user_api.dart", 1, 19),
        ("ENUM", "lib::api::user_api::Role"): ("lib/api/user_api.dart", 3, 3),
        ("CLASS", "lib::api::user_api::UserApi"): ("lib/api/user_api.dart", 5, 18),
        ("METHOD", "lib::api::user_api::UserApi::fetchUser"): ("lib/api/user_api.dart", 10, 13),
        ("METHOD", "lib::api::user_api::UserApi::rename"): ("lib/api/user_api.dart", 15, 17),
    }
    # Relative imports reach their modules; package imports name no module of the repository.
    assert [e for e in edges if e[0] == "IMPORTS"] == [
        ("IMPORTS", "lib::main", "lib::screens::home"),
        ("IMPORTS", "lib::screens::home", "lib::api::user_api"),
    ]
    assert sorted(n["qname"] for n in nodes if KIND[n["kind"]] == "ROUTE") == ["ANY /", "ANY /users/:id"]
    assert [e for e in edges if e[0] == "CALLS"] == [
        ("CALLS", "lib::api::user_api::UserApi::fetchUser", "endpoint:GET:/api/users/${\u2026}"),
        ("CALLS", "lib::api::user_api::UserApi::rename", "endpoint:PUT:/users/${\u2026}"),
    ]
    assert ("INHERITS_FROM", "lib::screens::home::HomeScreen", None) in edges  # a base class from a package
    cells = graph.node_cells(graph.find_node("fetchUser"))
    assert [text for kind, text in cells if kind == CELL["DOC"]] == ["Loads one user."]


def test_app_calls_reach_the_server_routes(tmp_path, no_persist):
    server = write_repo(tmp_path / "server", SERVER)
    app = write_repo(tmp_path / "app", FLUTTER_APP)
    built = quarn_py.generate(str(server), incremental=False)
    _, server_edges = graph_rows(built)
    assert sorted(n["qname"] for n in json.loads(built.nodes_json()) if KIND[n["kind"]] == "ROUTE") == [
        "GET /users/:id", "POST /users", "PUT /users/:id"]
    assert ("IMPORTS", "bin::server", "lib::users") in server_edges

    _, edges = graph_rows(quarn_py.generate_many([str(server), str(app)]))
    assert sorted(e[1:] for e in edges if e[0] == "HTTP_CALLS") == [
        ("endpoint:GET:/api/users/${\u2026}", "GET /users/:id"),
        ("endpoint:PUT:/users/${\u2026}", "PUT /users/:id"),
    ]
