// Import statements: the specifier as written, and the names each form binds.

#include <optional>
#include <string>

#include "core/text.h"
#include "parsers/code/common/node.h"
#include "parsers/code/common/scan/quotes.h"
#include "parsers/code/typescript/front_end.h"

namespace quarn_parser_typescript {

using quarn_code_domain::ModuleImport;
using quarn_code_domain::SymbolImport;

namespace {

std::optional<std::string> text_of(const TsFile& f, TSNode node) {
  if (quarn_ts::is_null(node)) return std::nullopt;
  return std::string(f.text(node));
}

}  // namespace

std::string_view strip_string_quotes(std::string_view text) {
  text = quarn_core::trim_ws(text);
  return quarn_scan::between_quotes(text, quarn_scan::kQuoteChars).value_or(text);
}

// A side-effect import gives the module alone; a default import binds "default" to its local name,
// a namespace import the module, and each named import its name (with its local name after "as").
void collect_import(TsFile& f, TSNode statement) {
  const TSNode source = field(statement, f.syn.source);
  if (quarn_ts::is_null(source)) return;
  const std::string spec(strip_string_quotes(f.text(source)));

  TSNode clause{};
  for (TSNode child : quarn_ts::named_children(statement)) {
    if (is(child, f.syn.import_clause)) {
      clause = child;
      break;
    }
  }
  if (quarn_ts::is_null(clause)) {
    f.add_import(ModuleImport{spec, std::nullopt});
    return;
  }
  for (TSNode part : quarn_ts::named_children(clause)) {
    if (is(part, f.syn.namespace_import)) {
      const TSNode local = quarn_ts::named_child(part, 0);
      if (is(local, f.syn.identifier)) f.add_import(ModuleImport{spec, std::string(f.text(local))});
    } else if (is(part, f.syn.named_imports)) {
      for (TSNode specifier : quarn_ts::named_children(part)) {
        const TSNode name = field(specifier, f.syn.name);
        if (!is(specifier, f.syn.import_specifier) || quarn_ts::is_null(name)) continue;
        f.add_import(SymbolImport{spec, std::string(f.text(name)), text_of(f, field(specifier, f.syn.alias)), 0});
      }
    } else if (is(part, f.syn.identifier)) {
      f.add_import(SymbolImport{spec, "default", std::string(f.text(part)), 0});
    }
  }
}

}  // namespace quarn_parser_typescript
