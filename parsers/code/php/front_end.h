#pragma once
// Internals of the PHP front end, shared by its source files: the syntax vocabulary it matches on,
// the raw-text reader of its route scans, and the entry points of each part of the work.
//
// entry (parse_file.cpp): the vocabulary, parsing, the MODULE node, the order of the parts.
// declarations.cpp: namespaces, classes, traits, interfaces, enums, functions, methods and use declarations.
// calls.cpp: the call sites of function and method bodies.
// routes.cpp: route attributes of declarations and router calls in the file's text.
// raw_text.cpp: quoted strings, bracketed lists and parentheses in raw text.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "code-domain/file_parse.h"
#include "parsers/code/common/kit/front_end.h"
#include "parsers/code/common/scan/brackets.h"
#include "parsers/code/common/scan/finders.h"
#include "parsers/code/common/scan/quotes.h"

namespace quarn_parser_php {

using quarn_core::NodeId;
using quarn_kit::field;
using quarn_kit::is;

// Node types and fields of the PHP grammar, looked up once by name.
struct Syntax {
  TSSymbol anonymous_function, class_declaration, enum_declaration, function_call_expression, function_definition,
      interface_declaration, member_call_expression, method_declaration, namespace_definition,
      namespace_use_declaration, scoped_call_expression, trait_declaration;
  TSFieldId body, function, name, object, scope;

  // Every name above that the grammar lacks; empty for the pinned grammar.
  std::vector<std::string> unknown;

  static const Syntax& get();
};

// The file being parsed: the kit's file and the PHP vocabulary.
struct PhpFile : quarn_kit::File {
  explicit PhpFile(const quarn_kit::FileInput& input) : File(input) {}

  const Syntax& syn = Syntax::get();
};

// ---- declarations.cpp ----

// The declarations directly at file level and, recursively, in the bodies of braced namespaces.
void visit_children(PhpFile& f, TSNode root);

// ---- calls.cpp ----

// The call sites of a body, closures and nested declarations not entered.
void collect_calls_in(PhpFile& f, TSNode body, NodeId caller);

// ---- routes.cpp ----

// Routes of the "#[Route(" attributes in a declaration's text, handled by `handler`.
void check_route_attrs(PhpFile& f, TSNode declaration, NodeId handler);
// Router calls anywhere in the file's text: Route::<verb>(, Route::resource(, Route::apiResource(,
// -><verb>( and ->map(.
void scan_router_calls(PhpFile& f);

// ---- raw_text.cpp ----

// A quoted string or bracketed list found in raw text: what lies between its delimiters, and the
// offset just past its closing delimiter.
struct Enclosed {
  std::string_view inner;
  std::size_t end = 0;
  friend bool operator==(const Enclosed&, const Enclosed&) = default;
};

// The first quoted string anywhere in the text (either quote; a backslash makes the next character
// part of the string); none when there is no quote or the first one is never closed.
std::optional<Enclosed> extract_first_string(std::string_view text);
// A bracketed list at the very start of the text, up to the "]" that closes the first "[" (quoted
// strings skipped whole); none without one.
std::optional<Enclosed> extract_bracket_list(std::string_view text);

// One text scanned for many markers: the readings above at any offset, plus the parenthesis that
// closes an attribute. Each marker is searched from ever later offsets, one marker after another
// over the same reader, and hostile text (quotes, brackets or parentheses never closed) would make
// each of them read on to the end of the text: what a search for a quote found is kept for the
// searches it answers too, and the bracket and parenthesis matches remember what they read
// (quarn_scan::BracketMatcher), for every marker's scan.
class RawText {
 public:
  explicit RawText(std::string_view text);

  std::string_view text() const { return text_; }
  // extract_first_string of the text from `from` on; offsets are the whole text's.
  std::optional<Enclosed> first_string(std::size_t from);
  // Whether a string read by first_string is one string literal of its line
  // (quarn_scan::LineLiterals::holds): a marker written inside a string is followed by the quote
  // that ends that string, and what lies between it and the next quote is code, not a path.
  bool is_literal(const Enclosed& string);
  // extract_bracket_list of the text from `at` on.
  std::optional<Enclosed> bracket_list(std::size_t at);
  // The offset of the ")" that ends an argument list starting at `from` (quoted strings skipped,
  // nested parentheses counted); npos when it is not closed.
  std::size_t closing_paren(std::size_t from);
  // The offset of the first `pattern` at or after `from`; npos when none.
  std::size_t find(std::string_view pattern, std::size_t from);

 private:
  std::string_view text_;
  quarn_scan::LineLiterals literals_;
  quarn_scan::QuoteFinder strings_;
  quarn_scan::BracketMatcher lists_;
  quarn_scan::BracketMatcher arguments_;
  // By pattern: each finder reads its pattern from its key, which stays where the map put it.
  std::map<std::string, quarn_scan::NextFinder, std::less<>> finds_;
};

}  // namespace quarn_parser_php
