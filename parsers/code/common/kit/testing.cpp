/*
 * Turns the records of a finished parse into short strings that tests compare as whole lists, and
 * offers lookups and checks that report through the test framework. The list builders share
 * qname_of, kind_of and qualifier_text, so a node without a navigation record shows up as a
 * question mark in the line instead of stopping the test. Lookups by kind and name go through
 * id_of, which rebuilds the identity from the test repository. The helpers that use EXPECT or
 * ADD_FAILURE mark the test as failed but still return a usable value.
 */
#include "parsers/code/common/kit/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "core/json.h"

namespace quarn_kit::testing {

namespace edge_category = quarn_code_domain::edge_category;
namespace node_kind = quarn_code_domain::node_kind;

std::string qname_of(const FileParse& p, quarn_core::NodeId id) {
  const std::string* qname = p.nav.qname(id);
  return qname == nullptr ? "?" : *qname;
}

std::string kind_of(const FileParse& p, quarn_core::NodeId id) {
  const auto kind = p.nav.kind(id);
  return kind ? std::string(node_kind::name(*kind)) : "?";
}

Lines node_lines(const FileParse& p) {
  Lines out;
  // Starts at 1 to leave out the MODULE node at index 0; an empty parse gives an empty list.
  for (std::size_t i = 1; i < p.nodes.size(); ++i) {
    out.push_back(kind_of(p, p.nodes[i].id) + " " + qname_of(p, p.nodes[i].id));
  }
  return out;
}

Lines qnames_of_kind(const FileParse& p, quarn_core::NodeKindId kind) {
  Lines out;
  for (const auto& n : p.nodes) {
    // The kind comes from the navigation record, so a node without a record matches no kind and is
    // left out.
    if (p.nav.kind(n.id) == kind) out.push_back(qname_of(p, n.id));
  }
  return out;
}

Lines edge_lines(const FileParse& p, std::uint32_t category) {
  Lines out;
  for (const auto& e : p.edges) {
    if (category != 0 && e.category != category) continue;
    out.push_back(std::string(edge_category::name(e.category)) + " " + qname_of(p, e.from) + " -> " +
                  qname_of(p, e.to));
  }
  return out;
}

std::string qualifier_text(const quarn_code_domain::CallQualifier& q) {
  using namespace quarn_code_domain;
  if (const auto* b = std::get_if<Bare>(&q)) return "Bare(" + b->name + ")";
  if (const auto* s = std::get_if<SelfMethod>(&q)) return "Self(" + s->name + ")";
  if (const auto* s = std::get_if<SuperMethod>(&q)) return "Super(" + s->name + ")";
  if (const auto* a = std::get_if<Attribute>(&q)) return "Attr(" + std::string(a->base()) + "," + std::string(a->name()) + ")";
  // Reached once the four shapes above are ruled out; std::get throws if the variant holds
  // anything else.
  const auto& c = std::get<ComplexReceiver>(q);
  return "Complex(" + std::string(c.receiver()) + "," + std::string(c.name()) + ")";
}

Lines call_lines(const FileParse& p) {
  Lines out;
  for (const auto& c : p.calls) out.push_back(qname_of(p, c.caller) + " " + qualifier_text(c.qualifier));
  return out;
}

Lines ref_lines(const FileParse& p) {
  Lines out;
  for (const auto& r : p.unresolved) {
    out.push_back(std::string(edge_category::name(r.category)) + " " + qname_of(p, r.from) + " " +
                  qualifier_text(r.qualifier));
  }
  return out;
}

Lines import_lines(const FileParse& p) {
  Lines out;
  for (const auto& i : p.imports) {
    if (const auto* m = std::get_if<quarn_code_domain::ModuleImport>(&i.target)) {
      out.push_back("module " + m->path + (m->alias ? " as " + *m->alias : ""));
    } else {
      const auto& s = std::get<quarn_code_domain::SymbolImport>(i.target);
      // The level becomes that many leading dots: level 2, module pkg and name x give "from ..pkg
      // import x".
      out.push_back("from " + std::string(s.level, '.') + s.module + " import " + s.name +
                    (s.alias ? " as " + *s.alias : ""));
    }
  }
  return out;
}

std::size_t longest_complex_receiver(const FileParse& p) {
  std::size_t longest = 0;
  for (const auto& c : p.calls) {
    if (const auto* complex = std::get_if<quarn_code_domain::ComplexReceiver>(&c.qualifier)) {
      longest = std::max(longest, complex->receiver().size());
    }
  }
  return longest;
}

Lines invariant_breaks(const FileParse& p) {
  Lines out;
  // The emptiness test comes first, so that nodes[0] is read only when there is one.
  if (p.nodes.empty() || kind_of(p, p.nodes[0].id) != "MODULE") out.push_back("the first node is no MODULE");
  for (const auto& n : p.nodes) {
    if (p.nav.qname(n.id) == nullptr) out.push_back("node " + std::to_string(n.id.value) + " has no navigation");
    for (const auto& c : n.cells) {
      const auto* json = std::get_if<quarn_core::JsonPayload>(&c.payload);
      // Only cells with a JSON payload are parsed; plain text cells are passed over.
      if (json != nullptr && !quarn_core::parse_json(json->text).ok()) out.push_back("cell is no JSON: " + json->text);
    }
  }
  for (const auto& e : p.edges) {
    // Only the source is checked, so an edge whose target has no record in this parse is not
    // reported.
    if (p.nav.qname(e.from) == nullptr) out.push_back("edge from " + std::to_string(e.from.value) + " of no node");
  }
  return out;
}

const quarn_core::Node* find_node(const FileParse& p, quarn_core::NodeId id) {
  for (const auto& n : p.nodes) {
    if (n.id == id) return &n;
  }
  return nullptr;
}

const quarn_core::Node* find_node(const FileParse& p, quarn_core::NodeKindId kind, std::string_view qname) {
  return find_node(p, id_of(kind, qname));
}

const quarn_core::Node& expect_node(const FileParse& p, quarn_core::NodeKindId kind, std::string_view qname) {
  // Static, so that the reference returned for a missing node stays valid after the call.
  static const quarn_core::Node kNone{};
  const quarn_core::Node* found = find_node(p, kind, qname);
  if (found == nullptr) ADD_FAILURE() << "no node " << qname;
  return found != nullptr ? *found : kNone;
}

const quarn_core::CellText* cell_text(const quarn_core::Node& n, std::uint32_t cell_type) {
  for (const auto& c : n.cells) {
    // The search ends at the first cell of this type, whatever its payload gives.
    if (c.kind == cell_type) return c.payload_text();
  }
  return nullptr;
}

quarn_core::NodeId id_of(quarn_core::NodeKindId kind, std::string_view qname) {
  // The four parts have to match those a front end uses, or the lookups by kind and name find
  // nothing.
  return quarn_core::NodeId::from_parts("code", kRepo, kind, qname);
}

FileParse parsed(EntryResult result) {
  EXPECT_TRUE(result.ok());
  // EXPECT_TRUE does not stop the function, so the result is tested again before its value is
  // taken.
  return result.ok() ? std::move(result).value() : FileParse{};
}

Lines ref_lines_from(const FileParse& p, std::string_view module_qname) {
  const quarn_core::NodeId module = id_of(node_kind::MODULE, module_qname);
  // A wrong module fails the test here, and the lines are still returned for the caller's own
  // comparison.
  for (const auto& r : p.unresolved) EXPECT_EQ(r.from_module, module);
  return ref_lines(p);
}

Lines import_lines_from(const FileParse& p, std::string_view module_qname) {
  for (const auto& i : p.imports) EXPECT_EQ(i.from_module, module_qname);
  return import_lines(p);
}

}  // namespace quarn_kit::testing
