// One walk over the whole tree, in document order on the tree's cursor, so that no nesting costs
// call stack: classes, modules and methods where they stand directly in the file or in the bodies
// of its classes and modules (conditionals, blocks and the like hide them), the requires and calls
// standing there too, the calls of each method body, and the calls that may be routes.

#include <string>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "parsers/code/common/walk.h"
#include "parsers/code/ruby/front_end.h"

namespace quarn_parser_ruby {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::join_qname;
using quarn_ts::WalkAction;

namespace {

// The owner of a walked body: the file, a class or a module.
struct Scope {
  std::string qname;
  NodeId id;
  int nesting;  // enclosing classes and modules
};

// A node the walk is inside, with what it is to the walk.
struct Entered {
  enum class Role {
    Body,        // its children are statements of `scope`
    Container,   // a class or module recorded as `scope`; its body is a Body
    Method,      // a recorded method; its body is a MethodBody
    MethodBody,  // the calls below it, outside nested definitions, are the method's
    Other,
  };
  TSNode node;
  Role role;
  std::size_t scope;
  bool in_method;  // below a MethodBody (or one), outside nested definitions
  TSNode body;     // a Container's or Method's body, looked up once for all its children
};

class FileWalk {
 public:
  explicit FileWalk(RubyFile& f) : f_(f), syn_(f.syn), routes_(f) {
    scopes_.push_back({std::string(f.module_qname()), f.module_id(), 0});
  }

  WalkAction enter(TSNode node) {
    if (entered_.empty()) {
      entered_.push_back({node, Entered::Role::Body, 0, false, {}});
      return WalkAction::Continue;
    }
    Entered& parent = entered_.back();
    Entered::Role role = Entered::Role::Other;
    std::size_t scope = parent.scope;
    bool in_method = parent.in_method && !is_definition(syn_, node);
    if (parent.role == Entered::Role::Body) {
      role = statement(node, parent);
      if (role == Entered::Role::Container) scope = scopes_.size() - 1;
    } else if ((parent.role == Entered::Role::Container || parent.role == Entered::Role::Method) &&
               ts_node_eq(node, parent.body)) {
      role = parent.role == Entered::Role::Method ? Entered::Role::MethodBody : Entered::Role::Body;
      in_method = role == Entered::Role::MethodBody;
    }
    const bool has_body = role == Entered::Role::Container || role == Entered::Role::Method;
    entered_.push_back({node, role, scope, in_method, has_body ? field(node, syn_.body) : TSNode{}});
    // Children that are all leaves hold no call and no definition: they need not be stepped over.
    return quarn_ts::has_only_leaf_children(node) ? WalkAction::SkipChildren : WalkAction::Continue;
  }

  void leave(TSNode node) {
    const bool in_method = entered_.back().in_method;
    const Entered::Role role = entered_.back().role;
    entered_.pop_back();
    if (is(node, syn_.call)) {
      const Call call = Call::of(f_, node);
      if (in_method) method_calls_.push_back(call);
      routes_.leave_call(f_, call);
    }
    if (role == Entered::Role::MethodBody) {
      // The calls of the body from last to first: each call before the calls inside it.
      for (auto it = method_calls_.rbegin(); it != method_calls_.rend(); ++it) {
        collect_method_call(f_, *it, method_);
      }
      method_calls_.clear();
    }
  }

  void finish() { routes_.emit(f_); }

 private:
  // A statement of a walked body; returns its role in the walk.
  Entered::Role statement(TSNode node, const Entered& body) {
    const TSSymbol type = ts_node_symbol(node);
    const Scope& owner = scopes_[body.scope];
    if (type == syn_.call) {
      collect_requires(f_, node, owner.qname);
      collect_call(f_, Call::of(f_, node), owner.id);
      return Entered::Role::Other;
    }
    const bool is_class = type == syn_.class_;
    const bool is_method = type == syn_.method || type == syn_.singleton_method;
    if (!is_class && type != syn_.module && !is_method) return Entered::Role::Other;
    const TSNode name_node = field(node, syn_.name);
    if (ts_node_is_null(name_node)) return Entered::Role::Other;
    if (!is_method && owner.nesting >= quarn_kit::kMaxDefinitionNesting) return Entered::Role::Other;

    const std::string_view name = f_.text(name_node);
    const TSNode grandparent = entered_.size() >= 2 ? entered_[entered_.size() - 2].node : TSNode{};
    std::vector<quarn_core::Cell> cells = f_.entity_cells(node, body.node, grandparent);
    std::string qname = join_qname(owner.qname, name);
    if (is_method) {
      method_ = f_.define({.kind = owner.id == f_.module_id() ? node_kind::FUNCTION : node_kind::METHOD,
                           .name = name,
                           .qname = std::move(qname),
                           .container = owner.id,
                           .cells = std::move(cells)});
      return Entered::Role::Method;
    }
    const NodeId id = f_.define({.kind = is_class ? node_kind::CLASS : node_kind::PACKAGE,
                                 .name = name,
                                 .qname = qname,
                                 .container = owner.id,
                                 .cells = std::move(cells),
                                 .edge = is_class ? edge_category::DEFINES : edge_category::CONTAINS});
    scopes_.push_back({std::move(qname), id, owner.nesting + 1});
    return Entered::Role::Container;
  }

  RubyFile& f_;
  const Syntax& syn_;
  Routes routes_;
  std::vector<Scope> scopes_;
  std::vector<Entered> entered_;  // the path from the root to the node being walked
  NodeId method_;                 // the method whose body is being walked
  std::vector<Call> method_calls_;
};

}  // namespace

void walk_file(RubyFile& f, TSNode root) {
  FileWalk walk(f);
  quarn_ts::walk_enter_leave(root, [&](TSNode node) { return walk.enter(node); },
                             [&](TSNode node) { walk.leave(node); });
  walk.finish();
}

}  // namespace quarn_parser_ruby
