// Preprocessor conditionals whose branches do not balance their braces or parentheses on their own.
//
// The grammars read a conditional as a node holding whole items in each branch. A branch that
// opens a brace which another branch, or a later conditional, closes (`#ifdef A` `if (a) {` `#else`
// `if (b) {` `#endif`; or `} else {` under one `#ifdef` and its `}` under the next) leaves braces the
// parser cannot pair: error recovery then ends the function at the end of the file, holding every
// later definition inside it, or holds the rest of the file in one error node. A compiler reads one
// branch of each conditional; the text made here does the same for those conditionals alone, with
// every byte where it was, so that a tree parsed from it places each definition in the file's own
// text. So is a conditional where the grammar takes no directive (`#ifdef` inside a constructor's
// initializer list, after a comma): recovery gives up right before the conditional, and the
// constructor is lost.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "parsers/code/c_cpp/front_end.h"
#include "parsers/code/common/node.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/common/tree_walk.h"

namespace quarn_parser_c_cpp {

namespace {

using quarn_scan::is_word_byte;

// The prefixes of a raw string literal, R"delim( ... )delim".
constexpr std::string_view kRawStringPrefixes[] = {"R", "LR", "uR", "UR", "u8R"};
// A raw string's delimiter is at most 16 bytes long.
constexpr std::size_t kMaxRawDelimiter = 16;

// Past the comment opened by "/*" at `pos`; the end of the text when it is not closed.
std::size_t after_block_comment(std::string_view text, std::size_t pos) {
  const std::size_t close = text.find("*/", pos + 2);
  return close == std::string_view::npos ? text.size() : close + 2;
}

// The line break that ends the line holding `pos`; the end of the text when none.
std::size_t line_end(std::string_view text, std::size_t pos) { return std::min(text.find('\n', pos), text.size()); }

// Past the string or character literal opened at `pos`, a backslash protecting the byte after it;
// a literal that is not closed on its line stops at the line break, which ends no literal.
std::size_t after_quoted(std::string_view text, std::size_t pos) {
  const char quote = text[pos];
  for (std::size_t at = pos + 1; at < text.size();) {
    const char c = text[at];
    if (c == '\n') return at;
    at += c == '\\' ? 2 : 1;
    if (c == quote) return at;
  }
  return text.size();
}

// Past the raw string whose opening quote is at `pos`: up to its `)delim"`; none when the bytes
// after the quote make no delimiter.
std::optional<std::size_t> after_raw_string(std::string_view text, std::size_t pos) {
  const std::size_t open = text.find('(', pos + 1);
  if (open == std::string_view::npos || open - pos - 1 > kMaxRawDelimiter) return std::nullopt;
  const std::string_view delimiter = text.substr(pos + 1, open - pos - 1);
  if (delimiter.find_first_of(" \t\n\\)\"") != std::string_view::npos) return std::nullopt;
  const std::string closing = ")" + std::string(delimiter) + "\"";
  const std::size_t close = text.find(closing, open + 1);
  return close == std::string_view::npos ? text.size() : close + closing.size();
}

// Past a name, a keyword or a number starting at `pos`: a number's digit separators (1'000) and its
// exponent's sign (1e-5) are part of it.
std::size_t after_word(std::string_view text, std::size_t pos) {
  const bool number = text[pos] >= '0' && text[pos] <= '9';
  std::size_t at = pos + 1;
  while (at < text.size()) {
    const char c = text[at];
    const bool next_is_word = at + 1 < text.size() && is_word_byte(text[at + 1]);
    const bool exponent_sign =
        (c == '+' || c == '-') && std::string_view("eEpP").find(text[at - 1]) != std::string_view::npos;
    if (!(is_word_byte(c) || (number && (c == '.' || (c == '\'' && next_is_word) || exponent_sign)))) break;
    ++at;
  }
  return at;
}

// The end of the directive whose '#' is at `pos`: the line break that ends it, past the lines its
// backslashes continue and the comments it holds.
std::size_t directive_end(std::string_view text, std::size_t pos) {
  std::size_t at = pos + 1;
  while (at < text.size() && text[at] != '\n') {
    if (text.substr(at, 2) == "/*") {
      at = after_block_comment(text, at);
    } else if (text.substr(at, 2) == "//") {
      at = line_end(text, at);
    } else if (text[at] == '"' || text[at] == '\'') {
      at = after_quoted(text, at);
    } else if (text[at] == '\\' && at + 1 < text.size()) {
      at += text.substr(at + 1, 2) == "\r\n" ? 3 : 2;
    } else {
      ++at;
    }
  }
  return at;
}

enum class DirectiveKind { Opens, Branches, Closes, Other };

DirectiveKind kind_of(std::string_view word) {
  static constexpr std::string_view kOpens[] = {"if", "ifdef", "ifndef"};
  static constexpr std::string_view kBranches[] = {"elif", "elifdef", "elifndef", "else"};
  if (quarn_core::is_one_of(word, kOpens)) return DirectiveKind::Opens;
  if (quarn_core::is_one_of(word, kBranches)) return DirectiveKind::Branches;
  return word == "endif" ? DirectiveKind::Closes : DirectiveKind::Other;
}

// One branch of a conditional: its directive's line and what its text leaves open, the conditionals
// nested in it counted by the branch of theirs that is read.
struct Branch {
  std::size_t directive_begin = 0;
  std::size_t directive_end = 0;
  std::int64_t braces = 0;  // '{' less '}'
  std::int64_t parens = 0;  // '(' less ')'

  bool balanced() const { return braces == 0 && parens == 0; }
};

struct Conditional {
  std::vector<Branch> branches;
  // `#if 0`: the branch read is the next one, the empty one when there is none.
  bool first_is_dead = false;
};

using Range = std::pair<std::size_t, std::size_t>;

// One pass over the text, outside comments and literals, that finds the conditionals with a branch
// which does not balance and the ranges that leave one branch of each: its directives' lines and
// the other branches.
class ConditionalScan {
 public:
  ConditionalScan(std::string_view text, const std::vector<std::uint32_t>& misplaced)
      : text_(text), misplaced_(misplaced) {}

  std::vector<Range> ranges_to_blank() && {
    bool line_start = true;  // only white space or comments since the line began
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n') {
        line_start = true;
        ++at_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++at_;
      } else if (text_.substr(at_, 2) == "/*") {
        at_ = after_block_comment(text_, at_);
      } else if (c == '#' && line_start) {
        directive();
      } else {
        line_start = false;
        token();
      }
    }
    while (!open_.empty()) close(text_.size(), text_.size());
    return std::move(blank_);
  }

 private:
  void token() {
    const char c = text_[at_];
    if (text_.substr(at_, 2) == "//") {
      at_ = line_end(text_, at_);
    } else if (c == '"' || c == '\'') {
      at_ = after_quoted(text_, at_);
    } else if (is_word_byte(c)) {
      word();
    } else {
      count(c);
      ++at_;
    }
  }

  void word() {
    const std::size_t end = after_word(text_, at_);
    const bool raw_prefix = quarn_core::is_one_of(text_.substr(at_, end - at_), kRawStringPrefixes);
    at_ = end;
    if (!raw_prefix || at_ >= text_.size() || text_[at_] != '"') return;
    at_ = after_raw_string(text_, at_).value_or(at_);
  }

  void count(char c) {
    if (open_.empty()) return;
    Branch& branch = open_.back().branches.back();
    branch.braces += c == '{' ? 1 : c == '}' ? -1 : 0;
    branch.parens += c == '(' ? 1 : c == ')' ? -1 : 0;
  }

  void directive() {
    const std::size_t begin = at_;
    const std::size_t end = directive_end(text_, at_);
    const std::string_view line = quarn_core::trim_ws_start(text_.substr(begin + 1, end - begin - 1));
    const std::string_view word = line.substr(0, after_word_or_empty(line));
    const DirectiveKind kind = kind_of(word);
    if (kind == DirectiveKind::Opens) {
      open_.push_back(Conditional{{Branch{begin, end}}, word == "if" && is_zero(line.substr(word.size()))});
    } else if (kind == DirectiveKind::Branches && !open_.empty()) {
      open_.back().branches.push_back(Branch{begin, end});
    } else if (kind == DirectiveKind::Closes && !open_.empty()) {
      close(begin, end);
    }
    at_ = end;
  }

  static std::size_t after_word_or_empty(std::string_view line) {
    return line.empty() || !is_word_byte(line[0]) ? 0 : after_word(line, 0);
  }

  // Whether a condition is the literal 0, as `#if 0` leaves code out.
  static bool is_zero(std::string_view condition) {
    condition = quarn_core::trim_ws_start(condition);
    return condition.starts_with('0') && after_word(condition, 0) == 1;
  }

  // The conditional closes with the directive [begin, end) (the end of the text when none does).
  void close(std::size_t begin, std::size_t end) {
    const Conditional conditional = std::move(open_.back());
    open_.pop_back();
    const std::vector<Branch>& branches = conditional.branches;
    const std::size_t read = conditional.first_is_dead ? 1 : 0;
    if (!std::ranges::all_of(branches, &Branch::balanced) || misplaced(branches, begin)) {
      for (std::size_t i = 0; i < branches.size(); ++i) {
        const std::size_t body_end = i + 1 < branches.size() ? branches[i + 1].directive_begin : begin;
        blank_.emplace_back(branches[i].directive_begin, i == read ? branches[i].directive_end : body_end);
      }
      blank_.emplace_back(begin, end);
    }
    if (read < branches.size() && !open_.empty()) {
      Branch& outer = open_.back().branches.back();
      outer.braces += branches[read].braces;
      outer.parens += branches[read].parens;
    }
  }

  // Whether error recovery could not place one of the conditional's directives, the branches' or the
  // closing one at `end_directive`.
  bool misplaced(const std::vector<Branch>& branches, std::size_t end_directive) const {
    const auto listed = [&](std::size_t at) { return std::ranges::binary_search(misplaced_, at); };
    return listed(end_directive) || std::ranges::any_of(branches, listed, &Branch::directive_begin);
  }

  std::string_view text_;
  const std::vector<std::uint32_t>& misplaced_;
  std::size_t at_ = 0;
  std::vector<Conditional> open_;
  std::vector<Range> blank_;
};

// Whether `node` is the opening directive of a conditional whose first branch starts with the ':'
// of a constructor's initializer list or of a class's base clause, left as a bare token where
// recovery gave up on the constructor or the class.
bool opens_initializer_list(TSNode node, std::string_view source) {
  static constexpr std::string_view kOpeners[] = {"#if", "#ifdef", "#ifndef"};
  if (ts_node_is_named(node) || !quarn_core::is_one_of(quarn_ts::node_type(node), kOpeners)) return false;
  const std::size_t branch = directive_end(source, ts_node_start_byte(node));
  const std::string_view rest = quarn_core::trim_ws_start(source.substr(branch));
  return rest.starts_with(':') && !rest.starts_with("::");
}

}  // namespace

std::vector<std::uint32_t> misplaced_directives(const Syntax& syn, TSNode root, std::string_view source) {
  std::vector<std::uint32_t> found;
  quarn_ts::walk_preorder(root, [&](TSNode node) {
    if (!ts_node_has_error(node)) return quarn_ts::WalkAction::SkipChildren;
    const bool in_error = ts_node_is_error(node);
    bool after_error = false;
    for (TSNode child : quarn_ts::children(node)) {
      if (after_error && (is(child, syn.preproc_if) || is(child, syn.preproc_ifdef))) {
        found.push_back(ts_node_start_byte(child));
      }
      if (in_error && opens_initializer_list(child, source)) found.push_back(ts_node_start_byte(child));
      if (ts_node_is_named(child)) after_error = ts_node_is_error(child);
    }
    return quarn_ts::WalkAction::Continue;
  });
  std::ranges::sort(found);
  return found;
}

std::optional<std::string> with_conditionals_read_once(std::string_view source,
                                                       const std::vector<std::uint32_t>& misplaced) {
  std::vector<Range> ranges = ConditionalScan(source, misplaced).ranges_to_blank();
  if (ranges.empty()) return std::nullopt;
  // Ranges of nested conditionals overlap; sorted, each byte is blanked once.
  std::ranges::sort(ranges);
  std::string text(source);
  std::size_t done = 0;
  for (auto [begin, end] : ranges) {
    for (std::size_t at = std::max(begin, done); at < end; ++at) {
      if (text[at] != '\n') text[at] = ' ';
    }
    done = std::max(done, end);
  }
  return text;
}

}  // namespace quarn_parser_c_cpp
