#pragma once
// The text scanners the front ends and the framework extractors share: byte classes and identifier
// runs, quoted strings, bracket matching, byte windows, searches and marker sets, and the line after
// a decorator. All of them read bytes of
// a UTF-8 text and return views into it (positions are byte offsets into the text they were given);
// none throws, none reads past its text.
//
// Linearity: a free function costs at most one pass over the bytes it looks at. A loop that repeats a
// search from increasing positions (every occurrence of a marker, then the first quote or '=' after
// it) uses the finder classes below, which remember their last answer so that the whole loop stays
// linear in the text; a loop that may retry a bracket match after a failed one uses BracketMatcher.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_scan {

inline constexpr std::size_t npos = std::string_view::npos;

// ---- Bytes and identifiers ----------------------------------------------------------------------

// The double quote, the single quote and the backtick.
inline constexpr std::string_view kQuoteChars = "\"'`";

constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
// ASCII letter, digit or '_'.
constexpr bool is_word_byte(char c) { return is_ascii_alpha(c) || is_ascii_digit(c) || c == '_'; }
// ASCII letter, digit, '_' or '$': the identifier characters of JavaScript-like rules.
constexpr bool is_ident_byte(char c) { return is_word_byte(c) || c == '$'; }

// Whether the byte before `pos` is an identifier byte (false at the start of the text): a key or
// marker found at `pos` is then the tail of a longer name.
bool preceded_by_ident(std::string_view text, std::size_t pos);

// The longest run of identifier bytes (letters, digits, '_', '$') at the start of `text`; none when
// it is empty. A leading digit is accepted.
std::optional<std::string_view> take_ident(std::string_view text);
// The longest run of word bytes (letters, digits, '_') at the start of `text`, possibly empty.
std::string_view word_prefix(std::string_view text);
// The longest run of word bytes that ends right before `pos`, possibly empty.
std::string_view word_before(std::string_view text, std::size_t pos);

// The longest prefix of characters that are Unicode Alphabetic or Numeric, or '_'.
std::string_view unicode_word_prefix(std::string_view text);
// A non-empty text whose first character is Alphabetic or '_' and whose others are Alphabetic,
// Numeric or '_' (Unicode properties, never the locale).
bool is_unicode_ident(std::string_view text);

// A route path as servers and routers write it: 1 to 256 bytes, starting with '/', with no byte of
// 0x20 or below, no DEL, no quote, none of '(', ')', ',' and ';', and no template placeholder "${".
bool is_plain_route_path(std::string_view path);

// ---- Text shape ---------------------------------------------------------------------------------

// The text without a UTF-8 byte-order mark at its start: a file that begins with one still matches
// the rules that look at its first line.
std::string_view without_bom(std::string_view text);

// The text without `prefix` at its start, removed again and again while it repeats.
std::string_view strip_repeated_prefix(std::string_view text, std::string_view prefix);

// The text without any run of the given bytes at its start ("skip blanks and tabs").
std::string_view skip_chars(std::string_view text, std::string_view chars);

// The `size` bytes from `start` (fewer at the end of the text); an end that would split a UTF-8
// character moves back to the character's first byte.
std::string_view window_after(std::string_view text, std::size_t start, std::size_t size);
// The `size` bytes that end right before `end` (fewer at the start of the text); a start that would
// split a UTF-8 character moves forward past it.
std::string_view window_before(std::string_view text, std::size_t end, std::size_t size);

// ---- Quoted strings -----------------------------------------------------------------------------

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
// once the white space is skipped, a backslash protecting nothing; none when there is no such run,
// its content is empty or longer than `max_bytes`, or it is no string literal of its own
// (LineLiterals::holds).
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

// ---- Brackets -----------------------------------------------------------------------------------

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

// The declaration under every use of `decorator` (such as "@Injectable("): for each closed call of
// it, read with kAnyBracket, the first line from its closing bracket on that DeclarationLines with
// ")*@" does not skip, in text order; a decorator with no such line gives nothing. An argument list
// ends at whichever closing bracket brings the depth to 0.
std::vector<std::string_view> decorated_declarations(std::string_view text, std::string_view decorator);

// ---- Searches -----------------------------------------------------------------------------------

// Every start offset of `pattern` in `text`, left to right, each search resuming after the pattern
// found (so "aa" occurs in "aaaaa" at 0 and 2). An empty pattern occurs nowhere.
template <class Found>
void for_each_occurrence(std::string_view text, std::string_view pattern, Found&& found) {
  if (pattern.empty()) return;
  for (std::size_t at = text.find(pattern); at != npos; at = text.find(pattern, at + pattern.size())) found(at);
}

// text.find(needle, from) for a loop whose `from` never decreases, remembering its last answer: a
// loop that asks at every position still reads the text about once. (A `from` before the last one
// is searched afresh.) An empty needle occurs nowhere.
class NextFinder {
 public:
  NextFinder(std::string_view text, std::string_view needle);
  // The offset of the first occurrence at or after `from`; npos when none.
  std::size_t find_from(std::size_t from);

 private:
  std::string_view text_;
  std::string_view needle_;
  std::size_t last_from_ = npos;
  std::size_t last_found_ = npos;
};

// The occurrences of a pattern, or of any of a few bytes, in one text, asked about many stretches of
// it: the text is searched once, on the first question; every question is then a binary search, so
// that nested constructs asking about ever shorter stretches cost no more than one scan. Offsets are
// 32-bit, as a syntax tree's are: a text is read up to 4 GiB.
class OccurrenceIndex {
 public:
  // The occurrences for_each_occurrence finds.
  static OccurrenceIndex of(std::string_view text, std::string_view pattern);
  // The offsets of every byte of the text that is one of `bytes`.
  static OccurrenceIndex of_any_byte(std::string_view text, std::string_view bytes);

  // The offset of the first occurrence lying wholly inside [from, to); npos when none.
  std::size_t first_in(std::size_t from, std::size_t to);
  bool any_in(std::size_t from, std::size_t to) { return first_in(from, to) != npos; }

 private:
  OccurrenceIndex(std::string_view text, std::string_view searched, bool any_byte)
      : text_(text), searched_(searched), any_byte_(any_byte) {}
  void build();

  std::string_view text_;
  std::string_view searched_;  // the pattern, or the bytes
  bool any_byte_;
  bool built_ = false;
  std::vector<std::uint32_t> offsets_;
};

// The three-byte sequences of one text, ASCII letters folded to small ones, kept as a filter: a
// marker holding a sequence the text lacks occurs nowhere in it. Every framework extractor reads the
// whole text of each file with its own MarkerSets; while a TextTriples of the file is in scope on the
// thread, a set reads the text (or a part of it) looking only for those of its markers that can occur
// there, and not at all when none can. The filter answers "may hold" wrongly now and then, never
// "lacks".
//   const quarn_scan::TextTriples triples(text);  // in scope while the extractors run on `text`
class TextTriples {
 public:
  explicit TextTriples(std::string_view text);
  ~TextTriples();  // puts the one in scope before back
  TextTriples(const TextTriples&) = delete;
  TextTriples& operator=(const TextTriples&) = delete;

  // The filter in scope on this thread when `text` lies within its text; null otherwise.
  static const TextTriples* covering(std::string_view text);
  // False when the text lacks the sequence of `key`: three folded bytes, the first in the low byte.
  bool may_hold(std::uint32_t key) const;

 private:
  std::string_view text_;
  unsigned bit_count_log2_;
  std::vector<std::uint64_t> bits_;
  const TextTriples* outer_;
};

// How many bytes at a time MarkerSet searches for the first bytes of its markers: 32 where the
// processor can, else 16. Narrow makes every later search take 16, so that a test can run both on one
// machine; the results are the same.
enum class BlockWidth { Widest, Narrow };
void use_block_width(BlockWidth width);

// Where each of a fixed list of markers occurs, found in one pass over a text: a rule that looks for
// many markers reads the text once instead of once per marker. Markers are at least two bytes long
// (a shorter one is never found). The set holds lookup tables of some kilobytes: build it once per
// marker table (a function-local static) and use it for every text.
class MarkerSet {
 public:
  // How the markers meet the text: byte for byte, or with the two cases of every ASCII letter taken
  // as one (the markers then written in lower case).
  enum class LetterCase { Exact, AsciiFolded };

  explicit MarkerSet(std::span<const std::string_view> markers, LetterCase letter_case = LetterCase::Exact);

  // The first occurrence of each marker, by its index in the list; npos for one that does not occur.
  std::vector<std::size_t> first_occurrences(std::string_view text) const;
  // Every occurrence of each marker (overlapping ones too) in ascending order, by its index.
  std::vector<std::vector<std::size_t>> all_occurrences(std::string_view text) const;
  // The index of the first marker equal to `marker`; npos when there is none.
  std::size_t index_of(std::string_view marker) const;
  // The lines of the text (cut as split_lines cuts them) that hold an occurrence of a marker, in
  // text order, each once: a line-wise rule whose lines do nothing without a marker reads only these.
  // Markers hold no line feed.
  std::vector<std::string_view> lines_holding(std::string_view text) const;

 private:
  // Calls visit(marker index, position) for every occurrence, in text order; stops when it returns
  // false.
  template <class Visit>
  void scan(std::string_view text, Visit visit) const;

  // The distinct first two bytes of the markers that may occur in a text, which the scan looks for a
  // block at a time: a few vector operations per pair, so past this many pairs it reads byte by byte.
  struct BlockPairs {
    using Pair = std::pair<unsigned char, unsigned char>;
    static constexpr std::size_t kMostPairs = 12;
    std::array<Pair, kMostPairs> list{};
    std::size_t count = 0;
    bool too_many = false;     // more pairs than the list holds: count is 0
    bool any_marker = false;   // whether any marker may occur at all
  };
  // The pairs of the markers that may occur in the text of `triples` (of every marker without one).
  BlockPairs block_pairs(const TextTriples* triples) const;

  // Whether the marker `index` may occur in the text of `triples` (in any text without one).
  bool may_occur(std::size_t index, const TextTriples* triples) const;

  // The four bytes from `at` as a little-endian word, letters folded when the set folds them.
  std::uint32_t head_at(const char* at) const;
  // Whether `marker` starts `text` under this set's letter case.
  bool starts(std::string_view text, std::string_view marker) const;

  std::vector<std::string_view> markers_;
  bool folded_ = false;
  // Which first two bytes start a marker (one bit per byte pair).
  std::array<std::uint64_t, 1024> pairs_{};
  // A marker as a bucket lists it: its first (up to) four bytes as a little-endian word, and the
  // mask of the bytes it has, which a text's next four bytes must match before the whole compare.
  struct BucketEntry {
    std::uint32_t head = 0;
    std::uint32_t head_mask = 0;
    std::uint16_t index = 0;
  };
  // The markers grouped by bucket of their first two bytes; bucket b holds the entries from
  // bucket_starts_[b] to bucket_starts_[b + 1].
  std::vector<BucketEntry> by_bucket_;
  std::vector<std::uint16_t> bucket_starts_;
  // The folded three-byte sequences of each marker, marker after marker (none for a marker of two
  // bytes, which the filter cannot rule out); marker i's run from triple_starts_[i] to
  // triple_starts_[i + 1].
  std::vector<std::uint32_t> triples_;
  std::vector<std::uint32_t> triple_starts_;
};

// Every occurrence of every marker of a MarkerSet in one text, looked up by the marker.
class Occurrences {
 public:
  Occurrences(const MarkerSet& set, std::string_view text) : set_(&set), found_(set.all_occurrences(text)) {}

  // Every occurrence of `marker` in ascending order; none when the set does not hold it.
  const std::vector<std::size_t>& of(std::string_view marker) const;

 private:
  const MarkerSet* set_;
  std::vector<std::vector<std::size_t>> found_;
};

// The occurrences (ascending) that a search resuming after each whole marker finds: without those
// that overlap the one kept before.
std::vector<std::size_t> non_overlapping(const std::vector<std::size_t>& occurrences, std::size_t marker_size);

// A MarkerSet of one field of every row of a table, in the table's order:
//   static const MarkerSet kSet = marker_set_of(kMarkers, &Marker::marker);
template <class Rows, class Row>
MarkerSet marker_set_of(const Rows& rows, std::string_view Row::*marker) {
  std::vector<std::string_view> markers;
  for (const Row& row : rows) markers.push_back(row.*marker);
  return MarkerSet(markers);
}

// The declaration a decorator or annotation stands on: starting with the rest of the line that holds
// a given position, the first line that, after its leading white space, is not empty, does not start
// with "//" or "/*" and does not start with one of `skipped_first_bytes` (such as ")*@"). Returned
// without its leading white space; none when the text ends first. Remembers its last answer, so a
// loop over decorators with increasing positions stays linear.
class DeclarationLines {
 public:
  DeclarationLines(std::string_view text, std::string_view skipped_first_bytes);
  std::optional<std::string_view> after(std::size_t pos);

 private:
  bool skipped(std::string_view piece) const;
  // The piece from `start` to the end of its line, without a carriage return before the line feed,
  // and the offset of the next line (the text's size after the last line).
  std::pair<std::string_view, std::size_t> piece_at(std::size_t start, NextFinder& line_feeds) const;

  std::string_view text_;
  std::string_view skipped_first_bytes_;
  NextFinder first_line_feeds_;  // for the first piece of each call, whose starts only grow
  NextFinder line_feeds_;        // for the whole lines after it
  // The last call that went past its first piece: its start, the start of the line it found (npos:
  // none up to the end of the text) and that line without its leading white space.
  std::size_t last_from_ = npos;
  std::size_t last_found_ = npos;
  std::string_view last_piece_;
};

}  // namespace quarn_scan
