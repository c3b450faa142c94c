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
  if (const TSNode superclass = field(decl, f.syn.superclass); !quarn_ts::is_null(superclass)) {
    const std::vector<std::string_view> base = heritage_types(f, superclass);
    if (!base.empty()) emit_heritage_ref(f, base.front(), edge_category::INHERITS_FROM, cls);
    for (TSNode child : quarn_ts::named_children(superclass)) {
      if (is(child, f.syn.mixins)) emit_mixin_or_interface_refs(f, child, cls);
    }
  }
  if (const TSNode interfaces = field(decl, f.syn.interfaces); !quarn_ts::is_null(interfaces)) {
    emit_mixin_or_interface_refs(f, interfaces, cls);
  }
}

// ---- classes ----

// The cells of a definition that runs from `first` to `last`, with its documentation.
std::vector<Cell> range_cells(const DartFile& f, TSNode first, TSNode last, std::optional<std::string> doc) {
  std::vector<Cell> cells;
  cells.push_back(f.source_cell(cell_type::CODE, range_text(f, ts_node_start_byte(first), ts_node_end_byte(last))));
  cells.push_back(Cell::json(cell_type::POSITION, quarn_doc::position_json_rows(f.rel_path(), quarn_ts::start_row(first),
                                                                                quarn_ts::end_row(last))));
  if (doc) cells.push_back(Cell::text(cell_type::DOC, std::move(*doc)));
  return cells;
}

// The cells of a definition that spans several nodes, from `first` to `last`: a method's signature
// and its body, siblings in the class body. Its documentation leads `first` among its siblings.
std::vector<Cell> span_cells(const DartFile& f, TSNode first, TSNode last, TSNode parent, TSNode grandparent) {
  return range_cells(f, first, last, f.leading_doc(first, parent, grandparent));
}

// The cells of a file-level class or enum. The grammar reads the annotations before one into its
// node, while those of functions and constants stay beside theirs: the cells start after them, at
// the declaration's own text, as every definition's do. Its documentation is the comment above the
// annotations, else one between them and the declaration.
std::vector<Cell> declaration_cells(const DartFile& f, TSNode decl, TSNode root) {
  TSNode first{};
  for (TSNode child : quarn_ts::children(decl)) {
    if (!is(child, f.syn.annotation) && !is_comment(f, child)) {
      first = child;
      break;
    }
  }
  if (quarn_ts::is_null(first) || ts_node_start_byte(first) == ts_node_start_byte(decl)) {
    return f.entity_cells(decl, root, TSNode{});
  }
  std::optional<std::string> doc = f.leading_doc(decl, root, TSNode{});
  if (!doc) doc = f.leading_doc(first, decl, root);
  return range_cells(f, first, decl, std::move(doc));
}

// A file-level class or enum: its node, the DEFINES edge from the module, its navigation record.
NodeId define_type(DartFile& f, TSNode decl, TSNode root, quarn_core::NodeKindId kind, std::string_view name) {
  return f.define({.kind = kind,
                   .name = name,
                   .qname = join_qname(f.module_qname(), name),
                   .container = f.module_id(),
                   .cells = declaration_cells(f, decl, root)});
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
                         .cells = span_cells(f, member, last, body, decl)});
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
  const NodeId cls = define_type(f, decl, root, node_kind::CLASS, name);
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
  define_type(f, decl, root, node_kind::ENUM, name);
}

// The node covers the signature alone: the body is a sibling and is not read.
void visit_function(DartFile& f, TSNode signature, TSNode root) {
  const std::string_view name = find_method_name(f, signature);
  if (name.empty()) return;
  define_top(f, signature, root, node_kind::FUNCTION, name);
}

// ---- what error recovery leaves at file level ----

// A syntax error in an enum's body can make error recovery break the body up: an ERROR holding
// `enum E { a;`, the members after the error as file-level functions, and an ERROR holding the
// closing brace. The braces the tree leaves open or closes twice tell which file-level nodes lie
// inside such a body; none of those is read as a file-level declaration, and the enum is read from
// its ERROR.

// An enum whose `enum` keyword and name error recovery left in an ERROR.
struct BrokenEnum {
  std::size_t child = 0;  // the file-level child holding the keyword, by index
  TSNode keyword{};
  TSNode name{};
  TSNode parent{};  // the keyword's, among whose children its comments lie
  TSNode closer{};  // the brace that closes its body; null when none does
};

struct FileBraces {
  std::vector<bool> inside;  // by file-level child: whether it lies inside a body; empty for a file without errors
  std::vector<BrokenEnum> enums;

  bool is_inside(std::size_t child) const { return child < inside.size() && inside[child]; }
};

// Braces are counted in the tokens of the nodes with an error (a node without one is balanced),
// missing ones left out. A file-level child is inside a body when a brace before it is still open.
// A closing brace with none open shows that recovery lost an opening one (skipped it, or read a
// brace in a string as the close): the children between the last node with an error before it and
// itself are then taken as inside too.
class BraceReader {
 public:
  BraceReader(const Syntax& s, std::size_t children) : s_(s) { out_.inside.assign(children, false); }

  void read(TSNode child, std::size_t index) {
    out_.inside[index] = depth_ > 0;
    if (!ts_node_has_error(child)) return;
    index_ = index;
    stray_close_ = false;
    parents_.clear();
    after_enum_ = TSNode{};
    quarn_ts::walk_enter_leave(
        child, [this](TSNode node) { return enter(node); },
        [this](TSNode node) {
          if (!parents_.empty() && ts_node_eq(parents_.back(), node)) parents_.pop_back();
        });
    if (stray_close_ && last_broken_) {
      for (std::size_t i = *last_broken_ + 1; i < index; ++i) out_.inside[i] = true;
    }
    last_broken_ = index;
  }

  FileBraces take() && { return std::move(out_); }

 private:
  quarn_ts::WalkAction enter(TSNode node) {
    // Comments, and tokens the parser inserted, spell nothing. (An ERROR is an extra too.)
    if (ts_node_is_missing(node) || (ts_node_is_extra(node) && !ts_node_has_error(node))) {
      return quarn_ts::WalkAction::SkipChildren;
    }
    if (ts_node_child_count(node) == 0) {
      token(node);
    } else if (ts_node_has_error(node)) {
      parents_.push_back(node);
      return quarn_ts::WalkAction::Continue;
    } else {
      after_enum_ = TSNode{};
    }
    return quarn_ts::WalkAction::SkipChildren;
  }

  void token(TSNode node) {
    const TSNode keyword = std::exchange(after_enum_, TSNode{});
    if (is(node, s_.open_brace)) {
      if (depth_ == 0 && named_) open_ = std::exchange(named_, std::nullopt);
      ++depth_;
    } else if (is(node, s_.close_brace)) {
      if (depth_ == 0) {
        stray_close_ = true;
      } else if (--depth_ == 0 && open_) {
        out_.enums[*open_].closer = node;
        open_.reset();
      }
    } else if (!quarn_ts::is_null(keyword) && is(node, s_.identifier)) {
      named_ = out_.enums.size();
      out_.enums.push_back({.child = index_, .keyword = keyword, .name = node, .parent = enum_parent_});
    } else if (is(node, s_.enum_keyword) && depth_ == 0 && !parents_.empty() && quarn_ts::is_error(parents_.back())) {
      after_enum_ = node;
      enum_parent_ = parents_.back();
    }
  }

  const Syntax& s_;
  FileBraces out_;
  std::size_t depth_ = 0;
  std::size_t index_ = 0;                   // of the child being read
  bool stray_close_ = false;                // in the child being read
  std::optional<std::size_t> last_broken_;  // the last child with an error
  std::optional<std::size_t> named_;        // an enum whose body has not opened yet
  std::optional<std::size_t> open_;         // an enum whose body is the outermost open brace
  std::vector<TSNode> parents_;             // of the token at hand
  TSNode after_enum_{};                     // an `enum` keyword whose name may come next
  TSNode enum_parent_{};                    // ... and its parent
};

FileBraces read_file_braces(const DartFile& f, TSNode root) {
  if (!ts_node_has_error(root)) return {};
  BraceReader reader(f.syn, ts_node_child_count(root));
  std::size_t index = 0;
  for (TSNode child : quarn_ts::children(root)) reader.read(child, index++);
  return std::move(reader).take();
}

// Its cells span the enum from its keyword to the brace closing its body, or to the end of the
// ERROR when none does.
void define_broken_enum(DartFile& f, const BrokenEnum& e, TSNode child, TSNode root) {
  const std::string_view name = f.text(e.name);
  if (name.empty()) return;
  const TSNode last = quarn_ts::is_null(e.closer) ? child : e.closer;
  // An ERROR that opens with the keyword is a file-level node, led by the comments before it.
  const bool opens_child = ts_node_start_byte(e.keyword) == ts_node_start_byte(child);
  std::vector<Cell> cells = opens_child ? span_cells(f, child, last, root, TSNode{})
                                        : span_cells(f, e.keyword, last, e.parent, TSNode{});
  f.define({.kind = node_kind::ENUM,
            .name = name,
            .qname = join_qname(f.module_qname(), name),
            .container = f.module_id(),
            .cells = std::move(cells)});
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
  if (quarn_ts::is_null(anchor)) anchor = list;
  const std::optional<std::string> doc = f.leading_doc(anchor, root, TSNode{});
  for (TSNode decl : quarn_ts::named_children(list)) {
    if (!is(decl, s.static_final_declaration)) continue;
    // The name and the value are the declaration's first two named children.
    TSNode name_node{};
    TSNode value{};
    for (TSNode child : quarn_ts::named_children(decl)) {
      if (quarn_ts::is_null(name_node)) {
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
  const FileBraces braces = read_file_braces(f, root);
  std::size_t next_enum = 0;
  std::size_t index = 0;
  RecentSiblings before;  // keywords and punctuation included
  for (TSNode child : quarn_ts::children(root)) {
    for (; next_enum < braces.enums.size() && braces.enums[next_enum].child == index; ++next_enum) {
      define_broken_enum(f, braces.enums[next_enum], child, root);
    }
    if (ts_node_is_named(child) && !braces.is_inside(index)) visit_declaration(f, child, root, before);
    before.push(child);
    ++index;
  }
}

}  // namespace quarn_parser_dart
