#include "parsers/code/c_cpp/parse_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "parsers/code/common/kit/testing.h"

namespace {

using namespace quarn_kit::testing;

enum class Lang { C, Cpp };

FileParse parse(std::string_view source, Lang lang = Lang::Cpp) {
  return parsed(quarn_parser_c_cpp::parse_file(source, lang == Lang::Cpp ? "src/m.cpp" : "src/m.c", "m",
                                               lang == Lang::Cpp, kRepo));
}

// ---------------------------------------------------------------------------------------------
// Declarations and includes

TEST(CCppDeclarationTest, NamespacesTypesAndFunctionsInDocumentOrder) {
  const FileParse p = parse(R"(#include "util/log.h"
#include <vector>
namespace a { namespace b { struct S {}; } }
namespace { void hidden() {} }
/// A widget.
class Foo {
  ~Foo() {}
  void g();
  int& h() { return x; }
  struct Inner { void no() {} };
};
void Foo::bar() {}
const std::string& Foo::name() const { return n; }
enum Color { RED };
enum class Mode : int { A };
struct { int x; } anon;
typedef struct T { int x; } TT;
struct P { int x; } p;
template <typename T> void tmpl(T) {}
extern "C" { void linked() {} }
namespace c::d {
#include "inner.h"
int z() { return 0; }
}
)");
  EXPECT_EQ(node_lines(p),
            (Lines{"PACKAGE m::a", "PACKAGE m::a::b", "STRUCT m::a::b::S", "CLASS m::Foo", "METHOD m::Foo::~Foo",
                   "METHOD m::Foo::h", "FUNCTION m::Foo::bar", "FUNCTION m::Foo::name", "ENUM m::Color", "ENUM m::Mode",
                   "STRUCT m::P", "FUNCTION m::tmpl", "FUNCTION m::linked", "PACKAGE m::c::d", "FUNCTION m::c::d::z"}));
  EXPECT_EQ(edge_lines(p), (Lines{"CONTAINS m -> m::a", "CONTAINS m::a -> m::a::b", "DEFINES m::a::b -> m::a::b::S",
                                  "DEFINES m -> m::Foo", "DEFINES m::Foo -> m::Foo::~Foo",
                                  "DEFINES m::Foo -> m::Foo::h", "DEFINES m -> m::Foo::bar",
                                  "DEFINES m -> m::Foo::name", "DEFINES m -> m::Color", "DEFINES m -> m::Mode",
                                  "DEFINES m -> m::P", "DEFINES m -> m::tmpl", "DEFINES m -> m::linked",
                                  "CONTAINS m -> m::c::d", "DEFINES m::c::d -> m::c::d::z"}));
  // An include inside a namespace is imported from the namespace.
  EXPECT_EQ(import_lines(p), (Lines{"module util/log.h", "module inner.h"}));
  EXPECT_EQ(p.imports[0].from_module, "m");
  EXPECT_EQ(p.imports[1].from_module, "m::c::d");

  // Names as written, qualified ones whole; parents are the enclosing scopes.
  const NodeId bar = id_of(node_kind::FUNCTION, "m::Foo::bar");
  ASSERT_NE(p.nav.name(bar), nullptr);
  EXPECT_EQ(*p.nav.name(bar), "Foo::bar");
  EXPECT_EQ(p.nav.parent(bar), id_of(node_kind::MODULE, "m"));
  const NodeId d = id_of(node_kind::PACKAGE, "m::c::d");
  ASSERT_NE(p.nav.name(d), nullptr);
  EXPECT_EQ(*p.nav.name(d), "c::d");
  EXPECT_EQ(p.nav.parent(id_of(node_kind::STRUCT, "m::a::b::S")), id_of(node_kind::PACKAGE, "m::a::b"));

  const quarn_core::Node* foo = find_node(p, id_of(node_kind::CLASS, "m::Foo"));
  ASSERT_NE(foo, nullptr);
  ASSERT_EQ(foo->cells.size(), 3u);
  EXPECT_EQ(*cell_text(*foo, cell_type::DOC), "A widget.");
  EXPECT_EQ(*cell_text(*foo, cell_type::POSITION), R"({"file":"src/m.cpp","start_line":5,"end_line":10})");
  const quarn_core::Node* h = find_node(p, id_of(node_kind::METHOD, "m::Foo::h"));
  ASSERT_EQ(h->cells.size(), 2u);
  EXPECT_EQ(*cell_text(*h, cell_type::CODE), "int& h() { return x; }");
}

TEST(CCppDeclarationTest, FunctionNamesFromTheirDeclarators) {
  struct Case {
    const char* source;
    Lines nodes;
  };
  const Case cases[] = {
      {"int& f() { return x; }", {"FUNCTION m::f"}},
      {"int&& g() {}", {"FUNCTION m::g"}},
      {"char **dup(const char *s) {}", {"FUNCTION m::dup"}},
      {"static int (h)(int x) { return x; }", {"FUNCTION m::h"}},
      {"auto t() -> int { return 1; }", {"FUNCTION m::t"}},
      {"[[nodiscard]] int at() { return 0; }", {"FUNCTION m::at"}},
      {"void cold [[gnu::cold]] () {}", {"FUNCTION m::cold"}},
      {"A::~A() {}", {"FUNCTION m::A::~A"}},
      {"bool operator==(const A&, const A&) { return true; }", {"FUNCTION m::operator=="}},
      {"struct A { int operator()(int x) { return x; } operator bool() const { return true; } };",
       {"STRUCT m::A", "METHOD m::A::operator()", "METHOD m::A::operator bool"}},
      // A name broken over lines is the name on one line.
      {"template <class T> void any::Manager<T>::\n    manage() {}", {"FUNCTION m::any::Manager<T>::manage"}},
      {"template <> struct Pair<int,\n\t\t   long> { void run() {} };",
       {"STRUCT m::Pair<int, long>", "METHOD m::Pair<int, long>::run"}},
      {"void A ::\tb() {}", {"FUNCTION m::A::b"}},
      // Macros that error recovery reads into a qualified name: the return type joined to the name
      // by a made-up "::", a template head and return type in an error inside the scope, a scope
      // left in an error before the name. The words they leave are no part of the name.
      {"class S {\n template<typename _Tp>\n\tCONSTEXPR\n If<_Tp, S&>\n append(const _Tp& t)\n {\n x = 1;\n }\n};",
       {"CLASS m::S", "METHOD m::S::append"}},
      {"namespace n VIS(default) { BEGIN template <class T> void C<T>::clear(int s) { x = 1; } }",
       {"PACKAGE m::n", "FUNCTION m::n::C<T>::clear"}},
      {"namespace n VIS(default) { BEGIN template <class T> C::\n C(int s) { x = 1; } }",
       {"PACKAGE m::n", "FUNCTION m::n::C"}},
      {"void ::g() {}", {"FUNCTION m::g"}},
  };
  for (const Case& c : cases) EXPECT_EQ(node_lines(parse(c.source)), c.nodes) << c.source;
  // A statement that error recovery reads as a definition names no function.
  const FileParse statement = parse(
      "static inline void  PRINTF(5, 6) check_msg(struct check *c, const char *fmt, ...)\n{\n"
      "\tchar *str = NULL;\n\tif (pos) {\n\t\tfree(file_str);\n\t} else if (streq(dti->outname, \"-\")) {\n"
      "\t\txasprintf(&str, \"<stdout>\");\n\t}\n}\n",
      Lang::C);
  for (const std::string& line : node_lines(statement)) EXPECT_FALSE(line.ends_with("::if")) << line;
  // A call names its function as the definition does.
  EXPECT_EQ(call_lines(parse("void f() { ns ::\n  Cls::run(); }")), Lines{"m::f Attr(ns::Cls,run)"});
}

TEST(CCppDeclarationTest, ConditionalBlocksAreReadInEveryBranch) {
  const FileParse c = parse(R"(#ifndef M_H
#define M_H
#ifdef CONFIG_A
/* Does it. */
static inline int op(void) { return run(); }
#elif defined(CONFIG_B)
struct B { int x; };
#else
static inline int op(void) { return 0; }
#endif
void after(void) {}
#endif
)",
                            Lang::C);
  // A definition kept in two branches is found in both, under one identity.
  EXPECT_EQ(node_lines(c), (Lines{"FUNCTION m::op", "STRUCT m::B", "FUNCTION m::op", "FUNCTION m::after"}));
  EXPECT_EQ(call_lines(c), (Lines{"m::op Bare(run)"}));
  EXPECT_EQ(*cell_text(c.nodes[1], cell_type::DOC), "Does it.");

  const FileParse cpp = parse(R"(namespace n {
#if X
class K {
  void a() {}
#ifdef Y
  void b() {}
#if Z
  void c() {}
#endif
#else
  void d() {}
#endif
  void e() {}
};
#endif
}
)");
  EXPECT_EQ(node_lines(cpp), (Lines{"PACKAGE m::n", "CLASS m::n::K", "METHOD m::n::K::a", "METHOD m::n::K::b",
                                    "METHOD m::n::K::c", "METHOD m::n::K::d", "METHOD m::n::K::e"}));
  EXPECT_EQ(cpp.nav.parent(id_of(node_kind::METHOD, "m::n::K::c")), id_of(node_kind::CLASS, "m::n::K"));
}

// "KIND qname first-last" of every node after the MODULE node: the lines each definition spans, counted
// from 0 as its POSITION cell counts them.
Lines span_lines(const FileParse& p) {
  Lines spans = node_lines(p);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::string position(cell_text(p.nodes[i + 1], cell_type::POSITION)->view());
    const auto line = [&](std::string_view key) {
      const std::size_t at = position.find(key) + key.size();
      return position.substr(at, position.find_first_of(",}", at) - at);
    };
    spans[i] += " " + line("\"start_line\":") + "-" + line("\"end_line\":");
  }
  return spans;
}

// Each branch of the condition opens the if's brace: the grammar cannot close the function, and error
// recovery holds the rest of the file in one error node.
constexpr std::string_view kBranchOpensABrace = R"(static int broken(int len)
{
#ifdef CONFIG_A
	if (a == NULL || b == NULL) {
#else
	if (a == NULL) {
#endif
		return -1;
	}
	return 0;
}
)";

TEST(CCppDeclarationTest, DefinitionsAfterABranchThatLeavesABraceOpenAreRead) {
  const std::string source = "void before(void) {}\n" + std::string(kBranchOpensABrace) +
                             "/* Sets it. */\nstatic void set(struct s *p) { run(p); }\n"
                             "struct after { int x; };\n#ifdef B\nint guarded(void) { return 1; }\n#endif\n";
  const FileParse c = parse(source, Lang::C);
  // The function whose braces the branches break is read with its first branch.
  EXPECT_EQ(span_lines(c), (Lines{"FUNCTION m::before 0-0", "FUNCTION m::broken 1-11", "FUNCTION m::set 13-13",
                                  "STRUCT m::after 14-14", "FUNCTION m::guarded 16-16"}));
  EXPECT_EQ(*cell_text(c.nodes[3], cell_type::DOC), "Sets it.");
  EXPECT_EQ(call_lines(c), (Lines{"m::set Bare(run)"}));
  // Its code is the file's own, both branches in it.
  EXPECT_EQ(*cell_text(c.nodes[2], cell_type::CODE), quarn_core::trim_ws(kBranchOpensABrace));

  const FileParse cpp = parse(std::string(kBranchOpensABrace) + "class K { void m() {} };\n");
  EXPECT_EQ(node_lines(cpp), (Lines{"FUNCTION m::broken", "CLASS m::K", "METHOD m::K::m"}));
}

TEST(CCppDeclarationTest, ConditionalsWhoseBranchesDoNotBalanceAreReadOneBranchEach) {
  struct Case {
    const char* shape;
    const char* source;
    Lang lang;
    Lines spans;
  };
  const Case cases[] = {
      {"one conditional opens a brace that the next one closes", R"(static void dump(int k, double d) {
  switch (k) {
  case 1: {
    if (d) {
      a();
    } else {
#ifdef USE_DECNUM
      if (b()) {
        c();
      } else {
#endif
        e();
      }
#ifdef USE_DECNUM
    }
#endif
    break;
  }
  }
}
void after_one(int x) { dump(x, 0); }
)",
       Lang::C,
       {"FUNCTION m::dump 0-19", "FUNCTION m::after_one 20-20"}},
      {"each branch opens a parenthesis", R"(int call(int a)
{
#ifdef WIDE
	return wide(a,
#else
	return narrow(a,
#endif
		      1);
}
int after(void) { return 0; }
)",
       Lang::C,
       {"FUNCTION m::call 0-8", "FUNCTION m::after 9-9"}},
      {"#if 0 leaves its branch out", R"(#if 0
static void old(void) {
#else
static void current(void) {
#endif
	run();
}
void after(void) {}
)",
       Lang::C,
       {"FUNCTION m::current 3-6", "FUNCTION m::after 7-7"}},
      {"inside a balanced conditional, whose branches are all read", R"(#ifdef A
int a(int x) {
#ifdef B
	if (x) {
#else
	if (!x) {
#endif
		return 1;
	}
	return 0;
}
#else
int a(int x) { return 2; }
#endif
int after(void) { return 0; }
)",
       Lang::C,
       {"FUNCTION m::a 1-10", "FUNCTION m::a 12-12", "FUNCTION m::after 14-14"}},
      {"in a member function", R"(class K {
  void m(int x) {
#ifdef A
    if (x) {
#else
    if (!x) {
#endif
      run();
    }
  }
  void n() {}
};
void after() {}
)",
       Lang::Cpp,
       {"CLASS m::K 0-11", "METHOD m::K::m 1-9", "METHOD m::K::n 10-10", "FUNCTION m::after 12-12"}},
      {"in an initializer list, after a comma", R"(Bar::Bar(int x) : Base(x),
#ifdef HAVE_Y
  y_(x),
#endif
  z_(x) { init(); }
void Bar::after() {}
)",
       Lang::Cpp,
       {"FUNCTION m::Bar::Bar 0-4", "FUNCTION m::Bar::after 5-5"}},
  };
  for (const Case& c : cases) EXPECT_EQ(span_lines(parse(c.source, c.lang)), c.spans) << c.shape;

  EXPECT_EQ(call_lines(parse(cases[0].source, Lang::C)), (Lines{"m::dump Bare(e)", "m::dump Bare(c)", "m::dump Bare(b)",
                                                                "m::dump Bare(a)", "m::after_one Bare(dump)"}));

  // An #if around a whole constructor's initializer list stands as a bare token in an error node, as
  // directives beside a macro the grammar cannot read do in many files: only one whose branch opens
  // the list is read once.
  EXPECT_EQ(span_lines(parse("Foo::Foo()\n#if X\n    : a(1), b(2)\n#else\n    : a(2)\n#endif\n{ init(); }\n"
                             "void Foo::after() {}\n",
                             Lang::Cpp)),
            (Lines{"FUNCTION m::Foo::Foo 0-6", "FUNCTION m::Foo::after 7-7"}));
  EXPECT_EQ(span_lines(parse("namespace n {\nFoo::Foo(int x)\n#ifdef HAVE_Y\n  : y_(x)\n#endif\n{}\n}\n", Lang::Cpp)),
            (Lines{"PACKAGE m::n 0-6", "FUNCTION m::n::Foo::Foo 1-5"}));
  EXPECT_EQ(span_lines(parse("template <typename T>\n  struct is_same\n#ifdef HAVE_BUILTIN\n"
                             "  : public builtin<T>\n#else\n  : public false_type\n#endif\n  { };\nvoid after() {}\n",
                             Lang::Cpp)),
            (Lines{"STRUCT m::is_same 0-7", "FUNCTION m::after 8-8"}));

  // The branch left out holds more declarations than the reading of one branch gains: the file's
  // own tree is read.
  const FileParse kept = parse(R"(#ifdef A
int f(void) { return 1; }
#else
int g(void) { return 2; }
static void h(int x) {
  if (x) {
#endif
  run();
  }
}
int after(void) { return 0; }
)",
                               Lang::C);
  EXPECT_EQ(node_lines(kept), (Lines{"FUNCTION m::f", "FUNCTION m::g", "FUNCTION m::h", "FUNCTION m::after"}));
}

// A macro that writes a function's name, or an attribute macro the grammar cannot place before it,
// leaves the function without a node of its name: no rule tells the macro from a call.
TEST(CCppDeclarationTest, AFunctionAMacroNamesIsNotFoundUnderItsName) {
  const FileParse c = parse(
      "SYSCALL_DEFINE3(read, unsigned int, fd, char __user *, buf, size_t, count)\n{\n\treturn ksys_read(fd, buf, "
      "count);\n}\n\nstatic void __printf(2, 3) report(int a, const char *fmt, ...)\n{\n\tbar();\n}\n",
      Lang::C);
  for (const std::string& line : node_lines(c)) {
    EXPECT_FALSE(line.ends_with("::read") || line.ends_with("::report")) << line;
  }
}

TEST(CCppDeclarationTest, TemplatesAndLinkageBlocksDeclareWhatTheyHold) {
  const FileParse p = parse(R"(namespace n {
/// Holds values.
template <typename T>
class V {
  template <class U> void put(U u) { grow(); }
  void size() {}
};
}
template <typename T> T maxof(T a, T b) { return a; }
template <> struct H<int> { int x; };
template <typename T> void V<T>::k() {}
template <> template <> void V<int>::put<long>(long) {}
template <class T> using A = V<T>;
template <class T> constexpr bool is_v = true;
template <class T> class Fwd;
template <class T> int proto(T);
extern "C" {
struct S { int a; };
void cf(void) {}
}
extern "C" void cg(void) {}
)");
  EXPECT_EQ(node_lines(p), (Lines{"PACKAGE m::n", "CLASS m::n::V", "METHOD m::n::V::put", "METHOD m::n::V::size",
                                  "FUNCTION m::maxof", "STRUCT m::H<int>", "FUNCTION m::V<T>::k",
                                  "FUNCTION m::V<int>::put<long>", "STRUCT m::S", "FUNCTION m::cf", "FUNCTION m::cg"}));
  EXPECT_EQ(call_lines(p), (Lines{"m::n::V::put Bare(grow)"}));
  // A template's node is the whole template, from its head on, with the comment above the head.
  const quarn_core::Node* v = find_node(p, id_of(node_kind::CLASS, "m::n::V"));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(*cell_text(*v, cell_type::DOC), "Holds values.");
  EXPECT_EQ(*cell_text(*v, cell_type::POSITION), R"({"file":"src/m.cpp","start_line":2,"end_line":6})");
  const quarn_core::Node* put = find_node(p, id_of(node_kind::METHOD, "m::n::V::put"));
  ASSERT_NE(put, nullptr);
  EXPECT_EQ(*cell_text(*put, cell_type::CODE), "template <class U> void put(U u) { grow(); }");
  EXPECT_EQ(p.nav.parent(id_of(node_kind::METHOD, "m::n::V::put")), id_of(node_kind::CLASS, "m::n::V"));

  // C headers open a linkage block for C++ readers inside a condition; the C grammar reads one too.
  EXPECT_EQ(node_lines(parse("extern \"C\" {\nvoid cf(void) {}\n}\n", Lang::C)), (Lines{"FUNCTION m::cf"}));
}

TEST(CCppDeclarationTest, CFilesReadWithTheCGrammar) {
  const FileParse header = parse(R"(#ifndef LOG_H
#define LOG_H
#include "inner.h"
void log_msg(const char *m) { puts(m); }
#endif
#include "outer.h"
)",
                                 Lang::C);
  // What an include guard encloses is the header's.
  EXPECT_EQ(node_lines(header), (Lines{"FUNCTION m::log_msg"}));
  EXPECT_EQ(import_lines(header), (Lines{"module inner.h", "module outer.h"}));

  const FileParse source = parse(R"(#include "log.h"
/* Copies s. */
char *copy(const char *s) { return dup(s); }
struct Point { int x; };
enum E { A };
)",
                                 Lang::C);
  EXPECT_EQ(node_lines(source), (Lines{"FUNCTION m::copy", "STRUCT m::Point", "ENUM m::E"}));
  EXPECT_EQ(call_lines(source), (Lines{"m::copy Bare(dup)"}));
  EXPECT_EQ(*cell_text(*find_node(source, id_of(node_kind::FUNCTION, "m::copy")), cell_type::DOC),
            "Copies s.");

  // The grammar is the only difference: C reads a class as a definition without a parameter list,
  // which declares no function.
  const std::string_view klass = "class K { void m() {} };";
  EXPECT_EQ(node_lines(parse(klass, Lang::Cpp)), (Lines{"CLASS m::K", "METHOD m::K::m"}));
  EXPECT_EQ(node_lines(parse(klass, Lang::C)), Lines{});
}

TEST(CCppDeclarationTest, OnlyATypeWithItsBodyDeclaresIt) {
  struct Case {
    const char* source;
    Lines nodes;
  };
  // A type named without its member or enumerator list is a use of one declared elsewhere.
  const Case cases[] = {
      {"struct S;", {}},
      {"static struct winsize ws;", {}},
      {"struct S *make(void);", {}},
      {"static const struct net_device_ops ops = {0};", {}},
      {"enum E;", {}},
      {"struct S {};", {"STRUCT m::S"}},
      {"static struct S { int x; } s;", {"STRUCT m::S"}},
      {"enum E { A };", {"ENUM m::E"}},
  };
  for (const Case& c : cases) {
    for (Lang lang : {Lang::C, Lang::Cpp}) EXPECT_EQ(node_lines(parse(c.source, lang)), c.nodes) << c.source;
  }
  EXPECT_EQ(node_lines(parse("class C; class C *p; class D {};")), (Lines{"CLASS m::D"}));
  // The use in x.c would share its qname with the definition in x.h.
  EXPECT_EQ(node_lines(parse("struct redisServer server;\nstruct redisServer *s(void) { return &server; }", Lang::C)),
            (Lines{"FUNCTION m::s"}));
}

TEST(CCppDeclarationTest, ADefinitionWithoutAParameterListDeclaresNoFunction) {
  // Error recovery reads the macro as a type and the keyword as the declarator of a definition
  // whose body is the typedef's member list.
  const FileParse p = parse("void f(void) {\n}\nTEST_END\n\ntypedef struct {\n\tint x;\n} thd_arg_t;\n", Lang::C);
  EXPECT_EQ(node_lines(p), (Lines{"FUNCTION m::f"}));
  // The same in a class body; a conversion operator holds its parameter list inside it.
  EXPECT_EQ(node_lines(parse("struct A { MACRO x { y(); } operator int() { return 0; } };\n"
                             "A::operator bool() const { return true; }")),
            (Lines{"STRUCT m::A", "METHOD m::A::operator int", "FUNCTION m::A::operator bool() const"}));
  // A macro after the parameter list is read as the declarator, the name and its parameters as an
  // error before it, with the return type's words when a macro stands before them too: the function
  // is the one the error holds. At the top level a name with empty parentheses before the macro
  // reads as a variable's initialiser, and gives no node.
  EXPECT_EQ(node_lines(parse("struct T { int& f() NOEXCEPT { return x; } int g() NOEXCEPT { return y; }\n"
                             "  NODISCARD bool e() const NOEXCEPT { return z; } };\n"
                             "int& h() NOEXCEPT { return x; }\nint k() NOEXCEPT { return 0; }\n")),
            (Lines{"STRUCT m::T", "METHOD m::T::f", "METHOD m::T::g", "METHOD m::T::e", "FUNCTION m::h"}));
}

// ---------------------------------------------------------------------------------------------
// Calls

TEST(CCppCallTest, CallSitesLastFirstWithTheirReceivers) {
  const FileParse p = parse(R"(void run() {
  a(); b();
  f(g(x));
  this->run();
  obj.run();
  p->run();
  ns::Cls::run();
  (*fp)();
  auto l = []() { hidden(); };
  l();
  chain.first().second();
}
struct S { void m() { helper(); } };
)");
  EXPECT_EQ(call_lines(p), (Lines{"m::run Attr(chain.first(),second)", "m::run Attr(chain,first)", "m::run Bare(l)",
                                  "m::run Complex((*fp),)", "m::run Attr(ns::Cls,run)", "m::run Attr(p,run)",
                                  "m::run Attr(obj,run)", "m::run Self(run)", "m::run Bare(f)", "m::run Bare(g)",
                                  "m::run Bare(b)", "m::run Bare(a)", "m::S::m Bare(helper)"}));
}

// ---------------------------------------------------------------------------------------------
// Hostile input

TEST(CCppHostileTest, DeepAndBrokenInputStaysBounded) {
  constexpr int kDepth = 100000;
  std::string deep_parens = "int f() { return " + std::string(kDepth, '(') + "1" + std::string(kDepth, ')') + "; }";
  std::string deep_blocks = "void f() " + std::string(kDepth, '{') + "g();" + std::string(kDepth, '}');
  std::string chain = "void f() { x";
  for (int i = 0; i < kDepth; ++i) chain += ".g()";
  chain += "; }";
  const std::string cases[] = {deep_parens, deep_blocks, chain,
                               "void f() { s = \"" + std::string(kDepth, 'a'), "class { void (",
                               "void \xFF() {}\nvoid ok() {}"};
  for (const std::string& source : cases) {
    for (Lang lang : {Lang::C, Lang::Cpp}) {
      const FileParse p = parse(source, lang);
      ASSERT_FALSE(p.nodes.empty());
    }
  }
  EXPECT_EQ(call_lines(parse(deep_blocks)), (Lines{"m::f Bare(g)"}));
  const FileParse chained = parse(chain);
  ASSERT_EQ(chained.calls.size(), static_cast<std::size_t>(kDepth));
  for (const auto& call : chained.calls) {
    EXPECT_LE(std::get<quarn_code_domain::Attribute>(call.qualifier).base().size(), 128u);
  }
  // A name that is not UTF-8 reads as empty, which names no function.
  EXPECT_EQ(node_lines(parse("void \xFF() {}\nvoid ok() {}")), (Lines{"FUNCTION m::ok"}));

  // Conditional blocks nested deep, at file level and in a class body, are walked without recursion.
  std::string opened;
  std::string closed;
  for (int i = 0; i < kDepth / 10; ++i) {
    opened += "#ifdef A\n";
    closed += "#endif\n";
  }
  EXPECT_EQ(node_lines(parse(opened + "void f(void) {}\n" + closed, Lang::C)), (Lines{"FUNCTION m::f"}));
  EXPECT_EQ(node_lines(parse("class K {\n" + opened + "void f() {}\n" + closed + "};\n")),
            (Lines{"CLASS m::K", "METHOD m::K::f"}));
  // Branches that each leave braces open, one after another: each is read once, and the blocks after
  // the function's own stand in error nodes, walked without recursion too.
  const std::string_view broken_body = kBranchOpensABrace.substr(kBranchOpensABrace.find('{'));
  std::string broken;
  for (int i = 0; i < kDepth / 10; ++i) broken += broken_body;
  EXPECT_EQ(node_lines(parse("int f(void)\n" + broken + "void g(void) {}\n", Lang::C)),
            (Lines{"FUNCTION m::f", "FUNCTION m::g"}));
  // Conditionals that each open a brace, nested deep; and texts that end inside a comment, a literal
  // or a raw string after a conditional that does not balance.
  std::string nested = "void f(void) {\n";
  for (int i = 0; i < kDepth / 10; ++i) nested += "#ifdef A\nif (a) {\n";
  for (int i = 0; i < kDepth / 10; ++i) nested += "#endif\n";
  for (int i = 0; i < kDepth / 10; ++i) nested += "}\n";
  for (Lang lang : {Lang::C, Lang::Cpp}) EXPECT_EQ(node_lines(parse(nested + "}\n", lang)), (Lines{"FUNCTION m::f"}));
  for (const std::string_view end : {"/* open", "\"open", "'", "R\"x(open", "#if 0\n", "#else\n"}) {
    const std::string source = std::string(kBranchOpensABrace) + "void g(void) {}\n" + std::string(end);
    EXPECT_EQ(node_lines(parse(source, Lang::Cpp)), (Lines{"FUNCTION m::broken", "FUNCTION m::g"})) << end;
  }
  std::string heads;
  for (int i = 0; i < kDepth / 10; ++i) heads += "template <> ";
  EXPECT_EQ(node_lines(parse(heads + "void f() {}\n")), (Lines{"FUNCTION m::f"}));
  EXPECT_EQ(node_lines(parse("class K {\n" + heads + "void f() {}\n};\n")), (Lines{"CLASS m::K", "METHOD m::K::f"}));
}

}  // namespace
