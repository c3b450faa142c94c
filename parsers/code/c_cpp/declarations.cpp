// Namespaces, classes, structs, enums, functions and the member functions defined in a class body.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/c_cpp/front_end.h"
#include "parsers/code/common/node.h"

namespace quarn_parser_c_cpp {

namespace node_kind = quarn_code_domain::node_kind;
namespace edge_category = quarn_code_domain::edge_category;

namespace {

using quarn_kit::ScopedNode;
using quarn_kit::Scopes;

TSNode definition_declarator(const CFile& f, TSNode definition);

class DeclarationWalk {
 public:
  explicit DeclarationWalk(CFile& f) : f_(f), scopes_(f) {}

  // A namespace's declarations come right after it, before its next sibling: the order of a
  // recursive walk, kept on an explicit stack.
  void run(TSNode root) {
    for (const ScopedNode& top : body(root, TSNode{}, Scopes::kFile)) {
      quarn_kit::visit_nested(top, [&](const ScopedNode& p) { return visit(p); });
    }
  }

 private:
  std::vector<ScopedNode> body(TSNode node, TSNode parent, std::size_t scope) const {
    std::vector<ScopedNode> items;
    for (TSNode child : quarn_ts::named_children(node)) items.push_back(ScopedNode{child, node, parent, scope});
    return items;
  }

  std::vector<ScopedNode> visit(const ScopedNode& p) {
    const Syntax& syn = f_.syn;
    if (is(p.node, syn.declaration)) {
      // struct S { ... } s; declares the struct beside the variable.
      for (TSNode child : quarn_ts::named_children(p.node)) {
        if (is(child, syn.struct_specifier) || is(child, syn.class_specifier)) {
          visit_type(child, ScopedNode{child, p.node, p.parent, p.scope});
        }
      }
    } else if (is(p.node, syn.enum_specifier)) {
      visit_enum(p);
    } else if (is(p.node, syn.preproc_include)) {
      collect_include(f_, p.node, scopes_.qname(p.scope));
    } else if (is(p.node, syn.class_specifier) || is(p.node, syn.struct_specifier)) {
      visit_type(p.node, p);
    } else if (is(p.node, syn.function_definition)) {
      visit_function(p.node, p);
    } else if (is(p.node, syn.template_declaration)) {
      visit_template(p);
    } else if (is(p.node, syn.namespace_definition)) {
      return visit_namespace(p);
    } else if (syn.is_conditional_block(p.node) || ts_node_is_error(p.node)) {
      // What an include guard or a condition encloses belongs to the enclosing scope as much as what
      // stands outside it; each branch is read, so a definition kept in two branches is found twice.
      // So does what error recovery keeps in an error node: braces a preprocessor branch leaves open
      // (`#ifdef X if (a) { #else if (b) { #endif`) end the parse of the file there, and the whole
      // definitions after them stand in one error node in the scope.
      return body(p.node, p.parent, p.scope);
    } else if (is(p.node, syn.linkage_specification)) {
      return linked_declarations(p);
    }
    return {};
  }

  // template <...> class C { ... }; and template <...> T f(...) { ... }: the class or function the
  // template declares, whose node holds the whole template, from the head on, and the comment above
  // the head.
  void visit_template(const ScopedNode& p) {
    const TSNode definition = templated_definition(p.node);
    if (is(definition, f_.syn.class_specifier) || is(definition, f_.syn.struct_specifier)) {
      visit_type(definition, p);
    } else if (is(definition, f_.syn.function_definition)) {
      visit_function(definition, p);
    }
  }

  // The class, struct or function a template declares, however many template heads stand before it
  // (template <> template <> ...); the node itself when it is no template, null when it declares
  // something else (an alias, a variable, a prototype).
  TSNode templated_definition(TSNode node) const {
    const Syntax& syn = f_.syn;
    while (is(node, syn.template_declaration)) {
      TSNode inner{};
      for (TSNode child : quarn_ts::named_children(node)) {
        if (is(child, syn.template_declaration) || is(child, syn.class_specifier) ||
            is(child, syn.struct_specifier) || is(child, syn.function_definition)) {
          inner = child;
          break;
        }
      }
      node = inner;
    }
    return node;
  }

  // extern "C" { ... } and extern "C" void f() { ... }: what a linkage block declares belongs to the
  // scope around it.
  std::vector<ScopedNode> linked_declarations(const ScopedNode& p) const {
    const TSNode inner = field(p.node, f_.syn.body);
    if (quarn_ts::is_null(inner)) return {};
    if (is(inner, f_.syn.function_definition) || is(inner, f_.syn.declaration)) {
      return {ScopedNode{inner, p.node, p.parent, p.scope}};
    }
    return body(inner, p.node, p.scope);
  }

  // Only an enum with its enumerator list declares it: enum E e; and enum E; name one declared
  // elsewhere.
  void visit_enum(const ScopedNode& p) {
    const TSNode name_node = field(p.node, f_.syn.name);
    if (quarn_ts::is_null(name_node) || quarn_ts::is_null(field(p.node, f_.syn.body))) return;
    scopes_.define(p, node_kind::ENUM, declared_name(f_.text(name_node)));
  }

  // `anchor` is the node the definition's cells are taken from (the definition, or the template
  // around it) with its scope.
  void visit_function(TSNode definition, const ScopedNode& anchor) {
    const std::string name = declared_name(extract_func_name(f_, definition_declarator(f_, definition)));
    if (name.empty()) return;
    const NodeId id = scopes_.define(anchor, node_kind::FUNCTION, name);
    const TSNode body = field(definition, f_.syn.body);
    if (!quarn_ts::is_null(body)) collect_calls_in(f_, body, id);
  }

  std::vector<ScopedNode> visit_namespace(const ScopedNode& p) {
    const TSNode name_node = field(p.node, f_.syn.name);
    if (quarn_ts::is_null(name_node)) return {};  // an anonymous namespace, skipped whole
    const std::string name = declared_name(f_.text(name_node));
    const NodeId id = scopes_.define(p, node_kind::PACKAGE, name, edge_category::CONTAINS);
    const std::size_t inner = scopes_.enter(p.scope, name, id);
    if (!scopes_.visits_inside(inner)) return {};
    return body(field(p.node, f_.syn.body), p.node, inner);
  }

  // A class or struct, and the member functions its body defines; nested types and member
  // declarations without a body are passed over. A specifier without its member list only names a
  // type declared elsewhere (struct S; static struct S s; struct S *make(void);): as a node, such a
  // use would share its qname with the definition in the header of the same name, and the merged
  // node would report the use as the place of the definition. `anchor` is as for a function.
  void visit_type(TSNode specifier, const ScopedNode& anchor) {
    const TSNode name_node = field(specifier, f_.syn.name);
    const TSNode body = field(specifier, f_.syn.body);
    if (quarn_ts::is_null(name_node) || quarn_ts::is_null(body)) return;
    const std::string name = declared_name(f_.text(name_node));
    const quarn_core::NodeKindId kind = is(specifier, f_.syn.class_specifier) ? node_kind::CLASS : node_kind::STRUCT;
    const NodeId id = scopes_.define(anchor, kind, name);
    // Member functions are visited however deep the type stands: no type is nested in another.
    const std::size_t type = scopes_.enter(anchor.scope, name, id);
    const TSNode above = ts_node_eq(anchor.node, specifier) ? anchor.parent : anchor.node;
    for (const ScopedNode& member : member_definitions(ScopedNode{body, specifier, above, type})) {
      const TSNode definition = templated_definition(member.node);
      const std::string method = declared_name(extract_func_name(f_, definition_declarator(f_, definition)));
      if (method.empty()) continue;
      const NodeId method_id = scopes_.define(member, node_kind::METHOD, method);
      const TSNode method_body = field(definition, f_.syn.body);
      if (!quarn_ts::is_null(method_body)) collect_calls_in(f_, method_body, method_id);
    }
  }

  // The function definitions of a type's body in document order, member templates and those inside
  // its conditional blocks (however deeply nested) among them, each with the two nodes above it and
  // the type's scope.
  std::vector<ScopedNode> member_definitions(const ScopedNode& body) const {
    std::vector<ScopedNode> found;
    quarn_kit::visit_nested(body, [&](const ScopedNode& item) {
      if (is(templated_definition(item.node), f_.syn.function_definition)) found.push_back(item);
      const bool holds_members = ts_node_eq(item.node, body.node) || f_.syn.is_conditional_block(item.node);
      return holds_members ? this->body(item.node, item.parent, item.scope) : std::vector<ScopedNode>{};
    });
    return found;
  }

  CFile& f_;
  Scopes scopes_;
};

// The declarator inside a wrapper that holds it without a "declarator" field: & f(), (f)(),
// f [[attr]] (). Its first named child that is no attribute or modifier; null when none.
TSNode unfielded_inner_declarator(const Syntax& syn, TSNode wrapper) {
  for (TSNode child : quarn_ts::named_children(wrapper)) {
    if (!is(child, syn.attribute_declaration) && !is(child, syn.attribute_specifier) &&
        !is(child, syn.ms_call_modifier) && !is(child, syn.type_qualifier)) {
      return child;
    }
  }
  return TSNode{};
}

// A conversion operator, operator bool() or A::operator bool(): its parameter list sits inside it.
bool is_conversion_operator(const Syntax& syn, TSNode node) {
  while (is(node, syn.qualified_identifier)) node = field(node, syn.name);
  return is(node, syn.operator_cast);
}

// Error recovery reads a macro written after the parameter list (`int f() NOEXCEPT_MACRO {`) as the
// declarator, and the name with its parameters before it as an error, with the words of the return
// type when a macro stands before them too (`NODISCARD bool f() NOEXCEPT_MACRO {`): the function
// declarator that error holds, if only such words come before it.
TSNode function_declarator_in_error(const Syntax& syn, TSNode node) {
  if (!ts_node_is_error(node)) return TSNode{};
  for (TSNode child : quarn_ts::named_children(node)) {
    if (is(child, syn.function_declarator)) return child;
    if (!is(child, syn.identifier) && !is(child, syn.type_qualifier)) break;
  }
  return TSNode{};
}

// Error recovery reads a statement whose start it lost as a definition: after a macro it could not
// place, `} else if (a) {` is a function `if` returning `else`, and `struct ATTR(sizeof(long)) s {`
// one named `sizeof`. No function takes the name of such a keyword.
bool is_statement_or_operator_keyword(std::string_view name) {
  static constexpr std::string_view kKeywords[] = {"if",     "else",    "for",     "while",  "do",
                                                   "switch", "case",    "return",  "goto",   "sizeof",
                                                   "typeof", "alignof", "_Alignof", "decltype"};
  return quarn_core::is_one_of(name, kKeywords);
}

// A qualified name that error recovery mended holds words that name nothing: a macro before the
// return type (`_CONSTEXPR pair<A, B> f()`) leaves the type as a scope joined to the name by a
// "::" the parser made up, and one before a template head (`NS_BEGIN template <class T> void
// C<T>::f()`) leaves the head and the return type in an error inside the scope. Such a name is the
// text after the last repair; the whole text when there is none.
std::string_view text_after_repairs(TSNode name, std::string_view text) {
  if (!ts_node_has_error(name)) return text;
  TSNode repair = name;
  while (!ts_node_is_error(repair) && !ts_node_is_missing(repair)) {
    TSNode last{};
    for (TSNode child : quarn_ts::children(repair)) {
      if (ts_node_has_error(child)) last = child;
    }
    if (quarn_ts::is_null(last)) return text;
    repair = last;
  }
  const std::size_t cut = ts_node_end_byte(repair) - ts_node_start_byte(name);
  return text.substr(std::min(cut, text.size()));
}

// A definition's name: no "::" opens it, whether the parser left the scope before it in an error
// (a macro naming the class, `CLASS_MACRO:: f()`) or the name is global (`void ::f()`), so that no
// qname has an empty segment.
std::string_view defined_name(TSNode name, std::string_view text) {
  const std::string_view rest = quarn_core::trim_ws(text_after_repairs(name, text));
  return quarn_core::trim_ws(quarn_core::without_leading(rest, "::"));
}

// A function definition's declarator, or the function declarator that error recovery set before it
// when a macro follows the parameter list.
TSNode definition_declarator(const CFile& f, TSNode definition) {
  const TSNode declarator = field(definition, f.syn.declarator);
  if (quarn_ts::is_null(declarator) || ts_node_named_child_count(declarator) != 0) return declarator;
  const TSNode before = function_declarator_in_error(f.syn, ts_node_prev_named_sibling(declarator));
  return quarn_ts::is_null(before) ? declarator : before;
}

}  // namespace

void visit_translation_unit(CFile& f, TSNode root) { DeclarationWalk(f).run(root); }

std::string declared_name(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  text = quarn_core::trim_chars(text, kSpace);
  std::string name;
  name.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t run = text.find_first_of(kSpace, at);
    name.append(text.substr(at, run - at));
    if (run == std::string_view::npos) break;
    at = text.find_first_not_of(kSpace, run);  // the text ends in no white space
    if (!name.ends_with(':') && text[at] != ':') name += ' ';
  }
  return name;
}

std::string_view extract_func_name(const CFile& f, TSNode declarator) {
  const Syntax& syn = f.syn;
  if (quarn_ts::is_null(declarator)) return {};
  TSNode node = declarator;
  bool declares_function = false;
  while (true) {
    // A conversion operator's own declarator is only its parameter list: the operator names it.
    if (is(node, syn.operator_cast)) break;
    declares_function = declares_function || is(node, syn.function_declarator);
    TSNode inner = field(node, syn.declarator);
    if (quarn_ts::is_null(inner) && (is(node, syn.reference_declarator) || is(node, syn.parenthesized_declarator) ||
                                   is(node, syn.attributed_declarator))) {
      inner = unfielded_inner_declarator(syn, node);
    }
    if (quarn_ts::is_null(inner)) inner = function_declarator_in_error(syn, node);
    if (quarn_ts::is_null(inner)) break;
    node = inner;
  }
  // Every function's declarator holds its parameter list; one without (a bare name, as in the
  // definitions that error recovery makes of `MACRO typedef struct {...} t;` or of a statement
  // after a macro) declares no function.
  if (!declares_function && !is_conversion_operator(syn, node)) return {};
  const std::string_view text = f.text(node);
  const bool names = is(node, syn.identifier) || is(node, syn.destructor_name) || is(node, syn.field_identifier) ||
                     is(node, syn.qualified_identifier) || is(node, syn.operator_name);
  const std::string_view name =
      names ? defined_name(node, text) : quarn_core::trim_ws(text.substr(0, text.find('(')));
  return is_statement_or_operator_keyword(name) ? std::string_view{} : name;
}

}  // namespace quarn_parser_c_cpp
