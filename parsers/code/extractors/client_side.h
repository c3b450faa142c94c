#pragma once
// What the React, Vue and Angular extractors share: declarations read from the start of a line
// (function and constant forms), the use-prefixed names of hooks and composables, the paths of
// route tables (`path: '/users'`) and the client-side routes "GET {path}" made of them.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "parsers/code/extractors/output.h"

namespace quarn_code_extractors::client_side {

// A declaration that starts a line (after its leading white space): the identifier right after
// `prefix` is its name when the line holds one of `needs_one_of` anywhere (any line when it is
// empty).
struct DeclarationForm {
  std::string_view prefix;
  std::span<const std::string_view> needs_one_of = {};
};

// The name declared by the first form whose prefix starts the line, when that form's needle test
// passes; a later form is not tried once a prefix matched.
std::optional<std::string_view> declared_name(std::string_view line, std::span<const DeclarationForm> forms);

// The lines of a text that may declare a function or a constant, as every form here does: those
// holding "function " or "const ", in text order.
std::vector<std::string_view> declaration_lines(std::string_view text);

// useCart: "use" followed by an ASCII capital letter; not use, user, use_cart or usecart.
bool is_use_prefixed(std::string_view name);

// The use-prefixed functions a text declares as `function useX`, `export function useX`, or
// `const useX = ... =>` / `export const useX = ... =>` on one line: React hooks and Vue composables.
// Sorted by bytes, each once.
std::vector<std::string_view> use_prefixed_functions(const std::vector<std::string_view>& lines);

// The quoted value after every `path:` of the text (white space skipped; double, single or back
// quotes, a backslash protecting the byte after it; undecoded, possibly empty), in text order. A
// value whose quote never closes, or that is no string literal of its own (LineLiterals::holds: one
// spanning a line break, or the code between two strings after a `path:` written inside the first),
// is left out. `path:` inside a longer word counts too.
std::vector<std::string_view> route_table_paths(std::string_view text);

// The route-table paths as client routes, in byte order of the raw values: a value holding a
// template placeholder "${" is dropped, one without a leading '/' gets one ('' gives "GET /"), and a
// route this builder already made is not made again.
void add_route_table_routes(std::string_view text, OutputBuilder& out);

// The texts in byte order, each once.
std::vector<std::string_view> sorted_unique(std::vector<std::string_view> texts);

// A component, hook, composable or Angular declaration: named `module_qname::name`, under the file.
void add_declaration(OutputBuilder& out, NodeKindId kind, std::string_view module_qname, std::string_view name);

}  // namespace quarn_code_extractors::client_side
