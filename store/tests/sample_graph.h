#pragma once
// A small graph that uses every record shape the store writes: long and short texts, all three
// payloads, every qualifier, navigation maps and symbol tables.

#include <string>

#include "code-domain/cell_type.h"
#include "code-domain/edge_category.h"
#include "code-domain/node_kind.h"
#include "graph/graph.h"

namespace quarn_store::testing {

inline quarn_graph::Quarn sample_graph(std::uint64_t repo_value = 77, std::string module = "pkg::mod") {
  using namespace quarn_code_domain;
  const RepoId repo{repo_value};
  const NodeId mod = NodeId::from_parts("code", repo, node_kind::MODULE, module);
  const NodeId cls = NodeId::from_parts("code", repo, node_kind::CLASS, module + "::Widget");
  const NodeId fn = NodeId::from_parts("code", repo, node_kind::METHOD, module + "::Widget::render");

  quarn_graph::Quarn graph;
  graph.repo = repo;
  graph.nodes.push_back({mod, repo, Confidence::Strong,
                         {Cell::text(cell_type::CODE, "import os"),
                          Cell::json(cell_type::POSITION, R"({"file":"pkg/mod.py","start_line":0,"end_line":9})"),
                          Cell{cell_type::VECTOR, quarn_core::BytesPayload{{1, 2, 0xFF, 0}}},
                          Cell{cell_type::VECTOR, quarn_core::BytesPayload{}}}});
  graph.nodes.push_back({cls, repo, Confidence::Medium, {Cell::text(cell_type::DOC, "")}});
  graph.nodes.push_back({fn, repo, Confidence::Weak, {Cell::text(cell_type::DOC, "Renders the wïdget — twice")}});
  graph.edges.push_back({mod, cls, edge_category::DEFINES, Confidence::Strong});
  graph.edges.push_back({cls, fn, edge_category::CONTAINS, Confidence::Weak});
  graph.nav.record(mod, "mod", module, node_kind::MODULE);
  graph.nav.record(cls, "Widget", module + "::Widget", node_kind::CLASS, mod);
  graph.nav.record(fn, "render", module + "::Widget::render", node_kind::METHOD, cls);
  graph.nav.record(fn, "render", module + "::Widget::render", node_kind::METHOD, cls);
  graph.symbols.modules[module] = mod;
  graph.symbols.modules["a"] = mod;
  graph.symbols.module_members[mod]["Widget"] = cls;
  graph.symbols.module_members[mod]["W"] = cls;
  graph.symbols.class_methods[cls]["render"] = fn;
  graph.symbols.import_bindings[mod]["os.path.join_long_name"] = fn;
  graph.calls.push_back({fn, Bare{"print"}});
  graph.calls.push_back({fn, SelfMethod{"helper_method_name"}});
  graph.calls.push_back({fn, SuperMethod{"__init__"}});
  graph.calls.push_back({fn, Attribute{"os.path", "join"}});
  // Each text of a qualifier inline or out of line, with the other one the other way.
  graph.calls.push_back({fn, Attribute{"self", "render_everything"}});
  graph.calls.push_back({fn, Attribute{"registry_of_widgets", "get"}});
  graph.calls.push_back({mod, ComplexReceiver{"make_factory()", "build_everything"}});
  graph.unresolved.push_back({cls, mod, Attribute{"base_module", "BaseWidgetClass"}, edge_category::INHERITS_FROM});
  graph.unresolved.push_back({cls, mod, Bare{"Service"}, edge_category::INJECTS});
  return graph;
}

// The sample graph grown by `extra` module nodes, each with a CODE text of about 100 bytes and
// navigation entries, and one node whose text is `big_text` bytes long: a shard of many pieces.
inline quarn_graph::Quarn bulky_graph(std::size_t extra, std::size_t big_text = 0) {
  using namespace quarn_code_domain;
  quarn_graph::Quarn graph = sample_graph();
  for (std::size_t i = 0; i < extra; ++i) {
    const std::string name = "pkg::generated_" + std::to_string(i);
    const NodeId id = NodeId::from_parts("code", graph.repo, node_kind::MODULE, name);
    graph.nodes.push_back({id, graph.repo, Confidence::Strong,
                           {Cell::text(cell_type::CODE, "def f_" + std::to_string(i) + "():\n" + std::string(90, 'x')),
                            Cell::text(cell_type::DOC, "short")}});
    graph.nav.record(id, "generated_" + std::to_string(i), name, node_kind::MODULE);
  }
  if (big_text > 0) {
    const NodeId id = NodeId::from_parts("code", graph.repo, node_kind::MODULE, "pkg::big");
    graph.nodes.push_back(
        {id, graph.repo, Confidence::Strong, {Cell::text(cell_type::CODE, std::string(big_text, 'y'))}});
  }
  return graph;
}

}  // namespace quarn_store::testing
