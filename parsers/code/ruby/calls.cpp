// Call sites, and the record models a method queries (User.where(...)).

#include <array>
#include <string>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/text.h"
#include "parsers/code/ruby/front_end.h"

namespace quarn_parser_ruby {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;
using quarn_code_domain::Attribute;
using quarn_code_domain::Bare;
using quarn_code_domain::SelfMethod;
using quarn_core::Confidence;

namespace {

// Constants that are no record model even when a query-like method is called on them.
constexpr std::array<std::string_view, 21> kNotModels = {
    "Rails", "Dir",    "ENV",    "String", "Time",     "Date",         "Math",
    "File",  "JSON",   "Hash",   "Kernel", "Logger",   "Struct",       "Set",
    "DateTime", "ActiveRecord", "ApplicationRecord", "Array", "Integer", "Float", "Range"};

constexpr std::array<std::string_view, 18> kQueryMethods = {
    "all",      "find",     "last",      "where",      "first",      "pluck",       "count",
    "create",   "find_by",  "exists?",   "create!",    "find_by!",   "find_each",   "update_all",
    "delete_all", "destroy_all", "find_or_create_by", "find_or_initialize_by"};

// `Model.query(...)` in a method: the model's data entity (once per file) and the method's access
// to it (once per method and entity).
void record_query(RubyFile& f, const Call& call, NodeId method) {
  if (!is(call.receiver, f.syn.constant)) return;
  const std::string_view model = f.text(call.receiver);
  if (model.empty() || quarn_core::is_one_of(model, kNotModels)) return;
  if (!quarn_core::is_one_of(call.method, kQueryMethods)) return;

  std::string qname = "data_entity:sql:";
  qname += model;
  const NodeId entity = f.id(node_kind::DATA_ENTITY, qname);
  if (f.entities.insert(entity).second) {
    f.add_node({entity, f.repo(), Confidence::Medium, {}});
    f.add_navigation(entity, std::string(model), std::move(qname), node_kind::DATA_ENTITY, method);
  }
  if (f.accesses.emplace(method, entity).second) {
    f.add_edge(method, entity, edge_category::ACCESSES_DATA, Confidence::Medium);
  }
}

}  // namespace

void collect_call(RubyFile& f, const Call& call, NodeId caller) {
  if (call.method.empty()) return;
  const std::string method = call.assigned ? std::string(call.method) + "=" : std::string(call.method);
  if (quarn_ts::is_null(call.receiver)) {
    f.add_call(caller, Bare{method});
    return;
  }
  const std::string_view base = f.text(call.receiver);
  if (base == "self") {
    f.add_call(caller, SelfMethod{method});
  } else if (is(call.receiver, f.syn.identifier) || is(call.receiver, f.syn.constant)) {
    f.add_call(caller, Attribute{base, method});
  }
  // Calls on chains, instance variables and scoped constants name no receiver the builders resolve.
}

void collect_method_call(RubyFile& f, const Call& call, NodeId method) {
  collect_call(f, call, method);
  record_query(f, call, method);
}

bool is_definition(const Syntax& syn, TSNode node) {
  const TSSymbol type = ts_node_symbol(node);
  return type == syn.class_ || type == syn.module || type == syn.method || type == syn.singleton_method;
}

}  // namespace quarn_parser_ruby
