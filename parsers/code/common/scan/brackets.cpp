#include "parsers/code/common/scan/brackets.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>

namespace quarn_scan {

namespace {

// What stops a bracket walk: the brackets, the closers and the quote bytes of a Nesting.
std::string stops_of(const Nesting& nesting) {
  return std::string(nesting.opens).append(nesting.closes).append(nesting.quotes.quotes);
}

// Remembered answers are kept in 32 bits beside two codes; positions past that are not remembered.
constexpr std::size_t kUnknown = 0;
constexpr std::size_t kNone = 1;
constexpr std::size_t kFirstPosition = 2;
constexpr std::size_t kRememberedLimit = std::numeric_limits<std::uint32_t>::max() - kFirstPosition;

}  // namespace

std::optional<std::size_t> match_close(std::string_view text, std::size_t from, const Nesting& nesting) {
  const std::string stops = stops_of(nesting);
  std::size_t depth = 1;
  for (std::size_t pos = std::min(from, text.size()); (pos = text.find_first_of(stops, pos)) != npos; ++pos) {
    const char c = text[pos];
    if (nesting.opens.find(c) != npos) {
      ++depth;
    } else if (nesting.closes.find(c) != npos) {
      if (--depth == 0) return pos;
    } else {
      // An unclosed quoted run hides everything after it.
      pos = closing_quote(text, pos + 1, c, nesting.quotes.backslash_escapes);
      if (pos == npos) break;
    }
  }
  return std::nullopt;
}

void BracketMatcher::Answers::size_to(std::size_t text_size) {
  slots_.reset(static_cast<std::uint32_t*>(std::calloc(text_size, sizeof(std::uint32_t))));
  if (!slots_ && text_size > 0) throw std::bad_alloc();
  size_ = text_size;
}

std::optional<std::size_t> BracketMatcher::Answers::at(std::size_t pos) const {
  if (pos >= size_ || slots_[pos] == kUnknown) return std::nullopt;
  if (slots_[pos] == kNone) return npos;
  return slots_[pos] - kFirstPosition;
}

void BracketMatcher::Answers::set(std::size_t pos, std::size_t answer) {
  if (pos >= size_ || (answer != npos && answer >= kRememberedLimit)) return;
  slots_[pos] = static_cast<std::uint32_t>(answer == npos ? kNone : answer + kFirstPosition);
}

BracketMatcher::BracketMatcher(std::string_view text, Nesting nesting) : text_(text), nesting_(nesting) {}

std::optional<std::size_t> BracketMatcher::match_close(std::size_t from) {
  // Set up at the first match: a scan makes a matcher for every text it reads, most of which hold no
  // call to match, and the answers take memory in proportion to the text.
  if (steps_ == 0) {
    stops_ = stops_of(nesting_);
    level_ends_.size_to(std::min(text_.size(), kRememberedLimit));
    quote_ends_.size_to(std::min(text_.size(), kRememberedLimit));
  }
  ++steps_;
  const std::size_t stop = next_stop(from);
  const std::size_t close = stop == npos ? npos : level_end(stop);
  if (close == npos) return std::nullopt;
  return close;
}

std::size_t BracketMatcher::next_stop(std::size_t from) {
  if (from >= text_.size()) return npos;
  const std::size_t stop = text_.find_first_of(stops_, from);
  steps_ += (stop == npos ? text_.size() : stop) - from;
  return stop;
}

BracketMatcher::Step BracketMatcher::meet(std::size_t stop) {
  if (stop == npos) return {Step::Ends, npos, false};
  ++steps_;
  if (const auto known = level_ends_.at(stop)) return {Step::Ends, *known, false};
  const char c = text_[stop];
  if (nesting_.opens.find(c) != npos) return {Step::Opens, stop + 1, true};
  if (nesting_.closes.find(c) != npos) return {Step::Ends, stop, true};
  // An unclosed quoted run hides everything after it.
  const std::size_t quote_close = quote_end(stop);
  if (quote_close == npos) return {Step::Ends, npos, true};
  return {Step::GoesOn, quote_close + 1, true};
}

std::size_t BracketMatcher::level_end(std::size_t first) {
  // The stops met whose depth has not ended yet, and where each open depth's stops begin among them.
  std::vector<std::size_t> waiting;
  std::vector<std::size_t> depths{0};
  const auto end_depth = [&](std::size_t close) {
    for (std::size_t i = depths.back(); i < waiting.size(); ++i) level_ends_.set(waiting[i], close);
    waiting.resize(depths.back());
    depths.pop_back();
  };
  for (std::size_t stop = first;;) {
    const Step step = meet(stop);
    if (step.unanswered) waiting.push_back(stop);
    if (step.kind == Step::Opens) depths.push_back(waiting.size());
    if (step.kind != Step::Ends) {
      stop = next_stop(step.at);
      continue;
    }
    // A depth that never ends leaves every depth around it open too.
    if (step.at == npos) {
      while (!depths.empty()) end_depth(npos);
      return npos;
    }
    end_depth(step.at);
    if (depths.empty()) return step.at;
    stop = next_stop(step.at + 1);
  }
}

std::size_t BracketMatcher::quote_end(std::size_t open) {
  if (const auto known = quote_ends_.at(open)) return *known;
  // A quote of the same byte behind a backslash on the way is closed where this one is: the walk
  // from it runs in step with this one. Its answer is remembered too, and once known, taken.
  const char quote = text_[open];
  const char stop_bytes[] = {quote, '\\'};
  const std::string_view stops(stop_bytes, nesting_.quotes.backslash_escapes ? 2 : 1);
  std::vector<std::size_t> in_step{open};
  std::size_t close = npos;
  for (std::size_t pos = open + 1; pos < text_.size(); pos += 2) {
    const std::size_t stop = text_.find_first_of(stops, pos);
    steps_ += (stop == npos ? text_.size() : stop) - pos + 1;
    if (stop == npos || text_[stop] == quote) {
      close = stop;
      break;
    }
    pos = stop;
    if (const auto known = quote_ends_.at(stop + 1); known && text_[stop + 1] == quote) {
      close = *known;
      break;
    }
    if (stop + 1 < text_.size() && text_[stop + 1] == quote) in_step.push_back(stop + 1);
  }
  for (std::size_t quote_open : in_step) quote_ends_.set(quote_open, close);
  return close;
}

std::vector<ClosedCall> closed_calls(std::string_view text, std::string_view marker, const Nesting& nesting) {
  std::vector<ClosedCall> calls;
  if (marker.empty()) return calls;
  BracketMatcher matcher(text, nesting);
  for (std::size_t at = text.find(marker); at != npos;) {
    const std::size_t open = at + marker.size();
    const auto close = matcher.match_close(open);
    if (!close) {
      at = text.find(marker, open);
      continue;
    }
    calls.push_back({open, *close});
    at = text.find(marker, *close + 1);
  }
  return calls;
}

}  // namespace quarn_scan
