#include "parsers/code/python/parse_file.h"

#include <string>
#include <utility>

#include "code-domain/cell_type.h"
#include "code-domain/data_entity_name.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/common/node.h"
#include "parsers/code/common/scan/quotes.h"
#include "parsers/code/python/front_end.h"

namespace quarn_parser_python {

namespace cell_type = quarn_code_domain::cell_type;
namespace node_kind = quarn_code_domain::node_kind;

const Syntax& Syntax::get() {
  static const Syntax syntax = [] {
    quarn_kit::Vocabulary v(quarn_ts::Grammar::Python);
    Syntax s;
    s.aliased_import = v.symbol("aliased_import");
    s.assignment = v.symbol("assignment");
    s.attribute = v.symbol("attribute");
    s.block = v.symbol("block");
    s.call = v.symbol("call");
    s.class_definition = v.symbol("class_definition");
    s.comment = v.symbol("comment");
    s.decorated_definition = v.symbol("decorated_definition");
    s.decorator = v.symbol("decorator");
    s.dotted_name = v.symbol("dotted_name");
    s.elif_clause = v.symbol("elif_clause");
    s.else_clause = v.symbol("else_clause");
    s.except_clause = v.symbol("except_clause");
    s.expression_statement = v.symbol("expression_statement");
    s.finally_clause = v.symbol("finally_clause");
    s.function_definition = v.symbol("function_definition");
    s.identifier = v.symbol("identifier");
    s.if_statement = v.symbol("if_statement");
    s.import_from_statement = v.symbol("import_from_statement");
    s.import_statement = v.symbol("import_statement");
    s.interpolation = v.symbol("interpolation");
    s.keyword_argument = v.symbol("keyword_argument");
    s.module = v.symbol("module");
    s.relative_import = v.symbol("relative_import");
    s.string = v.symbol("string");
    s.string_content = v.symbol("string_content");
    s.try_statement = v.symbol("try_statement");
    s.typed_default_parameter = v.symbol("typed_default_parameter");
    s.typed_parameter = v.symbol("typed_parameter");
    s.alias = v.field("alias");
    s.arguments = v.field("arguments");
    s.attribute_field = v.field("attribute");
    s.body = v.field("body");
    s.function = v.field("function");
    s.left = v.field("left");
    s.module_name = v.field("module_name");
    s.name = v.field("name");
    s.object = v.field("object");
    s.parameters = v.field("parameters");
    s.return_type = v.field("return_type");
    s.right = v.field("right");
    s.superclasses = v.field("superclasses");
    s.type = v.field("type");
    s.unknown = v.unknown();
    return s;
  }();
  return syntax;
}

namespace {

// A string literal without its prefix letters and quotes: r"x" and '''x''' give x.
std::string_view strip_string_quotes(std::string_view s) {
  const std::size_t body = s.find_first_not_of("rRbBuUfF");
  s = body == std::string_view::npos ? std::string_view() : s.substr(body);
  for (std::string_view triple : {std::string_view("\"\"\""), std::string_view("'''")}) {
    if (s.size() >= 6 && s.starts_with(triple) && s.ends_with(triple)) return s.substr(3, s.size() - 6);
  }
  return quarn_scan::between_quotes(s, "\"'").value_or(s);
}

// The docstring of a module, class or function: the first statement of its body, when that is a
// lone string; null otherwise.
TSNode docstring(const PyFile& f, TSNode node) {
  const TSNode body = is(node, f.syn.module) ? node : field(node, f.syn.body);
  if (quarn_ts::is_null(body) || ts_node_named_child_count(body) == 0) return TSNode{};
  const TSNode first = ts_node_named_child(body, 0);
  if (!is(first, f.syn.expression_statement) || ts_node_named_child_count(first) == 0) return TSNode{};
  const TSNode literal = ts_node_named_child(first, 0);
  return is(literal, f.syn.string) ? literal : TSNode{};
}

}  // namespace

std::vector<Cell> build_cells(const PyFile& f, TSNode node) {
  std::vector<Cell> cells = f.code_and_position(node);
  const TSNode doc = docstring(f, node);
  if (quarn_ts::is_null(doc)) return cells;
  cells.push_back(f.source_cell(cell_type::DOC, strip_string_quotes(f.text(doc))));
  // Prose like a comment's: "select the rows that ..." is no statement.
  f.note_prose(doc);
  return cells;
}

namespace {

// The class a module-level statement defines, decorated or not; null otherwise.
TSNode class_of(const PyFile& f, TSNode statement) {
  if (is(statement, f.syn.class_definition)) return statement;
  if (is(statement, f.syn.decorated_definition)) {
    const TSNode inner = split_decorated(f, statement).definition;
    if (is(inner, f.syn.class_definition)) return inner;
  }
  return TSNode{};
}

// The string assigned to __tablename__ in a class body, when the class has one.
std::optional<std::string_view> table_name_literal(const PyFile& f, TSNode cls) {
  for (TSNode statement : quarn_ts::named_children(field(cls, f.syn.body))) {
    if (!is(statement, f.syn.expression_statement)) continue;
    for (TSNode assignment : quarn_ts::named_children(statement)) {
      if (!is(assignment, f.syn.assignment)) continue;
      const TSNode left = field(assignment, f.syn.left);
      const TSNode right = field(assignment, f.syn.right);
      if (is(left, f.syn.identifier) && f.text(left) == "__tablename__" && is(right, f.syn.string)) {
        return f.text(right);
      }
    }
  }
  return std::nullopt;
}

// First pass: the tables that top-level ORM classes map to, so that queries naming those classes can
// point at the table's data entity wherever in the file they stand.
void collect_table_entities(PyFile& f, TSNode root) {
  for (TSNode statement : quarn_ts::named_children(root)) {
    const TSNode cls = class_of(f, statement);
    const TSNode name = field(cls, f.syn.name);
    if (quarn_ts::is_null(name)) continue;
    const auto literal = table_name_literal(f, cls);
    if (!literal) continue;
    const auto table = quarn_code_domain::canonical_sql_name(strip_string_quotes(*literal));
    if (!table) continue;
    f.acc.table_entities[std::string(f.text(name))] = f.id(node_kind::DATA_ENTITY, "data_entity:sql:" + *table);
  }
}

// An upper-case name such as MAX_SIZE or V2: no ASCII lower-case letter, at least one upper-case one.
bool is_constant_name(std::string_view name) {
  bool upper = false;
  for (char c : name) {
    if (quarn_core::is_ascii_lower(c)) return false;
    if (quarn_core::is_ascii_upper(c)) upper = true;
  }
  return upper;
}

void collect_module_constants(PyFile& f, TSNode statement) {
  for (TSNode assignment : quarn_ts::named_children(statement)) {
    if (!is(assignment, f.syn.assignment)) continue;
    const TSNode left = field(assignment, f.syn.left);
    if (!is(left, f.syn.identifier)) continue;
    const std::string_view name = f.text(left);
    if (!is_constant_name(name) || quarn_ts::is_null(field(assignment, f.syn.right))) continue;
    f.define({.kind = node_kind::STATE_VAR,
              .name = name,
              .qname = quarn_code_domain::join_qname(f.module_qname(), name),
              .container = f.module_id(),
              .cells = build_cells(f, statement)});
  }
}

// A module-level class or function definition, decorated or not; false for any other statement.
bool visit_definition(PyFile& f, TSNode statement) {
  const Syntax& syn = f.syn;
  if (is(statement, syn.class_definition)) {
    visit_class(f, statement, f.module_qname(), f.module_id());
  } else if (is(statement, syn.function_definition)) {
    visit_function(f, statement, f.module_qname(), std::nullopt, {});
  } else if (is(statement, syn.decorated_definition)) {
    const Decorated d = split_decorated(f, statement);
    if (is(d.definition, syn.class_definition)) {
      visit_class(f, d.definition, f.module_qname(), f.module_id());
    } else if (is(d.definition, syn.function_definition)) {
      visit_function(f, d.definition, f.module_qname(), std::nullopt, d.decorators);
    }
  } else {
    return false;
  }
  return true;
}

// The definitions of a module-level if or try statement, in every branch and clause however deeply
// nested, in source order: `if sys.platform == "win32": def f(): ...` and the fallback of
// `try: from x import f except ImportError: def f(): ...` define the module's f as much as a
// definition outside them. Nothing else in them is read.
void visit_conditional_definitions(PyFile& f, TSNode statement) {
  const Syntax& syn = f.syn;
  const quarn_kit::TypeSet branches{syn.if_statement, syn.try_statement, syn.elif_clause, syn.else_clause,
                                    syn.except_clause, syn.finally_clause, syn.block};
  quarn_kit::visit_nested(statement, [&](TSNode node) {
    std::vector<TSNode> inside;
    if (!visit_definition(f, node) && branches.contains(node)) {
      for (TSNode child : quarn_ts::named_children(node)) inside.push_back(child);
    }
    return inside;
  });
}

// Second pass: the statements directly at module level, and the definitions in its if and try
// statements.
void walk_module(PyFile& f, TSNode root) {
  const Syntax& syn = f.syn;
  for (TSNode statement : quarn_ts::named_children(root)) {
    const TSSymbol type = ts_node_symbol(statement);
    if (visit_definition(f, statement)) continue;
    if (type == syn.import_statement) {
      collect_module_imports(f, statement);
    } else if (type == syn.expression_statement) {
      DjangoRoutes routes(f.text(statement));
      collect_calls_in(f, statement, f.module_id(), std::nullopt, [&](TSNode node) { routes.examine(f, node); });
      routes.emit(f);
      collect_module_constants(f, statement);
    } else if (type == syn.import_from_statement) {
      collect_symbol_imports(f, statement);
    } else if (type == syn.if_statement || type == syn.try_statement) {
      visit_conditional_definitions(f, statement);
    }
  }
}

}  // namespace

quarn_kit::EntryResult parse_file(const quarn_kit::FileInput& input) {
  PyFile f(input);
  {
    // The tree lives through the walk only: call resolution works on names, and a large file's tree
    // takes tens of times the file's size.
    auto tree = quarn_kit::parse_tree(input);
    if (!tree.ok()) return quarn_core::Err(std::move(tree.error()));
    const TSNode root = tree->root();
    f.add_module(build_cells(f, root));
    collect_table_entities(f, root);
    walk_module(f, root);
    quarn_kit::note_comments(input, root);
  }
  f.acc.calls.resolve_into(f);
  return std::move(f).finish();
}

quarn_kit::EntryResult parse_file(std::string_view source, std::string_view rel_path, std::string_view module_qname,
                                  quarn_core::RepoId repo) {
  return parse_file({source, rel_path, module_qname, {}, repo, quarn_ts::Grammar::Python});
}

const std::vector<std::string>& unknown_names(quarn_ts::Grammar) { return Syntax::get().unknown; }

}  // namespace quarn_parser_python
