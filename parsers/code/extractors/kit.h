#pragma once
// The framework extractors: one plain text scanner per topic (routes, queues, jobs, ...), each a pure
// function from a file's text to nodes, edges and navigation records. Include this header to write
// one.
//
// What an extractor looks like
//   NodesOut extract_x_nodes(std::string_view text, NodeId file_id, RepoId repo);
//   (or NodesEdgesOut when it makes edges; some also take the relative path, the file's module qname
//   or the language key.) It reads only its arguments, keeps no state, uses no syntax tree and no
//   regular expression, and never throws: it runs on hostile text, so every index is checked against
//   the view it reads (string_view::substr clamps, find returns npos) and nothing is allocated from a
//   count read out of the text. Results follow the order of the rules, tables and matches, so equal
//   inputs give equal output; a repeated name is dropped, the first occurrence wins.
//
// Scanners (parsers/code/common/scan/, one header a concern, shared with the front ends and reached
// here as scan::; lines, trimming, ASCII case and word lists come from core/text.h: split_lines,
// trim_ws, trim_ws_start, trim_chars, ascii_lower/upper, is_one_of, starts_with_one_of,
// ends_with_one_of, contains_one_of, floor_char_boundary)
//   byte_classes.h: is_word_byte / is_ident_byte (with '$'), preceded_by_ident, starts_own_name, take_ident,
//                   word_prefix, word_before, unicode_word_prefix / is_unicode_ident (ICU Alphabetic
//                   and Numeric).
//   text_shape.h: without_bom, strip_repeated_prefix, skip_chars (e.g. blanks and tabs),
//                 window_after / window_before (byte windows that never split a UTF-8 character),
//                 is_plain_route_path.
//   quotes.h:     QuoteRules (which quotes, backslash escapes or not); closing_quote, quoted_at,
//                 leading_quoted, first_quoted, between_quotes (a whole literal); QuoteFinder for
//                 "the first quoted string after every occurrence of a marker"; LineLiterals and
//                 quoted_name for a name that must be a string literal of its own.
//   brackets.h:   Nesting (kParens, kBraces, kSquares, kAnyBracket; quoted runs skipped by its
//                 QuoteRules); match_close for one match, BracketMatcher for a loop that matches
//                 from many openers; closed_calls (every `marker(` whose bracket closes, resuming
//                 the search as route and decorator rules do).
//   decorators.h: DeclarationLines (the declaration line under a decorator or annotation, skipping
//                 blank, comment and other decorator lines); decorated_declarations (that line
//                 under every `@Decorator(...)`).
//   finders.h:    for_each_occurrence; first_occurrence_where (the first one a test accepts);
//                 NextFinder ("the first X after every occurrence of a marker"); OccurrenceIndex (the
//                 first occurrence in each of many stretches).
//   markers.h:    MarkerSet (a table of markers found in one pass: first occurrences, all
//                 occurrences, or the lines that hold one; exact or ASCII case-folded), with
//                 Occurrences (looked up by marker), non_overlapping and marker_set_of. A rule that
//                 looks for more than a couple of markers goes through a MarkerSet: a search per
//                 marker reads the whole text once per marker, and the code-extractor table runs on
//                 every file.
//   Every loop over occurrences must stay linear on hostile text (a megabyte of '(' or of one marker
//   repeated without its closer): a search whose start keeps growing goes through a finder, and a
//   bracket match asked from many openers through BracketMatcher.
//
// Output (output.h)
//   OutputBuilder out(file_id, repo);
//   out.add({.kind = node_kind::X, .name = name, .qname = "x:" + name});  // under file_id, Medium
//   if (auto id = out.add_once({...})) out.link(*id, edge_category::Y);   // first occurrence wins
//   out.add_client_route(path);                                           // "GET {path}", no parent
//   return std::move(out).take_nodes();   // NodesOut; take() gives NodesEdgesOut
//   Cell texts that hold JSON are written with quarn_core::JsonWriter (or json_escape), so they are
//   always valid JSON, control characters escaped.
//
// Tests (tests/test_util.h): kRepo and kFile, qnames(out), cell_texts(node), expect_well_formed(out,
// kind) (identities, kinds, parents, JSON cells) and hostile_texts(markers), the megabyte inputs
// every extractor must finish on.
//
// Plugging one in
//   engine/extractors.cpp holds the tables the per-file loop runs: code files (in a fixed order, each
//   row limited to the language keys it concerns), then one table per kind of file that no front end
//   reads (YAML, container-build, manifest, environment) and one for protocol-buffer files. Add a row
//   at its place with the adapter that matches the extractor's arguments; the adapters hand every
//   extractor the text without a leading byte-order mark.

#include "parsers/code/extractors/output.h"
#include "parsers/code/common/scan/brackets.h"
#include "parsers/code/common/scan/byte_classes.h"
#include "parsers/code/common/scan/decorators.h"
#include "parsers/code/common/scan/finders.h"
#include "parsers/code/common/scan/markers.h"
#include "parsers/code/common/scan/offsets.h"
#include "parsers/code/common/scan/quotes.h"
#include "parsers/code/common/scan/text_shape.h"

namespace quarn_code_extractors {
namespace scan = quarn_scan;
}  // namespace quarn_code_extractors
