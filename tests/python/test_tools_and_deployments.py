"""Two repositories of one system: a tools repository (a click command-line tool, a Kubernetes
deployment and service) and an operations repository (a release script that runs the tool, a compose
file and a container-build file for the same web service). Both declare dependencies in package.json,
go.mod, pyproject.toml and Cargo.toml. Built together, the script's invocation reaches the command,
and the resources and packages both repositories name are linked across them."""

import json

import quarn_py
from conftest import write_repo

CATEGORY = {name: i for i, name in quarn_py.category_names()}
KIND = {name: i for i, name in quarn_py.kind_names()}

MANIFESTS = {
    "package.json": '''
        {
          "name": "{name}",
          "dependencies": {"react": "^18.2.0", "{npm}": "1.0.0"},
          "devDependencies": {"react": "^18.2.0"}
        }
        ''',
    "go.mod": '''
        module example.com/{name}

        go 1.22

        require (
            github.com/pkg/errors v0.9.1
            {gomod} v1.0.0 // indirect
        )
        ''',
    "pyproject.toml": '''
        [project]
        name = "{name}"
        dependencies = ["requests>=2.31", "{pypi}"]

        [tool.poetry.dependencies]
        python = "^3.11"
        ''',
    "Cargo.toml": '''
        [package]
        name = "{name}"

        [dependencies]
        serde = { version = "1", features = ["derive"] }
        {cargo} = "1"

        [[bin]]
        name = "{name}"
        ''',
}


def manifests(name, own):
    files = {}
    for path, template in MANIFESTS.items():
        text = template.replace("{name}", name)
        for ecosystem, package in own.items():
            text = text.replace("{" + ecosystem + "}", package)
        files[path] = text
    return files


TOOLS = {
    **manifests("tools", {"npm": "commander", "gomod": "github.com/spf13/cobra", "pypi": "click",
                          "cargo": "clap"}),
    "tools/cli.py": '''
        import click


        @click.group()
        def cli():
            pass


        @cli.command("sync")
        def sync():
            click.echo("synced")


        @click.command('prune')
        def prune():
            pass
        ''',
    "k8s/web.yaml": '''
        apiVersion: apps/v1
        kind: Deployment
        metadata:
          name: web
        spec:
          template:
            spec:
              containers:
                - name: web
                  image: registry.example.com/team/web:1.4
        ---
        apiVersion: v1
        kind: Service
        metadata:
          name: web
        ''',
}

OPS = {
    **manifests("ops", {"npm": "zx", "gomod": "golang.org/x/sync", "pypi": "fabric", "cargo": "anyhow"}),
    # Invocations are read from code files: the walk leaves shell scripts out, so the release runs
    # the tool from Python.
    "release/run.py": '''
        import os
        import subprocess


        def release():
            subprocess.call("sync", shell=True)
            os.system("prune --all")
        ''',
    "docker-compose.yml": '''
        services:
          web:
            build: ./web
            image: team/web:1.4
          db:
            image: postgres:16
        ''',
    "web/Dockerfile": '''
        FROM --platform=linux/amd64 python:3.12-slim
        COPY . /app
        ''',
}

SHARED_PACKAGES = ["package:cargo:serde", "package:gomod:github.com/pkg/errors", "package:npm:react",
                   "package:pypi:requests"]


def framework_nodes(graph, kinds):
    names = {i: name for name, i in KIND.items()}
    return sorted((names[n["kind"]], n["qname"]) for n in json.loads(graph.nodes_json())
                  if names.get(n["kind"]) in kinds)


def links(graph, categories):
    qnames = {n["id"]: n["qname"] for n in json.loads(graph.nodes_json())}
    return sorted((name, qnames[e["from"]], qnames[e["to"]]) for e in json.loads(graph.edges_json())
                  for name in categories if e["category"] == CATEGORY[name])


def packages(own):
    return sorted(SHARED_PACKAGES + [f"package:{ecosystem}:{name}" for ecosystem, name in own])


def test_repositories_built_together_link_commands_resources_and_packages(tmp_path, no_persist):
    tools = write_repo(tmp_path / "tools", TOOLS)
    ops = write_repo(tmp_path / "ops", OPS)
    merged = quarn_py.generate_many([str(tools), str(ops)])

    assert links(merged, ["CLI_INVOKES"]) == [("CLI_INVOKES", "cli_invoke:sync", "cli:sync")]
    # The compose file and the container-build file each name the web image: two entries in ops.
    assert links(merged, ["SHARES_INFRA_REF"]) == [
        ("SHARES_INFRA_REF", "infra:image:web", "infra:image:web"),
        ("SHARES_INFRA_REF", "infra:image:web", "infra:image:web"),
        ("SHARES_INFRA_REF", "infra:service:web", "infra:service:web"),
    ]
    assert links(merged, ["SHARES_DEPENDENCY"]) == [("SHARES_DEPENDENCY", q, q) for q in SHARED_PACKAGES]


def test_each_repository_yields_its_commands_resources_and_packages(tmp_path, no_persist):
    tools = quarn_py.generate(str(write_repo(tmp_path / "tools", TOOLS)), incremental=False)
    assert framework_nodes(tools, {"CLI_COMMAND", "CLI_INVOCATION"}) == [
        ("CLI_COMMAND", "cli:prune"), ("CLI_COMMAND", "cli:sync")]
    assert framework_nodes(tools, {"INFRA_RESOURCE"}) == [
        ("INFRA_RESOURCE", "infra:deployment:web"), ("INFRA_RESOURCE", "infra:image:web"),
        ("INFRA_RESOURCE", "infra:service:web")]
    assert [q for _, q in framework_nodes(tools, {"PACKAGE_DEP"})] == packages(
        [("npm", "commander"), ("gomod", "github.com/spf13/cobra"), ("pypi", "click"), ("cargo", "clap")])
    assert links(tools, ["INFRA_REFERENCES"]) == [("INFRA_REFERENCES", "infra:deployment:web", "infra:image:web")]
    # Each manifest depends on what it declares; the binary's name is no dependency.
    depends = links(tools, ["DEPENDS_ON"])
    assert ("DEPENDS_ON", "Cargo", "package:cargo:serde") in depends
    assert ("DEPENDS_ON", "package", "package:npm:react") in depends
    assert len(depends) == 8

    ops = quarn_py.generate(str(write_repo(tmp_path / "ops", OPS)), incremental=False)
    # "prune --all" is not the command "prune": invocations pair by their whole text.
    assert framework_nodes(ops, {"CLI_COMMAND", "CLI_INVOCATION"}) == [
        ("CLI_INVOCATION", "cli_invoke:prune --all"), ("CLI_INVOCATION", "cli_invoke:sync")]
    assert framework_nodes(ops, {"INFRA_RESOURCE"}) == [
        ("INFRA_RESOURCE", "infra:image:postgres"), ("INFRA_RESOURCE", "infra:image:python"),
        ("INFRA_RESOURCE", "infra:image:web"), ("INFRA_RESOURCE", "infra:image:web"),
        ("INFRA_RESOURCE", "infra:service:db"), ("INFRA_RESOURCE", "infra:service:web")]
    assert links(ops, ["INFRA_REFERENCES"]) == [
        ("INFRA_REFERENCES", "infra:image:web", "infra:image:python"),
        ("INFRA_REFERENCES", "infra:service:db", "infra:image:postgres"),
        ("INFRA_REFERENCES", "infra:service:web", "infra:image:web")]
    assert links(ops, ["CLI_INVOKES", "SHARES_INFRA_REF", "SHARES_DEPENDENCY"]) == []
