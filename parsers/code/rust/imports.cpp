// use declarations of the crate's own modules and of the parent module. Standard-library, external
// crate, self:: and re-exporting (pub use) declarations name nothing the graph resolves.

#include <optional>
#include <string>

#include "core/text.h"
#include "parsers/code/rust/front_end.h"

namespace quarn_parser_rust {

using quarn_code_domain::ImportTarget;
using quarn_code_domain::ModuleImport;
using quarn_code_domain::SymbolImport;

namespace {

// "Writer as W" -> Writer, W.
SymbolImport symbol(std::string_view module, std::string_view piece) {
  // The alias is split off at the first " as "; without one the whole piece is the name and the
  // alias stays unset.
  const std::size_t as = piece.find(" as ");
  if (as == std::string_view::npos) return SymbolImport{std::string(module), std::string(piece), std::nullopt, 0};
  return SymbolImport{std::string(module), std::string(quarn_core::trim_ws(piece.substr(0, as))),
                      std::string(quarn_core::trim_ws(piece.substr(as + 4))), 0};
}

// crate::a::{B, C as D}: one symbol per piece of the group (a nested group is not taken apart).
void crate_group(std::vector<ImportTarget>& out, std::string_view path, std::size_t brace) {
  // For store::{Reader} the prefix becomes store; for crate::{a} nothing stands before the brace,
  // so the module name is empty.
  std::string_view prefix = path.substr(0, brace);
  while (prefix.ends_with("::")) prefix.remove_suffix(2);
  // Strips every closing brace at the end, a nested group's as well: {a, b::{c, d}} leaves a,
  // b::{c, d, which the loop below splits into the pieces a, b::{c and d.
  std::string_view inner = path.substr(brace + 1);
  while (inner.ends_with('}')) inner.remove_suffix(1);
  for (std::size_t start = 0;;) {
    const std::size_t comma = inner.find(',', start);
    // After the last comma, comma is npos and comma - start still reaches past the end, so substr
    // takes the rest. A trailing comma leaves an empty last piece, which is skipped.
    const std::string_view piece = quarn_core::trim_ws(inner.substr(start, comma - start));
    if (!piece.empty() && piece != "self") out.push_back(symbol(prefix, piece));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

std::vector<ImportTarget> targets_of(std::string_view text) {
  text = quarn_core::without_leading(text, "use ");
  while (text.ends_with(';')) text.remove_suffix(1);
  text = quarn_core::trim_ws(text);
  std::vector<ImportTarget> targets;
  // Both prefixes tested below are seven bytes long, so a shorter text can name no target.
  if (text.size() < 7) return targets;
  if (text.starts_with("crate::")) {
    const std::string_view path = quarn_core::without_leading(text, "crate::");
    const std::size_t brace = path.find('{');
    const std::size_t last = path.rfind("::");
    // The brace is tested first because in a::{B, c::D} the last :: lies inside the group and
    // would split the path there.
    if (brace != std::string_view::npos) {
      crate_group(targets, path, brace);
    } else if (last != std::string_view::npos) {
      targets.push_back(symbol(path.substr(0, last), path.substr(last + 2)));
    } else {
      targets.push_back(ModuleImport{std::string(path), std::nullopt});
    }
  } else if (text.starts_with("super::")) {
    const std::string_view path = quarn_core::without_leading(text, "super::");
    const std::size_t last = path.rfind("::");
    if (last != std::string_view::npos) {
      // Unlike crate::, super:: stays in the module name: super::models::User gives super::models
      // and User.
      targets.push_back(SymbolImport{"super::" + std::string(path.substr(0, last)), std::string(path.substr(last + 2)),
                                     std::nullopt, 1});
    } else {
      targets.push_back(ModuleImport{"super::" + std::string(path), std::nullopt});
    }
  }
  return targets;
}

}  // namespace

void collect_use(RustFile& f, TSNode declaration) {
  for (ImportTarget& target : targets_of(f.text(declaration))) {
    f.add_import(std::move(target));
  }
}

}  // namespace quarn_parser_rust
