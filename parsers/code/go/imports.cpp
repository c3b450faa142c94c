// Imports: one ImportStmt per import spec, its path written as a module qualified name.

#include <optional>
#include <string>

#include "code-domain/qname.h"
#include "core/text.h"
#include "parsers/code/go/front_end.h"

namespace quarn_parser_go {

namespace {

// The path relative to the repository when it names one of the repository's own packages: the
// module prefix comes off once, and only as whole path segments (acme/shopping is not under
// acme/shop). None for the module's root package, which no file's qualified name names.
std::optional<std::string_view> strip_module_prefix(std::string_view path, std::string_view prefix) {
  if (prefix.empty() || !path.starts_with(prefix)) return path;
  std::string_view rest = path.substr(prefix.size());
  if (!rest.empty() && rest.front() != '/') return path;
  while (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  return rest;
}

void record_import(GoFile& f, TSNode spec) {
  const TSNode path_node = field(spec, f.syn.path);
  if (quarn_ts::is_null(path_node)) return;
  const auto path = strip_module_prefix(quarn_core::trim_chars(f.text(path_node), "\""), f.go_prefix());
  if (!path) return;
  std::optional<std::string> alias;
  const TSNode name = field(spec, f.syn.name);
  if (!quarn_ts::is_null(name)) alias.emplace(f.text(name));
  f.add_import(quarn_code_domain::ModuleImport{quarn_code_domain::module_path_to_qname(*path, '/'), std::move(alias)});
}

}  // namespace

void record_imports(GoFile& f, TSNode import_declaration) {
  for (TSNode child : quarn_ts::named_children(import_declaration)) {
    if (is(child, f.syn.import_spec)) {
      record_import(f, child);
    } else if (is(child, f.syn.import_spec_list)) {
      for (TSNode spec : quarn_ts::named_children(child)) {
        if (is(spec, f.syn.import_spec)) record_import(f, spec);
      }
    }
  }
}

}  // namespace quarn_parser_go
