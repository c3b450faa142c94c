#include "parsers/code/common/parser.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "core/byte_buffer.h"
#include "core/text.h"
#include "parsers/code/common/runtime_memory.h"

namespace quarn_ts {

std::string ParseError::text() const {
  if (kind == Kind::LanguageInit) return "tree-sitter language init failed: " + message;
  if (kind == Kind::RecordsPastBudget) return "records past the file's budget";
  return "tree-sitter parse produced no tree";
}

Tree::~Tree() { delete_tree(tree_); }

Tree& Tree::operator=(Tree&& other) noexcept {
  if (this != &other) {
    delete_tree(tree_);
    tree_ = std::exchange(other.tree_, nullptr);
  }
  return *this;
}

TSNode Tree::root() const { return ts_tree_root_node(tree_); }

std::uint64_t allowance(std::uint64_t base, std::uint64_t per_byte, std::uint64_t bytes) {
  std::uint64_t extra = 0;
  std::uint64_t total = 0;
  if (!quarn_core::checked_mul(per_byte, bytes, extra) || !quarn_core::checked_add(base, extra, total)) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return total;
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

// What a parse of a text may still take, and what it took.
struct ParseLimits {
  std::uint64_t operations;
  const ParseMemory& memory;
  std::uint64_t ceiling_thread_ns;
  std::uint32_t calls = 0;
};

// The runtime calls this about every thousand operations; true stops the parse. The operations and
// the memory decide; the thread's clock, a last guard, is read at every 64th call only (a system
// call, and 64 calls are a millisecond or so of parsing).
bool past_limits(TSParseState* state) {
  auto* limits = static_cast<ParseLimits*>(state->payload);
  if (state->operation_count > limits->operations || limits->memory.exhausted()) return true;
  return ++limits->calls % 64 == 0 && thread_cpu_ns() > limits->ceiling_thread_ns;
}

// A runtime parser of one parse.
struct RuntimeParser {
  TSParser* parser = ts_parser_new();
  RuntimeParser() = default;
  RuntimeParser(const RuntimeParser&) = delete;
  RuntimeParser& operator=(const RuntimeParser&) = delete;
  ~RuntimeParser() { ts_parser_delete(parser); }
};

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
  if (source.size() > std::numeric_limits<std::uint32_t>::max()) {
    return quarn_core::Err{ParseError::no_tree()};
  }
  end = std::min(end, source.size());
  begin = std::min(begin, end);
  const std::size_t bytes = end - begin;
  // The runtime's memory counts from before its parser is made, so that the parser's own counts too.
  const ParseMemory memory(
      std::min(budget_.ceiling_bytes, allowance(budget_.base_bytes, budget_.bytes_per_byte, bytes)), bytes);
  if (!memory.ready()) return quarn_core::Err{ParseError::no_tree()};
  const RuntimeParser runtime;
  const TSLanguage* language = grammar_language(grammar);
  if (!ts_parser_set_language(runtime.parser, language)) {
    return quarn_core::Err{ParseError::language_init(language_error_text(language))};
  }
  // The runtime ends a line at an LF only, where every language read here ends one at a lone CR too
  // (old Mac line endings): the parser reads a copy with each such CR an LF. Of the same length, so
  // offsets are the file's, and its rows and indentation are those of the file's lines.
  const std::optional<std::string> line_fed = quarn_core::line_fed_copy(source);
  std::string_view text = line_fed ? std::string_view(*line_fed) : source;
  if (begin != 0 || end != text.size()) {
    const TSRange range{point_at(text, begin), point_at(text, end), static_cast<std::uint32_t>(begin),
                        static_cast<std::uint32_t>(end)};
    ts_parser_set_included_ranges(runtime.parser, &range, 1);
  }
  ParseLimits limits{
      .operations = allowance(budget_.base_operations, budget_.operations_per_byte, bytes),
      .memory = memory,
      .ceiling_thread_ns = thread_cpu_ns() + allowance(budget_.ceiling_base_ns, budget_.ceiling_ns_per_mib / (1 << 20), bytes)};
  const TSInput input{&text, read_text, TSInputEncodingUTF8, nullptr};
  Tree tree(ts_parser_parse_with_options(runtime.parser, nullptr, input, TSParseOptions{&limits, past_limits}));
  // A parse may go past its memory after its last check: it gives no tree either.
  if (tree.get() == nullptr || memory.exhausted()) return quarn_core::Err{ParseError::no_tree()};
  return tree;
}

// The calling thread's budget, which tests may change.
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
