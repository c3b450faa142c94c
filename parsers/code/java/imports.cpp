// Import declarations: a wildcard import names a package (or a type's static members), any other a
// type or a static member of a package.

#include <string>
#include <utility>

#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/java/front_end.h"

namespace quarn_parser_java {

using quarn_code_domain::module_path_to_qname;
using quarn_code_domain::ModuleImport;
using quarn_code_domain::SymbolImport;

namespace {

// Removes every leading `keyword` that white space follows, with that white space.
std::string_view drop_keywords(std::string_view text, std::string_view keyword) {
  while (text.size() > keyword.size() && text.starts_with(keyword)) {
    const std::string_view rest = quarn_core::trim_ws_start(text.substr(keyword.size()));
    if (rest.size() == text.size() - keyword.size()) break;  // a longer name, such as importer.x
    text = rest;
  }
  return text;
}

}  // namespace

void collect_import(JavaFile& f, TSNode declaration) {
  std::string_view path = quarn_core::trim_ws(f.text(declaration));
  path = drop_keywords(drop_keywords(path, "import"), "static");
  while (path.ends_with(';')) path.remove_suffix(1);
  path = quarn_core::trim_ws(path);

  if (path.size() >= 2 && path.ends_with(".*")) {
    while (path.ends_with(".*")) path.remove_suffix(2);
    f.add_import(ModuleImport{module_path_to_qname(path, '.'), {}});
    return;
  }
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return;
  f.add_import(SymbolImport{module_path_to_qname(path.substr(0, dot), '.'), std::string(path.substr(dot + 1)), {}, 0});
}

}  // namespace quarn_parser_java
