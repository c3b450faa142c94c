#pragma once
// The tree-sitter parser, held to a budget of work and memory, and the owning syntax tree.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <tree_sitter/api.h>

#include "core/result.h"
#include "parsers/code/common/grammar.h"

namespace quarn_ts {

// Why a text could not be parsed: the only failures of a front end. Syntax errors are none.
struct ParseError {
  enum class Kind { LanguageInit, NoTree, RecordsPastBudget };
  Kind kind = Kind::NoTree;
  std::string message;  // the parser runtime's message, for LanguageInit

  static ParseError language_init(std::string message) { return {Kind::LanguageInit, std::move(message)}; }
  static ParseError no_tree() { return {Kind::NoTree, {}}; }
  // The file's records went past the budget its size gives them (quarn_kit::RecordBudget).
  static ParseError records_past_budget() { return {Kind::RecordsPastBudget, {}}; }
  // "tree-sitter language init failed: <message>", "tree-sitter parse produced no tree" or "records
  // past the file's budget".
  std::string text() const;
};

// base + per_byte * bytes, or the largest count when that does not fit: the limit of a parse or of a
// file's records on a text of `bytes`.
std::uint64_t allowance(std::uint64_t base, std::uint64_t per_byte, std::uint64_t bytes);

// A parsed syntax tree. Nodes taken from it stay valid while the Tree lives; they point into the
// source text only by byte offsets, so keep the source alive too when reading node text.
class Tree {
 public:
  explicit Tree(TSTree* tree) : tree_(tree) {}
  ~Tree();
  Tree(Tree&& other) noexcept : tree_(other.tree_) { other.tree_ = nullptr; }
  Tree& operator=(Tree&& other) noexcept;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  TSNode root() const;
  const TSTree* get() const { return tree_; }

 private:
  TSTree* tree_;
};

// How much slower an instrumented build parses: AddressSanitizer's checks on every memory access make a
// parse several times longer. Only the processor-time ceiling, a last guard, allows for it: the limits
// that decide count the same in every build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::uint64_t kInstrumentedSlowdown = 4;
#else
inline constexpr std::uint64_t kInstrumentedSlowdown = 1;
#endif

// What one parse may take, each a base plus an allowance per byte of the text. The runtime's error
// recovery and some grammars' scanners go quadratic on crafted text: tens of kilobytes took minutes
// and gigabytes. A parse past a limit gives no tree. The defaults lie more than ten times (operations)
// and four times (memory) above the most any of 66,677 files of real code took (1.26 GiB: the corpora
// of the benchmarks and a kernel's sources; see the README).
struct ParseBudget {
  // The runtime's operations (see TSParseState in the runtime's header): counted alike on every
  // machine, so that every machine keeps or leaves out the same files. Real code took at most 6.2
  // million for a file of 16 KB and 15 per byte for files of 256 KB and more.
  std::uint64_t base_operations = 64'000'000;
  std::uint64_t operations_per_byte = 128;
  // The memory the runtime holds during the parse, its tree included. Real code took at most 4.6 MiB
  // for a file of 64 KB and 96 bytes per byte for files of 256 KB and more.
  std::uint64_t base_bytes = std::uint64_t{128} << 20;
  std::uint64_t bytes_per_byte = 256;
  // Whatever the text's size, the memory stays below this: far below a common container's, so that a
  // large file (tens of MB of one heredoc, literal or bundle) ends its parse at its limit instead of
  // meeting the machine's first. The most any real file took was 222 MiB (a 9 MB bundle).
  std::uint64_t ceiling_bytes = std::uint64_t{1} << 30;
  // A last guard only, far above what the operations take: processor time of the calling thread.
  std::uint64_t ceiling_base_ns = 60'000'000'000 * kInstrumentedSlowdown;
  std::uint64_t ceiling_ns_per_mib = 60'000'000'000 * kInstrumentedSlowdown;
};

// Parses texts within a budget, one after the other, with any grammar; not safe to share between
// threads. Each parse runs on a runtime parser of its own: a parser kept from one text to the next
// keeps its buffers, and what a parse counts would depend on the texts parsed before it.
class Parser {
 public:
  Parser() = default;
  explicit Parser(ParseBudget budget) : budget_(budget) {}

  const ParseBudget& budget() const { return budget_; }
  // The budget of the parses from now on.
  void set_budget(ParseBudget budget) { budget_ = budget; }

  // Parses the whole text as UTF-8 with no earlier tree. Syntax errors are no failure (the tree
  // holds ERROR and MISSING nodes). Fails with LanguageInit when the grammar's ABI version is one
  // the runtime does not accept, and with NoTree when the parser gives no tree (also for a text of
  // 4 GiB or more, which the runtime cannot address, and for one whose parse goes past the budget).
  // A CR that no LF follows ends a line as an LF does: the tree's rows count it.
  quarn_core::Result<Tree, ParseError> parse(Grammar grammar, std::string_view source);
  // The same for the bytes [begin, end) of the text alone, such as a script embedded in a page: the
  // rest of the text is never read, yet node offsets, rows and columns count from the start of the
  // whole text. A range reaching past the text is cut at its end.
  quarn_core::Result<Tree, ParseError> parse_range(Grammar grammar, std::string_view source, std::size_t begin,
                                                   std::size_t end);

 private:
  ParseBudget budget_;
};

// The calling thread's own parser, kept from one call to the next.
Parser& thread_parser();

// One-shot form: thread_parser()'s.
quarn_core::Result<Tree, ParseError> parse(Grammar grammar, std::string_view source);
quarn_core::Result<Tree, ParseError> parse_range(Grammar grammar, std::string_view source, std::size_t begin,
                                                 std::size_t end);

}  // namespace quarn_ts
