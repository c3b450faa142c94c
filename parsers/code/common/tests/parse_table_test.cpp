// The parse table's small states, looked up through the dense rows the runtime makes of them, must
// answer every state and symbol as a scan of the state's groups does: the first group holding the
// symbol gives its value, and a symbol no group holds gives 0. Any other answer changes parses.

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "parsers/code/common/grammar.h"
#include "parsers/code/common/parser.h"
#include "parsers/code/common/runtime_memory.h"
#include "parsers/code/common/tree_walk.h"
// The runtime's layout of a language, to read its small states (tests only).
#include "src/parser.h"

extern "C" const std::uint16_t* ts_language__find_small_rows(const TSLanguage* self);

namespace quarn_ts {
namespace {

// The value the runtime's scan of a small state's groups gives `symbol`.
std::uint16_t scanned(const TSLanguage& language, std::uint32_t state, std::uint32_t symbol) {
  const std::uint16_t* data =
      &language.small_parse_table[language.small_parse_table_map[state - language.large_state_count]];
  const std::uint16_t group_count = *data++;
  for (std::uint16_t group = 0; group < group_count; ++group) {
    const std::uint16_t value = *data++;
    const std::uint16_t symbol_count = *data++;
    for (std::uint16_t i = 0; i < symbol_count; ++i) {
      if (*data++ == symbol) return value;
    }
  }
  return 0;
}

// The states and symbols whose dense row answers otherwise than the scan, or whose lookup does.
std::uint64_t mismatches_of(Grammar grammar) {
  const TSLanguage& language = *grammar_language(grammar);
  const std::uint16_t* rows = ts_language__find_small_rows(&language);
  if (rows == nullptr) return language.state_count;
  std::uint64_t mismatches = 0;
  for (std::uint32_t state = language.large_state_count; state < language.state_count; ++state) {
    for (std::uint32_t symbol = 0; symbol < language.symbol_count; ++symbol) {
      const std::uint16_t expected = scanned(language, state, symbol);
      const std::uint16_t row_value = rows[(state - language.large_state_count) * language.symbol_count + symbol];
      // Past the tokens, the next state is the table's value itself, read through the lookup.
      const bool lookup_differs =
          symbol >= language.token_count &&
          ts_language_next_state(&language, static_cast<TSStateId>(state), static_cast<TSSymbol>(symbol)) != expected;
      if (row_value != expected || lookup_differs) ++mismatches;
    }
  }
  return mismatches;
}

// Every node of the text's tree, named or not, by its type and start, in the order a cursor visits them.
std::string tree_text(Grammar grammar, std::string_view text) {
  auto tree = parse(grammar, text);
  if (!tree.ok()) return "no tree";
  std::string out;
  walk_preorder(tree->root(), [&out](TSNode node) {
    out.append(ts_node_type(node)).append("@").append(std::to_string(ts_node_start_byte(node))).append(" ");
    return WalkAction::Continue;
  });
  return out;
}

TEST(ParseTable, DenseSmallStatesAnswerAsTheScanForEveryGrammarStateAndSymbol) {
  // The grammar table follows the enum, Swift last.
  for (int g = 0; g <= static_cast<int>(Grammar::Swift); ++g) {
    const Grammar grammar = static_cast<Grammar>(g);
    EXPECT_EQ(mismatches_of(grammar), 0u) << grammar_name(grammar);
  }
}

// A caller done parsing frees the rows with the slabs kept; the next parse makes them again, alike.
TEST(ParseTable, RowsFreedWhenParsingIsDoneAreMadeAgainAlike) {
  const std::string_view text = "class A(B):\n    def f(self, x=1):\n        return [y for y in x if y]\n";
  const std::string before = tree_text(Grammar::Python, text);
  hand_back_kept_blocks();
  EXPECT_EQ(tree_text(Grammar::Python, text), before);
  hand_back_kept_blocks();
  EXPECT_EQ(mismatches_of(Grammar::Python), 0u);
  EXPECT_EQ(mismatches_of(Grammar::C), 0u);
}

}  // namespace
}  // namespace quarn_ts
