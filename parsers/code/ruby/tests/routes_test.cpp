/*
 * Checks which Ruby calls become ROUTE nodes and which controller action each is tied to. The path
 * given to parse decides the reading: in a routes file, verbs, match, root and resources count
 * without a block, while elsewhere a verb needs a slash-led path and a block. Most tests go
 * through expect_routes, which compares nodes and handler references for a table of snippets; the
 * last one looks inside a single node.
 */
#include <gtest/gtest.h>

#include <string>

#include "parsers/code/common/kit/testing.h"
#include "parsers/code/ruby/parse_file.h"

namespace quarn_parser_ruby {
namespace {

using namespace quarn_kit::testing;

// The path has no default because it selects the rules. The qualified name stays config::routes
// even for app.rb, hence the class config::routes::App further down.
FileParse parse(std::string_view source, std::string_view path) {
  return parsed(quarn_parser_ruby::parse_file({source, path, "config::routes", "", kRepo, quarn_ts::Grammar::Ruby}));
}

// The routes field holds every line node_lines gives, so a class in the source must be listed
// there too.
struct Case {
  const char* source;
  Lines routes;
  Lines handlers;
};

void expect_routes(std::string_view path, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const FileParse p = parse(c.source, path);
    EXPECT_EQ(node_lines(p), c.routes) << path << ": " << c.source;
    EXPECT_EQ(ref_lines(p), c.handlers) << path << ": " << c.source;
  }
}

// In a target, the slash becomes :: and underscores mark capitals: 'admin/user_profiles#create'
// refers to create on Admin::UserProfilesController. match gives ANY whatever its via: lists, and
// an enclosing namespace adds nothing to the path or controller.
TEST(RubyRoutes, RoutesFileVerbsRootAndResources) {
  expect_routes(
      "config/routes.rb",
      {
          {"get 'photos/:id', to: 'photos#show'",
           {"ROUTE GET /photos/:id"},
           {"HANDLED_BY GET /photos/:id Attr(PhotosController,show)"}},
          {"get '/photos' => 'photos#index'", {"ROUTE GET /photos"}, {"HANDLED_BY GET /photos Attr(PhotosController,index)"}},
          {"post 'admin/users', to: 'admin/user_profiles#create'",
           {"ROUTE POST /admin/users"},
           {"HANDLED_BY POST /admin/users Attr(Admin::UserProfilesController,create)"}},
          {"patch 'a', :to => \"a#b\", as: 'x'", {"ROUTE PATCH /a"}, {"HANDLED_BY PATCH /a Attr(AController,b)"}},
          {"put 'a', as: 'x', to: 'a#b'", {"ROUTE PUT /a"}, {"HANDLED_BY PUT /a Attr(AController,b)"}},
          {"delete 'a', to: ' a # b '", {"ROUTE DELETE /a"}, {"HANDLED_BY DELETE /a Attr(AController,b)"}},
          {"match 'x', to: 'a#b', via: [:get, :post]", {"ROUTE ANY /x"}, {"HANDLED_BY ANY /x Attr(AController,b)"}},
          {"root 'pages#home'", {"ROUTE GET /"}, {"HANDLED_BY GET / Attr(PagesController,home)"}},
          {"root to: 'pages#home'", {"ROUTE GET /"}, {}},
          {"root()", {"ROUTE GET /"}, {}},
          {"root", {}, {}},  // a plain word is no call
          {"resources :photos do\n  resources :comments\nend", {"ROUTE ANY /photos", "ROUTE ANY /comments"}, {}},
          {"resource 'photos'", {"ROUTE ANY /'photos'"}, {}},
          {"namespace :admin do\n  get 'stats', to: 'stats#index'\nend",
           {"ROUTE GET /stats"},
           {"HANDLED_BY GET /stats Attr(StatsController,index)"}},
          // Not to a controller action: the route without a reference.
          {"get 'x', to: redirect('/y')", {"ROUTE GET /x"}, {}},
          {"get 'x', to: 'x'", {"ROUTE GET /x"}, {}},
          {"get 'x', to: '#b'", {"ROUTE GET /x"}, {}},
          // No usable path.
          {"get :x", {}, {}},
          {"get ''", {}, {}},
          {"get 1 => 'a#b'", {}, {}},
          {"app.get 'x' do end", {"ROUTE GET /x"}, {}},  // the receiver is not looked at
          {"head 'x'", {}, {}},
          // Sibling calls are taken from last to first.
          {"scope do\n  get 'a'\n  get 'b'\nend", {"ROUTE GET /b", "ROUTE GET /a"}, {}},
          // Written twice: two nodes with one identity.
          {"get 'a'\nget 'a'", {"ROUTE GET /a", "ROUTE GET /a"}, {}},
      });
}

// Upper-casing may lengthen a name: in 'straße/ß_x__y', the parts ß, x and y become SS, X and Y,
// the empty part between the two underscores vanishes, and the result is Straße::SSXYController.
TEST(RubyRoutes, ControllerNamesAreCamelCasedWithFullUnicodeUpperCase) {
  expect_routes("config/routes.rb",
                {
                    {"get 'a', to: 'straße/ß_x__y#i'", {"ROUTE GET /a"}, {"HANDLED_BY GET /a Attr(Straße::SSXYController,i)"}},
                    {"get 'a', to: 'émile_zola#show'", {"ROUTE GET /a"}, {"HANDLED_BY GET /a Attr(ÉmileZolaController,show)"}},
                });
}

// The same block-less get is a route in admin_routes.rb but not in routes_list.rb, where the name
// merely contains the word.
TEST(RubyRoutes, WhichFilesAreRoutesFiles) {
  const char* source = "get 'x', to: 'a#b'";
  EXPECT_EQ(node_lines(parse(source, "config/admin_routes.rb")), (Lines{"ROUTE GET /x"}));
  EXPECT_EQ(node_lines(parse(source, "config/routes_list.rb")), Lines{});
}

// Here a receiver, a missing block, a path without its slash, or match instead of a verb yields no
// route. Siblings come last to first, but an outer route still precedes the one nested in its
// block.
TEST(RubyRoutes, VerbBlocksInOtherFiles) {
  expect_routes("app.rb",
                {
                    {"get '/hi' do\n  'hi'\nend", {"ROUTE GET /hi"}, {}},
                    {"post('/x') { 1 }", {"ROUTE POST /x"}, {}},
                    {"link '/x' do end\nunlink '/x' do end\noptions '/x' do end\nhead '/x' do end",
                     {"ROUTE HEAD /x", "ROUTE OPTIONS /x", "ROUTE UNLINK /x", "ROUTE LINK /x"},
                     {}},
                    {"get '/hi'", {}, {}},
                    {"get 'hi' do end", {}, {}},
                    {"app.get '/hi' do end", {}, {}},
                    {"match '/hi' do end", {}, {}},
                    {"class App < Base\n  get '/a' do\n    get '/b' do end\n  end\nend",
                     {"CLASS config::routes::App", "ROUTE GET /a", "ROUTE GET /b"},
                     {}},
                });
}

TEST(RubyRoutes, RouteNodesCarryTheirMethodOnly) {
  const FileParse p = parse("get '/hi' do end", "app.rb");
  ASSERT_EQ(p.nodes.size(), 2u);
  // Node 0 is the file's own, which node_lines leaves out.
  const quarn_core::Node& route = p.nodes[1];
  EXPECT_EQ(route.confidence, Confidence::Medium);
  // Unlike a definition, a route has no CODE or POSITION cell.
  ASSERT_EQ(route.cells.size(), 1u);
  EXPECT_EQ(*cell_text(route, cell_type::ROUTE_METHOD), "GET");
  ASSERT_NE(p.nav.name(route.id), nullptr);
  EXPECT_EQ(*p.nav.name(route.id), "GET /hi");
  // The route is tied to the file by neither a parent nor an edge, and a block without a `to:`
  // target leaves no reference to resolve.
  EXPECT_FALSE(p.nav.parent(route.id).has_value());
  EXPECT_TRUE(p.edges.empty());
  EXPECT_EQ(p.unresolved.size(), 0u);
}

}  // namespace
}  // namespace quarn_parser_ruby
