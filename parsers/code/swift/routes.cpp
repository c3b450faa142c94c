// Routes registered by calls such as app.get("users", ":id") { req in ... } or
// router.post("/login", use: login), found in the file's raw text (comments and strings included):
// the string literals of the call's arguments, joined with "/", are the path. Each route is Medium,
// linked to no handler, and made once per file.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/common/scan/finders.h"
#include "parsers/code/common/scan/quotes.h"
#include "parsers/code/swift/front_end.h"

namespace quarn_parser_swift {

namespace {

struct RouteCall {
  std::string_view opening;  // the text before the arguments, up to and with the '('
  std::string_view method;
};

constexpr std::array<RouteCall, 7> kRouteCalls = {{
    {".get(", "GET"},
    {".post(", "POST"},
    {".put(", "PUT"},
    {".patch(", "PATCH"},
    {".delete(", "DELETE"},
    {".head(", "HEAD"},
    {".options(", "OPTIONS"},
}};

constexpr std::size_t kNone = std::string_view::npos;

// Argument lists read as the route scan reads them: from just inside the '(' at depth 1, a double
// quote opens a string literal that runs to the next unescaped double quote (a backslash makes the
// next character part of it), and outside literals '(' and ')' count the depth; the list ends at
// the ')' that brings the depth to 0.
//
// Reading each list on its own from its start costs the rest of the text whenever the list is not
// closed, so a text of many unclosed calls would cost its length squared. All lists are read in one
// pass instead: a reading is in one of three states (in code, in a literal, just after a backslash
// in a literal), and readings in the same state at the same place go on alike, apart from their
// depths. Each state keeps its readings ordered by depth, relative to a count of the parentheses
// the state has seen.
class ArgumentEnds {
 public:
  // `starts`: where each list starts (just inside its '('), ascending. The result holds, for each,
  // the offset of the ')' that closes it; kNone when the text ends first.
  static std::vector<std::size_t> find(std::string_view text, const std::vector<std::size_t>& starts) {
    ArgumentEnds reading(starts.size());
    reading.run(text, starts);
    return std::move(reading.ends_);
  }

 private:
  struct Readings {
    std::multimap<std::int64_t, std::size_t> by_depth;  // depth minus `count` -> index of the list
    std::int64_t count = 0;

    bool empty() const { return by_depth.empty(); }
  };

  explicit ArgumentEnds(std::size_t lists) : ends_(lists, kNone) {}

  // Moves every reading of `from` into `into`; the larger set is kept and the smaller moved, so a
  // reading moves at most a logarithmic number of times.
  static void merge(Readings& into, Readings& from) {
    if (into.by_depth.size() < from.by_depth.size()) std::swap(into, from);
    for (const auto& [key, list] : from.by_depth) into.by_depth.emplace(key + from.count - into.count, list);
    from = Readings{};
  }

  void run(std::string_view text, const std::vector<std::size_t>& starts) {
    std::size_t next = 0;  // the next list to start
    std::size_t at = starts.empty() ? text.size() : starts.front();
    while (at < text.size()) {
      for (; next < starts.size() && starts[next] == at; ++next) code_.by_depth.emplace(1 - code_.count, next);
      if (code_.empty() && literal_.empty() && escaped_.empty()) {
        if (next == starts.size()) return;
        at = starts[next];
        continue;
      }
      step(text[at], at);
      ++at;
    }
  }

  void step(char c, std::size_t at) {
    if (c == '"') {
      // Code enters a literal, a literal ends, an escaped quote stays in its literal.
      Readings ended = std::move(literal_);
      literal_ = std::move(code_);
      merge(literal_, escaped_);
      code_ = std::move(ended);
      escaped_ = Readings{};
    } else if (c == '\\') {
      std::swap(literal_, escaped_);
    } else {
      merge(literal_, escaped_);
      if (c == '(') ++code_.count;
      if (c == ')') close(at);
    }
  }

  // The readings in code at depth 1 end at this ')'.
  void close(std::size_t at) {
    --code_.count;
    while (!code_.empty() && code_.by_depth.begin()->first + code_.count == 0) {
      ends_[code_.by_depth.begin()->second] = at;
      code_.by_depth.erase(code_.by_depth.begin());
    }
  }

  Readings code_, literal_, escaped_;
  std::vector<std::size_t> ends_;
};

// Whether code outside the literals of an argument list labels an argument as the handler.
bool labels_handler(std::string_view code) {
  for (std::string_view label : {"use:", "handler:"}) {
    for (std::size_t at = code.find(label); at != kNone; at = code.find(label, at + 1)) {
      if (at == 0 || !quarn_scan::is_ident_byte(code[at - 1])) return true;
    }
  }
  return false;
}

struct Arguments {
  std::vector<std::string_view> literals;  // raw, in order, escape sequences as written
  bool names_handler = false;               // a use: or handler: argument outside them
};

Arguments read_arguments(std::string_view arguments) {
  constexpr quarn_scan::QuoteRules kStrings{"\"", true};
  Arguments read;
  std::size_t code = 0;  // where the code after the last literal starts
  // A literal left open cannot happen in a list that closed outside a literal.
  for (auto run = quarn_scan::first_quoted(arguments, 0, kStrings); run;
       run = quarn_scan::first_quoted(arguments, run->end, kStrings)) {
    read.names_handler = read.names_handler || labels_handler(arguments.substr(code, run->open() - code));
    read.literals.push_back(run->content);
    code = run->end;
  }
  read.names_handler = read.names_handler || labels_handler(arguments.substr(code));
  return read;
}

// A closure's parameters and "in" stand within this many bytes after its brace.
constexpr std::size_t kClosureHeadBytes = 200;

// Whether a closure that takes parameters follows the argument list closed at `close`, on its line:
// app.get("a") { req in }, router.get("/") { request, response, next in }. The brace of a statement
// (if let v = try store.get("key") { use(v) }) opens no parameter list.
bool handler_closure_follows(std::string_view text, std::size_t close) {
  const std::size_t brace = text.find_first_not_of(" \t", close + 1);
  if (brace == kNone || text[brace] != '{') return false;
  std::string_view head = text.substr(brace + 1, kClosureHeadBytes);
  head = head.substr(0, head.find('\n'));
  for (std::size_t at = head.find("in"); at != kNone; at = head.find("in", at + 1)) {
    const bool word = (at == 0 || !quarn_scan::is_ident_byte(head[at - 1])) &&
                      (at + 2 == head.size() || !quarn_scan::is_ident_byte(head[at + 2]));
    if (word) return true;
  }
  return false;
}

class RouteScan {
 public:
  explicit RouteScan(SwiftFile& f) : f_(f), text_(f.source()) {}

  void run() {
    // Every route call's list is read once, whichever method's search reaches it.
    for (const RouteCall& call : kRouteCalls) {
      quarn_scan::for_each_occurrence(text_, call.opening,
                                     [&](std::size_t at) { starts_.push_back(at + call.opening.size()); });
    }
    std::sort(starts_.begin(), starts_.end());
    ends_ = ArgumentEnds::find(text_, starts_);
    for (const RouteCall& call : kRouteCalls) scan(call);
  }

 private:
  // The method's calls from the start of the text: after a call whose list is closed the search
  // goes on after it; after one that is not, or an empty one, right after its opening. A routing
  // call registers a handler, as a closure after its list or an argument labelled use: or handler:;
  // a call without one reads or posts something else (NotificationCenter's post(name:object:), a
  // store's get("key")).
  void scan(const RouteCall& call) {
    for (std::size_t at = text_.find(call.opening); at != std::string_view::npos;) {
      const std::size_t start = at + call.opening.size();
      const auto list = std::lower_bound(starts_.begin(), starts_.end(), start);
      const std::size_t end =
          list == starts_.end() || *list != start ? kNone : ends_[static_cast<std::size_t>(list - starts_.begin())];
      if (end == kNone || end == start) {
        at = text_.find(call.opening, start);
        continue;
      }
      const Arguments arguments = read_arguments(text_.substr(start, end - start));
      if (arguments.names_handler || handler_closure_follows(text_, end)) emit(call.method, arguments.literals);
      at = text_.find(call.opening, end + 1);
    }
  }

  void emit(std::string_view method, const std::vector<std::string_view>& literals) {
    std::string joined;
    for (std::size_t i = 0; i < literals.size(); ++i) {
      if (i > 0) joined += '/';
      joined.append(literals[i]);
    }
    // A path that is not text would make a qualified name that is not text either.
    if (joined.empty() || !quarn_core::is_valid_utf8(joined)) return;
    std::string qname;
    qname.append(method).append(joined.starts_with('/') ? " " : " /").append(joined);
    if (!seen_.insert(qname).second) return;
    f_.add_route(method, std::string_view(qname).substr(method.size() + 1), quarn_core::Confidence::Medium);
  }

  SwiftFile& f_;
  std::string_view text_;
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> ends_;
  std::set<std::string, std::less<>> seen_;
};

}  // namespace

void scan_routes(SwiftFile& f) { RouteScan(f).run(); }

}  // namespace quarn_parser_swift
