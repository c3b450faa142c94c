"""The main command (scripts/run): builds the graph of a repository through quarn_py and answers what
it holds: files and nodes per file type, routes with their handlers, cross-service links from caller
to callee, and the counts the graph knows to be partial."""

import argparse
import collections
import json
import os
import pathlib
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
FIRST_FEW = 10
# Where the dense text goes unless --dense-text names a file: beside the stored graph.
DENSE_TEXT = (".ai", "quarn", "dense_text.txt")
# The cross-graph links from a client to the service that answers it; the other cross-graph edges
# (tests, documentation, names shared between repositories) are only counted.
SERVICE_LINKS = ("HTTP_CALLS", "GRPC_CALLS", "QUEUE_FLOWS", "GRAPHQL_CALLS", "WS_CONNECTS", "EVENT_FLOWS",
                 "CLI_INVOKES")
# The edges through which code reaches a client node, or a service node reaches its code.
CALLER_EDGES = ("CALLS", "USES")
CALLEE_EDGES = ("HANDLED_BY",)


def value(text):
    """An option's value: refused when empty, so that `--dense-text=` is not taken for a file."""
    if not text:
        raise argparse.ArgumentTypeError("expected a value")
    return text


def parse_args(argv):
    parser = argparse.ArgumentParser(
        prog="scripts/run",
        description="Sets up and builds quarn_py, builds the graph of a repository, stores it in "
                    "<repo>/.ai/quarn (unless TAVO_NO_PERSIST=1) and reports what it found: files and nodes "
                    "per file type, routes with their handlers, cross-service links from caller to callee, and "
                    "the counts known to be partial. The whole dense text goes to a file whose path is printed.")
    parser.add_argument("repo", nargs="?", type=value, default=os.getcwd(),
                        help="the repository directory (default: the current directory)")
    parser.add_argument("--dense-text", metavar="FILE", type=value,
                        help="where to write the dense text (default: <repo>/.ai/quarn/dense_text.txt)")
    # scripts/run's own: set up and build first, then use the module just built.
    parser.add_argument("--set-up", action="store_true", help=argparse.SUPPRESS)
    return parser.parse_args(argv)


def set_up():
    """Runs scripts/setup (one line per stage, its output in a log) and puts its module on the path."""
    if subprocess.run([str(ROOT / "scripts/setup")]).returncode != 0:
        raise SystemExit(1)
    build_dir = pathlib.Path(os.environ.get("QUARN_BUILD_DIR", ROOT / "build"))
    sys.path.insert(0, str(build_dir / "py"))


def counted(counter):
    """'name count' pairs, most frequent first, ties by name."""
    return "  ".join(f"{name} {count}" for name, count in sorted(counter.items(), key=lambda kv: (-kv[1], kv[0])))


def plural(count, word):
    return f"{count} {word}" if count == 1 else f"{count} {word}s"


def printable(text):
    """The text with each character a terminal would not show as one (a line feed in a name found in
    a string literal) written as its escape, so that every item of the report stays on its line."""
    return "".join(c if c.isprintable() else repr(c)[1:-1] for c in text)


def file_type(path):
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


def write_below(repo, parts, text):
    """Writes text to the file repo/parts[0]/.../parts[-1], making the directories, through none of
    them a link: a repository may hold links that point out of it. The file is replaced whole."""
    directory = os.open(repo, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for name in parts[:-1]:
            try:
                os.mkdir(name, dir_fd=directory)
            except FileExistsError:
                pass
            below = os.open(name, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=directory)
            os.close(directory)
            directory = below
        temp = f".{parts[-1]}.{os.getpid()}.tmp"
        handle = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o644, dir_fd=directory)
        try:
            with os.fdopen(handle, "w", encoding="utf-8") as out:
                out.write(text)
            os.replace(temp, parts[-1], src_dir_fd=directory, dst_dir_fd=directory)
        except BaseException:
            os.unlink(temp, dir_fd=directory)
            raise
    finally:
        os.close(directory)
    return os.path.join(repo, *parts)


def write_dense_text(graph, repo, target):
    text = graph.dense_text()
    try:
        if target is None:
            target = write_below(repo, DENSE_TEXT, text)
        else:
            with open(target, "w", encoding="utf-8") as out:
                out.write(text)
    except OSError as error:
        where = target or os.path.join(repo, *DENSE_TEXT)
        raise OSError(f"the dense text could not be written to {where}: {error.strerror or error}") from error
    return target, text.count("\n")


class Graph:
    """The nodes and edges of a built graph, with what the report looks up."""

    def __init__(self, quarn_py, graph):
        kinds = dict(quarn_py.kind_names())
        self.categories = dict(quarn_py.category_names())
        self.nodes = json.loads(graph.nodes_json())
        edges = json.loads(graph.edges_json())
        cross_count = graph.cross_edge_count()
        self.inner = edges[:len(edges) - cross_count]
        self.cross = edges[len(edges) - cross_count:]
        self.by_id = {}
        for node in self.nodes:
            node["kind"] = kinds.get(node["kind"], "UNKNOWN")
            node["qname"] = printable(node["qname"])
            if node["path"] is not None:
                node["path"] = printable(node["path"])
            self.by_id.setdefault(node["id"], node)
        self.into = collections.defaultdict(list)
        self.out_of = collections.defaultdict(list)
        for edge in self.inner:
            category = self.category(edge)
            self.into[edge["to"]].append((category, edge["from"]))
            self.out_of[edge["from"]].append((category, edge["to"]))

    def category(self, edge):
        return self.categories.get(edge["category"], "UNKNOWN")

    def qname(self, node_id):
        node = self.by_id.get(node_id)
        return node["qname"] if node else str(node_id)

    def located(self, node_id):
        """The qname, with the file and 1-based line where the node has them."""
        node = self.by_id.get(node_id)
        if node is None:
            return str(node_id)
        if node["path"] is None:
            return node["qname"]
        return f"{node['qname']} ({node['path']}:{node['start_line']})"

    def callers(self, node_id):
        return [source for category, source in self.into[node_id] if category in CALLER_EDGES]

    def handlers(self, node_id):
        return [target for category, target in self.out_of[node_id] if category in CALLEE_EDGES]


def report_files(g):
    files = collections.defaultdict(set)
    nodes = collections.Counter()
    for node in g.nodes:
        kind = "(no file)" if node["path"] is None else file_type(node["path"])
        nodes[kind] += 1
        if node["path"] is not None:
            files[kind].add(node["path"])
    print("files and nodes per file type:")
    for kind, count in sorted(nodes.items(), key=lambda kv: (kv[0] == "(no file)", -kv[1], kv[0])):
        what = plural(len(files[kind]), "file") if kind in files else "routes, endpoints and other framework nodes"
        print(f"  {kind:10} {plural(count, 'node'):>12}  {what}")
    print(f"nodes per kind: {counted(collections.Counter(node['kind'] for node in g.nodes))}")


def report_routes(g):
    routes = [node for node in g.nodes if node["kind"] == "ROUTE"]
    print(f"routes: {len(routes)}")
    for route in routes[:FIRST_FEW]:
        handlers = ", ".join(g.located(handler) for handler in g.handlers(route["id"]))
        print(f"  {g.located(route['id'])}" + (f"  handled by {handlers}" if handlers else ""))


def link_line(g, edge):
    """caller -> client -CATEGORY-> service -> handler, each end as far as the graph knows it."""
    callers = g.callers(edge["from"])
    handlers = g.handlers(edge["to"])
    line = " ".join([*(f"{g.located(caller)} ->" for caller in callers[:1]), g.qname(edge["from"]),
                     f"-{g.category(edge)}->", g.qname(edge["to"]),
                     *(f"-> {g.located(handler)}" for handler in handlers[:1])])
    return line if callers or handlers else line + "  (by name only)"


def report_links(g, coverage):
    links = [edge for edge in g.cross if g.category(edge) in SERVICE_LINKS]
    by_name = sum(1 for edge in links if not g.callers(edge["from"]) and not g.handlers(edge["to"]))
    counts = counted(collections.Counter(g.category(edge) for edge in links))
    summary = f" ({counts})" if links else ""
    if by_name:
        summary += f"; {by_name} by name only, with no edge from the calling code or to the answering code"
    print(f"cross-service links: {len(links)}{summary}")
    for edge in links[:FIRST_FEW]:
        print(f"  {link_line(g, edge)}")
    others = collections.Counter(g.category(edge) for edge in g.cross if g.category(edge) not in SERVICE_LINKS)
    if others:
        print(f"other links between graphs: {counted(others)}")
    notes = json.loads(coverage)
    if notes:
        print("counts known to be partial (coverage() says where to look for what they miss):")
    for note in notes:
        language = "" if note["language"] == "*" else f" in {note['language']}"
        print(f"  {note['edge_category']} {note['edges_found']}{language}: {note['note']}")


def report(quarn_py, graph, repo, elapsed, stamp_before, dense_target):
    g = Graph(quarn_py, graph)
    print(f"quarn_py {quarn_py.version()}: built {repo} in {elapsed:.2f} s")
    print(where_stored(quarn_py, repo, stamp_before))
    print(f"nodes {graph.node_count()}  edges {graph.edge_count()} ({len(g.cross)} of them between graphs)")
    report_files(g)
    report_routes(g)
    report_links(g, graph.coverage())
    target, lines = write_dense_text(graph, repo, dense_target)
    print(f"dense text ({lines} lines) written to {target}")


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    if args.set_up:
        set_up()
    import quarn_py  # after the arguments, so that --help and a wrong argument need no build

    stamp_before = manifest_stamp(quarn_py, args.repo)
    started = time.monotonic()
    try:
        graph = quarn_py.generate(args.repo)
    except ValueError as error:
        # Its text may name a file of the repository.
        print(f"error: {printable(str(error))}", file=sys.stderr)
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
