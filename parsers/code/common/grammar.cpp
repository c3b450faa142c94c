/*
 * Ties each Grammar value to its short name and to the C function that returns its tree-sitter
 * language. Both lookups use the enum's numeric value as an index into kGrammars, so the order of
 * the rows matters and is checked at compile time. A new grammar needs its declaration, its enum
 * value and a row at the same position.
 */
#include "parsers/code/common/grammar.h"

#include <array>
#include <cstddef>

extern "C" {
// These functions are defined with C linkage; without extern "C" the linker would look for C++
// mangled names.
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_tsx(void);
const TSLanguage* tree_sitter_go(void);
const TSLanguage* tree_sitter_java(void);
const TSLanguage* tree_sitter_dart(void);
const TSLanguage* tree_sitter_rust(void);
const TSLanguage* tree_sitter_php(void);
const TSLanguage* tree_sitter_c_sharp(void);
const TSLanguage* tree_sitter_ruby(void);
const TSLanguage* tree_sitter_hcl(void);
const TSLanguage* tree_sitter_solidity(void);
const TSLanguage* tree_sitter_elixir(void);
const TSLanguage* tree_sitter_clojure(void);
const TSLanguage* tree_sitter_scala(void);
const TSLanguage* tree_sitter_c(void);
const TSLanguage* tree_sitter_cpp(void);
const TSLanguage* tree_sitter_swift(void);
}

namespace quarn_ts {
namespace {

// Holds the function itself and not its result, so the table can be a compile-time constant and
// the function is called only on lookup.
struct GrammarEntry {
  Grammar grammar;
  std::string_view name;
  const TSLanguage* (*language)();
};

// In the order of the enum, so that an entry is found by index.
constexpr std::array kGrammars = {
    GrammarEntry{Grammar::Python, "python", tree_sitter_python},
    GrammarEntry{Grammar::TypeScript, "typescript", tree_sitter_typescript},
    GrammarEntry{Grammar::Tsx, "tsx", tree_sitter_tsx},
    GrammarEntry{Grammar::Go, "go", tree_sitter_go},
    GrammarEntry{Grammar::Java, "java", tree_sitter_java},
    GrammarEntry{Grammar::Dart, "dart", tree_sitter_dart},
    GrammarEntry{Grammar::Rust, "rust", tree_sitter_rust},
    GrammarEntry{Grammar::Php, "php", tree_sitter_php},
    GrammarEntry{Grammar::CSharp, "c_sharp", tree_sitter_c_sharp},
    GrammarEntry{Grammar::Ruby, "ruby", tree_sitter_ruby},
    GrammarEntry{Grammar::Hcl, "hcl", tree_sitter_hcl},
    GrammarEntry{Grammar::Solidity, "solidity", tree_sitter_solidity},
    GrammarEntry{Grammar::Elixir, "elixir", tree_sitter_elixir},
    GrammarEntry{Grammar::Clojure, "clojure", tree_sitter_clojure},
    GrammarEntry{Grammar::Scala, "scala", tree_sitter_scala},
    GrammarEntry{Grammar::C, "c", tree_sitter_c},
    GrammarEntry{Grammar::Cpp, "cpp", tree_sitter_cpp},
    GrammarEntry{Grammar::Swift, "swift", tree_sitter_swift},
};

// Each row's enum value must equal its index; Go, for example, is value 3 and the fourth row.
constexpr bool table_follows_enum() {
  for (std::size_t i = 0; i < kGrammars.size(); ++i) {
    if (static_cast<std::size_t>(kGrammars[i].grammar) != i) return false;
  }
  // The loop sees only rows that exist, so this catches a table that lacks its last ones. A
  // grammar added after Swift has to be named here instead.
  return kGrammars.back().grammar == Grammar::Swift;
}
static_assert(table_follows_enum(), "kGrammars must list every Grammar in enum order");

// The index is not range-checked: `grammar` must be one of the declared values.
const GrammarEntry& entry(Grammar grammar) { return kGrammars[static_cast<std::size_t>(grammar)]; }

}  // namespace

const TSLanguage* grammar_language(Grammar grammar) { return entry(grammar).language(); }

std::string_view grammar_name(Grammar grammar) { return entry(grammar).name; }

}  // namespace quarn_ts
