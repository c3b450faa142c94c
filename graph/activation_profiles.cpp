// The activation parameters of code queries: default weights per edge category and the named profiles.

#include <span>
#include <utility>

#include "code-domain/edge_category.h"
#include "graph/graph.h"

namespace quarn_graph {
namespace {

namespace category = quarn_code_domain::edge_category;

using Weight = std::pair<std::uint32_t, double>;

// A category not listed here gets no entry in the weights at all, ACCESSES_DATA and READS_CONFIG
// among them; a profile can add one.
constexpr Weight kDefaultWeights[] = {
    {category::CALLS, 5.0},         {category::HTTP_CALLS, 5.0},  {category::GRPC_CALLS, 5.0},
    {category::GRAPHQL_CALLS, 5.0}, {category::QUEUE_FLOWS, 4.0}, {category::WS_CONNECTS, 4.0},
    {category::EVENT_FLOWS, 4.0},   {category::HANDLED_BY, 4.0},  {category::CLI_INVOKES, 3.0},
    {category::IMPORTS, 3.0},       {category::USES, 3.0},        {category::SHARES_SCHEMA, 2.0},
    {category::TESTS, 2.0},         {category::INJECTS, 2.0},     {category::DEFINES, 1.0},
    {category::CONTAINS, 1.0},      {category::DOCUMENTS, 0.5},
};

// What each profile writes over the defaults.
constexpr Weight kRepair[] = {{category::CALLS, 8.0},         {category::USES, 6.0},
                              {category::ACCESSES_DATA, 6.0}, {category::READS_CONFIG, 5.0},
                              {category::IMPORTS, 5.0},       {category::TESTS, 4.0}};
// IMPLEMENTS, INHERITS_FROM and RETURNS_TYPE have no default weight, so this profile introduces
// them rather than raising them.
constexpr Weight kReview[] = {{category::CALLS, 6.0},         {category::TESTS, 6.0},
                              {category::IMPLEMENTS, 5.0},    {category::INHERITS_FROM, 5.0},
                              {category::RETURNS_TYPE, 4.0}};
constexpr Weight kOnboard[] = {{category::CONTAINS, 5.0}, {category::IMPORTS, 5.0},  {category::HANDLED_BY, 6.0},
                               {category::DEFINES, 3.0},  {category::DOCUMENTS, 3.0}};

// The span only views its array, which must therefore have static storage like the tables above.
struct Profile {
  std::string_view name;
  std::span<const Weight> weights;
};
constexpr Profile kProfiles[] = {{"repair", kRepair}, {"review", kReview}, {"onboard", kOnboard}};

}  // namespace

// Forward direction and these limits are a starting point; callers change fields on the returned
// copy.
ActivationParams code_activation_defaults() {
  ActivationParams params;
  params.weights.insert(std::begin(kDefaultWeights), std::end(kDefaultWeights));
  params.alpha = 0.5;
  params.top_k = 50;
  params.max_iter = 100;
  params.tol = 1e-6;
  params.direction = Direction::Forward;
  params.degree_mode = 0;
  return params;
}

// An unknown name returns the plain defaults, with no error. For "repair", CALLS goes from 5 to 8
// and USES from 3 to 6, READS_CONFIG is added at 5, and HTTP_CALLS stays at 5.
ActivationParams code_activation_profile(std::string_view name) {
  ActivationParams params = code_activation_defaults();
  for (const Profile& profile : kProfiles) {
    if (profile.name != name) continue;
    // Indexing overwrites a default or adds a new category, whereas insert would keep the default.
    for (const auto& [id, weight] : profile.weights) params.weights[id] = weight;
  }
  return params;
}

}  // namespace quarn_graph
