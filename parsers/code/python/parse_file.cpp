#include "parsers/code/python/parse_file.h"

#include <string>
#include <utility>

#include "code-domain/cell_type.h"
#include "code-domain/data_entity_name.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "code-domain/qname.h"
#include "core/text.h"
#include "doc-comments/doc_comments.h"
#include "parsers/code/common/node.h"
#include "parsers/code/common/parser.h"
#include "parsers/code/python/front_end.h"

namespace quarn_parser_python {

namespace cell_type = quarn_code_domain::cell_type;
namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;

namespace {

TSSymbol symbol(const TSLanguage* language, std::string_view name) {
  return ts_language_symbol_for_name(language, name.data(), static_cast<std::uint32_t>(name.size()), true);
}

TSFieldId field_id(const TSLanguage* language, std::string_view name) {
  return ts_language_field_id_for_name(language, name.data(), static_cast<std::uint32_t>(name.size()));
}

}  // namespace

const Syntax& Syntax::python() {
  static const Syntax syntax = [] {
    const TSLanguage* l = quarn_ts::grammar_language(quarn_ts::Grammar::Python);
    Syntax s;
    s.aliased_import = symbol(l, "aliased_import");
    s.assignment = symbol(l, "assignment");
    s.attribute = symbol(l, "attribute");
    s.call = symbol(l, "call");
    s.class_definition = symbol(l, "class_definition");
    s.comment = symbol(l, "comment");
    s.decorated_definition = symbol(l, "decorated_definition");
    s.decorator = symbol(l, "decorator");
    s.dotted_name = symbol(l, "dotted_name");
    s.expression_statement = symbol(l, "expression_statement");
    s.function_definition = symbol(l, "function_definition");
    s.identifier = symbol(l, "identifier");
    s.import_from_statement = symbol(l, "import_from_statement");
    s.import_statement = symbol(l, "import_statement");
    s.interpolation = symbol(l, "interpolation");
    s.keyword_argument = symbol(l, "keyword_argument");
    s.module = symbol(l, "module");
    s.relative_import = symbol(l, "relative_import");
    s.string = symbol(l, "string");
    s.string_content = symbol(l, "string_content");
    s.typed_default_parameter = symbol(l, "typed_default_parameter");
    s.typed_parameter = symbol(l, "typed_parameter");
    s.alias = field_id(l, "alias");
    s.arguments = field_id(l, "arguments");
    s.attribute_field = field_id(l, "attribute");
    s.body = field_id(l, "body");
    s.function = field_id(l, "function");
    s.left = field_id(l, "left");
    s.module_name = field_id(l, "module_name");
    s.name = field_id(l, "name");
    s.object = field_id(l, "object");
    s.parameters = field_id(l, "parameters");
    s.return_type = field_id(l, "return_type");
    s.right = field_id(l, "right");
    s.superclasses = field_id(l, "superclasses");
    s.type = field_id(l, "type");
    return s;
  }();
  return syntax;
}

std::string_view PyFile::text(TSNode node) const {
  const std::string_view bytes = quarn_ts::node_text(node, source);
  if (bytes.empty()) return bytes;
  if (!source_is_utf8) return quarn_core::is_valid_utf8(bytes) ? bytes : std::string_view();
  // A slice of valid UTF-8 is valid exactly when it neither starts nor ends inside a character.
  const std::size_t start = static_cast<std::size_t>(bytes.data() - source.data());
  const std::size_t end = start + bytes.size();
  const bool whole_characters = quarn_core::floor_char_boundary(source, start) == start &&
                                quarn_core::floor_char_boundary(source, end) == end;
  return whole_characters ? bytes : std::string_view();
}

namespace {

// A string literal without its prefix letters and quotes: r"x" and '''x''' give x.
std::string_view strip_string_quotes(std::string_view s) {
  const std::size_t body = s.find_first_not_of("rRbBuUfF");
  s = body == std::string_view::npos ? std::string_view() : s.substr(body);
  for (std::string_view triple : {std::string_view("\"\"\""), std::string_view("'''")}) {
    if (s.size() >= 6 && s.starts_with(triple) && s.ends_with(triple)) return s.substr(3, s.size() - 6);
  }
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
    return s.substr(1, s.size() - 2);
  }
  return s;
}

// The docstring of a module, class or function: the first statement of its body, when that is a
// lone string.
std::optional<std::string_view> docstring(const PyFile& f, TSNode node) {
  const TSNode body = is(node, f.syn.module) ? node : field(node, f.syn.body);
  if (ts_node_is_null(body) || ts_node_named_child_count(body) == 0) return std::nullopt;
  const TSNode first = ts_node_named_child(body, 0);
  if (!is(first, f.syn.expression_statement) || ts_node_named_child_count(first) == 0) return std::nullopt;
  const TSNode literal = ts_node_named_child(first, 0);
  if (!is(literal, f.syn.string)) return std::nullopt;
  return strip_string_quotes(f.text(literal));
}

}  // namespace

std::vector<Cell> build_cells(const PyFile& f, TSNode node) {
  std::vector<Cell> cells;
  cells.reserve(3);
  cells.push_back(Cell::text(cell_type::CODE, std::string(f.text(node))));
  cells.push_back(Cell::json(cell_type::POSITION, quarn_doc::position_json(node, f.path)));
  if (auto doc = docstring(f, node)) cells.push_back(Cell::text(cell_type::DOC, std::string(*doc)));
  return cells;
}

namespace {

void add_module_node(PyFile& f, TSNode root) {
  f.acc.nodes.push_back(Node{f.module_id, f.repo, Confidence::Strong, build_cells(f, root)});
  f.acc.nav.record(f.module_id, std::string(quarn_code_domain::last_qname_segment(f.module_qname)), std::string(f.module_qname),
                   node_kind::MODULE);
}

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
    if (ts_node_is_null(name)) continue;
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
    if (c >= 'a' && c <= 'z') return false;
    if (c >= 'A' && c <= 'Z') upper = true;
  }
  return upper;
}

void collect_module_constants(PyFile& f, TSNode statement) {
  for (TSNode assignment : quarn_ts::named_children(statement)) {
    if (!is(assignment, f.syn.assignment)) continue;
    const TSNode left = field(assignment, f.syn.left);
    if (!is(left, f.syn.identifier)) continue;
    const std::string_view name = f.text(left);
    if (!is_constant_name(name) || ts_node_is_null(field(assignment, f.syn.right))) continue;
    std::string qname = quarn_code_domain::join_qname(f.module_qname, name);
    const NodeId id = f.id(node_kind::STATE_VAR, qname);
    f.acc.nodes.push_back(Node{id, f.repo, Confidence::Strong, build_cells(f, statement)});
    f.acc.nav.record(id, std::string(name), std::move(qname), node_kind::STATE_VAR, f.module_id);
    f.acc.edges.push_back(Edge{f.module_id, id, edge_category::DEFINES, Confidence::Strong});
  }
}

// Second pass: only statements directly at module level are looked at.
void walk_module(PyFile& f, TSNode root) {
  const Syntax& syn = f.syn;
  for (TSNode statement : quarn_ts::named_children(root)) {
    const TSSymbol type = ts_node_symbol(statement);
    if (type == syn.class_definition) {
      visit_class(f, statement, f.module_qname, f.module_id);
    } else if (type == syn.import_statement) {
      collect_module_imports(f, statement);
    } else if (type == syn.function_definition) {
      visit_function(f, statement, f.module_qname, std::nullopt, {});
    } else if (type == syn.decorated_definition) {
      const Decorated d = split_decorated(f, statement);
      if (is(d.definition, syn.class_definition)) {
        visit_class(f, d.definition, f.module_qname, f.module_id);
      } else if (is(d.definition, syn.function_definition)) {
        visit_function(f, d.definition, f.module_qname, std::nullopt, d.decorators);
      }
    } else if (type == syn.expression_statement) {
      DjangoRoutes routes;
      collect_calls_in(f, statement, f.module_id, std::nullopt, [&](TSNode node) { routes.examine(f, node); });
      routes.emit(f);
      collect_module_constants(f, statement);
    } else if (type == syn.import_from_statement) {
      collect_symbol_imports(f, statement);
    }
  }
}

}  // namespace

quarn_core::Result<quarn_code_domain::FileParse, quarn_code_domain::ParseError> parse_file(
    std::string_view source, std::string_view rel_path, std::string_view module_qname,
    quarn_core::RepoId repo) {
  auto tree = quarn_ts::parse(quarn_ts::Grammar::Python, source);
  if (!tree.ok()) return quarn_core::Err{tree.error()};
  const TSNode root = tree->root();

  PyFile f{source, quarn_core::is_valid_utf8(source), rel_path, module_qname, repo,
           NodeId::from_parts("code", repo, node_kind::MODULE, module_qname), Syntax::python(), Acc{}};
  add_module_node(f, root);
  collect_table_entities(f, root);
  walk_module(f, root);

  quarn_code_domain::FileParse out;
  out.calls = resolve_calls_in_file(f);
  out.nodes = std::move(f.acc.nodes);
  out.edges = std::move(f.acc.edges);
  out.imports = std::move(f.acc.imports);
  out.unresolved = std::move(f.acc.unresolved);
  out.nav = std::move(f.acc.nav);
  out.properties = std::move(f.acc.properties);
  return out;
}

}  // namespace quarn_parser_python
