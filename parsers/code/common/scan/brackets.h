#pragma once
// Bracket matching: the closer of an opener (match_close; BracketMatcher for a loop that retries
// after a failed match), and every call of a marker whose bracket closes (closed_calls). Quoted runs
// are skipped whole, by the quote rules of the Nesting.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "parsers/code/common/scan/quotes.h"

namespace quarn_scan {

// What a bracket match counts: bytes in `opens` add one to the depth, bytes in `closes` take one
// away; a quote byte of `quotes` starts a run that is skipped whole.
struct Nesting {
  std::string_view opens;
  std::string_view closes;
  QuoteRules quotes = kQuotesEscaped;
};
inline constexpr Nesting kParens{"(", ")"};
inline constexpr Nesting kBraces{"{", "}"};
inline constexpr Nesting kSquares{"[", "]"};
// All three kinds on one depth, as a decorator's argument list is read.
inline constexpr Nesting kAnyBracket{"([{", ")]}"};

// From `from` (just after an opening bracket) at depth 1: the position of the closing byte that
// brings the depth to 0; none when the text, or a quoted run, ends first.
std::optional<std::size_t> match_close(std::string_view text, std::size_t from, const Nesting& nesting);

// match_close over one text for a loop that, after a failed match, searches on for the next opener.
// A failed match records the match of every opener it passed outside quoted runs, so later openers
// on its path are answered without scanning again. An opener that no recorded path saw starts a new
// scan; those draw on a budget of a few passes over the text, and once it is spent they fail: text
// crafted to defeat the recorded paths costs a bounded number of passes instead of quadratic time.
class BracketMatcher {
 public:
  BracketMatcher(std::string_view text, Nesting nesting);
  std::optional<std::size_t> match_close(std::size_t from);

 private:
  // (just after an opener, its closer or npos)
  using Pair = std::pair<std::size_t, std::size_t>;
  // The closer a recorded path gives for `from` (npos: none); nothing when no path passed it.
  std::optional<std::size_t> recorded(std::size_t from) const;

  std::string_view text_;
  Nesting nesting_;
  std::vector<std::vector<Pair>> failed_paths_;  // each sorted by `from`
  // Per quote byte, the smallest start after an opening quote from which it never closes again.
  std::array<std::size_t, 3> unclosed_quotes_;
  std::size_t budget_;
};

// A call written `marker` (a text that ends with its opening bracket), as closed_calls finds it.
struct ClosedCall {
  std::size_t open = 0;   // just after the opening bracket
  std::size_t close = 0;  // the closing bracket
  std::string_view arguments(std::string_view text) const { return text.substr(open, close - open); }
};

// Every call written `marker` whose bracket closes, in text order. After a call that never closes the
// search goes on right after its marker; after one that closes, right after its closing bracket (so
// a call inside another's arguments is not listed).
std::vector<ClosedCall> closed_calls(std::string_view text, std::string_view marker, const Nesting& nesting);

}  // namespace quarn_scan
