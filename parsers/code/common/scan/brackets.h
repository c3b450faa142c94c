#pragma once
// Bracket matching: the closer of an opener (match_close; BracketMatcher for a loop that asks from
// many openers), and every call of a marker whose bracket closes (closed_calls). Quoted runs
// are skipped whole, by the quote rules of the Nesting.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// match_close over one text for loops that ask from many openers, in any order. A match remembers,
// for every bracket, closer and quote byte it meets outside quoted runs, the closer that ends the
// depth it stands on: a match from anywhere that meets that byte outside quoted runs goes on from it
// the same way, so it takes the answer instead of reading on. Every answer is match_close's, and all
// matches together read each byte a few times (steps() counts that work), however the text nests,
// leaves brackets or quotes open or hides brackets in quotes. The answers take up to eight bytes per
// byte of the text the matches walk, and a walk a word per stop it has met whose depth is still open.
class BracketMatcher {
 public:
  BracketMatcher(std::string_view text, Nesting nesting);
  // `from` lies just after an opener or at the start of the text.
  std::optional<std::size_t> match_close(std::size_t from);
  // Bytes read and remembered answers consulted by all matches so far.
  std::size_t steps() const { return steps_; }

 private:
  // An answer (a position or npos) remembered by position; nothing while none is known.
  class Answers {
   public:
    std::optional<std::size_t> at(std::size_t pos) const;
    void set(std::size_t pos, std::size_t answer);
    void size_to(std::size_t text_size);

   private:
    // Zeroed by the system (calloc), so that only the pages of the stops a match meets become
    // memory: a scan that asks about a few calls in a large text costs little more than they.
    struct Free {
      void operator()(std::uint32_t* slots) const { std::free(slots); }
    };
    std::unique_ptr<std::uint32_t[], Free> slots_;  // 0: unknown, 1: npos, else the answer + 2
    std::size_t size_ = 0;
  };

  // What meeting a stop (npos: the text's end) tells a walk: the stop opens a depth whose stops
  // begin at `at`, or ends the innermost depth at `at` (npos: that depth never ends), or the walk
  // goes on at `at`; and whether the stop's own answer is still to be remembered.
  struct Step {
    enum Kind { Opens, Ends, GoesOn } kind;
    std::size_t at;
    bool unanswered;
  };
  Step meet(std::size_t stop);
  // The first bracket, closer or quote byte at or after `from`; npos when none.
  std::size_t next_stop(std::size_t from);
  // The closer that ends the depth the stop at `stop` stands on, read from there; npos: none.
  std::size_t level_end(std::size_t stop);
  // The quote byte that closes the quoted run opened at `open`; npos when the text ends first.
  std::size_t quote_end(std::size_t open);

  std::string_view text_;
  Nesting nesting_;
  std::string stops_;
  Answers level_ends_;  // by stop
  Answers quote_ends_;  // by opening quote
  std::size_t steps_ = 0;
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
