// Classes, objects and traits (nested to any depth), their methods and extends clauses, and the
// functions at the file's top level.

#include <string>
#include <utility>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/common/node.h"
#include "parsers/code/scala/front_end.h"

namespace quarn_parser_scala {

namespace node_kind = quarn_code_domain::node_kind;
namespace edge_category = quarn_code_domain::edge_category;
using quarn_code_domain::join_qname;

namespace {

// Every type carries the source text of the types nested in it, so a chain of nested types costs
// its depth times its size. Types inside more enclosing types than this are not visited, which
// bounds a hostile file's cost to a small multiple of its size.
constexpr int kMaxTypeNesting = 16;

// A type being visited: what its members need of it.
struct TypeScope {
  std::string qname;
  NodeId id;
  int nesting = 0;  // the number of enclosing types
};

constexpr std::size_t kFileScope = static_cast<std::size_t>(-1);

// A definition to visit, with its parent and grandparent in the tree (for its documentation
// comment) and the type it is a member of (kFileScope at the top level).
struct Pending {
  TSNode node;
  TSNode parent;
  TSNode grandparent;
  std::size_t scope;
};

// The simple name an extends clause's type refers to: Base for Base[T], Closeable for
// java.io.Closeable; "" when none.
std::string_view referenced_type_name(std::string_view type) {
  type = quarn_core::trim_ws(type.substr(0, type.find('[')));
  const std::size_t last = type.find_last_of(".:");
  if (last != std::string_view::npos) type.remove_prefix(last + 1);
  return quarn_core::trim_ws(type);
}

class TypeWalk {
 public:
  explicit TypeWalk(ScalaFile& f) : f_(f) {}

  // Nested types are visited in place among their siblings, on an explicit stack.
  void run(TSNode definition, TSNode root) {
    quarn_kit::visit_nested(Pending{definition, root, TSNode{}, kFileScope},
                            [&](const Pending& p) { return visit(p); });
  }

 private:
  std::vector<Pending> visit(const Pending& p) {
    if (is(p.node, f_.syn.function_definition)) {
      visit_method(p);
      return {};
    }
    return visit_type(p);
  }

  std::vector<Pending> visit_type(const Pending& p) {
    const TSNode name_node = field(p.node, f_.syn.name);
    if (ts_node_is_null(name_node)) return {};
    const std::string_view name = f_.text(name_node);
    const bool top = p.scope == kFileScope;
    std::string qname = join_qname(top ? f_.module_qname() : std::string_view(scopes_[p.scope].qname), name);
    const NodeId id = f_.define(quarn_kit::Definition{
        .kind = is(p.node, f_.syn.trait_definition) ? node_kind::INTERFACE : node_kind::CLASS,
        .name = name,
        .qname = qname,
        .container = top ? f_.module_id() : scopes_[p.scope].id,
        .cells = f_.entity_cells(p.node, p.parent, p.grandparent)});
    collect_extends(p.node, id);

    const TSNode body = field(p.node, f_.syn.body);
    if (ts_node_is_null(body)) return {};
    const std::size_t scope = scopes_.size();
    scopes_.push_back(TypeScope{std::move(qname), id, top ? 0 : scopes_[p.scope].nesting + 1});
    std::vector<Pending> members;
    for (TSNode member : quarn_ts::named_children(body)) {
      if (f_.syn.is_type_definition(member)) {
        if (scopes_[scope].nesting < kMaxTypeNesting) members.push_back(Pending{member, body, p.node, scope});
      } else if (is(member, f_.syn.function_definition)) {
        members.push_back(Pending{member, body, p.node, scope});
      }
    }
    return members;
  }

  // The first type of the clause is the parent, every later one a mixin. The clause's "with" and
  // "," tokens carry the same field as its types: only named children count.
  void collect_extends(TSNode definition, NodeId id) {
    const TSNode clause = field(definition, f_.syn.extend);
    if (ts_node_is_null(clause)) return;
    bool first = true;
    auto children = quarn_ts::named_children(clause);
    for (auto it = children.begin(); it != children.end(); ++it) {
      if (it.field_name() != "type") continue;
      const std::string_view name = referenced_type_name(f_.text(*it));
      if (name.empty()) continue;
      f_.add_ref(id, quarn_code_domain::Bare{std::string(name)},
                 first ? edge_category::INHERITS_FROM : edge_category::IMPLEMENTS);
      first = false;
    }
  }

  void visit_method(const Pending& p) {
    const TSNode name_node = field(p.node, f_.syn.name);
    if (ts_node_is_null(name_node)) return;
    const TypeScope& type = scopes_[p.scope];
    const std::string_view name = f_.text(name_node);
    const NodeId id = f_.define(quarn_kit::Definition{.kind = node_kind::METHOD,
                                                      .name = name,
                                                      .qname = join_qname(type.qname, name),
                                                      .container = type.id,
                                                      .cells = f_.entity_cells(p.node, p.parent, p.grandparent)});
    const TSNode body = field(p.node, f_.syn.body);
    if (!ts_node_is_null(body)) collect_calls_in(f_, body, id, PlainCalls::SelfMethod);
  }

  ScalaFile& f_;
  std::vector<TypeScope> scopes_;
};

}  // namespace

void visit_top_level_type(ScalaFile& f, TSNode definition, TSNode root) { TypeWalk(f).run(definition, root); }

void visit_top_level_function(ScalaFile& f, TSNode definition, TSNode root) {
  const TSNode name_node = field(definition, f.syn.name);
  if (ts_node_is_null(name_node)) return;
  const std::string_view name = f.text(name_node);
  const NodeId id = f.define(quarn_kit::Definition{.kind = node_kind::FUNCTION,
                                                   .name = name,
                                                   .qname = join_qname(f.module_qname(), name),
                                                   .container = f.module_id(),
                                                   .cells = f.entity_cells(definition, root, TSNode{})});
  const TSNode body = field(definition, f.syn.body);
  if (!ts_node_is_null(body)) collect_calls_in(f, body, id, PlainCalls::Bare);
}

}  // namespace quarn_parser_scala
