import json
import textwrap

import pytest

import quarn_py

FIXTURE_FILES = {
    "app/__init__.py": "",
    "app/models.py": '''
        class User:
            """A person who signs in."""

            def __init__(self, name):
                self.name = name

            def greet(self):
                return format_name(self.name)


        def format_name(name):
            return name.title()
        ''',
    "app/service.py": '''
        from app.models import User


        def main():
            user = User("a")
            return user.greet()
        ''',
}


def write_repo(root, files=FIXTURE_FILES):
    for rel, text in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(textwrap.dedent(text).lstrip("\n"))
    return root


@pytest.fixture
def no_persist(monkeypatch):
    monkeypatch.setenv("TAVO_NO_PERSIST", "1")


@pytest.fixture
def repo(tmp_path):
    return write_repo(tmp_path / "repo")


@pytest.fixture
def graph(repo, no_persist):
    return quarn_py.generate(str(repo), incremental=False)


@pytest.fixture
def nodes(graph):
    return json.loads(graph.nodes_json())


def node_named(nodes, name):
    return next(n for n in nodes if n["name"] == name)
