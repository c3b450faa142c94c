#pragma once
// The region graph: one REGION node per dependency or build-output directory the walk did not
// enter, so a query can see that the directory exists and what kind it is, at the cost of one node.

#include <vector>

#include "engine/repo_walk.h"
#include "graph/graph.h"

namespace quarn_engine {

// One Strong REGION node per anchor, in anchor order, named "region:<path>", each with one ORIGIN
// cell {"provenance":"<kind>","region":"<name>"}. No edges.
quarn_graph::Quarn build_region_graph(const std::vector<RegionAnchor>& anchors, quarn_core::RepoId repo);

}  // namespace quarn_engine
