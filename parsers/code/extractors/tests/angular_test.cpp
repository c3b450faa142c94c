/*
 * Feeds short Angular sources to the extractor and compares the nodes it returns, written as "KIND
 * qname", with an expected list in exact order. Most cases go through found, which extracts under
 * a fixed module name and lets client_side_nodes check each node's identity, parent, confidence
 * and cells on the way. Decorated classes, guards and routes are tried apart first and then
 * together, where their order in the output matters. Class-line parsing is also tested alone,
 * since the extractor's result depends on it.
 */
#include "parsers/code/extractors/angular.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parsers/code/extractors/tests/client_side_util.h"

namespace quarn_code_extractors::angular {
namespace {

using testing::kFile;
using testing::kRepo;
using Lines = std::vector<std::string>;

Lines found(std::string_view text) {
  return testing::client_side_nodes(extract_angular_nodes(text, "app::shell", kFile, kRepo));
}

TEST(AngularTest, DecoratedClasses) {
  struct Case {
    std::string text;
    Lines expected;
  };
  // Blank lines, comments and further decorators may stand between a decorator and its class, as
  // in the first ShortPipe case. An empty list means the decorator claims no class: the abstract
  // ShortPipe gives nothing, and neither does a call whose bracket never closes.
  const Case cases[] = {
      {"@Component({ selector: 'app-root', templateUrl: './app.component.html' })\nexport class AppComponent {\n",
       {"COMPONENT app::shell::AppComponent"}},
      // Nested brackets, a ')' inside quotes, several lines.
      {"@Component({\n  selector: 'x',\n  template: `<p (click)=\"go()\">)</p>`,\n"
       "  providers: [{ provide: A, useFactory: () => f(1) }],\n})\nexport class ShellComponent {}",
       {"COMPONENT app::shell::ShellComponent"}},
      {"@Injectable({ providedIn: 'root' })\nexport class AuthService {}", {"SERVICE app::shell::AuthService"}},
      {"@Pipe({ name: 'short' })\n\n  // trims\n/* a */\n@Other()\nexport class ShortPipe {}", {"PIPE app::shell::ShortPipe"}},
      {"@Pipe({ name: 'short' })\nexport abstract class ShortPipe {}", {}},
      {"@Directive({ selector: '[hl]' }) export default class HighlightDirective {}",
       {"DIRECTIVE app::shell::HighlightDirective"}},
      {"@Directive()\nconst x = 1;\nexport class Late {}", {}},  // only the first declaration line counts
      {"@Component({ selector: 'x'\nexport class Broken {}", {}},
      // Two decorators on one class give two entries, by kind number.
      {"@Injectable()\n@Component({})\nexport class Both {}", {"COMPONENT app::shell::Both", "SERVICE app::shell::Both"}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.text), c.expected) << c.text;
}

TEST(AngularTest, GuardsAreUndecoratedClassesNamedGuard) {
  // AdminGuard is written twice but listed once, and AuthGuard is only a SERVICE because its
  // decorator already claims it. "Guard" must end the name, so LoginGuardService is left out,
  // while a class called just Guard counts; a const guard function is no class.
  EXPECT_EQ(found("export class AdminGuard implements CanActivate {}\n"
                  "  class AdminGuard {}\n"
                  "@Injectable()\nexport class AuthGuard {}\n"
                  "class Guard {}\n"
                  "class LoginGuardService {}\n"
                  "const roleGuard: CanActivateFn = () => true;\n"),
            (Lines{"GUARD app::shell::AdminGuard", "SERVICE app::shell::AuthGuard", "GUARD app::shell::Guard"}));
}

TEST(AngularTest, DeclarationsInNameOrderThenRoutes) {
  // The classes stand in the text as Zed, Alpha, BGuard but come out sorted by name, whatever
  // their kind; routes follow in text order. An empty path becomes "/", and 'users/:id' and
  // '/users/:id' meet as one route. The interpolated path and the absolute URL give none.
  EXPECT_EQ(found("const routes: Routes = [\n"
                  "  { path: '', component: HomeComponent },\n"
                  "  { path: 'users/:id', component: UserComponent, canActivate: [ZedGuard] },\n"
                  "  { path: '/users/:id', component: UserComponent },\n"
                  "  { path: 'a b' },\n"
                  "  { path: `/u/${id}` },\n"
                  "  { path: 'https://cdn.example.com/u' },\n"
                  "];\n"
                  "@Injectable()\nexport class Zed {}\n"
                  "@Component({})\nexport class Alpha {}\n"
                  "export class BGuard {}\n"),
            (Lines{"COMPONENT app::shell::Alpha", "GUARD app::shell::BGuard", "SERVICE app::shell::Zed", "ROUTE GET /",
                   "ROUTE GET /users/:id", "ROUTE GET /a b"}));
  // The second "path:" ends the text with no value after it, which must add nothing.
  EXPECT_EQ(found("{ path: 'x' }\npath:"), Lines{"ROUTE GET /x"});
}

TEST(AngularTest, ClassNames) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"export class A {", "A"},
      {"export export default default class B extends C", "B"},
      {"class $x1<T>", "$x1"},
      {"default export class X", std::nullopt},  // "export" is dropped only before "default"
      {"export abstract class Base", std::nullopt},
      {"class ", std::nullopt},
      {"classy Foo", std::nullopt},
      {"class\tX", std::nullopt},
  };
  for (const auto& [line, name] : cases) EXPECT_EQ(extract_class_name(line), name) << line;
}

TEST(AngularTest, HostileTextsFinish) {
  for (const std::string& text : testing::hostile_texts({"@Component(", "@Component({", "@Injectable()\n", "@Pipe(`",
                                                         "class AGuard\n", "path: '", "@Directive()\n//\n"})) {
    // Calls the extractor directly, so the node checks in found do not run on these texts; only
    // the return and the node count are tested.
    const NodesOut out = extract_angular_nodes(text, "app::shell", kFile, kRepo);
    EXPECT_LE(out.nodes.size(), 2u) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace quarn_code_extractors::angular
