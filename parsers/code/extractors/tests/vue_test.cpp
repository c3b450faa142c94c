/*
 * Runs extract_vue_nodes over small texts and compares the components, composables and client
 * routes it finds, each written as one line. A component comes from a .vue file's name or from a
 * constant built with defineComponent, a composable from a function or constant with the use
 * prefix, and a route from a `path:` key with a literal value. The kinds come out in that order,
 * and within a kind by name or raw path, not by place in the text. The helper `found` defaults to
 * a .ts file, so the file's own component appears just where a test passes a .vue path.
 */
#include "parsers/code/extractors/vue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/code/extractors/tests/client_side_util.h"

namespace quarn_code_extractors::vue {
namespace {

using testing::kFile;
using testing::kRepo;
using Lines = std::vector<std::string>;

Lines found(std::string_view text, std::string_view rel_path = "src/app.ts", std::string_view module = "src::app") {
  return testing::client_side_nodes(extract_vue_nodes(text, rel_path, module, kFile, kRepo));
}

// The file's base name is appended to the module, which already ends in it, hence UserCard twice
// in the qname. Both kinds of slash separate directories. An empty base name gives no node, and
// the extension is matched with its case.
TEST(VueTest, SingleFileComponentIsNamedAfterItsFile) {
  struct Case {
    std::string_view rel_path;
    std::string_view module;
    Lines expected;
  };
  const Case cases[] = {
      {"src/components/UserCard.vue", "src::components::UserCard", {"COMPONENT src::components::UserCard::UserCard"}},
      {"web\\views\\Home.vue", "web::views::Home", {"COMPONENT web::views::Home::Home"}},
      {"Root.vue", "", {"COMPONENT ::Root"}},  // no module recorded
      {"src/.vue", "src::", {}},
      {"src/Card.VUE", "src::Card", {}},
      {"src/Card.ts", "src::Card", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(found("<template><p>hi</p></template>\n", c.rel_path, c.module), c.expected) << c.rel_path;
  }
}

// A `const` must have `defineComponent(` later on its line, even inside a comment, as C shows.
// `let`, a missing parenthesis and a default export do not count. A is declared twice but listed
// once.
TEST(VueTest, ConstantsBuiltWithDefineComponent) {
  EXPECT_EQ(found("  export const B = defineComponent({})\n"
                  "const A = defineComponent({\n"
                  "const A = defineComponent(x)\n"
                  "const C = 1 // defineComponent(\n"
                  "let D = defineComponent({})\n"
                  "const E = defineComponent\n"
                  "export default defineComponent({ name: 'F' })\n"),
            (Lines{"COMPONENT src::app::A", "COMPONENT src::app::B", "COMPONENT src::app::C"}));
  // The file's own component and a constant of its name are one identity, listed twice.
  EXPECT_EQ(found("const Card = defineComponent({\n", "src/Card.vue", "src::Card"),
            (Lines{"COMPONENT src::Card::Card", "COMPONENT src::Card::Card"}));
}

// The letter after `use` must be upper case, which rules out user, use_cart and usecart. A
// constant counts when it holds an arrow function or a defineStore call, but not for an arbitrary
// call like makeTimer(). Functions may be indented or exported, though the async and default forms
// are not taken. useCounter, declared in both ways, is listed once.
TEST(VueTest, UsePrefixedFunctionsAreComposables) {
  EXPECT_EQ(found("const useCounter = () => 1\n"
                  "const useTimer = makeTimer()\n"
                  "function useMouse() {\n"
                  "export function useFetch(url) {\n"
                  "export const useStore = defineStore('s', () => {})\n"
                  "    function useIndented() {}\n"
                  "function useCounter() {}\n"
                  "export async function useAsync() {}\n"
                  "export default function useDefault() {}\n"
                  "function use() {}\nfunction user() {}\nfunction use_cart() {}\nfunction usecart() {}\n"),
            (Lines{"COMPOSABLE src::app::useCounter", "COMPOSABLE src::app::useFetch", "COMPOSABLE src::app::useIndented",
                   "COMPOSABLE src::app::useMouse", "COMPOSABLE src::app::useStore"}));
}

// Values without a leading slash receive one after sorting, which is why /b follows /users. '/a'
// and 'a' then name the same route, and it is kept once. The value with a placeholder is dropped.
TEST(VueTest, RouteTablePathsAreClientRoutes) {
  // In byte order of the raw values: '' and '/a' before 'a', 'b' and 'settings'.
  EXPECT_EQ(found("const routes = [\n"
                  "  { path: '/users', component: Users },\n"
                  "  { path: 'settings' },\n"
                  "  { path: `/u/${id}` },\n"
                  "  { path: '' },\n"
                  "  { path: \"/a\" }, { path: 'a' }, { path:'b' }, { path: '/c' },\n"
                  "]\n"),
            (Lines{"ROUTE GET /", "ROUTE GET /a", "ROUTE GET /c", "ROUTE GET /users", "ROUTE GET /b",
                   "ROUTE GET /settings"}));
  // The key is found as a plain substring, so `filepath:` counts, and its value may start on the
  // next line. A backslash protects a quote and stays in the path. A bare name or an unclosed
  // string gives nothing.
  EXPECT_EQ(found("filepath: '/f'\npath:\n   '/n'\npath: '/e\\'s'\npath: x\npath: '/open"),
            (Lines{"ROUTE GET /e\\'s", "ROUTE GET /f", "ROUTE GET /n"}));
  // A key at the very end of the text has no value to read and must not disturb the route found
  // before it.
  EXPECT_EQ(found("path: '/t'\npath:"), Lines{"ROUTE GET /t"});
  // A value is one string literal of its line: a key written inside a string is followed by the
  // quote that ends that string.
  EXPECT_EQ(found("const keys = [\"path:\", \"name:\"];\n{ path: '/a\nb' }"), Lines{});
}

// A single-file component is read whole: the template's links count, and the nodes come as file
// component, constants, composables, routes.
TEST(VueTest, ASingleFileComponentInOrder) {
  // The script's lines end in \r\n, which must not hide its declarations. The link comes first in
  // the text, yet its route is the last node.
  const std::string text =
      "<template>\n  <router-link :to=\"{ path: '/profile' }\">me</router-link>\n</template>\n"
      "<script setup lang=\"ts\">\r\n"
      "const Inner = defineComponent({ template: '<p/>' })\r\n"
      "export function useProfile() { return inject('p') }\r\n"
      "</script>\n<style>p { color: red }</style>\n";
  EXPECT_EQ(found(text, "src/Profile.vue", "src::Profile"),
            (Lines{"COMPONENT src::Profile::Profile", "COMPONENT src::Profile::Inner", "COMPOSABLE src::Profile::useProfile",
                   "ROUTE GET /profile"}));
}

TEST(VueTest, HostileTextsFinish) {
  // The path src/x.vue gives a component whatever the text holds, so the bound of three leaves
  // room for two nodes from the markers. Repeated declarations of A or useA must collapse into one
  // node each to stay within it.
  for (const std::string& text : testing::hostile_texts({"path: '", "path:`", "path:\"\\", "const useA = () =>",
                                                         "export const A = defineComponent(\n", "path: \t"})) {
    const NodesOut out = extract_vue_nodes(text, "src/x.vue", "src::x", kFile, kRepo);
    EXPECT_LE(out.nodes.size(), 3u) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace quarn_code_extractors::vue
