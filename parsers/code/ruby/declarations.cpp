// One walk over the whole tree, in document order on the tree's cursor, so that no nesting costs
// call stack: classes, modules and methods where they stand directly in the file or in the bodies
// of its classes and modules (conditionals, blocks and the like hide them), the methods of a
// `class << self` there as its owner's own, a method defined as the argument of a call standing
// there (`private def helper`) as if it stood alone, the requires and calls standing there too, the
// calls of each method body, and the calls that may be routes.

#include <string>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/common/tree_walk.h"
#include "parsers/code/ruby/front_end.h"

namespace quarn_parser_ruby {

namespace cell_type = quarn_code_domain::cell_type;
namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::join_qname;
using quarn_core::Cell;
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
    SelfBody,    // the body of a `class << self`: its methods and calls are statements of `scope`
    Container,   // a class or module recorded as `scope`; its body is a Body
    SelfClass,   // a `class << self` in a Body; its body is a SelfBody
    BodyCall,    // a call that is a statement; its arguments are Arguments
    Arguments,   // the methods among them are defined in `scope`, as if they were statements
    Method,      // a recorded method; its body is a MethodBody
    MethodBody,  // the calls below it, outside nested definitions, are the method's
    Other,
  };
  TSNode node;
  Role role;
  std::size_t scope;
  bool in_method;  // below a MethodBody (or one), outside nested definitions
  TSNode inner;    // the child that a role of its own follows (a body, a call's arguments), looked up once
};

// The role of a node's `inner` child; Other when the node's role gives it none.
Entered::Role inner_role(Entered::Role role) {
  switch (role) {
    case Entered::Role::Container: return Entered::Role::Body;
    case Entered::Role::SelfClass: return Entered::Role::SelfBody;
    case Entered::Role::BodyCall: return Entered::Role::Arguments;
    case Entered::Role::Method: return Entered::Role::MethodBody;
    default: return Entered::Role::Other;
  }
}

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
    const Entered& parent = entered_.back();
    Entered::Role role = Entered::Role::Other;
    std::size_t scope = parent.scope;
    bool in_method = parent.in_method && !is_definition(syn_, node);
    if (parent.role == Entered::Role::Body || parent.role == Entered::Role::SelfBody) {
      role = statement(node, parent);
      if (role == Entered::Role::Container) scope = scopes_.size() - 1;
    } else if (parent.role == Entered::Role::Arguments) {
      role = argument(node);
    } else if (const Entered::Role inside = inner_role(parent.role);
               inside != Entered::Role::Other && ts_node_eq(node, parent.inner)) {
      role = inside;
      in_method = role == Entered::Role::MethodBody;
    }
    TSNode inner{};
    if (role == Entered::Role::BodyCall) {
      inner = field(node, syn_.arguments);
    } else if (inner_role(role) != Entered::Role::Other) {
      inner = field(node, syn_.body);
    }
    entered_.push_back({node, role, scope, in_method, inner});
    // Children that are all leaves hold no call and no definition: they need not be stepped over.
    return quarn_ts::has_only_leaf_children(node) ? WalkAction::SkipChildren : WalkAction::Continue;
  }

  void leave(TSNode node) {
    const bool in_method = entered_.back().in_method;
    const Entered::Role role = entered_.back().role;
    entered_.pop_back();
    if (is(node, syn_.call)) {
      Call call = Call::of(f_, node);
      call.assigned = !entered_.empty() && is(entered_.back().node, syn_.assignment) &&
                      ts_node_eq(field(entered_.back().node, syn_.left), node);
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
  bool is_method(TSNode node) const {
    const TSSymbol type = ts_node_symbol(node);
    return type == syn_.method || type == syn_.singleton_method;
  }

  // The node `back` places above the end of the walked path; null above the root.
  TSNode above(std::size_t back) const {
    return entered_.size() > back ? entered_[entered_.size() - 1 - back].node : TSNode{};
  }

  // A statement of a walked body; returns its role in the walk.
  Entered::Role statement(TSNode node, const Entered& body) {
    const TSSymbol type = ts_node_symbol(node);
    const Scope& owner = scopes_[body.scope];
    if (type == syn_.call) {
      collect_requires(f_, node, owner.qname);
      collect_call(f_, Call::of(f_, node), owner.id);
      return Entered::Role::BodyCall;
    }
    if (is_method(node)) return define_method(node, owner, f_.entity_cells(node, body.node, above(1)));
    // What a `class << self` holds besides methods is the singleton class's, not its owner's.
    if (body.role == Entered::Role::SelfBody) return Entered::Role::Other;
    if (type == syn_.singleton_class) {
      return is(field(node, syn_.value), syn_.self) ? Entered::Role::SelfClass : Entered::Role::Other;
    }
    const bool is_class = type == syn_.class_;
    if (!is_class && type != syn_.module) return Entered::Role::Other;
    const TSNode name_node = field(node, syn_.name);
    if (quarn_ts::is_null(name_node)) return Entered::Role::Other;
    if (owner.nesting >= quarn_kit::kMaxDefinitionNesting) return Entered::Role::Other;

    // `class ::Arel::Join` spells the constant from the top level: no qname has an empty segment.
    const std::string_view name = quarn_core::without_leading(f_.text(name_node), "::");
    std::string qname = join_qname(owner.qname, name);
    const NodeId id = f_.define({.kind = is_class ? node_kind::CLASS : node_kind::PACKAGE,
                                 .name = name,
                                 .qname = qname,
                                 .container = owner.id,
                                 .cells = f_.entity_cells(node, body.node, above(1)),
                                 .edge = is_class ? edge_category::DEFINES : edge_category::CONTAINS});
    scopes_.push_back({std::move(qname), id, owner.nesting + 1});
    return Entered::Role::Container;
  }

  // An argument of a call that is a statement (`private def helper`): a method is defined as if it
  // stood alone, documented by the comment that leads the call.
  Entered::Role argument(TSNode node) {
    if (!is_method(node)) return Entered::Role::Other;
    // The path ends body, call, arguments.
    std::vector<Cell> cells = f_.code_and_position(node);
    if (auto doc = f_.leading_doc(above(1), above(2), above(3))) {
      cells.push_back(Cell::text(cell_type::DOC, std::move(*doc)));
    }
    return define_method(node, scopes_[entered_.back().scope], std::move(cells));
  }

  // A method or singleton method defined in the owner's body: a function of the file, or a method.
  Entered::Role define_method(TSNode node, const Scope& owner, std::vector<Cell> cells) {
    const TSNode name_node = field(node, syn_.name);
    if (quarn_ts::is_null(name_node)) return Entered::Role::Other;
    const std::string_view name = f_.text(name_node);
    method_ = f_.define({.kind = owner.id == f_.module_id() ? node_kind::FUNCTION : node_kind::METHOD,
                         .name = name,
                         .qname = join_qname(owner.qname, name),
                         .container = owner.id,
                         .cells = std::move(cells)});
    return Entered::Role::Method;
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
