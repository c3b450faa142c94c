"""A PHP repository end to end: a Laravel-style route file and controller, and a controller routed by
attributes."""

import json

import quarn_py
from conftest import write_repo

CATEGORY = dict(quarn_py.category_names())
KIND = dict(quarn_py.kind_names())

SHOP = {
    "app/Http/Controllers/UserController.php": '''
        <?php

        namespace App\\Http\\Controllers;

        use App\\Models\\User;

        /** Users of the shop. */
        class UserController extends Controller
        {
            public function index()
            {
                return $this->page(User::all());
            }

            public function show($id)
            {
                return format_user($this->find($id));
            }

            private function page($users) { return $users; }

            private function find($id) { return User::find($id); }
        }

        function format_user($user) { return $user; }
        ''',
    "routes/web.php": '''
        <?php

        use App\\Http\\Controllers\\UserController;
        use Illuminate\\Support\\Facades\\Route;

        Route::get('/users', [UserController::class, 'index']);
        Route::get('/users/{id}', 'App\\Http\\Controllers\\UserController@show');
        Route::resource('photos', PhotoController::class);
        ''',
    "src/Controller/BlogController.php": '''
        <?php

        namespace App\\Controller;

        use Symfony\\Component\\Routing\\Attribute\\Route;

        class BlogController
        {
            #[Route('/blog/{slug}', methods: ['GET', 'HEAD'])]
            public function show(string $slug): Response
            {
                return $this->render($slug);
            }

            public function render(string $slug): Response { return new Response($slug); }
        }
        ''',
}

USERS = "app::Http::Controllers::UserController"
BLOG = "src::Controller::BlogController"


def test_laravel_and_attribute_routes(tmp_path, no_persist):
    graph = quarn_py.generate(str(write_repo(tmp_path / "shop", SHOP)), incremental=False)
    nodes = json.loads(graph.nodes_json())
    names = {n["id"]: n["qname"] for n in nodes}
    edges = [(CATEGORY[e["category"]], names.get(e["from"]), names.get(e["to"]))
             for e in json.loads(graph.edges_json())]
    located = {(KIND[n["kind"]], n["qname"]): (n["path"], n["start_line"], n["end_line"])
               for n in nodes if n["path"] is not None and KIND[n["kind"]] != "MODULE"}
    users_file, blog_file = "app/Http/Controllers/UserController.php", "src/Controller/BlogController.php"
    # A namespace is named from the root; declarations after an unbraced one keep their file's name.
    assert located == {
        ("PACKAGE", "App::Http::Controllers"): (users_file, 3, 3),
        ("CLASS", f"{USERS}::UserController"): (users_file, 8, 23),
        ("METHOD", f"{USERS}::UserController::index"): (users_file, 10, 13),
        ("METHOD", f"{USERS}::UserController::show"): (users_file, 15, 18),
        ("METHOD", f"{USERS}::UserController::page"): (users_file, 20, 20),
        ("METHOD", f"{USERS}::UserController::find"): (users_file, 22, 22),
        ("FUNCTION", f"{USERS}::format_user"): (users_file, 25, 25),
        ("PACKAGE", "App::Controller"): (blog_file, 3, 3),
        ("CLASS", f"{BLOG}::BlogController"): (blog_file, 7, 16),
        ("METHOD", f"{BLOG}::BlogController::show"): (blog_file, 9, 13),
        ("METHOD", f"{BLOG}::BlogController::render"): (blog_file, 15, 15),
    }
    assert sorted(n["qname"] for n in nodes if KIND[n["kind"]] == "ROUTE") == [
        "DELETE photos", "GET /blog/{slug}", "GET /users", "GET /users/{id}", "GET photos", "HEAD /blog/{slug}",
        "PATCH photos", "POST photos", "PUT photos"]

    # The route file's controller import, the controller actions its routes name, the calls inside.
    assert ("IMPORTS", "routes::web", f"{USERS}::UserController") in edges
    assert sorted(e[1:] for e in edges if e[0] == "HANDLED_BY") == [
        ("GET /blog/{slug}", f"{BLOG}::BlogController"),
        ("GET /blog/{slug}", f"{BLOG}::BlogController::show"),
        ("GET /users", f"{USERS}::UserController::index"),
        ("GET /users/{id}", f"{USERS}::UserController::show"),
        ("HEAD /blog/{slug}", f"{BLOG}::BlogController"),
        ("HEAD /blog/{slug}", f"{BLOG}::BlogController::show"),
    ]
    assert sorted(e[1:] for e in edges if e[0] == "CALLS") == [
        (f"{USERS}::UserController::index", f"{USERS}::UserController::page"),
        (f"{USERS}::UserController::show", f"{USERS}::UserController::find"),
        (f"{USERS}::UserController::show", f"{USERS}::format_user"),
        (f"{BLOG}::BlogController::show", f"{BLOG}::BlogController::render"),
    ]
    doc = [text for kind, text in graph.node_cells(graph.find_node("UserController"))
           if dict(quarn_py.cell_type_names())[kind] == "DOC"]
    assert doc == ["Users of the shop."]
