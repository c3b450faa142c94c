"""Builds the graph of a repository through quarn_py and reports on it."""

import argparse
import collections
import json
import os
import sys
import tempfile
import time

FIRST_FEW = 10


def parse_args(argv):
    parser = argparse.ArgumentParser(
        prog="scripts/run",
        description="Builds the graph of a repository, stores it in <repo>/.ai/quarn (unless TAVO_NO_PERSIST=1) "
                    "and reports what it found: counts per file type and node kind, the first routes and "
                    "cross-service links. The whole dense text goes to a file whose path is printed.")
    parser.add_argument("repo", nargs="?", default=".", help="the repository directory (default: .)")
    parser.add_argument("--dense-text", metavar="FILE",
                        help="where to write the dense text (default: a new file in the temporary directory)")
    return parser.parse_args(argv)


def counted(counter):
    """'name count' pairs, most frequent first, ties by name."""
    return "  ".join(f"{name} {count}" for name, count in sorted(counter.items(), key=lambda kv: (-kv[1], kv[0])))


def file_type(path):
    if path is None:
        return "(no file)"
    extension = os.path.splitext(path)[1]
    return extension if extension else os.path.basename(path)


def manifest_stamp(quarn_py, repo):
    """Identifies the stored manifest: every save replaces it with a new file."""
    try:
        stat = os.stat(os.path.join(quarn_py.default_gmap_dir(repo), "manifest.json"))
    except OSError:
        return None
    return stat.st_ino, stat.st_mtime_ns


def where_stored(quarn_py, repo, stamp_before):
    if os.environ.get("TAVO_NO_PERSIST") == "1":
        return "graph not stored (TAVO_NO_PERSIST=1)"
    gmap = quarn_py.default_gmap_dir(repo)
    stamp = manifest_stamp(quarn_py, repo)
    if stamp is not None and stamp != stamp_before:
        return f"graph stored in {gmap}"
    return f"graph not stored in {gmap} (see the warning above)"


def write_dense_text(graph, target):
    text = graph.dense_text()
    if target is None:
        handle, target = tempfile.mkstemp(prefix="quarn-dense-text-", suffix=".txt")
        os.close(handle)
    with open(target, "w", encoding="utf-8") as out:
        out.write(text)
    return target, text.count("\n")


def report(quarn_py, graph, repo, elapsed, stamp_before, dense_target):
    kinds = dict(quarn_py.kind_names())
    categories = dict(quarn_py.category_names())
    nodes = json.loads(graph.nodes_json())
    edges = json.loads(graph.edges_json())
    qnames = {node["id"]: node["qname"] for node in nodes}

    print(f"quarn_py {quarn_py.version()}: built {repo} in {elapsed:.2f} s")
    print(where_stored(quarn_py, repo, stamp_before))
    print(f"nodes {graph.node_count()}  edges {graph.edge_count()}  cross-service links {graph.cross_edge_count()}")
    print(f"nodes per file type: {counted(collections.Counter(file_type(n['path']) for n in nodes))}")
    print(f"nodes per kind: {counted(collections.Counter(kinds.get(n['kind'], 'UNKNOWN') for n in nodes))}")

    routes = [node["qname"] for node in nodes if kinds.get(node["kind"]) == "ROUTE"]
    print(f"routes: {len(routes)}")
    for qname in routes[:FIRST_FEW]:
        print(f"  {qname}")
    cross = edges[len(edges) - graph.cross_edge_count():]
    print(f"cross-service links: {len(cross)}")
    for edge in cross[:FIRST_FEW]:
        category = categories.get(edge["category"], "UNKNOWN")
        print(f"  {qnames.get(edge['from'], edge['from'])} --{category}--> {qnames.get(edge['to'], edge['to'])}")

    target, lines = write_dense_text(graph, dense_target)
    print(f"dense text ({lines} lines) written to {target}")


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    import quarn_py  # after the arguments, so that --help works before the module is built

    stamp_before = manifest_stamp(quarn_py, args.repo)
    started = time.monotonic()
    try:
        graph = quarn_py.generate(args.repo)
    except ValueError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    elapsed = time.monotonic() - started
    try:
        report(quarn_py, graph, args.repo, elapsed, stamp_before, args.dense_text)
    except OSError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
