"""Builds the graph of a repository through quarn_py and reports on it."""

import sys
import time

import quarn_py


def main() -> int:
    repo = sys.argv[1] if len(sys.argv) > 1 else "."
    started = time.monotonic()
    graph = quarn_py.generate(repo)
    elapsed = time.monotonic() - started
    print(f"quarn_py {quarn_py.version()}: built {repo} in {elapsed:.2f} s")
    print(f"nodes: {graph.node_count()}  edges: {graph.edge_count()}  cross edges: {graph.cross_edge_count()}")
    print()
    lines = graph.dense_text().splitlines()
    print("\n".join(lines[:40]))
    if len(lines) > 40:
        print(f"... ({len(lines) - 40} more lines)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
