#include "parsers/code/common/parser.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <utility>

namespace quarn_ts {

std::string ParseError::text() const {
  if (kind == Kind::LanguageInit) return "tree-sitter language init failed: " + message;
  return "tree-sitter parse produced no tree";
}

Tree::~Tree() { ts_tree_delete(tree_); }

Tree& Tree::operator=(Tree&& other) noexcept {
  if (this != &other) {
    ts_tree_delete(tree_);
    tree_ = std::exchange(other.tree_, nullptr);
  }
  return *this;
}

TSNode Tree::root() const { return ts_tree_root_node(tree_); }

Parser::Parser(ParseBudget budget) : parser_(ts_parser_new()), budget_(budget) {}

Parser::~Parser() { ts_parser_delete(parser_); }

Parser& Parser::operator=(Parser&& other) noexcept {
  if (this != &other) {
    ts_parser_delete(parser_);
    parser_ = std::exchange(other.parser_, nullptr);
    budget_ = other.budget_;
  }
  return *this;
}

namespace {

// The runtime reports only success or failure; the one cause is an ABI version outside its range.
std::string language_error_text(const TSLanguage* language) {
  return "incompatible language version " + std::to_string(ts_language_abi_version(language)) +
         ", expected " + std::to_string(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION) + " to " +
         std::to_string(TREE_SITTER_LANGUAGE_VERSION);
}

// The row and byte column of a text offset.
TSPoint point_at(std::string_view source, std::size_t offset) {
  const std::string_view before = source.substr(0, offset);
  const std::size_t last_newline = before.rfind('\n');
  const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  const auto rows = static_cast<std::uint32_t>(std::count(before.begin(), before.end(), '\n'));
  return TSPoint{rows, static_cast<std::uint32_t>(offset - line_start)};
}

std::uint64_t thread_cpu_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// The thread-time deadline of a parse of `bytes` bytes (bytes < 4 GiB, so nothing overflows).
std::uint64_t deadline_ns(const ParseBudget& budget, std::size_t bytes) {
  const std::uint64_t mib = 1024 * 1024;
  const std::uint64_t allowance = budget.base_ns + budget.ns_per_mib / mib * bytes;
  return thread_cpu_ns() + allowance;
}

struct Deadline {
  std::uint64_t thread_ns;
  std::uint32_t calls = 0;
};

// The runtime calls this about every thousand of its operations, also in the middle of error
// recovery; true stops the parse. Reading the thread's clock is a system call, so only every
// sixteenth call reads it: a budget is seconds, sixteen calls are a fraction of a millisecond.
bool out_of_time(TSParseState* state) {
  auto* deadline = static_cast<Deadline*>(state->payload);
  return ++deadline->calls % 16 == 0 && thread_cpu_ns() > deadline->thread_ns;
}

const char* read_text(void* payload, std::uint32_t byte_index, TSPoint /*position*/, std::uint32_t* bytes_read) {
  const auto* text = static_cast<const std::string_view*>(payload);
  if (byte_index >= text->size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<std::uint32_t>(text->size() - byte_index);
  return text->data() + byte_index;
}

}  // namespace

quarn_core::Result<Tree, ParseError> Parser::parse(Grammar grammar, std::string_view source) {
  return parse_range(grammar, source, 0, source.size());
}

quarn_core::Result<Tree, ParseError> Parser::parse_range(Grammar grammar, std::string_view source,
                                                         std::size_t begin, std::size_t end) {
  const TSLanguage* language = grammar_language(grammar);
  if (!ts_parser_set_language(parser_, language)) {
    return quarn_core::Err{ParseError::language_init(language_error_text(language))};
  }
  if (source.size() > std::numeric_limits<std::uint32_t>::max()) {
    return quarn_core::Err{ParseError::no_tree()};
  }
  end = std::min(end, source.size());
  begin = std::min(begin, end);
  const bool whole = begin == 0 && end == source.size();
  if (!whole) {
    const TSRange range{point_at(source, begin), point_at(source, end), static_cast<std::uint32_t>(begin),
                        static_cast<std::uint32_t>(end)};
    ts_parser_set_included_ranges(parser_, &range, 1);
  }
  Deadline deadline{deadline_ns(budget_, end - begin)};
  const TSInput input{&source, read_text, TSInputEncodingUTF8, nullptr};
  TSTree* tree = ts_parser_parse_with_options(parser_, nullptr, input, TSParseOptions{&deadline, out_of_time});
  if (!whole) ts_parser_set_included_ranges(parser_, nullptr, 0);  // the next text is read whole
  if (tree == nullptr) {
    ts_parser_reset(parser_);  // a stopped parse would otherwise resume with the next text
    return quarn_core::Err{ParseError::no_tree()};
  }
  return Tree(tree);
}

// A parser kept from one text to the next keeps its stacks and buffers: one made per text would
// allocate them again for every file.
Parser& thread_parser() {
  thread_local Parser parser;
  return parser;
}

quarn_core::Result<Tree, ParseError> parse(Grammar grammar, std::string_view source) {
  return thread_parser().parse(grammar, source);
}

quarn_core::Result<Tree, ParseError> parse_range(Grammar grammar, std::string_view source, std::size_t begin,
                                                 std::size_t end) {
  return thread_parser().parse_range(grammar, source, begin, end);
}

}  // namespace quarn_ts
