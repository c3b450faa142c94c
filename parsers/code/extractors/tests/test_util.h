#pragma once
// Helpers for extractor tests: a fixed repository and file, readable views of an extractor's output,
// and the hostile texts every extractor must get through in linear time.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "code-domain/node_kind.h"
#include "core/json.h"
#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::testing {

inline const RepoId kRepo = RepoId::from_canonical("file:///repo");
inline const NodeId kFile = NodeId::from_parts("code", kRepo, quarn_code_domain::node_kind::MODULE, "src::app");

// The qname recorded for every node, in node order.
template <class Out>
std::vector<std::string> qnames(const Out& out) {
  std::vector<std::string> names;
  for (const Node& node : out.nodes) {
    const std::string* qname = out.nav.qname(node.id);
    names.push_back(qname == nullptr ? "<unrecorded>" : *qname);
  }
  return names;
}

// The navigation entry of a node an extractor made, which records its name, qname and kind together;
// nullptr, after a test failure, when any of them is missing.
inline const quarn_code_domain::NavEntry* recorded(const CodeNav& nav, NodeId id) {
  const quarn_code_domain::NavEntry* entry = nav.find(id);
  if (entry != nullptr && entry->name() != nullptr && entry->qname() != nullptr && entry->kind()) return entry;
  ADD_FAILURE() << "node " << id.value << " is not recorded";
  return nullptr;
}

// The text of every cell of a node, in order.
inline std::vector<std::string> cell_texts(const Node& node) {
  std::vector<std::string> texts;
  for (const Cell& cell : node.cells) {
    const quarn_core::CellText* text = cell.payload_text();
    texts.push_back(text == nullptr ? "<bytes>" : std::string(*text));
  }
  return texts;
}

// Every node is recorded with the kind and parent given, its identity made from that kind and its
// recorded qname in kRepo, and every JSON cell parses.
template <class Out>
void expect_well_formed(const Out& out, NodeKindId kind, std::optional<NodeId> parent = kFile) {
  for (const Node& node : out.nodes) {
    const quarn_code_domain::NavEntry* entry = out.nav.find(node.id);
    const std::string* qname = entry == nullptr ? nullptr : entry->qname();
    SCOPED_TRACE(qname != nullptr ? *qname : "<unrecorded>");
    ASSERT_NE(qname, nullptr);
    EXPECT_EQ(entry->kind(), kind);
    EXPECT_EQ(node.id, NodeId::from_parts("code", kRepo, kind, *qname));
    EXPECT_EQ(node.repo, kRepo);
    EXPECT_EQ(entry->parent(), parent);  // no parent recorded when none is expected
    for (const Cell& cell : node.cells) {
      if (std::holds_alternative<quarn_core::JsonPayload>(cell.payload)) {
        EXPECT_TRUE(quarn_core::parse_json(*cell.payload_text()).ok()) << *cell.payload_text();
      }
    }
  }
}

// Runs the two extractors of one family over every text, expects each output well formed with its
// node kind, and returns the qnames of every node found, the texts in turn, the first extractor's before
// the second's: what a test of hostile texts asserts, besides how many texts it went through.
template <class Extract>
std::vector<std::string> found_in_each(const std::vector<std::string>& texts, Extract first, NodeKindId first_kind,
                                       Extract second, NodeKindId second_kind) {
  std::vector<std::string> found;
  for (const std::string& text : texts) {
    for (const auto& [extract, kind] : {std::pair{first, first_kind}, std::pair{second, second_kind}}) {
      const auto out = extract(text, kFile, kRepo);
      expect_well_formed(out, kind);
      for (std::string& qname : qnames(out)) found.push_back(std::move(qname));
    }
  }
  return found;
}

// How many times each name occurs, each cut to its first 40 bytes: what a test of hostile texts found,
// in a few lines however long or repeated the names.
inline std::map<std::string, std::size_t> counted(const std::vector<std::string>& names) {
  std::map<std::string, std::size_t> counts;
  for (const std::string& name : names) ++counts[name.substr(0, 40)];
  return counts;
}

// The wall time a test of hostile texts may take: its scans of a few dozen megabytes take well under a
// second, a few seconds in a sanitizer build on a busy machine, while one quadratic scan of a megabyte
// takes hours.
inline constexpr std::chrono::seconds kHostileTimeBound{30};

// Runs `body`, then fails the test when it took longer than kHostileTimeBound.
template <class Body>
void expect_finishes_in_time(Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  EXPECT_LT(std::chrono::steady_clock::now() - start, kHostileTimeBound) << "a scan is no longer linear";
}

// A megabyte of one unclosed bracket or quote, and of each marker repeated without anything that
// closes it: an extractor must finish on each (a quadratic scan would not, in any test timeout).
inline std::vector<std::string> hostile_texts(const std::vector<std::string_view>& markers) {
  constexpr std::size_t kSize = 1 << 20;
  std::vector<std::string> texts;
  for (char c : std::string_view("([{'\"`")) texts.emplace_back(kSize, c);
  for (std::string_view marker : markers) {
    std::string text;
    text.reserve(kSize + marker.size());
    while (text.size() < kSize) text += marker;
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace quarn_code_extractors::testing
