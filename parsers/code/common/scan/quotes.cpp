#include "parsers/code/common/scan/quotes.h"

#include <algorithm>
#include <string>

#include "core/text.h"

namespace quarn_scan {

namespace {

// LineLiterals keeps what is open every this many bytes, so that a query reads at most this many.
constexpr std::size_t kCheckpointBytes = 64;

// The double- or single-quoted run opened at `open` when it closes on its line within `max_bytes` of
// content, a backslash protecting nothing. A double-quoted run is read past the "#{...}" interpolations
// Ruby and Elixir write inside it: the code there may hold strings of its own (themselves with
// interpolations), whose quotes do not close the run.
std::optional<QuotedRun> name_literal_at(std::string_view text, std::size_t open, std::size_t max_bytes) {
  if (open >= text.size() || (text[open] != '"' && text[open] != '\'')) return std::nullopt;
  std::string closers(1, text[open]);  // what closes each string and interpolation open, innermost last
  const std::size_t rest = text.size() - open - 1;
  const std::size_t limit = open + 1 + (max_bytes < rest ? max_bytes + 1 : rest);
  for (std::size_t pos = open + 1; pos < limit; ++pos) {
    const char c = text[pos];
    const char closer = closers.back();
    if (c == '\n' || c == '\r') return std::nullopt;
    if (closer == '}') {
      if (c == '{') {
        closers.push_back('}');
      } else if (c == '}') {
        closers.pop_back();
      } else if (c == '"' || c == '\'') {
        closers.push_back(c);
      }
    } else if (c == closer) {
      closers.pop_back();
      if (closers.empty()) return QuotedRun{text.substr(open + 1, pos - open - 1), pos + 1};
    } else if (closer == '"' && c == '#' && pos + 1 < limit && text[pos + 1] == '{') {
      closers.push_back('}');
      ++pos;
    }
  }
  return std::nullopt;
}

}  // namespace

std::size_t closing_quote(std::string_view text, std::size_t from, char quote, bool backslash_escapes) {
  if (!backslash_escapes) return text.find(quote, from);
  const char stops[] = {quote, '\\'};
  for (std::size_t pos = from; pos < text.size();) {
    pos = text.find_first_of(std::string_view(stops, 2), pos);
    if (pos == npos || text[pos] == quote) return pos;
    pos += 2;  // a backslash and the byte it protects
  }
  return npos;
}

std::optional<QuotedRun> quoted_at(std::string_view text, std::size_t pos, QuoteRules rules) {
  if (pos >= text.size() || rules.quotes.find(text[pos]) == npos) return std::nullopt;
  const std::size_t close = closing_quote(text, pos + 1, text[pos], rules.backslash_escapes);
  if (close == npos) return std::nullopt;
  return QuotedRun{text.substr(pos + 1, close - pos - 1), close + 1};
}

std::optional<std::string_view> leading_quoted(std::string_view text, QuoteRules rules) {
  auto run = quoted_at(text, 0, rules);
  if (!run) return std::nullopt;
  return run->content;
}

std::optional<std::string_view> between_quotes(std::string_view literal, std::string_view quotes) {
  if (literal.size() < 2 || literal.front() != literal.back() || quotes.find(literal.front()) == npos) {
    return std::nullopt;
  }
  return literal.substr(1, literal.size() - 2);
}

LineLiterals::LineLiterals(std::string_view text, std::string_view quotes)
    : text_(text), quotes_(quotes), checkpoints_(1) {}

LineLiterals::State LineLiterals::read(State state, std::size_t from, std::size_t to) const {
  for (std::size_t pos = from; pos < to; ++pos) {
    const char c = text_[pos];
    if (c == '\n') {
      state = {};
    } else if (state.open == 0) {
      if (quotes_.find(c) != npos) state.open = c;
    } else if (state.escaped) {
      state.escaped = false;
    } else if (c == '\\') {
      state.escaped = true;
    } else if (c == state.open) {
      state.open = 0;
    }
  }
  return state;
}

std::optional<char> LineLiterals::open_before(std::size_t pos) {
  pos = std::min(pos, text_.size());
  const std::size_t checkpoint = pos / kCheckpointBytes;
  while (checkpoints_.size() <= checkpoint) {
    const std::size_t from = (checkpoints_.size() - 1) * kCheckpointBytes;
    checkpoints_.push_back(read(checkpoints_.back(), from, from + kCheckpointBytes));
  }
  const State state = read(checkpoints_[checkpoint], checkpoint * kCheckpointBytes, pos);
  if (state.open == 0) return std::nullopt;
  return state.open;
}

bool LineLiterals::holds(const QuotedRun& run) {
  const std::optional<char> outer = open_before(run.open());
  if (outer == text_[run.open()]) return false;
  if (run.content.find_first_of("\n\r") != npos) return false;
  return !outer || closing_quote(run.content, 0, *outer, true) == npos;
}

std::optional<std::string_view> quoted_name(LineLiterals& literals, std::size_t from, std::size_t max_bytes) {
  const std::string_view text = literals.text();
  const std::size_t open = text.size() - quarn_core::trim_ws_start(text.substr(std::min(from, text.size()))).size();
  const auto run = name_literal_at(text, open, max_bytes);
  if (!run || run->content.empty() || !literals.holds(*run)) return std::nullopt;
  return run->content;
}

std::optional<QuotedRun> first_quoted(std::string_view text, std::size_t from, QuoteRules rules) {
  if (from >= text.size()) return std::nullopt;
  return quoted_at(text, text.find_first_of(rules.quotes, from), rules);
}

QuoteFinder::QuoteFinder(std::string_view text, QuoteRules rules) : text_(text), rules_(rules) {}

std::optional<QuotedRun> QuoteFinder::first_from(std::size_t from) {
  const std::size_t open = first_quote_from(from);
  if (open == npos) return std::nullopt;
  const std::size_t close = close_from(open + 1, rules_.quotes.find(text_[open]));
  if (close == npos) return std::nullopt;
  return QuotedRun{text_.substr(open + 1, close - open - 1), close + 1};
}

std::size_t QuoteFinder::first_quote_from(std::size_t from) {
  // No quote lies in [first_quote_.from, first_quote_.found): a start inside it finds the same one.
  if (first_quote_.from == npos || from < first_quote_.from || from > first_quote_.found) {
    first_quote_ = {from, from >= text_.size() ? npos : text_.find_first_of(rules_.quotes, from)};
  }
  return first_quote_.found;
}

std::size_t QuoteFinder::close_from(std::size_t from, std::size_t quote_index) {
  // Every start here follows an opening quote, so the walk from the remembered start passes through
  // it in step (a backslash can only skip the byte after itself); from there both walks are one.
  const char quote = rules_.quotes[quote_index];
  if (quote_index >= closes_.size()) return closing_quote(text_, from, quote, rules_.backslash_escapes);
  Span& memo = closes_[quote_index];
  if (memo.from == npos || from < memo.from || from > memo.found) {
    memo = {from, closing_quote(text_, from, quote, rules_.backslash_escapes)};
  }
  return memo.found;
}

}  // namespace quarn_scan
