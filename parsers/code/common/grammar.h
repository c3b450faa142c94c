#pragma once
// The grammars the front ends parse with. This table is the one place that names a grammar's
// entry point; everything else asks for a `Grammar`.

#include <string_view>

struct TSLanguage;

namespace quarn_ts {

enum class Grammar {
  Python,
  TypeScript,
  Tsx,
  Go,
  Java,
  Dart,
  Rust,
  Php,
  CSharp,
  Ruby,
  Hcl,
  Solidity,
  Elixir,
  Clojure,
  Scala,
  C,
  Cpp,
  Swift,
};

// The grammar's language object; static, never null, never freed.
const TSLanguage* grammar_language(Grammar grammar);

// The grammar package's own short name ("python", "c_sharp", "tsx" ...), for messages and tests.
std::string_view grammar_name(Grammar grammar);

}  // namespace quarn_ts
