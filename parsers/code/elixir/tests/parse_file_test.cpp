/*
 * Feeds small Elixir sources to parse_file and compares the recorded nodes, edges, imports and
 * calls with exact lists, so both order and repeats matter. The sources mix constructs that must
 * be recorded with ones that must be left out, and an omission shows only as an absence from the
 * list. The last test checks that extreme nesting and malformed text still give a result.
 */
#include "parsers/code/elixir/parse_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/code/common/kit/testing.h"

namespace {

using namespace quarn_kit::testing;

// The qname of the file itself; a module's written name is joined below it, dots kept, as in
// lib::my_app::accounts::MyApp.Accounts.
constexpr std::string_view kModule = "lib::my_app::accounts";

FileParse parse(std::string_view source) {
  return parsed(quarn_parser_elixir::parse_file(source, "lib/my_app/accounts.ex", kModule, kRepo));
}

// The if, defmacro and defimpl blocks are calls whose words visit_node does not handle, so nothing
// inside them is recorded. A protocol is defined without its body being visited, which leaves out
// size(data).
TEST(ElixirDeclarationTest, ModulesFunctionsStructsAndProtocols) {
  const FileParse p = parse(R"(defmodule MyApp.Accounts do
  defstruct [:id, :name]

  # Fetches a user.
  def get(id), do: id
  def get(id, opts), do: {id, opts}
  defp check(x) when is_integer(x) and x > 0, do: x
  def valid?(x) when is_map(x) do
    x
  end
  def unquote(:a + 1), do: 1

  defprotocol Size do
    def size(data)
  end

  defmodule Views do
    def render(x), do: x
  end

  if Mix.env() == :test do
    def only_in_tests, do: 1
  end
  defmacro m(x), do: x
  defimpl Size, for: Map do
    def size(m), do: map_size(m)
  end
end
defstruct [:top]
)");
  const std::string m = "lib::my_app::accounts::MyApp.Accounts";
  // Source order, with a nested module's contents right after it: Views::render comes before the
  // file's own struct. The head unquote(:a + 1) parses as a call, so its target supplies the name.
  EXPECT_EQ(node_lines(p), (Lines{"PACKAGE " + m, "STRUCT " + m + "::__struct__", "FUNCTION " + m + "::get",
                                  "FUNCTION " + m + "::get", "FUNCTION " + m + "::check", "FUNCTION " + m + "::valid?",
                                  "FUNCTION " + m + "::unquote", "INTERFACE " + m + "::Size",
                                  "PACKAGE " + m + "::Views", "FUNCTION " + m + "::Views::render",
                                  "STRUCT lib::my_app::accounts::__struct__"}));
  EXPECT_EQ(edge_lines(p), (Lines{"CONTAINS lib::my_app::accounts -> " + m, "DEFINES " + m + " -> " + m + "::__struct__",
                                  "DEFINES " + m + " -> " + m + "::get", "DEFINES " + m + " -> " + m + "::get",
                                  "DEFINES " + m + " -> " + m + "::check", "DEFINES " + m + " -> " + m + "::valid?",
                                  "DEFINES " + m + " -> " + m + "::unquote", "DEFINES " + m + " -> " + m + "::Size",
                                  "CONTAINS " + m + " -> " + m + "::Views",
                                  "DEFINES " + m + "::Views -> " + m + "::Views::render",
                                  "DEFINES lib::my_app::accounts -> lib::my_app::accounts::__struct__"}));

  const NodeId module = id_of(node_kind::PACKAGE, m);
  ASSERT_NE(p.nav.name(module), nullptr);
  // The node's name is the part after the last dot, while its qname keeps MyApp.Accounts whole.
  EXPECT_EQ(*p.nav.name(module), "Accounts");
  const NodeId size = id_of(node_kind::INTERFACE, m + "::Size");
  ASSERT_NE(p.nav.name(size), nullptr);
  EXPECT_EQ(*p.nav.name(size), "Size");
  const NodeId defstruct = id_of(node_kind::STRUCT, m + "::__struct__");
  ASSERT_NE(p.nav.name(defstruct), nullptr);
  EXPECT_EQ(*p.nav.name(defstruct), "__struct__");
  ASSERT_NE(p.nav.children(module), nullptr);
  // The eight are __struct__, get twice, check, valid?, unquote, Size and Views; render is a child
  // of Views.
  EXPECT_EQ(p.nav.children(module)->size(), 8u);  // get is recorded once per clause
  const quarn_core::Node* get = find_node(p, id_of(node_kind::FUNCTION, m + "::get"));
  EXPECT_EQ(*cell_text(*get, cell_type::DOC), "Fetches a user.");
  // Lines count from 0: defmodule is 0 and the comment 3, so the first get clause is 4.
  EXPECT_EQ(*cell_text(*get, cell_type::POSITION), R"({"file":"lib/my_app/accounts.ex","start_line":4,"end_line":4})");
  // A body given as do: is an argument and no do block, so it is not searched; the one real block,
  // in valid?, holds just x.
  EXPECT_TRUE(p.calls.empty() && p.unresolved.empty() && p.properties.empty());
}

TEST(ElixirDeclarationTest, ImportsFromAnyLevelNameTheFile) {
  const FileParse p = parse(R"(use Ecto.Schema
defmodule A do
  alias MyApp.Accounts.User, as: U
  import Ecto.Query, only: [from: 2]
  require Logger
  defmodule B do
    use GenServer
  end
  def f do
    alias Inside.Body
  end
end
)");
  // Only the first argument counts, which drops as: and only:. The word require is not handled,
  // and the alias inside f is missed because function bodies are searched for calls alone.
  EXPECT_EQ(import_lines(p), (Lines{"module Ecto.Schema", "module MyApp.Accounts.User", "module Ecto.Query",
                                    "module GenServer"}));
  for (const auto& i : p.imports) EXPECT_EQ(i.from_module, kModule);
}

TEST(ElixirCallTest, CallSitesOfFunctionBodies) {
  const FileParse p = parse(R"(defmodule S do
  def run(id) when is_binary(id) do
    user = Repo.get(User, id)
    notify(user)
    if user, do: log(user)
    case x do
      1 -> one()
    end
    Enum.map(list, fn x -> hidden(x) end)
    :ets.new(:t, [])
    String.upcase(id) |> IO.puts()
  end
  def short(x), do: ignored(x)
end
)");
  // Later expressions come first, so IO.puts precedes the String.upcase piped into it. The words
  // if and case are filtered out but calls within them stay, while hidden sits in an anonymous
  // function and ignored in a do: body.
  EXPECT_EQ(call_lines(p),
            (Lines{"lib::my_app::accounts::S::run Attr(IO,puts)", "lib::my_app::accounts::S::run Attr(String,upcase)",
                   "lib::my_app::accounts::S::run Attr(:ets,new)", "lib::my_app::accounts::S::run Attr(Enum,map)",
                   "lib::my_app::accounts::S::run Bare(one)", "lib::my_app::accounts::S::run Bare(log)",
                   "lib::my_app::accounts::S::run Bare(notify)", "lib::my_app::accounts::S::run Attr(Repo,get)"}));
}

TEST(ElixirHostileTest, DeepNestingAndBrokenText) {
  constexpr int kDepth = 100000;
  std::string deep = "defmodule A do\n  def f do\n    ";
  for (int i = 0; i < kDepth; ++i) deep += "g(";
  deep += std::string(kDepth, ')') + "\n  end\nend\n";
  // Each nested g is its own call site, so none may be merged or lost, and a walk recursing once
  // per level could exhaust the stack here.
  EXPECT_EQ(parse(deep).calls.size(), static_cast<std::size_t>(kDepth));

  const FileParse broken = parse("defmodule \xFF do\n  def f(x do\nend\ndefmodule B do\n  def g, do: 1\nend\n");
  EXPECT_FALSE(broken.nodes.empty());
  // The byte \xFF never occurs in valid UTF-8; the node is kept, with an empty CODE cell.
  EXPECT_EQ(*cell_text(broken.nodes[0], cell_type::CODE), "");
}

}  // namespace
