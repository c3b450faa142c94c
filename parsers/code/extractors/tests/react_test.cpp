/*
 * Checks how components, hooks and client routes are read from React source text. Nearly all cases
 * go through found(), which runs the extractor and renders its nodes as "KIND qname" lines to
 * compare. Components and hooks carry the module name in their qname, while a route is named by
 * GET and its path alone. The tables list accepted and rejected spellings side by side, since
 * recognition rests on the text's form.
 */
#include "parsers/code/extractors/react.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/code/extractors/tests/client_side_util.h"

namespace quarn_code_extractors::react {
namespace {

using testing::kFile;
using testing::kRepo;
using Lines = std::vector<std::string>;

// The module is a parameter so that a test can pass an empty one, which leaves "::" in front of
// the name.
Lines found(std::string_view text, std::string_view module = "web::App") {
  return testing::client_side_nodes(extract_react_nodes(text, module, kFile, kRepo));
}

TEST(ReactTest, CapitalisedFunctionsOfAFileWithJsxAreComponents) {
  EXPECT_EQ(found("export default function App() { return <div/>; }\n"), Lines{"COMPONENT web::App::App"});
  // Expected lines are in name order, not source order. An arrow, a function expression, an FC
  // annotation or memo around an arrow makes a component; a plain call such as createTheme(), a
  // class or a bare default export does not. Footer is declared twice and listed once.
  EXPECT_EQ(found("const Button = (props) => <button/>\n"
                  "  const Card: React.FC<Props> = function () { return <div></div> }\n"
                  "export const Row: FC<RowProps> = x\n"
                  "export const Item = memo(() => <li/>)\n"
                  "export function Header() {}\nfunction Footer() {}\nfunction Footer() {}\n"
                  "const Theme = createTheme()\n"
                  "function format() { return <b/> }\n"
                  "class Page extends React.Component {}\n"
                  "export default Layout\n"),
            (Lines{"COMPONENT web::App::Button", "COMPONENT web::App::Card", "COMPONENT web::App::Footer",
                   "COMPONENT web::App::Header", "COMPONENT web::App::Item", "COMPONENT web::App::Row"}));
  // Without "</" or "/>" anywhere there is no component, but hooks are still read.
  EXPECT_EQ(found("export function App() {}\nexport function useAuth() {}\n", ""), Lines{"HOOK ::useAuth"});
}

TEST(ReactTest, UsePrefixedFunctionsAreHooks) {
  // A capital must follow "use", so user and use are no hooks. Neither is a constant set from a
  // call, nor a default-exported function, although App above is a component in that form.
  EXPECT_EQ(found("export function useAuth() {}\n"
                  "function useCart() {}\n"
                  "const useTheme = () => useContext(Theme)\n"
                  "const useOther = createHook()\n"
                  "export default function useDefault() {}\n"
                  "function user() {}\nfunction use() {}\n"),
            (Lines{"HOOK web::App::useAuth", "HOOK web::App::useCart", "HOOK web::App::useTheme"}));
}

TEST(ReactTest, RouteTagsAndRouteTables) {
  // The slash and 255 letters make 256 characters, the longest path accepted; one more is refused.
  const std::string path256 = "/" + std::string(255, 'p');
  struct Case {
    std::string text;
    Lines expected;
  };
  // A path must start with a slash and hold no blank, "${" or escaped quote, though a backslash
  // before another letter is kept. "filepath:" matches as well, because the text before "path:" is
  // not checked. The same path in a tag and a table gives one route.
  const Case cases[] = {
      {"<Route path='/users/:id' element={<User />} />", {"ROUTE GET /users/:id"}},
      // The tag ends at the '>' of the nested element, before its path.
      {"<Route element={<Home />} path='/home' />", {}},
      {"<Route path={'/a'} />\nconst routes = [{ path: '/a' }]", {"ROUTE GET /a"}},
      {"<Routes>\n  <Route path={ \"/b\" }/>\n</Routes>", {"ROUTE GET /b"}},
      {"<Route path=\"/x>y\" />", {}},  // the tag ends inside the quotes
      {"<Route path='/open", {}},
      {"{ path: '" + path256 + "' }", {"ROUTE GET " + path256}},
      {"{ path: '" + path256 + "p' }", {}},
      {"path: '/users/${id}'\npath: 'users'\npath: '/a b'\npath: '/x\\'y'\npath: '/t\\tab'", {"ROUTE GET /t\\tab"}},
      {"filepath: '/f'\nconst a = { path:", {"ROUTE GET /f"}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.text), c.expected) << c.text;
}

TEST(ReactTest, ComponentsThenHooksThenRoutes) {
  // The text has the routes first and the component last, so the order of kinds cannot come from
  // the source.
  EXPECT_EQ(found("const routes = [{ path: '/z' }, { path: '/a' }]\n"
                  "export function useRoutes() { return routes }\n"
                  "export function Shell() { return <Outlet/> }\n"),
            (Lines{"COMPONENT web::App::Shell", "HOOK web::App::useRoutes", "ROUTE GET /a", "ROUTE GET /z"}));
}

TEST(ReactTest, HostileTextsFinish) {
  for (const std::string& text : testing::hostile_texts({"<Route path='", "<Route", "<Route path={`", "path: '",
                                                         "path:\"", "const A = () => </", "function useA\n"})) {
    // Repeating a marker may not multiply nodes: however long the text, at most two may come out.
    const NodesOut out = extract_react_nodes(text, "web::App", kFile, kRepo);
    EXPECT_LE(out.nodes.size(), 2u) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace quarn_code_extractors::react
