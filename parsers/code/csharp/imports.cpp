// using directives: a namespace, or a type of one.

#include <string>

#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/csharp/front_end.h"

namespace quarn_parser_csharp {

namespace {

// Turns the dots into the `::` of qualified names, so `System.Linq` becomes `System::Linq`.
std::string dotted_to_qname(std::string_view dotted) { return quarn_code_domain::module_path_to_qname(dotted, '.'); }

}  // namespace

void collect_using(CsFile& f, TSNode directive, std::string_view from_module) {
  std::string_view text = quarn_core::trim_ws(f.text(directive));
  // Stripped in the order C# writes them: `global using static System.Math;` loses all three
  // words, while a plain `using` loses one.
  for (std::string_view keyword : {"global ", "using ", "static "}) text = quarn_core::without_leading(text, keyword);
  while (text.ends_with(';')) text.remove_suffix(1);
  text = quarn_core::trim_ws(text);
  if (text.find('=') != std::string_view::npos) return;  // an alias

  using quarn_code_domain::ModuleImport;
  using quarn_code_domain::SymbolImport;
  const std::size_t dot = text.rfind('.');
  quarn_code_domain::ImportTarget target;
  if (dot == std::string_view::npos) {
    target = ModuleImport{dotted_to_qname(text), std::nullopt};
  } else if (text.substr(dot + 1) == "*") {
    target = ModuleImport{dotted_to_qname(text.substr(0, dot)), std::nullopt};
  } else {
    // The text can't tell a namespace from a type, so the last dot decides:
    // `System.Collections.Generic` becomes symbol `Generic` of module `System::Collections`,
    // whereas a name with no dot is a module.
    target = SymbolImport{dotted_to_qname(text.substr(0, dot)), dotted_to_qname(text.substr(dot + 1)), std::nullopt, 0};
  }
  f.add_import(std::string(from_module), std::move(target));
}

}  // namespace quarn_parser_csharp
