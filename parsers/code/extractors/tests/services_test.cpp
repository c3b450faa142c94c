/*
 * Feeds short source texts in several languages to service_names and compares the names it
 * returns, then checks how extract_service_nodes turns such names into graph nodes. A name from
 * the text yields a node when the navigation map holds a class or struct of that name, and the
 * node's parent and outgoing edges are read from that map. The language string picks which
 * recogniser runs, so the same text can give names under one language and nothing under another.
 * The last test repeats markers that never lead to an accepted name and bounds the time taken.
 */
#include "parsers/code/extractors/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "parsers/code/extractors/tests/test_util.h"

namespace quarn_code_extractors::services {
namespace {

using testing::kFile;
using testing::kRepo;
using Lines = std::vector<std::string>;
namespace node_kind = quarn_code_domain::node_kind;

// One text and the names it must yield. The names are listed in byte order without repeats, not in
// the order of the text: Later stands before Early in one Python case, yet Early is expected
// first.
struct Case {
  std::string language;
  std::string text;
  Lines expected;
};

// Compares whole lists, so an extra name fails a case just as a missing one does. EXPECT_EQ lets
// the remaining cases run after a failure, and the message carries the language and text that
// identify the case.
void expect_names(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(service_names(c.text, c.language), c.expected) << c.language << ": " << c.text;
}

// A struct or interface with a name like OrderService or Server needs no methods, while IDService
// fails because it is an int. Store needs both NewStore and enough functions that take it: the
// three in `methods` suffice, two do not. In the fourth case A, Use and Touch make up the three.
// NewStoreX does not stand in for NewStore.
TEST(ServicesTest, GoTypes) {
  const std::string methods = "func (s *Store) A() {}\nfunc (s *Store) B() {}\nfunc (s Store) C() {}\n";
  expect_names({
      {"go", "type OrderService struct {\n}\ntype PaymentService interface {\n}\ntype Server struct{}\n",
       {"OrderService", "PaymentService", "Server"}},
      {"go", "type Store struct{}\n" + methods + "func (s **Store) D() {}\n", {}},  // no constructor
      {"go", "type Store struct{}\n" + methods + "func NewStore() *Store {}\n", {"Store"}},
      {"go", "type Store struct{}\nfunc (s *Store) A() {}\nfunc Use(a int, s Store) {}\nfunc Touch(s *Store)\n"
             "func NewStore(\n",
       {"Store"}},  // the last parameter of a plain function counts too
      {"go", "type Store struct{}\nfunc (s *Store) A() {}\nfunc (s *Store) B() {}\nfunc NewStore() {}\n", {}},
      {"go", "type Store struct{}\n" + methods + "func NewStoreX() {}\n", {}},
      {"go", "type  Gap struct{}\ntype Alias = OrderService\ntype IDService int\n", {}},
      {"rust", "type OrderService struct {}", {}},
  });
}

// Other decorators, comments and blank lines may stand between @Injectable and its class, but a
// different declaration such as `export const token` breaks the link. Parentheses that never
// close, as before Open, give nothing. A repeated decorator still gives one name.
TEST(ServicesTest, InjectableClasses) {
  expect_names({
      {"typescript", "@Injectable({ providedIn: 'root' })\nexport class AuthService {", {"AuthService"}},
      {"angular", "@Injectable() export default abstract class AuthService {}", {"AuthService"}},
      {"react", "@Injectable()\nexport const token = 1;\n@Injectable()\n// c\n@Other()\nclass $Store {}", {"$Store"}},
      {"vue", "@Injectable({ deps: [')'] })\n\nclass Q {}\n@Injectable(\nclass Open {}", {"Q"}},
      {"typescript", "@Injectable()\n@Injectable()\nexport class Twice {}", {"Twice"}},
      {"python", "@Injectable()\nclass AuthService:", {}},
  });
}

// The annotation must be bare, since @Service(BILLING) is refused, though a trailing comment is
// accepted. Modifiers may repeat or combine, as in `public public abstract data`, but `private` is
// not among those accepted.
TEST(ServicesTest, AnnotatedClasses) {
  expect_names({
      {"java", "@Service\n@Transactional\npublic final class BillingService {", {"BillingService"}},
      {"java", "@Service(BILLING)\npublic class X {}\n@Controller\nprivate class Billing {}", {}},
      {"java", "@Service\nopen class Api(val repo: Repo)", {"Api"}},
      {"java", "@RestController\n// routes\npublic class UserController {}", {"UserController"}},
      {"java", "@Service\npublic public abstract data class Both\n@Controller /* c */\nsealed class Sealed", {"Both", "Sealed"}},
  });
}

// Two pub functions and one async function are enough, and one function can count towards both:
// load and get in the second case make two pub and one async. The third case has one of each and
// fails. Headers with `unsafe`, a trait or type parameters are refused even when their functions
// would be enough.
TEST(ServicesTest, ImplBlocks) {
  expect_names({
      {"rust", "impl Repo {\n    pub fn get() {}\n    pub fn put() {}\n    async fn sync() {}\n}", {"Repo"}},
      {"rust", "impl Repo {\n    pub async fn load() {}\n    pub fn get() {}\n}", {"Repo"}},
      {"rust", "impl Repo {\n    pub fn get() {}\n    async fn a() {}\n}", {}},
      {"rust", "unsafe impl Repo {\n pub fn a() {}\n pub fn b() {}\n async fn c() {}\n}", {}},
      {"rust", "impl Display for Repo {\n pub fn a() {}\n pub fn b() {}\n async fn c() {}\n}", {}},
      {"rust", "impl<T> Wrapper<T> {\n pub fn a() {}\n pub fn b() {}\n async fn c() {}\n}\nimpl  Repo {}", {}},
      // A block inside another's body is not visited (its functions count for the outer one); an
      // unclosed body runs to the end.
      {"rust", "impl Outer {\nimpl Inner {\n pub fn a() {}\n pub fn b() {}\n async fn c() {}\n}\n}\n"
               "  impl Last {\n pub fn a() {}\n pub fn b() {}\n pub async fn c() {",
       {"Last", "Outer"}},
  });
}

// A dataclass needs a method in its own body, while a class marked `# @service` or @decorator
// passes with a bare `pass`. The body ends at the first code line indented no deeper than the
// class, so neither `top` nor `outer_method` counts for the class above it. A comment line between
// `# @service` and the class undoes the mark.
TEST(ServicesTest, MarkedPythonClasses) {
  expect_names({
      {"python", "@dataclass\nclass Point:\n    x: int\n", {}},
      {"python", "@dataclass\nclass Point:\n    x: int\n\n    # note\n    def norm(self):\n        pass\n", {"Point"}},
      {"python", "@dataclasses.dataclass(frozen=True)\nclass A:\n    async def run(self): ...\n", {"A"}},
      {"python", "# @service\n@decorator\n\nclass Repo:\n    pass\n", {"Repo"}},
      {"python", "# @service\n# note\nclass Unmarked:\n    def f(self): pass\n", {}},
      {"python", "@dataclass\nclass Empty:\n    x: int\ndef top():\n    pass\n", {}},
      {"python", "class Outer:\n    @dataclass\n    class Inner:\n        x: int\n    def outer_method(self): pass\n", {}},
      {"python", "# @service\nclass Later:\n    pass\n@dataclass\nclass Early:\n  def f(): pass\n", {"Early", "Later"}},
  });
}

// A navigation map as a front end records it: a module, classes with their parents and children.
struct Nav {
  CodeNav nav;

  // The name is what follows the last colon: app::Outer::Api is recorded as Api. Without a colon
  // rfind returns npos, and adding 1 wraps to 0, so the whole qname is kept. A parent must be
  // added before its children, because they need the id returned here.
  NodeId add(NodeKindId kind, const std::string& qname, std::optional<NodeId> parent) {
    const NodeId id = NodeId::from_parts("code", kRepo, kind, qname);
    nav.record(id, qname.substr(qname.rfind(':') + 1), qname, kind, parent);
    return id;
  }
};

TEST(ServicesTest, NamesBecomeNodesOfTheMatchingClasses) {
  Nav front;
  const NodeId outer = front.add(node_kind::CLASS, "app::Outer", kFile);
  const NodeId other = front.add(node_kind::CLASS, "app::Other", kFile);
  const NodeId outer_api = front.add(node_kind::CLASS, "app::Outer::Api", outer);
  // A struct matches a service name just as a class does, so this entry gives the second Api node.
  // It has no children, hence no edges.
  front.add(node_kind::STRUCT, "app::Other::Api", other);
  const NodeId get = front.add(node_kind::METHOD, "app::Outer::Api::get", outer_api);
  const NodeId helper = front.add(node_kind::FUNCTION, "app::Outer::Api::helper", outer_api);
  front.add(node_kind::CLASS, "app::Outer::Api::Nested", outer_api);
  front.nav.entry(outer_api).children_list().push_back(NodeId{12345});  // a child without a recorded kind
  front.nav.entry(outer_api).children_list().push_back(get);             // listed twice: one edge
  front.add(node_kind::INTERFACE, "app::PaymentService", kFile);
  // Recorded without a parent, to show that the service node then has none either.
  const NodeId orphan = NodeId::from_parts("code", kRepo, node_kind::CLASS, "Orphan");
  front.nav.record(orphan, "Orphan", "Orphan", node_kind::CLASS);

  const std::string text = "# @service\nclass Api:\n    pass\n# @service\nclass PaymentService:\n    pass\n"
                           "# @service\nclass Orphan:\n    pass\n# @service\nclass Missing:\n    pass\n";
  const ServicesOut out = extract_service_nodes(text, "python", front.nav, kRepo);
  // Api matches two classes, visited in qname order; PaymentService is an interface; Missing has no class.
  ASSERT_EQ(testing::qnames(out), (Lines{"app::Other::Api", "app::Outer::Api", "Orphan"}));
  // The identity expected of a service node: the class's qname under the SERVICE kind.
  const auto service = [](std::string_view qname) { return NodeId::from_parts("code", kRepo, node_kind::SERVICE, qname); };
  for (const Node& node : out.nodes) {
    const quarn_code_domain::NavEntry* entry = testing::recorded(out.nav, node.id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind(), node_kind::SERVICE);
    EXPECT_EQ(node.id, service(*entry->qname()));
    EXPECT_EQ(node.confidence, Confidence::Medium);
    EXPECT_TRUE(node.cells.empty());
  }
  ASSERT_NE(out.nav.name(out.nodes[0].id), nullptr);
  EXPECT_EQ(*out.nav.name(out.nodes[0].id), "Api");
  // A service takes the parent of its class and so becomes the class's sibling in the map, not its
  // child.
  EXPECT_EQ(out.nav.parent(service("app::Other::Api")), other);
  EXPECT_EQ(out.nav.parent(service("app::Outer::Api")), outer);
  EXPECT_FALSE(out.nav.parent(service("Orphan")).has_value());
  // The kind is part of the identity, so the service and its class stay two nodes although they
  // share a qname.
  EXPECT_NE(service("app::Outer::Api"), outer_api);
  const auto contains = quarn_code_domain::edge_category::CONTAINS;
  // The edges run from the service to the method and function nodes already in the map. The nested
  // class and the child of unknown kind get none, and `get`, listed twice, gets one.
  EXPECT_EQ(out.edges, (std::vector<Edge>{{service("app::Outer::Api"), get, contains, Confidence::Medium},
                                          {service("app::Outer::Api"), helper, contains, Confidence::Medium}}));

  // A class found twice gives one node and one edge per method.
  const ServicesOut twice = extract_service_nodes("@RestController\nclass Api {}", "java", front.nav, kRepo);
  EXPECT_EQ(testing::qnames(twice), (Lines{"app::Other::Api", "app::Outer::Api"}));
  EXPECT_EQ(twice.edges.size(), 2u);

  // Language names are matched with their case, so "Python" is as unknown as an empty string and
  // leaves even the navigation map empty.
  for (std::string_view language : {"c_cpp", "", "Python"}) {
    const ServicesOut none = extract_service_nodes(text, language, front.nav, kRepo);
    EXPECT_TRUE(none.nodes.empty() && none.edges.empty() && none.nav == CodeNav{}) << language;
  }
}

TEST(ServicesTest, HostileTextsFinish) {
  std::vector<std::string> texts = testing::hostile_texts(
      {"impl ", "impl A\n", "impl A {", "@Injectable(", "@Injectable()\n", "@Service\n", "type A struct\n",
       "func (a A)\n", "func New", "@dataclass\n", "class A:\n", "# @service\n"});
  // Classes nested 1400 deep, each indented one space more than the last, about two megabytes in
  // total. A scan that read each body to its end separately would go over the inner classes again
  // at each level. No body holds a method, so no name is due.
  std::string nested;
  for (int i = 0; i < 1400; ++i) nested += std::string(i, ' ') + "@dataclass\n" + std::string(i, ' ') + "class C:\n";
  texts.push_back(std::move(nested));
  // 1.4 megabytes on a single line, with the brace on the next one. Searching for the brace or the
  // line's start anew at each `impl` would take quadratic time.
  std::string long_line = "x";
  for (int i = 0; i < 200000; ++i) long_line += " impl A";
  texts.push_back(long_line + "\n{");
  // The texts are built before the clock starts, so the bound covers just the scans: 20 texts,
  // each under five languages.
  testing::expect_finishes_in_time([&] {
    for (const std::string& text : texts) {
      for (std::string_view language : {"go", "typescript", "java", "rust", "python"}) {
        // No marker is ever followed by a name it accepts.
        EXPECT_EQ(service_names(text, language), Lines{}) << language << ": " << text.substr(0, 40);
      }
    }
  });
}

}  // namespace
}  // namespace quarn_code_extractors::services
