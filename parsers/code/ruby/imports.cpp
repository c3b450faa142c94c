// require and require_relative: each string argument names a file to load.

#include <string>

#include "parsers/code/ruby/front_end.h"

namespace quarn_parser_ruby {

void collect_requires(RubyFile& f, TSNode call, std::string_view from_module) {
  const std::string_view method = f.text(field(call, f.syn.method_field));
  if (method != "require" && method != "require_relative") return;
  for (TSNode argument : quarn_ts::named_children(field(call, f.syn.arguments))) {
    if (!is(argument, f.syn.string)) continue;
    f.add_import(std::string(from_module),
                 quarn_code_domain::ModuleImport{std::string(string_inner(f, argument)), std::nullopt});
  }
}

}  // namespace quarn_parser_ruby
