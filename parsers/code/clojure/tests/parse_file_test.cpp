/*
 * Feeds small Clojure sources through the parser and compares what comes out as lines of text:
 * nodes, edges, imports and calls. Each test goes through one helper that fixes the file path and
 * module name, so every expected qualified name starts with src::app::core whatever the source's
 * own ns form says. Order matters in the expected lists as well as content. The last test turns to
 * very deep and malformed input, where the parse must still give a result.
 */
#include "parsers/code/clojure/parse_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/code/common/kit/testing.h"

namespace {

using namespace quarn_kit::testing;

FileParse parse(std::string_view source) {
  return parsed(quarn_parser_clojure::parse_file(source, "src/app/core.clj", "src::app::core", kRepo));
}

TEST(ClojureDeclarationTest, TopLevelDefinitions) {
  // The ns name differs from the module on purpose: no expected name contains other.name. The
  // forms from defmulti down must add nothing: a second area, a test, definitions nested in do or
  // comment, a def without a name and a form discarded by #_.
  const FileParse p = parse(R"((ns other.name)
(def config {:port 80})
;; Tidies a value.
(defn ^:private tidy [x] x)
(defn ^String label [x] x)
(defmacro unless [c & body] c)
(defrecord User [id name])
(deftype Box [v])
(defprotocol Shape
  "Things with an area."
  (area [s])
  (perimeter [s]))
(defmulti area :shape)
(defmethod area :circle [c] 0)
(deftest t 0)
(do (defn hidden [] 0))
(comment (defn also-hidden [] 0))
(def)
#_(defn discarded [] 0)
)");
  EXPECT_EQ(node_lines(p), (Lines{"FUNCTION src::app::core::config", "FUNCTION src::app::core::tidy",
                                  "FUNCTION src::app::core::label", "FUNCTION src::app::core::unless",
                                  "STRUCT src::app::core::User", "STRUCT src::app::core::Box",
                                  "INTERFACE src::app::core::Shape", "METHOD src::app::core::Shape::area",
                                  "METHOD src::app::core::Shape::perimeter"}));
  // Protocol methods hang from their protocol, not from the module, so the last two edges start at
  // Shape.
  EXPECT_EQ(edge_lines(p),
            (Lines{"DEFINES src::app::core -> src::app::core::config", "DEFINES src::app::core -> src::app::core::tidy",
                   "DEFINES src::app::core -> src::app::core::label", "DEFINES src::app::core -> src::app::core::unless",
                   "DEFINES src::app::core -> src::app::core::User", "DEFINES src::app::core -> src::app::core::Box",
                   "DEFINES src::app::core -> src::app::core::Shape",
                   "DEFINES src::app::core::Shape -> src::app::core::Shape::area",
                   "DEFINES src::app::core::Shape -> src::app::core::Shape::perimeter"}));
  const quarn_core::Node* tidy = find_node(p, id_of(node_kind::FUNCTION, "src::app::core::tidy"));
  // The shared comment reader takes off the markers of other languages, not Clojure's semicolons.
  EXPECT_EQ(*cell_text(*tidy, cell_type::DOC), ";; Tidies a value.");
  // Rows count from zero: ns is row 0, config 1, the comment 2 and tidy 3. The comment above is
  // not part of the definition's range.
  EXPECT_EQ(*cell_text(*tidy, cell_type::POSITION), R"({"file":"src/app/core.clj","start_line":3,"end_line":3})");
  const NodeId area = id_of(node_kind::METHOD, "src::app::core::Shape::area");
  // An assertion that ends the test here, since the next line dereferences the pointer.
  ASSERT_NE(p.nav.name(area), nullptr);
  EXPECT_EQ(*p.nav.name(area), "area");
  EXPECT_EQ(p.nav.parent(area), id_of(node_kind::INTERFACE, "src::app::core::Shape"));
  EXPECT_TRUE(p.unresolved.empty() && p.properties.empty());
}

TEST(ClojureImportTest, NsAndRequireForms) {
  const FileParse p = parse(R"((ns app.core
  (:require [clojure.string :as str] clojure.set [app.db :refer [query]])
  (:use app.util)
  (:import (java.util Date)))
(require 'app.quoted)
(require '[app.quoted2 :as q])
(require app.plain)
)");
  // The two quoted require forms and the Java class in :import give no line; an unquoted top-level
  // require does.
  EXPECT_EQ(import_lines(p), (Lines{"module clojure.string", "module clojure.set", "module app.db", "module app.util",
                                    "module app.plain"}));
  for (const auto& i : p.imports) EXPECT_EQ(i.from_module, "src::app::core");
  EXPECT_EQ(node_lines(p), Lines{});
}

TEST(ClojureCallTest, CallSitesOfFunctions) {
  struct Case {
    std::string_view source;
    Lines calls;
  };
  // Expected calls run from the last in the source to the first. A symbol splits at its first
  // slash, so a/b/c becomes a and b/c, and a lone / leaves both halves empty.
  const Case cases[] = {
      {"(defn- tidy [x] (str/join x) (.trim x) (inc x))",
       {"src::app::core::tidy Bare(inc)", "src::app::core::tidy Self(trim)",
        "src::app::core::tidy Attr(str,join)"}},
      // Nested functions are not entered; let, if and the like are no calls.
      {"(defn f [] (fn [] (g)) (let [h (fn [] (k))] (if (h) (a/b/c 1) (when x (y)))))",
       {"src::app::core::f Bare(y)", "src::app::core::f Attr(a,b/c)", "src::app::core::f Bare(h)"}},
      {"(defn f [x] (/ x 2))", {"src::app::core::f Attr(,)"}},
      // A list's head is its first element: a keyword or a list is no callee.
      // #(inc %) holds no list; '(dec x) does.
      {"(defn f [user] (:name user) ((comp g h) user) #(inc %) '(dec x))",
       {"src::app::core::f Bare(dec)", "src::app::core::f Bare(comp)"}},
      {"(defn f [] (;; why\n #_ignored ^:meta run 1))", {"src::app::core::f Bare(run)"}},
      {"(def x (compute 1))", {"src::app::core::x Bare(compute)"}},
      {"(defrecord R [a] P (m [this] (call-me)))", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(call_lines(parse(c.source)), c.calls) << c.source;
}

TEST(ClojureHostileTest, DeepAndBrokenInput) {
  constexpr int kDepth = 100000;
  std::string deep = "(defn f [] ";
  for (int i = 0; i < kDepth; ++i) deep += "(g ";
  // One parenthesis closes each g list and one more closes the defn, which is itself not counted
  // as a call.
  deep += std::string(kDepth, ')') + ")";
  EXPECT_EQ(parse(deep).calls.size(), static_cast<std::size_t>(kDepth));

  // The name is a byte that is not valid UTF-8, and the lists at the end never close. A node must
  // still come out, with an empty CODE cell.
  const FileParse broken = parse("(defn \xFF [] (g))\n(defn ok [] (h)\n(((\n");
  EXPECT_FALSE(broken.nodes.empty());
  EXPECT_EQ(*cell_text(broken.nodes[0], cell_type::CODE), "");
}

}  // namespace
