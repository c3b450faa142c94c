#pragma once
// Quoted strings: which bytes open them, a run read from its opening quote or found from a position
// (QuoteFinder for a loop over growing positions), and the string literals of a text's lines
// (LineLiterals) for a rule that reads a quoted name after a marker.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "parsers/code/common/scan/offsets.h"

namespace quarn_scan {

// The double quote, the single quote and the backtick.
inline constexpr std::string_view kQuoteChars = "\"'`";

// Which bytes open a quoted run, and whether a backslash inside the run skips the byte after it.
struct QuoteRules {
  std::string_view quotes = kQuoteChars;
  bool backslash_escapes = true;
};
inline constexpr QuoteRules kQuotesEscaped{kQuoteChars, true};
inline constexpr QuoteRules kQuotesRaw{kQuoteChars, false};
// Double and single quotes only.
inline constexpr QuoteRules kStringQuotesEscaped{"\"'", true};
inline constexpr QuoteRules kStringQuotesRaw{"\"'", false};

// A quoted run: its content between the quotes (undecoded, possibly empty) and the offset just past
// its closing quote in the text that was searched.
struct QuotedRun {
  std::string_view content;
  std::size_t end = 0;
  // The offset of its opening quote.
  std::size_t open() const { return end - content.size() - 2; }
};

// The position of the first `quote` at or after `from`; with escapes, a backslash skips the byte
// after it. npos when there is none.
std::size_t closing_quote(std::string_view text, std::size_t from, char quote, bool backslash_escapes);

// The run opened at `pos` when the byte there is one of the rules' quotes; none otherwise or when
// the run is not closed.
std::optional<QuotedRun> quoted_at(std::string_view text, std::size_t pos, QuoteRules rules);
// The content of the run that opens at the very start of `text`.
std::optional<std::string_view> leading_quoted(std::string_view text, QuoteRules rules);
// The content of a whole literal as a syntax tree gives it: `literal` without its first and last
// bytes when it is at least two bytes long, opens with one of `quotes` and ends with that same byte
// (whatever lies between); none otherwise.
std::optional<std::string_view> between_quotes(std::string_view literal, std::string_view quotes);

// The string literals of a text's lines, as a rule that reads a quoted name after a marker must see
// them: a marker may itself be written inside a string (a table of markers, a test's input, a comment
// quoting code), and the quote after it then ends that string, so that the "name" up to the next
// quote is the code between two strings. Each line is read from its start, a quote byte (of
// kQuoteChars, or those of the language at hand) opening a literal that the same byte closes, a
// backslash inside a literal protecting the byte after it. The text is read once, up to the farthest
// position asked about, keeping what is open every few bytes: each query then reads a few bytes more,
// in any order.
class LineLiterals {
 public:
  explicit LineLiterals(std::string_view text, std::string_view quotes = kQuoteChars);
  std::string_view text() const { return text_; }

  // The quote byte of the literal open right before `pos` on its line; none outside literals.
  std::optional<char> open_before(std::size_t pos);
  // Whether `run`, a quoted run of the text, is one string literal: its opening quote does not close
  // a literal open before it, its content holds no line break, and when it lies inside a literal of
  // another quote byte it closes before that one does. Past the first test it reads the run's
  // content: a loop must not ask again and again about runs that overlap (as runs opened by escaped
  // quotes inside one long string do).
  bool holds(const QuotedRun& run);

 private:
  struct State {
    char open = 0;         // the quote byte of the open literal, 0 outside literals
    bool escaped = false;  // whether the next byte follows a backslash inside that literal
  };
  // The state after reading text_[from, to) on from `state`.
  State read(State state, std::size_t from, std::size_t to) const;

  std::string_view text_;
  std::string_view quotes_;
  std::vector<State> checkpoints_;  // the state at every multiple of 64 bytes read so far
};

// A name written as a quoted string from `from` on, after white space (line breaks included), as
// queue topics and event names are: the content of the double- or single-quoted run that starts there
// once the white space is skipped, a backslash protecting nothing, a double-quoted run read past its
// "#{...}" interpolations (whose code may quote strings of its own) and keeping them as written;
// none when there is no such run, its content is empty or longer than `max_bytes`, or it is no
// string literal of its own (LineLiterals::holds).
std::optional<std::string_view> quoted_name(LineLiterals& literals, std::size_t from, std::size_t max_bytes);

// The run opened by the first quote byte at or after `from`; none when there is no quote byte or its
// run is not closed (a later quote of another kind is not tried).
std::optional<QuotedRun> first_quoted(std::string_view text, std::size_t from, QuoteRules rules);

// first_quoted over one text for a loop whose `from` never decreases: each answer is remembered, so
// the loop reads every byte a bounded number of times even when a quote lies far ahead or never
// closes.
class QuoteFinder {
 public:
  QuoteFinder(std::string_view text, QuoteRules rules);
  std::optional<QuotedRun> first_from(std::size_t from);

 private:
  struct Span {
    std::size_t from = npos;    // where the remembered search started
    std::size_t found = npos;   // what it found (npos: nothing up to the end of the text)
  };
  std::size_t first_quote_from(std::size_t from);
  std::size_t close_from(std::size_t from, std::size_t quote_index);

  std::string_view text_;
  QuoteRules rules_;
  Span first_quote_;
  std::array<Span, 3> closes_;  // one per quote byte of the rules
};

}  // namespace quarn_scan
