// A type's links to other types by name: its superclass and interfaces, the dependencies injected
// into it, the data entity it declares, and the entity a repository interface manages.

#include <array>
#include <optional>
#include <span>
#include <string>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/common/node.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/java/front_end.h"

namespace quarn_parser_java {

namespace cell_type = quarn_code_domain::cell_type;
namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;
using quarn_core::Cell;

namespace {

constexpr std::array<std::string_view, 6> kComponentAnnotations = {"@Service",    "@Component",  "@RestController",
                                                                   "@Controller", "@Repository", "@Configuration"};
constexpr std::array<std::string_view, 3> kInjectionAnnotations = {"@Autowired", "@Inject", "@Resource"};
constexpr std::array<std::string_view, 2> kEntityAnnotations = {"@Entity", "@Document"};

// Value types that are configuration, never an injected service.
constexpr std::array<std::string_view, 14> kNonInjectableTypes = {
    "Long",   "Byte",    "Float",   "Short",     "String",     "Object",     "Double",
    "Number", "Integer", "Boolean", "Character", "BigDecimal", "BigInteger", "CharSequence"};

constexpr std::array<std::string_view, 10> kRepositoryBaseTypes = {"Repository",
                                                                   "JpaRepository",
                                                                   "CrudRepository",
                                                                   "R2dbcRepository",
                                                                   "MongoRepository",
                                                                   "ReactiveCrudRepository",
                                                                   "ReactiveMongoRepository",
                                                                   "JpaSpecificationExecutor",
                                                                   "ReactiveSortingRepository",
                                                                   "PagingAndSortingRepository"};

bool has_any_annotation(std::string_view text, std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    if (has_annotation(text, name)) return true;
  }
  return false;
}

bool declares_any(const JavaFile& f, TSNode decl, std::span<const std::string_view> annotations) {
  const auto modifiers = modifiers_text(f, decl);
  return modifiers && has_any_annotation(*modifiers, annotations);
}

// The part after the last '.' or ':', trimmed.
std::string_view last_name_segment(std::string_view text) {
  const std::size_t cut = text.find_last_of(".:");
  return quarn_core::trim_ws(cut == std::string_view::npos ? text : text.substr(cut + 1));
}

// A type as written, without its type arguments: Map.Entry for `Map.Entry<K, V>`.
std::string_view written_type_name(std::string_view text) {
  return quarn_core::trim_ws(text.substr(0, text.find('<')));
}

// A type's simple name: generic arguments dropped, then the last segment.
std::string_view simple_type_name(std::string_view text) { return last_name_segment(written_type_name(text)); }

// A base named through the type that declares it (`implements Huffman.Writer`) is that type's member:
// the reference keeps its owner, so that it never means another type of the simple name. A name
// qualified by its package (`java.io.Serializable`, lower case by convention) is the simple name.
void emit_heritage_ref(JavaFile& f, TSNode type, NodeId from, std::uint32_t category) {
  const std::string_view written = written_type_name(f.text(type));
  const std::string_view name = last_name_segment(written);
  if (name.empty()) return;
  const std::size_t dot = written.find_last_of(".:");
  const std::string_view owner = dot == std::string_view::npos ? "" : last_name_segment(written.substr(0, dot));
  if (!owner.empty() && quarn_scan::is_ascii_upper(owner.front())) {
    f.add_ref(from, Attribute{owner, name}, category);
  } else {
    f.add_ref(from, Bare{name}, category);
  }
}

// The simple name of an injected type: a plain or qualified class name that is no value type.
std::optional<std::string_view> injectable_type_name(const JavaFile& f, TSNode type) {
  std::string_view name;
  if (is(type, f.syn.type_identifier)) {
    name = f.text(type);
  } else if (is(type, f.syn.scoped_type_identifier)) {
    const std::string_view text = f.text(type);
    const std::size_t dot = text.rfind('.');
    name = quarn_core::trim_ws(dot == std::string_view::npos ? text : text.substr(dot + 1));
  } else {
    return std::nullopt;
  }
  if (name.empty() || quarn_core::is_one_of(name, kNonInjectableTypes)) return std::nullopt;
  return name;
}

void emit_injection(JavaFile& f, TSNode type, NodeId receiver) {
  if (const auto name = injectable_type_name(f, type))
    f.add_ref(receiver, Bare{*name}, edge_category::INJECTS);
}

// The entity a repository type such as JpaRepository<User, Long> manages; none for other generics.
std::optional<std::string_view> managed_entity(const JavaFile& f, TSNode generic) {
  TSNode base{};
  TSNode arguments{};
  for (TSNode child : quarn_ts::named_children(generic)) {
    if (quarn_ts::is_null(base) && (is(child, f.syn.type_identifier) || is(child, f.syn.scoped_type_identifier))) {
      base = child;
    } else if (is(child, f.syn.type_arguments)) {
      arguments = child;
    }
  }
  if (quarn_ts::is_null(base)) return std::nullopt;
  if (!quarn_core::is_one_of(last_name_segment(f.text(base)), kRepositoryBaseTypes)) return std::nullopt;
  for (TSNode argument : quarn_ts::named_children(arguments)) {
    if (f.syn.is_comment(argument)) continue;
    const std::string_view name = simple_type_name(f.text(argument));
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

}  // namespace

void collect_heritage(JavaFile& f, TSNode decl, NodeId type) {
  for (TSNode superclass : quarn_ts::named_children(field(decl, f.syn.superclass_field))) {
    if (!f.syn.is_comment(superclass)) emit_heritage_ref(f, superclass, type, edge_category::INHERITS_FROM);
  }
  for (TSNode list : quarn_ts::named_children(field(decl, f.syn.interfaces))) {
    for (TSNode interface : quarn_ts::named_children(list)) {
      if (!f.syn.is_comment(interface)) emit_heritage_ref(f, interface, type, edge_category::IMPLEMENTS);
    }
  }
}

void collect_data_entity(JavaFile& f, TSNode decl, NodeId type, std::string_view name) {
  if (!declares_any(f, decl, kEntityAnnotations)) return;
  f.define(quarn_kit::Definition{.kind = node_kind::DATA_ENTITY,
                                 .name = name,
                                 .qname = std::string(name),
                                 .container = type,
                                 .cells = {Cell::text(cell_type::CODE, std::string(name))}});
}

void collect_repository_access(JavaFile& f, TSNode decl, NodeId type) {
  for (TSNode heritage : quarn_ts::named_children(decl)) {
    if (!is(heritage, f.syn.superclass) && !is(heritage, f.syn.super_interfaces) &&
        !is(heritage, f.syn.extends_interfaces)) {
      continue;
    }
    // Generics nested in type arguments count too: every generic type below the clause is examined.
    quarn_ts::walk_lifo(heritage, [&](TSNode node) {
      if (is(node, f.syn.generic_type)) {
        if (const auto entity = managed_entity(f, node)) {
          f.add_edge(type, f.id(node_kind::DATA_ENTITY, *entity), edge_category::ACCESSES_DATA, Confidence::Medium);
        }
      }
      return quarn_ts::WalkAction::Continue;
    });
  }
}

bool is_managed(const JavaFile& f, TSNode decl) { return declares_any(f, decl, kComponentAnnotations); }

void collect_field_injection(JavaFile& f, TSNode field_decl, NodeId type) {
  if (declares_any(f, field_decl, kInjectionAnnotations)) emit_injection(f, field(field_decl, f.syn.type), type);
}

void collect_constructor_injection(JavaFile& f, TSNode constructor, NodeId type) {
  for (TSNode parameter : quarn_ts::named_children(field(constructor, f.syn.parameters))) {
    if (is(parameter, f.syn.formal_parameter)) emit_injection(f, field(parameter, f.syn.type), type);
  }
}

}  // namespace quarn_parser_java
