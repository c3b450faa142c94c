#pragma once
// Readable views of a FileParse for front-end tests: each record as one line of text, so a test
// compares whole lists against hand-written expectations.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code-domain/file_parse.h"

namespace quarn_kit::testing {

using Lines = std::vector<std::string>;
using quarn_code_domain::FileParse;

// The qualified name and kind name the parse records for a node; "?" when none.
std::string qname_of(const FileParse& p, quarn_core::NodeId id);
std::string kind_of(const FileParse& p, quarn_core::NodeId id);

// "KIND qname" of every node after the MODULE node, in order.
Lines node_lines(const FileParse& p);
// The qualified names of the nodes of one kind, in order.
Lines qnames_of_kind(const FileParse& p, quarn_core::NodeKindId kind);
// "CATEGORY from -> to" (qualified names) of the edges of one category (all when 0), in order.
Lines edge_lines(const FileParse& p, std::uint32_t category = 0);
// "Bare(n)", "Self(n)", "Super(n)", "Attr(base,n)" or "Complex(receiver,n)".
std::string qualifier_text(const quarn_code_domain::CallQualifier& q);
// "caller Shape(...)" of every call site, in order.
Lines call_lines(const FileParse& p);
// "CATEGORY from Shape(...)" of every unresolved reference, in order.
Lines ref_lines(const FileParse& p);
// "module path [as alias]" or "from <dots>module import name [as alias]" of every import.
Lines import_lines(const FileParse& p);

// What breaks the invariants every parse keeps, one line each (none for a sound parse): the MODULE
// node first, a navigation record for every node and for every edge's source, JSON cells that parse.
Lines invariant_breaks(const FileParse& p);

// The first node of the parse with this identity; null when none.
const quarn_core::Node* find_node(const FileParse& p, quarn_core::NodeId id);
// The payload text of the node's first cell of this type; null when it has none.
const std::string* cell_text(const quarn_core::Node& n, std::uint32_t cell_type);

}  // namespace quarn_kit::testing
