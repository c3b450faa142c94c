// Imports, enums, classes with their heritage and members, functions and constants at file level.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/common/doc-comments/doc_comments.h"
#include "parsers/code/common/node.h"
#include "parsers/code/dart/front_end.h"

namespace quarn_parser_dart {

namespace cell_type = quarn_code_domain::cell_type;
namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::join_qname;
using quarn_core::Cell;
using quarn_core::Confidence;

namespace {

// The source bytes from `start` to `end`; "" when they are not valid UTF-8.
std::string_view range_text(const DartFile& f, std::uint32_t start, std::uint32_t end) {
  const std::string_view source = f.source();
  if (start > end || end > source.size()) return {};
  const std::string_view bytes = source.substr(start, end - start);
  return quarn_core::is_valid_utf8(bytes) ? bytes : std::string_view();
}

// The text of the node's first named child that is an identifier; "" when there is none.
std::string_view find_identifier(const DartFile& f, TSNode node) {
  for (TSNode child : quarn_ts::named_children(node)) {
    if (is(child, f.syn.identifier)) return f.text(child);
  }
  return {};
}

// A method's or function's name: an identifier of the signature itself, else one of the function
// signature it holds. Getters, setters, constructors and operators have neither.
std::string_view find_method_name(const DartFile& f, TSNode signature) {
  if (const std::string_view name = find_identifier(f, signature); !name.empty()) return name;
  for (TSNode child : quarn_ts::named_children(signature)) {
    if (is(child, f.syn.function_signature)) return find_identifier(f, child);
  }
  return {};
}

bool is_comment(const DartFile& f, TSNode node) {
  return is(node, f.syn.comment) || is(node, f.syn.documentation_comment);
}

// A top-level declaration: its node, the DEFINES edge from the module, its navigation record.
NodeId define_top(DartFile& f, TSNode node, TSNode root, quarn_core::NodeKindId kind, std::string_view name) {
  return f.define(node, root, TSNode{}, kind, name, join_qname(f.module_qname(), name), f.module_id());
}

// ---- imports ----

void record_import(DartFile& f, TSNode directive) {
  std::string_view text = quarn_core::trim_ws(f.text(directive));
  if (!text.starts_with("import")) return;  // export directives import nothing
  while (text.starts_with("import ")) text.remove_prefix(std::string_view("import ").size());
  while (text.ends_with(';')) text.remove_suffix(1);
  // Only quotes at the very ends go: a prefix clause ("as d") stays part of the path.
  text = quarn_core::trim_chars(quarn_core::trim_chars(quarn_core::trim_ws(text), "'"), "\"");
  f.add_module_import(std::string(text));
}

// ---- heritage ----

// The types a heritage clause names, in order, each without its type arguments: "p.Base" of
// "extends p.Base<T>". A prefixed name is one type, not two. Stops at a `with` clause inside an
// `extends` clause.
std::vector<std::string_view> heritage_types(const DartFile& f, TSNode clause) {
  std::vector<std::string_view> types;
  bool open = false;       // a type is being read
  bool after_dot = false;  // ... and its last piece was a dot
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  auto close = [&] {
    if (open) types.push_back(range_text(f, start, end));
    open = after_dot = false;
  };
  for (TSNode child : quarn_ts::children(clause)) {
    if (open && after_dot && is(child, f.syn.type_identifier)) {
      end = ts_node_end_byte(child);
      after_dot = false;
      continue;
    }
    if (open && !after_dot && !ts_node_is_named(child) && quarn_ts::node_type(child) == ".") {
      after_dot = true;
      continue;
    }
    close();
    if (is(child, f.syn.mixins)) break;
    if (is(child, f.syn.type_identifier) || is(child, f.syn.function_type)) {
      open = true;
      start = ts_node_start_byte(child);
      end = ts_node_end_byte(child);
    }
  }
  close();
  return types;
}

// A Weak heritage edge to the class the type names, taken as declared in this file: the last piece
// of the name before its type arguments.
void emit_heritage_ref(DartFile& f, std::string_view type, std::uint32_t category, NodeId cls) {
  type = quarn_core::trim_ws(type.substr(0, type.find('<')));
  if (const std::size_t cut = type.find_last_of(".:"); cut != std::string_view::npos) type = type.substr(cut + 1);
  type = quarn_core::trim_ws(type);
  if (type.empty()) return;
  f.add_edge(cls, f.id(node_kind::CLASS, join_qname(f.module_qname(), type)), category, Confidence::Weak);
}

void emit_mixin_or_interface_refs(DartFile& f, TSNode clause, NodeId cls) {
  for (std::string_view type : heritage_types(f, clause)) emit_heritage_ref(f, type, edge_category::IMPLEMENTS, cls);
}

void emit_heritage(DartFile& f, TSNode decl, NodeId cls) {
  if (const TSNode superclass = field(decl, f.syn.superclass); !ts_node_is_null(superclass)) {
    const std::vector<std::string_view> base = heritage_types(f, superclass);
    if (!base.empty()) emit_heritage_ref(f, base.front(), edge_category::INHERITS_FROM, cls);
    for (TSNode child : quarn_ts::named_children(superclass)) {
      if (is(child, f.syn.mixins)) emit_mixin_or_interface_refs(f, child, cls);
    }
  }
  if (const TSNode interfaces = field(decl, f.syn.interfaces); !ts_node_is_null(interfaces)) {
    emit_mixin_or_interface_refs(f, interfaces, cls);
  }
}

// ---- classes ----

// A method's cells cover its signature and its body, which are siblings in the class body.
std::vector<Cell> member_cells(const DartFile& f, TSNode signature, TSNode last, TSNode body, TSNode cls) {
  std::vector<Cell> cells;
  cells.push_back(
      f.source_cell(cell_type::CODE, range_text(f, ts_node_start_byte(signature), ts_node_end_byte(last))));
  cells.push_back(Cell::json(cell_type::POSITION, quarn_doc::position_json_rows(f.rel_path(), quarn_ts::start_row(signature),
                                                                                quarn_ts::end_row(last))));
  if (auto doc = f.leading_doc(signature, body, cls)) {
    cells.push_back(Cell::text(cell_type::DOC, std::move(*doc)));
  }
  return cells;
}

// Methods become METHOD nodes; every member body is searched for HTTP client calls, attributed to
// its method, or to the class for getters, setters, constructors and operators, which make no node.
void visit_members(DartFile& f, TSNode body, TSNode decl, std::string_view class_qname, NodeId cls) {
  std::vector<TSNode> members;
  for (TSNode member : quarn_ts::named_children(body)) members.push_back(member);
  NodeId caller = cls;  // of the body that comes next
  for (std::size_t i = 0; i < members.size(); ++i) {
    const TSNode member = members[i];
    if (is(member, f.syn.method_signature)) {
      caller = cls;
      const std::string_view name = find_method_name(f, member);
      if (name.empty()) continue;
      std::size_t next = i + 1;
      while (next < members.size() && is_comment(f, members[next])) ++next;
      const TSNode last = next < members.size() && is(members[next], f.syn.function_body) ? members[next] : member;
      caller = f.define({.kind = node_kind::METHOD,
                         .name = name,
                         .qname = join_qname(class_qname, name),
                         .container = cls,
                         .cells = member_cells(f, member, last, body, decl)});
    } else if (is(member, f.syn.function_body)) {
      collect_client_endpoints(f, member, caller);
      caller = cls;
    } else if (!is_comment(f, member)) {
      caller = cls;
    }
  }
}

void visit_class(DartFile& f, TSNode decl, TSNode root) {
  const std::string_view name = find_identifier(f, decl);
  if (name.empty()) return;
  const std::string qname = join_qname(f.module_qname(), name);
  const NodeId cls = define_top(f, decl, root, node_kind::CLASS, name);
  emit_heritage(f, decl, cls);
  for (TSNode child : quarn_ts::named_children(decl)) {
    if (is(child, f.syn.class_body)) visit_members(f, child, decl, qname, cls);
  }
}

// ---- enums and functions ----

void visit_enum(DartFile& f, TSNode decl, TSNode root) {
  std::string_view name = f.text(field(decl, f.syn.name));
  if (name.empty()) name = find_identifier(f, decl);
  if (name.empty()) return;
  define_top(f, decl, root, node_kind::ENUM, name);
}

// The node covers the signature alone: the body is a sibling and is not read.
void visit_function(DartFile& f, TSNode signature, TSNode root) {
  const std::string_view name = find_method_name(f, signature);
  if (name.empty()) return;
  define_top(f, signature, root, node_kind::FUNCTION, name);
}

// ---- constants ----

// The siblings just before the current top-level child, nearest first, at most eight.
class RecentSiblings {
 public:
  void push(TSNode node) {
    ring_[next_ % kKept] = node;
    ++next_;
  }
  template <class Pred>
  TSNode nearest(Pred&& pred) const {
    for (std::size_t back = 1; back <= kKept && back <= next_; ++back) {
      const TSNode node = ring_[(next_ - back) % kKept];
      if (pred(node)) return node;
    }
    return TSNode{};
  }

 private:
  static constexpr std::size_t kKept = 8;
  std::array<TSNode, kKept> ring_{};
  std::size_t next_ = 0;
};

bool is_plain_literal(const DartFile& f, TSNode value) {
  const Syntax& s = f.syn;
  return quarn_kit::TypeSet{s.true_literal,        s.false_literal,           s.null_literal,
                            s.string_literal,      s.hex_integer_literal,     s.decimal_integer_literal,
                            s.decimal_floating_point_literal}
      .contains(value);
}

// Constants of a `const` or `final` list: a documented list gives every constant; without
// documentation, constants set to a plain literal are left out.
void visit_constants(DartFile& f, TSNode list, TSNode root, const RecentSiblings& before) {
  const Syntax& s = f.syn;
  TSNode anchor = before.nearest([&](TSNode node) {
    return is(node, s.const_builtin) || is(node, s.final_builtin) || is(node, s.late_keyword);
  });
  if (ts_node_is_null(anchor)) anchor = list;
  const std::optional<std::string> doc = f.leading_doc(anchor, root, TSNode{});
  for (TSNode decl : quarn_ts::named_children(list)) {
    if (!is(decl, s.static_final_declaration)) continue;
    // The name and the value are the declaration's first two named children.
    TSNode name_node{};
    TSNode value{};
    for (TSNode child : quarn_ts::named_children(decl)) {
      if (ts_node_is_null(name_node)) {
        name_node = child;
      } else {
        value = child;
        break;
      }
    }
    if (!is(name_node, s.identifier)) continue;
    const std::string_view name = f.text(name_node);
    if (name.empty() || (!doc && is_plain_literal(f, value))) continue;
    std::vector<Cell> cells = f.entity_cells(decl, list, root);
    const bool has_doc = std::any_of(cells.begin(), cells.end(), [](const Cell& c) { return c.kind == cell_type::DOC; });
    if (doc && !has_doc) cells.push_back(Cell::text(cell_type::DOC, *doc));
    f.define({.kind = node_kind::STATE_VAR,
              .name = name,
              .qname = join_qname(f.module_qname(), name),
              .container = f.module_id(),
              .cells = std::move(cells)});
  }
}

// One named child of the file's root; `before` holds the siblings ahead of it.
void visit_declaration(DartFile& f, TSNode node, TSNode root, const RecentSiblings& before) {
  const Syntax& s = f.syn;
  const TSSymbol type = ts_node_symbol(node);
  if (type == s.import_or_export) {
    record_import(f, node);
  } else if (type == s.enum_declaration) {
    visit_enum(f, node, root);
  } else if (type == s.class_definition) {
    visit_class(f, node, root);
  } else if (type == s.function_signature) {
    visit_function(f, node, root);
  } else if (type == s.static_final_declaration_list) {
    visit_constants(f, node, root, before);
  }
}

}  // namespace

void visit_top(DartFile& f, TSNode root) {
  RecentSiblings before;  // keywords and punctuation included
  for (TSNode child : quarn_ts::children(root)) {
    if (ts_node_is_named(child)) visit_declaration(f, child, root, before);
    before.push(child);
  }
}

}  // namespace quarn_parser_dart
