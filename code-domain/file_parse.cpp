#include "code-domain/file_parse.h"

#include <utility>

namespace quarn_code_domain {

void CodeNav::record(NodeId id, std::string name, std::string qname, NodeKindId kind,
                     std::optional<NodeId> parent) {
  names[id] = std::move(name);
  qnames[id] = std::move(qname);
  kinds[id] = kind;
  if (!parent) return;  // a parent recorded earlier stays
  parents[id] = *parent;
  children[*parent].push_back(id);
}

const std::string& qualifier_name(const CallQualifier& q) {
  return std::visit([](const auto& shape) -> const std::string& { return shape.name; }, q);
}

std::string ParseError::text() const {
  if (kind == Kind::LanguageInit) return "tree-sitter language init failed: " + message;
  return "tree-sitter parse produced no tree";
}

}  // namespace quarn_code_domain
