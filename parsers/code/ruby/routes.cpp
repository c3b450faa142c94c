// Routes: the routing calls of a web application's routes file, and verb blocks such as
// `get '/hi' do ... end` in any other file. Every route is Medium and none is merged with another.

#include <optional>
#include <string>
#include <utility>

#include "code-domain/endpoint.h"
#include "core/text.h"
#include "core/unicode.h"
#include "parsers/code/ruby/front_end.h"

namespace quarn_parser_ruby {

using quarn_code_domain::Attribute;
namespace endpoint = quarn_code_domain::endpoint;
using quarn_core::Confidence;

namespace {

// Calls fn(piece) for each piece of `text` between `separator`s, empty ones included.
template <class Fn>
void for_each_piece(std::string_view text, char separator, Fn&& fn) {
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    fn(text.substr(start, end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

// user_profiles -> UserProfiles: each piece between underscores with its first character in upper
// case (the full mapping, which may give more than one character).
void append_camel_case(std::string& out, std::string_view segment) {
  for_each_piece(segment, '_', [&](std::string_view piece) {
    std::size_t first_end = 0;
    char32_t first;
    if (!quarn_core::next_code_point(piece, first_end, first)) return;
    out += quarn_core::to_upper_full(piece.substr(0, first_end));
    out += piece.substr(first_end);
  });
}

// "admin/user_profiles#show" -> Admin::UserProfilesController and show.
std::optional<Handler> parse_handler(std::string_view text) {
  const std::size_t hash = text.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  const std::string_view controller = quarn_core::trim_ws(text.substr(0, hash));
  const std::string_view action = quarn_core::trim_ws(text.substr(hash + 1));
  if (controller.empty() || action.empty()) return std::nullopt;
  std::string name;
  bool first_segment = true;
  for_each_piece(controller, '/', [&](std::string_view segment) {
    if (!first_segment) name += "::";
    first_segment = false;
    append_camel_case(name, segment);
  });
  name += "Controller";
  return Handler{std::move(name), std::string(action)};
}

std::optional<Handler> handler_of(const RubyFile& f, TSNode string) {
  if (!is(string, f.syn.string)) return std::nullopt;
  return parse_handler(string_inner(f, string));
}

// get 'path', to: 'c#a'  and  get 'path' => 'c#a'.
std::optional<Route> verb_route(const RubyFile& f, std::string_view method, TSNode arguments) {
  const TSNode first = quarn_ts::named_child(arguments, 0);
  Route route{method, {}, std::nullopt};
  if (is(first, f.syn.string)) {
    route.path = string_inner(f, first);
    for (TSNode argument : quarn_ts::named_children(arguments)) {
      if (!is(argument, f.syn.pair)) continue;
      const TSNode value = field(argument, f.syn.value);
      if (quarn_core::trim_chars(f.text(field(argument, f.syn.key)), ": \t") == "to" && is(value, f.syn.string)) {
        route.handler = handler_of(f, value);
        break;
      }
    }
  } else if (is(first, f.syn.pair)) {
    const TSNode key = field(first, f.syn.key);
    if (!is(key, f.syn.string)) return std::nullopt;
    route.path = string_inner(f, key);
    route.handler = handler_of(f, field(first, f.syn.value));
  }
  if (route.path.empty()) return std::nullopt;
  return route;
}

// The verb of a routes file's routing call: a resource method's name, or match for any method.
std::optional<std::string_view> routes_file_verb(std::string_view name) {
  for (const endpoint::HttpMethod& method : endpoint::kResourceMethods) {
    if (name == method.lower) return method.upper;
  }
  if (name == "match") return "ANY";
  return std::nullopt;
}

// A routing call of a routes file: a verb, root, resource or resources.
std::optional<Route> routes_file_route(const RubyFile& f, const Call& call) {
  const TSNode arguments = field(call.node, f.syn.arguments);
  if (quarn_ts::is_null(arguments)) return std::nullopt;
  const std::string_view name = call.method;
  if (const auto verb = routes_file_verb(name)) return verb_route(f, *verb, arguments);
  const TSNode first = quarn_ts::named_child(arguments, 0);
  if (name == "root") return Route{"GET", "/", handler_of(f, first)};
  if (name == "resource" || name == "resources") {
    std::string_view resource = f.text(first);
    while (resource.starts_with(':')) resource.remove_prefix(1);
    resource = quarn_core::trim_ws(resource);
    if (!resource.empty()) return Route{"ANY", resource, std::nullopt};
  }
  return std::nullopt;
}

bool call_has_block(const RubyFile& f, TSNode call) {
  if (!quarn_ts::is_null(field(call, f.syn.block_field))) return true;
  const std::uint32_t count = ts_node_named_child_count(call);
  if (count == 0) return false;
  const TSNode last = ts_node_named_child(call, count - 1);
  return is(last, f.syn.block) || is(last, f.syn.do_block);
}

// The verb of a block route: an HTTP method's name, or link or unlink.
std::optional<std::string_view> block_verb(std::string_view name) {
  if (const auto method = endpoint::http_method_spelled(name, endpoint::Spelling::Lower)) return method->upper;
  if (name == "link") return "LINK";
  if (name == "unlink") return "UNLINK";
  return std::nullopt;
}

// get '/path' do ... end, without a receiver, in a file that is no routes file.
std::optional<Route> verb_block_route(const RubyFile& f, const Call& call) {
  const auto method = block_verb(call.method);
  if (!method || !quarn_ts::is_null(call.receiver)) return std::nullopt;
  const TSNode first = quarn_ts::named_child(field(call.node, f.syn.arguments), 0);
  if (!is(first, f.syn.string)) return std::nullopt;
  const std::string_view path = string_inner(f, first);
  if (!path.starts_with('/') || !call_has_block(f, call.node)) return std::nullopt;
  return Route{*method, path, std::nullopt};
}

}  // namespace

Routes::Routes(const RubyFile& f) : routes_file_(f.rel_path().ends_with("routes.rb")) {}

void Routes::leave_call(const RubyFile& f, const Call& call) {
  auto route = routes_file_ ? routes_file_route(f, call) : verb_block_route(f, call);
  if (route) routes_.push_back(std::move(*route));
}

void Routes::emit(RubyFile& f) const {
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
    // A path is always written from the root: photos is /photos.
    // Built by appends: g++ 12 misreads assigning "/" and appending as an overlapping copy (-Wrestrict).
    std::string path;
    if (!it->path.starts_with('/')) path += '/';
    path += it->path;
    const auto route = f.add_route(it->method, path, Confidence::Medium);
    if (route && it->handler) f.add_handler_ref(*route, Attribute{it->handler->controller_class, it->handler->action});
  }
}

}  // namespace quarn_parser_ruby
