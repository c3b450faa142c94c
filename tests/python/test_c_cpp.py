"""A C and C++ repository end to end: functions, namespaces, classes and their member functions with
one-based lines, quoted includes resolved to the repository's files, and calls resolved in a file."""

import json

import pytest

import quarn_py
from conftest import graph_view, write_repo

CATEGORY = {name: i for i, name in quarn_py.category_names()}
KIND = {name: i for i, name in quarn_py.kind_names()}
CELL = {name: i for i, name in quarn_py.cell_type_names()}

C_CPP_REPO = {
    "src/util.h": """
        #ifndef UTIL_H
        #define UTIL_H
        int add(int a, int b);
        int twice(int x);
        #endif
        """,
    "src/util.c": """
        #include "util.h"

        int add(int a, int b) { return a + b; }

        /* Doubles x. */
        int twice(int x) {
          return add(x, x);
        }
        """,
    "src/main.c": """
        #include <stdio.h>
        #include "util.h"

        int main(void) {
          printf("%d\\n", twice(2));
          return 0;
        }
        """,
    "lib/shapes.hpp": """
        #pragma once
        #include <vector>

        namespace geo {

        // A shape with an area.
        class Shape {
         public:
          virtual ~Shape() {}
          double area() const { return this->compute(); }
          double compute() const { return 0; }
        };

        struct Point { double x, y; };

        }  // namespace geo
        """,
    "lib/shapes.cpp": """
        #include "shapes.hpp"

        namespace geo {

        const std::string& label() { static std::string l; return l; }

        double total(const std::vector<Shape>& shapes) {
          double sum = 0;
          for (const Shape& s : shapes) sum += s.area();
          return sum;
        }

        }  // namespace geo
        """,
}


@pytest.fixture
def built(tmp_path, no_persist):
    graph = quarn_py.generate(str(write_repo(tmp_path / "cpp", C_CPP_REPO)), incremental=False)
    return (graph, *graph_view(graph))


def test_declarations_with_their_files_and_lines(built):
    _, by_qname, edges = built
    rows = {q: (n["kind"], n["path"], n["start_line"], n["end_line"]) for q, n in by_qname.items()}
    assert rows == {
        # The header holds prototypes only: its module is the one of util.c.
        "src::util": (KIND["MODULE"], "src/util.c", 1, 9),
        "src::util::add": (KIND["FUNCTION"], "src/util.c", 3, 3),
        "src::util::twice": (KIND["FUNCTION"], "src/util.c", 6, 8),
        "src::main": (KIND["MODULE"], "src/main.c", 1, 8),
        "src::main::main": (KIND["FUNCTION"], "src/main.c", 4, 7),
        "lib::shapes": (KIND["MODULE"], "lib/shapes.cpp", 1, 14),
        "lib::shapes::geo": (KIND["PACKAGE"], "lib/shapes.cpp", 3, 13),
        "lib::shapes::geo::label": (KIND["FUNCTION"], "lib/shapes.cpp", 5, 5),
        "lib::shapes::geo::total": (KIND["FUNCTION"], "lib/shapes.cpp", 7, 11),
        "lib::shapes::geo::Shape": (KIND["CLASS"], "lib/shapes.hpp", 7, 12),
        "lib::shapes::geo::Shape::~Shape": (KIND["METHOD"], "lib/shapes.hpp", 9, 9),
        "lib::shapes::geo::Shape::area": (KIND["METHOD"], "lib/shapes.hpp", 10, 10),
        "lib::shapes::geo::Shape::compute": (KIND["METHOD"], "lib/shapes.hpp", 11, 11),
        "lib::shapes::geo::Point": (KIND["STRUCT"], "lib/shapes.hpp", 14, 14),
    }
    assert ("lib::shapes", "lib::shapes::geo", CATEGORY["CONTAINS"]) in edges
    assert ("lib::shapes::geo", "lib::shapes::geo::Shape", CATEGORY["DEFINES"]) in edges
    assert ("lib::shapes::geo::Shape", "lib::shapes::geo::Shape::area", CATEGORY["DEFINES"]) in edges


def test_includes_and_calls(built):
    graph, by_qname, edges = built
    imports = {(a, b) for a, b, c in edges if c == CATEGORY["IMPORTS"]}
    assert ("src::main", "src::util") in imports
    calls = {(a, b) for a, b, c in edges if c == CATEGORY["CALLS"]}
    assert calls == {("src::util::twice", "src::util::add"),
                     ("lib::shapes::geo::Shape::area", "lib::shapes::geo::Shape::compute")}

    cells = dict(graph.node_cells(by_qname["src::util::twice"]["id"]))
    assert cells[CELL["DOC"]] == "Doubles x."
    # Only quoted includes are imports: <stdio.h> names no library of the file.
    main_cells = dict(graph.node_cells(by_qname["src::main::main"]["id"]))
    assert json.loads(main_cells[CELL["IMPORTS"]]) == ["util.h"]
