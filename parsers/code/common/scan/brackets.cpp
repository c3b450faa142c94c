#include "parsers/code/common/scan/brackets.h"

#include <algorithm>
#include <string>

namespace quarn_scan {

namespace {

// Bracket matches of one BracketMatcher may walk this many times the text's size (plus a constant
// for small texts) before fresh scans are refused.
constexpr std::size_t kMatchPasses = 8;
constexpr std::size_t kMatchSlack = 1 << 16;

using Pair = std::pair<std::size_t, std::size_t>;

enum class WalkEnd { Closed, TextEnded, OutOfBudget };

struct Walk {
  WalkEnd end = WalkEnd::TextEnded;
  std::size_t close = npos;  // the closer of depth 0 when Closed
  std::size_t walked = 0;    // bytes stepped over
};

// Per quote byte of a Nesting (the first three), the smallest start after an opening quote from
// which that quote never closes again; npos while none is known. Every such start follows a quote
// byte, so a walk for the closing quote from any later such start runs in step with the remembered
// one (a backslash can only skip the byte after itself) and finds nothing either.
using UnclosedQuotes = std::array<std::size_t, 3>;

// One bracket match from `from` at depth 1, giving up once it has walked `limit` bytes. With
// `pairs`, every opener passed outside quoted runs is appended as (just after it, its closer or
// npos), in text order.
Walk walk_nesting(std::string_view text, std::size_t from, const Nesting& nesting, std::size_t limit,
                  std::vector<Pair>* pairs, UnclosedQuotes& unclosed) {
  std::string stops;
  stops.append(nesting.opens).append(nesting.closes).append(nesting.quotes.quotes);
  std::vector<std::size_t> open_pairs;  // indices into *pairs of openers not closed yet
  std::size_t depth = 1;
  std::size_t pos = std::min(from, text.size());
  while ((pos = text.find_first_of(stops, pos)) != npos) {
    if (pos - from >= limit) return {WalkEnd::OutOfBudget, npos, pos - from};
    const char c = text[pos];
    if (nesting.opens.find(c) != npos) {
      ++depth;
      if (pairs != nullptr) {
        open_pairs.push_back(pairs->size());
        pairs->emplace_back(pos + 1, npos);
      }
    } else if (nesting.closes.find(c) != npos) {
      if (--depth == 0) return {WalkEnd::Closed, pos, pos + 1 - from};
      if (pairs != nullptr) {
        (*pairs)[open_pairs.back()].second = pos;
        open_pairs.pop_back();
      }
    } else {
      // An unclosed quoted run hides everything after it.
      const std::size_t quote = nesting.quotes.quotes.find(c);
      std::size_t* never_closes = quote < unclosed.size() ? &unclosed[quote] : nullptr;
      if (never_closes != nullptr && *never_closes <= pos + 1) break;
      const std::size_t close = closing_quote(text, pos + 1, c, nesting.quotes.backslash_escapes);
      if (close == npos) {
        if (never_closes != nullptr) *never_closes = pos + 1;
        break;
      }
      pos = close;
    }
    ++pos;
  }
  return {WalkEnd::TextEnded, npos, text.size() - std::min(from, text.size())};
}

}  // namespace

std::optional<std::size_t> match_close(std::string_view text, std::size_t from, const Nesting& nesting) {
  UnclosedQuotes unclosed;
  unclosed.fill(npos);
  const Walk walk = walk_nesting(text, from, nesting, npos, nullptr, unclosed);
  if (walk.end != WalkEnd::Closed) return std::nullopt;
  return walk.close;
}

BracketMatcher::BracketMatcher(std::string_view text, Nesting nesting)
    : text_(text), nesting_(nesting), budget_(kMatchPasses * text.size() + kMatchSlack) {
  unclosed_quotes_.fill(npos);
}

std::optional<std::size_t> BracketMatcher::match_close(std::size_t from) {
  if (auto known = recorded(from)) {
    if (*known == npos) return std::nullopt;
    return *known;
  }
  const Walk walk = walk_nesting(text_, from, nesting_, budget_, nullptr, unclosed_quotes_);
  budget_ -= std::min(budget_, walk.walked);
  if (walk.end == WalkEnd::Closed) return walk.close;
  if (walk.end == WalkEnd::OutOfBudget) {
    budget_ = 0;
    return std::nullopt;
  }
  // Failed: walk again, recording every opener on the way. An opener this walk passed outside quoted
  // runs is read the same way by a walk that starts after it, so its match is its match here.
  std::vector<Pair> pairs{{from, npos}};
  const Walk recording = walk_nesting(text_, from, nesting_, budget_, &pairs, unclosed_quotes_);
  budget_ -= std::min(budget_, recording.walked);
  if (recording.end == WalkEnd::TextEnded) failed_paths_.push_back(std::move(pairs));
  return std::nullopt;
}

std::optional<std::size_t> BracketMatcher::recorded(std::size_t from) const {
  for (const std::vector<Pair>& path : failed_paths_) {
    const auto at = std::lower_bound(path.begin(), path.end(), from,
                                     [](const Pair& pair, std::size_t key) { return pair.first < key; });
    if (at != path.end() && at->first == from) return at->second;
  }
  return std::nullopt;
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
