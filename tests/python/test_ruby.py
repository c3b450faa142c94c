"""A small Rails-and-Sinatra repository built end to end: declarations, requires, calls and routes."""

import pytest

import quarn_py
from conftest import build_repo, node_of

CATEGORY = {name: i for i, name in quarn_py.category_names()}
KIND = {name: i for i, name in quarn_py.kind_names()}

FILES = {
    "config/routes.rb": """
        Rails.application.routes.draw do
          root 'pages#home'
          get 'photos/:id', to: 'photos#show'
          post '/photos' => 'photos#create'
          resources :comments
        end
        """,
    "app/controllers/photos_controller.rb": """
        require 'lib/storage'

        class PhotosController < ApplicationController
          def show
            load_photo
            Photo.find(params[:id])
          end

          def create
            self.load_photo
          end

          private

          def load_photo; end
        end
        """,
    "app/controllers/pages_controller.rb": """
        class PagesController < ApplicationController
          def home; end
        end
        """,
    "lib/storage.rb": """
        module Storage
          # Where photos live.
          def self.bucket; end
        end

        def storage_path
          normalise(Storage.bucket)
        end

        def normalise; end
        """,
    "app.rb": """
        get '/health' do
          'ok'
        end
        """,
}


@pytest.fixture
def built(tmp_path, no_persist):
    return build_repo(tmp_path / "repo", FILES)


def test_declarations_with_one_based_lines(built):
    _, nodes, edges = built
    photos = "app::controllers::photos_controller"
    show = node_of(nodes, f"{photos}::PhotosController::show", "METHOD")
    assert (show["path"], show["start_line"], show["end_line"]) == ("app/controllers/photos_controller.rb", 4, 7)
    assert node_of(nodes, "lib::storage::Storage", "PACKAGE")["start_line"] == 1
    assert node_of(nodes, "lib::storage::Storage::bucket", "METHOD")["start_line"] == 3
    assert node_of(nodes, "lib::storage::storage_path", "FUNCTION")
    assert ("lib::storage", "lib::storage::Storage", CATEGORY["CONTAINS"]) in edges
    assert (f"{photos}::PhotosController::show", "data_entity:sql:Photo", CATEGORY["ACCESSES_DATA"]) in edges


def test_requires_and_calls_resolve(built):
    _, _, edges = built
    photos = "app::controllers::photos_controller::PhotosController"
    assert ("app::controllers::photos_controller", "lib::storage", CATEGORY["IMPORTS"]) in edges
    assert (f"{photos}::create", f"{photos}::load_photo", CATEGORY["CALLS"]) in edges
    assert ("lib::storage::storage_path", "lib::storage::normalise", CATEGORY["CALLS"]) in edges


def test_routes_and_their_handlers(built):
    _, nodes, edges = built
    routes = sorted(n["qname"] for n in nodes if n["kind"] == KIND["ROUTE"])
    assert routes == ["ANY /comments", "GET /", "GET /health", "GET /photos/:id", "POST /photos"]
    photos = "app::controllers::photos_controller::PhotosController"
    assert ("GET /photos/:id", f"{photos}::show", CATEGORY["HANDLED_BY"]) in edges
    assert ("POST /photos", f"{photos}::create", CATEGORY["HANDLED_BY"]) in edges
    assert ("GET /", "app::controllers::pages_controller::PagesController::home", CATEGORY["HANDLED_BY"]) in edges
