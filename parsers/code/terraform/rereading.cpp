// A second reading of a file whose numbers the grammar misreads. HCL writes a number's exponent
// with or without a fraction before it (`1e6`, `2E+3`, `1.5e-3`); the grammar reads an exponent only
// after a fraction, so `1e6` ends its number at `1` and reads `e6` as the start of a block whose
// body swallows every block after it. The file is parsed again with such an exponent's letter and
// sign made digits (`1e6` as `106`): every byte keeps its offset, row and column, and the nodes'
// texts are still read from the file's own text, so values keep their spelling.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "parsers/code/common/node.h"
#include "parsers/code/common/parser.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/common/tree_walk.h"
#include "parsers/code/terraform/front_end.h"

namespace quarn_parser_terraform {

namespace {

using quarn_scan::is_ascii_digit;

// The length of the exponent (`e6`, `E+3`, `e-10`) that starts at `at`, when one does and ends
// where a number may: not inside a longer name (`1ex`, `1e6x`). 0 when none does.
std::size_t exponent_length(std::string_view text, std::size_t at) {
  if (at >= text.size() || (text[at] != 'e' && text[at] != 'E')) return 0;
  std::size_t end = at + 1;
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
  const std::size_t digits = end;
  while (end < text.size() && is_ascii_digit(text[end])) ++end;
  if (end == digits) return 0;
  if (end < text.size() && (quarn_scan::is_word_byte(text[end]) || text[end] == '-')) return 0;
  return end - at;
}

// Whether the number spans only decimal digits, as one the grammar cut before its exponent does.
bool is_whole_decimal(std::string_view number) {
  return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return is_ascii_digit(c); });
}

}  // namespace

std::optional<quarn_ts::Tree> reread_numbers(const TerraformFile& f, TSNode root) {
  if (!quarn_ts::has_error(root)) return std::nullopt;
  const std::string_view source = f.source();
  std::string text;
  quarn_ts::walk_preorder(root, [&](TSNode node) {
    if (!is(node, f.syn.numeric_lit)) return quarn_ts::WalkAction::Continue;
    const std::size_t end = ts_node_end_byte(node);
    const std::size_t exponent = exponent_length(source, end);
    if (exponent == 0 || !is_whole_decimal(f.text(node))) return quarn_ts::WalkAction::SkipChildren;
    if (text.empty()) text = source;
    for (std::size_t at = end; at < end + exponent; ++at) {
      if (!is_ascii_digit(text[at])) text[at] = '0';
    }
    return quarn_ts::WalkAction::SkipChildren;
  });
  if (text.empty()) return std::nullopt;
  auto tree = quarn_ts::parse(quarn_ts::Grammar::Hcl, text);
  if (!tree) return std::nullopt;
  return std::move(*tree);
}

}  // namespace quarn_parser_terraform
