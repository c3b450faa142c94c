// Quoted includes: the repository's own headers. Includes in angle brackets name system or library
// headers and give nothing.

#include <string>

#include "core/text.h"
#include "parsers/code/c_cpp/front_end.h"

namespace quarn_parser_c_cpp {

void collect_include(CFile& f, TSNode include, std::string_view from_module) {
  const std::string_view path = f.text(field(include, f.syn.path));
  if (!path.starts_with('"')) return;
  f.add_import(std::string(from_module),
               quarn_code_domain::ModuleImport{std::string(quarn_core::trim_chars(path, "\"")), {}});
}

}  // namespace quarn_parser_c_cpp
