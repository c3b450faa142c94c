// Namespaces, types and their members, walked in document order on the tree's cursor so that no
// nesting costs call stack. A block namespace's qualified name starts afresh from its own dotted
// name; a type's is its container's followed by its name. Method bodies are left to the call walk.

#include <array>
#include <string>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/common/doc-comments/doc_comments.h"
#include "parsers/code/common/tree_walk.h"
#include "parsers/code/csharp/front_end.h"

namespace quarn_parser_csharp {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::Bare;
using quarn_code_domain::join_qname;
using quarn_ts::WalkAction;

namespace {

// Types whose constructors receive their collaborators: by the suffix of the type's name...
constexpr std::array<std::string_view, 9> kInjectionHostSuffixes = {
    "Controller", "Service", "Repository", "Handler", "Manager", "Provider", "Factory", "Middleware", "Worker"};
// ...or by an attribute before the type's body.
constexpr std::array<std::string_view, 4> kInjectionHostMarkers = {"[ApiController]", "[Controller]", "[Service",
                                                                    "[Injectable"};
// Parameter types that are values, never injected services.
constexpr std::array<std::string_view, 31> kPlainTypes = {
    "int",    "uint",   "long",   "byte",   "bool",    "char",    "void",    "Char",     "Byte",    "Guid",  "ulong",
    "short",  "sbyte",  "float",  "Int32",  "Int64",   "ushort",  "double",  "string",   "object",  "UInt32",
    "UInt64", "String", "Double", "Single", "Object",  "decimal", "Boolean", "Decimal",  "DateTime", "TimeSpan"};

// The simple name of a written type: the text before the first of `cut_at` (type arguments, and in
// a base list constructor arguments), after the last namespace qualifier.
std::string_view simple_type_name(std::string_view text, std::string_view cut_at) {
  text = quarn_core::trim_ws(text.substr(0, text.find_first_of(cut_at)));
  const std::size_t dot = text.rfind('.');
  if (dot != std::string_view::npos) text = quarn_core::trim_ws(text.substr(dot + 1));
  return text;
}

// An interface by the naming convention: I followed by a capital letter.
bool is_interface_name(std::string_view name) { return name.size() >= 2 && name[0] == 'I' && quarn_core::is_ascii_upper(name[1]); }

// The owner of the declarations being walked: the file, a namespace or a type.
struct Scope {
  std::string qname;
  NodeId id;
  int nesting = 0;              // enclosing namespaces and types
  bool injection_host = false;  // for a type
};

struct Entered {
  enum class Role {
    Declarations,  // its children are file- or namespace-level declarations of `scope`
    Namespace,     // a block namespace; its body holds Declarations
    Type,          // a recorded type; its body is a TypeBody
    TypeBody,      // its children are members of `scope`
    Other,
  };
  TSNode node;
  Role role;
  std::size_t scope;
};

class DeclarationWalk {
 public:
  explicit DeclarationWalk(CsFile& f) : f_(f), syn_(f.syn) {
    scopes_.push_back({std::string(f.module_qname()), f.module_id()});
  }

  WalkAction enter(TSNode node) {
    if (entered_.empty()) {
      entered_.push_back({node, Entered::Role::Declarations, 0});
      return WalkAction::Continue;
    }
    const Entered& parent = entered_.back();
    Entered::Role role = Entered::Role::Other;
    std::size_t scope = parent.scope;
    switch (parent.role) {
      case Entered::Role::Declarations:
        role = declaration(node, parent);
        break;
      case Entered::Role::TypeBody:
        role = member(node, parent);
        break;
      case Entered::Role::Namespace:
      case Entered::Role::Type:
        if (ts_node_eq(node, field(parent.node, syn_.body))) {
          role = parent.role == Entered::Role::Type ? Entered::Role::TypeBody : Entered::Role::Declarations;
        }
        break;
      case Entered::Role::Other:
        break;
    }
    if (role == Entered::Role::Namespace || role == Entered::Role::Type) scope = scopes_.size() - 1;
    entered_.push_back({node, role, scope});
    return role == Entered::Role::Other ? WalkAction::SkipChildren : WalkAction::Continue;
  }

  void leave(TSNode node) {
    const Entered::Role role = entered_.back().role;
    const std::size_t scope = entered_.back().scope;
    entered_.pop_back();
    // After all members: the routes in the type's whole text, handled by the type.
    if (role == Entered::Role::Type && !quarn_ts::is_null(field(node, syn_.body))) {
      check_route_attrs(f_, node, scopes_[scope].id);
    }
  }

 private:
  bool is_type(TSSymbol type) const {
    return type == syn_.class_declaration || type == syn_.record_declaration || type == syn_.struct_declaration ||
           type == syn_.interface_declaration || type == syn_.enum_declaration;
  }

  // An #if block or one of its #elif and #else branches: what it encloses belongs to the scope around
  // it, as much as what stands outside it.
  bool is_conditional_block(TSSymbol type) const {
    return type == syn_.preproc_if || type == syn_.preproc_elif || type == syn_.preproc_else;
  }

  std::vector<quarn_core::Cell> cells_of(TSNode node, const Entered& parent) const {
    const TSNode grandparent = entered_.size() >= 2 ? entered_[entered_.size() - 2].node : TSNode{};
    return f_.entity_cells(node, parent.node, grandparent);
  }

  // A child of the file or of a block namespace's body.
  Entered::Role declaration(TSNode node, const Entered& parent) {
    const TSSymbol type = ts_node_symbol(node);
    const Scope& owner = scopes_[parent.scope];
    if (is_conditional_block(type)) return Entered::Role::Declarations;
    if (type == syn_.using_directive) {
      collect_using(f_, node, owner.qname);
    } else if (type == syn_.namespace_declaration || type == syn_.file_scoped_namespace_declaration) {
      return namespace_declaration(node, parent);
    } else if (is_type(type)) {
      return type_declaration(node, parent);
    }
    return Entered::Role::Other;
  }

  // The same namespace has one qualified name wherever it is written, nested or not. The
  // declarations after a file-scoped one stay at file level: the grammar makes them its siblings.
  Entered::Role namespace_declaration(TSNode node, const Entered& parent) {
    const TSNode name_node = field(node, syn_.name);
    const Scope& owner = scopes_[parent.scope];
    if (quarn_ts::is_null(name_node) || owner.nesting >= quarn_kit::kMaxDefinitionNesting) return Entered::Role::Other;
    std::string qname = quarn_code_domain::module_path_to_qname(f_.text(name_node), '.');
    const std::string_view name = quarn_code_domain::last_qname_segment(qname);
    const NodeId id = f_.define({.kind = node_kind::PACKAGE,
                                 .name = name,
                                 .qname = qname,
                                 .container = owner.id,
                                 .cells = cells_of(node, parent),
                                 .edge = edge_category::CONTAINS});
    if (!is(node, syn_.namespace_declaration) || quarn_ts::is_null(field(node, syn_.body))) return Entered::Role::Other;
    scopes_.push_back({std::move(qname), id, owner.nesting + 1});
    return Entered::Role::Namespace;
  }

  Entered::Role type_declaration(TSNode node, const Entered& parent) {
    const TSNode name_node = field(node, syn_.name);
    const Scope& owner = scopes_[parent.scope];
    if (quarn_ts::is_null(name_node) || owner.nesting >= quarn_kit::kMaxDefinitionNesting) return Entered::Role::Other;
    const TSSymbol type = ts_node_symbol(node);
    const quarn_core::NodeKindId kind = type == syn_.struct_declaration      ? node_kind::STRUCT
                                        : type == syn_.interface_declaration ? node_kind::INTERFACE
                                        : type == syn_.enum_declaration      ? node_kind::ENUM
                                                                             : node_kind::CLASS;
    const std::string_view name = f_.text(name_node);
    std::string qname = join_qname(owner.qname, name);
    const NodeId id =
        f_.define({.kind = kind, .name = name, .qname = qname, .container = owner.id, .cells = cells_of(node, parent)});
    base_references(node, id);
    const bool host = is_injection_host(node, name);
    if (quarn_ts::is_null(field(node, syn_.body))) return Entered::Role::Other;  // a positional record
    scopes_.push_back({std::move(qname), id, owner.nesting + 1, host});
    return Entered::Role::Type;
  }

  // INHERITS_FROM or IMPLEMENTS for each entry of the base list, in order. A base written with
  // constructor arguments, User(n), names User.
  void base_references(TSNode type, NodeId id) {
    for (TSNode child : quarn_ts::children(type)) {
      if (!is(child, syn_.base_list)) continue;
      for (TSNode base : quarn_ts::named_children(child)) {
        if (is(base, syn_.argument_list)) continue;
        const std::string_view name = simple_type_name(f_.text(base), "<(");
        if (name.empty()) continue;
        f_.add_ref(id, Bare{name},
                   is_interface_name(name) ? edge_category::IMPLEMENTS : edge_category::INHERITS_FROM);
      }
      return;
    }
  }

  bool is_injection_host(TSNode type, std::string_view name) const {
    if (quarn_core::ends_with_one_of(name, kInjectionHostSuffixes)) return true;
    const std::string_view text = f_.text(type);
    return quarn_core::contains_one_of(text.substr(0, text.find('{')), kInjectionHostMarkers);
  }

  // A member of a type's body.
  Entered::Role member(TSNode node, const Entered& parent) {
    const TSSymbol type = ts_node_symbol(node);
    if (is_conditional_block(type)) return Entered::Role::TypeBody;
    if (is_type(type)) return type_declaration(node, parent);
    const Scope& owner = scopes_[parent.scope];
    if (type == syn_.field_declaration) {
      constant_fields(node, parent, owner);
    } else if (type == syn_.method_declaration || type == syn_.constructor_declaration) {
      method(node, parent, owner);
      if (type == syn_.constructor_declaration && owner.injection_host) injections(node, owner.id);
    }
    return Entered::Role::Other;
  }

  // Constants and static read-only fields. A documented one is always kept; an undocumented one
  // whose value is a literal says nothing a reader needs.
  void constant_fields(TSNode node, const Entered& parent, const Scope& owner) {
    const std::string_view text = f_.text(node);
    const bool constant_like = text.find("const") != std::string_view::npos ||
                               (text.find("static") != std::string_view::npos &&
                                text.find("readonly") != std::string_view::npos);
    if (!constant_like) return;
    const std::vector<quarn_core::Cell> cells = cells_of(node, parent);
    const bool documented = f_.has_doc(cells);
    for (TSNode declaration : quarn_ts::named_children(node)) {
      if (!is(declaration, syn_.variable_declaration)) continue;
      for (TSNode declarator : quarn_ts::named_children(declaration)) {
        const TSNode name_node = field(declarator, syn_.name);
        if (!is(declarator, syn_.variable_declarator) || quarn_ts::is_null(name_node)) continue;
        if (!documented && has_literal_value(declarator)) continue;
        const std::string_view name = f_.text(name_node);
        f_.define({.kind = node_kind::STATE_VAR,
                   .name = name,
                   .qname = join_qname(owner.qname, name),
                   .container = owner.id,
                   .cells = cells});
      }
    }
  }

  bool has_literal_value(TSNode declarator) const {
    const quarn_kit::TypeSet literals{syn_.integer_literal,   syn_.real_literal,           syn_.string_literal,
                                      syn_.verbatim_string_literal, syn_.raw_string_literal, syn_.character_literal,
                                      syn_.boolean_literal,   syn_.null_literal};
    for (TSNode child : quarn_ts::named_children(declarator)) {
      if (literals.contains(child)) return true;
    }
    return false;
  }

  void method(TSNode node, const Entered& parent, const Scope& owner) {
    const TSNode name_node = field(node, syn_.name);
    if (quarn_ts::is_null(name_node)) return;
    const std::string_view name = f_.text(name_node);
    const NodeId id = f_.define({.kind = node_kind::METHOD,
                                 .name = name,
                                 .qname = join_qname(owner.qname, name),
                                 .container = owner.id,
                                 .cells = cells_of(node, parent)});
    const TSNode body = field(node, syn_.body);
    if (!quarn_ts::is_null(body)) collect_calls(f_, body, id);
    check_route_attrs(f_, node, id);
  }

  // INJECTS from the type to each service its constructor takes.
  void injections(TSNode constructor, NodeId type) {
    for (TSNode parameter : quarn_ts::named_children(field(constructor, syn_.parameters))) {
      const TSNode written = field(parameter, syn_.type);
      if (!is(parameter, syn_.parameter) || quarn_ts::is_null(written) || is(written, syn_.predefined_type)) continue;
      std::string_view name = simple_type_name(f_.text(written), "<");
      while (name.ends_with('?')) name.remove_suffix(1);
      if (name.empty() || quarn_core::is_one_of(name, kPlainTypes)) continue;
      f_.add_ref(type, Bare{name}, edge_category::INJECTS);
    }
  }

  CsFile& f_;
  const Syntax& syn_;
  std::vector<Scope> scopes_;
  std::vector<Entered> entered_;  // the path from the root to the node being walked
};

}  // namespace

void walk_declarations(CsFile& f, TSNode root) {
  DeclarationWalk walk(f);
  quarn_ts::walk_enter_leave(root, [&](TSNode node) { return walk.enter(node); },
                             [&](TSNode node) { walk.leave(node); });
}

}  // namespace quarn_parser_csharp
