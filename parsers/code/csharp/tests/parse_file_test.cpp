/*
 * Runs small C# sources through `parse_file` and compares the nodes, edges, imports, references
 * and calls it returns with expected lines of text. Each source goes through the `parse` helper
 * under the same path and module name, so `src::Shop` in an expected line stands for the file's
 * module. The lines are compared as sequences, so a change in the order of the walk fails a test
 * just as a missing entry does. The last tests cover sources that need a second reading and input
 * of extreme depth or with invalid bytes.
 */
#include "parsers/code/csharp/parse_file.h"

#include <gtest/gtest.h>

#include <string>

#include "parsers/code/common/kit/testing.h"

namespace quarn_parser_csharp {
namespace {

using namespace quarn_kit::testing;

// The fixed path and module name show up in the expected positions and qualified names below, so
// changing either one means changing those too.
FileParse parse(std::string_view source) {
  return parsed(parse_file({source, "src/Shop.cs", "src::Shop", "", kRepo, quarn_ts::Grammar::CSharp}));
}

// A namespace with a block starts a new qualified name: `Cart` in `Shop.Orders { }` is
// `Shop::Orders::Cart`, and `C` in `A { B { } }` is `B::C`, not `A::B::C`. After a file-scoped
// namespace, `Cart` stays under the module as `src::Shop::Cart`. In the last case `A` is listed
// twice, because both branches are read and neither replaces the other.
TEST(CSharpNamespaces, QualifiedNamesStartAfreshFromTheNamespace) {
  struct Case {
    const char* source;
    Lines nodes;
    Lines edges;
  } cases[] = {
      {"namespace Shop.Orders;\nclass Cart {}\n",
       {"PACKAGE Shop::Orders", "CLASS src::Shop::Cart"},
       {"CONTAINS src::Shop -> Shop::Orders", "DEFINES src::Shop -> src::Shop::Cart"}},
      {"namespace Shop.Orders {\n  class Cart {}\n}\n",
       {"PACKAGE Shop::Orders", "CLASS Shop::Orders::Cart"},
       {"CONTAINS src::Shop -> Shop::Orders", "DEFINES Shop::Orders -> Shop::Orders::Cart"}},
      {"namespace A { namespace B { class C {} } }\n",
       {"PACKAGE A", "PACKAGE B", "CLASS B::C"},
       {"CONTAINS src::Shop -> A", "CONTAINS A -> B", "DEFINES B -> B::C"}},
      // What a preprocessor block encloses is read, each branch of it, in the scope around it.
      {"#if DEBUG\nnamespace N { class C {} }\n#elif TRACE\nclass E {}\n#else\nclass C {}\n#endif\nclass D {}\n",
       {"PACKAGE N", "CLASS N::C", "CLASS src::Shop::E", "CLASS src::Shop::C", "CLASS src::Shop::D"},
       {"CONTAINS src::Shop -> N", "DEFINES N -> N::C", "DEFINES src::Shop -> src::Shop::E",
        "DEFINES src::Shop -> src::Shop::C", "DEFINES src::Shop -> src::Shop::D"}},
      {"class K {\n#if NET6_0_OR_GREATER\n  void A() {}\n#if X\n  void B() {}\n#endif\n#else\n  void A() {}\n#endif\n}\n",
       {"CLASS src::Shop::K", "METHOD src::Shop::K::A", "METHOD src::Shop::K::B", "METHOD src::Shop::K::A"},
       {"DEFINES src::Shop -> src::Shop::K", "DEFINES src::Shop::K -> src::Shop::K::A",
        "DEFINES src::Shop::K -> src::Shop::K::B", "DEFINES src::Shop::K -> src::Shop::K::A"}},
  };
  for (const Case& c : cases) {
    const FileParse p = parse(c.source);
    EXPECT_EQ(node_lines(p), c.nodes) << c.source;
    EXPECT_EQ(edge_lines(p), c.edges) << c.source;
  }
  // A package's own name is the last segment of its qualified name.
  const FileParse p = parse("namespace Shop.Orders { class Cart {} }");
  const NodeId orders = id_of(node_kind::PACKAGE, "Shop::Orders");
  ASSERT_NE(p.nav.name(orders), nullptr);
  EXPECT_EQ(*p.nav.name(orders), "Orders");
}

// Six of these seven directives could be imports by shape, but the one with `=` is an alias and
// gives none.
TEST(CSharpImports, UsingDirectivesAndTheirScopes) {
  const FileParse p = parse(
      "using System.Collections.Generic;\n"
      "using System;\n"
      "using static System.Math;\n"
      "global using static System.Linq.Enumerable;\n"
      "using Json = System.Text.Json;\n"
      "namespace Shop {\n"
      "  using Shop.Models;\n"
      "}\n");
  EXPECT_EQ(import_lines(p), (Lines{"from System::Collections import Generic", "module System",
                                    "from System import Math", "from System::Linq import Enumerable",
                                    "from Shop import Models"}));
  // The directive inside `namespace Shop` is recorded from `Shop`, and the one at the top of the
  // file from the module.
  ASSERT_EQ(p.imports.size(), 5u);
  EXPECT_EQ(p.imports[0].from_module, "src::Shop");
  EXPECT_EQ(p.imports[4].from_module, "Shop");
}

// One source holds many shapes at once, so the lists below also check what is left out. `Max = 5`,
// the non-constant `Count`, the second declarator `Other = null` and the property `Value` give no
// node, and neither does the class without a name nor its method `Lost`.
TEST(CSharpTypes, TypesMembersConstantsAndBaseLists) {
  const FileParse p = parse(
      "/// A repository.\n"
      "public class Repo : BaseRepo<User>, IDisposable, System.IComparable {\n"
      "  const int Max = 5;\n"
      "  /// The limit.\n"
      "  const int Limit = 10;\n"
      "  static readonly Cache Shared = new Cache(), Other = null;\n"
      "  public static int Count = 3;\n"
      "  public Repo(IOrderRepo repo) {}\n"
      "  public void Save() {}\n"
      "  public void Save(int n) {}\n"
      "  int Value { get; set; }\n"
      "  public interface INested { void Run(); }\n"
      "  struct Point {}\n"
      "  enum Color : byte { Red }\n"
      "}\n"
      "class Item : Iterator {}\n"
      "class Admin(string n) : User(n) {}\n"
      "record Point(int X, int Y) : Shape;\n"
      "record struct Pair(int X);\n"
      "class { void Lost() {} }\n");
  // Both overloads of `Save` are listed under one qualified name, and records, `record struct`
  // included, count as CLASS.
  EXPECT_EQ(node_lines(p),
            (Lines{"CLASS src::Shop::Repo", "STATE_VAR src::Shop::Repo::Limit", "STATE_VAR src::Shop::Repo::Shared",
                   "METHOD src::Shop::Repo::Repo", "METHOD src::Shop::Repo::Save", "METHOD src::Shop::Repo::Save",
                   "INTERFACE src::Shop::Repo::INested", "METHOD src::Shop::Repo::INested::Run",
                   "STRUCT src::Shop::Repo::Point", "ENUM src::Shop::Repo::Color", "CLASS src::Shop::Item",
                   "CLASS src::Shop::Admin", "CLASS src::Shop::Point", "CLASS src::Shop::Pair"}));
  // The name's shape picks the relation: `IDisposable` is implemented, while `Iterator`, with a
  // lower-case second letter, is inherited from. Type arguments, qualifiers and constructor
  // arguments are dropped, so `BaseRepo<User>` becomes `BaseRepo` and `System.IComparable` becomes
  // `IComparable`. An enum's underlying type is recorded as a base as well.
  EXPECT_EQ(ref_lines(p), (Lines{"INHERITS_FROM src::Shop::Repo Bare(BaseRepo)",
                                 "IMPLEMENTS src::Shop::Repo Bare(IDisposable)",
                                 "IMPLEMENTS src::Shop::Repo Bare(IComparable)",
                                 "INHERITS_FROM src::Shop::Repo::Color Bare(byte)",
                                 "INHERITS_FROM src::Shop::Item Bare(Iterator)", "INHERITS_FROM src::Shop::Admin Bare(User)",
                                 "INHERITS_FROM src::Shop::Point Bare(Shape)"}));
  // The scope a reference is resolved from is the file's module, even when a nested type such as
  // `Color` makes it.
  for (const auto& r : p.unresolved) EXPECT_EQ(r.from_module, id_of(node_kind::MODULE, "src::Shop"));
  // Entry 0 is the module defining `Repo`; the type's first recorded member follows it.
  EXPECT_EQ(edge_lines(p, edge_category::DEFINES)[1], "DEFINES src::Shop::Repo -> src::Shop::Repo::Limit");

  const quarn_core::Node* repo = find_node(p, id_of(node_kind::CLASS, "src::Shop::Repo"));
  EXPECT_EQ(*cell_text(*repo, cell_type::DOC), "A repository.");
  // Rows count from 0 and the doc comment sits on row 0, so the class runs from row 1 to its
  // closing brace on row 14.
  EXPECT_EQ(*cell_text(*repo, cell_type::POSITION), R"({"file":"src/Shop.cs","start_line":1,"end_line":14})");
  // A constant's cells are those of its whole declaration.
  const quarn_core::Node* limit = find_node(p, id_of(node_kind::STATE_VAR, "src::Shop::Repo::Limit"));
  EXPECT_EQ(*cell_text(*limit, cell_type::CODE), "const int Limit = 10;");
  EXPECT_EQ(*cell_text(*limit, cell_type::DOC), "The limit.");
  // `new Cache()` in a field initializer and `User(n)` in a base list are not call sites of a
  // method body.
  EXPECT_TRUE(p.calls.empty());
}

// `Orders` carries a controller attribute and `OrderService` has only its name to mark it, yet
// both give references; `Plain` has neither and gives none. Parameters of types such as `int`,
// `string?` and `Guid` are passed over, and `Worker`, which has no others, adds nothing. Generic
// arguments, qualifiers and `?` are removed: `ILogger<Orders>` becomes `ILogger`,
// `Some.Clocks.IClock` becomes `IClock` and `IRepo?` becomes `IRepo`.
TEST(CSharpTypes, ConstructorInjectionOfHosts) {
  const FileParse p = parse(
      "[ApiController]\n"
      "public class Orders {\n"
      "  public Orders(IOrderRepo repo, ILogger<Orders> log, int retries, string? tag, Guid id,\n"
      "                Some.Clocks.IClock clock, IRepo? maybe) {}\n"
      "}\n"
      "public class OrderService { public OrderService(IRepo r) {} public OrderService() {} }\n"
      "public class Plain { public Plain(IRepo r) {} }\n"
      "public class Worker { public Worker(int a, String b, DateTime c) {} }\n"
      "public class Service {}\n");
  EXPECT_EQ(ref_lines(p), (Lines{"INJECTS src::Shop::Orders Bare(IOrderRepo)", "INJECTS src::Shop::Orders Bare(ILogger)",
                                 "INJECTS src::Shop::Orders Bare(IClock)", "INJECTS src::Shop::Orders Bare(IRepo)",
                                 "INJECTS src::Shop::OrderService Bare(IRepo)"}));
}

// The last statement's call comes first, and an outer call comes before the calls in its
// arguments: `repo.Save` precedes `Make`. None of the three `Hidden()` calls is listed, since they
// belong to a lambda, a delegate and a local function rather than to `M` itself.
TEST(CSharpCalls, ShapesAndOrderInAMethodBody) {
  const FileParse p = parse(
      "class A {\n"
      "  void M() {\n"
      "    this.Save(); repo.Save(Make()); db.Users.Add(u); base.Dispose(); Get<T>(); Save();\n"
      "    Action a = () => Hidden(); Func<int> g = delegate { return Hidden(); };\n"
      "    int Local() => Hidden();\n"
      "    x?.Y();\n"
      "  }\n"
      "}\n");
  // `Save()` and `this.Save()` both become `Self`, and a receiver that is a single identifier
  // becomes `Attr`. The rest are `Complex`; where no plain method name can be split off, as in
  // `x?.Y` or `Get<T>`, the whole text is the receiver and the name is empty.
  EXPECT_EQ(call_lines(p), (Lines{"src::Shop::A::M Complex(x?.Y,)", "src::Shop::A::M Self(Save)",
                                  "src::Shop::A::M Complex(Get<T>,)", "src::Shop::A::M Complex(base,Dispose)",
                                  "src::Shop::A::M Complex(db.Users,Add)", "src::Shop::A::M Attr(repo,Save)",
                                  "src::Shop::A::M Self(Make)", "src::Shop::A::M Self(Save)"}));
}

// Directives where the grammar takes none (in a type's header, or branches that each open a
// different type) broke the type and what follows it: the file is read again without them.
TEST(CSharpRecovery, DirectivesInTypeHeaders) {
  struct Case {
    std::string_view name;
    std::string_view source;
    Lines nodes;
  };
  // The cases take different paths through `reread_declarations`. The first two parse once the
  // directive lines are blanked. In the third, keeping both branches leaves one closing brace
  // short, so the first branch is read alone. In the fourth, that branch would hold two
  // declarations, `ObservableUnity` and `Run`, against three in the file's own tree, so the new
  // tree is refused.
  const Case cases[] = {
      {"#if in a base list", R"cs(namespace N
{
    public sealed class Subject<T> : IObserver<T>, IDisposable
#if (NET_4_6 || NET_STANDARD_2_0)
        , INotifyCompletion
#endif
    {
        object gate = new object();
        public void OnNext(T value) { Emit(value); }
    }

    public static class After
    {
        public static void Run() {}
    }
}
)cs",
       {"PACKAGE N", "CLASS N::Subject", "METHOD N::Subject::OnNext", "CLASS N::After", "METHOD N::After::Run"}},
      {"#if and #pragma before an interface's body", "\xEF\xBB\xBF" R"cs(public interface ISource
#if !UNITY
    : IValueSource
#pragma warning disable CS0108
#endif
{
    int GetStatus(short token);
}
class After {}
)cs",
       {"INTERFACE src::Shop::ISource", "METHOD src::Shop::ISource::GetStatus", "CLASS src::Shop::After"}},
      // Read together the branches nest one type in the other: the first branch alone is read.
      {"branches that each open a type", R"cs(namespace N
{
#if LIBRARY
    public static partial class SchedulerUnity
    {
#else
    public static partial class Scheduler
    {
#endif
        public static void Run() {}
    }
}
)cs",
       {"PACKAGE N", "CLASS N::SchedulerUnity", "METHOD N::SchedulerUnity::Run"}},
      // The first branch alone would lose the type the other names: the file's own tree stays.
      {"branches that each name the type", R"cs(namespace N
{
#if LIBRARY
    public static partial class ObservableUnity
#else
    public static partial class Observable
#endif
    {
        public static void Run() {}
    }
}
)cs",
       {"PACKAGE N", "CLASS N::ObservableUnity", "CLASS N::Observable", "METHOD N::Observable::Run"}},
  };
  for (const Case& c : cases) {
    const FileParse p = parse(c.source);
    EXPECT_EQ(node_lines(p), c.nodes) << c.name;
    EXPECT_TRUE(invariant_breaks(p).empty()) << c.name;
  }
  // Each definition spans its own lines (rows from 0); texts are the file's own, directives included.
  const FileParse p = parse(cases[0].source);
  const quarn_core::Node& subject = expect_node(p, node_kind::CLASS, "N::Subject");
  // The class starts on row 2 and ends on row 9, counting the `#if` and `#endif` rows; blanking
  // the directives instead of deleting them keeps these numbers right.
  EXPECT_EQ(*cell_text(subject, cell_type::POSITION), R"({"file":"src/Shop.cs","start_line":2,"end_line":9})");
  // The tree came from a copy with this directive blanked, so finding it here shows that the cell
  // was cut from the original source.
  EXPECT_NE(std::string_view(*cell_text(subject, cell_type::CODE)).find("#if (NET_4_6"), std::string_view::npos);
  const quarn_core::Node& after = expect_node(p, node_kind::CLASS, "N::After");
  EXPECT_EQ(*cell_text(after, cell_type::POSITION), R"({"file":"src/Shop.cs","start_line":11,"end_line":14})");
}

// Work that recurses once per syntax level could exhaust the call stack at this depth, so a walk
// made recursive would be likely to crash here.
TEST(CSharpHostileInput, DeepNestingLongChainsAndInvalidUtf8) {
  constexpr int kDepth = 100000;
  std::string expression = "class A { void M() { var x = ";
  for (int i = 0; i < kDepth; ++i) expression += "f(";
  expression += std::string(kDepth, ')') + "; } }";
  // One call for each `f(`, the innermost one without arguments included.
  EXPECT_EQ(parse(expression).calls.size(), static_cast<std::size_t>(kDepth));

  // Each call's receiver holds the chain before it: kept to a bounded prefix.
  std::string chain = "class A { void M() { a";
  for (int i = 0; i < kDepth; ++i) chain += ".f()";
  const FileParse chained = parse(chain + "; } }");
  ASSERT_EQ(chained.calls.size(), static_cast<std::size_t>(kDepth));
  // The nth receiver would be about 4n bytes long, since each `.f()` adds 4. Stored whole, 100000
  // of them would take roughly 20 GB, hence the bound on each.
  EXPECT_LE(longest_complex_receiver(chained), 128u);

  // The byte 0xFF never occurs in valid UTF-8. The second line opens a class without a name and a
  // string without an end, and it must neither add a node nor cost the class before it.
  const FileParse broken = parse("class A { void M() { var s = \"\xFF\"; } }\nclass {{{ \"unclosed\n");
  EXPECT_EQ(node_lines(broken), (Lines{"CLASS src::Shop::A", "METHOD src::Shop::A::M"}));
  // This node's text spans the invalid byte, so its code cell is empty while the node itself is
  // kept.
  EXPECT_EQ(*cell_text(broken.nodes[1], cell_type::CODE), "");
}

}  // namespace
}  // namespace quarn_parser_csharp
