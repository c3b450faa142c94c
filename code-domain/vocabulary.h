#pragma once
// The shape shared by the graph's three vocabulary tables: numbered names, ids running from 1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarn_code_domain {

struct VocabularyEntry {
  std::uint32_t id;
  std::string_view name;
};

template <std::size_t N>
using VocabularyTable = std::array<VocabularyEntry, N>;

// The name of `id`, or "UNKNOWN". Subtracting one wraps 0 to the largest value, so 0 is unknown too.
template <std::size_t N>
constexpr std::string_view vocabulary_name(const VocabularyTable<N>& table, std::uint32_t id) {
  std::uint32_t index = id - 1u;
  return index < N ? table[index].name : std::string_view("UNKNOWN");
}

// Lookups index by id - 1, so a table must list ids 1, 2, ... without gaps.
template <std::size_t N>
constexpr bool ids_run_from_one(const VocabularyTable<N>& table) {
  for (std::size_t i = 0; i < N; ++i) {
    if (table[i].id != i + 1) return false;
  }
  return true;
}

}  // namespace quarn_code_domain
