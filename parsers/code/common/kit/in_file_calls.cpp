/*
 * Holds back the calls found in a file until its definitions are registered, then turns them into
 * edges or call sites in a single pass. The add methods fill the lookup maps and the call queue;
 * resolve_into asks target for a callee, and target chooses the map by the qualifier's shape.
 * Resolving before the walk ends would miss a callee defined below its caller.
 */
#include "parsers/code/common/kit/in_file_calls.h"

#include <functional>
#include <utility>

#include "code-domain/edge_category.h"

namespace quarn_kit {

using quarn_code_domain::Bare;
using quarn_code_domain::SelfMethod;
using quarn_code_domain::SuperMethod;

// Mixes the same two fields that equality compares; the name is hashed by its characters, so equal
// names at different places in the text find one entry.
std::size_t InFileCalls::MemberHash::operator()(const Member& m) const noexcept {
  return quarn_core::NodeIdHash{}(m.cls) ^ std::hash<std::string_view>{}(m.name);
}

void InFileCalls::add_function(std::string_view name, NodeId id) { functions_[name] = id; }

void InFileCalls::add_class(std::string_view name, NodeId id, std::vector<std::string_view> bases) {
  classes_[name] = id;
  if (!bases.empty()) bases_[id] = std::move(bases);
}

void InFileCalls::add_method(NodeId cls, std::string_view name, NodeId id) { methods_[Member{cls, name}] = id; }

void InFileCalls::add_call(NodeId caller, std::optional<NodeId> cls, CallQualifier qualifier) {
  calls_.push_back(Call{caller, cls, std::move(qualifier)});
}

void InFileCalls::resolve_into(File& f) {
  for (Call& call : calls_) {
    if (const auto callee = target(call)) {
      f.add_edge(call.caller, *callee, quarn_code_domain::edge_category::CALLS, Confidence::Strong);
    } else {
      // The qualifier can be moved out because target has finished reading it and the queue is
      // cleared after the loop.
      f.add_call(call.caller, std::move(call.qualifier));
    }
  }
  calls_.clear();
}

std::optional<NodeId> InFileCalls::target(const Call& call) const {
  if (const auto* bare = std::get_if<Bare>(&call.qualifier)) {
    const auto fn = functions_.find(bare->name.view());
    if (fn != functions_.end()) return fn->second;
    return std::nullopt;
  }
  // Self and super calls are looked up through the caller's class, so without one they stay call
  // sites.
  if (!call.cls) return std::nullopt;
  if (const auto* self = std::get_if<SelfMethod>(&call.qualifier)) return method(*call.cls, self->name.view());
  if (const auto* super = std::get_if<SuperMethod>(&call.qualifier)) return base_method(*call.cls, super->name.view());
  return std::nullopt;
}

std::optional<NodeId> InFileCalls::method(NodeId cls, std::string_view name) const {
  const auto found = methods_.find(Member{cls, name});
  if (found == methods_.end()) return std::nullopt;
  return found->second;
}

std::optional<NodeId> InFileCalls::base_method(NodeId cls, std::string_view name) const {
  const auto bases = bases_.find(cls);
  if (bases == bases_.end()) return std::nullopt;
  for (std::string_view base : bases->second) {
    const auto base_class = classes_.find(base);
    // An unknown base does not end the search: for bases Elsewhere, Base, a method of Base is
    // still found.
    if (base_class == classes_.end()) continue;
    if (const auto found = method(base_class->second, name)) return found;
  }
  return std::nullopt;
}

}  // namespace quarn_kit
