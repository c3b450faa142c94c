// Types, methods, constructors and constants, and the annotation tests the other parts share.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/common/node.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/java/front_end.h"

namespace quarn_parser_java {

namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::join_qname;

namespace {

// Every type carries the source text of the types nested in it, so a chain of nested types costs
// its depth times its size. Types inside more enclosing types than this are not visited, which
// bounds a hostile file's cost to a small multiple of its size.
constexpr int kMaxTypeNesting = 16;

// The declarators of one field declaration share its cells, so a declaration of many names costs
// their number times its size. Past this many constants a declaration gives no more.
constexpr int kMaxConstantsPerField = 16;

// Kotlin's hard keywords. A Kotlin file goes through the Java grammar, which reads `enum class Color`
// as an enum named class and `override fun f()` as a method named fun: in a .kt file no declaration
// takes such a name.
constexpr std::string_view kKotlinKeywords[] = {
    "as", "break", "class", "continue", "do", "else", "false", "for", "fun", "if", "in", "interface", "is", "null",
    "object", "package", "return", "super", "this", "throw", "true", "try", "typealias", "typeof", "val", "var",
    "when", "while"};

bool is_misread_kotlin_name(const JavaFile& f, std::string_view name) {
  return f.rel_path().ends_with(".kt") && quarn_core::is_one_of(name, kKotlinKeywords);
}

// A type being visited: what its members need of it.
struct TypeScope {
  std::string qname;
  NodeId id;
  bool managed = false;  // a component: its constructors' parameters are injected
  int nesting = 0;       // the number of enclosing types
};

// One step of the walk over a file's types, each nested type visited in place among its
// siblings, and a type's own annotation routes after all its members.
struct Pending {
  enum class Step { Type, Member, Routes };
  Step step;
  TSNode node;    // the declaration (Type, Member) or the type whose routes are due (Routes)
  TSNode parent;  // for a declaration: its parent and grandparent in the tree, for its DOC cell
  TSNode grandparent;
  std::size_t scope;  // the enclosing type for Type and Member (npos: the file); the type for Routes
};

constexpr std::size_t kFileScope = static_cast<std::size_t>(-1);

quarn_core::NodeKindId type_kind(const Syntax& syn, TSNode decl) {
  if (is(decl, syn.interface_declaration)) return node_kind::INTERFACE;
  if (is(decl, syn.enum_declaration)) return node_kind::ENUM;
  return node_kind::CLASS;
}

bool is_literal(const Syntax& syn, TSNode value) {
  for (TSSymbol literal :
       {syn.true_literal, syn.false_literal, syn.null_literal, syn.string_literal, syn.character_literal,
        syn.decimal_integer_literal, syn.hex_integer_literal, syn.octal_integer_literal, syn.binary_integer_literal,
        syn.decimal_floating_point_literal, syn.hex_floating_point_literal}) {
    if (is(value, literal)) return true;
  }
  return false;
}

// A type's annotations and header: its text up to its body, members left out.
std::string_view type_header(const JavaFile& f, TSNode decl, TSNode body) {
  const std::string_view text = f.text(decl);
  const std::size_t length = ts_node_start_byte(body) - ts_node_start_byte(decl);
  return text.substr(0, std::min<std::size_t>(length, text.size()));
}

class TypeWalk {
 public:
  explicit TypeWalk(JavaFile& f) : f_(f) {}

  void run(TSNode decl, TSNode root) {
    quarn_kit::visit_nested(Pending{Pending::Step::Type, decl, root, TSNode{}, kFileScope},
                            [&](const Pending& p) { return visit(p); });
  }

 private:
  std::vector<Pending> visit(const Pending& p) {
    switch (p.step) {
      case Pending::Step::Type:
        return visit_type(p);
      case Pending::Step::Member:
        visit_member(p);
        return {};
      case Pending::Step::Routes:
        check_type_routes(p);
        return {};
    }
    return {};
  }

  // The type's node, its references and entity links; then its members and its routes, in turn.
  std::vector<Pending> visit_type(const Pending& p) {
    const TSNode name_node = field(p.node, f_.syn.name);
    if (quarn_ts::is_null(name_node)) return {};
    const std::string_view name = f_.text(name_node);
    if (is_misread_kotlin_name(f_, name)) return {};
    const bool top = p.scope == kFileScope;
    const NodeId container = top ? f_.module_id() : scopes_[p.scope].id;
    std::string qname = join_qname(top ? f_.module_qname() : std::string_view(scopes_[p.scope].qname), name);
    const NodeId id = f_.define(quarn_kit::Definition{.kind = type_kind(f_.syn, p.node),
                                                      .name = name,
                                                      .qname = qname,
                                                      .container = container,
                                                      .cells = f_.entity_cells(p.node, p.parent, p.grandparent)});
    collect_heritage(f_, p.node, id);
    collect_data_entity(f_, p.node, id, name);
    collect_repository_access(f_, p.node, id);

    const TSNode body = field(p.node, f_.syn.body);
    if (quarn_ts::is_null(body)) return {};
    const std::size_t scope = scopes_.size();
    scopes_.push_back(TypeScope{std::move(qname), id, is_managed(f_, p.node), top ? 0 : scopes_[p.scope].nesting + 1});

    std::vector<Pending> next;
    for (TSNode member : quarn_ts::named_children(body)) {
      if (is(member, f_.syn.enum_body_declarations)) {
        // An enum's fields, constructors, methods and nested types follow its constants.
        for (TSNode declared : quarn_ts::named_children(member)) add_member(next, declared, member, body, scope);
      } else {
        add_member(next, member, body, p.node, scope);
      }
    }
    next.push_back({Pending::Step::Routes, p.node, TSNode{}, TSNode{}, scope});
    return next;
  }

  // A member of the type `scope` that is visited: a nested type, a field, a method or a constructor.
  void add_member(std::vector<Pending>& next, TSNode member, TSNode parent, TSNode grandparent, std::size_t scope) {
    if (f_.syn.is_type_declaration(member)) {
      if (scopes_[scope].nesting < kMaxTypeNesting) next.push_back({Pending::Step::Type, member, parent, grandparent, scope});
    } else if (is(member, f_.syn.field_declaration) || is(member, f_.syn.method_declaration) ||
               is(member, f_.syn.constructor_declaration)) {
      next.push_back({Pending::Step::Member, member, parent, grandparent, scope});
    }
  }

  void visit_member(const Pending& p) {
    const TypeScope& type = scopes_[p.scope];
    if (is(p.node, f_.syn.field_declaration)) {
      collect_constants(p, type);
      collect_field_injection(f_, p.node, type.id);
      return;
    }
    visit_method(p, type);
    if (is(p.node, f_.syn.constructor_declaration) && type.managed) {
      collect_constructor_injection(f_, p.node, type.id);
    }
  }

  // Methods and constructors alike: a constructor is named after its class.
  void visit_method(const Pending& p, const TypeScope& type) {
    const TSNode name_node = field(p.node, f_.syn.name);
    if (quarn_ts::is_null(name_node)) return;
    const std::string_view name = f_.text(name_node);
    if (is_misread_kotlin_name(f_, name)) return;
    const NodeId id = f_.define(quarn_kit::Definition{.kind = node_kind::METHOD,
                                                      .name = name,
                                                      .qname = join_qname(type.qname, name),
                                                      .container = type.id,
                                                      .cells = f_.entity_cells(p.node, p.parent, p.grandparent)});
    const TSNode body = field(p.node, f_.syn.body);
    if (!quarn_ts::is_null(body)) walk_calls(f_, body, id);
    check_route_annotations(f_, f_.text(p.node), id);
  }

  // Static final fields: one STATE_VAR per declarator, except those a bare literal initialises
  // when no comment documents the declaration.
  void collect_constants(const Pending& p, const TypeScope& type) {
    const std::string_view text = f_.text(p.node);
    if (text.find("static") == std::string_view::npos || text.find("final") == std::string_view::npos) return;
    // The declarators share the cells of the whole declaration, made on the first named one.
    std::optional<std::vector<quarn_core::Cell>> cells;
    bool documented = false;
    int made = 0;
    for (TSNode declarator : quarn_ts::children_by_field_name(p.node, "declarator")) {
      if (made == kMaxConstantsPerField) break;
      const TSNode name_node = field(declarator, f_.syn.name);
      if (quarn_ts::is_null(name_node)) continue;
      if (!cells) {
        cells = f_.entity_cells(p.node, p.parent, p.grandparent);
        documented = cells->size() == 3;  // CODE, POSITION, and DOC when a comment leads it
      }
      if (!documented && is_literal(f_.syn, field(declarator, f_.syn.value))) continue;
      const std::string_view name = f_.text(name_node);
      if (is_misread_kotlin_name(f_, name)) continue;
      f_.define(quarn_kit::Definition{.kind = node_kind::STATE_VAR,
                                      .name = name,
                                      .qname = join_qname(type.qname, name),
                                      .container = type.id,
                                      .cells = *cells});
      ++made;
    }
  }

  // Only the type's own annotations and header are read: its members are checked on their own.
  void check_type_routes(const Pending& p) {
    const TSNode body = field(p.node, f_.syn.body);
    check_route_annotations(f_, type_header(f_, p.node, body), scopes_[p.scope].id);
  }

  JavaFile& f_;
  std::vector<TypeScope> scopes_;
};

}  // namespace

void visit_top_level_type(JavaFile& f, TSNode decl, TSNode root) { TypeWalk(f).run(decl, root); }

std::optional<std::string_view> modifiers_text(const JavaFile& f, TSNode decl) {
  for (TSNode child : quarn_ts::children(decl)) {
    if (is(child, f.syn.modifiers)) return f.text(child);
  }
  return std::nullopt;
}

std::size_t find_annotation(std::string_view text, std::string_view name) {
  if (name.empty()) return std::string_view::npos;
  const bool needs_end = quarn_scan::is_word_byte(name.back());
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + name.size())) {
    const std::size_t end = at + name.size();
    if (!needs_end || end == text.size() || !quarn_scan::is_word_byte(text[end])) return at;
  }
  return std::string_view::npos;
}

}  // namespace quarn_parser_java
