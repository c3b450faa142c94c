#!/usr/bin/env python3
"""Digests of everything a build of a tree shows, to tell that a change to the build left its output
byte for byte as it was:  PYTHONPATH=<build>/py bench/digest.py TREE...

For each tree it prints one line of SHA-256 digests (first 16 hex digits) of the full build's
nodes_json, edges_json and dense_text_full and of the stored shard bytes, and checks on the way that:
  - the graph loaded back from the store reads the same;
  - an incremental build from an empty parse cache, one from the cache it filled, and a rebuild that
    loads the graph a build of the same inputs stored read the same;
  - after one file changed, the incremental build reads the same as a clean build of the changed tree.
The tree is changed in place and put back, and its .ai/ is removed at the end: use a copy.
Identities depend on the tree's path, so compare digests of one path only.
"""

import hashlib
import os
import shutil
import sys
import tempfile

import quarn_py


def short(text):
    return hashlib.sha256(text.encode("utf-8", "surrogatepass")).hexdigest()[:16]


def graph_digest(graph):
    return (short(graph.nodes_json()), short(graph.edges_json()), short(graph.dense_text_full()))


def store_digest(graph, directory):
    graph.save_to(directory)
    digest = hashlib.sha256()
    for name in sorted(os.listdir(directory)):
        with open(os.path.join(directory, name), "rb") as shard:
            digest.update(name.encode() + b"\0" + shard.read())
    return digest.hexdigest()[:16]


def changed_file(tree):
    """The first source file of the tree in path order whose language has a front end."""
    for base, dirs, files in sorted(os.walk(tree)):
        dirs.sort()
        for name in sorted(files):
            if os.path.splitext(name)[1] in (".py", ".ts", ".js", ".go", ".java", ".rs", ".rb", ".php"):
                return os.path.join(base, name)
    return None


def check(tree):
    failures = []
    quarn_py_cache = os.path.join(tree, ".ai")
    shutil.rmtree(quarn_py_cache, ignore_errors=True)
    full = graph_digest(quarn_py.generate(tree, incremental=False))
    with tempfile.TemporaryDirectory() as gmap:
        stored = store_digest(quarn_py.generate(tree, incremental=False), gmap)
        if graph_digest(quarn_py.load_from_gmap(gmap)) != full:
            failures.append("loaded graph differs from the build")
    if graph_digest(quarn_py.generate(tree, incremental=True)) != full:
        failures.append("incremental build from an empty cache differs")
    if graph_digest(quarn_py.generate(tree, incremental=True)) != full:
        failures.append("incremental build from a full cache differs")
    del os.environ["TAVO_NO_PERSIST"]
    try:
        quarn_py.generate(tree, incremental=True)  # stores the graph under the key of its inputs
        if graph_digest(quarn_py.generate(tree, incremental=True)) != full:
            failures.append("rebuild that loaded the stored graph differs")
    finally:
        os.environ["TAVO_NO_PERSIST"] = "1"

    path = changed_file(tree)
    if path is not None:
        with open(path, "rb") as f:
            original = f.read()
        try:
            with open(path, "ab") as f:
                f.write(b"\n\n" + (b"# changed\n" if path.endswith((".py", ".rb")) else b"// changed\n"))
            incremental = graph_digest(quarn_py.generate(tree, incremental=True))
            if incremental != graph_digest(quarn_py.generate(tree, incremental=False)):
                failures.append(f"incremental build after {path} changed differs from a clean build")
        finally:
            with open(path, "wb") as f:
                f.write(original)
    shutil.rmtree(quarn_py_cache, ignore_errors=True)
    return full, stored, failures


def main(trees):
    os.environ["TAVO_NO_PERSIST"] = "1"
    ok = True
    for tree in trees:
        (nodes, edges, dense), stored, failures = check(tree)
        print(f"{tree}: nodes {nodes} edges {edges} dense {dense} store {stored}", flush=True)
        for failure in failures:
            print(f"  FAILED: {failure}", flush=True)
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
