#pragma once
// Cell types: the number in a Cell's kind.
// Stored and cached graphs hold the numbers; the names are for people and JSON answers.

#include <cstdint>
#include <string_view>

#include "code-domain/vocabulary.h"

namespace quarn_code_domain {

using CellTypeId = std::uint32_t;

namespace cell_type {

inline constexpr CellTypeId CODE = 1;
inline constexpr CellTypeId DOC = 2;
inline constexpr CellTypeId POSITION = 3;
inline constexpr CellTypeId INTENT = 4;
inline constexpr CellTypeId ROUTE_METHOD = 5;
inline constexpr CellTypeId ENDPOINT_HIT = 6;
inline constexpr CellTypeId TEST = 7;
inline constexpr CellTypeId ATTN = 8;
inline constexpr CellTypeId FAIL = 9;
inline constexpr CellTypeId CONSTRAINT = 10;
inline constexpr CellTypeId DECISION = 11;
inline constexpr CellTypeId ENV = 12;
inline constexpr CellTypeId CONV = 13;
inline constexpr CellTypeId VECTOR = 14;
inline constexpr CellTypeId ORIGIN = 15;
inline constexpr CellTypeId IMPORTS = 16;

inline constexpr VocabularyTable<16> table = {{
    {CODE, "CODE"},
    {DOC, "DOC"},
    {POSITION, "POSITION"},
    {INTENT, "INTENT"},
    {ROUTE_METHOD, "ROUTE_METHOD"},
    {ENDPOINT_HIT, "ENDPOINT_HIT"},
    {TEST, "TEST"},
    {ATTN, "ATTN"},
    {FAIL, "FAIL"},
    {CONSTRAINT, "CONSTRAINT"},
    {DECISION, "DECISION"},
    {ENV, "ENV"},
    {CONV, "CONV"},
    {VECTOR, "VECTOR"},
    {ORIGIN, "ORIGIN"},
    {IMPORTS, "IMPORTS"},
}};
static_assert(ids_run_from_one(table));

}  // namespace cell_type

}  // namespace quarn_code_domain
