#pragma once
// Two repositories on disk: a Python service with a route and a schema, and a Python client calling
// the route under a versioned API prefix, with a schema class of the same name. The cross-graph
// resolvers' tests build them, and so do the answers' tests that follow the links between them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/tests/temp_repo.h"

namespace quarn_engine::testing {

class TwoRepositories : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.write("app/routes.py",
                   "from fastapi import FastAPI\n"
                   "\n"
                   "app = FastAPI()\n"
                   "\n"
                   "\n"
                   "@app.get(\"/users/{user_id}\")\n"
                   "def get_user(user_id):\n"
                   "    return load_user(user_id)\n"
                   "\n"
                   "\n"
                   "def load_user(user_id):\n"
                   "    return {}\n");
    service_.write("app/schemas.py", "class UserSchema:\n    pass\n");
    client_.write("client/api.py",
                  "import requests\n"
                  "\n"
                  "\n"
                  "def fetch_user(uid):\n"
                  "    return requests.get(f\"http://users/api/v1/users/{uid}\")\n"
                  "\n"
                  "\n"
                  "def show_profile(uid):\n"
                  "    return fetch_user(uid)\n");
    client_.write("client/schemas.py", "class UserSchema:\n    pass\n");
  }

  // The cross-graph edges of one category as "from -> to" qnames.
  static std::vector<std::string> cross_edges_of(const quarn_graph::MergedGraph& merged,
                                                 std::uint32_t edge_category) {
    std::vector<std::string> out;
    for (const quarn_core::Edge& edge : merged.cross_edges) {
      if (edge.category == edge_category)
        out.push_back(qname_of(merged, edge.from) + " -> " + qname_of(merged, edge.to));
    }
    return out;
  }
  static std::string qname_of(const quarn_graph::MergedGraph& merged, quarn_core::NodeId id) {
    for (const quarn_graph::Quarn& graph : merged.graphs) {
      if (const std::string* qname = graph.nav.qname(id)) return *qname;
    }
    return "?";
  }

  TempDir service_;
  TempDir client_;
};

}  // namespace quarn_engine::testing
